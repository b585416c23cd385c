/*
 * Checks sprite loading and creation, clipped drawing, lines and rectangles, and the effects that
 * change a whole frame. The fixture hands the graphics object a 240 by 320 frame filled with
 * 0x1234, and tests compare single pixels or count with Changed how many differ from that value.
 * Drawing adds up in the frame until a test refills it, so some expected counts are running
 * totals. Sprites from NewSprite are tracked blocks that the test frees itself, and TearDown
 * expects none left over.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "gfx2d/graphics2d.h"
#include "libjpeg_helpers.h"
#include "platform/headless.h"
#include "support/temp_folder.h"

namespace {

// A ".spr" file: big-endian width, height, then the file's pixel values.
std::vector<uint8_t> SpriteFile(int w, int h, const std::vector<uint16_t>& px) {
    std::vector<uint8_t> f = {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w),
                              static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h)};
    for (uint16_t v : px) {
        f.push_back(static_cast<uint8_t>(v >> 8));
        f.push_back(static_cast<uint8_t>(v));
    }
    return f;
}

class Graphics2DTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Scaling follows the logical screen, which the screen set-up fixes.
        screenWidth = kScreenW;
        screenHeight = kScreenH;
        frame.assign(static_cast<size_t>(kScreenW) * kScreenH, 0x1234);
        gfx.InitGraphics2D(3, nullptr, kScreenW, kScreenH, frame.data());
        live = TrackedLiveCount();
    }
    void TearDown() override { EXPECT_EQ(TrackedLiveCount(), live); }
    uint16_t At(int x, int y) const { return frame[static_cast<size_t>(y) * kScreenW + x]; }
    int Changed() const {
        int n = 0;
        // A pixel drawn in 0x1234 itself would go uncounted, so tests draw in other colours.
        for (uint16_t p : frame) n += p != 0x1234;
        return n;
    }
    const std::vector<std::string>& Messages() const { return Headless_MessageBoxes(); }

    TempFolder folder;
    std::vector<uint16_t> frame;
    cGraphics2D gfx{};
    int live = 0;
};

TEST_F(Graphics2DTest, SpriteFileNamesAndPixelConversion) {
    // This name is turned down without a message, while the names below each report the loader
    // that tried them.
    EXPECT_EQ(gfx.LoadSprite("a.sp", false), nullptr);
    EXPECT_TRUE(Messages().empty());
    for (const char* jpeg : {"b.jpg", "B.JPG"}) {
        EXPECT_EQ(gfx.LoadSprite(jpeg, false), nullptr);
        EXPECT_EQ(Messages().back(), "LoadJpg(): Unable to open file for reading.");
    }
    // All lower or all upper case selects the JPEG loader; mixed case goes to the sprite loader,
    // as its message shows. That is why sprite data can be stored under this name below.
    EXPECT_EQ(gfx.LoadSprite("d.Jpg", false), nullptr);
    EXPECT_EQ(Messages().back(), "Error opening sprite file.");

    // Red 31, blue 31 and all six green bits of the file; the trailing byte
    // is read and ignored.
    auto bytes = SpriteFile(3, 1, {0x001F, 0xF800, 0x07E0});
    bytes.push_back(0xAA);
    folder.Write("d.Jpg", bytes);
    for (bool untracked : {false, true}) {
        Sprite* s = gfx.LoadSprite("d.Jpg", untracked);
        ASSERT_NE(s, nullptr);
        // An untracked sprite does not appear in the count, so FreeSprite must get the same flag
        // as the load.
        EXPECT_EQ(TrackedLiveCount(), live + (untracked ? 0 : 1));
        int w, h;
        gfx.GetSpriteSize(s, &w, &h);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 1);
        EXPECT_EQ(s->Pixels()[0], 0xF800);
        EXPECT_EQ(s->Pixels()[1], 0x001F);
        // Red and blue change places and the lowest green bit is dropped: 0x07E0 becomes 0x07C0.
        EXPECT_EQ(s->Pixels()[2], 0x07C0);
        cGraphics2D::FreeSprite(s, untracked);
    }

    // A JPEG asked for untracked comes back in a plain block as well.
    std::vector<uint8_t> red(8 * 8 * 3, 0);
    for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
    EncodeOptions o;
    // Full quality keeps the coding loss small enough for pure red to come back as exactly 0xF800.
    o.quality = 100;
    o.h = o.v = 1;
    folder.Write("red.jpg", EncodeJpeg(red, 8, 8, o));
    Sprite* j = gfx.LoadSprite("red.jpg", true);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(TrackedLiveCount(), live);
    EXPECT_EQ(j->width, 8);
    EXPECT_EQ(j->Pixels()[63], 0xF800);
    cGraphics2D::FreeSprite(j, true);

    Sprite* fresh = gfx.NewSprite(2, 3);
    ASSERT_NE(fresh, nullptr);
    // White has all five bits of each colour set and bit 5 clear, as in loaded pixels: 31 << 11 |
    // 31 << 6 | 31 = 0xFFDF.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fresh->Pixels()[i], 0xFFDF);
    TrackedFree(fresh);
}

// The white fill goes by wide stores with a tail: every size around their
// steps comes out the right size, every pixel white, nothing written past the end
// (the sanitizer build checks the last).
TEST_F(Graphics2DTest, NewSpritesAreWhiteAtEverySize) {
    // Sizes without pixels must still give a valid sprite, and the counts 7 to 9 and 31 to 33 lie
    // on both sides of a multiple of eight.
    const int sizes[][2] = {{0, 0}, {0, 5}, {1, 1}, {3, 1}, {7, 1}, {8, 1}, {9, 1}, {31, 1}, {32, 1},
                            {33, 1}, {5, 7}, {11, 3}, {16, 4}, {17, 5}, {640, 128}, {1, 1000}};
    for (const auto& s : sizes) {
        Sprite* sp = gfx.NewSprite(s[0], s[1]);
        ASSERT_NE(sp, nullptr) << s[0] << " x " << s[1];
        EXPECT_EQ(sp->width, s[0]);
        EXPECT_EQ(sp->height, s[1]);
        // Counting the wrong pixels gives one failure per size instead of one for each pixel.
        int count = s[0] * s[1], wrong = 0;
        for (int i = 0; i < count; ++i) wrong += sp->Pixels()[i] != 0xFFDF;
        EXPECT_EQ(wrong, 0) << s[0] << " x " << s[1];
        TrackedFree(sp);
    }
}

TEST_F(Graphics2DTest, BadSpriteFilesAreRefused) {
    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto cut = SpriteFile(2, 2, {1, 2, 3, 4});
    // One byte short of the 12 that a 2 by 2 sprite takes: 4 for the header and 8 for the pixels.
    cut.pop_back();
    const Bad bad[] = {
        {"empty", {}},
        {"header cut", {0x00, 0x02, 0x00}},
        {"pixels cut", cut},
        {"width 0", SpriteFile(0, 5, {})},
        {"height above 32767", SpriteFile(1, 0x8000, {1})},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        folder.Write("bad.spr", b.bytes);
        size_t before = Messages().size();
        for (bool untracked : {false, true}) EXPECT_EQ(gfx.LoadSprite("bad.spr", untracked), nullptr);
        // Each of the two loads adds exactly one message, whether or not the sprite was to be
        // tracked.
        ASSERT_EQ(Messages().size(), before + 2);
        EXPECT_EQ(Messages().back(), "Error reading from sprite file.");
    }
}

TEST_F(Graphics2DTest, DrawSpriteClipsAndKeys) {
    Sprite* s = gfx.NewSprite(4, 2);
    ASSERT_NE(s, nullptr);
    // Row 0 holds 100 to 103 and row 1 holds 104 to 107, so a value on the screen names its place
    // in the sprite.
    for (int i = 0; i < 8; ++i) s->Pixels()[i] = static_cast<uint16_t>(100 + i);

    // Three columns are cut off on the left, which leaves the last of each row: 103 and 107.
    EXPECT_TRUE(gfx.DrawSprite(s, -3, 0, false, 0));
    EXPECT_EQ(At(0, 0), 103);
    EXPECT_EQ(At(0, 1), 107);
    EXPECT_EQ(At(1, 0), 0x1234);
    EXPECT_EQ(Changed(), 2);

    EXPECT_TRUE(gfx.DrawSprite(s, kScreenW - 1, 10, false, 0));
    EXPECT_EQ(At(kScreenW - 1, 10), 100);
    EXPECT_EQ(Changed(), 4);
    EXPECT_FALSE(gfx.DrawSprite(s, kScreenW, 20, false, 0));
    EXPECT_FALSE(gfx.DrawSprite(s, -5, 20, false, 0));
    EXPECT_EQ(Changed(), 4);

    // Past the bottom: the rows that fit are drawn; above the top, skipped.
    EXPECT_FALSE(gfx.DrawSprite(s, 50, kScreenH - 1, false, 0));
    EXPECT_EQ(At(50, kScreenH - 1), 100);
    EXPECT_TRUE(gfx.DrawSprite(s, 60, -1, false, 0));
    EXPECT_EQ(At(60, 0), 104);
    EXPECT_EQ(Changed(), 12);

    // Key colour: equal pixels leave the frame alone; off, black is copied.
    s->Pixels()[1] = 0;
    EXPECT_TRUE(gfx.DrawSprite(s, 100, 100, true, 0));
    EXPECT_EQ(At(100, 100), 100);
    EXPECT_EQ(At(101, 100), 0x1234);
    // No 16-bit pixel equals -1, so keying with it skips nothing and the black pixel is copied.
    EXPECT_TRUE(gfx.DrawSprite(s, 100, 100, true, -1));
    EXPECT_EQ(At(101, 100), 0);
    EXPECT_TRUE(gfx.DrawSprite(s, 100, 120, false, 0));
    EXPECT_EQ(At(101, 120), 0);
    TrackedFree(s);
}

TEST_F(Graphics2DTest, LinesAndRectangles) {
    struct Line {
        int x1, y1, x2, y2;
        // The expected return value, which does not tell whether pixels changed: the line that
        // runs off the left edge returns false after drawing six.
        bool drawn;
        int pixels;
    };
    const Line lines[] = {
        {0, 0, kScreenW - 1, 0, false, 0},   // x2 must stay below width - 1
        {0, 0, 0, kScreenH - 1, false, 0},   // y2 likewise
        {-1, 5, 10, 5, false, 0},            // x1 below 0
        {5, 5, 0, 0, true, 6},               // only x1, y1 are tested against 0
        {5, 30, -10, 30, false, 6},          // runs off the left edge: stops there
        {10, 40, 13, 50, true, 11},          // steep
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(::testing::Message() << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2);
        std::fill(frame.begin(), frame.end(), 0x1234);
        EXPECT_EQ(gfx.DrawLine(l.x1, l.y1, l.x2, l.y2, 7), l.drawn);
        EXPECT_EQ(Changed(), l.pixels);
    }
    std::fill(frame.begin(), frame.end(), 0x1234);
    EXPECT_EQ(At(0, 0), 0x1234);
    gfx.DrawLine(5, 5, 0, 0, 9);
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(At(i, i), 9);

    std::fill(frame.begin(), frame.end(), 0x1234);
    // A width of 0 still paints one column, here over the three rows 10 to 12.
    gfx.FillRect(10, 10, 0, 3, 5);
    EXPECT_EQ(Changed(), 3);
    EXPECT_EQ(At(10, 10), 5);
    EXPECT_EQ(At(10, 12), 5);

    std::fill(frame.begin(), frame.end(), 0x1234);
    EXPECT_TRUE(gfx.DrawRect(20, 20, 4, 3, 1));
    // The far edges are included: columns 20 to 24 and rows 20 to 23 make an outline of 2 * 5 + 2
    // * 2 = 14 pixels.
    EXPECT_EQ(Changed(), 14);
    EXPECT_EQ(At(24, 23), 1);
    EXPECT_EQ(At(22, 21), 0x1234);
}

TEST_F(Graphics2DTest, FrameEffectsAndScaling) {
    // Three pixels: the odd one out stays as it is.
    uint16_t small[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    cGraphics2D tiny{};
    tiny.InitGraphics2D(0, nullptr, 3, 1, small);
    // Pixels are masked in pairs, so with three of them the last keeps its value.
    tiny.MaskFrame(0xF81F);
    EXPECT_EQ(small[0], 0xF81F);
    EXPECT_EQ(small[1], 0xF81F);
    EXPECT_EQ(small[2], 0xFFFF);

    auto rgb = [](int r, int g, int b) { return static_cast<uint16_t>(r << 11 | g << 6 | b); };
    uint16_t px[3] = {rgb(15, 15, 15), rgb(31, 31, 31), rgb(31, 20, 3)};
    // The frame is only pointed to, so another array of the same size can take its place without a
    // new InitGraphics2D.
    tiny.pixels = px;
    tiny.ScaleFrameColours(31, 31, 31);
    // At 31 a full channel stays full, but 15 drops to 14, so the highest scale is not quite
    // neutral.
    EXPECT_EQ(px[0], rgb(14, 14, 14));
    EXPECT_EQ(px[1], rgb(31, 31, 31));
    // This works on the result of the call before; px[1] is still full there, so each channel
    // comes out as its own scale.
    tiny.ScaleFrameColours(0, 31, 16);  // blue, green, red
    EXPECT_EQ(px[1], rgb(16, 31, 0));

    // 1024 logical units span the screen and fractions are cut: 500 * 240 / 1024 = 117.19 gives
    // 117.
    EXPECT_EQ(gfx.ScaleX(500), 117);
    EXPECT_EQ(gfx.ScaleY(1024), 320);
    EXPECT_EQ(gfx.ScaleX(1024), 240);
}

}  // namespace
