// The game's pictures for the desktop: the window icon as SDL reads it (its
// alpha kept), and the theme icons at their sizes with a clear background
// around Plimbo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/window_checks.h"

#ifdef PLIMBO_HAVE_SDL
#include <SDL.h>
#endif

namespace {

struct Rgba {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* At(unsigned x, unsigned y) const { return &pixels[(y * width + x) * 4]; }
};

Rgba ReadPngRgba(const std::string& path) {
    Rgba out;
    out.pixels = ReadPngPixels(path, PNG_FORMAT_RGBA, &out.width, &out.height);
    return out;
}

// Clear corners, an opaque yellow body, and some edge pixels in between
// (the painting is smoothed, not cut out).
void ExpectPlimboOnClear(const Rgba& icon, const std::string& what) {
    ASSERT_FALSE(icon.pixels.empty()) << what;
    const unsigned w = icon.width, h = icon.height;
    for (const uint8_t* corner : {icon.At(0, 0), icon.At(w - 1, 0), icon.At(0, h - 1), icon.At(w - 1, h - 1)})
        EXPECT_EQ(corner[3], 0) << what;
    const uint8_t* body = icon.At(w * 3 / 10, h * 7 / 10);  // lower left of the disc, away from the mouth
    EXPECT_EQ(body[3], 255) << what;
    EXPECT_GT(body[0], 200) << what;
    EXPECT_GT(body[1], 150) << what;
    EXPECT_LT(body[2], 80) << what;
    size_t soft = 0;
    for (size_t i = 3; i < icon.pixels.size(); i += 4) soft += icon.pixels[i] > 0 && icon.pixels[i] < 255 ? 1 : 0;
    EXPECT_GT(soft, size_t(w)) << what;
}

}  // namespace

TEST(DesktopIconsTest, ThemeIconsAtEverySize) {
    for (unsigned size : {32u, 48u, 64u, 128u, 256u}) {
        std::string name = std::to_string(size) + "x" + std::to_string(size);
        Rgba icon = ReadPngRgba(std::string(PLIMBO_BUILD_DIR) + "/install-icons/" + name + "/apps/plimbo3d.png");
        ASSERT_EQ(icon.width, size) << name;
        ASSERT_EQ(icon.height, size) << name;
        ExpectPlimboOnClear(icon, name);
    }
}

TEST(DesktopIconsTest, WindowIconKeepsItsAlphaThroughSdl) {
#ifndef PLIMBO_HAVE_SDL
    GTEST_SKIP() << "SDL2 is not available";
#else
    SDL_Surface* loaded = SDL_LoadBMP(PLIMBO_GAME_DIR "/plimbo3d.bmp");
    ASSERT_NE(loaded, nullptr) << SDL_GetError();
    EXPECT_NE(loaded->format->Amask, 0u) << "SDL dropped the alpha channel";
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);  // R, G, B, A bytes
    SDL_FreeSurface(loaded);
    ASSERT_NE(rgba, nullptr) << SDL_GetError();
    Rgba icon;
    icon.width = static_cast<unsigned>(rgba->w);
    icon.height = static_cast<unsigned>(rgba->h);
    for (int y = 0; y < rgba->h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
        icon.pixels.insert(icon.pixels.end(), row, row + rgba->w * 4);
    }
    SDL_FreeSurface(rgba);
    EXPECT_EQ(icon.width, 64u);
    EXPECT_EQ(icon.height, 64u);
    ExpectPlimboOnClear(icon, "plimbo3d.bmp");

    // The same picture as the 64 × 64 theme icon: the rows are not upside down.
    Rgba theme = ReadPngRgba(std::string(PLIMBO_BUILD_DIR) + "/install-icons/64x64/apps/plimbo3d.png");
    EXPECT_EQ(icon.pixels, theme.pixels);
#endif
}
