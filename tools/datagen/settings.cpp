// The default "gvt.ini", the game's own shipped settings. Written only when
// the player has no settings file yet.
#include "bytes.h"
#include "content.h"
#include "game/settings_files.h"

bool WriteDefaultSettings(const std::string& dir) {
    const std::string path = dir + "gvt.ini";
    if (FileExists(path)) return true;
    uint8_t image[kSettingsFileSize];
    DefaultSettingsImage(image);
    return WriteFileBytes(path, std::vector<uint8_t>(image, image + sizeof image));
}
