// Baseline JPEG row decoder and LoadJpg, which has the rows of a colour
// picture written straight into a sprite as 16-bit pixels.
#include "gfx2d/jpeg_decoder.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/tracked_memory.h"
#include "engine3d/math_lib.h"
#include "gfx2d/jpeg_row_decoder.h"

namespace {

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

constexpr int16_t kTreeEmpty = INT16_MIN;

enum Marker {
    M_SOF0 = 0xC0, M_SOF1 = 0xC1, M_SOF2 = 0xC2, M_SOF3 = 0xC3, M_DHT = 0xC4, M_SOF5 = 0xC5,
    M_SOF6 = 0xC6, M_SOF7 = 0xC7, M_JPG = 0xC8, M_SOF9 = 0xC9, M_SOF10 = 0xCA, M_SOF11 = 0xCB,
    M_DAC = 0xCC, M_SOF13 = 0xCD, M_SOF14 = 0xCE, M_SOF15 = 0xCF, M_RST0 = 0xD0, M_RST7 = 0xD7,
    M_SOI = 0xD8, M_EOI = 0xD9, M_SOS = 0xDA, M_DQT = 0xDB, M_DRI = 0xDD, M_TEM = 0x01,
};

void SetError(JpegDecoder* d, int32_t code) {
    if (d->error == 0) d->error = code;
}

void* DecAlloc(JpegDecoder* d, size_t size) {
    if (d->error != 0) return nullptr;
    if (d->allocCount >= kJpegMaxAllocs) {
        SetError(d, -221);
        return nullptr;
    }
    void* raw = std::calloc(1, size + 8);
    if (raw == nullptr) {
        SetError(d, -233);
        return nullptr;
    }
    d->allocs[d->allocCount++] = raw;
    uintptr_t p = reinterpret_cast<uintptr_t>(raw);
    return reinterpret_cast<void*>((p + 7) & ~static_cast<uintptr_t>(7));
}

// ---- tables shared by every decoder ---------------------------------------------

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

Tables::Tables() {
    for (int i = 0; i < 256; ++i) {
        int k = i - 128;
        crR[i] = (91882 * k + 32768) >> 16;
        cbB[i] = (116130 * k + 32768) >> 16;
        crG[i] = -46802 * k;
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

// Built once, on first use, by whichever thread gets there first.
const Tables& SharedTables() {
    static const Tables tables;
    return tables;
}

// ---- input ------------------------------------------------------------------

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

void PushBack(JpegDecoder* d, int b) {
    if (d->pushCount < 4) d->pushBack[d->pushCount++] = static_cast<uint8_t>(b);
}

int GetWord(JpegDecoder* d) {
    int hi = GetByte(d);
    return (hi << 8) | GetByte(d);
}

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

// Two bytes through GetBitByte: a stuffed FF, a marker, the end of the
// input buffer or of the file. Only with 16 or fewer bits left, when the
// local reader has read nothing ahead.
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

void PrimeBits(JpegDecoder* d) {
    d->bitBuf = 0;
    d->bitsLeft = 0;
    BitState b = LoadBits(d);
    RefillPair(d, b);
    RefillPair(d, b);
    SaveBits(d, b);
}

// The usual JPEG rule for s extra bits r (s in 1..15): below half the range
// they stand for a negative value. Without a branch, which the data would
// make unpredictable.
inline int Extend(uint32_t r, int s) {
    int negative = static_cast<int>((r >> (s - 1)) ^ 1u);
    return static_cast<int>(r) - (negative << s) + negative;
}

// ---- markers and headers --------------------------------------------------------

int NextMarker(JpegDecoder* d) {
    for (;;) {
        int c;
        do {
            c = GetByte(d);
        } while (c != 0xFF && d->error == 0);
        do {
            c = GetByte(d);
        } while (c == 0xFF && d->error == 0);
        if (d->error != 0) return M_EOI;
        if (c != 0) return c;
    }
}

void SkipBytes(JpegDecoder* d, int n) {
    while (n-- > 0 && d->error == 0) GetByte(d);
}

void ReadDht(JpegDecoder* d) {
    int left = GetWord(d);
    if (left < 2) {
        SetError(d, -202);
        return;
    }
    left -= 2;
    while (left > 0 && d->error == 0) {
        int index = GetByte(d);
        int slot = (index & 15) + ((index & 0x10) ? 4 : 0);
        if (slot > 7) {
            SetError(d, -201);
            return;
        }
        uint8_t counts[17];
        counts[0] = 0;
        int total = 0;
        for (int i = 1; i <= 16; ++i) {
            counts[i] = static_cast<uint8_t>(GetByte(d));
            total += counts[i];
        }
        if (total >= 256) {
            SetError(d, -200);
            return;
        }
        if (left < 17 + total) {
            SetError(d, -202);
            return;
        }
        JpegHuffTable& h = d->huff[slot];
        std::memset(h.symbols, 0, sizeof h.symbols);
        for (int i = 0; i < total; ++i) h.symbols[i] = static_cast<uint8_t>(GetByte(d));
        std::memcpy(h.counts, counts, sizeof counts);
        h.defined = true;
        left -= 17 + total;
    }
}

void ReadDqt(JpegDecoder* d) {
    int left = GetWord(d);
    if (left < 2) {
        SetError(d, -203);
        return;
    }
    left -= 2;
    while (left > 0 && d->error == 0) {
        int n = GetByte(d);
        int slot = n & 15;
        bool wide = (n >> 4) != 0;
        if (slot > 3) {
            SetError(d, -204);
            return;
        }
        int need = wide ? 129 : 65;
        if (left < need) {
            SetError(d, -219);
            return;
        }
        if (d->quant[slot] == nullptr) {
            d->quant[slot] = static_cast<int16_t*>(DecAlloc(d, 64 * sizeof(int16_t)));
            if (d->quant[slot] == nullptr) return;
        }
        for (int i = 0; i < 64; ++i) {
            int v = wide ? GetWord(d) : GetByte(d);
            d->quant[slot][i] = static_cast<int16_t>(static_cast<uint16_t>(v));
        }
        left -= need;
    }
}

void ReadDri(JpegDecoder* d) {
    if (GetWord(d) != 4) {
        SetError(d, -211);
        return;
    }
    d->restartInterval = GetWord(d);
}

void ReadSof(JpegDecoder* d) {
    int length = GetWord(d);
    if (GetByte(d) != 8) {
        SetError(d, -205);
        return;
    }
    d->height = GetWord(d);
    if (d->height < 1 || d->height > kJpegMaxSize) {
        SetError(d, -206);
        return;
    }
    d->width = GetWord(d);
    if (d->width < 1 || d->width > kJpegMaxSize) {
        SetError(d, -207);
        return;
    }
    d->componentCount = GetByte(d);
    if (d->componentCount > 4) {
        SetError(d, -208);
        return;
    }
    if (length != 8 + 3 * d->componentCount) {
        SetError(d, -209);
        return;
    }
    for (int i = 0; i < d->componentCount; ++i) {
        d->compId[i] = static_cast<uint8_t>(GetByte(d));
        int s = GetByte(d);
        d->compH[i] = static_cast<uint8_t>(s >> 4);
        d->compV[i] = static_cast<uint8_t>(s & 15);
        d->compQuant[i] = static_cast<uint8_t>(GetByte(d));
    }
}

void ReadSos(JpegDecoder* d) {
    int length = GetWord(d);
    int n = GetByte(d);
    if (n < 1 || n > 4 || length != 6 + 2 * n) {
        SetError(d, -212);
        return;
    }
    d->scanCount = n;
    for (int i = 0; i < n; ++i) {
        int id = GetByte(d);
        int tables = GetByte(d);
        int c = 0;
        while (c < d->componentCount && d->compId[c] != id) ++c;
        if (c >= d->componentCount) {
            SetError(d, -213);
            return;
        }
        d->scanComp[i] = c;
        d->compDc[c] = static_cast<uint8_t>(tables >> 4);
        d->compAc[c] = static_cast<uint8_t>((tables & 15) + 4);
    }
    d->spectralStart = GetByte(d);
    d->spectralEnd = GetByte(d);
    int a = GetByte(d);
    d->approxHigh = a >> 4;
    d->approxLow = a & 15;
    if (!d->progressive) {
        d->spectralStart = 0;
        d->spectralEnd = 63;
    }
    SkipBytes(d, length - (6 + 2 * n));
}

// Handles the table segments and skips unknown ones; yields the first
// frame, image or scan marker.
int ProcessMarkers(JpegDecoder* d) {
    for (;;) {
        if (d->error != 0) return M_EOI;
        int c = NextMarker(d);
        switch (c) {
            case M_SOF0: case M_SOF1: case M_SOF2: case M_SOF3: case M_SOF5: case M_SOF6:
            case M_SOF7: case M_SOF9: case M_SOF10: case M_SOF11: case M_SOF13: case M_SOF14:
            case M_SOF15: case M_SOI: case M_EOI: case M_SOS:
                return c;
            case M_DHT: ReadDht(d); break;
            case M_DQT: ReadDqt(d); break;
            case M_DRI: ReadDri(d); break;
            case M_DAC: SetError(d, -215); break;
            case M_TEM: case M_JPG:
                SetError(d, -216);
                break;
            default:
                if (c >= M_RST0 && c <= M_RST7) {
                    SetError(d, -216);
                } else {
                    int length = GetWord(d);
                    if (length < 2) {
                        SetError(d, -210);
                    } else {
                        SkipBytes(d, length - 2);
                    }
                }
                break;
        }
    }
}

void FindSoi(JpegDecoder* d) {
    int last = GetByte(d);
    int cur = GetByte(d);
    if (last == 0xFF && cur == M_SOI) return;
    for (int i = 0; i < 511; ++i) {
        last = cur;
        cur = GetByte(d);
        if (last == 0xFF && cur == M_SOI) {
            int next = GetByte(d);
            if (next != 0xFF) SetError(d, -217);
            PushBack(d, next);
            return;
        }
    }
    SetError(d, -217);
}

// ---- Huffman lookup ---------------------------------------------------------------

void BuildLookup(JpegHuffTable& h, JpegHuffLookup* lk) {
    bool assigned[256] = {};
    for (int i = 0; i < 256; ++i) {
        lk->look[i] = 0;  // codes not in the table read as symbol 0
        lk->length[i] = 8;
    }
    for (int i = 0; i < 1024; ++i) lk->tree[i] = kTreeEmpty;
    int nextNode = 1;
    uint32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len, code <<= 1) {
        for (int i = 0; i < h.counts[len]; ++i, ++code) {
            int sym = h.symbols[k++];
            if (code >= (1u << len)) continue;  // counts that overflow the code space
            if (len <= 8) {
                uint32_t first = code << (8 - len);
                uint32_t n = 1u << (8 - len);
                for (uint32_t j = 0; j < n; ++j) {
                    lk->look[first + j] = static_cast<int16_t>(sym);
                    lk->length[first + j] = static_cast<uint8_t>(len);
                    assigned[first + j] = true;
                }
                continue;
            }
            uint32_t prefix = code >> (len - 8);
            int node;
            if (!assigned[prefix]) {
                if (nextNode >= 512) continue;
                node = nextNode++;
                lk->look[prefix] = static_cast<int16_t>(-node);
                assigned[prefix] = true;
            } else if (lk->look[prefix] < 0) {
                node = -lk->look[prefix];
            } else {
                continue;  // a shorter code already owns this prefix
            }
            for (int b = len - 9; b >= 0; --b) {
                int16_t& slot = lk->tree[2 * node + ((code >> b) & 1)];
                if (b == 0) {
                    if (slot == kTreeEmpty) slot = static_cast<int16_t>(sym);
                    break;
                }
                if (slot == kTreeEmpty) {
                    if (nextNode >= 512) break;
                    slot = static_cast<int16_t>(-nextNode);
                    node = nextNode++;
                } else if (slot < 0) {
                    node = -slot;
                } else {
                    break;
                }
            }
        }
    }
}

// By the next kJpegFastBits bits, each AC code that fits with its extra
// bits, as value << 16 | bits used << 8 | run. The end of the block counts
// as a run of 128 (past any position, told apart from a run that
// overflows), 16 zeros as a run of 15 onto a zero; 0 sends the decoder the
// long way.
void BuildFastAc(JpegHuffLookup* lk) {
    for (int idx = 0; idx < (1 << kJpegFastBits); ++idx) {
        lk->fastAc[idx] = 0;
        int top = idx >> (kJpegFastBits - 8);
        int sym = lk->look[top];
        if (sym < 0) continue;
        int len = lk->length[top];
        int run = sym >> 4;
        int size = sym & 15;
        if (size == 0) {
            lk->fastAc[idx] = (len << 8) + (run == 15 ? 15 : 128);
            continue;
        }
        if (len + size > kJpegFastBits) continue;
        uint32_t extra = (static_cast<uint32_t>(idx) >> (kJpegFastBits - len - size)) & ((1u << size) - 1);
        int value = Extend(extra, size);
        lk->fastAc[idx] = static_cast<int32_t>(static_cast<uint32_t>(value) << 16) + ((len + size) << 8) + run;
    }
}

struct LongCode {
    BitState b;
    int symbol;
};

// Codes longer than 8 bits: the tree below the first 8, walked bit by bit
// through the next 8 (the reader always holds 17), which are then taken
// with the first 8 at once, as many as the walk used: the reader takes in
// the same bytes as it would a bit at a time.
JPEG_INLINE LongCode DecodeLong(JpegDecoder* d, BitState b, const JpegHuffLookup* lk, int v) {
    uint32_t bits = Peek(b, 16);
    int node = -v;
    int symbol = 0;
    int used = 16;
    for (int depth = 0; depth < 8; ++depth) {
        v = lk->tree[2 * node + ((bits >> (7 - depth)) & 1)];
        if (v >= 0 || v == kTreeEmpty) {
            symbol = v >= 0 ? v : 0;
            used = 9 + depth;
            break;
        }
        node = -v;
    }
    Consume(d, b, used);
    return {b, symbol};
}

JPEG_INLINE int DecodeHuff(JpegDecoder* d, BitState& b, const JpegHuffLookup* lk) {
    uint32_t idx = Peek(b, 8);
    int v = lk->look[idx];
    if (v >= 0) {
        Consume(d, b, lk->length[idx]);
        return v;
    }
    LongCode c = DecodeLong(d, b, lk, v);
    b = c.b;
    return c.symbol;
}

// ---- inverse DCT ------------------------------------------------------------------

inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// One 8-point pass; out gets the eight undescaled results (13-bit fixed
// point). Unsigned arithmetic gives the bits of 32-bit integer arithmetic
// and stays defined when corrupt coefficients overflow it.
template <typename Store>
inline void Idct1D(uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4, uint32_t d5,
                   uint32_t d6, uint32_t d7, Store store) {
    // Even part
    uint32_t z1 = (d2 + d6) * 4433u;
    uint32_t t2 = z1 - d6 * 15137u;
    uint32_t t3 = z1 + d2 * 6270u;
    uint32_t t0 = (d0 + d4) << 13;
    uint32_t t1 = (d0 - d4) << 13;
    uint32_t e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
    // Odd part
    uint32_t y1 = d7 + d1, y2 = d5 + d3, y3 = d7 + d3, y4 = d5 + d1;
    uint32_t y5 = (y3 + y4) * 9633u;
    y1 *= 0u - 7373u;
    y2 *= 0u - 20995u;
    y3 = y3 * (0u - 16069u) + y5;
    y4 = y4 * (0u - 3196u) + y5;
    uint32_t a0 = d7 * 2446u + y1 + y3;
    uint32_t a1 = d5 * 16819u + y2 + y4;
    uint32_t a2 = d3 * 25172u + y2 + y3;
    uint32_t a3 = d1 * 12299u + y1 + y4;
    store(0, e10 + a3);
    store(7, e10 - a3);
    store(1, e11 + a2);
    store(6, e11 - a2);
    store(2, e12 + a1);
    store(5, e12 - a1);
    store(3, e13 + a0);
    store(4, e13 - a0);
}

inline int32_t Descale(uint32_t v, uint32_t round, int bits) {
    return static_cast<int32_t>(v + round) >> bits;
}

// The pass with only the first n inputs possibly non-zero: the others are
// zero constants, which drop out of the arithmetic without changing a bit.
template <int n, typename Load, typename Store>
inline void IdctFirst(Load in, Store store) {
    auto at = [&](int i) { return i < n ? static_cast<uint32_t>(in(i)) : 0u; };
    Idct1D(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), store);
}

template <int n>
inline void RowPass(const int16_t* s, int32_t* w) {
    IdctFirst<n>([s](int i) { return s[i]; }, [w](int i, uint32_t v) { w[i] = Descale(v, 1024u, 11); });
}

// Column c of the workspace, whose rows from n on are all zero. Adding
// 2^31 before the unsigned shift gives the signed descaled result + 8192,
// the table's index, with no sign extension.
template <int n>
inline void ColumnPass(const int32_t* w, uint8_t* col, const uint8_t* sample) {
    IdctFirst<n>([w](int i) { return w[8 * i]; },
                 [col, sample](int r, uint32_t v) { col[8 * r] = sample[(v + 131072u + 0x80000000u) >> 18]; });
}

// Every column of the workspace, whose rows from n on are all zero.
template <int n>
void Columns(const int32_t* ws, uint8_t* block, const uint8_t* sample) {
    for (int c = 0; c < 8; ++c) {
        const int32_t* w = ws + c;
        int32_t ac = w[8];
        if (n > 2) ac |= w[16] | w[24];
        if (n > 4) ac |= w[32] | w[40] | w[48] | w[56];
        if (ac == 0) {
            uint8_t v = Clamp255(Descale(static_cast<uint32_t>(w[0]), 16u, 5) + 128);
            for (int r = 0; r < 8; ++r) block[8 * r + c] = v;
        } else {
            ColumnPass<n>(w, block + c, sample);
        }
    }
}

#if defined(__SSE2__)
// The same transform on eight lines at once, in SSE2: 16-bit inputs and
// constants, products summed in pairs into exact 32-bit results
// (_mm_madd_epi16). Every output above is a sum of products of the inputs
// with fixed integers, worked out in 32-bit arithmetic that wraps; written
// as one sum per output, with the constants combined, it is the same sum
// modulo 2^32, and the pairs never overflow (|input| <= 32768 and every
// combined constant is below 11364, so a pair stays below 2^31). So the
// bits are those of Idct1D wherever the inputs fit 16 bits.
namespace simd {

// f(0), f(1), ..., f(n - 1), written out: the compiler then keeps arrays
// indexed by the step in registers.
template <typename F, int... i>
JPEG_INLINE void UnrollSteps(F&& f, std::integer_sequence<int, i...>) {
    (f(std::integral_constant<int, i>{}), ...);
}
template <int n, typename F>
JPEG_INLINE void Unroll(F&& f) {
    UnrollSteps(f, std::make_integer_sequence<int, n>{});
}

inline __m128i Pair(int16_t a, int16_t b) {
    return _mm_set_epi16(b, a, b, a, b, a, b, a);
}

// One pass over four lines, given its inputs interleaved in pairs, (d0,
// d4), (d2, d6), (d1, d3) and (d5, d7), a line's two inputs side by side;
// out[i] gets result i of each line, undescaled, in 32 bits.
JPEG_INLINE void Pass4(__m128i p04, __m128i p26, __m128i p13, __m128i p57, __m128i out[8]) {
    // Even part: t2 = d2 * 4433 + d6 * (4433 - 15137), t3 = d2 * (4433 +
    // 6270) + d6 * 4433, t0/t1 = (d0 +/- d4) * 8192.
    __m128i t2 = _mm_madd_epi16(p26, Pair(4433, 4433 - 15137));
    __m128i t3 = _mm_madd_epi16(p26, Pair(4433 + 6270, 4433));
    __m128i t0 = _mm_madd_epi16(p04, Pair(8192, 8192));
    __m128i t1 = _mm_madd_epi16(p04, Pair(8192, -8192));
    __m128i e10 = _mm_add_epi32(t0, t3), e13 = _mm_sub_epi32(t0, t3);
    __m128i e11 = _mm_add_epi32(t1, t2), e12 = _mm_sub_epi32(t1, t2);
    // Odd part, each result by (d1, d3) and (d5, d7); with y5 = (d1 + d3 +
    // d5 + d7) * 9633:
    //   a0 = d7 * (2446 - 7373 - 16069) + d1 * -7373 + d3 * -16069 + y5
    //   a1 = d5 * (16819 - 20995 - 3196) + d3 * -20995 + d1 * -3196 + y5
    //   a2 = d3 * (25172 - 20995 - 16069) + d5 * -20995 + d7 * -16069 + y5
    //   a3 = d1 * (12299 - 7373 - 3196) + d7 * -7373 + d5 * -3196 + y5
    constexpr int y5 = 9633;
    __m128i a0 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(-7373 + y5, -16069 + y5)),
                               _mm_madd_epi16(p57, Pair(y5, 2446 - 7373 - 16069 + y5)));
    __m128i a1 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(-3196 + y5, -20995 + y5)),
                               _mm_madd_epi16(p57, Pair(16819 - 20995 - 3196 + y5, y5)));
    __m128i a2 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(y5, 25172 - 20995 - 16069 + y5)),
                               _mm_madd_epi16(p57, Pair(-20995 + y5, -16069 + y5)));
    __m128i a3 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(12299 - 7373 - 3196 + y5, y5)),
                               _mm_madd_epi16(p57, Pair(-3196 + y5, -7373 + y5)));
    out[0] = _mm_add_epi32(e10, a3);
    out[7] = _mm_sub_epi32(e10, a3);
    out[1] = _mm_add_epi32(e11, a2);
    out[6] = _mm_sub_epi32(e11, a2);
    out[2] = _mm_add_epi32(e12, a1);
    out[5] = _mm_sub_epi32(e12, a1);
    out[3] = _mm_add_epi32(e13, a0);
    out[4] = _mm_sub_epi32(e13, a0);
}

