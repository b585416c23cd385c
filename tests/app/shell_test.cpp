#include <gtest/gtest.h>

#include "app/input.h"
#include "app/screen_buffer.h"
#include "app/shell.h"
#include "platform/headless.h"
#include "platform/screen_mapping.h"
#include "support/temp_folder.h"

TEST(FrameTickTest, StepsDueAndBudgetLeftForElapsedTimes) {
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
    EXPECT_EQ(ClockMs(), 66);
    EXPECT_EQ(ClockMs(), 132);
    Headless_SetCounterAvailable(true);
    EXPECT_EQ(ClockMs(), 0);  // the virtual clock has not moved yet
}

TEST(FrameTickTest, NoNestedTickWhileATickRuns) {
    TempFolder folder;
    ResetShell();
    gShell.inTick = true;
    gShell.game = reinterpret_cast<Game*>(&gShell);  // never touched: the guard returns first
    FrameTick();
    EXPECT_EQ(gShell.renders, 0);
    EXPECT_EQ(Headless_PresentedFrames(), 0);
    gShell.game = nullptr;
    gShell.inTick = false;
}

TEST(FrameTickTest, ModalBoxDispatchesTimerMessages) {
    TempFolder folder;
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
    Headless_Reset(folder.path(), 1000);
    Headless_AddEvent(HeadlessEvent{HeadlessEvent::Close, 30});
    EXPECT_EQ(WinMain(), 0);
    EXPECT_EQ(Headless_Ticks(), 30);
}

TEST(ShellRunTest, InactiveActivationClosesTheProgram) {
    TempFolder folder;
    ResetShell();
    Headless_Reset(folder.path(), 1000);
    Headless_AddEvent(HeadlessEvent{HeadlessEvent::Activate, 12, WA_INACTIVE});
    WinMain();
    EXPECT_EQ(Headless_Ticks(), 12);
}

TEST(StylusMappingTest, WholeScalesAndLetterbox) {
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
        if (inside && c.inside) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
    }
}
