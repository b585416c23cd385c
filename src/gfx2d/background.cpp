// The panorama background: plain bands, or the 640 × 128 image stretched
// over the screen and scrolled with the camera heading.
#include "gfx2d/background.h"

#include <cstddef>

#include "app/diagnostics.h"
#include "app/screen_buffer.h"

void InitBackground(Background* bg, int context, cGraphics2D* graphics, int width, int height) {
    bg->context = context;
    bg->graphics = graphics;
    screenWidth = width;
    screenHeight = height;
    bg->topCount = (width * height / 16) * 9;
    bg->bottomCount = (width * height / 16) * 7;
    bg->topColour = 32223;
    bg->bottomColour = 32223;
    bg->plain = false;
}

bool LoadBackground(Background* bg, const char* fileName) {
    if (bg->plain) return true;
    bg->image = bg->graphics->LoadSprite(fileName, true);
    if (bg->image == nullptr) {
        ReportError("Error Loading background:");
        return false;
    }
    if (bg->image->width == 640 && bg->image->height == 128) {
        bg->imageWidth = 640;
        bg->imageHeight = 128;
        bg->loaded = true;
        return true;
    }
    ReportError("Backgrund is in a wrong format.");
    cGraphics2D::FreeSprite(bg->image, true);
    bg->image = nullptr;
    return false;
}

bool DrawBackground(Background* bg, uint16_t* target, int heading, int pitch) {
    const int w = screenWidth;
    const int h = screenHeight;
    if (bg->plain) {
        uint16_t* p = target;
        for (int i = 0; i < bg->topCount; ++i) *p++ = bg->topColour;
        for (int i = 0; i < bg->bottomCount; ++i) *p++ = bg->bottomColour;
        return true;
    }
    if (!bg->loaded || bg->image == nullptr) return false;
    const int stepX = 32768 / w;
    const int stepY = 32768 / h;
    const int shift = (pitch > 0 && pitch <= 10000) ? pitch / 500 : 0;
    const int startX = (heading / 1035) * 256;
    const int iw = bg->imageWidth;
    const uint16_t* image = bg->image->Pixels();
    // The game's headings keep every column inside the image; others are
    // held at its edges rather than read past them.
    const int64_t firstCol = startX >> 8;
    const int64_t lastCol = (static_cast<int64_t>(startX) + static_cast<int64_t>(w - 1) * stepX) >> 8;
    const bool inside = firstCol >= 0 && lastCol < iw;
    for (int i = 0; i < h; ++i) {
        int r = i - shift;
        if (r < 0) continue;
        int sy = (i * stepY) >> 8;
        if (sy >= bg->imageHeight) sy = bg->imageHeight - 1;
        const uint16_t* src = image + static_cast<size_t>(sy) * static_cast<size_t>(iw);
        uint16_t* dst = target + static_cast<size_t>(r) * static_cast<size_t>(w);
        if (inside) {
            int pos = startX;
            for (int j = 0; j < w; ++j, pos += stepX) dst[j] = src[pos >> 8];
        } else {
            for (int j = 0; j < w; ++j) {
                int64_t col = (static_cast<int64_t>(startX) + static_cast<int64_t>(j) * stepX) >> 8;
                dst[j] = src[col < 0 ? 0 : col >= iw ? iw - 1 : col];
            }
        }
    }
    return true;
}

void FreeBackground(Background* bg) {
    if (!bg->plain && bg->image != nullptr) {
        cGraphics2D::FreeSprite(bg->image, true);
        bg->image = nullptr;
        bg->loaded = false;
    }
}
