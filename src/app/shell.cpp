#include "app/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/input.h"
#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "game/game.h"

#ifndef PLIMBO_VERSION
#define PLIMBO_VERSION "1.0"
#endif

ShellState gShell;

static const char kWindowTitle[] = "Plimbo 3D";
static const int kTimerId = 100;
static const int kMaxStepsPerTick = 50;

void ResetShell() {
    gShell = ShellState{};
    ResetInput();
}

// ---- command line ------------------------------------------------------------

const char* UsageText() {
    return "Usage: plimbo3d [OPTION]...\n"
           "A 3D maze chase: eat every ball, flee the ghosts, eat them after a big ball.\n"
           "\n"
           "  --fullscreen   start in full screen\n"
           "  --window       start in a window\n"
           "  --scale N      show the 240 x 320 screen N times larger (1 to 6)\n"
           "  --classic-motion\n"
           "                 show each game step's picture (15 a second) instead of\n"
           "                 moving smoothly in between\n"
           "  --help         show this help and exit\n"
           "  --version      show the version and exit\n"
           "\n"
           "Keys: arrows turn, Enter selects, Escape asks to leave a game (its\n"
           "\"Quit'n'Save\" keeps it for the next start), F11 or Alt+Enter full screen,\n"
           "F12 screenshot, Ctrl+Q quit (a running game is kept for the next start).\n";
}

const char* VersionText() { return "plimbo3d " PLIMBO_VERSION "\n"; }

CommandLineResult ParseCommandLine(int argc, const char* const* argv, ShellOptions* options, std::string* message) {
    *options = ShellOptions();
    message->clear();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] != nullptr ? argv[i] : "";
        if (arg == "--help" || arg == "-h") return CommandLineHelp;
        if (arg == "--version") return CommandLineVersion;
        if (arg == "--fullscreen") {
            options->fullScreen = 1;
        } else if (arg == "--window") {
            options->fullScreen = 0;
        } else if (arg == "--classic-motion") {
            options->smoothMotion = 0;
        } else if (arg == "--scale" || arg.rfind("--scale=", 0) == 0) {
            std::string value;
            if (arg == "--scale") {
                if (i + 1 >= argc || argv[i + 1] == nullptr) {
                    *message = "plimbo3d: --scale needs a number from 1 to 6";
                    return CommandLineError;
                }
                value = argv[++i];
            } else {
                value = arg.substr(8);
            }
            if (value.size() != 1 || value[0] < '1' || value[0] > '6') {
                *message = "plimbo3d: --scale takes a number from 1 to 6, not '" + value + "'";
                return CommandLineError;
            }
            options->scale = value[0] - '0';
        } else {
            *message = "plimbo3d: unknown option '" + arg + "' (try --help)";
            return CommandLineError;
        }
    }
    return CommandLineRun;
}

// ---- clock -------------------------------------------------------------------

static bool ReadCounter(int64_t* ticksPerMs, int64_t* counter) {
    int64_t frequency = 0;
    *ticksPerMs = 0;
    if (Plat_QueryPerformanceFrequency(&frequency)) *ticksPerMs = frequency / 1000;
    return *ticksPerMs > 0 && Plat_QueryPerformanceCounter(counter);
}

void StartClock() {
    int64_t ticksPerMs = 0, counter = 0;
    if (ReadCounter(&ticksPerMs, &counter)) gShell.clock.Start(counter);
}

// Counted from the moment the game was whole, less the time it was away.
static int32_t CounterMs(int64_t ticksPerMs, int64_t counter) {
    double ms = static_cast<double>(gShell.clock.Read(counter)) / static_cast<double>(ticksPerMs);
    // A 32-bit millisecond clock wraps after weeks; keep the conversion
    // defined by wrapping the way the device's clock would.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(ms)));
}

int32_t ClockMs() {
    int64_t ticksPerMs = 0, counter = 0;
    if (!ReadCounter(&ticksPerMs, &counter)) {
        gShell.lastClock = static_cast<int32_t>(static_cast<uint32_t>(gShell.lastClock) + 66u);
        return gShell.lastClock;
    }
    gShell.lastClock = CounterMs(ticksPerMs, counter);
    return gShell.lastClock;
}

