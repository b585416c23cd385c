// The panorama behind the maze: a graded dusk sky with soft layered
// clouds and stars where it is dark, over far mountains, nearer hills with
// a few lights and a dark plain, 512 columns for the full turn plus 128
// repeated columns so the view wraps without a seam. The maze's far end
// meets the hills' foot. Stored as a baseline JPEG, which the game decodes
// itself.
#include <cmath>
#include <cstdio>
#include <jpeglib.h>

#include "bytes.h"
#include "content.h"
#include "noise.h"
#include "palette.h"

namespace {

constexpr int kTurn = 512, kWidth = 640, kHeight = 128;
constexpr int kHorizon = 46;  // the foot of the hills, where the maze's far end sits
constexpr double kTau = 6.28318530717958647692;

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
double Ridge(double x, double cell, double amp, uint32_t seed) {
    int period = static_cast<int>(kTurn / cell);
    double f = (Fractal(x, 0, cell, period, 5, seed) - 0.28) / 0.44;  // the noise rarely leaves 0.28..0.72
    return amp * (f < 0 ? 0 : f > 1 ? 1 : f);
}

// Nearness to the sunset (1 toward it, 0 away), periodic over the turn.
double SunSide(double x) { return 0.5 + 0.5 * std::cos(kTau * (x - 150) / kTurn); }

// The sky at height t (0 at the top, 1 at the horizon).
Rgb8 Sky(double x, double y, double t) {
    const Rgb8 zenith{10, 14, 52}, high{44, 46, 122}, mid{118, 82, 150}, low{236, 136, 112}, haze{255, 196, 140};
    Rgb8 c = t < 0.45 ? Mix(zenith, high, t / 0.45) : t < 0.75 ? Mix(high, mid, (t - 0.45) / 0.3) : Mix(mid, low, (t - 0.75) / 0.25);
    double sun = SunSide(x);
    c = Mix(c, haze, Smooth(0.7, 1.0, t) * (0.25 + 0.55 * sun * sun));
    // Stars where the sky is dark, some brighter than others.
    double dark = 1 - Smooth(0.2, 0.55, t + 0.25 * sun);
    double h = Hash01(static_cast<int>(x), static_cast<int>(y), 77);
    if (dark > 0 && h > 0.985) {
        double bright = 0.35 + 0.65 * Hash01(static_cast<int>(x), static_cast<int>(y), 78);
        c = Mix(c, {235, 235, 255}, dark * bright);
    }
    // Two layers of soft clouds, long and thin, lit warm from below on the
    // sunset side: a high, faint veil and lower, denser banks.
    double veil = Fractal(x, y * 4.0, 128, kTurn / 128, 5, 511);
    double veilAmount = Smooth(0.45, 0.75, veil) * Smooth(0.05, 0.3, t) * (1 - Smooth(0.55, 0.8, t)) * 0.45;
    c = Mix(c, Mix({92, 84, 150}, {200, 150, 170}, sun * t), veilAmount);
    double bank = Fractal(x * 0.8, y * 3.0, 64, kTurn / 51, 5, 523);
    double bankAmount = Smooth(0.44, 0.62, bank) * Smooth(0.35, 0.6, t) * (1 - Smooth(0.85, 0.97, t));
    double lit = Smooth(0.4, 0.9, t) * (0.35 + 0.65 * sun);
    Rgb8 cloud = Mix({64, 52, 108}, {255, 170, 140}, lit);
    // The banks' tops catch more light than their bellies.
    double top = Fractal(x * 0.8, (y - 1.5) * 3.0, 64, kTurn / 51, 5, 523);
    if (top < bank) cloud = Mix(cloud, {255, 214, 180}, (bank - top) * 6 * sun);
    c = Mix(c, cloud, bankAmount * 0.85);
    return c;
}

Rgb8 Pixel(int x, int y) {
    Rgb8 c;
    const double fy = y + 0.5;
    if (y < kHorizon) c = Sky(x, y, fy / kHorizon);
    else {
        // A dark plain, a little mist at its far edge, darker toward us.
        double t = (fy - kHorizon) / (kHeight - kHorizon);
        c = Mix({44, 36, 78}, {10, 10, 26}, std::pow(t, 0.45));
        double n = Fractal(x, y * 3.0, 32, kTurn / 32, 3, 601);
        c = Mix(c, {6, 6, 18}, n * 0.3);
        c = Mix(c, {120, 90, 130}, (1 - Smooth(0, 0.12, t)) * 0.35);
    }
    // Far mountains, hazy in the dusk light, then nearer hills with a few
    // lit windows; each hides what lies behind it.
    const double h = kHorizon - fy;
    double far = Ridge(x, 128, 12, 701) + Ridge(x, 32, 3, 703) + 1;
    double nearHill = Ridge(x, 64, 6, 801) + Ridge(x, 16, 1.5, 803);
    double sun = SunSide(x);
    // Each ridge line covers its pixel in part (so its edge does not step).
    auto cover = [&](double top) { return h > -1 ? Smooth(0, 1, top - h + 0.5) : 0.0; };
    if (double a = cover(far); a > 0) {
        double up = std::fmax(0.0, h) / std::max(1.0, far);
        c = Mix(c, Mix({86, 70, 128}, Mix({132, 104, 150}, {196, 130, 140}, sun), up * 0.7), a);
    }
    if (double a = cover(nearHill); a > 0) {
        double up = std::fmax(0.0, h) / std::max(1.0, nearHill);
        Rgb8 hill = Mix({28, 24, 56}, {52, 42, 88}, up);
        if (up < 0.6 && Hash01(x, y, 811) > 0.988) hill = {255, 210, 130};
        c = Mix(c, hill, a);
    }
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
    jpeg_set_quality(&cinfo, 90, TRUE);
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
