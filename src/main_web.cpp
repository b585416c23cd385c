// The game in the browser: the shell on the web backend. A page may not
// block, so the shell's message loop runs in turns, one batch of messages per
// animation frame; the player's files were loaded from IndexedDB before main.
#include <emscripten.h>

#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/shell.h"
#include "platform/web.h"

namespace {

void EndGame(const PlatMsg& last, bool startFailed) {
    emscripten_cancel_main_loop();
    if (!startFailed) ShellEnd(last);
    Web_ShowEnded(startFailed);
}

bool ended = false;

// Every queued message through the shell; false once the game has ended.
bool HandleQueued() {
    PlatMsg msg{};
    while (!ended && Web_PeekMessage(&msg)) {
        if (!ShellHandleMessage(msg)) {
            ended = true;
            EndGame(msg, false);
        }
    }
    return !ended;
}

void HandleQueuedNow() {
    HandleQueued();
    Web_SyncPlayerFiles();
}

void Frame() {
    Web_BeginFrame();
    const int64_t ticked = gShell.renders;
    if (!HandleQueued()) return;
    // A display refresh between two timer ticks gets its own picture of the
    // moving game, so the motion keeps pace with the screen.
    if (gShell.renders == ticked) PresentBetweenTicks();
    Web_SyncPlayerFiles();
}

}  // namespace

int main() {
    char modulePath[1024];
    if (!Plat_GetModulePath(modulePath, sizeof modulePath) || !SetProgramFolder(modulePath) ||
        !SetPlayerFolder(kWebPlayerFolder)) {
        Web_ShowEnded(true);
        return 1;
    }
    SetDataFilesChangedHook(Web_PlayerFilesChanged);
    Web_SetMessagePump(HandleQueuedNow);
    SeedPlayerSettings();  // a fresh player's folder starts from the shipped settings
    DeleteErrorLog();
    if (!InitInstance()) {
        EndGame(PlatMsg{}, true);
        return gShell.exitCode;
    }
    // The browser calls Frame before each repaint; main returns and the
    // program lives on in those calls.
    emscripten_set_main_loop(Frame, 0, 0);
    return 0;
}
