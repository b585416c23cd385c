// Plimbo from the side, as the HUD's life icon shows him: a yellow disc with
// a mouth wedge, a highlight and an eye, in a 20-unit layout scaled by `u`
// (u = 1 is the 20 × 20 life sprite; the desktop icons scale it up) and
// moved by (ox, oy) pixels.
#pragma once
#include <cmath>

#include "raster.h"

inline constexpr Rgb8 kPlimboOutline{40, 20, 0};

inline void PaintPlimbo(Canvas& c, double u, double ox = 0, double oy = 0) {
    const double cx = ox + 9.5 * u, cy = oy + 10 * u, r = 8.6 * u;
    auto inDisc = [&](double x, double y, double rr) {
        double dx = x - cx, dy = y - cy;
        if (dx * dx + dy * dy > rr * rr) return false;
        double a = std::atan2(-(dy), dx);  // mouth opens to the right
        return std::fabs(a) > 0.55;
    };
    c.Fill([&](double x, double y) { return inDisc(x, y, r + 1.0 * u); }, kPlimboOutline);
    c.Fill([&](double x, double y) { return inDisc(x, y, r); }, {255, 200, 0});
    c.Fill([&](double x, double y) {
        double dx = x - (cx - 2.5 * u), dy = y - (cy - 3.5 * u);
        return dx * dx + dy * dy < 12 * u * u && inDisc(x, y, r);
    }, {255, 240, 150});
    c.Fill([&](double x, double y) {
        double dx = x - (cx + 0.5 * u), dy = y - (cy - 4.5 * u);
        return dx * dx + dy * dy < 2.3 * u * u;
    }, {20, 10, 40});
}
