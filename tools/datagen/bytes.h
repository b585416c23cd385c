// Little helpers for writing the game's binary formats byte by byte, and
// for writing files into the program folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ByteWriter {
    std::vector<uint8_t> bytes;

    void U8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void Le16(uint32_t v) { U8(v); U8(v >> 8); }
    void Be16(uint32_t v) { U8(v >> 8); U8(v); }
    void Le32(int64_t v) {
        uint32_t u = static_cast<uint32_t>(v);
        U8(u); U8(u >> 8); U8(u >> 16); U8(u >> 24);
    }
    void Raw(const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    // A NUL-padded text field of exactly `size` bytes.
    void FixedText(const std::string& text, size_t size) {
        for (size_t i = 0; i < size; ++i) U8(i < text.size() && i + 1 < size ? static_cast<uint8_t>(text[i]) : 0);
    }
};

bool FileExists(const std::string& path);
// Writes the whole file; reports on stderr and returns false on failure.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// 5-bit colour channels in one place, for sprites and pictures.
struct Rgb5 {
    int r, g, b;
};
// A sprite file pixel: blue in bits 15-11, six green bits 10-5, red in 4-0.
inline uint16_t SpritePixel(int r5, int g5, int b5) {
    return static_cast<uint16_t>((b5 << 11) | ((g5 << 1) << 5) | r5);
}
// Writes a ".spr" file from 5-bit r, g, b rows (width × height).
bool WriteSprite(const std::string& path, int width, int height, const std::vector<Rgb5>& pixels);
