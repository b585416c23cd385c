// The game in the browser: the shell on the web backend. A page may not
// block, so the shell's message loop runs in turns, one batch of messages per
// animation frame; the player's files were loaded from IndexedDB before main.
#include <emscripten.h>

#include <cstdio>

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

void Frame() {
    Web_BeginFrame();
    PlatMsg msg{};
    while (Web_PeekMessage(&msg)) {
        if (!ShellHandleMessage(msg)) {
            EndGame(msg, false);
            return;
        }
    }
    Web_SyncPlayerFiles();
}

// A fresh player's folder starts with the default settings the data came with.
void SeedDefaultSettings() {
    char target[kMaxDataPath + 1];
    std::snprintf(target, sizeof target, "%sgvt.ini", kWebPlayerFolder);
    FILE* have = std::fopen(target, "rb");
    if (have != nullptr) {
        std::fclose(have);
        return;
    }
    char source[kMaxDataPath + 1];
    std::snprintf(source, sizeof source, "%sgvt.ini", kWebProgramFolder);
    FILE* in = std::fopen(source, "rb");
    if (in == nullptr) return;
    unsigned char bytes[4096];
    const size_t n = std::fread(bytes, 1, sizeof bytes, in);
    std::fclose(in);
    FILE* out = std::fopen(target, "wb");
    if (out == nullptr) return;
    std::fwrite(bytes, 1, n, out);
    std::fclose(out);
    Web_PlayerFilesChanged();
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
    SeedDefaultSettings();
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
