#include "palette.h"

#include <cmath>

namespace {

struct RampDef {
    Rgb8 dark, mid, light;
};

// Dark, middle (shade 9) and light ends of each ramp.
const RampDef kRamps[RampCount] = {
    {{0, 0, 0}, {128, 128, 136}, {255, 255, 255}},        // grey
    {{6, 6, 20}, {40, 38, 92}, {120, 118, 190}},          // floor
    {{4, 8, 40}, {33, 58, 222}, {140, 170, 255}},         // wall
    {{20, 40, 120}, {90, 170, 255}, {235, 250, 255}},     // neon
    {{70, 45, 0}, {255, 214, 0}, {255, 250, 190}},        // yellow
    {{60, 0, 0}, {232, 16, 24}, {255, 170, 160}},         // red
    {{70, 22, 0}, {255, 118, 8}, {255, 214, 170}},        // orange
    {{0, 50, 70}, {40, 215, 255}, {210, 250, 255}},       // light blue
    {{80, 20, 50}, {255, 160, 210}, {255, 230, 245}},     // pink
    {{90, 50, 40}, {255, 190, 160}, {255, 245, 235}},     // peach
    {{0, 40, 0}, {40, 180, 40}, {190, 255, 160}},         // green
    {{90, 90, 110}, {235, 235, 250}, {255, 255, 255}},    // eye white
    {{0, 0, 20}, {30, 40, 170}, {110, 130, 255}},         // pupil
    {{40, 0, 8}, {165, 8, 42}, {255, 150, 160}},          // mouth
    {{30, 15, 5}, {120, 70, 30}, {210, 170, 110}},        // brown
    {{120, 88, 10}, {255, 228, 128}, {255, 255, 248}},    // gold
};

Rgb8 Mix(const Rgb8& a, const Rgb8& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

}  // namespace

Rgb8 PaletteColour(int index) {
    const RampDef& ramp = kRamps[(index >> 4) & 15];
    int shade = index & 15;
    if (shade <= 9) return Mix(ramp.dark, ramp.mid, shade / 9.0);
    return Mix(ramp.mid, ramp.light, (shade - 9) / 6.0);
}

// The lighting gives 5 (deep shade) to 47 (full light), a few vertices up to
// 63. Level 0 is black; the curve rises quickly so that shade still shows
// its colour, reaches the palette colour at 47 and glows toward white above.
Rgb8 LitColour(int index, int level) {
    Rgb8 c = PaletteColour(index);
    if (level <= 0) return {0, 0, 0};
    if (level <= 47) {
        double b = std::pow(level / 47.0, 0.6);
        return {c.r * b, c.g * b, c.b * b};
    }
    double t = (level - 47) / 16.0 * 0.45;
    return Mix(c, {255, 255, 255}, t);
}
