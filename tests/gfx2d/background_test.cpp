/*
 * Checks how a background is loaded and drawn, either as two plain colour bands or as a 640 by 128
 * panorama that scrolls with the heading and shifts with the pitch. Generated panoramas carry
 * their column and row in the pixel values, so a drawn pixel tells which source pixel it came
 * from. The fixture draws into its own frame, prefilled with a marker value that shows what was
 * left untouched. TearDown frees the background and expects the tracked block count taken before
 * it was set up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "gfx2d/background.h"
#include "libjpeg_helpers.h"
#include "platform/headless.h"
#include "support/temp_folder.h"

namespace {

// A panorama sprite file whose pixels name their column and row: after
// loading, red holds column & 31, blue column >> 5, green row & 31.
std::vector<uint8_t> Panorama(int w, int h) {
    // Width, then height, high byte first: 640 by 128 gives 02 80 00 80.
    std::vector<uint8_t> f = {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w),
                              static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The file holds red and blue the other way round than the loaded pixel. Column 100 is
            // 3 * 32 + 4, so 3 goes into the top five bits and 4 into the lowest five.
            uint16_t v = static_cast<uint16_t>((x >> 5) << 11 | (y & 31) << 6 | (x & 31));
            f.push_back(static_cast<uint8_t>(v >> 8));
            f.push_back(static_cast<uint8_t>(v));
        }
    }
    return f;
}
int Column(uint16_t p) { return (p >> 11) | (p & 31) << 5; }
// Five bits of the row are kept, so row 127 reads back as 31 and expected rows must be reduced the
// same way.
int Row(uint16_t p) { return (p >> 6) & 31; }

class BackgroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame.assign(static_cast<size_t>(kScreenW) * kScreenH, 0x4321);
        gfx.InitGraphics2D(2, nullptr, kScreenW, kScreenH, frame.data());
        live = TrackedLiveCount();
        InitBackground(&bg, 2, &gfx, kScreenW, kScreenH);
    }
    void TearDown() override {
        FreeBackground(&bg);
        EXPECT_EQ(TrackedLiveCount(), live);
    }
    uint16_t At(int x, int y) const { return frame[static_cast<size_t>(y) * kScreenW + x]; }

    TempFolder folder;
    std::vector<uint16_t> frame;
    cGraphics2D gfx{};
    Background bg{};
    int live = 0;
};

TEST_F(BackgroundTest, PlainBands) {
    bg.plain = true;
    EXPECT_TRUE(LoadBackground(&bg, "nothing-here.spr"));
    EXPECT_TRUE(Headless_MessageBoxes().empty());
    // The 240 by 320 screen splits into 180 rows above and 140 below: 240 * 180 = 43200, 240 * 140
    // = 33600.
    EXPECT_EQ(bg.topCount, 43200);
    EXPECT_EQ(bg.bottomCount, 33600);
    EXPECT_TRUE(DrawBackground(&bg, frame.data(), 0, 0));
    for (uint16_t p : frame) ASSERT_EQ(p, 32223);
    // Both bands start in the same colour, so the border shows once the lower one is changed.
    bg.bottomColour = 1;
    DrawBackground(&bg, frame.data(), 0, 0);
    EXPECT_EQ(frame[43199], 32223);
    EXPECT_EQ(frame[43200], 1);
    EXPECT_EQ(frame.back(), 1);
}

TEST_F(BackgroundTest, RefusedImages) {
    folder.Write("tall.spr", Panorama(640, 129));
    EXPECT_FALSE(LoadBackground(&bg, "tall.spr"));
    EXPECT_EQ(Headless_MessageBoxes().back(), "Backgrund is in a wrong format.");
    EXPECT_EQ(bg.image, nullptr);
    EXPECT_FALSE(DrawBackground(&bg, frame.data(), 0, 0));
    EXPECT_EQ(frame[0], 0x4321);

    EXPECT_FALSE(LoadBackground(&bg, "missing.spr"));
    // A missing file adds two messages, the sprite loader's and then the background's. They are
    // read from the end because the refusal above left one too.
    const auto& m = Headless_MessageBoxes();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[m.size() - 2], "Error opening sprite file.");
    EXPECT_EQ(m.back(), "Error Loading background:");
}

TEST_F(BackgroundTest, PanoramaScrollsAndShifts) {
    folder.Write("pano.spr", Panorama(640, 128));
    ASSERT_TRUE(LoadBackground(&bg, "pano.spr"));
    ASSERT_TRUE(bg.loaded);

    struct Case {
        int heading, firstColumn, lastColumn;
    };
    // 1035 heading units move the picture one column: 103500 gives 100, 530277 gives 512. Each
    // screen column advances 136 / 256 of a source column, so the last one lies 239 * 136 >> 8 =
    // 126 further right.
    for (Case c : {Case{0, 0, 126}, Case{103500, 100, 226}, Case{530277, 512, 638}}) {
        SCOPED_TRACE(c.heading);
        EXPECT_TRUE(DrawBackground(&bg, frame.data(), c.heading, 0));
        EXPECT_EQ(Column(At(0, 0)), c.firstColumn);
        EXPECT_EQ(Column(At(kScreenW - 1, 0)), c.lastColumn);
        EXPECT_EQ(Column(At(1, 0)), c.firstColumn);  // 136 / 256 of a column
        EXPECT_EQ(Column(At(2, 0)), c.firstColumn + 1);
        EXPECT_EQ(Row(At(0, kScreenH - 1)), 127 & 31);
    }

    // Pitch 5000: ten rows up; the last ten rows keep what they held.
    std::fill(frame.begin(), frame.end(), 0x4321);
    // 5000 / 500 = 10, so the top row shows what row 10 would: source row 10 * 102 >> 8 = 3.
    EXPECT_TRUE(DrawBackground(&bg, frame.data(), 0, 5000));
    EXPECT_EQ(Row(At(0, 0)), 3);
    EXPECT_NE(At(0, kScreenH - 11), 0x4321);
    EXPECT_EQ(At(0, kScreenH - 10), 0x4321);
    EXPECT_EQ(At(kScreenW - 1, kScreenH - 1), 0x4321);
    // Out of range the shift is 0.
    EXPECT_TRUE(DrawBackground(&bg, frame.data(), 0, 10500));
    EXPECT_EQ(Row(At(0, 0)), 0);
}

// The drawing, pixel by pixel as the panorama is defined: a column and a
// row of the source for every target pixel.
void ReferenceDraw(const Background& bg, uint16_t* target, int w, int h, int heading, int pitch) {
    // Steps count in 1/256 of a source pixel, and 32768 is 128 * 256, so a screen of either size
    // spans about 128 columns and rows.
    const int stepX = 32768 / w, stepY = 32768 / h;
    const int shift = (pitch > 0 && pitch <= 10000) ? pitch / 500 : 0;
    const int startX = (heading / 1035) * 256;
    const uint16_t* image = bg.image->Pixels();
    for (int i = 0; i < h; ++i) {
        const int r = i - shift;
        if (r < 0) continue;
        const int sy = (i * stepY) >> 8;
        for (int j = 0; j < w; ++j) target[r * w + j] = image[sy * bg.imageWidth + ((startX + j * stepX) >> 8)];
    }
}

// The rows and columns copied in runs give exactly the pixels of the
// per-pixel drawing: every heading step of a turn, shifted and unshifted,
// on this screen and on one of another width.
TEST_F(BackgroundTest, PanoramaEqualsThePixelByPixelDrawing) {
    folder.Write("pano.spr", Panorama(640, 128));
    ASSERT_TRUE(LoadBackground(&bg, "pano.spr"));
    struct Screen {
        int w, h;
    };
    // InitBackground runs again on a loaded background and must leave its image in place, since
    // both drawings below read it.
    for (Screen s : {Screen{kScreenW, kScreenH}, Screen{320, 240}}) {
        InitBackground(&bg, 2, &gfx, s.w, s.h);
        std::vector<uint16_t> got(static_cast<size_t>(s.w) * s.h), want(got.size());
        for (int heading = 0; heading < 530278; heading += 1035 * 3 + 17) {
            // 0 and 40000 give no shift and 1 still divides down to 0; 999 shifts one row, and
            // 10000, the last value in range, shifts 20.
            for (int pitch : {0, 40000, 1, 999, 5000, 10000}) {
                std::fill(got.begin(), got.end(), 0x1234);
                std::fill(want.begin(), want.end(), 0x1234);
                ASSERT_TRUE(DrawBackground(&bg, got.data(), heading, pitch));
                ReferenceDraw(bg, want.data(), s.w, s.h, heading, pitch);
                ASSERT_EQ(got, want) << s.w << " x " << s.h << ", heading " << heading << ", pitch " << pitch;
            }
        }
    }
    InitBackground(&bg, 2, &gfx, kScreenW, kScreenH);
}

TEST_F(BackgroundTest, JpegPanoramaIsReleasedCleanly) {
    EncodeOptions o;
    folder.Write("pano.jpg", EncodeJpeg(MakePicture(640, 128, 3), 640, 128, o));
    ASSERT_TRUE(LoadBackground(&bg, "pano.jpg"));
    EXPECT_EQ(TrackedLiveCount(), live);  // an untracked block, as for sprite files
    EXPECT_TRUE(DrawBackground(&bg, frame.data(), 1035 * 7, 0));
    EXPECT_TRUE(Headless_MessageBoxes().empty());
}

}  // namespace
