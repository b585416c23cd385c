// Writing the inspector's pictures: RGB565 frames to PNG or PPM.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;  // RGB565 as the game draws them

    Picture() = default;
    Picture(int w, int h, uint16_t fill) : width(w), height(h), pixels(static_cast<size_t>(w < 0 ? 0 : w) * static_cast<size_t>(h < 0 ? 0 : h), fill) {}
    void Blit(const uint16_t* src, int w, int h, int x, int y, int sx = 0, int sy = 0, int cw = -1, int ch = -1);
};

// PNG when the name ends in ".png", else PPM; channels are the 5-bit values
// shifted left by 3.
bool SavePicture(const Picture& p, const std::string& path);
