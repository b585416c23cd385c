// The file system as the data paths use it: opening, removing and replacing
// files by UTF-8 path, and making a written file last (the data of an open
// file and the entries of a folder pushed to the disk, so that a power cut
// after a save keeps it). On POSIX systems these are the plain calls; on
// Windows the paths cross to the system as UTF-16, so a user name with any
// letters works, and a replacing rename stands in for rename(), which there
// refuses to write over a file.
#pragma once
#include <cstdio>
#include <string>

// Flushes the stream and syncs its file; false when either fails.
bool Plat_SyncFile(std::FILE* file);
// Syncs the folder's entries (a rename in it); false when that fails.
bool Plat_SyncFolder(const char* folder);

std::FILE* Plat_OpenFile(const char* path, const char* mode);
// True when the file was removed.
bool Plat_RemoveFile(const char* path);
// Renames `from` to `to`, replacing a file of that name in one step.
bool Plat_ReplaceFile(const char* from, const char* to);

#ifdef _WIN32
// UTF-8 to the system's UTF-16 and back; empty for text that is not valid.
std::wstring Plat_Wide(const char* utf8);
std::string Plat_Utf8(const wchar_t* wide);
// The user's roaming application data folder (%APPDATA%) in UTF-8 with a
// '\' at the end, or empty when the system names none.
std::string Plat_UserAppDataFolder();
// Whether the folder lies in one of the system's Program Files folders: an
// installed copy, which keeps the player's files elsewhere even where the
// folder could be written.
bool Plat_IsProgramFilesFolder(const std::string& folder);
#endif
