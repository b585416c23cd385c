// Files read by the whole game: the menu's resource file (parsed, drawn and
// driven with the keys), the level's map and grid files (loaded when a game
// starts, then played), "gvt.ini", "gvt_playerdata.dat" and
// "GVT_SavedGame.dat" (read at start, then played for some steps).
#include <cstdio>
#include <vector>

#include "game/game.h"
#include "game/saved_game.h"

#include "fuzz_support.h"

namespace {

using namespace fuzz;

// Through the menu forms: focus moves, selections, back and forth.
const std::vector<int> kMenuScript = {0,        0, kKeyDown, 0, kKeySelect, 0, kKeyDown,  0, kKeyDown, 0,
                                      kKeySelect, 0, kKeyUp,  0, kKeyLeft,   0, kKeyRight, 0, kKeySelect, 0,
                                      kKeySelect, 0, kKeyDown, 0, kKeySelect, 0, kKeyUp,   0, kKeySelect, 0};

// Start a game from the menu's first button, then turn about in the maze.
const std::vector<int> kPlayScript = {0, 0, kKeySelect, 0, 0, 0, kKeyLeft, kKeyLeft, 0, kKeyRight, 0,
                                      kKeyCamLeft, 0, kKeyDown, 0, 0, kKeyRight, 0, kKeyCamRight, 0};

bool GameWithFile(const char* name, const uint8_t* data, size_t size, int steps, const std::vector<int>& script,
                  bool restore, bool (*afterStep)(Game*, bool played) = nullptr) {
    ResetRun();
    WriteFile(name, data, size);
    const bool ok = RunGame(steps, script, afterStep);
    if (restore) RestoreFile(name);
    return ok;
}

}  // namespace

bool FuzzForm(const uint8_t* data, size_t size) {
    return GameWithFile("gvt240x320.rsx", data, size, 60, kMenuScript, true);
}

// The input is the map file, after its 32-bit length, then the grid file.
bool FuzzMap(const uint8_t* data, size_t size) {
    const std::vector<Bytes> parts = Split(data, size, 2);
    ResetRun();
    WriteFile("map1.map", parts[0].data(), parts[0].size());
    WriteFile("map1.dat", parts[1].data(), parts[1].size());
    const bool ok = RunGame(40, kPlayScript);
    RestoreFile("map1.map");
    RestoreFile("map1.dat");
    return ok;
}

bool FuzzSettings(const uint8_t* data, size_t size) {
    return GameWithFile("gvt.ini", data, size, 40, kPlayScript, false);
}

bool FuzzPlayerData(const uint8_t* data, size_t size) {
    return GameWithFile("gvt_playerdata.dat", data, size, 40, kPlayScript, false);
}

// A game resumed from an accepted file must go on in states the loader would
// accept again, so that its next Quit'n'Save can be resumed too.
bool StillResumable(Game* game, bool played) {
    if (!played || game->state != StatePlaying || game->player == nullptr) return true;
    std::vector<uint8_t> bytes(kSavedGameSize);
    EncodeSavedGame(game, bytes.data());
    SavedGameImage image;
    DecodeSavedGame(bytes.data(), &image);
    const char* fault = SavedGameFault(image, *game);
    if (fault == nullptr) return true;
    std::fprintf(stderr, "fuzz: a resumed game reached a state its loader refuses (%s)\n", fault);
    return false;
}

bool FuzzSavedGame(const uint8_t* data, size_t size) {
    return GameWithFile("GVT_SavedGame.dat", data, size, 60, kPlayScript, false, StillResumable);
}