// Half of the row pass: rows 0-3 (lo) or 4-7 of the turned block, whose
// line j holds coefficient j of each row. Gives the results descaled, as
// 16 bits, and turned back to rows: out[r] is columns 0-3 of row r (low
// half) and 4-7 (high half), for the four rows. outside gathers, in bits
// 16-31 of its lanes, whether a result missed the 16 bits.
template <bool lo>
JPEG_INLINE void RowHalf(const int16_t* in, __m128i out[4], __m128i& outside) {
    auto line = [in](int j) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * j)); };
    auto pairs = [&](int a, int b) {
        return lo ? _mm_unpacklo_epi16(line(a), line(b)) : _mm_unpackhi_epi16(line(a), line(b));
    };
    __m128i w[8];
    Pass4(pairs(0, 4), pairs(2, 6), pairs(1, 3), pairs(5, 7), w);
    const __m128i round = _mm_set1_epi32(1024);
    const __m128i bias = _mm_set1_epi32(0x8000);
    Unroll<8>([&](auto i) {
        w[i] = _mm_srai_epi32(_mm_add_epi32(w[i], round), 11);
        // v + 0x8000 is in 0..0xFFFF exactly when v fits 16 bits.
        outside = _mm_or_si128(outside, _mm_add_epi32(w[i], bias));
    });
    // c01 = results 0 and 1 of the four rows, and so on; then turned so
    // that each vector holds two rows.
    __m128i c01 = _mm_packs_epi32(w[0], w[1]), c23 = _mm_packs_epi32(w[2], w[3]);
    __m128i c45 = _mm_packs_epi32(w[4], w[5]), c67 = _mm_packs_epi32(w[6], w[7]);
    __m128i u0 = _mm_unpacklo_epi16(c01, c23), u1 = _mm_unpackhi_epi16(c01, c23);
    __m128i u2 = _mm_unpacklo_epi16(c45, c67), u3 = _mm_unpackhi_epi16(c45, c67);
    __m128i v0 = _mm_unpacklo_epi16(u0, u1), v1 = _mm_unpackhi_epi16(u0, u1);  // rows 0, 1 / 2, 3: columns 0-3
    __m128i v2 = _mm_unpacklo_epi16(u2, u3), v3 = _mm_unpackhi_epi16(u2, u3);  // the same, columns 4-7
    out[0] = _mm_unpacklo_epi64(v0, v2);
    out[1] = _mm_unpackhi_epi64(v0, v2);
    out[2] = _mm_unpacklo_epi64(v1, v3);
    out[3] = _mm_unpackhi_epi64(v1, v3);
}

