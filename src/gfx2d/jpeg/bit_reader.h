// The decoder's input: bytes from the file through a buffer, with a small
// push-back store for marker bytes, and the bit reader of the entropy-coded
// data on top, kept in locals (BitState) while an MCU row is decoded.
#pragma once
#include <cstdint>

#include "gfx2d/jpeg/internal.h"

namespace jpeg {

// Refills the input buffer from the file; at the end of the file it stays
// empty.
void FillInput(JpegDecoder* d);

// The next input byte; past the end, endless end-of-image markers.
inline int GetByte(JpegDecoder* d) {
    if (d->pushCount > 0) return d->pushBack[--d->pushCount];
    if (d->inLeft == 0) {
        FillInput(d);
        if (d->inLeft == 0) {
            d->synthToggle ^= 1;
            return d->synthToggle ? 0xFF : 0xD9;
        }
    }
    --d->inLeft;
    return *d->inPtr++;
}

inline void PushBack(JpegDecoder* d, int b) {
    if (d->pushCount < 4) d->pushBack[d->pushCount++] = static_cast<uint8_t>(b);
}

// The bit buffer and the input cursor, worked on in locals while an MCU row
// is decoded. avail counts the bytes the fast path may take straight from
// the input buffer: none while bytes wait in the push-back store, so a
// marker is always met through GetBitByte.
//
// The decoder's own reader is 32 bits wide and takes two bytes whenever 16
// or fewer bits are left; where it then stands in the input matters at a
// restart marker and at the end. The local one is 64 bits wide and, where
// the next six bytes are plain data, takes them at once: bytes read ahead of
// the 32-bit reader, always whole pairs from the current input buffer, which
// SaveBits gives back, so the decoder's state is always the 32-bit reader's.
struct BitState {
    uint64_t buf;  // valid bits at the top, zeros below
    int left;
    const uint8_t* ptr;
    int avail;
};

inline BitState LoadBits(const JpegDecoder* d) {
    return BitState{static_cast<uint64_t>(d->bitBuf) << 32, d->bitsLeft, d->inPtr,
                    d->pushCount == 0 ? d->inLeft : 0};
}

inline void SaveBits(JpegDecoder* d, BitState b) {
    if (b.left > 32) {
        int pairs = (b.left - 17) >> 4;  // what the 32-bit reader has not read yet
        b.left -= 16 * pairs;
        b.ptr -= 2 * pairs;
        b.buf &= ~uint64_t{0} << (64 - b.left);
    }
    d->bitBuf = static_cast<uint32_t>(b.buf >> 32);
    d->bitsLeft = b.left;
    d->inLeft -= static_cast<int>(b.ptr - d->inPtr);
    d->inPtr = b.ptr;
}

// Two bytes through the slow path: a stuffed FF, a marker, the end of the
// input buffer or of the file. Only with 16 or fewer bits left, when the
// local reader has read nothing ahead.
BitState RefillSlow(JpegDecoder* d, BitState b);

// Two bytes, as the 32-bit reader takes them.
JPEG_INLINE void RefillPair(JpegDecoder* d, BitState& b) {
    const uint8_t* p = b.ptr;
    if (b.avail >= 2 && p[0] != 0xFF && p[1] != 0xFF) {
        uint32_t w = static_cast<uint32_t>(p[0]) << 8 | p[1];
        b.ptr = p + 2;
        b.avail -= 2;
        b.buf |= static_cast<uint64_t>(w) << (48 - b.left);
        b.left += 16;
    } else {
        b = RefillSlow(d, b);
    }
}

// With 16 or fewer bits left: six bytes where none of them is FF (eight
// must be in the buffer to look at them at once), else two.
JPEG_INLINE void Refill(JpegDecoder* d, BitState& b) {
    const uint8_t* p = b.ptr;
    if (b.avail >= 8) {
        uint64_t v = static_cast<uint64_t>(p[0]) << 56 | static_cast<uint64_t>(p[1]) << 48 |
                     static_cast<uint64_t>(p[2]) << 40 | static_cast<uint64_t>(p[3]) << 32 |
                     static_cast<uint64_t>(p[4]) << 24 | static_cast<uint64_t>(p[5]) << 16 |
                     static_cast<uint64_t>(p[6]) << 8 | static_cast<uint64_t>(p[7]);
        // A zero byte in the inverted top six bytes is an FF in the input.
        uint64_t x = (~v & 0xFFFFFFFFFFFF0000u) | 0x0101u;
        if (((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) == 0) {
            b.buf |= (v & 0xFFFFFFFFFFFF0000u) >> b.left;
            b.left += 48;
            b.ptr = p + 6;
            b.avail -= 6;
            return;
        }
    }
    RefillPair(d, b);
}

// At least 17 valid bits are kept between calls, so up to 16 can be taken.
JPEG_INLINE void Consume(JpegDecoder* d, BitState& b, int n) {
    b.buf <<= n;
    b.left -= n;
    if (b.left <= 16) Refill(d, b);
}

JPEG_INLINE uint32_t Peek(const BitState& b, int n) { return static_cast<uint32_t>(b.buf >> (64 - n)); }

JPEG_INLINE uint32_t GetBits(JpegDecoder* d, BitState& b, int n) {  // n in 1..16
    uint32_t r = Peek(b, n);
    Consume(d, b, n);
    return r;
}

// Fills the reader afresh: at the start of a scan and after a restart.
void PrimeBits(JpegDecoder* d);

// The usual JPEG rule for s extra bits r (s in 1..15): below half the range
// they stand for a negative value. Without a branch, which the data would
// make unpredictable.
inline int Extend(uint32_t r, int s) {
    int negative = static_cast<int>((r >> (s - 1)) ^ 1u);
    return static_cast<int>(r) - (negative << s) + negative;
}

// A big-endian 16-bit word of the input.
int GetWord(JpegDecoder* d);

}  // namespace jpeg
