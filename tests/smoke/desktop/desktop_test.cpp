// The shell on the real desktop backend, with SDL's dummy video and audio
// drivers: the SDL counter, SDL's event queue and the window's tear-down are
// the real ones, only nothing is shown. No display server is needed.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/data_paths.h"
#include "app/screen_buffer.h"
#include "app/shell.h"
#include "app/tracked_memory.h"
#include "game/game.h"

namespace {

namespace fs = std::filesystem;

// A private copy of the game's data files, with the shipped settings.
class DesktopGame : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        char pattern[] = "/tmp/plimbo-desktop-XXXXXX";
        char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        folder = std::string(made) + "/";
        for (const auto& entry : fs::directory_iterator(PLIMBO_GAME_DIR)) {
            std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name == "gvt_playerdata.dat" || name == "GVT_SavedGame.dat" ||
                name == "gvtlog.txt" || name.find(".lock") != std::string::npos || name == "plimbo3d" ||
                name.find("plimbo3d_window") == 0)
                continue;
            fs::copy_file(entry.path(), folder + name);
        }
        ResetShell();
        ASSERT_TRUE(SetProgramFolder((folder + "plimbo3d").c_str()));
        SetPlayerFolder(nullptr);
    }
    void TearDown() override {
        if (gShell.game != nullptr || Plat_WindowExists()) Close();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // The end of WinMain: the display, the game, then the window.
    void Close() {
        CloseScreen();
        Plat_SetModalDispatcher(nullptr);
        if (Plat_WindowExists()) Plat_DestroyWindow();
        Plat_ReleaseSingleInstance();
    }
    // Runs the message loop until the game has taken `steps` more steps.
    void RunSteps(int64_t steps) {
        int64_t until = gShell.steps + steps;
        PlatMsg msg{};
        // Bounded by messages, not time: a step comes every few timer ticks.
        for (int64_t n = 0; n < steps * 1000 && gShell.steps < until && !gShell.quitRequested; ++n) {
            if (!Plat_GetMessage(&msg)) break;
            WndProc(msg.message, msg.wParam, msg.lParam);
        }
    }
    // A click shorter than anything: down and up in one batch of events.
    static void Click(int x, int y) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x * 2;  // the window's default scale
            e.button.y = y * 2;
            SDL_PushEvent(&e);
        }
    }
    // A finger's tap, with the mouse clicks SDL makes of it when asked to.
    static void FingerTap(int x, int y, bool withMouseCopy) {
        for (Uint32 type : {SDL_FINGERDOWN, SDL_FINGERUP}) {
            SDL_Event e{};
            e.type = type;
            e.tfinger.touchId = 7;
            e.tfinger.fingerId = 1;
            e.tfinger.x = static_cast<float>(x * 2 + 1) / 480.0f;  // fractions of the window
            e.tfinger.y = static_cast<float>(y * 2 + 1) / 640.0f;
            SDL_PushEvent(&e);
            if (!withMouseCopy) continue;
            SDL_Event m{};
            m.type = type == SDL_FINGERDOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            m.button.which = SDL_TOUCH_MOUSEID;
            m.button.button = SDL_BUTTON_LEFT;
            m.button.state = type == SDL_FINGERDOWN ? SDL_PRESSED : SDL_RELEASED;
            m.button.x = x * 2;
            m.button.y = y * 2;
            SDL_PushEvent(&m);
        }
    }
    static void Tap(SDL_Scancode sc) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = sc;
            SDL_PushEvent(&e);
        }
    }
    uint32_t SavedVolume() {
        std::ifstream in(folder + "gvt.ini", std::ios::binary);
        std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (b.size() != 104) return 0xFFFFFFFFu;
        return uint32_t(b[36]) | uint32_t(b[37]) << 8 | uint32_t(b[38]) << 16 | uint32_t(b[39]) << 24;
    }
    std::string folder;
};

TEST_F(DesktopGame, TheClockStartsWithTheGameNotWithTheMachine) {
    auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(InitInstance());
    int32_t first = ClockMs();
    FrameTick();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
    // The SDL counter counts from the machine's start; the game's clock from
    // the moment the game was whole, so it is within what this test waited.
    EXPECT_GE(first, 0);
    EXPECT_LE(first, elapsed.count() + 1) << "SDL counter at " << SDL_GetTicks64() << " ms";
    // The first tick runs what that time holds, not the 50-step cap.
    EXPECT_LE(gShell.steps, DueSteps(static_cast<int32_t>(elapsed.count()) + 1));
    EXPECT_EQ(gShell.renders, 1);
}

TEST_F(DesktopGame, ClicksShorterThanAStepWorkTheOptions) {
    ASSERT_TRUE(InitInstance());
    RunSteps(3);
    ASSERT_EQ(gShell.game->state, StateMenu);
    Click(120, 200);  // "Options"
    RunSteps(4);
    for (int i = 0; i < 5; ++i) {
        Click(33, 174);  // "-": 256 down by 16 each
        RunSteps(4);
    }
    Click(120, 276);  // "Back" saves the settings
    RunSteps(4);
    EXPECT_EQ(SavedVolume(), 176u);
}

// A finger is the stylus, once (SDL's mouse copy of it is no second tap),
// and it brings up the on-screen turn keys; the mouse does not.
TEST_F(DesktopGame, AFingerIsTheStylusOnceAndBringsUpTheTurnKeys) {
    ASSERT_TRUE(InitInstance());
    RunSteps(3);
    ASSERT_EQ(gShell.game->state, StateMenu);
    Click(120, 200);  // "Options"
    RunSteps(4);
    EXPECT_EQ(onScreenKeys, 0) << "a mouse click";
    for (bool copy : {false, true}) {
        FingerTap(33, 174, copy);  // "-": 256 down by 16 each
        RunSteps(4);
    }
    EXPECT_EQ(onScreenKeys, 1) << "a finger";
    FingerTap(120, 276, false);  // "Back" saves the settings
    RunSteps(4);
    EXPECT_EQ(SavedVolume(), 224u);
}

TEST_F(DesktopGame, AKeyTapShorterThanAStepReachesTheGame) {
    ASSERT_TRUE(InitInstance());
    RunSteps(3);
    ASSERT_EQ(gShell.game->state, StateMenu);
    Tap(SDL_SCANCODE_RETURN);  // "Start", which has the focus
    RunSteps(6);
    EXPECT_EQ(gShell.game->state, StatePlaying);
}

TEST_F(DesktopGame, CloseStopsDrawingAtOnceAndTearsDownInOrder) {
    ASSERT_TRUE(InitInstance());
    RunSteps(2);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    int64_t renders = -1;
    PlatMsg msg{};
    bool quit = false;
    for (int i = 0; i < 1000 && !quit; ++i) {
        quit = !Plat_GetMessage(&msg);
        if (quit) break;
        WndProc(msg.message, msg.wParam, msg.lParam);
        if (msg.message == WM_CLOSE) {
            EXPECT_FALSE(Plat_WindowExists());
            EXPECT_EQ(Plat_BeginDraw(), nullptr) << "nothing draws once the window is asked to close";
            renders = gShell.renders;
        }
    }
    ASSERT_TRUE(quit) << "WM_DESTROY did not end the loop";
    EXPECT_EQ(gShell.renders, renders) << "a frame was drawn after the close";
    int live = TrackedLiveCount();
    Close();
    EXPECT_LT(TrackedLiveCount(), live);
    EXPECT_EQ(gShell.game, nullptr);
}

}  // namespace
