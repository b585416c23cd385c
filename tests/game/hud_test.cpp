// The HUD's numbers and icons as the player sees them: the score row whole
// on the screen for every score the game can reach, the life icon without
// a fringe, the paused picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/screen_buffer.h"
#include "engine3d/math_lib.h"
#include "game/score_row.h"
#include "gfx2d/font.h"
#include "gui/controls.h"
#include "gui/form_host.h"
#include "gui/form_resource.h"
#include "support/game_harness.h"
#include "world/world_common.h"

namespace {

// Every length a score can have, and the widest of each: the font's digits
// are all as wide as one another (checked below), so these stand for every
// value up to the most a score reaches.
const int32_t kValues[] = {0, 7, 90, 900, 4230, 18890, 99999, 100000, 999999, 1234567, kMaxScore};

// Lit pixels of one text drawn alone on a canvas wide enough for any score.
int LitPixelsOf(Font* font, const char* text) {
    std::vector<uint16_t> canvas(600 * 40, 0);
    DrawText(font, 0, 1, text, canvas.data(), 600, 40, true);
    int lit = 0;
    for (uint16_t p : canvas) lit += p != 0;
    return lit;
}

std::string Labelled(const char* label, int32_t value) { return label + std::to_string(value); }

class HudTest : public ::testing::Test {
protected:
    void SetUp() override {
        g = h.Open();
        ASSERT_TRUE(h.StartGameFromMenu());
        ASSERT_NE(g->font, nullptr);
    }
    // Only the HUD, on a black frame, with no lives and no arrow.
    void DrawHudAlone(int32_t score, int32_t high) {
        std::memset(ScreenBuffer, 0, sizeof ScreenBuffer);
        g->score = score;
        g->highScore = high;
        g->lives = 0;
        Sprite* arrow = g->exitArrow;
        g->exitArrow = nullptr;
        g->pixels = ScreenBuffer;
        g->DrawHud();
        g->exitArrow = arrow;
    }
    GameHarness h;
    Game* g = nullptr;
};

}  // namespace

// Every pixel of both texts is on the screen and none is shared, for every
// pair of scores; numbers that fit stay where the layout puts them
// ("high:" at x 133 on the top row).
TEST_F(HudTest, ScoreRowIsWholeForEveryScoreAndKeepsItsPlacesWhenItFits) {
    for (char d = '0'; d <= '9'; ++d) {
        const char digit[2] = {d, 0};
        ASSERT_EQ(TextWidth(g->font, digit), TextWidth(g->font, "0")) << d;
    }
    for (int32_t score : kValues) {
        for (int32_t high : kValues) {
            if (high < score) continue;  // the high score is never below the score
            const std::string s = Labelled("Score:", score), hi = Labelled("high:", high);
            DrawHudAlone(score, high);
            int lit = 0;
            for (uint16_t p : ScreenBuffer) lit += p != 0;
            EXPECT_EQ(lit, LitPixelsOf(g->font, s.c_str()) + LitPixelsOf(g->font, hi.c_str())) << s << " " << hi;

            const int highWidth = TextWidth(g->font, hi.c_str());
            if (133 + highWidth <= 240 && TextWidth(g->font, s.c_str()) < 133) {
                std::vector<uint16_t> hud(ScreenBuffer, ScreenBuffer + kScreenW * kScreenH);
                std::memset(ScreenBuffer, 0, sizeof ScreenBuffer);
                DrawText(g->font, 0, 1, s.c_str(), ScreenBuffer, 240, 320, true);
                DrawText(g->font, 133, 1, hi.c_str(), ScreenBuffer, 240, 320, true);
                EXPECT_EQ(std::memcmp(hud.data(), ScreenBuffer, sizeof ScreenBuffer), 0) << s << " " << hi;
            }
        }
    }
}

// The placing itself: the layout's place while there is room, the right
// edge when the text would cross it, a line lower only when the row is full.
TEST(ScoreRowTest, HighScorePlaces) {
    struct Case {
        int scoreWidth, highWidth;
        int x, y;
    } cases[] = {
        {75, 61, 133, 1},    // "Score:0" "high:0": as laid out
        {123, 97, 133, 1},   // the room runs out exactly at the edge
        {75, 109, 131, 1},   // a fifth digit: ends at the edge instead
        {135, 61, 179, 1},   // a long score pushes a short high score right
        {147, 133, 107, 15}, // both at seven digits: the next line
    };
    for (const Case& c : cases) {
        TextPlace p = PlaceHighScore(0, c.scoreWidth, 133, c.highWidth, 1, 14, 240);
        EXPECT_EQ(p.x, c.x) << c.scoreWidth << " " << c.highWidth;
        EXPECT_EQ(p.y, c.y) << c.scoreWidth << " " << c.highWidth;
    }
}

