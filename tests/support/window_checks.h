// What the real-window tests share: running a shell command, reading the
// text files and PNG screenshots the driving scripts leave behind.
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

// RGB pixels of a PNG screenshot, empty when it cannot be read.
inline std::vector<uint8_t> ReadRgb(const std::string& path, unsigned* width = nullptr, unsigned* height = nullptr) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
    if (width != nullptr) *width = image.width;
    if (height != nullptr) *height = image.height;
    png_image_free(&image);
    return rgb;
}
