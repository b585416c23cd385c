// Fills the decoder's shared lookup tables (see tables.h).
#include "gfx2d/jpeg/tables.h"

#include <cstring>

namespace jpeg {

// Works out the chroma offsets in 16-bit fixed point first, since redFor, blueFor and cbGreen are
// then built from them.
Tables::Tables() {
    for (int i = 0; i < 256; ++i) {
        int k = i - 128;
        // 32768 is one half, for rounding: Cr 255 gives k = 127 and an offset of 178.
        crR[i] = (91882 * k + 32768) >> 16;
        cbB[i] = (116130 * k + 32768) >> 16;
        crG[i] = -46802 * k;
        // Green adds two terms before the shift, so only this one carries the rounding half.
        cbG[i] = -22554 * k + 32768;
    }
    for (int i = 0; i < 1024; ++i) {
        int v = i - 384;
        uint8_t c = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        clamp[i] = c;
        red[i] = static_cast<uint16_t>((c >> 3) << 11);
        green[i] = static_cast<uint16_t>((c >> 3) << 6);
        blue[i] = static_cast<uint16_t>(c >> 3);
    }
    for (int i = 0; i < 256; ++i) {
        redFor[i] = red + 384 + crR[i];
        blueFor[i] = blue + 384 + cbB[i];
        cbGreen[i] = static_cast<uint32_t>(cbG[i]) + (384u << 16);
    }
    // 0 below index 8064, then 0..255, then 255.
    std::memset(sample, 0, 8064);
    for (int i = 0; i < 256; ++i) sample[8064 + i] = static_cast<uint8_t>(i);
    std::memset(sample + 8320, 255, sizeof sample - 8320);
}

}  // namespace jpeg
