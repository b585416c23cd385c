/*
 * Checks how fonts are loaded from glyph files and how text is measured, drawn and centred. Each
 * test builds a font file in memory from Glyph records, loads it through the fixture's Load and
 * then looks at the font's tables or at single pixels of a marker-filled frame. Glyph sizes are
 * small and distinct, so widths and positions can be worked out by hand. TearDown frees the font
 * once, however often a test loaded it, and expects the tracked block count to be back where it
 * started.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "gfx2d/font.h"
#include "platform/headless.h"
#include "support/temp_folder.h"

namespace {

struct Glyph {
    int code;
    int32_t size, width, height, offset;
    // Kept apart from size so that a test can write a record whose bitmap ends early.
    std::vector<uint8_t> bits;  // written as given (may be shorter than size)
};

void Le32(std::vector<uint8_t>& f, int32_t v) {
    // Going through unsigned makes the shifts of negative values well defined: -2 is written as FE
    // FF FF FF.
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

std::vector<uint8_t> FontFile(const std::vector<Glyph>& glyphs, int32_t count = -1) {
    std::vector<uint8_t> f;
    // A count of 0 or more replaces the true number, so the header can promise records that do not
    // follow.
    Le32(f, count < 0 ? static_cast<int32_t>(glyphs.size()) : count);
    for (const Glyph& g : glyphs) {
        f.push_back(static_cast<uint8_t>(g.code));
        Le32(f, g.size);
        Le32(f, g.width);
        Le32(f, g.height);
        Le32(f, g.offset);
        f.insert(f.end(), g.bits.begin(), g.bits.end());
    }
    return f;
}

Glyph Solid(int code, int w, int h, uint8_t value = 255, int offset = 0) {
    return Glyph{code, w * h, w, h, offset, std::vector<uint8_t>(static_cast<size_t>(w) * h, value)};
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame.assign(static_cast<size_t>(kScreenW) * kScreenH, 0x1111);
        gfx.InitGraphics2D(5, nullptr, kScreenW, kScreenH, frame.data());
        live = TrackedLiveCount();
        InitFont(&font, 5);
    }
    void TearDown() override {
        FreeFont(&font);
        EXPECT_EQ(TrackedLiveCount(), live);
    }
    bool Load(const std::vector<uint8_t>& bytes) {
        folder.Write("t.fnt", bytes);
        return LoadFont(&font, "t.fnt");
    }
    uint16_t At(int x, int y) const { return frame[static_cast<size_t>(y) * kScreenW + x]; }
    std::vector<int> InkRows() const {
        std::vector<int> rows;
        for (int y = 0; y < kScreenH; ++y) {
            for (int x = 0; x < kScreenW; ++x) {
                // 0xFFFF is the ink a freshly loaded font has; after SetFontColours with another
                // ink this would find nothing.
                if (At(x, y) == 0xFFFF) {
                    rows.push_back(y);
                    break;
                }
            }
        }
        return rows;
    }

    TempFolder folder;
    std::vector<uint16_t> frame;
    cGraphics2D gfx{};
    Font font{};
    int live = 0;
};

TEST_F(FontTest, LoadingRules) {
    EXPECT_FALSE(Load(FontFile({}, 256)));
    EXPECT_TRUE(Load(FontFile({}, 0)));
    EXPECT_EQ(font.glyphCount, 0);
    // A count that is cut short or a record that is absent fails the load, yet no failure here
    // raises a message box; the caller learns of it by the return value alone.
    EXPECT_FALSE(Load({1, 0}));        // count cut short
    EXPECT_FALSE(Load(FontFile({}, 1)));  // record missing
    EXPECT_FALSE(LoadFont(&font, "missing.fnt"));
    EXPECT_TRUE(Headless_MessageBoxes().empty());

    // A size of 0 means no bitmap, and the width and height given with it are dropped: both load
    // as 0.
    Glyph noBitmap{'a', 0, -3, 4, 1, {}};
    // The negative width loads as 7, the same advance that a character without a glyph gets when
    // text is measured.
    Glyph defaultWidth{'b', 12, -3, 2, -2, std::vector<uint8_t>(12, 255)};
    Glyph wideLow{'c', 4, 258, 1, 200, {255, 255, 255, 255}};
    ASSERT_TRUE(Load(FontFile({noBitmap, defaultWidth, wideLow})));
    EXPECT_EQ(font.widths['a'], 0);
    EXPECT_EQ(font.heights['a'], 0);
    EXPECT_EQ(font.glyphs['a'], nullptr);
    EXPECT_EQ(font.widths['b'], 7);
    EXPECT_EQ(font.heights['b'], 2);
    EXPECT_EQ(font.offsets['b'], -2);
    EXPECT_EQ(font.sizes['b'], 12);
    EXPECT_EQ(font.widths['c'], 2);       // low 8 bits of 258
    EXPECT_EQ(font.offsets['c'], -56);    // 200 as a signed byte
    EXPECT_EQ(font.inkColour, 0xFFFF);
    EXPECT_EQ(font.paperColour, 0);
}

TEST_F(FontTest, MeasuresAndDrawsGlyphs) {
    // 'A' 6 wide, 'B' 5 wide, 'X' 3 × 2 with ink, edge, paper and a
    // transparent code; no glyph for 'Q'.
    Glyph x{'X', 6, 3, 2, 1, {255, 2, 0, 7, 255, 255}};
    ASSERT_TRUE(Load(FontFile({Solid('A', 6, 10), Solid('B', 5, 4), x})));
    EXPECT_EQ(TextWidth(&font, "AB"), 11);
    // 'Q' has no glyph and counts 7: 6 + 7 + 5 = 18.
    EXPECT_EQ(TextWidth(&font, "AQB"), 18);
    EXPECT_EQ(LineHeight(&font), 10);

    SetFontColours(&font, 0xAAAA, 0x5555);
    EXPECT_EQ(DrawText(&font, 10, 20, "Q", frame.data(), kScreenW, kScreenH, false), 7);
    // 'Q' is drawn with the 'X' bitmap, at Q's own offset (0).
    EXPECT_EQ(At(10, 20), 0xAAAA);
    EXPECT_EQ(At(11, 20), 0);       // edge is black
    EXPECT_EQ(At(12, 20), 0x5555);  // paper, drawn when not transparent
    EXPECT_EQ(At(10, 21), 0x1111);  // code 7 leaves the frame
    DrawText(&font, 10, 30, "X", frame.data(), kScreenW, kScreenH, true);
    EXPECT_EQ(At(10, 30), 0x1111);  // X's offset 1 moves it down a row
    EXPECT_EQ(At(10, 31), 0xAAAA);
    EXPECT_EQ(At(12, 31), 0x1111);  // transparent paper
    EXPECT_EQ(At(10, 32), 0x1111);
    EXPECT_EQ(At(11, 32), 0xAAAA);

    // A row ending exactly at the right edge is drawn, one pixel past is
    // skipped whole; rows above the top are skipped one by one.
    DrawText(&font, kScreenW - 5, 50, "B", frame.data(), kScreenW, kScreenH, true);
    EXPECT_EQ(At(kScreenW - 1, 50), 0xAAAA);
    // Five columns from kScreenW - 4 would end one past the edge, so even the four that fit stay
    // undrawn.
    DrawText(&font, kScreenW - 4, 60, "B", frame.data(), kScreenW, kScreenH, true);
    EXPECT_EQ(At(kScreenW - 4, 60), 0x1111);
    // Rows -2 and -1 fall away and the other two of the four land on rows 0 and 1, which leaves
    // row 2 untouched.
    DrawText(&font, 0, -2, "B", frame.data(), kScreenW, kScreenH, true);
    EXPECT_EQ(At(0, 0), 0xAAAA);
    EXPECT_EQ(At(0, 2), 0x1111);

    // Text beyond 255 characters is cut there.
    std::string longText(300, 'B');
    // The returned width counts characters far beyond the right edge as well, although the screen
    // is 240 wide.
    EXPECT_EQ(DrawText(&font, 0, 300, longText.c_str(), frame.data(), kScreenW, kScreenH, true), 255 * 5);
}

TEST_F(FontTest, ShortBitmapsStayTransparent) {
    // Size below width × height, and a bitmap the file cuts short.
    Glyph small{'A', 2, 2, 2, 0, {255, 255}};
    Glyph cut{'B', 9, 3, 3, 0, {255, 255, 255, 255}};
    // A bitmap that ends early still loads, unlike a record that is missing altogether.
    ASSERT_TRUE(Load(FontFile({small, cut})));
    // Paper is drawn here, so a missing byte taken as code 0 would show as black instead of
    // leaving the frame's 0x1111.
    DrawText(&font, 0, 0, "AB", frame.data(), kScreenW, kScreenH, false);
    EXPECT_EQ(At(1, 0), 0xFFFF);
    EXPECT_EQ(At(0, 1), 0x1111);
    EXPECT_EQ(At(1, 1), 0x1111);
    EXPECT_EQ(At(2, 1), 0xFFFF);  // B's fourth byte
    EXPECT_EQ(At(3, 1), 0x1111);
    EXPECT_EQ(At(4, 2), 0x1111);
}

TEST_F(FontTest, CentredTextAndMessages) {
    ASSERT_TRUE(Load(FontFile({Solid('A', 6, 10)})));
    struct Case {
        const char* text;
        std::vector<int> firstRows;  // first row of each inked line
    };
    const Case cases[] = {{"A", {155}}, {"A\nA", {135, 155}}, {"A\n", {135}}, {"\nA", {155}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::fill(frame.begin(), frame.end(), 0x1111);
        gfx.DrawCentredText(c.text, &font);
        std::vector<int> rows = InkRows();
        std::vector<int> firsts;
        for (size_t i = 0; i < rows.size(); ++i) {
            // A gap in the row numbers starts a new line; this works because ten blank rows
            // separate lines that are 20 apart.
            if (i == 0 || rows[i] != rows[i - 1] + 1) firsts.push_back(rows[i]);
        }
        EXPECT_EQ(firsts, c.firstRows);
        EXPECT_EQ(rows.size(), 10 * c.firstRows.size());
    }
    std::fill(frame.begin(), frame.end(), 0x1111);
    gfx.DrawCentredLine(7, "AA", &font, true);
    EXPECT_EQ(At(113, 7), 0x1111);  // x = 240 / 2 - 12 / 2
    EXPECT_EQ(At(114, 7), 0xFFFF);
    EXPECT_EQ(At(125, 7), 0xFFFF);
    EXPECT_EQ(At(126, 7), 0x1111);
    folder.Write("msg.fnt", FontFile({Solid('A', 6, 10)}));

    std::fill(frame.begin(), frame.end(), 0x1111);
    gfx.ShowMyMessage("A", "msg.fnt");
    EXPECT_EQ(InkRows().front(), 155);
    std::fill(frame.begin(), frame.end(), 0x1111);
    gfx.ShowMyMessage("A", "nofont.fnt");
    // One message in all: the call with a font that loads raised none, and the failed one draws
    // nothing.
    ASSERT_EQ(Headless_MessageBoxes().size(), 1u);
    EXPECT_EQ(Headless_MessageBoxes()[0], "cGraphics2D::ShowMyMessage() : Error loading font ");
    EXPECT_TRUE(InkRows().empty());
}

}  // namespace
