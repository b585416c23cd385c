// The 2D files: .spr sprites (tracked and untracked), JPEG pictures, bitmap
// fonts and the panorama background, each loaded and then drawn.
#include <cstring>

#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "engine3d/math_lib.h"
#include "fuzz_support.h"
#include "gfx2d/background.h"
#include "gfx2d/font.h"
#include "gfx2d/graphics2d.h"

namespace {

// The baseline is read before the graphics object is set up, and the targets compare against it
// while the rig still exists. Tracked blocks that the graphics object still held at that point
// would count as left behind.
struct Rig {
    MathLib math{};
    cGraphics2D gfx{};
    int baseline = 0;

    Rig() {
        baseline = TrackedLiveCount();
        gfx.InitGraphics2D(0, &math, kScreenW, kScreenH, ScreenBuffer);
    }

    // Drawn at the corner, the middle, hanging off every edge, keyed and not.
    void DrawAround(const Sprite* sprite) {
        static const int kPlaces[][2] = {{0, 0}, {100, 150}, {-20, -20}, {230, 310}, {-5000, 10}, {10, 5000}};
        // The flag is true at places 0, 2 and 4, so the two places with a negative x draw with it
        // and the two far right or below draw without.
        for (int k = 0; k < 6; ++k) gfx.DrawSprite(sprite, kPlaces[k][0], kPlaces[k][1], k % 2 == 0, 0xFFDF);
    }
};

bool SpriteFile(const char* name, const uint8_t* data, size_t size) {
    fuzz::ResetRun();
    fuzz::WriteFile(name, data, size);
    Rig rig;
    // Loads the same bytes once per kind of memory. A refusal of the first does not skip the
    // second, and FreeSprite must get the same flag the sprite was loaded with.
    for (bool untracked : {false, true}) {
        Sprite* sprite = rig.gfx.LoadSprite(name, untracked);
        if (sprite == nullptr) continue;
        int w = 0, h = 0;
        rig.gfx.GetSpriteSize(sprite, &w, &h);
        rig.DrawAround(sprite);
        cGraphics2D::FreeSprite(sprite, untracked);
    }
    fuzz::RemoveFile(name);
    return fuzz::CheckLive(rig.baseline, name);
}

}  // namespace

bool FuzzSprite(const uint8_t* data, size_t size) { return SpriteFile("fuzz.spr", data, size); }

// Differs from FuzzSprite only in the name's ending; both go through the same LoadSprite call.
bool FuzzJpeg(const uint8_t* data, size_t size) { return SpriteFile("fuzz.jpg", data, size); }

bool FuzzFont(const uint8_t* data, size_t size) {
    fuzz::ResetRun();
    fuzz::WriteFile("fuzz.fnt", data, size);
    Rig rig;
    Font* font = static_cast<Font*>(TrackedAllocZeroed(sizeof(Font)));
    InitFont(font, 0);
    if (LoadFont(font, "fuzz.fnt")) {
        char all[256];
        // Codes 1 to 255 fill all[0] to all[254]. Code 0 is left out because it would end the
        // string, so `all + 60` further down starts at code 61.
        for (int i = 1; i < 256; ++i) all[i - 1] = static_cast<char>(i);
        all[255] = '\0';
        TextWidth(font, all);
        LineHeight(font);
        for (bool paper : {false, true}) {
            DrawText(font, 0, 0, all, ScreenBuffer, kScreenW, kScreenH, paper);
            DrawText(font, -30, 310, "Plimbo 3D\nScore 1234", ScreenBuffer, kScreenW, kScreenH, paper);
            DrawText(font, 200, -5, all + 60, ScreenBuffer, kScreenW, kScreenH, paper);
            rig.gfx.DrawCentredLine(150, "Get ready!", font, paper);
        }
        rig.gfx.DrawCentredText("Entering game...\nline two", font);
    }
    rig.gfx.ShowMyMessage("Entering game...", "fuzz.fnt");
    // Reached after a refused load too, so whatever LoadFont had allocated by then must be
    // released here for the check to pass.
    FreeFont(font);
    TrackedFree(font);
    fuzz::RemoveFile("fuzz.fnt");
    return fuzz::CheckLive(rig.baseline, "a font");
}

// The background picture is a JPEG or a sprite, by its name; the input's
// first byte picks which.
bool FuzzBackground(const uint8_t* data, size_t size) {
    // Without a first byte there is no choice of name, and size - 1 would wrap round to a huge
    // length.
    if (size == 0) return true;
    // The lowest bit decides: a first byte of 3 gives the JPEG name, 2 the sprite name. The byte
    // itself is not written to the file.
    const char* name = data[0] & 1 ? "fuzzback.jpg" : "fuzzback.spr";
    fuzz::ResetRun();
    fuzz::WriteFile(name, data + 1, size - 1);
    Rig rig;
    Background* bg = static_cast<Background*>(TrackedAllocZeroed(sizeof(Background)));
    InitBackground(bg, 0, &rig.gfx, kScreenW, kScreenH);
    if (LoadBackground(bg, name)) {
        for (int heading : {0, 1035, 200000, 397440, 600000, -1035}) {
            for (int pitch : {0, 499, 5000, 10000, -3}) DrawBackground(bg, ScreenBuffer, heading, pitch);
        }
    }
    FreeBackground(bg);
    TrackedFree(bg);
    fuzz::RemoveFile(name);
    return fuzz::CheckLive(rig.baseline, "a background");
}
