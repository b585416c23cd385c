/*
 * Two implementations of the same file calls, chosen by _WIN32. On Windows a path goes through
 * Plat_Wide, which gives an empty string for null, empty or malformed text, and the open, remove
 * and replace calls take that as failure before they reach the system. The Program Files check
 * builds on the same conversions: it folds both folders to one comparable form and tests for a
 * prefix. Elsewhere paths pass through unchanged. For a save to last, the written file is synced
 * before the rename that puts it in place, and the folder after it.
 */
#include "platform/file_sync.h"

#ifdef _WIN32

#include <windows.h>
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cwctype>

namespace {

std::string KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) out = Plat_Utf8(path);
    // Freed on failure as well: the shell asks for that, and CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
    return out;
}

// Windows paths compare without case, and '/' stands for '\'.
std::wstring Folded(const std::string& utf8) {
    std::wstring w = Plat_Wide(utf8.c_str());
    for (wchar_t& c : w) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
    // The closing separator makes a prefix match end at a whole folder name: "c:\program files\"
    // does not match "c:\program files extra\".
    if (!w.empty() && w.back() != L'\\') w += L'\\';
    return w;
}

}  // namespace

std::wstring Plat_Wide(const char* utf8) {
    if (utf8 == nullptr || utf8[0] == '\0') return std::wstring();
    // A length of -1 makes the count include the terminating zero, so "abc" gives 4 and the resize
    // below cuts the string back to 3.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, &out[0], n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

std::string Plat_Utf8(const wchar_t* wide) {
    if (wide == nullptr || wide[0] == L'\0') return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

bool Plat_SyncFile(std::FILE* file) {
    // fflush comes first because it hands the C library's buffer to the system; the commit after
    // it can only write what the system already has.
    if (file == nullptr || std::fflush(file) != 0) return false;
    return _commit(_fileno(file)) == 0;
}

// A folder's entries cannot be flushed without administrator rights on
// Windows; the replacing rename is written through instead.
bool Plat_SyncFolder(const char*) { return true; }

std::FILE* Plat_OpenFile(const char* path, const char* mode) {
    std::wstring widePath = Plat_Wide(path), wideMode = Plat_Wide(mode);
    if (widePath.empty() || wideMode.empty()) return nullptr;
    return _wfopen(widePath.c_str(), wideMode.c_str());
}

bool Plat_RemoveFile(const char* path) {
    std::wstring w = Plat_Wide(path);
    return !w.empty() && DeleteFileW(w.c_str()) != 0;
}

bool Plat_ReplaceFile(const char* from, const char* to) {
    std::wstring a = Plat_Wide(from), b = Plat_Wide(to);
    return !a.empty() && !b.empty() &&
           MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::string Plat_UserAppDataFolder() { return KnownFolder(FOLDERID_RoamingAppData); }

bool Plat_IsProgramFilesFolder(const std::string& folder) {
    const std::wstring here = Folded(folder);
    const KNOWNFOLDERID* const ids[] = {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86, &FOLDERID_ProgramFilesX64};
    for (const KNOWNFOLDERID* id : ids) {
        std::string base = KnownFolder(*id);
        // An empty root would match every folder, since comparing zero characters gives equality,
        // so a folder the system does not name has to be skipped.
        if (base.empty()) continue;
        const std::wstring root = Folded(base);
        if (here.compare(0, root.size(), root) == 0) return true;
    }
    return false;
}

#else

#include <fcntl.h>
#include <unistd.h>

bool Plat_SyncFile(std::FILE* file) {
    if (file == nullptr || std::fflush(file) != 0) return false;
    return fsync(fileno(file)) == 0;
}

bool Plat_SyncFolder(const char* folder) {
    // A null or empty name means the current folder. Read access is enough to sync a folder, and
    // O_DIRECTORY makes the open fail on anything else.
    const int fd = open(folder != nullptr && folder[0] != '\0' ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

std::FILE* Plat_OpenFile(const char* path, const char* mode) { return std::fopen(path, mode); }
bool Plat_RemoveFile(const char* path) { return std::remove(path) == 0; }
bool Plat_ReplaceFile(const char* from, const char* to) { return std::rename(from, to) == 0; }

#endif
