#include <gtest/gtest.h>

#include "app/input.h"
#include "app/screen_buffer.h"
#include "app/shell.h"
#include "platform/headless.h"
#include "platform/screen_mapping.h"
#include "game/game.h"
#include "platform/pausable_clock.h"
#include "platform/window_settings.h"
#include "support/game_harness.h"
#include "support/temp_folder.h"

#include <string>
#include <vector>

TEST(FrameTickTest, StepsDueAndBudgetLeftForElapsedTimes) {
    // A step lasts 66 2/3 ms and fractions are dropped twice. A budget of 133 ms holds 1.995
    // steps, so 1 is due, and the remaining 66 1/3 ms are kept as 66. The last entries show that a
    // long delay yields all its steps, with no cap at these sizes.
    struct Case {
        int32_t budget, due, left;
    } cases[] = {
        {0, 0, 0},      {66, 0, 66},     {67, 1, 0},     {100, 1, 33},  {133, 1, 66},
        {134, 2, 0},    {3400, 51, 0},   {4000, 60, 0},  {10000, 150, 0},
    };
    for (const Case& c : cases) {
        int32_t due = DueSteps(c.budget);
        EXPECT_EQ(due, c.due) << c.budget;
        EXPECT_EQ(BudgetAfterSteps(c.budget, due), c.left) << c.budget;
    }
}

TEST(FrameTickTest, ClockFallsBackToFixedIncrements) {
    TempFolder folder;
    ResetShell();
    Headless_SetCounterAvailable(false);
    // Without a counter a call adds a fixed 66 ms, however much time has really passed.
    EXPECT_EQ(ClockMs(), 66);
    EXPECT_EQ(ClockMs(), 132);
    Headless_SetCounterAvailable(true);
    EXPECT_EQ(ClockMs(), 0);  // the virtual clock has not moved yet
}

TEST(FrameTickTest, NoNestedTickWhileATickRuns) {
    TempFolder folder;
    ResetShell();
    // Set by hand to pretend that an outer tick is still running.
    gShell.inTick = true;
    gShell.game = reinterpret_cast<Game*>(&gShell);  // never touched: the guard returns first
    FrameTick();
    EXPECT_EQ(gShell.renders, 0);
    EXPECT_EQ(Headless_PresentedFrames(), 0);
    // gShell outlives the test, and a later tick would use this false pointer as a game.
    gShell.game = nullptr;
    gShell.inTick = false;
}

TEST(FrameTickTest, ModalBoxDispatchesTimerMessages) {
    TempFolder folder;
    // Static, because a lambda that becomes a plain function pointer can capture nothing. It is
    // set to zero separately so that a repeated run of the test starts afresh.
    static int timers = 0;
    timers = 0;
    Plat_SetTimer(100, 20);
    Plat_SetModalDispatcher([](const PlatMsg* m) {
        if (m->message == WM_TIMER) timers++;
    });
    Plat_MessageBox("hello");
    EXPECT_EQ(timers, 1);
    ASSERT_EQ(Headless_MessageBoxes().size(), 1u);
    EXPECT_EQ(Headless_MessageBoxes()[0], "hello");
    // The dispatcher is global and would go on counting during later tests.
    Plat_SetModalDispatcher(nullptr);
}

TEST(ShellRunTest, StepsRendersAndFramesFollowTheVirtualClock) {
    TempFolder folder;
    ResetShell();
    Headless_Reset(folder.path(), 150);  // 3 s of 20 ms ticks
    EXPECT_EQ(WinMain(), 0);
    EXPECT_EQ(Headless_Ticks(), 150);
    // Every tick renders and presents once; a step is due per 66 2/3 ms, and
    // the first step is due at 80 ms: 3000 ms hold 44 steps after the budget's
    // truncations (one millisecond lost at most per step).
    EXPECT_EQ(gShell.renders, 150);
    EXPECT_EQ(Headless_PresentedFrames(), 150);
    EXPECT_GE(gShell.steps, 44);
    EXPECT_LE(gShell.steps, 45);
}

