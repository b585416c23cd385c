// Data files by bare name. The game's own data is read from the program
// folder (beside the executable, or share/plimbo3d/ of an installed copy);
// the player's own files go to the player's folder, which is the program
// folder itself for a copy that can be written. Both are chosen once at
// start-up.
#pragma once
#include <cstddef>
#include <cstdio>

#include "platform/platform.h"

// Longest folder plus name that fits the path buffer (without terminator).
constexpr size_t kMaxDataPath = 255;

// The player's own files, which live in the player's folder: the settings,
// the player data (score and high score), the saved game and the log; and,
// named in the platform layer, the desktop window's own settings
// (kWindowSettingsName) and the screenshots folder (kScreenshotFolderName,
// names inside it are routed to the player's folder too).
inline constexpr char kSettingsFileName[] = "gvt.ini";
inline constexpr char kPlayerDataFileName[] = "gvt_playerdata.dat";
inline constexpr char kSavedGameFileName[] = "GVT_SavedGame.dat";
inline constexpr char kLogFileName[] = "gvtlog.txt";

// Sets the folder from a full module path: everything up to and including
// the last '\' or '/'. False (folder unchanged) when the folder does not fit.
bool SetProgramFolder(const char* modulePath);
const char* ProgramFolder();
// The folder of the player's own files (settings, player data, saved game,
// log, screenshots); the program folder itself for a portable copy.
const char* PlayerFolder();
// Names the player's folder (ending in '/'); empty or null returns to the
// program folder. False (unchanged) when it does not fit.
bool SetPlayerFolder(const char* folder);

// True for the names of the player's own files ("gvt.ini",
// "gvt_playerdata.dat", "GVT_SavedGame.dat", "gvtlog.txt", the window
// settings, anything in the screenshots folder, and the ".tmp" beside any
// of them), which live in the player's folder.
bool IsPlayerFileName(const char* name);

// The start-up choice, made once right after SetProgramFolder with the
// executable's path:
//  - an installed game (the executable in .../bin/ or .../games/ without
//    data beside it, and .../share/plimbo3d/ present) reads its data from
//    that folder;
//  - when the data folder can be written, the player's files stay in it;
//  - otherwise they go to `xdgDataHome`/plimbo3d/ (used only when absolute)
//    or else `home`/.local/share/plimbo3d/, made with mode 0700 when missing
//    and given the data folder's default "gvt.ini" when it has none.
// False, with a message for the player in `why`, when there is no usable
// player's folder (no absolute home, a path too long, a folder that cannot
// be made); the folders are then left as they were.
bool ChooseFolders(const char* xdgDataHome, const char* home, char* why, size_t whySize);
// The same with XDG_DATA_HOME and HOME from the environment; a failure is
// reported with ReportError. On Windows instead: a copy outside Program
// Files whose folder can be written keeps the player's files in it;
// otherwise they go to %APPDATA%\Plimbo3D\ (made when missing and seeded
// with "gvt.ini" as above).
bool ChooseFoldersFromEnvironment();
// A player's folder of its own without "gvt.ini" gets the program folder's
// one, whole (written as WriteDataFileAtomic does) or not at all.
void SeedPlayerSettings();

// fopen of folder + name (the player's folder for the player's files, the
// program folder for the rest); null when it cannot be opened or the joined
// path does not fit (reported, never truncated into another file's name).
FILE* OpenDataFile(const char* name, const char* mode);
void DeleteDataFile(const char* name);
bool DataFilePath(const char* name, char* out, size_t outSize);

// Reads up to `capacity` bytes of a file: the count read, or -1 when the file
// cannot be opened.
long ReadDataFile(const char* name, void* buffer, size_t capacity);

// Writes a whole file or nothing: into a temporary file in the same folder
// (name + ".tmp"), synced to the disk, then renamed over the old one and the
// folder synced. False when any step fails; the old file then stays as it was.
bool WriteDataFileAtomic(const char* name, const void* bytes, size_t size);
// Removes the temporary file a write of `name` left behind when the program
// was stopped part-way (done at start).
void RemoveStaleTemporaryFile(const char* name);

// Called whenever the functions here change a file: one opened for writing,
// a whole-file write, a removal. The web entry stores the player's folder
// then; nothing is called by default.
using DataFilesChangedFn = void (*)();
void SetDataFilesChangedHook(DataFilesChangedFn fn);
