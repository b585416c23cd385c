// The panorama background: plain bands, or the 640 × 128 image stretched
// over the screen and scrolled with the camera heading.
#include "gfx2d/background.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "app/diagnostics.h"
#include "app/screen_buffer.h"

#if defined(__GNUC__)
#define PLIMBO_BG_INLINE inline __attribute__((always_inline))
#else
#define PLIMBO_BG_INLINE inline
#endif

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

namespace {

// One target row of the game's screen width (240, so stepX = 136) from a
// source row that starts at the row's first column: every 32 target pixels
// take 17 source pixels in the same pattern, (j · 136) >> 8, so the offsets
// are constants and each source pixel is read once for its one or two
// target pixels.
constexpr int kStep240 = 136;
constexpr int kBlock240 = 32;
constexpr int kBlockSource240 = kBlock240 * kStep240 / 256;  // 17

template <size_t... J>
PLIMBO_BG_INLINE void StretchBlock(uint16_t* __restrict dst, const uint16_t* __restrict src,
                                   std::index_sequence<J...>) {
    ((dst[J] = src[(J * kStep240) >> 8]), ...);
}

void StretchRow240(uint16_t* __restrict dst, const uint16_t* __restrict src, int width) {
    int j = 0;
    for (; j + kBlock240 <= width; j += kBlock240, src += kBlockSource240)
        StretchBlock(dst + j, src, std::make_index_sequence<kBlock240>{});
    if (j + kBlock240 / 2 <= width) {  // 240 = 7 blocks and a half
        StretchBlock(dst + j, src, std::make_index_sequence<kBlock240 / 2>{});
        j += kBlock240 / 2;
        src += kBlockSource240 / 2;  // the half block ends on a whole source pixel: 16 · 136 = 8 · 256 + 128
        for (int k = 0; j < width; ++j, ++k) dst[j] = src[((k + kBlock240 / 2) * kStep240 >> 8) - kBlockSource240 / 2];
    } else {
        for (int k = 0; j < width; ++j, ++k) dst[j] = src[(k * kStep240) >> 8];
    }
}

}  // namespace

bool DrawBackground(Background* bg, uint16_t* target, int heading, int pitch) {
    const int w = screenWidth;
    const int h = screenHeight;
    if (bg->plain) {
        if (bg->topCount > 0) FillPixels(target, static_cast<size_t>(bg->topCount), bg->topColour);
        if (bg->bottomCount > 0)
            FillPixels(target + (bg->topCount > 0 ? bg->topCount : 0), static_cast<size_t>(bg->bottomCount),
                       bg->bottomColour);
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
    const size_t rowBytes = static_cast<size_t>(w) * sizeof(uint16_t);
    // Each source row fills two or three target rows in a row: the first is
    // stretched, the others are copies of the row above.
    int lastSource = -1;
    for (int i = 0; i < h; ++i) {
        int r = i - shift;
        if (r < 0) continue;
        int sy = (i * stepY) >> 8;
        if (sy >= bg->imageHeight) sy = bg->imageHeight - 1;
        uint16_t* dst = target + static_cast<size_t>(r) * static_cast<size_t>(w);
        if (sy == lastSource) {
            std::memcpy(dst, dst - w, rowBytes);
            continue;
        }
        lastSource = sy;
        const uint16_t* src = image + static_cast<size_t>(sy) * static_cast<size_t>(iw);
        if (inside && stepX == kStep240) {
            StretchRow240(dst, src + firstCol, w);
        } else if (inside) {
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