TEST(ShellRunTest, MessageBoxesDuringStartUpNeverTickAHalfBuiltGame) {
    TempFolder folder;  // empty: start-up reports every missing file
    ResetShell();
    // With no ticks allowed, a render or step could come only from the messages that boxes
    // dispatch during start-up.
    Headless_Reset(folder.path(), 0);
    EXPECT_EQ(WinMain(), 0);
    EXPECT_FALSE(Headless_MessageBoxes().empty());
    // Each box dispatched a timer message, and none of them reached the game.
    EXPECT_EQ(gShell.renders, 0);
    EXPECT_EQ(gShell.steps, 0);
}

TEST(ShellRunTest, DisplayFailureReportsAndExitsNonZero) {
    TempFolder folder;
    ResetShell();
    Headless_Reset(folder.path(), 10);
    Headless_SetDisplayAvailable(false);
    EXPECT_EQ(WinMain(), 1);
    EXPECT_EQ(gShell.game, nullptr);
    EXPECT_EQ(gShell.renders, 0);
    ASSERT_FALSE(Headless_MessageBoxes().empty());
    EXPECT_TRUE(folder.Exists("gvtlog.txt"));
}

TEST(ShellRunTest, WindowCloseEndsTheProgram) {
    TempFolder folder;
    ResetShell();
    // Far more ticks are allowed than needed, so stopping at 30 shows that the close event ended
    // the run.
    Headless_Reset(folder.path(), 1000);
    Headless_AddEvent(HeadlessEvent{HeadlessEvent::Close, 30});
    EXPECT_EQ(WinMain(), 0);
    EXPECT_EQ(Headless_Ticks(), 30);
}

// ---- whole runs of the game on the headless backend ----------------------------------

// The real game over a copy of the data, run by WinMain as the simulator runs
// it, with what each timer tick saw recorded.
class ShellGameTest : public ::testing::Test {
protected:
    struct Seen {
        int64_t steps;
        int state;
        bool soundPaused;
        int keys = 0;             // onScreenKeys
        bool keySprites = false;  // the level holds the key sprites
    };
    void Run(int64_t ticks, const std::vector<HeadlessEvent>& events) {
        ResetShell();
        Headless_Reset(data.folder.path(), ticks);
        for (const HeadlessEvent& e : events) Headless_AddEvent(e);
        Headless_SetModalBoxMs(boxMs);
        seen.assign(1, Seen{0, 0, false});
        HeadlessHooks hooks;
        hooks.user = this;
        hooks.onTick = [](void* user, int64_t) {
            ShellGameTest* t = static_cast<ShellGameTest*>(user);
            int state = gShell.game != nullptr ? gShell.game->state : 0;
            Game* g = gShell.game;
            t->seen.push_back(Seen{gShell.steps, state, Headless_SoundPaused(), onScreenKeys,
                                   g != nullptr && g->touchKeySprites[0] != nullptr});
        };
        hooks.onPresent = [](void* user, const uint16_t* frame, int64_t tick) {
            ShellGameTest* t = static_cast<ShellGameTest*>(user);
            if (tick >= t->keepFrom && tick <= t->keepTo) t->frames.push_back({tick, Frame(frame, frame + kScreenW * kScreenH)});
        };
        Headless_SetHooks(hooks);
        EXPECT_EQ(WinMain(), 0);
    }
    static void Key(std::vector<HeadlessEvent>* e, int64_t tick, int vk) {
        e->push_back(HeadlessEvent{HeadlessEvent::KeyDown, tick, vk});
        e->push_back(HeadlessEvent{HeadlessEvent::KeyUp, tick + 4, vk});
    }
    // Down and up one timer tick apart: both fall between two game steps.
    static void OneTickTap(std::vector<HeadlessEvent>* e, int64_t tick, int x, int y) {
        e->push_back(HeadlessEvent{HeadlessEvent::StylusDown, tick, x, y});
        e->push_back(HeadlessEvent{HeadlessEvent::StylusUp, tick + 1, x, y});
    }
    uint32_t SavedVolume() {
        std::vector<unsigned char> ini = data.folder.Read("gvt.ini");
        if (ini.size() != 104) return 0xFFFFFFFFu;
        return uint32_t(ini[36]) | uint32_t(ini[37]) << 8 | uint32_t(ini[38]) << 16 | uint32_t(ini[39]) << 24;
    }
    // The on-screen keys are program-wide; a run may leave them on.
    void TearDown() override { onScreenKeys = 0; }
    using Frame = std::vector<uint16_t>;
    GameHarness data;
    int boxMs = 0;
    std::vector<Seen> seen;  // seen[t]: at timer tick t, before its frame tick
    int64_t keepFrom = -1, keepTo = -1;  // the presented frames kept, by tick
    std::vector<std::pair<int64_t, Frame>> frames;
};

