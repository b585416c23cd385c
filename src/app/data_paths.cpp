#include "app/data_paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/diagnostics.h"
#include "platform/file_sync.h"

// Ends in a separator once set, since names are joined to it as they are. While it is empty, names
// resolve against the working directory.
static char programFolder[kMaxDataPath + 1] = "";

bool SetProgramFolder(const char* modulePath) {
    if (modulePath == nullptr) return false;
    size_t len = std::strlen(modulePath);
    // For "/opt/g/plimbo3d" the last separator is at index 6, so cut is 7 and "/opt/g/" is kept. A
    // path without a separator leaves 0, an empty folder.
    size_t cut = 0;  // length of the folder including its separator
    for (size_t i = len; i > 0; --i) {
        char c = modulePath[i - 1];
        if (c == '\\' || c == '/') {
            cut = i;
            break;
        }
    }
    if (cut > kMaxDataPath) return false;
    std::memcpy(programFolder, modulePath, cut);
    programFolder[cut] = '\0';
    return true;
}

const char* ProgramFolder() { return programFolder; }

// Empty means the player's files live beside the data, in programFolder.
static char playerFolder[kMaxDataPath + 1] = "";

const char* PlayerFolder() { return playerFolder[0] != '\0' ? playerFolder : programFolder; }

// The folder is stored as given, so it must already end in '/'. Null or an empty string goes back
// to sharing the program folder; a path that is too long changes nothing.
bool SetPlayerFolder(const char* folder) {
    if (folder == nullptr) folder = "";
    size_t len = std::strlen(folder);
    if (len > kMaxDataPath) return false;
    std::memcpy(playerFolder, folder, len + 1);
    return true;
}

namespace {

// Names that DataFilePath sends to the player's folder. A new file the game writes has to be
// listed here, or it would go to the data folder, which may be read-only.
const char* const kPlayerFileNames[] = {kSettingsFileName, kPlayerDataFileName, kSavedGameFileName, kLogFileName,
                                        kWindowSettingsName};
// The length of the longest name the game itself joins to the player's
// folder: the saved game's temporary file.
constexpr size_t kLongestPlayerNameLength = sizeof kSavedGameFileName - 1 + sizeof ".tmp" - 1;
// A file every data folder holds: it tells the data apart from a bare bin/.
const char kDataMarker[] = "map1.map";
const char kInstalledDataFolder[] = "share/plimbo3d/";
const char kPlayerSubfolder[] = "plimbo3d/";
const char kDefaultDataHome[] = ".local/share/";

bool EndsWith(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
}

// Whether a new file can be made in the folder: a file made and removed
// again, which answers for read-only mounts and permissions alike.
bool CanWriteFolder(const std::string& folder) {
    const std::string probe = folder + "plimbo3d.probe";
    FILE* f = Plat_OpenFile(probe.c_str(), "wb");
    if (f == nullptr) return false;
    std::fclose(f);
    Plat_RemoveFile(probe.c_str());
    return true;
}

void SetWhy(char* why, size_t whySize, const std::string& text) {
    if (why == nullptr || whySize == 0) return;
    std::snprintf(why, whySize, "%s", text.c_str());
}

// Makes the player's folder (mode 0700) and the folders above it as needed.
bool MakePlayerFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path = fs::u8path(folder.substr(0, folder.size() - 1));
    if (fs::is_directory(path, ec)) return true;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return false;
    }
    if (!fs::create_directory(path, ec) && !fs::is_directory(path, ec)) return false;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ec);
    return !ec;
}

}  // namespace

bool IsPlayerFileName(const char* name) {
    if (name == nullptr) return false;
    size_t len = std::strlen(name);
    // "GVT_SavedGame.dat.tmp" is thus matched as "GVT_SavedGame.dat", which puts the temporary
    // file in the same folder as its target, as the rename needs.
    if (len > 4 && std::strcmp(name + len - 4, ".tmp") == 0) len -= 4;  // an atomic write's temporary
    for (const char* player : kPlayerFileNames) {
        if (std::strlen(player) == len && std::memcmp(player, name, len) == 0) return true;
    }
    // The screenshots folder itself, with or without its '/', and what is in it.
    const size_t folderLen = sizeof kScreenshotFolderName - 1;
    if (std::strncmp(name, kScreenshotFolderName, folderLen) == 0) return true;
    return len == folderLen - 1 && std::memcmp(name, kScreenshotFolderName, len) == 0;
}