// Half of the column pass: columns 0-3 (lo) or 4-7 of the workspace rows.
// Gives output rows k and k + 1 side by side in out[k / 2], columns 0-3
// (or 4-7) of row k in the low half; the descaled results lie within
// +/-8192, so the 16-bit packing is exact.
template <bool lo>
JPEG_INLINE void ColumnHalf(const __m128i rows[8], __m128i out[4]) {
    auto pairs = [rows](int a, int b) {
        return lo ? _mm_unpacklo_epi16(rows[a], rows[b]) : _mm_unpackhi_epi16(rows[a], rows[b]);
    };
    __m128i w[8];
    Pass4(pairs(0, 4), pairs(2, 6), pairs(1, 3), pairs(5, 7), w);
    const __m128i round = _mm_set1_epi32(131072);
    Unroll<4>([&](auto h) {
        out[h] = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(w[2 * h], round), 18),
                                 _mm_srai_epi32(_mm_add_epi32(w[2 * h + 1], round), 18));
    });
}

// An 8 x 8 block of 16-bit values turned over: out[j] gets element j of
// every in[i].
inline void Transpose(const __m128i in[8], __m128i out[8]) {
    __m128i a0 = _mm_unpacklo_epi16(in[0], in[1]), a1 = _mm_unpackhi_epi16(in[0], in[1]);
    __m128i a2 = _mm_unpacklo_epi16(in[2], in[3]), a3 = _mm_unpackhi_epi16(in[2], in[3]);
    __m128i a4 = _mm_unpacklo_epi16(in[4], in[5]), a5 = _mm_unpackhi_epi16(in[4], in[5]);
    __m128i a6 = _mm_unpacklo_epi16(in[6], in[7]), a7 = _mm_unpackhi_epi16(in[6], in[7]);
    __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    out[0] = _mm_unpacklo_epi64(b0, b4);
    out[1] = _mm_unpackhi_epi64(b0, b4);
    out[2] = _mm_unpacklo_epi64(b1, b5);
    out[3] = _mm_unpackhi_epi64(b1, b5);
    out[4] = _mm_unpacklo_epi64(b2, b6);
    out[5] = _mm_unpackhi_epi64(b2, b6);
    out[6] = _mm_unpacklo_epi64(b3, b7);
    out[7] = _mm_unpackhi_epi64(b3, b7);
}

