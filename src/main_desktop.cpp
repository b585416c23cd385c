// The game on the desktop: the shell on the SDL backend. --help and
// --version answer without a window or a display.
#include <cstdio>
#include <string>

#include "app/shell.h"
#include "platform/desktop_box.h"

int main(int argc, char** argv) {
    // Started again by itself to show one message box.
    if (IsBoxProcess()) return RunBoxProcess(argc, argv);
    AllowBoxProcess();
    ShellOptions options;
    std::string message;
    switch (ParseCommandLine(argc, argv, &options, &message)) {
        case CommandLineHelp: std::fputs(UsageText(), stdout); return 0;
        case CommandLineVersion: std::fputs(VersionText(), stdout); return 0;
        case CommandLineError: std::fprintf(stderr, "%s\n", message.c_str()); return 2;
        case CommandLineRun: break;
    }
    return WinMain(options);
}
