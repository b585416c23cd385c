#include "game/settings_files.h"

#include <cstdio>
#include <cstring>

#include "app/data_paths.h"
#include "app/input.h"
#include "game/game.h"

static const char kSettingsName[] = "gvt.ini";
static const char kPlayerDataName[] = "gvt_playerdata.dat";

static void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

static uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void EncodeSettings(const Game* game, uint8_t out[kSettingsFileSize]) {
    std::memset(out, 0, kSettingsFileSize);
    out[0] = game->settings.showBackground;
    out[1] = game->settings.playMusic;
    std::memcpy(out + 2, game->settings.playerName, sizeof game->settings.playerName);
    PutU32(out + 36, game->settings.musicVolume);
    for (int i = 0; i < BindCount; ++i) PutU32(out + 40 + 4 * i, gKeyBindings.keys[i]);
}

void DecodeSettings(Game* game, const uint8_t* bytes, size_t size) {
    uint8_t image[kSettingsFileSize];
    EncodeSettings(game, image);  // what is not in the file stays as it was
    std::memcpy(image, bytes, size < kSettingsFileSize ? size : kSettingsFileSize);
    game->settings.showBackground = image[0];
    game->settings.playMusic = image[1];
    std::memcpy(game->settings.playerName, image + 2, sizeof game->settings.playerName);
    game->settings.playerName[sizeof game->settings.playerName - 1] = '\0';
    game->settings.musicVolume = GetU32(image + 36);
    for (int i = 0; i < BindCount; ++i) gKeyBindings.keys[i] = GetU32(image + 40 + 4 * i);
}

bool SaveSettings(const Game* game) {
    uint8_t image[kSettingsFileSize];
    EncodeSettings(game, image);
    return WriteDataFileAtomic(kSettingsName, image, sizeof image);
}

bool LoadSettings(Game* game) {
    FILE* f = OpenDataFile(kSettingsName, "rb");
    if (f == nullptr) return false;
    uint8_t image[kSettingsFileSize];
    size_t got = std::fread(image, 1, sizeof image, f);
    std::fclose(f);
    DecodeSettings(game, image, got);
    return true;
}

bool SavePlayerData(const Game* game) {
    uint8_t image[kPlayerDataFileSize];
    PutU32(image, static_cast<uint32_t>(game->score));
    PutU32(image + 4, static_cast<uint32_t>(game->highScore));
    PutU32(image + 8, static_cast<uint32_t>(game->lives));
    return WriteDataFileAtomic(kPlayerDataName, image, sizeof image);
}

bool LoadPlayerData(Game* game) {
    FILE* f = OpenDataFile(kPlayerDataName, "rb");
    if (f == nullptr) return false;
    uint8_t image[kPlayerDataFileSize];
    size_t got = std::fread(image, 1, sizeof image, f);
    std::fclose(f);
    int32_t* fields[3] = {&game->score, &game->highScore, &game->lives};
    for (size_t i = 0; i < 3; ++i) {
        if (got >= 4 * (i + 1)) *fields[i] = static_cast<int32_t>(GetU32(image + 4 * i));
    }
    return true;
}
