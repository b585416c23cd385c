#include "app/data_paths.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/diagnostics.h"

static char programFolder[kMaxDataPath + 1] = "";

bool SetProgramFolder(const char* modulePath) {
    if (modulePath == nullptr) return false;
    size_t len = std::strlen(modulePath);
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

static char playerFolder[kMaxDataPath + 1] = "";

const char* PlayerFolder() { return playerFolder[0] != '\0' ? playerFolder : programFolder; }

bool SetPlayerFolder(const char* folder) {
    if (folder == nullptr) folder = "";
    size_t len = std::strlen(folder);
    if (len > kMaxDataPath) return false;
    std::memcpy(playerFolder, folder, len + 1);
    return true;
}

// The player's own files (and their temporary twins) live in the player's
// folder; everything else is the program's data.
static bool IsPlayerFile(const char* name) {
    static const char* const kPlayerFiles[] = {"gvt.ini", "gvt_playerdata.dat", "GVT_SavedGame.dat", "gvtlog.txt"};
    for (const char* f : kPlayerFiles) {
        size_t n = std::strlen(f);
        if (std::strncmp(name, f, n) == 0 && (name[n] == '\0' || std::strcmp(name + n, ".tmp") == 0)) return true;
    }
    return false;
}

bool DataFilePath(const char* name, char* out, size_t outSize) {
    if (name == nullptr || out == nullptr || outSize == 0) return false;
    int n = std::snprintf(out, outSize, "%s%s", IsPlayerFile(name) ? PlayerFolder() : programFolder, name);
    return n >= 0 && static_cast<size_t>(n) < outSize && static_cast<size_t>(n) <= kMaxDataPath;
}

FILE* OpenDataFile(const char* name, const char* mode) {
    char path[kMaxDataPath + 1];
    if (!DataFilePath(name, path, sizeof path)) {
        // The log itself must not report through the log.
        if (name != nullptr && std::strcmp(name, "gvtlog.txt") != 0) ReportError("File path too long.");
        return nullptr;
    }
    return std::fopen(path, mode);
}

void DeleteDataFile(const char* name) {
    char path[kMaxDataPath + 1];
    if (!DataFilePath(name, path, sizeof path)) return;
    std::remove(path);
}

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
    if (!DataFilePath(name, path, sizeof path)) return false;
    std::string tempName = std::string(name) + ".tmp";
    if (!DataFilePath(tempName.c_str(), temp, sizeof temp)) return false;
    FILE* f = std::fopen(temp, "wb");
    if (f == nullptr) return false;
    bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(temp, path) == 0;
    if (!ok) std::remove(temp);
    return ok;
}
