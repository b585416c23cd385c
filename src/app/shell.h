// The program's spine: the entry point, the main window's procedure and the
// frame tick that runs fixed 66 2/3 ms game steps from a 20 ms timer.
#pragma once
#include <cstdint>
#include <string>

#include "game/smooth_motion.h"
#include "platform/pausable_clock.h"
#include "platform/platform.h"

struct Game;

struct ShellState {
    Game* game;
    uint8_t quitRequested;
    int32_t tickClock;
    int32_t stepBudget;
    int32_t lastClock;
    int32_t stepClock;
    int32_t stepMs;
    bool inTick;     // guards against a nested tick from a modal box
    int exitCode;    // returned when the program could not start
    int64_t steps;   // game steps run so far
    int64_t renders; // frames rendered so far
    PausableClock clock;  // the counter as the game sees it: 0 once the game is whole
    bool closing;    // the window was asked to close: nothing more is stepped or drawn
    bool away;       // the window lost the keyboard or was minimised
    bool paused;     // away during play: no steps, no sound, the clock held
    bool pausedShown;  // the paused picture was presented
    bool closeDeferred;  // WM_CLOSE arrived inside a frame tick: handled after it
    bool smoothMotion;    // frames drawn between the last two steps (the backend's choice)
    SmoothMotion motion;  // the last two steps' poses for those frames
};

extern ShellState gShell;

// What the command line may ask of the desktop program.
struct ShellOptions {
    int scale = 0;         // 1..6, or 0: the remembered scale
    int fullScreen = -1;   // 1 full screen, 0 a window, -1: as remembered
    bool touchKeys = false;  // the on-screen turn keys on from the start, as after a touch
    int smoothMotion = -1; // 1 drawn between steps, 0 the stepped picture, -1: the backend's default
};

enum CommandLineResult { CommandLineRun, CommandLineHelp, CommandLineVersion, CommandLineError };

// Reads the options; on an error `message` holds one line for the player.
CommandLineResult ParseCommandLine(int argc, const char* const* argv, ShellOptions* options, std::string* message);
const char* UsageText();
const char* VersionText();

int WinMain(const ShellOptions& options = ShellOptions());
// WinMain's message loop in turns, for a host that cannot block (the
// browser): after InitInstance, hand each fetched message to
// ShellHandleMessage until it returns false (the game asked to end, or the
// quit message), then ShellEnd with the last message gives the exit code.
bool ShellHandleMessage(const PlatMsg& msg);
int ShellEnd(const PlatMsg& last);
bool InitInstance(const ShellOptions& options = ShellOptions());
intptr_t WndProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
void FrameTick();
// A present between two timer ticks, for a host that shows a picture at every
// display refresh (the browser): the moving picture as it stands now, no
// step. Does nothing unless smooth motion is drawing play.
void PresentBetweenTicks();
int32_t ClockMs();
// The game's clock starts at 0 now (done once the game is whole).
void StartClock();

// How many steps a budget holds, and the budget left after running them
// (the uncapped count is subtracted: surplus beyond 50 steps is dropped).
int32_t DueSteps(int32_t budget);
int32_t BudgetAfterSteps(int32_t budget, int32_t due);

// Screen set-up and close: they create and release the Game.
bool OpenScreen(bool touchKeys = false);
void CloseScreen();

// Clears the shell's state for another run in the same process.
void ResetShell();
