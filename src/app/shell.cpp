#include "app/shell.h"

#include <cstdio>
#include <cstring>

#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/input.h"
#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "game/game.h"

ShellState gShell;

static const char kWindowTitle[] = "QRNPPC";
static const int kTimerId = 100;
static const int kMaxStepsPerTick = 50;

void ResetShell() {
    std::memset(&gShell, 0, sizeof gShell);
    ResetInput();
}

int32_t ClockMs() {
    int64_t frequency = 0;
    int64_t counter = 0;
    int64_t ticksPerMs = 0;
    if (Plat_QueryPerformanceFrequency(&frequency)) ticksPerMs = frequency / 1000;
    if (ticksPerMs <= 0 || !Plat_QueryPerformanceCounter(&counter)) {
        gShell.lastClock = static_cast<int32_t>(static_cast<uint32_t>(gShell.lastClock) + 66u);
        return gShell.lastClock;
    }
    double ms = static_cast<double>(counter) / static_cast<double>(ticksPerMs);
    // The counter runs for days before a 32-bit millisecond clock wraps; keep
    // the conversion defined by wrapping the way the device's clock would.
    gShell.lastClock = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(ms)));
    return gShell.lastClock;
}

int32_t DueSteps(int32_t budget) { return static_cast<int32_t>(static_cast<double>(budget) * 0.015); }

int32_t BudgetAfterSteps(int32_t budget, int32_t due) {
    return static_cast<int32_t>(static_cast<double>(budget) - static_cast<double>(due) * 66.666666666666671);
}

void FrameTick() {
    if (gShell.inTick || gShell.game == nullptr) return;
    gShell.inTick = true;

    int32_t now = ClockMs();
    gShell.stepBudget = static_cast<int32_t>(static_cast<uint32_t>(gShell.stepBudget) + static_cast<uint32_t>(now) -
                                             static_cast<uint32_t>(gShell.tickClock));
    int32_t due = DueSteps(gShell.stepBudget);
    gShell.tickClock = now;
    int32_t run = due < kMaxStepsPerTick ? due : kMaxStepsPerTick;
    for (int32_t i = 0; i < run && !gShell.quitRequested; ++i) {
        PollInput();
        if (!gShell.game->Step(ScreenBuffer, gShell.stepMs)) gShell.quitRequested = 1;
        gShell.steps++;
        int32_t t = ClockMs();
        gShell.stepMs = static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(gShell.stepClock));
        gShell.stepClock = gShell.lastClock;
        EndStepInput();
    }
    gShell.stepBudget = BudgetAfterSteps(gShell.stepBudget, due);

    gShell.game->Render();
    gShell.renders++;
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
            if ((wParam & 0xFFFF) == WA_INACTIVE) Plat_PostMessage(WM_CLOSE, 0, 0);
            return 0;
        case WM_PAINT:
        case WM_SETTINGCHANGE:
        case WM_MOUSEMOVE:
            return 0;
        case WM_CLOSE:
            Plat_DestroyWindow();
            return 0;
        case WM_COMMAND:
            if ((wParam & 0xFFFF) == CMD_CLOSE) {
                WndProc(WM_ACTIVATE, WA_INACTIVE, 0);
                WndProc(WM_CLOSE, 0, 0);
            } else if ((wParam & 0xFFFF) == CMD_ABOUT) {
                Plat_ShowAbout("About 3d Plimbo", "Version 1.0", "A 3D maze chase for handhelds");
            }
            return 0;
        case WM_TIMER:
            FrameTick();
            return 0;
        case WM_LBUTTONDOWN:
            OnStylusDown(lParam);
            return 0;
        case WM_LBUTTONUP:
            OnStylusUp();
            return 0;
        default:
            return 0;
    }
}

bool OpenScreen() {
    if (!Plat_OpenDisplay(kScreenW, kScreenH)) return false;
    if (!Plat_OpenInput()) {
        Plat_CloseDisplay();
        return false;
    }
    screenWidth = kScreenW;
    screenHeight = kScreenH;
    screenOrientation = 0;
    onScreenKeys = 0;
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
    // tick sees the game only once it is whole.
    game->Init(0x47565420, screenWidth, screenHeight, ScreenBuffer);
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

bool InitInstance() {
    if (!Plat_AcquireSingleInstance(ProgramFolder())) {
        gShell.exitCode = 0;  // the first copy stays in charge
        return false;
    }
    if (!Plat_CreateWindow(kWindowTitle)) {
        ReportError("Unable to open the game window: no display is available.");
        gShell.exitCode = 1;
        Plat_ReleaseSingleInstance();
        return false;
    }
    WndProc(WM_CREATE, 0, 0);  // starts the 20 ms timer before the game is built
    Plat_SetModalDispatcher(DispatchFromModal);
    if (!OpenScreen()) {
        ReportError("Unable to open the game display.");
        gShell.exitCode = 1;
        Plat_SetModalDispatcher(nullptr);
        Plat_DestroyWindow();
        Plat_ReleaseSingleInstance();
        return false;
    }
    return true;
}

int WinMain() {
    char modulePath[1024];
    if (!Plat_GetModulePath(modulePath, sizeof modulePath) || !SetProgramFolder(modulePath)) {
        std::fprintf(stderr, "The program folder's path is too long.\n");
        return 1;
    }
    DeleteErrorLog();
    if (!InitInstance()) return gShell.exitCode;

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
    CloseScreen();
    Plat_SetModalDispatcher(nullptr);
    if (Plat_WindowExists()) Plat_DestroyWindow();
    Plat_ReleaseSingleInstance();
    // A game that asked to end did so normally, whatever message was last fetched.
    return gShell.quitRequested ? 0 : static_cast<int>(last.wParam);
}
