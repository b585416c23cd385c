// The "gvt.ini" of a desktop player, for tests and fuzz runs: the arrows turn
// and move through the menus, Enter selects, Q and E swing the camera.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/input.h"
#include "game/game.h"
#include "game/settings_files.h"

enum : int {
    kKeyCamLeft = 'Q',
    kKeyCamRight = 'E',
    kKeyTurnLeft = 37,
    kKeyTurnRight = 39,
    kKeyTurnAround = 40,
    kKeyMenuLeft = 37,
    kKeyMenuUp = 38,
    kKeyMenuRight = 39,
    kKeyMenuDown = 40,
    kKeySelect = 13,
};

inline std::vector<unsigned char> DesktopSettingsImage(bool background, bool music, uint32_t volume,
                                                       const char* name) {
    static Game scratch;  // large: kept out of the stack
    std::memset(&scratch, 0, sizeof scratch);
    scratch.settings.showBackground = background ? 1 : 0;
    scratch.settings.playMusic = music ? 1 : 0;
    std::strncpy(scratch.settings.playerName, name, sizeof scratch.settings.playerName - 1);
    scratch.settings.musicVolume = volume;
    KeyBindings saved = gKeyBindings;
    std::memset(&gKeyBindings, 0, sizeof gKeyBindings);
    gKeyBindings.keys[BindCamRotLeft] = kKeyCamLeft;
    gKeyBindings.keys[BindCamRotRight] = kKeyCamRight;
    gKeyBindings.keys[BindLeft] = kKeyTurnLeft;
    gKeyBindings.keys[BindRight] = kKeyTurnRight;
    gKeyBindings.keys[BindTurnAround] = kKeyTurnAround;
    gKeyBindings.keys[BindMenuLeft] = kKeyMenuLeft;
    gKeyBindings.keys[BindMenuRight] = kKeyMenuRight;
    gKeyBindings.keys[BindMenuUp] = kKeyMenuUp;
    gKeyBindings.keys[BindMenuDown] = kKeyMenuDown;
    gKeyBindings.keys[BindMenuSelect] = kKeySelect;
    uint8_t image[kSettingsFileSize];
    EncodeSettings(&scratch, image);
    gKeyBindings = saved;
    return std::vector<unsigned char>(image, image + sizeof image);
}
