/*
 * Gives each fuzz run a private copy of the game's data and one fixed starting state, then judges
 * what the run left behind. Folder() builds the copy on first use, and the write, remove and
 * restore helpers all go through it. A target calls ResetRun, writes its input under the name the
 * loader will open, then loads or plays it and undoes the change. The verdict compares the
 * tracked-block count with one taken before the run.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/data_paths.h"
#include "app/input.h"
#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "game/game.h"
#include "game/settings_files.h"
#include "platform/headless.h"

#ifndef PLIMBO_GAME_DIR
#define PLIMBO_GAME_DIR ""
#endif

namespace fuzz {
namespace fs = std::filesystem;

namespace {

// Empty until Folder() has made the directory; from then on it ends in '/', so file names are
// appended directly.
std::string gFolder;
std::string gSettingsImage;

bool IsPlayerFile(const std::string& name) {
    return name == "gvt.ini" || name == "gvt_playerdata.dat" || name == "GVT_SavedGame.dat" ||
           name == "gvtlog.txt" || name.find(".lock") != std::string::npos || name == "plimbo3d";
}

// Runs through atexit, so an abort or a trap leaves the folder in /tmp. The error_code overload
// keeps a failed removal from throwing during exit.
void RemoveFolder() {
    std::error_code ec;
    if (!gFolder.empty()) fs::remove_all(gFolder, ec);
}

// The settings file of a player who bound the drive scripts' keys (the
// panorama has its own target, so it stays off here).
std::string MakeSettingsImage() {
    std::vector<unsigned char> image = DesktopSettingsImage(false, true, 256, "Fuzz");
    return std::string(image.begin(), image.end());
}

}  // namespace

std::string DataSource() {
    const char* env = std::getenv("PLIMBO_FUZZ_DATA");
    std::string dir = env != nullptr && env[0] != '\0' ? env : PLIMBO_GAME_DIR;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

const std::string& Folder() {
    if (!gFolder.empty()) return gFolder;
    char pattern[] = "/tmp/plimbo-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    // Set before ResetRun is called below: ResetRun asks Folder() for the path, and a gFolder
    // still empty there would start the whole setup again.
    gFolder = std::string(made) + "/";
    std::atexit(RemoveFolder);
    std::error_code ec;
    int copied = 0;
    // With an error code a missing source folder yields an empty loop instead of an exception, and
    // the count of 0 then aborts with a message.
    for (const auto& entry : fs::directory_iterator(DataSource(), ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || IsPlayerFile(name)) continue;
        fs::copy_file(entry.path(), gFolder + name, fs::copy_options::overwrite_existing, ec);
        copied += ec ? 0 : 1;
    }
    if (copied == 0) {
        std::fprintf(stderr, "fuzz: no game data in %s (set PLIMBO_FUZZ_DATA)\n", DataSource().c_str());
        std::abort();
    }
    gSettingsImage = MakeSettingsImage();
    ResetRun();
    return gFolder;
}

void ResetRun() {
    const std::string& dir = Folder();
    Headless_Reset(dir, 0);
    SetProgramFolder((dir + "plimbo3d").c_str());
    ResetInput();
    std::memset(&gKeyBindings, 0, sizeof gKeyBindings);
    screenWidth = kScreenW;
    screenHeight = kScreenH;
    // A run can write these itself; left in place, they would make the next input's result depend
    // on the one before.
    for (const char* name : {"gvt_playerdata.dat", "GVT_SavedGame.dat", "gvtlog.txt", "GVT_SavedGame.dat.tmp"})
        RemoveFile(name);
    WriteFile("gvt.ini", reinterpret_cast<const uint8_t*>(gSettingsImage.data()), gSettingsImage.size());
}

void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream out(Folder() + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void RemoveFile(const std::string& name) { std::remove((Folder() + name).c_str()); }

Bytes ReadSource(const std::string& name) {
    // Reads the source folder, not the private copy, so bytes a run has written there never show
    // up. A file that cannot be opened gives an empty result.
    std::ifstream in(DataSource() + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void RestoreFile(const std::string& name) {
    std::error_code ec;
    fs::copy_file(DataSource() + name, Folder() + name, fs::copy_options::overwrite_existing, ec);
    if (ec) RemoveFile(name);
}

// Returns exactly `count` parts, some perhaps empty, so callers may index them unchecked. With
// count 2, the bytes 03 00 00 00 and six more give two parts of three bytes.
std::vector<Bytes> Split(const uint8_t* data, size_t size, int count) {
    std::vector<Bytes> parts;
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        size_t length = size - pos;
        if (i + 1 < count) {
            length = 0;
            if (pos + 4 <= size)
                length = static_cast<size_t>(data[pos]) | static_cast<size_t>(data[pos + 1]) << 8 |
                         static_cast<size_t>(data[pos + 2]) << 16 | static_cast<size_t>(data[pos + 3]) << 24;
            pos = pos + 4 <= size ? pos + 4 : size;
            // pos never passes size, so the subtraction cannot wrap, and a claimed length of
            // 0xFFFFFFFF shrinks to what is left.
            if (length > size - pos) length = size - pos;
        }
        parts.emplace_back(data + pos, data + pos + length);
        pos += length;
    }
    return parts;
}

bool CheckLive(int baseline, const char* what) {
    const int live = TrackedLiveCount();
    if (live == baseline) return true;
    std::fprintf(stderr, "fuzz: %s left %d tracked blocks (baseline %d)\n", what, live - baseline, baseline);
    TrackedResetForTesting();
    return false;
}

bool RunGame(int steps, const std::vector<int>& script, bool (*afterStep)(Game*, bool played)) {
    const int baseline = TrackedLiveCount();
    Game* game = static_cast<Game*>(TrackedAllocZeroed(sizeof(Game)));
    if (game == nullptr) return false;
    game->Init(0x47565420, kScreenW, kScreenH, ScreenBuffer);
    bool held = true;
    for (int i = 0; i < steps; ++i) {
        const int key = script.empty() ? 0 : script[static_cast<size_t>(i) % script.size()];
        if (key != 0) Headless_SetKey(key, true);
        PollInput();
        // Taken before Step, which may change the state: a step that ends play still counts as one
        // of play.
        const bool played = game->state == StatePlaying;
        const bool more = game->Step(ScreenBuffer, 67);
        if (afterStep != nullptr && more && !afterStep(game, played)) held = false;
        EndStepInput();
        // Drawing a frame costs more than the rest of a step; every tenth
        // one still draws each state the script reaches.
        if (i % 10 == 9 || i + 1 == steps) game->Render();
        if (key != 0) Headless_SetKey(key, false);
        if (!more) break;
    }
    game->Shutdown();
    TrackedFree(game);
    // CheckLive stands first so that a false `held` cannot short-circuit the block check and its
    // clean-up.
    return CheckLive(baseline, "a game run") && held;
}

}  // namespace fuzz

const FuzzTarget kFuzzTargets[] = {
    {"tdo", FuzzTdo},           {"texpack", FuzzTexturePack}, {"tables", FuzzTables},
    {"sprite", FuzzSprite},     {"jpeg", FuzzJpeg},           {"font", FuzzFont},
    {"background", FuzzBackground}, {"wav", FuzzWav},         {"song", FuzzSong},
    {"form", FuzzForm},         {"map", FuzzMap},             {"settings", FuzzSettings},
    {"playerdata", FuzzPlayerData}, {"savedgame", FuzzSavedGame},
};
// Computed here because the header declares the array without a size, so sizeof works only beside
// the definition.
const int kFuzzTargetCount = static_cast<int>(sizeof kFuzzTargets / sizeof kFuzzTargets[0]);
