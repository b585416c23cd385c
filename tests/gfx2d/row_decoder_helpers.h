// Pieces the JPEG decoder tests share: the row decoder begun on a file, and
// damage done to a file's bytes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx2d/jpeg/row_decoder.h"

// The row decoder on the file at `path`, begun (JpegBegin's result in
// `begin`); released, and the file closed, when it goes out of scope. `d` is
// null when the file cannot be opened.
class BegunRowDecoder {
public:
    explicit BegunRowDecoder(const std::string& path) : source_{std::fopen(path.c_str(), "rb"), false, false} {
        if (source_.file == nullptr) return;
        d = new JpegDecoder();
        std::memset(d, 0, sizeof *d);
        JpegInitialise(d, &source_, 0);
        begin = JpegBegin(d);
    }
    ~BegunRowDecoder() {
        if (d != nullptr) {
            JpegRelease(d);
            delete d;
        }
        if (source_.file != nullptr) std::fclose(source_.file);
    }
    BegunRowDecoder(const BegunRowDecoder&) = delete;
    BegunRowDecoder& operator=(const BegunRowDecoder&) = delete;

    JpegDecoder* d = nullptr;
    int begin = -1;

private:
    JpegFileSource source_;
};

// Damages `flips` bytes of `f`, at places drawn from `s`: each replaced by a
// drawn byte (`replace`) or with one drawn bit flipped.
inline void DamageBytes(std::vector<uint8_t>& f, int flips, bool replace, uint32_t& s) {
    for (int k = 0; k < flips; ++k) {
        s = s * 1664525u + 1013904223u;
        size_t at = (s >> 8) % f.size();
        s = s * 1664525u + 1013904223u;
        f[at] = replace ? static_cast<uint8_t>(s >> 24) : static_cast<uint8_t>(f[at] ^ (1u << (s >> 29)));
    }
}
