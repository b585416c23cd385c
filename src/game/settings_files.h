// "gvt.ini" (the 40-byte settings record, then the 16 key bindings) and
// "gvt_playerdata.dat" (score, high score, lives): little-endian records
// without header. Writes replace the old file whole or not at all.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/byte_order.h"

struct Game;

constexpr size_t kSettingsFileSize = 104;
constexpr size_t kPlayerDataFileSize = 12;
constexpr uint32_t kMaxMusicVolume = 256;

// The settings the game ships with, as the bytes of "gvt.ini": background
// and music on, full volume, the arrows to turn (Down turns around) and to
// move through the menus, Enter to select, Q and E to swing the camera. The
// data generator writes this as the shipped file, and the game starts with
// it when the player has no settings file.
inline void DefaultSettingsImage(uint8_t out[kSettingsFileSize]) {
    std::memset(out, 0, kSettingsFileSize);
    out[0] = 1;  // show the background
    out[1] = 1;  // play music
    std::memcpy(out + 2, "Unnamed", 8);
    PutLe32(out + 36, kMaxMusicVolume);
    // Key table order: CAMROTLEFT, CAMROTRIGHT, -, LEFT, RIGHT, -, TURNAROUND,
    // -, -, MENULEFT, MENURIGHT, MENUUP, MENUDOWN, MENUSELECT, -, -.
    const uint32_t keys[16] = {'Q', 'E', 0, 37, 39, 0, 40, 0, 0, 37, 39, 38, 40, 13, 0, 0};
    for (int i = 0; i < 16; ++i) PutLe32(out + 40 + 4 * i, keys[i]);
}

bool SaveSettings(const Game* game);
// False when there is no settings file to read (nothing changed then). A
// file that is there is applied whatever it holds, except that a music
// volume above the full 256 is taken as 256.
bool LoadSettings(Game* game);
// The settings and key bindings of the shipped "gvt.ini".
void ApplyDefaultSettings(Game* game);
bool SavePlayerData(const Game* game);
// False when there is no player data file. Values the game never writes (a
// negative or eight-digit score or high score, lives outside 0..5) are
// refused with one message: the game starts from 0, 0 and 0.
bool LoadPlayerData(Game* game);
bool PlayerDataFits(int32_t score, int32_t highScore, int32_t lives);
inline constexpr char kPlayerDataDamagedMessage[] =
    "The player data is damaged: the score and the high score start again from 0.";

// The byte images, shared with the tools that read and write these files.
void EncodeSettings(const Game* game, uint8_t out[kSettingsFileSize]);
// Applies the first `size` bytes as they are; the rest of both records stays
// as it was.
void DecodeSettings(Game* game, const uint8_t* bytes, size_t size);