int32_t DueSteps(int32_t budget) { return static_cast<int32_t>(static_cast<double>(budget) * 0.015); }

int32_t BudgetAfterSteps(int32_t budget, int32_t due) {
    return static_cast<int32_t>(static_cast<double>(budget) - static_cast<double>(due) * 66.666666666666671);
}

// ---- pause when away -----------------------------------------------------------

static bool GameOnScreen(const Game* game) {
    return game != nullptr &&
           (game->state == StatePlaying || game->state == StateDialog || game->state == StateDialogDone);
}

// The paused picture: the frame as it stands, dimmed, with "PAUSED" over it.
// The game's own frame is left as it was, so play goes on from it unchanged.
static void PresentPausedFrame() {
    static uint16_t kept[kScreenW * kScreenH];
    std::memcpy(kept, ScreenBuffer, sizeof kept);
    gShell.game->DrawPaused(ScreenBuffer);
    uint16_t* display = Plat_BeginDraw();
    PresentFrame(display);
    Plat_EndDraw();
    std::memcpy(ScreenBuffer, kept, sizeof kept);
}

// While the window is away during play no step runs, the sound is silent and
// the clock stands still, so the game goes on where it stopped, without a
// catch-up; the paused picture says so. The menus run as ever.
static void UpdatePause() {
    bool pause = gShell.away && !gShell.closing && GameOnScreen(gShell.game);
    if (pause == gShell.paused) return;
    gShell.paused = pause;
    int64_t ticksPerMs = 0, counter = 0;
    bool haveCounter = ReadCounter(&ticksPerMs, &counter);
    if (pause) {
        if (haveCounter) gShell.clock.Hold(counter);
        Plat_PauseSound(true);
        gShell.pausedShown = false;
        if (!gShell.inTick) {
            PresentPausedFrame();
            gShell.pausedShown = true;
        }
    } else {
        if (haveCounter) gShell.clock.Release(counter);
        Plat_PauseSound(false);
    }
}

// ---- on-screen turn keys ------------------------------------------------------------

// The keys follow the player's hands: on at a finger on the screen (in the
// menus too, so the first game starts with them), off again once a key or
// a gamepad button is used during play. A mouse click changes nothing.
static void NoteStylusPress(uintptr_t wParam) {
    if ((wParam & PLAT_STYLUS_TOUCH) != 0) onScreenKeys = 1;
}

static void NoteKeysInPlay() {
    if (onScreenKeys && KeyWentDownThisStep() && GameOnScreen(gShell.game)) onScreenKeys = 0;
}

// ---- frame tick ------------------------------------------------------------------

void FrameTick() {
    if (gShell.inTick || gShell.game == nullptr || gShell.closing) return;
    UpdatePause();
    if (gShell.paused) {  // the paused picture stays on screen
        if (!gShell.pausedShown) {
            PresentPausedFrame();
            gShell.pausedShown = true;
        }
        return;
    }
    gShell.inTick = true;

    int32_t now = ClockMs();
    gShell.stepBudget = static_cast<int32_t>(static_cast<uint32_t>(gShell.stepBudget) + static_cast<uint32_t>(now) -
                                             static_cast<uint32_t>(gShell.tickClock));
    int32_t due = DueSteps(gShell.stepBudget);
    gShell.tickClock = now;
    int32_t run = due < kMaxStepsPerTick ? due : kMaxStepsPerTick;
    for (int32_t i = 0; i < run && !gShell.quitRequested; ++i) {
        PollInput();
        NoteKeysInPlay();
        if (gShell.smoothMotion) MotionStepBegin(&gShell.motion, gShell.game);
        if (!gShell.game->Step(ScreenBuffer, gShell.stepMs)) gShell.quitRequested = 1;
        if (gShell.smoothMotion) MotionStepEnd(&gShell.motion, gShell.game);
        gShell.steps++;
        int32_t t = ClockMs();
        gShell.stepMs = static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(gShell.stepClock));
        gShell.stepClock = gShell.lastClock;
        EndStepInput();
    }
    gShell.stepBudget = BudgetAfterSteps(gShell.stepBudget, due);

    // What is left of the budget is the time since the last step was due.
    if (gShell.smoothMotion)
        RenderMotionFrame(&gShell.motion, gShell.game, gShell.stepBudget);
    else
        gShell.game->Render();
    gShell.renders++;
    uint16_t* display = Plat_BeginDraw();
    PresentFrame(display);
    Plat_EndDraw();
    gShell.inTick = false;
    // A close asked for from inside the tick (a modal box lets messages
    // through) is carried out now that the game is between steps.
    if (gShell.closeDeferred) {
        gShell.closeDeferred = false;
        WndProc(WM_CLOSE, 0, 0);
    }
}

