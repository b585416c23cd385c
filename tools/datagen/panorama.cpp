// The panorama behind the maze: a dusk sky with clouds over distant
// mountains and a dark plain, 512 columns for the full turn plus 128
// repeated columns so the view wraps without a seam. Stored as a baseline
// JPEG, which the game decodes itself.
#include <cmath>
#include <cstdio>
#include <jpeglib.h>

#include "bytes.h"
#include "content.h"
#include "noise.h"
#include "palette.h"

namespace {

constexpr int kTurn = 512, kWidth = 640, kHeight = 128;
constexpr int kHorizon = 34;  // the row the follow camera sees at eye level

Rgb8 Mix(Rgb8 a, Rgb8 b, double t) {
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double Smooth(double a, double b, double x) {
    double t = (x - a) / (b - a);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return t * t * (3 - 2 * t);
}

// Height above the horizon of a ridge, periodic over the turn.
double Ridge(int x, double cell, double amp, uint32_t seed) {
    int period = static_cast<int>(kTurn / cell);
    return amp * Fractal(x, 0, cell, period, 4, seed);
}

Rgb8 Pixel(int x, int y) {
    const Rgb8 zenith{18, 28, 92}, high{60, 70, 160}, glow{255, 160, 110}, horizonHaze{255, 205, 160};
    Rgb8 c;
    if (y <= kHorizon) {
        double t = static_cast<double>(y) / kHorizon;
        c = t < 0.55 ? Mix(zenith, high, t / 0.55) : Mix(high, glow, (t - 0.55) / 0.45);
        c = Mix(c, horizonHaze, Smooth(0.85, 1.0, t) * 0.6);
        // A warm glow low in the sky toward the sunset.
        double sun = std::cos(2 * 3.14159265358979 * (x - 150) / kTurn);
        c = Mix(c, {255, 190, 120}, Smooth(0.3, 1.0, sun) * Smooth(0.45, 1.0, t) * 0.45);
        // Clouds: long horizontal wisps, lit from below.
        double n = Fractal(x, y * 3.2, 64, kTurn / 64, 5, 501);
        double band = Smooth(0.1, 0.35, t) * (1 - Smooth(0.75, 0.95, t));
        double cloud = Smooth(0.5, 0.72, n) * band;
        Rgb8 lit = Mix({150, 110, 170}, {255, 185, 170}, t);
        c = Mix(c, lit, cloud * 0.85);
        // A few stars high up.
        if (y < 12 && Hash01(x, y, 77) > 0.992) c = Mix(c, {230, 230, 255}, 0.8 * (1 - y / 12.0));
    } else {
        double t = static_cast<double>(y - kHorizon) / (kHeight - kHorizon);
        c = Mix({52, 50, 96}, {14, 14, 34}, std::pow(t, 0.5));
        double n = Fractal(x, y * 2.0, 32, kTurn / 32, 3, 601);
        c = Mix(c, {8, 8, 22}, n * 0.35);
    }
    // Distant mountains, then nearer hills, hazier the farther they are.
    double far = Ridge(x, 128, 16, 701) + 2;
    double nearHill = Ridge(x, 64, 9, 801) - 1;
    double h = kHorizon - y + 0.5;
    if (h < far && h > -2) c = Mix({90, 80, 150}, {150, 120, 170}, h / far * 0.6);
    if (h < nearHill && h > -3) c = Mix({40, 36, 84}, {60, 52, 110}, h / std::max(1.0, nearHill));
    return c;
}

}  // namespace

bool WritePanorama(const std::string& dir) {
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth * kHeight * 3));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            Rgb8 c = Pixel(x % kTurn, y);
            uint8_t* p = &rgb[static_cast<size_t>((y * kWidth + x) * 3)];
            p[0] = static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, c.r))));
            p[1] = static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, c.g))));
            p[2] = static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, c.b))));
        }

    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    // Baseline, 4:2:0, standard Huffman tables: what the game's decoder reads.
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    cinfo.optimize_coding = FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[static_cast<size_t>(cinfo.next_scanline) * kWidth * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return WriteFileBytes(dir + kPanoramaName, bytes);
}