// Points stop at the most the HUD shows instead of wrapping, and the high
// score follows.
TEST(ScoreTest, ScoresStopAtTheTopInsteadOfWrapping) {
    int32_t pair[2] = {kMaxScore - 15, kMaxScore - 15};
    AddScore(pair, 10);
    EXPECT_EQ(pair[0], kMaxScore - 5);
    AddScore(pair, 500);
    EXPECT_EQ(pair[0], kMaxScore);
    EXPECT_EQ(pair[1], kMaxScore);
    AddScore(pair, 400);
    EXPECT_EQ(pair[0], kMaxScore);
    int32_t fresh[2] = {0, 1000};
    AddScore(fresh, 300);
    EXPECT_EQ(fresh[0], 300);
    EXPECT_EQ(fresh[1], 1000);
}

// The main menu's row: "Score: " at the left, "high: " ending at the right
// edge while the score leaves room, a line lower when it does not; both
// labels whole on the screen and apart, for every score the game can reach.
TEST(MenuScoreRowTest, BothLabelsWholeAndApartForEveryScore) {
    GameHarness h;
    for (int32_t score : kValues) {
        for (int32_t high : kValues) {
            if (high < score) continue;
            Game* g = h.Open();
            g->score = score;
            g->highScore = high;
            for (int i = 0; i < 3 && g->state != StateMenu; ++i) h.Step();
            ASSERT_EQ(g->state, StateMenu);
            uint8_t kind = 0;
            auto* s = static_cast<LabelControl*>(FindControl(g->menu->currentForm, "Score", &kind));
            auto* hi = static_cast<LabelControl*>(FindControl(g->menu->currentForm, "HighScore", &kind));
            ASSERT_NE(s, nullptr);
            ASSERT_NE(hi, nullptr);
            const int sw = TextWidth(s->font, s->text), hw = TextWidth(hi->font, hi->text);
            const int lh = LineHeight(hi->font);
            EXPECT_EQ(s->x, 5);
            EXPECT_EQ(s->y, 5);
            EXPECT_EQ(hi->x + hw, 240) << hi->text;
            EXPECT_GE(hi->x, 0);
            const bool sameRow = hi->y == s->y;
            EXPECT_TRUE(!sameRow || s->x + sw < hi->x) << s->text << " runs into " << hi->text;
            EXPECT_TRUE(sameRow || hi->y >= s->y + lh) << hi->text;
            // A row with room keeps the high score on it.
            if (5 + sw + 4 <= 240 - hw) {
                EXPECT_TRUE(sameRow) << s->text << " " << hi->text;
            }
        }
    }
}

// The life icon's edge is Plimbo's own colours, cut hard against the key:
// no painted pixel is a shade of the key's red, which the game would show
// as a dark red fringe over the maze.
TEST_F(HudTest, LifeIconHasNoFringeOfTheKeyColour) {
    const Sprite* icon = g->lifeIcon;
    ASSERT_NE(icon, nullptr);
    const uint16_t key = MathLib::Rgb565(31, 0, 0);
    int painted = 0, edge = 0;
    for (int y = 0; y < icon->height; ++y) {
        for (int x = 0; x < icon->width; ++x) {
            const uint16_t p = icon->Pixels()[y * icon->width + x];
            if (p == key) continue;
            painted++;
            const int r = p >> 11, gr = (p >> 6) & 31, b = p & 31;
            EXPECT_FALSE(r >= 2 * gr + 4 && r >= 2 * b + 4) << "a reddish pixel at " << x << "," << y << ": " << r
                                                            << " " << gr << " " << b;
            bool besideKey = false;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                besideKey |= nx < 0 || ny < 0 || nx >= icon->width || ny >= icon->height ||
                             icon->Pixels()[ny * icon->width + nx] == key;
            }
            edge += besideKey;
        }
    }
    EXPECT_GT(painted, 150);  // Plimbo is there
    EXPECT_GT(edge, 20);
}