// Asked to end from outside while a game runs, the program keeps it, as the
// game itself does when asked to end during play; in the menu there is
// nothing to keep. Done once, before anything is taken down.
static void KeepGameForClose() {
    if (gShell.game == nullptr || gShell.closing || gShell.quitRequested) return;
    gShell.game->KeepForExit();
}

void PresentBetweenTicks() {
    Game* game = gShell.game;
    if (!gShell.smoothMotion || gShell.inTick || game == nullptr || gShell.closing || gShell.paused ||
        gShell.quitRequested || !MotionBetweenSteps(&gShell.motion, game))
        return;
    int64_t ticksPerMs = 0, counter = 0;
    if (!ReadCounter(&ticksPerMs, &counter)) return;  // the fallback clock moves only when a tick reads it
    // The clock is read, not taken: the ticks' own readings stay as they were.
    const uint32_t sinceTick = static_cast<uint32_t>(CounterMs(ticksPerMs, counter)) - static_cast<uint32_t>(gShell.tickClock);
    const int32_t since = static_cast<int32_t>(static_cast<uint32_t>(gShell.stepBudget) + sinceTick);
    gShell.inTick = true;
    RenderMotionFrame(&gShell.motion, game, since);
    uint16_t* display = Plat_BeginDraw();
    PresentFrame(display);
    Plat_EndDraw();
    gShell.inTick = false;
}

static void DispatchFromModal(const PlatMsg* msg) { WndProc(msg->message, msg->wParam, msg->lParam); }

intptr_t WndProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case WM_CREATE:
            // The device's menu bar has no desktop counterpart.
            Plat_SetTimer(kTimerId, 20);
            return 0;
        case WM_DESTROY:
            Plat_KillTimer(kTimerId);
            Plat_PostQuitMessage(0);
            return 0;
        case WM_ACTIVATE:
            // On a desktop another window taking the keyboard pauses the game
            // instead of closing it.
            gShell.away = (wParam & 0xFFFF) == WA_INACTIVE;
            UpdatePause();
            return 0;
        case WM_PAINT:
        case WM_SETTINGCHANGE:
        case WM_MOUSEMOVE:
            return 0;
        case WM_CLOSE:
            if (gShell.inTick) {
                gShell.closeDeferred = true;
                return 0;
            }
            KeepGameForClose();
            // Nothing is stepped or drawn once the window is asked to close;
            // the display and the window are released after the loop ends.
            gShell.closing = true;
            Plat_KillTimer(kTimerId);
            Plat_DestroyWindow();
            return 0;
        case WM_COMMAND:
            if ((wParam & 0xFFFF) == CMD_CLOSE) {
                WndProc(WM_ACTIVATE, WA_INACTIVE, 0);
                WndProc(WM_CLOSE, 0, 0);
            } else if ((wParam & 0xFFFF) == CMD_ABOUT) {
                Plat_ShowAbout("About 3d Plimbo", "Version " PLIMBO_VERSION, "A 3D maze chase for handhelds");
            } else if ((wParam & 0xFFFF) == CMD_SCREENSHOT) {
                const char* path = reinterpret_cast<const char*>(lParam);
                std::string line = path != nullptr ? std::string("Screenshot saved to ") + path
                                                   : std::string("The screenshot could not be saved.");
                LogLine(line.c_str());
                std::fprintf(stderr, "%s\n", line.c_str());
            }
            return 0;
        case WM_TIMER:
            FrameTick();
            return 0;
        case WM_LBUTTONDOWN:
            NoteStylusPress(wParam);
            OnStylusDown(lParam);
            return 0;
        case WM_LBUTTONUP:
            OnStylusUp();
            return 0;
        default:
            return 0;
    }
}