static bool UsePlayerFolder(const std::string& dataFolder, const std::string& player, char* why, size_t whySize);

bool ChooseFolders(const char* xdgDataHome, const char* home, char* why, size_t whySize) {
    const std::string exeFolder = programFolder;
    std::string dataFolder = exeFolder;
    bool installed = false;
    const char* binFolder = EndsWith(exeFolder, "/bin/") ? "bin/" : EndsWith(exeFolder, "/games/") ? "games/" : nullptr;
    if (binFolder != nullptr && !FileExists(exeFolder + kDataMarker)) {
        std::string shared = exeFolder.substr(0, exeFolder.size() - std::strlen(binFolder)) + kInstalledDataFolder;
        if (FileExists(shared + kDataMarker)) {
            dataFolder = shared;
            installed = true;
        }
    }
    if (dataFolder.size() > kMaxDataPath) {
        SetWhy(why, whySize, "The game's data folder path is too long: " + dataFolder);
        return false;
    }

    // An installed game never writes into its installation, even where it
    // could (a user's own prefix, or root); a copy of the game folder keeps
    // everything together while it can.
    if (!installed && CanWriteFolder(dataFolder)) {
        std::memcpy(programFolder, dataFolder.c_str(), dataFolder.size() + 1);
        playerFolder[0] = '\0';
        return true;
    }

    std::string base;
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
        base = xdgDataHome;
    } else if (home != nullptr && home[0] == '/') {
        base = home;
        if (base.back() != '/') base += '/';
        base += kDefaultDataHome;
    } else {
        SetWhy(why, whySize,
               "No folder for the player's files: the game's folder " + dataFolder +
                   " cannot be written and neither XDG_DATA_HOME nor HOME names a folder.");
        return false;
    }
    if (base.back() != '/') base += '/';
    return UsePlayerFolder(dataFolder, base + kPlayerSubfolder, why, whySize);
}

// The data folder with a player's folder of its own, made when missing.
static bool UsePlayerFolder(const std::string& dataFolder, const std::string& player, char* why, size_t whySize) {
    if (player.size() + kLongestPlayerNameLength > kMaxDataPath) {
        SetWhy(why, whySize, "The player's folder path is too long: " + player);
        return false;
    }
    if (!MakePlayerFolder(player)) {
        SetWhy(why, whySize, "The player's folder " + player + " cannot be made.");
        return false;
    }

    std::memcpy(programFolder, dataFolder.c_str(), dataFolder.size() + 1);
    std::memcpy(playerFolder, player.c_str(), player.size() + 1);

    SeedPlayerSettings();
    return true;
}

void SeedPlayerSettings() {
    const std::string player = PlayerFolder();
    if (player == programFolder || FileExists(player + kSettingsFileName)) return;
    unsigned char shipped[4096];
    FILE* f = Plat_OpenFile((std::string(programFolder) + kSettingsFileName).c_str(), "rb");
    if (f == nullptr) return;
    size_t got = std::fread(shipped, 1, sizeof shipped, f);
    bool whole = std::feof(f) != 0;
    std::fclose(f);
    if (whole) WriteDataFileAtomic(kSettingsFileName, shipped, got);
}

