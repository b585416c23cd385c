// The web app's icons, from the desktop icons' picture of Plimbo: 192 and
// 512 pixels on a clear background, a maskable 512 whose picture keeps to the
// middle that every mask shape leaves (on the game's night-sky colour, which
// fills the rest), and the page's 32-pixel favicon.
#include <cmath>
#include "content.h"

#include "icons.h"

namespace {

// The menu's night sky, also the manifest's theme colour.
constexpr uint8_t kSky[3] = {0x10, 0x08, 0x39};

// Plimbo at `share` of the side, centred over the sky colour, opaque.
std::vector<uint8_t> MaskableRgba(int size, double share) {
    const int inner = static_cast<int>(std::lround(size * share));
    const std::vector<uint8_t> plimbo = PlimboRgba(inner);
    std::vector<uint8_t> out(static_cast<size_t>(size * size * 4));
    const int off = (size - inner) / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* o = &out[static_cast<size_t>((y * size + x) * 4)];
            const int px = x - off, py = y - off;
            const bool in = px >= 0 && py >= 0 && px < inner && py < inner;
            const uint8_t* p = in ? &plimbo[static_cast<size_t>((py * inner + px) * 4)] : nullptr;
            const int a = p != nullptr ? p[3] : 0;
            for (int k = 0; k < 3; ++k) {
                const int fg = p != nullptr ? p[k] : 0;
                o[k] = static_cast<uint8_t>((fg * a + kSky[k] * (255 - a) + 127) / 255);
            }
            o[3] = 255;
        }
    return out;
}

}  // namespace

bool WriteWebIcons(const std::string& dir) {
    // A mask may cut everything outside the middle circle of 80 % of the side.
    const int maskable = 512;
    return WritePngRgba(dir + "icon-192.png", PlimboRgba(192), 192) &&
           WritePngRgba(dir + "icon-512.png", PlimboRgba(512), 512) &&
           WritePngRgba(dir + "icon-maskable-512.png", MaskableRgba(maskable, 0.7), maskable) &&
           WritePngRgba(dir + "favicon.png", PlimboRgba(32), 32);
}