TEST_F(ShellGameTest, OneTickTapsOnMinusThenBackSaveVolume176) {
    std::vector<HeadlessEvent> e;
    OneTickTap(&e, 20, 120, 200);  // "Options"
    // Five taps take 80 off 256, which leaves 176. They are 10 ticks or 200 ms apart, three steps,
    // so the press and release of one tap are dealt with before the next.
    for (int i = 0; i < 5; ++i) OneTickTap(&e, 40 + 10 * i, 33, 174);  // "-": 256 down by 16 each
    OneTickTap(&e, 100, 120, 276);  // "Back" saves
    Run(130, e);
    EXPECT_EQ(SavedVolume(), 176u);
    EXPECT_EQ(seen.back().state, StateMenu);
}

// Escape opens the exit dialog and, inside it, is "No": back to the game,
// and the dialog does not open again by itself. "No" chosen with the keys
// does the same.
TEST_F(ShellGameTest, EscapeInsideTheExitDialogIsNoAndDoesNotOpenItAgain) {
    std::vector<HeadlessEvent> e;
    Key(&e, 20, VK_RETURN);   // start
    Key(&e, 100, VK_ESCAPE);  // the exit dialog
    Key(&e, 130, VK_ESCAPE);  // again, inside it: "No"
    Key(&e, 160, VK_ESCAPE);  // the dialog once more
    Key(&e, 190, VK_RIGHT);   // "No" by the keys
    Key(&e, 220, VK_RETURN);
    Run(300, e);
    ASSERT_EQ(seen.size(), 301u);
    EXPECT_EQ(seen[99].state, StatePlaying);
    EXPECT_EQ(seen[125].state, StateDialog);
    for (size_t t = 140; t < 160; ++t) ASSERT_EQ(seen[t].state, StatePlaying) << "tick " << t;
    EXPECT_EQ(seen[185].state, StateDialog);
    for (size_t t = 240; t < seen.size(); ++t) ASSERT_EQ(seen[t].state, StatePlaying) << "tick " << t;
    EXPECT_FALSE(data.folder.Exists("GVT_SavedGame.dat"));
}

TEST_F(ShellGameTest, AwayDuringPlayHoldsTheGameAndItsSoundWithoutCatchUp) {
    std::vector<HeadlessEvent> e;
    Key(&e, 20, VK_RETURN);
    e.push_back(HeadlessEvent{HeadlessEvent::Activate, 100, WA_INACTIVE});
    e.push_back(HeadlessEvent{HeadlessEvent::Activate, 200, WA_ACTIVE});
    Run(260, e);
    ASSERT_EQ(seen.size(), 261u);
    ASSERT_EQ(seen[100].state, StatePlaying);
    // An entry is recorded before the frame tick of its own tick. The pause at 100 is therefore
    // visible from 101, and the return at 200 from 201.
    for (int t = 101; t <= 200; ++t) {
        ASSERT_EQ(seen[t].steps, seen[100].steps) << "a step ran while away, tick " << t;
        ASSERT_TRUE(seen[t].soundPaused) << t;
    }
    EXPECT_FALSE(seen[201].soundPaused);
    // 60 ticks after the return hold 18 steps: the two seconds away are not
    // made up for.
    int64_t after = seen[260].steps - seen[200].steps;
    EXPECT_GE(after, 17);
    EXPECT_LE(after, 19);
}