#ifdef _WIN32
// On Windows a copy the player unpacked where it can be written keeps
// everything together; an installed one (in Program Files) or one in a
// folder that cannot be written keeps the player's files in
// %APPDATA%\Plimbo3D\.
bool ChooseFoldersFromEnvironment() {
    char why[2 * kMaxDataPath];
    const std::string dataFolder = programFolder;
    if (!Plat_IsProgramFilesFolder(dataFolder) && CanWriteFolder(dataFolder)) {
        playerFolder[0] = '\0';
        return true;
    }
    const std::string appData = Plat_UserAppDataFolder();
    if (appData.empty()) {
        ReportError(("No folder for the player's files: the game's folder " + dataFolder +
                     " cannot be written and Windows names no application data folder.")
                        .c_str());
        return false;
    }
    if (UsePlayerFolder(dataFolder, appData + "Plimbo3D\\", why, sizeof why)) return true;
    ReportError(why);
    return false;
}
#else
bool ChooseFoldersFromEnvironment() {
    char why[2 * kMaxDataPath];
    if (ChooseFolders(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), why, sizeof why)) return true;
    ReportError(why);
    return false;
}
#endif

static DataFilesChangedFn filesChanged = nullptr;

static void NoteFilesChanged() {
    if (filesChanged != nullptr) filesChanged();
}

bool DataFilePath(const char* name, char* out, size_t outSize) {
    if (name == nullptr || out == nullptr || outSize == 0) return false;
    const char* folder = IsPlayerFileName(name) ? PlayerFolder() : programFolder;
    // snprintf returns the length the full path needs, so a value of outSize or more means `out`
    // holds a truncated path and the result is false.
    int n = std::snprintf(out, outSize, "%s%s", folder, name);
    return n >= 0 && static_cast<size_t>(n) < outSize && static_cast<size_t>(n) <= kMaxDataPath;
}

void SetDataFilesChangedHook(DataFilesChangedFn fn) { filesChanged = fn; }

FILE* OpenDataFile(const char* name, const char* mode) {
    char path[kMaxDataPath + 1];
    if (!DataFilePath(name, path, sizeof path)) {
        // The log itself must not report through the log.
        if (name != nullptr && std::strcmp(name, kLogFileName) != 0) ReportError("File path too long.");
        return nullptr;
    }
    FILE* f = Plat_OpenFile(path, mode);
    if (f != nullptr && mode != nullptr && std::strpbrk(mode, "wa+") != nullptr) NoteFilesChanged();
    return f;
}

void DeleteDataFile(const char* name) {
    char path[kMaxDataPath + 1];
    if (!DataFilePath(name, path, sizeof path)) return;
    if (Plat_RemoveFile(path)) NoteFilesChanged();
}

// Returns -1 when the file cannot be opened and 0 when it is empty. A longer file is cut at
// `capacity` without a sign, so a full buffer does not prove the whole file was read.
long ReadDataFile(const char* name, void* buffer, size_t capacity) {
    FILE* f = OpenDataFile(name, "rb");
    if (f == nullptr) return -1;
    size_t got = std::fread(buffer, 1, capacity, f);
    std::fclose(f);
    return static_cast<long>(got);
}

bool WriteDataFileAtomic(const char* name, const void* bytes, size_t size) {
    char path[kMaxDataPath + 1];
    char temp[kMaxDataPath + 1];
    if (name == nullptr || !DataFilePath(name, path, sizeof path)) return false;
    std::string tempName = std::string(name) + ".tmp";
    if (!DataFilePath(tempName.c_str(), temp, sizeof temp)) return false;
    FILE* f = Plat_OpenFile(temp, "wb");
    if (f == nullptr) return false;
    // The new bytes reach the disk before the name points at them, and the
    // rename itself is made to last by syncing the folder: at any moment the
    // file is either the old one or the whole new one.
    bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
    ok = Plat_SyncFile(f) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = Plat_ReplaceFile(temp, path);
    if (!ok) {
        Plat_RemoveFile(temp);
        return false;
    }
    std::string folder(path);
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
    Plat_SyncFolder(folder.c_str());
    NoteFilesChanged();
    return true;
}

void RemoveStaleTemporaryFile(const char* name) {
    if (name == nullptr) return;
    char temp[kMaxDataPath + 1];
    if (DataFilePath((std::string(name) + ".tmp").c_str(), temp, sizeof temp) && Plat_RemoveFile(temp))
        NoteFilesChanged();
}
