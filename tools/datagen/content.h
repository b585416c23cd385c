// The generators of the game's data files. Each writes its files into the
// program folder `dir` (ending in '/'); all output is deterministic.
#pragma once
#include <string>

// Sound effects, the nine instruments and the song.
bool WriteAudioContent(const std::string& dir);
// The form resource file and the menu's pictures.
bool WriteFormContent(const std::string& dir);
