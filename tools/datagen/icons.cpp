// The desktop's pictures of the game: Plimbo from the life icon, painted
// large on a clear background. "plimbo3d.bmp" (64 × 64, 32 bits with alpha)
// is the window icon the game loads from its data folder; the PNG icons of
// the usual theme sizes go to the desktop's icon theme when installed.
#include <png.h>

#include <cstring>
#include <filesystem>

#include "bytes.h"
#include "content.h"
#include "icons.h"
#include "plimbo_art.h"

std::vector<uint8_t> PlimboRgba(int size) {
    Canvas c(size, size, kPlimboOutline);
    const double u = size / 20.0 * 0.96;  // the outline stays inside the square
    PaintPlimbo(c, u, size / 2.0 - 9.5 * u, size / 2.0 - 10 * u);
    std::vector<uint8_t> rgba;
    rgba.reserve(static_cast<size_t>(size * size * 4));
    auto byte = [](double v) {
        long q = std::lround(v);
        return static_cast<uint8_t>(q < 0 ? 0 : q > 255 ? 255 : q);
    };
    for (size_t i = 0; i < c.colour.size(); ++i) {
        rgba.push_back(byte(c.colour[i].r));
        rgba.push_back(byte(c.colour[i].g));
        rgba.push_back(byte(c.colour[i].b));
        rgba.push_back(byte(c.alpha[i] * 255.0));
    }
    return rgba;
}

namespace {

// A bottom-up 32-bit BMP with a BITMAPV4HEADER, whose alpha mask tells
// SDL_LoadBMP (and other readers) to keep the alpha channel.
bool WriteBmpWithAlpha(const std::string& path, const std::vector<uint8_t>& rgba, int size) {
    const uint32_t headerBytes = 14 + 108;
    const uint32_t imageBytes = static_cast<uint32_t>(size * size * 4);
    ByteWriter w;
    w.U8('B');
    w.U8('M');
    w.Le32(headerBytes + imageBytes);
    w.Le16(0);
    w.Le16(0);
    w.Le32(headerBytes);
    w.Le32(108);  // BITMAPV4HEADER
    w.Le32(size);
    w.Le32(size);  // positive: the bottom row first
    w.Le16(1);     // planes
    w.Le16(32);    // bits a pixel
    w.Le32(3);     // BI_BITFIELDS
    w.Le32(imageBytes);
    w.Le32(2835);  // 72 dots an inch
    w.Le32(2835);
    w.Le32(0);
    w.Le32(0);
    w.Le32(0x00FF0000);  // red, green, blue and alpha masks
    w.Le32(0x0000FF00);
    w.Le32(0x000000FF);
    w.Le32(0xFF000000);
    w.Le32(0x73524742);  // LCS_sRGB
    for (int i = 0; i < 9 + 3; ++i) w.Le32(0);  // end points and gamma, unused with sRGB
    AppendBottomUpBgra(&w, rgba, size);
    return WriteFileBytes(path, w.bytes);
}

}  // namespace

void AppendBottomUpBgra(ByteWriter* w, const std::vector<uint8_t>& rgba, int size) {
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = &rgba[static_cast<size_t>((y * size + x) * 4)];
            w->U8(p[2]);
            w->U8(p[1]);
            w->U8(p[0]);
            w->U8(p[3]);
        }
}

bool WritePngRgba(const std::string& path, const std::vector<uint8_t>& rgba, int size) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "plimbo-datagen: cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

bool WriteWindowIcon(const std::string& dir) {
    const int size = 64;
    return WriteBmpWithAlpha(dir + "plimbo3d.bmp", PlimboRgba(size), size);
}

bool WriteThemeIcons(const std::string& themeDir) {
    for (int size : {32, 48, 64, 128, 256}) {
        const std::string folder = themeDir + std::to_string(size) + "x" + std::to_string(size) + "/apps/";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            std::fprintf(stderr, "plimbo-datagen: cannot make %s\n", folder.c_str());
            return false;
        }
        if (!WritePngRgba(folder + "plimbo3d.png", PlimboRgba(size), size)) return false;
    }
    return true;
}