// The whole block, kept turned over, both passes, when every row result
// fits 16 bits (so the column pass can take them as 16-bit inputs); then
// the coefficients are cleared for the next block and the samples written.
// Otherwise false, with nothing touched. With row results in 16 bits the
// column pass's short form for a column without AC terms, (DC + 16) >> 5,
// is what the full pass gives too, so every column goes the one way.
// rowMask has a bit for each row that may hold a non-zero coefficient;
// rows 4-7 without any give zero results.
inline bool InverseDct(int16_t* in, uint32_t rowMask, uint8_t* out, int stride) {
    __m128i rows[8];
    __m128i outside = _mm_setzero_si128();
    RowHalf<true>(in, rows, outside);
    if ((rowMask & 0xF0) != 0) {
        RowHalf<false>(in, rows + 4, outside);
    } else {
        rows[4] = rows[5] = rows[6] = rows[7] = _mm_setzero_si128();
    }
    outside = _mm_srli_epi32(outside, 16);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(outside, _mm_setzero_si128())) != 0xFFFF) return false;
    const __m128i zero = _mm_setzero_si128();
    for (int r = 0; r < 8; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(in + 8 * r), zero);
    // rows[r]: columns 0-3 of row r, then 4-7.
    __m128i left[4], right[4];
    ColumnHalf<true>(rows, left);
    ColumnHalf<false>(rows, right);
    const __m128i offset = _mm_set1_epi16(128);
    Unroll<4>([&](auto h) {
        // The byte packing is the clamp to 0..255; its bytes come as row 2h
        // left, row 2h + 1 left, row 2h right, row 2h + 1 right.
        __m128i bytes = _mm_packus_epi16(_mm_add_epi16(left[h], offset), _mm_add_epi16(right[h], offset));
        bytes = _mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * h * stride), bytes);
        _mm_storeh_pd(reinterpret_cast<double*>(out + (2 * h + 1) * stride), _mm_castsi128_pd(bytes));
    });
    return true;
}
}  // namespace simd
#endif

