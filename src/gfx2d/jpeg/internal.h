// What every stage of the JPEG decoder shares: the inlining hints, the
// zig-zag order and where a block keeps each coefficient, the marker codes,
// the error code and the decoder's own allocations.
#pragma once
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx2d/jpeg/row_decoder.h"

// The bit reader's helpers sit in the innermost loop of every block; the
// compiler is asked to inline them where it would not on its own.
// DecodeBlock is kept out of the MCU loop, so that its own loop has the
// registers.
#if defined(__GNUC__)
#define JPEG_INLINE inline __attribute__((always_inline))
#define JPEG_NOINLINE __attribute__((noinline))
#else
#define JPEG_INLINE inline
#define JPEG_NOINLINE
#endif

namespace jpeg {

// Natural (row-major) position of each zig-zag index.
constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Where the coefficient of each zig-zag index is kept in a block. The SSE2
// transform wants each column of the block together, as the inputs of its
// row pass, so there the block is kept turned over (column by column); the
// plain transform keeps it row by row.
#if defined(__SSE2__)
constexpr bool kBlockTurned = true;
#else
constexpr bool kBlockTurned = false;
#endif
struct StoreTable {
    uint8_t at[64];
    constexpr StoreTable() : at() {
        for (int k = 0; k < 64; ++k) {
            int n = kZigZag[k];
            at[k] = static_cast<uint8_t>(kBlockTurned ? (n & 7) * 8 + (n >> 3) : n);
        }
    }
};
constexpr StoreTable kStoreAt;

enum Marker {
    M_SOF0 = 0xC0, M_SOF1 = 0xC1, M_SOF2 = 0xC2, M_SOF3 = 0xC3, M_DHT = 0xC4, M_SOF5 = 0xC5,
    M_SOF6 = 0xC6, M_SOF7 = 0xC7, M_JPG = 0xC8, M_SOF9 = 0xC9, M_SOF10 = 0xCA, M_SOF11 = 0xCB,
    M_DAC = 0xCC, M_SOF13 = 0xCD, M_SOF14 = 0xCE, M_SOF15 = 0xCF, M_RST0 = 0xD0, M_RST7 = 0xD7,
    M_SOI = 0xD8, M_EOI = 0xD9, M_SOS = 0xDA, M_DQT = 0xDB, M_DRI = 0xDD, M_TEM = 0x01,
};

// Keeps the first error: later ones are its consequences.
inline void SetError(JpegDecoder* d, int32_t code) {
    if (d->error == 0) d->error = code;
}

// Zero-filled, 8-byte aligned memory freed with the decoder
// (JpegRelease); null with the error set when none is left.
void* DecAlloc(JpegDecoder* d, size_t size);

#if defined(__SSE2__)
namespace simd {
// Eight 16-bit lanes holding a, b, a, b, ...: a pair of constants for
// _mm_madd_epi16.
inline __m128i Pair(int16_t a, int16_t b) {
    return _mm_set_epi16(b, a, b, a, b, a, b, a);
}
}  // namespace simd
#endif

}  // namespace jpeg
