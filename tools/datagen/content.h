// The generators of the game's data files. Each writes its files into the
// program folder `dir` (ending in '/'); all output is deterministic.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Sound effects, the nine instruments and the song.
bool WriteAudioContent(const std::string& dir);
// The form resource file and the menu's pictures.
bool WriteFormContent(const std::string& dir);

// Names the map file refers to.
inline const char* const kTexturePackName = "textures.dat";
inline const char* const kPanoramaName = "panorama.jpg";

// "155", "asintable.dat", "148".
bool WriteTables(const std::string& dir);
// The texture pack with its colour table.
bool WriteTexturePack(const std::string& dir);
// Every ".tdo" model of the characters, balls and fruit.
bool WriteModels(const std::string& dir);
// "map1.map" and "map1.dat".
bool WriteMaze(const std::string& dir);
// "myfont.fnt" and "clearfont.fnt".
bool WriteFonts(const std::string& dir);
// The DejaVu fonts' licence, shipped with the data rendered from them.
inline const char* const kFontLicenceName = "DejaVu-fonts.licence";
bool WriteFontLicence(const std::string& dir);
// "plimboLife.spr" and "FrecciaExit.spr".
bool WriteHudSprites(const std::string& dir);
// "virkeyleft.spr", "virkeyright.spr" and "virkeydown.spr": the on-screen turn keys.
bool WriteTouchKeys(const std::string& dir);
// The panorama JPEG.
bool WritePanorama(const std::string& dir);
// "gvt.ini" with the default settings, only when the player has none.
bool WriteDefaultSettings(const std::string& dir);
// The Windows program's icon (.ico): the same picture at 16, 24, 32, 48, 64
// and 128 pixels.
bool WriteWindowsIcon(const std::string& path);
// "plimbo3d.bmp": the window icon, 64 × 64 with alpha.
bool WriteWindowIcon(const std::string& dir);
// The desktop icons SIZExSIZE/apps/plimbo3d.png under `themeDir` (ending in
// '/'), for the sizes 32, 48, 64, 128 and 256.
bool WriteThemeIcons(const std::string& themeDir);
// The web app's icons into `dir` (ending in '/'): "icon-192.png",
// "icon-512.png", "icon-maskable-512.png" and "favicon.png".
bool WriteWebIcons(const std::string& dir);