// The plain transform, on a block kept row by row: rows first (descaled by
// 11 bits), then columns (by 18 bits, +128, clamped). masks has a bit for
// each row (bits 0-7) and each column (bits 8-15) that may hold a non-zero
// coefficient; the coefficients are left zero for the next block. sample
// is the column pass's clamp table.
void PlainInverseDct(int16_t* in, uint32_t masks, uint8_t* out, int stride, const uint8_t* sample) {
    if (masks == 0x101) {  // nothing but the DC term
        uint8_t v = Clamp255(((in[0] * 4 + 16) >> 5) + 128);
        in[0] = 0;
        for (int r = 0; r < 8; ++r) std::memset(out + r * stride, v, 8);
        return;
    }
    uint32_t rowMask = masks & 0xFF, colMask = masks >> 8;
    // The column pass reads rows 0..rows-1 only.
    int rows = rowMask < 2 ? 1 : rowMask < 4 ? 2 : rowMask < 16 ? 4 : 8;
    int32_t ws[64];
    for (int r = 0; r < rows; ++r) {
        int16_t* s = in + 8 * r;
        int32_t* w = ws + 8 * r;
        if (!(rowMask & (1u << r))) {
            for (int i = 0; i < 8; ++i) w[i] = 0;
            continue;
        }
        uint64_t high;
        std::memcpy(&high, s + 4, sizeof high);
        if ((s[1] | s[2] | s[3]) == 0 && high == 0) {
            int32_t v = s[0] * 4;
            for (int i = 0; i < 8; ++i) w[i] = v;
        } else if (colMask < 4) {
            RowPass<2>(s, w);
        } else if (colMask < 16) {
            RowPass<4>(s, w);
        } else {
            RowPass<8>(s, w);
        }
        std::memset(s, 0, 8 * sizeof *s);
    }
    uint8_t block[64];
    if (rows == 1) {
        for (int c = 0; c < 8; ++c) block[c] = Clamp255(Descale(static_cast<uint32_t>(ws[c]), 16u, 5) + 128);
        for (int r = 0; r < 8; ++r) std::memcpy(out + r * stride, block, 8);
        return;
    }
    if (rows == 2) Columns<2>(ws, block, sample);
    else if (rows == 4) Columns<4>(ws, block, sample);
    else Columns<8>(ws, block, sample);
    for (int r = 0; r < 8; ++r) std::memcpy(out + r * stride, block + 8 * r, 8);
}

// The block as the decoder keeps it (see kBlockTurned): the SSE2 transform
// where it applies (anything past the first row, row results in 16 bits),
// else the plain one, on the block turned back where it was kept turned.
void InverseDct(int16_t* in, uint32_t masks, uint8_t* out, int stride, const uint8_t* sample) {
#if defined(__SSE2__)
    if (masks == 0x101) {  // the DC term sits in place either way
        PlainInverseDct(in, masks, out, stride, sample);
        return;
    }
    if ((masks & 0xFE) != 0 && simd::InverseDct(in, masks & 0xFF, out, stride)) return;
    __m128i lines[8], rows[8];
    for (int j = 0; j < 8; ++j) {
        lines[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(in + 8 * j), _mm_setzero_si128());
    }
    simd::Transpose(lines, rows);
    alignas(16) int16_t plain[64];
    for (int r = 0; r < 8; ++r) _mm_store_si128(reinterpret_cast<__m128i*>(plain + 8 * r), rows[r]);
    PlainInverseDct(plain, masks, out, stride, sample);
#else
    PlainInverseDct(in, masks, out, stride, sample);
#endif
}

// ---- entropy decoding ---------------------------------------------------------------

bool ProcessRestart(JpegDecoder* d) {
    int i = 0;
    int c = 0;
    for (; i < 1536; ++i) {
        c = GetByte(d);
        if (c == 0xFF) break;
    }
    if (i == 1536 || d->error != 0) {
        SetError(d, -228);
        return false;
    }
    do {
        c = GetByte(d);
    } while (c == 0xFF && d->error == 0);
    if (c != M_RST0 + d->nextRestart) {
        SetError(d, -228);
        return false;
    }
    d->nextRestart = (d->nextRestart + 1) & 7;
    for (int k = 0; k < 4; ++k) d->dcPred[k] = 0;
    d->eobRun = 0;
    d->restartsLeft = d->restartInterval;
    PrimeBits(d);
    return true;
}

// For each zig-zag index k, the natural rows (bits 0-7) and columns (bits
// 8-15) of the indices 0..k: where a block whose last coefficient is at k
// can hold non-zero terms.
struct ExtentTable {
    uint16_t bits[64];
    constexpr ExtentTable() : bits() {
        uint32_t m = 0;
        for (int k = 0; k < 64; ++k) {
            m |= 1u << (kZigZag[k] >> 3) | 256u << (kZigZag[k] & 7);
            bits[k] = static_cast<uint16_t>(m);
        }
    }
};
constexpr ExtentTable kExtent;

// One block: its coefficients, dequantised, then the IDCT into out. The bit
// state is taken in and handed back, so it lives in registers inside.
JPEG_NOINLINE bool DecodeBlock(JpegDecoder* d, BitState* state, int comp, uint8_t* out, int stride,
                                 const uint8_t* sample) {
    BitState b = *state;
    const JpegHuffLookup* dc = d->huff[d->compDc[comp]].lookup;
    const JpegHuffLookup* ac = d->huff[d->compAc[comp]].lookup;
    const int16_t* q = d->quant[d->compQuant[comp]];
    const uint32_t* qAt = d->quantAt[d->compQuant[comp]];
    int16_t* coef = d->coefs;

    int s = DecodeHuff(d, b, dc);
    int diff = 0;
    if (s != 0) {
        if (s > 15) s = 15;  // beyond any 8-bit difference; keeps the reader sane
        diff = Extend(GetBits(d, b, s), s);
    }
    int32_t pred = static_cast<int32_t>(static_cast<uint32_t>(d->dcPred[comp]) + static_cast<uint32_t>(diff));
    d->dcPred[comp] = pred;
    coef[0] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(pred) * q[0]));
    // k is the next zig-zag index; every index written is below it. The
    // fast path stops at index 63 itself, so it needs no test of k after
    // each coefficient.
    uint32_t k = 1;
    bool ok = true;
    const int32_t* fast = ac->fastAc;
    for (;;) {
        int32_t e = fast[Peek(b, kJpegFastBits)];
        if (e != 0) {
            uint32_t next = k + (e & 0xFF);
            if (next >= 63) {
                if (next == 63) {
                    Consume(d, b, (e >> 8) & 15);
                    uint32_t at = qAt[63];
                    coef[at >> 16] = static_cast<int16_t>(static_cast<uint16_t>((e >> 16) * static_cast<int16_t>(at)));
                    k = 64;
                } else if (next < 128) {
                    ok = false;
                } else {
                    Consume(d, b, (e >> 8) & 15);  // end of block
                }
                break;
            }
            Consume(d, b, (e >> 8) & 15);
            uint32_t at = qAt[next];
            coef[at >> 16] = static_cast<int16_t>(static_cast<uint16_t>((e >> 16) * static_cast<int16_t>(at)));
            k = next + 1;
            continue;
        }
        int sym = DecodeHuff(d, b, ac);
        uint32_t run = static_cast<uint32_t>(sym) >> 4;
        int size = sym & 15;
        if (size != 0) {
            k += run;
            if (k > 63) {
                ok = false;
                break;
            }
            int v = Extend(GetBits(d, b, size), size);
            coef[kStoreAt.at[k]] = static_cast<int16_t>(static_cast<uint16_t>(v * q[k]));
            if (++k == 64) break;
        } else if (run == 15) {
            if (k + 16 > 64) {
                ok = false;
                break;
            }
            k += 16;
            if (k == 64) break;
        } else {
            break;
        }
    }
    uint32_t last = k - 1;
    *state = b;
    if (ok) {
        InverseDct(coef, kExtent.bits[last], out, stride, sample);
    } else {
        std::memset(coef, 0, 64 * sizeof *coef);
        SetError(d, -227);
    }
    return ok;
}