TEST_F(ShellGameTest, TimeInAModalBoxIsNotPlayTime) {
    std::vector<HeadlessEvent> e;
    Key(&e, 20, VK_RETURN);
    e.push_back(HeadlessEvent{HeadlessEvent::Custom, 100, WM_COMMAND, CMD_ABOUT});  // Ctrl+A
    // Has to be set before Run, which hands it to the platform.
    boxMs = 5000;
    Run(130, e);
    ASSERT_EQ(Headless_AboutBoxes(), 1);
    // Makes sure the five seconds really passed on the virtual clock; otherwise the step count
    // below would prove nothing.
    EXPECT_GE(Headless_VirtualMicros(), 130 * 20000 + 5000000);
    ASSERT_EQ(seen[100].state, StatePlaying);
    // The 30 ticks after the box hold 9 steps, not the 50 of a catch-up.
    int64_t after = seen[130].steps - seen[100].steps;
    EXPECT_GE(after, 8);
    EXPECT_LE(after, 10);
}

// A finger on the screen switches the on-screen keys on, in the menu or in
// play; a key used in play switches them off, a key in the menu or a mouse
// click does not.
TEST_F(ShellGameTest, TouchSwitchesTheKeysOnAndAKeyInPlayOff) {
    auto touch = [](std::vector<HeadlessEvent>* e, int64_t tick, int x, int y) {
        e->push_back(HeadlessEvent{HeadlessEvent::TouchDown, tick, x, y});
        e->push_back(HeadlessEvent{HeadlessEvent::TouchUp, tick + 1, x, y});
    };
    std::vector<HeadlessEvent> e;
    OneTickTap(&e, 10, 120, 10);  // the mouse, on nothing
    touch(&e, 20, 120, 10);
    Key(&e, 30, VK_RETURN);  // start
    OneTickTap(&e, 100, 120, 100);
    Key(&e, 120, VK_UP);  // bound to nothing in play
    touch(&e, 150, 120, 100);
    Run(200, e);
    ASSERT_EQ(seen.size(), 201u);
    EXPECT_EQ(seen[15].keys, 0) << "a mouse click";
    EXPECT_EQ(seen[25].keys, 1) << "a touch in the menu";
    EXPECT_EQ(seen[90].state, StatePlaying);
    EXPECT_EQ(seen[90].keys, 1) << "the start key was pressed in the menu";
    EXPECT_TRUE(seen[90].keySprites) << "loaded with the level";
    EXPECT_EQ(seen[110].keys, 1) << "a mouse click in play";
    EXPECT_EQ(seen[125].keys, 0) << "a key in play";
    EXPECT_EQ(seen[160].keys, 1) << "a touch in play";
    EXPECT_EQ(Headless_MessageBoxes(), std::vector<std::string>{});

    // A game started with the keys off gets them with the first touch.
    e.clear();
    Key(&e, 20, VK_RETURN);
    touch(&e, 100, 120, 100);
    Run(120, e);
    ASSERT_EQ(seen.size(), 121u);
    EXPECT_EQ(seen[90].state, StatePlaying);
    EXPECT_FALSE(seen[90].keySprites);
    EXPECT_EQ(seen[110].keys, 1);
    EXPECT_TRUE(seen[110].keySprites) << "loaded when switched on";
}

// Away during play, the picture says so: the last frame dimmed as behind the
// exit dialog, "PAUSED" in the middle band and nothing else changed; back,
// the game's own frames come again.
TEST_F(ShellGameTest, AwayDuringPlayShowsThePausedPictureUntilPlayGoesOn) {
    std::vector<HeadlessEvent> e;
    Key(&e, 20, VK_RETURN);
    e.push_back(HeadlessEvent{HeadlessEvent::Activate, 100, WA_INACTIVE});
    e.push_back(HeadlessEvent{HeadlessEvent::Activate, 150, WA_ACTIVE});
    keepFrom = 99;
    keepTo = 160;
    Run(160, e);
    ASSERT_GE(frames.size(), 3u);
    ASSERT_EQ(frames[0].first, 99);
    const Frame& before = frames[0].second;
    const Frame& paused = frames[1].second;
    EXPECT_EQ(frames[1].first, 100);
    for (size_t i = 2; i < frames.size(); ++i) ASSERT_GE(frames[i].first, 150) << "a frame while away";
    // The dialog's dimming of the frame before, by the same table.
    auto dim = [](uint16_t p) {
        auto ch = [](int k) { return ((k * 256 / 31) * 14) >> 8; };
        return static_cast<uint16_t>(ch(p >> 11) << 11 | ch((p >> 6) & 31) << 6 | ch(p & 31));
    };
    int text = 0, outside = 0;
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x) {
            const size_t i = static_cast<size_t>(y * kScreenW + x);
            if (paused[i] == dim(before[i])) continue;
            if (y >= 145 && y <= 175) text++;
            else outside++;
        }
    EXPECT_GT(text, 100) << "no PAUSED text";
    EXPECT_EQ(outside, 0);
    const Frame& back = frames.back().second;
    int same = 0;
    for (size_t i = 0; i < back.size(); ++i) same += back[i] == paused[i];
    EXPECT_LT(same, static_cast<int>(back.size()) / 2) << "the paused picture stayed after the return";
}

