// Data files by bare name, relative to the folder the program was started
// from. The folder is set once at start from the executable's own path.
#pragma once
#include <cstddef>
#include <cstdio>

// Longest folder plus name that fits the path buffer (without terminator).
constexpr size_t kMaxDataPath = 255;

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

// fopen of folder + name; null when it cannot be opened or the joined path
// does not fit (reported, never truncated into another file's name).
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
