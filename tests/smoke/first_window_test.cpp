// The desktop window's first size and place in a real window on a large
// virtual display (first_window.sh does the driving): the largest scale that
// fits 85 % of the screen without a remembered window, a --scale the screen
// cannot hold reduced with a word in the log and on standard error, and a
// remembered position off the display brought back onto it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/window_settings.h"
#include "support/temp_folder.h"
#include "support/window_checks.h"

TEST(RealWindowTest, FirstWindowFitsTheScreen) {
#ifndef PLIMBO_DESKTOP_GAME
    GTEST_SKIP() << "the desktop game is not built (SDL2 missing)";
#else
    TempFolder work;
    std::string log = work.File("first_window.log");
    std::string script = std::string(PLIMBO_TEST_SOURCE_DIR) + "/first_window.sh";
    std::string game = std::filesystem::path(PLIMBO_DESKTOP_GAME).parent_path().string();
    int status = RunCommand("sh '" + script + "' '" + game + "' '" + work.path() + "' >'" + log + "' 2>&1");
    std::string output = ReadText(log);
    if (status == 77) GTEST_SKIP() << output;
    ASSERT_EQ(status, 0) << output << ReadText(work.File("fresh.out")) << ReadText(work.File("asked.out"))
                         << ReadText(work.File("lost.out"));

    // 1280 x 1600: 85 % of it holds 4 x (240 x 320); the whole of it 5.
    WindowSettings fresh = ParseWindowSettings(ReadText(work.File("fresh/plimbo3d_window.ini")));
    EXPECT_TRUE(fresh.hasScale);
    EXPECT_EQ(fresh.scale, 4);
    EXPECT_EQ(ReadText(work.File("fresh/gvtlog.txt")), "");

    WindowSettings asked = ParseWindowSettings(ReadText(work.File("asked/plimbo3d_window.ini")));
    EXPECT_EQ(asked.scale, 5);
    const std::string note = "--scale 6 does not fit the screen (1280 x 1600 usable): using 5.";
    EXPECT_EQ(ReadText(work.File("asked/gvtlog.txt")), note + "\n");
    EXPECT_NE(ReadText(work.File("asked.out")).find("plimbo3d: " + note + "\n"), std::string::npos)
        << ReadText(work.File("asked.out"));

    // Remembered at (9000, 9000): moved in as far as the 480 x 640 window fits.
    WindowSettings lost = ParseWindowSettings(ReadText(work.File("lost/plimbo3d_window.ini")));
    EXPECT_EQ(lost.scale, 2);
    ASSERT_TRUE(lost.hasPosition);
    EXPECT_EQ(lost.x, 1280 - 480);
    EXPECT_EQ(lost.y, 1600 - 640);
#endif
}
