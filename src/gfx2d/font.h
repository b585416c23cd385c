// Bitmap fonts (".fnt"): one byte-coded bitmap per character code, drawn
// with ink, edge and paper colours; and the centred text of cGraphics2D.
#pragma once
#include <cstdint>

#include "gfx2d/graphics2d.h"

// Valid when zero-filled; created with TrackedAllocZeroed, then InitFont.
struct Font {
    int context;
    int glyphCount;
    uint8_t* glyphs[256];  // TrackedAlloc'd, at least widths × heights bytes
    uint8_t widths[256];   // 0 = no glyph
    uint8_t heights[256];
    int8_t offsets[256];
    int32_t sizes[256];
    uint16_t inkColour;    // pixel code 255
    uint16_t paperColour;  // pixel code 0
    uint16_t edgeColour;   // pixel code 2
};

void InitFont(Font* font, int context);
// False without a message when the file is missing, a read fails or the
// count exceeds 255 ("No memory." is reported when a bitmap cannot be had).
bool LoadFont(Font* font, const char* fileName);
void FreeFont(Font* font);
void SetFontColours(Font* font, uint16_t ink, uint16_t paper);
int TextWidth(const Font* font, const char* text);
int LineHeight(const Font* font);
// Draws at most the first 255 characters; yields their total advance.
int DrawText(Font* font, int x, int y, const char* text, uint16_t* target, int targetWidth,
             int targetHeight, bool transparentPaper);
