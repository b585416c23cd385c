/*
 * Output goes through C stdio in binary mode. A sprite is first assembled in memory by a
 * ByteWriter, then handed to WriteFileBytes in one piece, so open and write failures are reported
 * in one place.
 */
#include "bytes.h"

#include <cstdio>

bool FileExists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "plimbo-datagen: cannot create %s\n", path.c_str());
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs first so the file is closed even after a short write; it also flushes buffered
    // data, so its result counts too.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) std::fprintf(stderr, "plimbo-datagen: cannot write %s\n", path.c_str());
    return ok;
}

bool WriteSprite(const std::string& path, int width, int height, const std::vector<Rgb5>& pixels) {
    ByteWriter w;
    w.Be16(static_cast<uint32_t>(width));
    w.Be16(static_cast<uint32_t>(height));
    for (const Rgb5& p : pixels) w.Be16(SpritePixel(p.r, p.g, p.b));
    return WriteFileBytes(path, w.bytes);
}
