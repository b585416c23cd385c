// The quick answer that a turned-away quad draws nothing must be the x-only
// walk's for every quad it is given.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>

#include "app/screen_buffer.h"
#include "engine3d/edge_walk.h"

namespace {

using edge_walk::FillCorner;

// Random quads as DrawPolygons hands them over: projected x within the
// bounds a projection gives, rows from sy rounded up, the top the corner of
// least sy (the highest index among equal ones), the walk from its row to
// the last row on the screen. Tiny faces, flat tops and bottoms (rows on a
// grid), long thin slivers, and corners far off to the sides and below the
// screen; both with the game's reciprocal table and with one of random
// entries.
TEST(QuadWalkTest, TheQuadShortcutAnswersAsTheWalk) {
    const int32_t savedW = screenWidth, savedH = screenHeight;
    screenWidth = 240;
    screenHeight = 320;
    static uint16_t floored[kRecipEntries], noisy[kRecipEntries];
    std::mt19937 rng(424242);
    for (int n = 0; n < kRecipEntries; ++n) {
        floored[n] = static_cast<uint16_t>(n < 2 ? 0 : 65536 / n);
        noisy[n] = static_cast<uint16_t>(rng());
    }
    auto uniform = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    int compared = 0, empty = 0;
    for (const uint16_t* recip : {floored, noisy}) {
        for (int iter = 0; iter < 200000; ++iter) {
            const int kind = iter % 5;
            FillCorner c[4];
            int32_t sy[4];
            const int32_t x0 = uniform(-4000, 240 * 256 + 4000), y0 = uniform(0, 330 * 256);
            const int32_t dx = uniform(-2000, 2000), dy = uniform(0, 3000);
            for (int k = 0; k < 4; ++k) {
                int32_t x = 0, y = 0;
                if (kind == 0) {  // a few pixels
                    x = x0 + uniform(-1500, 1500), y = y0 + uniform(0, 1500);
                } else if (kind == 1) {  // rows on a grid: flat tops, bottoms and sides
                    x = x0 + uniform(-6, 6) * 256, y = y0 / 256 * 256 + uniform(0, 4) * 256;
                } else if (kind == 2) {  // a sliver along a line
                    const int32_t along = uniform(0, 16);
                    x = x0 + along * dx / 4 + uniform(-40, 40), y = y0 + along * dy / 4 + uniform(0, 40);
                } else if (kind == 3) {  // big, corners far off to the sides and below
                    x = uniform(-(1 << 22), 1 << 22), y = y0 + uniform(0, 1 << 20);
                } else {  // tall and thin
                    x = x0 + uniform(-300, 300), y = y0 + uniform(0, 60000);
                }
                c[k] = FillCorner{x, 0, 0, 0, Add32(y, 255) >> 8};
                sy[k] = y;
            }
            int top = 0;
            int32_t ymin = sy[0], ymax = sy[0];
            for (int k = 1; k < 4; ++k) {
                if (sy[k] <= ymin) ymin = sy[k], top = k;
                if (sy[k] > ymax) ymax = sy[k];
            }
            const int32_t first = Add32(ymin, 255) >> 8;
            int32_t last = Add32(ymax, 255) >> 8;
            if (last > screenHeight) last = screenHeight;
            if (first < 0 || first >= last) continue;  // never walked
            const bool walked = edge_walk::DrawsNothing<4>(c, top, first, last, recip);
            ASSERT_EQ(edge_walk::QuadDrawsNothing(c, top, first, last, recip), walked)
                << "kind " << kind << " iteration " << iter;
            ++compared;
            empty += walked;
        }
    }
    screenWidth = savedW;
    screenHeight = savedH;
    EXPECT_GT(compared, 200000);
    EXPECT_GT(empty, 50000);
    EXPECT_LT(empty, compared - 50000);
}

}  // namespace