// The window's close during play (and the quit key, which closes it) keeps
// the game as Quit'n'Save does: the next start resumes it, with the score.
// In the menu, closing writes no saved game.
TEST_F(ShellGameTest, ClosingDuringPlayKeepsTheGameForTheNextStart) {
    for (bool quitKey : {false, true}) {
        std::remove(data.folder.File("GVT_SavedGame.dat").c_str());
        std::vector<HeadlessEvent> e;
        Key(&e, 20, VK_RETURN);
        if (quitKey) e.push_back(HeadlessEvent{HeadlessEvent::Custom, 120, WM_COMMAND, CMD_CLOSE});
        else e.push_back(HeadlessEvent{HeadlessEvent::Close, 120});
        Run(1000, e);
        EXPECT_EQ(Headless_Ticks(), 120) << quitKey;
        EXPECT_EQ(seen[120].state, StatePlaying);
        ASSERT_EQ(data.folder.Read("GVT_SavedGame.dat").size(), 19536u) << quitKey;
        EXPECT_TRUE(Headless_MessageBoxes().empty());
        Game* g = data.Open();
        EXPECT_EQ(g->state, StatePlaying) << quitKey;
        data.Close();
    }
    std::remove(data.folder.File("GVT_SavedGame.dat").c_str());
    Run(1000, {HeadlessEvent{HeadlessEvent::Close, 60}});
    EXPECT_EQ(seen[60].state, StateMenu);
    EXPECT_FALSE(data.folder.Exists("GVT_SavedGame.dat"));
}

TEST_F(ShellGameTest, AwayInTheMenuChangesNothing) {
    std::vector<HeadlessEvent> e;
    // No return follows, so the window stays inactive to the end of the run while steps and sound
    // go on.
    e.push_back(HeadlessEvent{HeadlessEvent::Activate, 20, WA_INACTIVE});
    Run(80, e);
    ASSERT_EQ(seen.size(), 81u);
    EXPECT_EQ(seen[80].state, StateMenu);
    EXPECT_GE(seen[80].steps - seen[20].steps, 17);  // 60 ticks: 18 steps
    EXPECT_FALSE(seen[80].soundPaused);
}

// ---- the pieces of the desktop program ----------------------------------------------

