/*
 * Turns the game's settings, key bindings and player data into fixed-layout byte images and back.
 * Saving encodes a whole image in memory and hands it over in one write. Loading reads into a
 * local image first, so the game changes only after the read succeeded. Settings pass through one
 * encode/decode pair, which the defaults use too; the key bindings live in a global, not in the
 * game object.
 */
#include "game/settings_files.h"

#include <cstring>

#include "app/byte_order.h"
#include "app/data_paths.h"
#include "app/input.h"
#include "app/diagnostics.h"
#include "game/game.h"
#include "world/world_common.h"

void EncodeSettings(const Game* game, uint8_t out[kSettingsFileSize]) {
    // Clears the bytes no field covers, so equal settings give equal images.
    std::memset(out, 0, kSettingsFileSize);
    out[0] = game->settings.showBackground;
    out[1] = game->settings.playMusic;
    std::memcpy(out + 2, game->settings.playerName, sizeof game->settings.playerName);
    PutLe32(out + 36, game->settings.musicVolume);
    for (int i = 0; i < BindCount; ++i) PutLe32(out + 40 + 4 * i, gKeyBindings.keys[i]);
}

void DecodeSettings(Game* game, const uint8_t* bytes, size_t size) {
    uint8_t image[kSettingsFileSize];
    EncodeSettings(game, image);  // what is not in the file stays as it was
    // A short input overlays only its own bytes: with 44, the name, volume and first binding are
    // replaced and the later bindings keep their values. Input past the image size is ignored.
    std::memcpy(image, bytes, size < kSettingsFileSize ? size : kSettingsFileSize);
    game->settings.showBackground = image[0];
    game->settings.playMusic = image[1];
    std::memcpy(game->settings.playerName, image + 2, sizeof game->settings.playerName);
    // The name's bytes may fill the field without a terminator, so the last one is forced to zero.
    game->settings.playerName[sizeof game->settings.playerName - 1] = '\0';
    game->settings.musicVolume = GetLe32(image + 36);
    for (int i = 0; i < BindCount; ++i) gKeyBindings.keys[i] = GetLe32(image + 40 + 4 * i);
}

bool SaveSettings(const Game* game) {
    uint8_t image[kSettingsFileSize];
    EncodeSettings(game, image);
    return WriteDataFileAtomic(kSettingsFileName, image, sizeof image);
}

bool LoadSettings(Game* game) {
    uint8_t image[kSettingsFileSize];
    long got = ReadDataFile(kSettingsFileName, image, sizeof image);
    // An empty file is not a failure: zero bytes decode to the current settings.
    if (got < 0) return false;
    DecodeSettings(game, image, static_cast<size_t>(got));
    // A hand-edited volume beyond full would leave the bar and its buttons
    // dead and the song too loud; the next save writes the repaired value.
    if (game->settings.musicVolume > kMaxMusicVolume) game->settings.musicVolume = kMaxMusicVolume;
    return true;
}

void ApplyDefaultSettings(Game* game) {
    uint8_t image[kSettingsFileSize];
    DefaultSettingsImage(image);
    DecodeSettings(game, image, sizeof image);
}

bool SavePlayerData(const Game* game) {
    uint8_t image[kPlayerDataFileSize];
    PutLe32(image, static_cast<uint32_t>(game->score));
    PutLe32(image + 4, static_cast<uint32_t>(game->highScore));
    PutLe32(image + 8, static_cast<uint32_t>(game->lives));
    return WriteDataFileAtomic(kPlayerDataFileName, image, sizeof image);
}

bool LoadPlayerData(Game* game) {
    uint8_t image[kPlayerDataFileSize];
    long got = ReadDataFile(kPlayerDataFileName, image, sizeof image);
    if (got < 0) return false;
    int32_t values[3] = {game->score, game->highScore, game->lives};
    for (long i = 0; i < 3; ++i) {
        // Only whole fields count: 10 bytes give both scores, while lives keeps the game's current
        // value.
        if (got >= 4 * (i + 1)) values[i] = static_cast<int32_t>(GetLe32(image + 4 * i));
    }
    if (!PlayerDataFits(values[0], values[1], values[2])) {
        // Taken as written, a wrapped score would be drawn over the high
        // score and saved back. Said once; the file itself is not touched here.
        ReportError(kPlayerDataDamagedMessage);
        game->score = game->highScore = game->lives = 0;
        // Still true, since false is kept for a failed read.
        return true;
    }
    game->score = values[0];
    game->highScore = values[1];
    game->lives = values[2];
    return true;
}

// Both limits are inclusive. Stored bytes FF FF FF FF arrive as -1 and are refused.
bool PlayerDataFits(int32_t score, int32_t highScore, int32_t lives) {
    return score >= 0 && score <= kMaxScore && highScore >= 0 && highScore <= kMaxScore && lives >= 0 &&
           lives <= kLifeCap;
}
