// The texture pack "textures.dat": 64 textures of 64 × 64 palette indices
// and the colour table of 64 light levels × 256 colours.
#include <cmath>

#include "bytes.h"
#include "content.h"
#include "noise.h"
#include "palette.h"

namespace {

constexpr int kSize = 64;

struct Texture {
    uint8_t texel[kSize * kSize] = {};
    void Set(int x, int y, int index) { texel[(y & 63) * kSize + (x & 63)] = static_cast<uint8_t>(index); }
};

int ShadeFrom(double value) { return static_cast<int>(std::lround(value)); }

// Floor: one tile per cell, two cells per texture, with dark grout and a
// soft bevel so the corridors read as tiled.
void FloorTexture(Texture& t) {
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            int lx = x & 31, ly = y & 31;
            double n = Fractal(x, y, 16, 4, 3, 11);
            double shade = 6.0 + n * 2.0;
            if (lx == 0 || ly == 0) shade = 2;
            else if (lx == 1 || ly == 1) shade = 9;
            else if (lx == 31 || ly == 31) shade = 4;
            // A faint inset square in each tile.
            bool inset = (lx == 6 || lx == 25) && ly >= 6 && ly <= 25;
            inset = inset || ((ly == 6 || ly == 25) && lx >= 6 && lx <= 25);
            if (inset) shade -= 1.5;
            t.Set(x, y, Pal(RampFloor, ShadeFrom(shade)));
        }
}

// Wall side: blue panel, a neon strip along the top edge, darker foot.
void WallSideTexture(Texture& t) {
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double n = Fractal(x, y, 16, 4, 3, 23);
            int index;
            if (y < 3) index = Pal(RampNeon, 14 - y);
            else if (y < 5) index = Pal(RampNeon, 8);
            else {
                double shade = 8.5 + n * 2.0 - (y > 52 ? (y - 52) * 0.35 : 0);
                if (x == 0 || x == 63) shade -= 2;
                index = Pal(RampWall, ShadeFrom(shade));
            }
            t.Set(x, y, index);
        }
}

// Wall top, with the neon rim drawn on the edges that face a corridor.
// Bits: 1 north (v = 0 edge), 2 east (u = 63), 4 south (v = 63), 8 west (u = 0).
void WallTopTexture(Texture& t, int rims) {
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double n = Fractal(x, y, 16, 4, 3, 37);
            int d = 99;
            if (rims & 1) d = std::min(d, y);
            if (rims & 2) d = std::min(d, 63 - x);
            if (rims & 4) d = std::min(d, 63 - y);
            if (rims & 8) d = std::min(d, x);
            int index;
            if (d < 3) index = Pal(RampNeon, 15 - d);
            else if (d < 6) index = Pal(RampNeon, 10 - (d - 3) * 2);
            else index = Pal(RampWall, ShadeFrom(10.5 + n * 2.5));
            t.Set(x, y, index);
        }
}

// A smooth body colour with a faint mottling.
void BodyTexture(Texture& t, int ramp, int base, uint32_t seed) {
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double n = Fractal(x, y, 16, 4, 2, seed);
            t.Set(x, y, Pal(ramp, ShadeFrom(base - 0.5 + n * 1.5)));
        }
}

double Ellipse(double x, double y, double cx, double cy, double rx, double ry) {
    double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy;
}

// Plimbo's skin. u runs across him from one pole to the other, v around
// from the upper lip over the crown and the back to the lower lip. A dark
// rim along both lips outlines the chomp from above, and a glossy highlight
// on the crown, toward the light, makes him read round from behind.
void PlimboBodyTexture(Texture& t) {
    BodyTexture(t, RampYellow, 9, 101);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double px = x + 0.5, py = y + 0.5;
            double h = Ellipse(px, py, 22, 13, 11, 7);
            if (h < 1.0) t.Set(x, y, Pal(RampYellow, ShadeFrom(15 - h * 4)));
            if (y < 2 || y > 61) t.Set(x, y, Pal(RampBrown, 5));
            else if (y < 4 || y > 59) t.Set(x, y, Pal(RampYellow, 5));
        }
}

// The tuft: an orange blade with a dark outline, lighter toward its tip
// (v = 0). The blade spans u 8..56 at its root and 24..40 at its tip.
void TuftTexture(Texture& t) {
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double half = 24 - 16 * (63 - y) / 63.0;
            double edge = half - std::fabs(x + 0.5 - 32);
            int index = Pal(RampOrange, ShadeFrom(8 + (63 - y) / 63.0 * 5));
            if (edge < 3.0) index = Pal(RampBrown, 4);
            t.Set(x, y, index);
        }
}

