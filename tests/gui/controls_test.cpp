/*
 * Exercises single menu controls without going through a form file. Each test creates a control,
 * appends it to an empty form and then calls the press, release and draw functions, which pick the
 * behaviour from the kind passed beside the pointer. Results are read from the control's fields or
 * from pixels of the shared screen buffer. That buffer keeps earlier drawing, so a test clears it
 * where old pixels could pass for new ones.
 */
#include <gtest/gtest.h>

#include "gui_fixture.h"

// Replaces the main menu that Init opens with an empty form "T", so control indices start at 0 in
// the order of the Add calls.
class ControlsTest : public MenuTest {
protected:
    Form* form = nullptr;
    void SetUp() override {
        MenuTest::SetUp();
        Init();
        CloseForm(host, "FORMMAIN");
        form = NewForm(host, "T");
        host->currentForm = form;
    }
    template <typename T>
    T* Add(uint8_t kind, T* control) {
        // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_NE(control, nullptr);
        AppendControl(form, kind, control);
        return control;
    }
    // Filled columns of one row, as [first, last], or {-1, -1}.
    static std::pair<int, int> Run(int y, uint16_t colour) {
        // Only the outermost matches are kept, so a gap between them does not change the result.
        int first = -1, last = -1;
        for (int x = 0; x < kScreenW; ++x)
            if (Pixel(x, y) == colour) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }
};

TEST_F(ControlsTest, HitTestExcludesTheBorder) {
    auto* b = Add(KindButton, CreateButton(0, &game->gfx, "B"));
    ASSERT_TRUE(LoadButtonImages(b, "up.spr", "over.spr"));
    b->x = 10;
    b->y = 10;
    struct Case {
        int x, y;
        // The images make the button 40 × 20, so it spans x 10 to 50 and y 10 to 30. Both ends are
        // excluded: 11 and 49 hit, 10 and 50 miss.
        bool hit;
    } cases[] = {{10, 15, false}, {50, 15, false}, {11, 11, true}, {49, 29, true}, {30, 10, false}, {30, 30, false}};
    for (const Case& c : cases) {
        b->state = 1;
        EXPECT_EQ(PressControl(KindButton, b, c.x, c.y), c.hit) << c.x << "," << c.y;
        // A hit turns state 1 into 2 and the release turns it back; a miss leaves 1 both times.
        EXPECT_EQ(b->state, c.hit ? 2 : 1);
        EXPECT_EQ(ReleaseControl(KindButton, b, c.x, c.y), c.hit);
        EXPECT_EQ(b->state, 1);
    }
    // Labels, pictures and bars ignore the stylus.
    auto* l = Add(KindLabel, CreateLabel(0, &game->gfx, host->whiteFont, "L"));
    EXPECT_FALSE(PressControl(KindLabel, l, 1, 1));

    int x, y, w, h;
    // Indices follow the order of adding: 0 is the button, 1 the label. The label succeeds with an
    // empty rectangle, while an index outside the list fails.
    ASSERT_TRUE(GetControlRect(form, 0, &x, &y, &w, &h));
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{10, 10, 40, 20}));
    ASSERT_TRUE(GetControlRect(form, 1, &x, &y, &w, &h));
    EXPECT_EQ(w + h, 0);
    EXPECT_FALSE(GetControlRect(form, 2, &x, &y, &w, &h));
    EXPECT_FALSE(GetControlRect(form, -1, &x, &y, &w, &h));
}

TEST_F(ControlsTest, ButtonDrawsTheImageOfItsState) {
    auto* b = Add(KindButton, CreateButton(0, &game->gfx, "B"));
    ASSERT_TRUE(LoadButtonImages(b, "up.spr", "over.spr"));
    b->x = 3, b->y = 4;
    DrawControl(KindButton, b);
    EXPECT_EQ(Pixel(3, 4), kUpColour);
    // The last pixel of the 40 × 20 image: 3 + 39 = 42 and 4 + 19 = 23.
    EXPECT_EQ(Pixel(42, 23), kUpColour);
    EXPECT_EQ(Pixel(43, 4), 0);
    b->state = 2;
    DrawControl(KindButton, b);
    EXPECT_EQ(Pixel(3, 4), kOverColour);
}

