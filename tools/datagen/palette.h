// The game's 256-colour palette: sixteen ramps of sixteen shades, and the
// texture slots of the texture pack.
#pragma once
#include <cstdint>

enum Ramp : int {
    RampGrey = 0,
    RampFloor,      // deep blue-violet tiles
    RampWall,       // classic maze blue
    RampNeon,       // the bright rim on the walls
    RampYellow,     // Plimbo
    RampRed,        // red ghost, tongue
    RampOrange,
    RampCyan,
    RampPink,
    RampPeach,      // the balls
    RampGreen,      // leaf
    RampEyeWhite,
    RampPupil,
    RampMouth,      // the mouth's inside, cherries
    RampBrown,      // stem
    RampGold,       // big balls
    RampCount
};

struct Rgb8 {
    double r, g, b;  // 0..255
};

// Colour index of a ramp shade 0 (darkest) .. 15 (lightest).
inline int Pal(int ramp, int shade) { return ramp * 16 + (shade < 0 ? 0 : shade > 15 ? 15 : shade); }
Rgb8 PaletteColour(int index);
// The colour a texel of palette colour `index` shows at light level 0..63.
Rgb8 LitColour(int index, int level);

enum TextureSlot : int {
    TexFloor = 0,
    TexWallSide = 1,
    TexWallTop = 2,  // 2..17: the top with a neon rim on the sides given by 4 bits (N E S W)
    TexPlimboBody = 18,
    TexPlimboFace = 19,
    TexMouth = 20,
    TexGhostBody = 21,  // 21..24: red, orange, light blue, pink
    TexGhostFace = 25,  // 25..28
    TexSmallBall = 29,
    TexBigBall = 30,
    TexCherry = 31,
    TexStem = 32,
    TexLeaf = 33,
    TexPlimboTuft = 34,
    TexCount = 64
};
