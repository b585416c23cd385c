// Writing the game's 16-bit frames and pictures as PNG files (tools only).
// WritePngRgb comes from png_writer.cpp (libpng) or, where libpng is not at
// hand, png_writer_stored.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// 8-bit RGB, three bytes a pixel.
bool WritePngRgb(const std::string& path, const uint8_t* rgb, int width, int height);

// The whole PNG file of 8-bit RGB pixels in memory, for a caller that writes
// it itself (png_writer_stored.cpp only); empty for a bad size.
std::vector<uint8_t> EncodePngRgbStored(const uint8_t* rgb, int width, int height);

// RGB565 widened to 8-bit RGB, three bytes a pixel.
inline std::vector<uint8_t> Rgb888From565(const uint16_t* pixels, size_t count) {
    std::vector<uint8_t> rgb(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t p = pixels[i];
        const uint8_t r = static_cast<uint8_t>((p >> 11) & 31), g = static_cast<uint8_t>((p >> 5) & 63),
                      b = static_cast<uint8_t>(p & 31);
        rgb[3 * i] = static_cast<uint8_t>(r << 3 | r >> 2);
        rgb[3 * i + 1] = static_cast<uint8_t>(g << 2 | g >> 4);
        rgb[3 * i + 2] = static_cast<uint8_t>(b << 3 | b >> 2);
    }
    return rgb;
}

// RGB565 pixels, row-major; the 5- and 6-bit channels are widened to 8 bits.
inline bool WritePng565(const std::string& path, const uint16_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    const std::vector<uint8_t> rgb = Rgb888From565(pixels, static_cast<size_t>(width) * static_cast<size_t>(height));
    return WritePngRgb(path, rgb.data(), width, height);
}
