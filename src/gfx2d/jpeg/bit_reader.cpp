// The input buffer's refill and the bit reader's slow paths (see
// bit_reader.h).
#include "gfx2d/jpeg/bit_reader.h"

#include <cstdio>

namespace jpeg {

void FillInput(JpegDecoder* d) {
    d->inPtr = d->inBuf;
    d->inLeft = 0;
    JpegFileSource* s = d->source;
    if (s == nullptr || s->file == nullptr) {
        SetError(d, -232);
        return;
    }
    if (s->endOfData) return;
    while (d->inLeft < kJpegInputSize) {
        size_t want = static_cast<size_t>(kJpegInputSize - d->inLeft);
        size_t got = std::fread(d->inBuf + d->inLeft, 1, want, s->file);
        d->inLeft += static_cast<int>(got);
        if (got < want) {
            if (std::ferror(s->file)) {
                s->readError = true;
                SetError(d, -232);
            }
            s->endOfData = true;
            break;
        }
    }
    d->totalRead += d->inLeft;
}

int GetWord(JpegDecoder* d) {
    int hi = GetByte(d);
    return (hi << 8) | GetByte(d);
}

namespace {

// A byte of entropy-coded data: FF 00 is a data FF; at a marker the bit
// reader gets FF bytes and the marker stays in the input.
int GetBitByte(JpegDecoder* d) {
    int c = GetByte(d);
    if (c != 0xFF) return c;
    int n = GetByte(d);
    if (n == 0) return 0xFF;
    PushBack(d, n);
    PushBack(d, 0xFF);
    return 0xFF;
}

}  // namespace

BitState RefillSlow(JpegDecoder* d, BitState b) {
    SaveBits(d, b);
    uint32_t a = static_cast<uint32_t>(GetBitByte(d));
    uint32_t w = a << 8 | static_cast<uint32_t>(GetBitByte(d));
    b.ptr = d->inPtr;
    b.avail = d->pushCount == 0 ? d->inLeft : 0;
    b.buf |= static_cast<uint64_t>(w) << (48 - b.left);
    b.left += 16;
    return b;
}

void PrimeBits(JpegDecoder* d) {
    d->bitBuf = 0;
    d->bitsLeft = 0;
    BitState b = LoadBits(d);
    RefillPair(d, b);
    RefillPair(d, b);
    SaveBits(d, b);
}

}  // namespace jpeg