// Two eyes on a body colour: the face patch of Plimbo and the ghosts.
// (u: across the face, v: top to bottom; the eyes `eyeDx` from the middle.)
void FaceTexture(Texture& t, int ramp, int base, uint32_t seed, double eyeY, double eyeRx, double eyeRy,
                 double pupilDx, double pupilDy, int pupilRamp, double eyeDx = 15) {
    BodyTexture(t, ramp, base, seed);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double px = x + 0.5, py = y + 0.5;
            for (double cx : {32.0 - eyeDx, 32.0 + eyeDx}) {
                double e = Ellipse(px, py, cx, eyeY, eyeRx, eyeRy);
                if (e <= 1.0) {
                    int index = Pal(RampEyeWhite, e > 0.75 ? 6 : 10);
                    double p = Ellipse(px, py, cx + pupilDx, eyeY + pupilDy, eyeRx * 0.5, eyeRy * 0.5);
                    if (p <= 1.0) index = Pal(pupilRamp, p < 0.25 ? 2 : 5);
                    double s = Ellipse(px, py, cx + pupilDx - eyeRx * 0.18, eyeY + pupilDy - eyeRy * 0.2, 1.6, 1.6);
                    if (s <= 1.0) index = Pal(RampEyeWhite, 15);
                    t.Set(x, y, index);
                } else if (e <= 1.35) {
                    t.Set(x, y, Pal(ramp, base - 4));
                }
            }
        }
}

void MouthTexture(Texture& t) {
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double n = Fractal(x, y, 16, 4, 2, 71);
            int index = Pal(RampMouth, ShadeFrom(5 + n * 2));
            if (Ellipse(x, y, 32, 44, 18, 12) < 1.0) index = Pal(RampRed, ShadeFrom(10 + n));
            t.Set(x, y, index);
        }
}

// A glossy ball: a radial ramp with a highlight toward the upper left.
void GlossTexture(Texture& t, int ramp, int base) {
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double d = std::sqrt(Ellipse(x, y, 32, 32, 32, 32));
            double h = std::sqrt(Ellipse(x, y, 22, 20, 10, 8));
            double shade = base + 2 - d * 3;
            if (h < 1.0) shade = 15 - h * 3;
            t.Set(x, y, Pal(ramp, ShadeFrom(shade)));
        }
}

// A pearl seen from above: bright in the middle, a highlight toward the
// light, darkening to the rim (u along x, v along z of the ball).
void PearlTexture(Texture& t, int ramp) {
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double d = std::sqrt(Ellipse(x + 0.5, y + 0.5, 32, 32, 32, 32));
            double h = std::sqrt(Ellipse(x + 0.5, y + 0.5, 28, 37, 9, 9));
            double shade = 14 - std::pow(std::fmin(d, 1.2), 1.6) * 8;
            if (h < 1.0) shade = std::fmax(shade, 15.4 - h * 2.5);
            t.Set(x, y, Pal(ramp, ShadeFrom(shade)));
        }
}

void LeafTexture(Texture& t) {
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double n = Fractal(x, y, 16, 4, 2, 91);
            double shade = 8 + n * 2;
            if (std::abs(x - 32) < 2 || std::abs(std::abs(x - 32) - (y % 16)) < 1.0) shade = 11;
            t.Set(x, y, Pal(RampGreen, ShadeFrom(shade)));
        }
}

std::vector<uint8_t> ColourTable() {
    ByteWriter w;
    // File entry k holds memory entry 16383 - k: level 63, colour 255 first.
    for (int k = 0; k < 16384; ++k) {
        int entry = 16383 - k;
        Rgb8 c = LitColour(entry & 255, entry >> 8);
        auto to5 = [](double v) {
            long q = std::lround(v * 31.0 / 255.0);
            return static_cast<uint32_t>(q < 0 ? 0 : q > 31 ? 31 : q);
        };
        w.Be16(to5(c.r) | to5(c.g) << 5 | to5(c.b) << 10);
    }
    return w.bytes;
}

}  // namespace

bool WriteTexturePack(const std::string& dir) {
    static Texture textures[TexCount];
    for (Texture& t : textures) t = Texture();
    FloorTexture(textures[TexFloor]);
    WallSideTexture(textures[TexWallSide]);
    for (int rims = 0; rims < 16; ++rims) WallTopTexture(textures[TexWallTop + rims], rims);
    PlimboBodyTexture(textures[TexPlimboBody]);
    TuftTexture(textures[TexPlimboTuft]);
    FaceTexture(textures[TexPlimboFace], RampYellow, 9, 101, 34, 7.5, 11, 2.5, 1, RampGrey);
    MouthTexture(textures[TexMouth]);
    const int ghostRamps[4] = {RampRed, RampOrange, RampCyan, RampPink};
    for (int g = 0; g < 4; ++g) {
        BodyTexture(textures[TexGhostBody + g], ghostRamps[g], 9, 201 + g);
        FaceTexture(textures[TexGhostFace + g], ghostRamps[g], 9, 201 + g, 38, 9.5, 15, 0, 3, RampPupil, 19);
    }
    PearlTexture(textures[TexSmallBall], RampPeach);
    GlossTexture(textures[TexBigBall], RampGold, 13);
    GlossTexture(textures[TexCherry], RampMouth, 9);
    BodyTexture(textures[TexStem], RampBrown, 9, 301);
    LeafTexture(textures[TexLeaf]);
    // Unused slots show a neutral grey, never garbage.
    for (int s = TexPlimboTuft + 1; s < TexCount; ++s) BodyTexture(textures[s], RampGrey, 8, 400 + s);

    ByteWriter w;
    for (const Texture& t : textures) w.Raw(t.texel, sizeof t.texel);
    std::vector<uint8_t> table = ColourTable();
    w.Raw(table.data(), table.size());
    return WriteFileBytes(dir + kTexturePackName, w.bytes);
}
