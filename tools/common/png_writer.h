// Writing the game's 16-bit frames and pictures as PNG files (tools only).
#pragma once
#include <cstdint>
#include <string>

// RGB565 pixels, row-major; the 5- and 6-bit channels are widened to 8 bits.
bool WritePng565(const std::string& path, const uint16_t* pixels, int width, int height);
// 8-bit RGB, three bytes a pixel.
bool WritePngRgb(const std::string& path, const uint8_t* rgb, int width, int height);