TEST_F(ControlsTest, CheckBoxWithCheckedTwoDrawsNeitherImageUntilToggled) {
    auto* c = Add(KindCheckBox, CreateCheckBox(0, &game->gfx, "C"));
    ASSERT_TRUE(LoadCheckBoxImages(c, "off.spr", "focus.spr", "on.spr", 0, 0, true, 0));
    // The value 2 is neither off (0) nor on (1), so no image is chosen for the box.
    c->x = 20, c->y = 20, c->checked = 2;
    DrawControl(KindCheckBox, c);
    EXPECT_EQ(Pixel(28, 28), 0);

    EXPECT_TRUE(PressControl(KindCheckBox, c, 25, 25));
    EXPECT_EQ(c->state, 2);
    // The release does the toggling, and 2 becomes 1. Unlike a button, the box stays in state 2
    // afterwards.
    EXPECT_TRUE(ReleaseControl(KindCheckBox, c, 25, 25));
    EXPECT_EQ(c->checked, 1);
    EXPECT_EQ(c->state, 2);
    DrawControl(KindCheckBox, c);
    EXPECT_EQ(Pixel(28, 28), kOnColour);
    EXPECT_EQ(Pixel(20, 20), kFocusColour);  // the focus ring on top

    EXPECT_TRUE(ReleaseControl(KindCheckBox, c, 25, 25));
    EXPECT_EQ(c->checked, 0);
    // State 1 takes the focus away, so the ring must no longer cover the corner pixel.
    c->state = 1;
    ClearScreenBuffer();
    DrawControl(KindCheckBox, c);
    EXPECT_EQ(Pixel(28, 28), kOffColour);
    EXPECT_EQ(Pixel(20, 20), kOffColour);
}

TEST_F(ControlsTest, ProgressBarFillFollowsTheValue) {
    bool frameLoaded = false;
    auto* bar = Add(KindProgressBar, CreateProgressBar(0, &game->gfx, "V", 50, 100, 100, 10, 0, 256, "frame.spr", 2,
                                                       2, &frameLoaded));
    ASSERT_TRUE(frameLoaded);
    const uint16_t fill = 1999;
    struct Case {
        int minValue, value;
        std::pair<int, int> columns;
    } cases[] = {
        {0, 128, {51, 100}},  // 50 pixels: x + 1 to x + 50
        {0, 0, {-1, -1}},
        {16, 16, {51, 56}},   // 100 / 240 × 16 = 6.67, truncated to 6
        {0, 256, {51, 150}},
    };
    // The filled width is barWidth / (maxValue - minValue) × value, truncated. The minimum is not
    // subtracted from the value, which is why a bar at its minimum of 16 still shows 6 columns.
    for (const Case& c : cases) {
        bar->minValue = c.minValue;
        bar->value = c.value;
        ClearScreenBuffer();
        DrawControl(KindProgressBar, bar);
        EXPECT_EQ(Run(105, fill), c.columns) << c.value;
        EXPECT_EQ(Run(101, fill), c.columns);
        EXPECT_EQ(Run(100, fill).first, -1) << "the top row is the frame's";
        EXPECT_EQ(Run(110, fill).first, -1);
        // The frame starts 2 pixels left of and above the bar: 50 - 2 and 100 - 2.
        EXPECT_EQ(Pixel(48, 98), kFrameColour);
    }
    // An empty range has no scale to divide by, so nothing is filled even at the maximum.
    bar->minValue = bar->maxValue = 256;
    bar->value = 256;
    ClearScreenBuffer();
    DrawControl(KindProgressBar, bar);
    EXPECT_EQ(Run(105, fill).first, -1);

    bar->minValue = 0;
    bar->maxValue = 256;
    bar->value = 7;
    // Values outside the range are ignored, not clamped: 7 survives all three calls. Both ends, 0
    // and 256, are accepted.
    for (int v : {300, -1, 257}) SetProgressValue(bar, v);
    EXPECT_EQ(bar->value, 7);
    SetProgressValue(bar, 256);
    EXPECT_EQ(bar->value, 256);
    SetProgressValue(bar, 0);
    EXPECT_EQ(bar->value, 0);

    // A huge bar from a bad file draws within the frame and ends.
    bar->barWidth = 16777216;
    // 16777216 is also the largest number TokenNumber returns, so a form file can ask for this
    // size. The test only needs the call to return.
    bar->barHeight = 16777216;
    bar->y = -16777216;
    bar->value = 256;
    DrawControl(KindProgressBar, bar);
}

TEST_F(ControlsTest, LabelDrawsItsCurrentText) {
    auto* l = Add(KindLabel, CreateLabel(0, &game->gfx, host->whiteFont, "L"));
    SetLabelText(l, "ab");
    l->x = 10, l->y = 30;
    DrawControl(KindLabel, l);
    // Two glyphs starting at x = 10 end at 10 + 2 × kGlyphWidth - 1.
    EXPECT_EQ(Run(30, 0xFFDF), std::make_pair(10, 10 + 2 * kGlyphWidth - 1));
    SetLabelText(l, "abcd");
    ClearScreenBuffer();
    DrawControl(KindLabel, l);
    EXPECT_EQ(Run(30, 0xFFDF), std::make_pair(10, 10 + 4 * kGlyphWidth - 1));
    EXPECT_EQ(FindControl(form, "L"), l);
    EXPECT_EQ(FindControl(form, "M"), nullptr);
}
