// The lookup tables every decoder shares: the colour conversion's offsets
// and clamps (also cut to 5-bit channels in place in a 16-bit pixel) and
// the transform's last clamp. Built once, on first use.
#pragma once
#include <cstdint>

namespace jpeg {

struct Tables {
    int32_t crR[256], cbB[256], crG[256], cbG[256];
    uint8_t clamp[1024];  // index v + 384 for v in -384..639
    // The same clamp with the result cut to 5 bits and put in place in a
    // 16-bit pixel, for red, green and blue.
    uint16_t red[1024], green[1024], blue[1024];
    // By Cr and by Cb: red + 384 + Cr->R and blue + 384 + Cb->B, so a
    // pixel's red or blue is one lookup by its Y.
    const uint16_t* redFor[256];
    const uint16_t* blueFor[256];
    // Cb->G + 384 << 16: with Cr->G added and shifted down by 16 bits, the
    // index of green (never negative, so no sign to extend).
    uint32_t cbGreen[256];
    // The column pass's last step: index v + 8192 for a descaled result v
    // in -8192..8191, giving clamp(v + 128).
    uint8_t sample[16384];

    Tables();
};

// Built once, on first use, by whichever thread gets there first.
inline const Tables& SharedTables() {
    static const Tables tables;
    return tables;
}

}  // namespace jpeg