bool OpenScreen(bool touchKeys) {
    if (!Plat_OpenDisplay(kScreenW, kScreenH)) return false;
    if (!Plat_OpenInput()) {
        Plat_CloseDisplay();
        return false;
    }
    screenWidth = kScreenW;
    screenHeight = kScreenH;
    screenOrientation = 0;
    onScreenKeys = touchKeys ? 1 : 0;
    gShell.stepBudget = 0;
    gShell.quitRequested = 0;
    Game* game = static_cast<Game*>(TrackedAllocZeroed(sizeof(Game)));
    if (game == nullptr) {
        ReportError("No memory.");
        Plat_CloseInput();
        Plat_CloseDisplay();
        return false;
    }
    // A message box during start-up keeps timer messages flowing; the frame
    // tick sees the game only once it is whole, and the game's clock starts
    // then: loading time is not play time.
    game->Init(0x47565420, screenWidth, screenHeight, ScreenBuffer);
    StartClock();
    gShell.game = game;
    return true;
}

void CloseScreen() {
    Plat_CloseDisplay();
    Plat_CloseInput();
    Game* game = gShell.game;
    gShell.game = nullptr;  // no tick may reach a game being taken down
    if (game != nullptr) {
        game->Shutdown();
        TrackedFree(game);
    }
}

bool InitInstance(const ShellOptions& options) {
    // The lock belongs with the player's files: one game per player folder.
    if (!Plat_AcquireSingleInstance(PlayerFolder())) {
        gShell.exitCode = 0;  // the first copy stays in charge
        return false;
    }
    PlatWindowOptions window{ProgramFolder(), PlayerFolder(), options.scale, options.fullScreen,
                             options.smoothMotion, LogLine};
    Plat_SetWindowOptions(&window);
    if (!Plat_CreateWindow(kWindowTitle)) {
        ReportError("Unable to open the game window: no display is available.");
        gShell.exitCode = 1;
        Plat_ReleaseSingleInstance();
        return false;
    }
    gShell.smoothMotion = Plat_SmoothMotion();
    WndProc(WM_CREATE, 0, 0);  // starts the 20 ms timer before the game is built
    Plat_SetModalDispatcher(DispatchFromModal);
    if (!OpenScreen(options.touchKeys)) {
        ReportError("Unable to open the game display.");
        gShell.exitCode = 1;
        Plat_SetModalDispatcher(nullptr);
        Plat_DestroyWindow();
        Plat_ReleaseSingleInstance();
        return false;
    }
    return true;
}

int WinMain(const ShellOptions& options) {
    char modulePath[1024];
    if (!Plat_GetModulePath(modulePath, sizeof modulePath) || !SetProgramFolder(modulePath)) {
        std::fprintf(stderr, "The program folder's path is too long.\n");
        return 1;
    }
    if (!ChooseFoldersFromEnvironment()) return 1;  // data and player's folders, once
    DeleteErrorLog();
    if (!InitInstance(options)) return gShell.exitCode;

    PlatMsg msg{};
    while (Plat_GetMessage(&msg)) {
        if (!ShellHandleMessage(msg)) break;
    }
    return ShellEnd(msg);
}

// ---- the loop in turns, for hosts that cannot block (the browser) ----------

bool ShellHandleMessage(const PlatMsg& msg) {
    if (gShell.quitRequested || msg.message == WM_QUIT) return false;
    WndProc(msg.message, msg.wParam, msg.lParam);
    return true;
}

int ShellEnd(const PlatMsg& last) {
    gShell.closing = true;
    Plat_KillTimer(kTimerId);
    // Display first (texture, renderer), then the game, then the window.
    CloseScreen();
    Plat_SetModalDispatcher(nullptr);
    if (Plat_WindowExists()) Plat_DestroyWindow();
    Plat_ReleaseSingleInstance();
    // A game that asked to end did so normally, whatever message was last fetched.
    return gShell.quitRequested ? 0 : static_cast<int>(last.wParam);
}
