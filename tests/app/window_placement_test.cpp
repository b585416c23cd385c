// The desktop window's first size and place: the scale chosen from the command
// line, the remembered window and the usable area, and a remembered position
// brought back onto a display.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window_placement.h"
#include "platform/window_settings.h"

namespace {

TEST(WindowPlacementTest, ScaleFromCommandLineMemoryAndDisplay) {
    const DisplayRect laptop{0, 0, 1366, 728}, fullHd{0, 0, 1920, 1050}, uhd{0, 0, 3840, 2100},
        tiny{0, 0, 300, 400}, sliver{0, 0, 200, 200};
    struct Case {
        const char* what;
        int asked;
        bool hasRemembered;
        int remembered;
        const DisplayRect* usable;
        int scale;
        bool askedTooLarge;
    } cases[] = {
        // First start: the largest scale within 85 % of the usable area.
        {"first start, laptop", 0, false, 2, &laptop, 1, false},  // 2 x 320 = 640 > 618.8
        {"first start, full HD", 0, false, 2, &fullHd, 2, false},  // 3 x 320 = 960 > 892.5
        {"first start, 4K", 0, false, 2, &uhd, 5, false},          // 5 x 320 = 1600 <= 1785, 6 x 320 > 1785
        {"first start, too small for 1", 0, false, 2, &sliver, 1, false},
        {"first start, no display", 0, false, 2, nullptr, 2, false},
        // Remembered: kept where it fits the whole usable area, else shrunk quietly.
        {"remembered fits", 0, true, 3, &fullHd, 3, false},
        {"remembered too large", 0, true, 6, &fullHd, 3, false},
        {"remembered, no display", 0, true, 4, nullptr, 4, false},
        // The command line: kept where it fits, else the largest that fits, said.
        {"asked fits", 4, true, 2, &uhd, 4, false},
        {"asked beyond the screen", 6, false, 2, &fullHd, 3, true},
        {"asked beyond a tiny screen", 2, true, 1, &tiny, 1, true},
        {"asked 1 on a sliver", 1, false, 2, &sliver, 1, false},
        {"asked, no display", 6, false, 2, nullptr, 6, false},
        {"asked beats remembered", 2, true, 5, &uhd, 2, false},
    };
    for (const Case& c : cases) {
        ScaleChoice choice = ChooseWindowScale(240, 320, c.asked, c.hasRemembered, c.remembered, c.usable, 6, 2);
        EXPECT_EQ(choice.scale, c.scale) << c.what;
        EXPECT_EQ(choice.askedTooLarge, c.askedTooLarge) << c.what;
    }
    // Only a file that names a scale counts as a remembered one.
    EXPECT_FALSE(ParseWindowSettings("fullscreen=1\n").hasScale);
    EXPECT_FALSE(ParseWindowSettings("scale=9\n").hasScale);
    EXPECT_TRUE(ParseWindowSettings("scale=3\n").hasScale);
}

TEST(WindowPlacementTest, RememberedPositionComesBackOntoTheNearestDisplay) {
    // Two side-by-side displays, each with a panel taking the top 30 rows.
    const std::vector<DisplayRect> bounds = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const std::vector<DisplayRect> usable = {{0, 30, 1920, 1050}, {1920, 30, 1280, 994}};
    struct Case {
        const char* what;
        int x, y, w, h;
        int wantX, wantY;
        bool moved;
    } cases[] = {
        {"on the first display", 100, 200, 480, 640, 100, 200, false},
        {"on the second display", 2000, 100, 480, 640, 2000, 100, false},
        {"hanging off the right edge, title bar on screen", 3100, 100, 480, 640, 3100, 100, false},
        {"far right of both", 5000, 100, 480, 640, 3200 - 480, 100, true},
        {"below the second display", 2500, 1500, 480, 640, 2500, 1024 - 640, true},
        {"left of the first, above it", -900, -700, 480, 640, 0, 30, true},
        {"below the first, nearer to it", 300, 1200, 480, 640, 300, 1080 - 640, true},
        {"taller than the usable area", 5000, 2000, 480, 1280, 3200 - 480, 30, true},
    };
    for (const Case& c : cases) {
        WindowSpot spot = PlaceRememberedWindow(c.x, c.y, c.w, c.h, bounds, usable);
        EXPECT_EQ(spot.x, c.wantX) << c.what;
        EXPECT_EQ(spot.y, c.wantY) << c.what;
        EXPECT_EQ(spot.moved, c.moved) << c.what;
        EXPECT_TRUE(spot.onDisplay) << c.what;
    }
    // Without a display that has a size nothing is known: the caller centres the window.
    EXPECT_FALSE(PlaceRememberedWindow(-5000, -5000, 480, 640, {}, {}).onDisplay);
    EXPECT_FALSE(PlaceRememberedWindow(10, 10, 480, 640, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}).onDisplay);
}

}  // namespace
