// Deterministic hash noise for the procedural pictures (no rand, so every
// run gives the same bytes).
#pragma once
#include <cstdint>
#include <cmath>

inline uint32_t Hash3(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
inline double Hash01(int32_t x, int32_t y, uint32_t seed) { return (Hash3(x, y, seed) & 0xFFFFFF) / 16777216.0; }

// Smooth value noise in 0..1 with cells of `cell` units, wrapping every
// `period` cells in x and y (period 0: no wrap).
inline double ValueNoise(double x, double y, double cell, int period, uint32_t seed) {
    double fx = x / cell, fy = y / cell;
    int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    double tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto at = [&](int a, int b) {
        if (period > 0) {
            a = ((a % period) + period) % period;
            b = ((b % period) + period) % period;
        }
        return Hash01(a, b, seed);
    };
    double v0 = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    double v1 = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return v0 + (v1 - v0) * ty;
}

// A few octaves of ValueNoise, 0..1.
inline double Fractal(double x, double y, double cell, int period, int octaves, uint32_t seed) {
    double sum = 0, amp = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += ValueNoise(x, y, cell, period, seed + o * 17u) * amp;
        total += amp;
        amp *= 0.5;
        cell *= 0.5;
        period *= 2;
    }
    return sum / total;
}
