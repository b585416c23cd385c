// A small supersampled painter for the 2D pictures (HUD icons, panorama
// details): shapes are given as inside-tests in pixel coordinates.
#pragma once
#include <cmath>
#include <functional>
#include <vector>

#include "bytes.h"
#include "palette.h"

struct Canvas {
    int width, height;
    std::vector<Rgb8> colour;
    std::vector<double> alpha;  // coverage painted so far

    Canvas(int w, int h, Rgb8 fill) : width(w), height(h), colour(static_cast<size_t>(w * h), fill), alpha(static_cast<size_t>(w * h), 0) {}

    // Paints `c` where inside(x, y) holds, with 4 × 4 samples per pixel.
    void Fill(const std::function<bool(double, double)>& inside, Rgb8 c) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
                if (!hits) continue;
                double a = hits / 16.0;
                Rgb8& d = colour[static_cast<size_t>(y * width + x)];
                d = {d.r + (c.r - d.r) * a, d.g + (c.g - d.g) * a, d.b + (c.b - d.b) * a};
                double& al = alpha[static_cast<size_t>(y * width + x)];
                al = al + (1 - al) * a;
            }
    }
};

inline int To5(double v) {
    long q = std::lround(v * 31.0 / 255.0);
    return static_cast<int>(q < 0 ? 0 : q > 31 ? 31 : q);
}

// A sprite's pixels from the canvas: the key colour where little was
// painted; painted pixels never take the key's exact value. With `hardEdges`
// an edge pixel keeps only the paint's own colour: the canvas' ground (the
// key) is taken back out of the blend, so no shade of the key is left around
// the shape, where the game shows it over anything at all.
inline std::vector<Rgb5> Keyed(const Canvas& c, Rgb5 key, Rgb5 nearKey, Rgb8 ground = {0, 0, 0},
                               bool hardEdges = false) {
    std::vector<Rgb5> out;
    for (size_t i = 0; i < c.colour.size(); ++i) {
        const double a = c.alpha[i];
        if (a < 0.5) {
            out.push_back(key);
            continue;
        }
        Rgb8 colour = c.colour[i];
        if (hardEdges) {
            // Every fill blends linearly, so the ground's weight is 1 - alpha.
            const auto unblend = [a](double v, double g) { return (v - g * (1 - a)) / a; };
            colour = {unblend(colour.r, ground.r), unblend(colour.g, ground.g), unblend(colour.b, ground.b)};
        }
        Rgb5 p{To5(colour.r), To5(colour.g), To5(colour.b)};
        if (p.r == key.r && p.g == key.g && p.b == key.b) p = nearKey;
        out.push_back(p);
    }
    return out;
}