bool DecodeMcuRow(JpegDecoder* d) {
    const uint8_t* sample = SharedTables().sample;
    BitState b = LoadBits(d);
    for (int m = 0; m < d->mcusPerRow; ++m) {
        if (d->restartInterval != 0) {
            if (d->restartsLeft == 0) {
                SaveBits(d, b);
                if (!ProcessRestart(d)) return false;
                b = LoadBits(d);
            }
            --d->restartsLeft;
        }
        for (int k = 0; k < d->blocksPerMcu; ++k) {
            int comp = d->blockComp[k];
            int stride = d->planeStride[comp];
            int mcuX = m * (comp == 0 ? d->mcuWidth : 8);
            uint8_t* out = d->plane[comp] + d->blockY[k] * stride + mcuX + d->blockX[k];
            if (!DecodeBlock(d, &b, comp, out, stride, sample)) {
                SaveBits(d, b);
                return false;
            }
        }
        if (d->error != 0) {
            SaveBits(d, b);
            return false;
        }
    }
    SaveBits(d, b);
    return true;
}

// Reads on to the end-of-image marker; what trails the image is not ours.
void ReadTrailer(JpegDecoder* d) {
    for (;;) {
        int c = NextMarker(d);
        if (c == M_EOI || d->error != 0) return;
        if ((c >= M_RST0 && c <= M_RST7) || c == M_TEM || c == M_SOI) continue;
        int length = GetWord(d);
        if (length < 2) continue;
        SkipBytes(d, length - 2);
    }
}

void ConvertRow(JpegDecoder* d, int r) {
    if (d->scanType == JpegGrey) return;
    const uint8_t* y = d->plane[0] + r * d->planeStride[0];
    int cr = (d->scanType == JpegYH1V2 || d->scanType == JpegYH2V2) ? r >> 1 : r;
    const uint8_t* cbp = d->plane[1] + cr * d->planeStride[1];
    const uint8_t* crp = d->plane[2] + cr * d->planeStride[2];
    uint8_t* out = d->rowBuf;
    const Tables& t = SharedTables();
    const uint8_t* cl = t.clamp + 384;
    // Chroma covers one pixel or, replicated, two: its three offsets are
    // worked out once for the pixels it covers.
    int span = (d->scanType == JpegYH2V1 || d->scanType == JpegYH2V2) ? 2 : 1;
    int n = (d->width + span - 1) / span;
    for (int i = 0; i < n; ++i) {
        int b = cbp[i], c = crp[i];
        int dr = t.crR[c];
        int dg = (t.cbG[b] + t.crG[c]) >> 16;
        int db = t.cbB[b];
        for (int k = 0; k < span; ++k, out += 4) {
            int yy = y[i * span + k];
            out[0] = cl[yy + dr];
            out[1] = cl[yy + dg];
            out[2] = cl[yy + db];
        }
    }
}

// Pixels of `rows` rows (1 or 2, sharing their chroma row) with chroma
// covering `span` pixels, straight into 16-bit pixels: the clamp and the
// cut to 5 bits are in the tables, so a pixel is three lookups.
#if defined(__SSE2__)
namespace simd {

// The three chroma offsets of eight chroma samples, as the tables have
// them, in 16-bit lanes: Cr->R = (91882 k + 32768) >> 16, Cb->B = (116130 k
// + 32768) >> 16 and Cb->G + Cr->G = (-22554 kb - 46802 kc + 32768) >> 16,
// with k = sample - 128. A multiplier past 16 bits is split into whole
// multiples of 65536, which come out of the shift unchanged (91882 =
// 65536 + 26346, 116130 = 131072 - 14942, -46802 = -65536 + 18734), and
// 32768 goes in as 2 x 16384; the rest are exact 32-bit products.
struct Chroma {
    __m128i r, g, b;
};

inline __m128i Shift16(__m128i pairsLo, __m128i pairsHi, __m128i c) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(pairsLo, c), 16), _mm_srai_epi32(_mm_madd_epi16(pairsHi, c), 16));
}

inline Chroma ChromaOffsets(const uint8_t* cb, const uint8_t* cr) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i two = _mm_set1_epi16(2);
    __m128i kb = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb)), zero), centre);
    __m128i kc = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr)), zero), centre);
    __m128i c2lo = _mm_unpacklo_epi16(kc, two), c2hi = _mm_unpackhi_epi16(kc, two);
    __m128i b2lo = _mm_unpacklo_epi16(kb, two), b2hi = _mm_unpackhi_epi16(kb, two);
    __m128i bclo = _mm_unpacklo_epi16(kb, kc), bchi = _mm_unpackhi_epi16(kb, kc);
    Chroma o;
    o.r = _mm_add_epi16(kc, Shift16(c2lo, c2hi, Pair(26346, 16384)));
    o.b = _mm_add_epi16(_mm_add_epi16(kb, kb), Shift16(b2lo, b2hi, Pair(-14942, 16384)));
    const __m128i half = _mm_set1_epi32(32768);
    __m128i glo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(bclo, Pair(-22554, 18734)), half), 16);
    __m128i ghi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(bchi, Pair(-22554, 18734)), half), 16);
    o.g = _mm_sub_epi16(_mm_packs_epi32(glo, ghi), kc);
    return o;
}

// Sixteen pixels of one row from their Y bytes and the offsets of pixels
// 0-7 (lo) and 8-15 (hi). Y + offset lies within -384..639, so the byte
// packing is the clamp to 0..255; then each channel is cut to 5 bits and
// put in place, a byte of the pixels at a time: the high byte is red's top
// five bits over green's top three, the low byte green's next two over
// blue's top five.
inline void Pixels16(const uint8_t* y, const Chroma& lo, const Chroma& hi, uint16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    __m128i ylo = _mm_unpacklo_epi8(v, zero), yhi = _mm_unpackhi_epi8(v, zero);
    __m128i r = _mm_packus_epi16(_mm_add_epi16(ylo, lo.r), _mm_add_epi16(yhi, hi.r));
    __m128i g = _mm_packus_epi16(_mm_add_epi16(ylo, lo.g), _mm_add_epi16(yhi, hi.g));
    __m128i b = _mm_packus_epi16(_mm_add_epi16(ylo, lo.b), _mm_add_epi16(yhi, hi.b));
    const __m128i top5 = _mm_set1_epi8(static_cast<char>(0xF8));
    g = _mm_and_si128(g, top5);
    __m128i high = _mm_or_si128(_mm_and_si128(r, top5), _mm_and_si128(_mm_srli_epi16(g, 5), _mm_set1_epi8(0x07)));
    __m128i low = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(g, 3), _mm_set1_epi8(static_cast<char>(0xC0))),
                               _mm_and_si128(_mm_srli_epi16(b, 3), _mm_set1_epi8(0x1F)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(low, high));
}

// Every whole run of sixteen pixels of the row (or two rows); returns how
// many pixels were done.
template <int rows, int span>
int ConvertPixels(const uint8_t* y, int yStride, const uint8_t* cbp, const uint8_t* crp, int width, uint16_t* out) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        Chroma lo, hi;
        if (span == 2) {
            Chroma c = ChromaOffsets(cbp + x / 2, crp + x / 2);
            lo = Chroma{_mm_unpacklo_epi16(c.r, c.r), _mm_unpacklo_epi16(c.g, c.g), _mm_unpacklo_epi16(c.b, c.b)};
            hi = Chroma{_mm_unpackhi_epi16(c.r, c.r), _mm_unpackhi_epi16(c.g, c.g), _mm_unpackhi_epi16(c.b, c.b)};
        } else {
            lo = ChromaOffsets(cbp + x, crp + x);
            hi = ChromaOffsets(cbp + x + 8, crp + x + 8);
        }
        Pixels16(y + x, lo, hi, out + x);
        if (rows == 2) Pixels16(y + yStride + x, lo, hi, out + width + x);
    }
    return x;
}
}  // namespace simd
#endif

