// The Windows program's icon: Plimbo as painted for the desktop icons, in an
// .ico file of the sizes Windows asks for (title bar, taskbar, Explorer),
// each a 32-bit bottom-up bitmap with its alpha and a 1-bit mask for the
// readers that know no alpha. The resource compiler builds it into
// plimbo3d.exe.
#include "bytes.h"
#include "content.h"
#include "icons.h"

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128};

// One image of the file: the bitmap header, the colours, the mask.
std::vector<uint8_t> IconImage(int size) {
    const std::vector<uint8_t> rgba = PlimboRgba(size);
    const int maskRow = (size + 31) / 32 * 4;
    ByteWriter w;
    w.Le32(40);        // BITMAPINFOHEADER
    w.Le32(size);
    w.Le32(size * 2);  // the colours and the mask, one above the other
    w.Le16(1);
    w.Le16(32);
    w.Le32(0);         // BI_RGB
    w.Le32(size * size * 4 + maskRow * size);
    w.Le32(0);
    w.Le32(0);
    w.Le32(0);
    w.Le32(0);
    AppendBottomUpBgra(&w, rgba, size);
    for (int y = size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(maskRow), 0);
        for (int x = 0; x < size; ++x)
            if (rgba[static_cast<size_t>((y * size + x) * 4 + 3)] == 0) row[static_cast<size_t>(x / 8)] |= 0x80 >> (x % 8);
        w.Raw(row.data(), row.size());
    }
    return w.bytes;
}

}  // namespace

bool WriteWindowsIcon(const std::string& path) {
    constexpr int count = sizeof kSizes / sizeof kSizes[0];
    std::vector<std::vector<uint8_t>> images;
    for (int size : kSizes) images.push_back(IconImage(size));
    ByteWriter w;
    w.Le16(0);
    w.Le16(1);  // an icon, not a cursor
    w.Le16(count);
    uint32_t offset = 6 + 16 * count;
    for (int i = 0; i < count; ++i) {
        w.U8(static_cast<uint8_t>(kSizes[i]));  // every size is below 256, which would be written 0
        w.U8(static_cast<uint8_t>(kSizes[i]));
        w.U8(0);  // no palette
        w.U8(0);
        w.Le16(1);   // planes
        w.Le16(32);  // bits a pixel
        w.Le32(static_cast<int64_t>(images[static_cast<size_t>(i)].size()));
        w.Le32(offset);
        offset += static_cast<uint32_t>(images[static_cast<size_t>(i)].size());
    }
    for (const std::vector<uint8_t>& image : images) w.Raw(image.data(), image.size());
    return WriteFileBytes(path, w.bytes);
}
