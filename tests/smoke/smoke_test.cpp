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
#include "support/window_checks.h"

#include <algorithm>
#include <cstdio>

namespace {

size_t DistinctColours(const std::vector<uint8_t>& rgb) {
    std::set<uint32_t> seen;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) seen.insert(uint32_t(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    return seen.size();
}

// The game's data files into work/game/, without the player's own files
// or the program, so a test plays on a folder of its own.
void CopyGameData(const std::filesystem::path& game, TempFolder& work) {
    namespace fs = std::filesystem;
    fs::create_directory(work.File("game"));
    for (const auto& entry : fs::directory_iterator(game)) {
        std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name == "gvt_playerdata.dat" || name == "GVT_SavedGame.dat" ||
            name == "gvtlog.txt" || name == "plimbo3d" || name.find("plimbo3d.") == 0 ||
            name.find("plimbo3d_window") == 0)
            continue;
        fs::copy_file(entry.path(), work.File("game/" + name));
    }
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

// A saved game holding a full power time (8000 ms, what a big ball gives),
// resumed in the real window, is still tinted green three seconds on (the
// game's clock starts with the game); F12 saves the frame; the title;
// closing exits 0 with both renderers and both ways of closing. window.sh
// does the driving.
TEST(RealWindowTest, ResumedPowerScreenshotTitleAndClosing) {
#ifndef PLIMBO_DESKTOP_GAME
    GTEST_SKIP() << "the desktop game is not built (SDL2 missing)";
#else
    namespace fs = std::filesystem;
    TempFolder work;
    fs::path game = fs::path(PLIMBO_DESKTOP_GAME).parent_path();
    CopyGameData(game, work);
    // A game saved with "Quit'n'Save", then given a big ball's power.
    work.WriteText("save.txt",
                   "10 key 13 down\n14 key 13 up\n80 key 27 down\n84 key 27 up\n"
                   "100 key 40 down\n104 key 40 up\n120 key 13 down\n124 key 13 up\n");
    ASSERT_EQ(RunCommand(std::string("'") + PLIMBO_SIM + "' --dir '" + work.File("game") + "' --ticks 400 --script '" +
                         work.File("save.txt") + "' >/dev/null 2>&1"),
              0);
    std::vector<unsigned char> saved = work.Read("game/GVT_SavedGame.dat");
    ASSERT_EQ(saved.size(), 19536u);
    const uint32_t power = 8000;
    for (int i = 0; i < 4; ++i) saved[19268 + i] = static_cast<unsigned char>(power >> (8 * i));
    work.Write("game/GVT_SavedGame.dat", saved);
    std::remove(work.File("game/gvtlog.txt").c_str());

    std::string log = work.File("window.log");
    std::string script = std::string(PLIMBO_TEST_SOURCE_DIR) + "/window.sh";
    int status = RunCommand("sh '" + script + "' '" + game.string() + "' '" + work.path() + "' >'" + log + "' 2>&1");
    std::string output = ReadText(log);
    if (status == 77) GTEST_SKIP() << output;
    ASSERT_EQ(status, 0) << output << ReadText(work.File("game.out"));

    EXPECT_EQ(ReadText(work.File("title")), "Plimbo 3D\n");
    EXPECT_EQ(ReadText(work.File("first")), "0\n") << ReadText(work.File("game.out"));
    EXPECT_EQ(ReadText(work.File("closes")),
              "software ctrl+q 0\nsoftware button 0\ndefault ctrl+q 0\ndefault button 0\n")
        << ReadText(work.File("game.out"));

    // Three seconds into the resumed game the frame is still masked green.
    unsigned w = 0, h = 0;
    std::vector<uint8_t> tint = ReadRgb(work.File("tint.png"), &w, &h);
    ASSERT_FALSE(tint.empty());
    size_t greenOnly = 0, green = 0, pixels = tint.size() / 3;
    for (size_t i = 0; i + 2 < tint.size(); i += 3) {
        greenOnly += tint[i] == 0 && tint[i + 2] == 0;
        green += tint[i] == 0 && tint[i + 2] == 0 && tint[i + 1] > 0;
    }
    EXPECT_GT(greenOnly, pixels * 99 / 100) << "the power tint is gone";
    EXPECT_GT(green, pixels / 3);

    // F12 wrote one 240 x 320 PNG below the player's folder, and the log says where.
    std::vector<std::string> shots;
    for (const auto& entry : fs::directory_iterator(work.File("game/screenshots"))) shots.push_back(entry.path().string());
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(fs::path(shots[0]).filename().string().rfind("plimbo3d-20", 0), 0u) << shots[0];
    std::vector<uint8_t> shot = ReadRgb(shots[0], &w, &h);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(w, 240u);
    EXPECT_EQ(h, 320u);
    EXPECT_GT(DistinctColours(shot), 20u);
    EXPECT_NE(ReadText(work.File("first.log")).find("Screenshot saved to " + shots[0]), std::string::npos)
        << ReadText(work.File("first.log"));
    // The window remembered itself beside the player's files.
    EXPECT_NE(ReadText(work.File("game/plimbo3d_window.ini")).find("scale=2"), std::string::npos);
#endif
}

// Asked to end while a game runs, by the close button, Ctrl+Q or a signal,
// in play or with the About box open, the program ends within 2 s with
// status 0, closing the box first, and the next start resumes the game.
// close_ways.sh does the driving.
TEST(RealWindowTest, EveryWayOfAskingToEndKeepsTheRunningGame) {
#ifndef PLIMBO_DESKTOP_GAME
    GTEST_SKIP() << "the desktop game is not built (SDL2 missing)";
#else
    namespace fs = std::filesystem;
    TempFolder work;
    fs::path game = fs::path(PLIMBO_DESKTOP_GAME).parent_path();
    CopyGameData(game, work);
    std::string log = work.File("close_ways.log");
    std::string script = std::string(PLIMBO_TEST_SOURCE_DIR) + "/close_ways.sh";
    int status = RunCommand("sh '" + script + "' '" + game.string() + "' '" + work.path() + "' >'" + log + "' 2>&1");
    std::string output = ReadText(log);
    if (status == 77) GTEST_SKIP() << output;
    ASSERT_EQ(status, 0) << output << ReadText(work.File("game.out"));

    std::string expected;
    for (const char* when : {"play", "box"})
        for (const char* way : {"button", "ctrl+q", "TERM", "INT", "HUP"})
            expected += std::string(way) + " " + when + " 0 0\n";
    EXPECT_EQ(ReadText(work.File("results")), expected) << ReadText(work.File("game.out"));

    // Each saved game is resumed at once by the next start.
    for (const auto& entry : fs::directory_iterator(work.File("saves"))) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(fs::file_size(entry.path()), 19536u) << name;
        fs::copy_file(entry.path(), work.File("game/GVT_SavedGame.dat"), fs::copy_options::overwrite_existing);
        std::string report = work.File("resume.json");
        ASSERT_EQ(RunCommand(std::string("'") + PLIMBO_SIM + "' --dir '" + work.File("game") + "' --ticks 5 --report '" +
                             report + "' 2>/dev/null"),
                  0);
        EXPECT_NE(ReadText(report).find("\"statesSeen\": [\"playing\"]"), std::string::npos) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(work.File("saves")), fs::directory_iterator()), 10);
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

// --help and --version answer without a display and touch no file; an
// unknown option is one line on standard error and exit status 2.
TEST(RealWindowTest, CommandLineAnswersWithoutADisplay) {
#ifndef PLIMBO_DESKTOP_GAME
    GTEST_SKIP() << "the desktop game is not built (SDL2 missing)";
#else
    TempFolder work;
    std::string game = work.File("plimbo3d");
    std::filesystem::copy_file(PLIMBO_DESKTOP_GAME, game);
    std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=none ";
    struct Case {
        const char* args;
        int status;
        const char* out;  // the start of standard output
        int errLines;
    } cases[] = {
        {"--help", 0, "Usage: plimbo3d", 0},
        {"--version", 0, "plimbo3d ", 0},
        {"--scale 4 --version", 0, "plimbo3d ", 0},
        {"--bogus", 2, "", 1},
        {"--scale 9", 2, "", 1},
    };
    for (const Case& c : cases) {
        int status = RunCommand(env + "'" + game + "' " + c.args + " >'" + work.File("out") + "' 2>'" + work.File("err") +
                                "'");
        EXPECT_EQ(status, c.status) << c.args;
        EXPECT_EQ(ReadText(work.File("out")).rfind(c.out, 0), 0u) << c.args;
        std::string err = ReadText(work.File("err"));
        EXPECT_EQ(static_cast<int>(std::count(err.begin(), err.end(), '\n')), c.errLines) << c.args << ": " << err;
    }
    EXPECT_FALSE(work.Exists("gvtlog.txt"));
    EXPECT_FALSE(work.Exists("plimbo3d.lock"));
#endif
}
