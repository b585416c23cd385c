// The game on Windows: the shell on the Win32 backend. --help and --version
// answer on the console the program was started from, or in a box when
// there is none (a double-click).
#include <string>
#include <vector>

#include "app/shell.h"
#include "platform/win32_entry.h"

int main() {
    // The C runtime's argv is in the local code page; the arguments come
    // from the UTF-16 command line instead.
    const std::vector<std::string> args = Plat_CommandLineArguments();
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    ShellOptions options;
    std::string message;
    switch (ParseCommandLine(static_cast<int>(args.size()), argv.data(), &options, &message)) {
        case CommandLineHelp: Plat_ShowText(UsageText(), false); return 0;
        case CommandLineVersion: Plat_ShowText(VersionText(), false); return 0;
        case CommandLineError: Plat_ShowText(message + "\n", true); return 2;
        case CommandLineRun: break;
    }
    return WinMain(options);
}