TEST(CommandLineTest, OptionsHelpVersionAndErrors) {
    struct Case {
        std::vector<const char*> args;
        CommandLineResult result;
        int scale, fullScreen;
        int smoothMotion = -1;
    } cases[] = {
        {{}, CommandLineRun, 0, -1},
        {{"--classic-motion"}, CommandLineRun, 0, -1, 0},
        {{"--scale", "2", "--classic-motion", "--window"}, CommandLineRun, 2, 0, 0},
        {{"--classic-motion=1"}, CommandLineError, 0, -1},
        {{"--help"}, CommandLineHelp, 0, -1},
        {{"-h"}, CommandLineHelp, 0, -1},
        {{"--version"}, CommandLineVersion, 0, -1},
        {{"--scale", "3", "--help"}, CommandLineHelp, 3, -1},
        {{"--fullscreen"}, CommandLineRun, 0, 1},
        {{"--window"}, CommandLineRun, 0, 0},
        {{"--fullscreen", "--window"}, CommandLineRun, 0, 0},  // the last word counts
        {{"--scale", "1"}, CommandLineRun, 1, -1},
        {{"--scale=6", "--fullscreen"}, CommandLineRun, 6, 1},
        {{"--scale", "0"}, CommandLineError, 0, -1},
        {{"--scale", "7"}, CommandLineError, 0, -1},
        {{"--scale", "22"}, CommandLineError, 0, -1},
        {{"--scale", "-2"}, CommandLineError, 0, -1},
        {{"--scale"}, CommandLineError, 0, -1},
        {{"--scale="}, CommandLineError, 0, -1},
        {{"--frobnicate"}, CommandLineError, 0, -1},
        {{"game.sav"}, CommandLineError, 0, -1},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"plimbo3d"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string label;
        for (const char* a : c.args) label += std::string(a) + " ";
        ShellOptions o;
        std::string message;
        CommandLineResult r = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &o, &message);
        EXPECT_EQ(r, c.result) << label;
        if (r == CommandLineRun) {
            EXPECT_EQ(o.scale, c.scale) << label;
            EXPECT_EQ(o.fullScreen, c.fullScreen) << label;
            EXPECT_EQ(o.smoothMotion, c.smoothMotion) << label;
        }
        // An error is one line for the player, naming what was wrong.
        if (r == CommandLineError) {
            EXPECT_FALSE(message.empty()) << label;
            EXPECT_EQ(message.find('\n'), std::string::npos) << label;
        }
    }
    EXPECT_NE(std::string(UsageText()).find("--scale N"), std::string::npos);
    EXPECT_NE(std::string(UsageText()).find("--classic-motion"), std::string::npos);
    EXPECT_EQ(std::string(VersionText()).rfind("plimbo3d ", 0), 0u);
}

TEST(WindowSettingsTest, ReadDefensivelyAndWrittenBack) {
    struct Case {
        const char* text;
        int scale;
        bool fullScreen, hasPosition;
        int x, y;
        bool smoothMotion = true;
    } cases[] = {
        {"", 2, false, false, 0, 0},
        {"smoothMotion=0\n", 2, false, false, 0, 0, false},
        {"scale=3\nsmoothMotion=1\n", 3, false, false, 0, 0, true},
        {"smoothMotion=2\nsmoothMotion=no\n", 2, false, false, 0, 0, true},  // not a choice: on
        {"smoothmotion=0\n", 2, false, false, 0, 0, true},                    // the key as written
        {"scale=3\nfullscreen=1\nx=100\ny=-20\n", 3, true, true, 100, -20},
        {"scale=3\r\nfullscreen=0\r\n", 3, false, false, 0, 0},
        {"scale=9\nfullscreen=2\n", 2, false, false, 0, 0},        // out of range: the defaults
        {"scale=3x\nscale=\nscale=-1\n", 2, false, false, 0, 0},  // not numbers
        {"x=5\n", 2, false, false, 0, 0},                           // half a position is none
        {"x=999999999999999999999\ny=1\n", 2, false, false, 0, 0},
        {"# remembered\nvolume=3\n=4\nscale\nscale=4\n", 4, false, false, 0, 0},
        {"\xff\xfe" "scale=5\nfullscreen=1 \n", 2, false, false, 0, 0},  // noise before the key, a space after a value
    };
    for (const Case& c : cases) {
        WindowSettings s = ParseWindowSettings(c.text);
        EXPECT_EQ(s.scale, c.scale) << c.text;
        EXPECT_EQ(s.fullScreen, c.fullScreen) << c.text;
        EXPECT_EQ(s.hasPosition, c.hasPosition) << c.text;
        EXPECT_EQ(s.smoothMotion, c.smoothMotion) << c.text;
        if (c.hasPosition) {
            EXPECT_EQ(s.x, c.x);
            EXPECT_EQ(s.y, c.y);
        }
    }
    EXPECT_EQ(ParseWindowSettings(std::string(5000, '\n') + "scale=5\n").scale, 2) << "an overlong file is ignored";
    WindowSettings s;
    s.scale = 5;
    s.fullScreen = true;
    s.hasPosition = true;
    s.x = -7;
    s.y = 33;
    WindowSettings back = ParseWindowSettings(FormatWindowSettings(s));
    EXPECT_EQ(back.scale, 5);
    EXPECT_TRUE(back.fullScreen);
    EXPECT_TRUE(back.hasPosition);
    EXPECT_EQ(back.x, -7);
    EXPECT_EQ(back.y, 33);
    EXPECT_TRUE(back.smoothMotion);
    s.smoothMotion = false;
    EXPECT_FALSE(ParseWindowSettings(FormatWindowSettings(s)).smoothMotion) << "smoothMotion=0 is kept";

    // The command line over the remembered choice, for this run.
    WindowSettings off = ParseWindowSettings("smoothMotion=0\n"), on;
    EXPECT_FALSE(SmoothMotionChosen(-1, off));
    EXPECT_TRUE(SmoothMotionChosen(-1, on));
    EXPECT_FALSE(SmoothMotionChosen(0, on));
    EXPECT_TRUE(SmoothMotionChosen(1, off));
}

