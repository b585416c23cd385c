// "gvt.ini" (the 40-byte settings record, then the 16 key bindings) and
// "gvt_playerdata.dat" (score, high score, lives): little-endian records
// without header. Writes replace the old file whole or not at all.
#pragma once
#include <cstddef>
#include <cstdint>

struct Game;

constexpr size_t kSettingsFileSize = 104;
constexpr size_t kPlayerDataFileSize = 12;

bool SaveSettings(const Game* game);
bool LoadSettings(Game* game);
bool SavePlayerData(const Game* game);
bool LoadPlayerData(Game* game);

// The byte images, shared with the tools that read and write these files.
void EncodeSettings(const Game* game, uint8_t out[kSettingsFileSize]);
// Applies the first `size` bytes; the rest of both records stays as it was.
void DecodeSettings(Game* game, const uint8_t* bytes, size_t size);
