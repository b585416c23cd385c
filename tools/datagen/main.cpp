// plimbo-datagen: writes every data file of the game into the program
// folder given on the command line, and with --icons the desktop icons into
// an icon theme folder; with --web-icons alone, the web app's icons into a
// site folder. The same sources give the same bytes; the player's
// own files (settings, player data, saved game, log) are never replaced.
#include <cstdio>
#include <string>

#include "content.h"

namespace {

struct Step {
    const char* what;
    bool (*write)(const std::string&);
};

}  // namespace

int main(int argc, char** argv) {
    auto folder = [](std::string dir) {
        if (dir.empty()) dir = ".";
        if (dir.back() != '/') dir += '/';
        return dir;
    };
    if (argc == 3 && std::string(argv[1]) == "--web-icons") {
        if (WriteWebIcons(folder(argv[2]))) return 0;
        std::fprintf(stderr, "plimbo-datagen: writing the web icons failed\n");
        return 1;
    }
    std::string iconDir, windowsIcon;
    if (argc == 4 && std::string(argv[2]) == "--icons") {
        iconDir = folder(argv[3]);
    } else if (argc == 4 && std::string(argv[2]) == "--windows-icon") {
        windowsIcon = argv[3];
    } else if (argc != 2) {
        std::fprintf(stderr,
                     "usage: plimbo-datagen OUTPUT_FOLDER [--icons ICON_THEME_FOLDER | --windows-icon ICO_FILE]\n"
                     "       plimbo-datagen --web-icons SITE_FOLDER\n");
        return 2;
    }
    std::string dir = folder(argv[1]);

    const Step steps[] = {
        {"tables", WriteTables},
        {"texture pack", WriteTexturePack},
        {"models", WriteModels},
        {"maze", WriteMaze},
        {"fonts", WriteFonts},
        {"fonts' licence", WriteFontLicence},
        {"HUD sprites", WriteHudSprites},
        {"on-screen turn keys", WriteTouchKeys},
        {"panorama", WritePanorama},
#ifdef PLIMBO_HAVE_AUDIO_CONTENT
        {"audio", WriteAudioContent},
#endif
#ifdef PLIMBO_HAVE_FORM_CONTENT
        {"forms", WriteFormContent},
#endif
        {"default settings", WriteDefaultSettings},
        {"window icon", WriteWindowIcon},
    };
    bool ok = true;
    for (const Step& s : steps) {
        if (!s.write(dir)) {
            std::fprintf(stderr, "plimbo-datagen: writing the %s failed\n", s.what);
            ok = false;
        }
    }
    if (!iconDir.empty() && !WriteThemeIcons(iconDir)) {
        std::fprintf(stderr, "plimbo-datagen: writing the desktop icons failed\n");
        ok = false;
    }
    if (!windowsIcon.empty() && !WriteWindowsIcon(windowsIcon)) {
        std::fprintf(stderr, "plimbo-datagen: writing the Windows icon failed\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