TEST(ShellRunTest, SmoothMotionOnlyWhenTheOptionAsksOnTheHeadlessBackend) {
    TempFolder folder;
    for (int option : {-1, 0, 1}) {
        ResetShell();
        Headless_Reset(folder.path(), 5);
        ShellOptions o;
        o.smoothMotion = option;
        EXPECT_EQ(WinMain(o), 0);
        EXPECT_EQ(Headless_WindowOptions().smoothMotion, option);
        EXPECT_EQ(gShell.smoothMotion, option == 1) << option;
    }
}

TEST(PausableClockTest, StartsAtZeroAndStandsStillWhileHeld) {
    PausableClock c;
    c.Start(1000000);
    EXPECT_EQ(c.Read(1000000), 0);
    EXPECT_EQ(c.Read(1000500), 500);
    c.Hold(1000500);
    EXPECT_EQ(c.Read(1009000), 500);
    // Holds are counted. This second one needs its own release, so after the release at 1010000
    // the clock still reads 500; it moves again from 1020000.
    c.Hold(1009000);  // a box from inside a box
    c.Release(1010000);
    EXPECT_EQ(c.Read(1011000), 500);
    c.Release(1020000);
    EXPECT_EQ(c.Read(1020000), 500);
    EXPECT_EQ(c.Read(1020250), 750);
    c.Release(1030000);  // one release too many changes nothing
    // The 500 from before the hold plus the 10000 since 1020000; the surplus release must not
    // shift it.
    EXPECT_EQ(c.Read(1030000), 10500);
}

TEST(StylusMappingTest, WholeScalesAndLetterbox) {
    // The scale is the largest whole number that fits, but at least 1. A 1000 by 700 window allows
    // 4 across and 2 down, so 2 is used: the frame is 480 by 640 and starts at (260, 30). At 200
    // by 200 it starts at (-20, -60), so pixel (10, 10) is (30, 70) in the frame.
    struct Case {
        int winW, winH, px, py;
        bool inside;
        int x, y;
    } cases[] = {
        {480, 640, 0, 0, true, 0, 0},         {480, 640, 479, 639, true, 239, 319},
        {480, 640, 241, 3, true, 120, 1},     {240, 320, 100, 200, true, 100, 200},
        {1000, 700, 259, 30, false, 0, 0},    // left letterbox: scale 2, frame at 260..739
        {1000, 700, 260, 30, true, 0, 0},     {1000, 700, 739, 669, true, 239, 319},
        {1000, 700, 500, 690, false, 0, 0},   // below the frame
        {800, 1200, 40, 240, true, 0, 40},    // scale 3, frame at (40, 120)
        {800, 1200, 759, 1079, true, 239, 319},
        {200, 200, 10, 10, true, 30, 70},     // smaller than the frame: scale 1, centred
    };
    for (const Case& c : cases) {
        FrameViewport v = FitFrame(c.winW, c.winH, 240, 320);
        int x = -1, y = -1;
        bool inside = WindowToFrame(v, c.px, c.py, &x, &y);
        EXPECT_EQ(inside, c.inside) << c.winW << "x" << c.winH << " at " << c.px << "," << c.py;
        // Coordinates mean something just for a point inside the frame, so the zeros in the
        // outside rows are not compared.
        if (inside && c.inside) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
    }
}
