// plimbo-datagen: writes every data file of the game into the program
// folder given on the command line. The same sources give the same bytes;
// the player's own files (settings, player data, saved game, log) are never
// replaced.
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: plimbo-datagen OUTPUT_FOLDER\n");
        return 2;
    }
    std::string dir = argv[1];
    if (dir.empty()) dir = ".";
    if (dir.back() != '/') dir += '/';

    const Step steps[] = {
        {"tables", WriteTables},
        {"texture pack", WriteTexturePack},
        {"models", WriteModels},
        {"maze", WriteMaze},
        {"fonts", WriteFonts},
        {"HUD sprites", WriteHudSprites},
        {"panorama", WritePanorama},
#ifdef PLIMBO_HAVE_AUDIO_CONTENT
        {"audio", WriteAudioContent},
#endif
#ifdef PLIMBO_HAVE_FORM_CONTENT
        {"forms", WriteFormContent},
#endif
        {"default settings", WriteDefaultSettings},
    };
    bool ok = true;
    for (const Step& s : steps) {
        if (!s.write(dir)) {
            std::fprintf(stderr, "plimbo-datagen: writing the %s failed\n", s.what);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
