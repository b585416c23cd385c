// The desktop program in a real window: started on a virtual display with
// SDL's dummy audio, it shows the menu, takes keys sent with xdotool, starts
// a game and leaves through "Quit'n'Save" (smoke.sh does the driving).
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// RGB pixels of a PNG screenshot, empty when it cannot be read.
std::vector<uint8_t> ReadRgb(const std::string& path, unsigned* width, unsigned* height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
    *width = image.width;
    *height = image.height;
    png_image_free(&image);
    return rgb;
}

size_t DistinctColours(const std::vector<uint8_t>& rgb) {
    std::set<uint32_t> seen;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) seen.insert(uint32_t(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    return seen.size();
}

int RunCommand(const std::string& cmd) {
    int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

TEST(RealWindowTest, MenuKeysGameAndQuitAndSave) {
#ifndef PLIMBO_DESKTOP_GAME
    GTEST_SKIP() << "the desktop game is not built (SDL2 missing)";
#else
    TempFolder work;
    std::string log = work.File("smoke.log");
    std::string script = std::string(PLIMBO_TEST_SOURCE_DIR) + "/smoke.sh";
    std::string game = std::filesystem::path(PLIMBO_DESKTOP_GAME).parent_path().string();
    int status = RunCommand("sh '" + script + "' '" + game + "' '" + work.path() + "' >'" + log + "' 2>&1");
    std::string output = ReadText(log);
    if (status == 77) GTEST_SKIP() << output;
    ASSERT_EQ(status, 0) << output << ReadText(work.File("game.out"));

    // The program ended by itself, with status 0 and nothing in its log.
    EXPECT_EQ(ReadText(work.File("status")), "0\n") << ReadText(work.File("game.out"));
    EXPECT_EQ(ReadText(work.File("game/gvtlog.txt")), "");

    unsigned w = 0, h = 0;
    std::vector<uint8_t> menu = ReadRgb(work.File("menu.png"), &w, &h);
    ASSERT_FALSE(menu.empty());
    EXPECT_GE(w, 480u);
    EXPECT_GE(h, 640u);
    std::vector<uint8_t> play = ReadRgb(work.File("play.png"), &w, &h);
    ASSERT_FALSE(play.empty());
    EXPECT_GT(DistinctColours(menu), 50u) << "the menu screenshot is blank";
    EXPECT_GT(DistinctColours(play), 50u) << "the game screenshot is blank";
    EXPECT_NE(menu, play) << "the keys did not start a game";

    // The game it left behind is resumed at once by the next start.
    ASSERT_TRUE(work.Exists("game/GVT_SavedGame.dat"));
    EXPECT_EQ(work.Read("game/GVT_SavedGame.dat").size(), 19536u);
    std::string report = work.File("resume.json");
    ASSERT_EQ(RunCommand(std::string("'") + PLIMBO_SIM + "' --dir '" + work.File("game") + "' --ticks 5 --report '" + report +
                  "' 2>/dev/null"),
              0);
    std::string json = ReadText(report);
    EXPECT_NE(json.find("\"statesSeen\": [\"playing\"]"), std::string::npos) << json;
#endif
}

TEST(RealWindowTest, NoDisplayGivesAMessageAndAFailingExit) {
#ifndef PLIMBO_DESKTOP_GAME
    GTEST_SKIP() << "the desktop game is not built (SDL2 missing)";
#else
    TempFolder work;
    std::string game = work.File("plimbo3d");
    std::filesystem::copy_file(PLIMBO_DESKTOP_GAME, game);
    // The sanitizer build may see the system libraries' own leaks at exit.
    std::string lsan = std::string("LSAN_OPTIONS=suppressions=") + PLIMBO_TEST_SOURCE_DIR + "/lsan.supp";
    int status = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy " + lsan +
                            " timeout 20 '" + game + "' >/dev/null 2>&1");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadText(work.File("gvtlog.txt")), "Unable to open the game window: no display is available.\n");
#endif
}