template <int rows, int span>
void ConvertPixels(const uint8_t* y, int yStride, const uint8_t* cbp, const uint8_t* crp, int width, uint16_t* out) {
    const Tables& t = SharedTables();
    const uint16_t* red = t.red + 384;
    const uint16_t* green = t.green + 384;
    const uint16_t* blue = t.blue + 384;
    int whole = width / span;  // chroma samples whose every pixel is in the row
    int start = 0;
#if defined(__SSE2__)
    start = simd::ConvertPixels<rows, span>(y, yStride, cbp, crp, width, out) / span;
#endif
    for (int i = start; i < whole; ++i) {
        int b = cbp[i], c = crp[i];
        const uint16_t* pr = t.redFor[c];
        const uint16_t* pg = t.green + ((t.cbGreen[b] + static_cast<uint32_t>(t.crG[c])) >> 16);
        const uint16_t* pb = t.blueFor[b];
        const uint8_t* ya = y + i * span;
        uint16_t* oa = out + i * span;
        int v = ya[0];
        oa[0] = static_cast<uint16_t>(pr[v] | pg[v] | pb[v]);
        if (span == 2) {
            v = ya[1];
            oa[1] = static_cast<uint16_t>(pr[v] | pg[v] | pb[v]);
        }
        if (rows == 2) {
            v = ya[yStride];
            oa[width] = static_cast<uint16_t>(pr[v] | pg[v] | pb[v]);
            if (span == 2) {
                v = ya[yStride + 1];
                oa[width + 1] = static_cast<uint16_t>(pr[v] | pg[v] | pb[v]);
            }
        }
    }
    if (span == 2 && (width & 1) != 0) {  // the last chroma sample covers one pixel
        int i = whole;
        int b = cbp[i], c = crp[i];
        int dg = (t.cbG[b] + t.crG[c]) >> 16;
        for (int r = 0; r < rows; ++r) {
            int v = y[r * yStride + 2 * i];
            out[r * width + 2 * i] = static_cast<uint16_t>(red[v + t.crR[c]] | green[v + dg] | blue[v + t.cbB[b]]);
        }
    }
}

void GreyPixels(const uint8_t* y, int width, uint16_t* out) {
    const Tables& t = SharedTables();
    for (int x = 0; x < width; ++x) {
        int v = y[x] + 384;
        out[x] = static_cast<uint16_t>(t.red[v] | t.green[v] | t.blue[v]);
    }
}

}  // namespace

// ---- row decoder interface ---------------------------------------------------------

void JpegInitialise(JpegDecoder* d, JpegFileSource* source, int context) {
    d->source = source;
    d->context = context;
    d->inPtr = d->inBuf;
    FindSoi(d);
    if (d->error != 0) return;
    int c = ProcessMarkers(d);
    if (d->error != 0) return;
    if (c == M_SOF2) {
        d->progressive = true;
    } else if (c == M_SOF9) {
        SetError(d, -215);
        return;
    } else if (c != M_SOF0 && c != M_SOF1) {
        SetError(d, -218);
        return;
    }
    ReadSof(d);
}

int JpegBegin(JpegDecoder* d) {
    if (d->error != 0) return -1;
    if (d->begun) return 0;
    if (d->progressive) {  // no progressive scan decoding
        SetError(d, -218);
        return -1;
    }
    if (d->componentCount == 1) {
        d->scanType = JpegGrey;
        d->mcuWidth = d->mcuHeight = 8;
        d->blocksPerMcu = 1;
    } else if (d->componentCount == 3) {
        if (d->compH[1] != 1 || d->compV[1] != 1 || d->compH[2] != 1 || d->compV[2] != 1) {
            SetError(d, -226);
            return -1;
        }
        int h = d->compH[0], v = d->compV[0];
        if (h == 1 && v == 1) d->scanType = JpegYH1V1;
        else if (h == 2 && v == 1) d->scanType = JpegYH2V1;
        else if (h == 1 && v == 2) d->scanType = JpegYH1V2;
        else if (h == 2 && v == 2) d->scanType = JpegYH2V2;
        else {
            SetError(d, -226);
            return -1;
        }
        d->mcuWidth = 8 * h;
        d->mcuHeight = 8 * v;
        d->blocksPerMcu = h * v + 2;
    } else {
        SetError(d, -225);
        return -1;
    }
    int lumaBlocks = d->blocksPerMcu - (d->componentCount == 3 ? 2 : 0);
    for (int b = 0; b < lumaBlocks; ++b) {
        d->blockComp[b] = 0;
        d->blockX[b] = (b % (d->mcuWidth / 8)) * 8;
        d->blockY[b] = (b / (d->mcuWidth / 8)) * 8;
    }
    if (d->componentCount == 3) {
        d->blockComp[lumaBlocks] = 1;
        d->blockComp[lumaBlocks + 1] = 2;
    }

    d->mcusPerRow = (d->width + d->mcuWidth - 1) / d->mcuWidth;
    d->mcuRows = (d->height + d->mcuHeight - 1) / d->mcuHeight;
    if (d->mcusPerRow * d->blocksPerMcu > kJpegMaxBlocksPerMcuRow) {
        SetError(d, -229);
        return -1;
    }
    d->bytesPerPixel = d->componentCount == 3 ? 4 : 1;
    d->rowBytes = d->width * d->bytesPerPixel;
    int paddedWidth = (d->width + 15) & ~15;
    d->rowBuf = static_cast<uint8_t*>(DecAlloc(d, static_cast<size_t>(paddedWidth) * d->bytesPerPixel));
    d->planeStride[0] = d->mcusPerRow * d->mcuWidth;
    d->plane[0] = static_cast<uint8_t*>(DecAlloc(d, static_cast<size_t>(d->planeStride[0]) * d->mcuHeight));
    if (d->componentCount == 3) {
        for (int c = 1; c < 3; ++c) {
            d->planeStride[c] = d->mcusPerRow * 8;
            d->plane[c] = static_cast<uint8_t*>(DecAlloc(d, static_cast<size_t>(d->planeStride[c]) * 8));
        }
    }
    d->coefs = static_cast<int16_t*>(DecAlloc(d, 64 * sizeof(int16_t)));
    if (d->error != 0) return -1;

    SharedTables();

    int c = ProcessMarkers(d);
    if (d->error != 0) return -1;
    if (c != M_SOS) {
        SetError(d, -216);
        return -1;
    }
    ReadSos(d);
    if (d->error != 0) return -1;
    // Blocks are decoded interleaved, so the scan must carry every
    // component of the frame.
    bool inScan[4] = {};
    for (int i = 0; i < d->scanCount; ++i) inScan[d->scanComp[i]] = true;
    for (int i = 0; i < d->componentCount; ++i) {
        if (!inScan[i]) {
            SetError(d, -212);
            return -1;
        }
    }
    for (int i = 0; i < d->componentCount; ++i) {
        if (d->compQuant[i] > 3 || d->quant[d->compQuant[i]] == nullptr) {
            SetError(d, -222);
            return -1;
        }
        if (d->compDc[i] > 3 || d->compAc[i] > 7 || !d->huff[d->compDc[i]].defined ||
            !d->huff[d->compAc[i]].defined) {
            SetError(d, -223);
            return -1;
        }
    }
    for (int slot = 0; slot < 4; ++slot) {
        if (d->quant[slot] == nullptr) continue;
        for (int k = 0; k < 64; ++k) {
            d->quantAt[slot][k] = static_cast<uint32_t>(kStoreAt.at[k]) << 16 | static_cast<uint16_t>(d->quant[slot][k]);
        }
    }
    for (int i = 0; i < 8; ++i) {
        JpegHuffTable& h = d->huff[i];
        if (!h.defined) continue;
        if (h.lookup == nullptr) {
            h.lookup = static_cast<JpegHuffLookup*>(DecAlloc(d, sizeof(JpegHuffLookup)));
            if (h.lookup == nullptr) return -1;
        }
        BuildLookup(h, h.lookup);
        if (i >= 4) BuildFastAc(h.lookup);  // AC tables only
    }
    for (int k = 0; k < 4; ++k) d->dcPred[k] = 0;
    d->eobRun = 0;
    d->restartsLeft = d->restartInterval;
    d->nextRestart = 0;
    d->mcuRowsLeft = d->mcuRows;
    d->rowsLeftInMcuRow = 0;
    d->rowsDelivered = 0;
    PrimeBits(d);
    d->begun = true;
    return d->error != 0 ? -1 : 0;
}

