#include "app/data_paths.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/diagnostics.h"
#include "platform/file_sync.h"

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

bool DataFilePath(const char* name, char* out, size_t outSize) {
    if (name == nullptr || out == nullptr || outSize == 0) return false;
    int n = std::snprintf(out, outSize, "%s%s", programFolder, name);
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
    if (name == nullptr || !DataFilePath(name, path, sizeof path)) return false;
    std::string tempName = std::string(name) + ".tmp";
    if (!DataFilePath(tempName.c_str(), temp, sizeof temp)) return false;
    FILE* f = std::fopen(temp, "wb");
    if (f == nullptr) return false;
    // The new bytes reach the disk before the name points at them, and the
    // rename itself is made to last by syncing the folder: at any moment the
    // file is either the old one or the whole new one.
    bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
    ok = Plat_SyncFile(f) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(temp, path) == 0;
    if (!ok) {
        std::remove(temp);
        return false;
    }
    std::string folder(path);
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
    Plat_SyncFolder(folder.c_str());
    return true;
}

void RemoveStaleTemporaryFile(const char* name) {
    if (name == nullptr) return;
    char temp[kMaxDataPath + 1];
    if (DataFilePath((std::string(name) + ".tmp").c_str(), temp, sizeof temp)) std::remove(temp);
}
