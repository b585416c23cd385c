// What the real-window tests share: running a shell command, reading the
// text files and PNG pictures the driving scripts and the build leave behind.
#pragma once
#include <png.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The command's exit status, or -1 when it did not exit normally.
inline int RunCommand(const std::string& cmd) {
    int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The pixels of a PNG in libpng's `format` (PNG_FORMAT_RGB, PNG_FORMAT_RGBA,
// ...), empty when it cannot be read.
inline std::vector<uint8_t> ReadPngPixels(const std::string& path, uint32_t format, unsigned* width = nullptr,
                                          unsigned* height = nullptr) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
    image.format = format;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    if (width != nullptr) *width = image.width;
    if (height != nullptr) *height = image.height;
    png_image_free(&image);
    return pixels;
}

// RGB pixels of a PNG screenshot, empty when it cannot be read.
inline std::vector<uint8_t> ReadRgb(const std::string& path, unsigned* width = nullptr, unsigned* height = nullptr) {
    return ReadPngPixels(path, PNG_FORMAT_RGB, width, height);
}
