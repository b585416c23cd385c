// Shared rig of the fuzz targets and of the robustness tests that replay
// their findings: a private copy of the game's data in /tmp, the fuzzed file
// written into it by name, and the checks that every run must pass (no
// tracked block left behind, the original data put back).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/settings_image.h"

struct Game;

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// The folder the game data is copied from: $PLIMBO_FUZZ_DATA, else the
// build's own game folder.
std::string DataSource();
// Creates (once) the private program folder with a copy of the data and a
// "gvt.ini" that binds the keys the drive scripts use; points the data paths
// and the headless backend at it.
const std::string& Folder();
// Back to the state every run starts from: headless backend and input reset,
// player files and the error log removed, the harness's "gvt.ini" written.
void ResetRun();

void WriteFile(const std::string& name, const uint8_t* data, size_t size);
void RemoveFile(const std::string& name);
// Puts back the copied data file of that name (after a run that replaced it).
void RestoreFile(const std::string& name);
Bytes ReadSource(const std::string& name);

// Splits an input into `count` parts: each but the last is preceded by a
// little-endian 32-bit length (cut short at the end of the input).
std::vector<Bytes> Split(const uint8_t* data, size_t size, int count);

// Keys of the harness's "gvt.ini".
enum : int { kKeyLeft = kKeyMenuLeft, kKeyUp = kKeyMenuUp, kKeyRight = kKeyMenuRight, kKeyDown = kKeyMenuDown };

// The whole game on the headless backend: Init, `steps` fixed steps with the
// keys of `script` (one key per step, 0 = none; the script repeats), then
// Shutdown. False when tracked blocks are left behind, or when `afterStep`
// (called after every step with the game and whether that step was one of
// play) returns false.
bool RunGame(int steps, const std::vector<int>& script, bool (*afterStep)(Game*, bool played) = nullptr);

// Live tracked blocks now against a baseline; on a difference the table is
// emptied (so later runs start clean) and false returned.
bool CheckLive(int baseline, const char* what);

}  // namespace fuzz

// Every target: false when a run broke an invariant the sanitizers cannot see.
bool FuzzTdo(const uint8_t* data, size_t size);
bool FuzzTexturePack(const uint8_t* data, size_t size);
bool FuzzTables(const uint8_t* data, size_t size);
bool FuzzSprite(const uint8_t* data, size_t size);
bool FuzzJpeg(const uint8_t* data, size_t size);
bool FuzzFont(const uint8_t* data, size_t size);
bool FuzzBackground(const uint8_t* data, size_t size);
bool FuzzWav(const uint8_t* data, size_t size);
bool FuzzSong(const uint8_t* data, size_t size);
bool FuzzForm(const uint8_t* data, size_t size);
bool FuzzMap(const uint8_t* data, size_t size);
bool FuzzSettings(const uint8_t* data, size_t size);
bool FuzzPlayerData(const uint8_t* data, size_t size);
bool FuzzSavedGame(const uint8_t* data, size_t size);

struct FuzzTarget {
    const char* name;
    bool (*run)(const uint8_t*, size_t);
};
extern const FuzzTarget kFuzzTargets[];
extern const int kFuzzTargetCount;
