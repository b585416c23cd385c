// Explicit byte order for every file format: the game's own records are
// little-endian, the sprite files and two tables big-endian. Values are put
// together through unsigned arithmetic, so every bit pattern is defined.
#pragma once
#include <cstdint>
#include <cstdio>

inline uint32_t GetLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint16_t GetBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

inline void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// One little-endian signed 32-bit value from a stream; false on a short read.
inline bool ReadLe32(FILE* f, int32_t* out) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    *out = static_cast<int32_t>(GetLe32(b));
    return true;
}