// Decodes the next row of MCUs once the rows of the last one are all given
// out. False (the decoder in error) when none is left or it fails to decode.
static bool HaveMcuRow(JpegDecoder* d) {
    if (d->rowsLeftInMcuRow != 0) return true;
    if (d->mcuRowsLeft == 0 || !DecodeMcuRow(d)) {
        SetError(d, -227);
        return false;
    }
    --d->mcuRowsLeft;
    d->rowsLeftInMcuRow = d->mcuHeight;
    d->rowInMcu = 0;
    return true;
}

int JpegNextRow(JpegDecoder* d, const uint8_t** row, int* rowBytes) {
    if (d->error != 0 || !d->begun) return -1;
    if (d->rowsDelivered >= d->height) return 1;
    if (!HaveMcuRow(d)) return -1;
    int r = d->rowInMcu++;
    --d->rowsLeftInMcuRow;
    ++d->rowsDelivered;
    if (d->scanType == JpegGrey) {
        *row = d->plane[0] + r * d->planeStride[0];
    } else {
        ConvertRow(d, r);
        *row = d->rowBuf;
    }
    *rowBytes = d->rowBytes;
    if (d->rowsDelivered == d->height) ReadTrailer(d);
    return d->error != 0 ? -1 : 0;
}

int JpegNextPixels(JpegDecoder* d, uint16_t* pixels, int* rows) {
    if (d->error != 0 || !d->begun) return -1;
    if (d->rowsDelivered >= d->height) return 1;
    if (!HaveMcuRow(d)) return -1;
    int r = d->rowInMcu;
    bool sharedChroma = d->scanType == JpegYH1V2 || d->scanType == JpegYH2V2;
    int n = sharedChroma && (r & 1) == 0 && d->rowsLeftInMcuRow >= 2 && d->height - d->rowsDelivered >= 2 ? 2 : 1;
    d->rowInMcu += n;
    d->rowsLeftInMcuRow -= n;
    d->rowsDelivered += n;
    const uint8_t* y = d->plane[0] + r * d->planeStride[0];
    if (d->scanType == JpegGrey) {
        GreyPixels(y, d->width, pixels);
    } else {
        int cr = sharedChroma ? r >> 1 : r;
        const uint8_t* cb = d->plane[1] + cr * d->planeStride[1];
        const uint8_t* crp = d->plane[2] + cr * d->planeStride[2];
        int stride = d->planeStride[0];
        bool wide = d->scanType == JpegYH2V1 || d->scanType == JpegYH2V2;
        if (n == 2) {
            if (wide) ConvertPixels<2, 2>(y, stride, cb, crp, d->width, pixels);
            else ConvertPixels<2, 1>(y, stride, cb, crp, d->width, pixels);
        } else {
            if (wide) ConvertPixels<1, 2>(y, stride, cb, crp, d->width, pixels);
            else ConvertPixels<1, 1>(y, stride, cb, crp, d->width, pixels);
        }
    }
    *rows = n;
    if (d->rowsDelivered == d->height) ReadTrailer(d);
    return d->error != 0 ? -1 : 0;
}

void JpegRelease(JpegDecoder* d) {
    for (int i = 0; i < d->allocCount; ++i) std::free(d->allocs[i]);
    d->allocCount = 0;
    for (auto& q : d->quant) q = nullptr;
    for (auto& h : d->huff) h.lookup = nullptr;
    d->rowBuf = nullptr;
    d->coefs = nullptr;
    for (auto& p : d->plane) p = nullptr;
    d->begun = false;
}

// ---- LoadJpg ---------------------------------------------------------------------------

bool LoadJpg(cGraphics2D* graphics, const char* name, Sprite** image) {
    FILE* file = OpenDataFile(name, "rb");
    if (file == nullptr) {
        ReportError("LoadJpg(): Unable to open file for reading.");
        return false;
    }
    auto* source = static_cast<JpegFileSource*>(TrackedAllocZeroed(sizeof(JpegFileSource)));
    auto* d = static_cast<JpegDecoder*>(TrackedAllocZeroed(sizeof(JpegDecoder)));
    Sprite* out = nullptr;
    const char* failure = nullptr;
    if (source == nullptr || d == nullptr) {
        failure = "LoadJpg() : Out of memory.";
    } else {
        source->file = file;
        JpegInitialise(d, source, graphics->context);
        if (d->error != 0) failure = "LoadJpg(): Decoder failed.";
        else if (JpegBegin(d) != 0) failure = "LoadJpg() : Decoder failed (2).";
    }
    if (failure == nullptr) {
        out = graphics->NewSprite(d->width, d->height);
        bool colour = d->componentCount == 3;
        if (out != nullptr && colour) {
            void* probe = std::malloc(static_cast<size_t>(d->width) * 3);
            if (probe == nullptr) {
                TrackedFree(out);
                out = nullptr;
            }
            std::free(probe);
        }
        if (out == nullptr) failure = "LoadJpg() : Out of memory.";
    }
    if (failure == nullptr) {
        uint16_t* dst = out->Pixels();
        const uint8_t* row;
        int rowBytes;
        bool colour = d->componentCount == 3;
        if (colour) {
            // One row, or two sharing their chroma, at a time.
            int rows = 0;
            while (JpegNextPixels(d, dst, &rows) == 0) dst += static_cast<size_t>(rows) * d->width;
        } else {
            // Grey rows are decoded but not kept: such an image stays white.
            while (JpegNextRow(d, &row, &rowBytes) == 0) {
            }
        }
        if (d->error != 0) {
            failure = "LoadJpg(): Decoder failed (3).";
            TrackedFree(out);
            out = nullptr;
        }
    }
    if (d != nullptr) JpegRelease(d);
    TrackedFree(d);
    TrackedFree(source);
    std::fclose(file);
    if (failure != nullptr) {
        ReportError(failure);
        return false;
    }
    *image = out;
    return true;
}
