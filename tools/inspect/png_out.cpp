/*
 * Copies clipped rectangles of 16-bit pixels into a picture held in memory and writes that picture
 * out as an 8-bit RGB image. Saving expands the pixels once into a byte buffer, then hands it to
 * the PNG writer or writes a binary PPM itself.
 */
#include "png_out.h"

#include <cstdio>

#include "common/png_writer.h"

void Picture::Blit(const uint16_t* src, int w, int h, int x, int y, int sx, int sy, int cw, int ch) {
    // A negative size means the full source size, not what is left after sx and sy. With w = 10
    // and sx = 4, columns 0 to 5 are copied and 6 to 9 fall to the bounds check below.
    if (cw < 0) cw = w;
    if (ch < 0) ch = h;
    for (int r = 0; r < ch; ++r)
        for (int c = 0; c < cw; ++c) {
            int tx = x + c, ty = y + r, fx = sx + c, fy = sy + r;
            if (tx < 0 || ty < 0 || tx >= width || ty >= height || fx < 0 || fy < 0 || fx >= w || fy >= h) continue;
            pixels[static_cast<size_t>(ty) * static_cast<size_t>(width) + static_cast<size_t>(tx)] =
                src[static_cast<size_t>(fy) * static_cast<size_t>(w) + static_cast<size_t>(fx)];
        }
}

namespace {
void Channels(uint16_t p, uint8_t out[3]) {
    out[0] = static_cast<uint8_t>(((p >> 11) & 31) << 3);
    // Green has six bits; shifting by 6 drops its lowest, so the three channels share one scale:
    // 0xFFFF gives 248, 248, 248.
    out[1] = static_cast<uint8_t>(((p >> 6) & 31) << 3);
    out[2] = static_cast<uint8_t>((p & 31) << 3);
}
}  // namespace

bool SavePicture(const Picture& p, const std::string& path) {
    std::vector<uint8_t> rgb(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3);
    for (size_t i = 0; i < p.pixels.size(); ++i) Channels(p.pixels[i], &rgb[i * 3]);
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0)
        return WritePngRgb(path, rgb.data(), p.width, p.height);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
    bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    // The close comes first in the expression so that the file is closed even after a short write.
    return (std::fclose(f) == 0) && ok;
}
