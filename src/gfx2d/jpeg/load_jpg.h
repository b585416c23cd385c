// Baseline JPEG decoding (grey or YCbCr; 4:4:4, 4:2:2, 4:4:0, 4:2:0) into a
// sprite of 16-bit pixels.
#pragma once

#include "gfx2d/graphics2d.h"

// Decodes the data file `name` into a new sprite made by NewSprite (tracked,
// released with TrackedFree). False, with the failure reported, otherwise;
// *image is then left untouched.
bool LoadJpg(cGraphics2D* graphics, const char* name, Sprite** image);
