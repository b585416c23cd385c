// The panorama behind the maze: a 640 × 128 image stretched over the screen
// and scrolled with the camera heading, or two plain colour bands.
#pragma once
#include <cstdint>

#include "gfx2d/graphics2d.h"

// Valid when zero-filled; created with TrackedAllocZeroed.
struct Background {
    int context;
    cGraphics2D* graphics;
    int topCount;     // pixels of the top band in plain mode
    int bottomCount;  // pixels of the bottom band
    bool loaded;
    int imageWidth, imageHeight;
    Sprite* image;    // loaded untracked
    bool plain;
    uint16_t topColour, bottomColour;
};

void InitBackground(Background* background, int context, cGraphics2D* graphics, int width,
                    int height);
bool LoadBackground(Background* background, const char* fileName);
bool DrawBackground(Background* background, uint16_t* target, int heading, int pitch);
void FreeBackground(Background* background);
