// Baseline JPEG row decoder and LoadJpg, which packs its rows into a sprite.
#include "gfx2d/jpeg_decoder.h"

#include <cstdlib>
#include <cstring>

#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/tracked_memory.h"
#include "engine3d/math_lib.h"
#include "gfx2d/jpeg_row_decoder.h"

namespace {

// Natural (row-major) position of each zig-zag index.
const uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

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

inline void Refill16(JpegDecoder* d) {
    uint32_t w;
    const uint8_t* p = d->inPtr;
    if (d->inLeft >= 2 && d->pushCount == 0 && p[0] != 0xFF && p[1] != 0xFF) {
        w = static_cast<uint32_t>(p[0]) << 8 | p[1];
        d->inPtr = p + 2;
        d->inLeft -= 2;
    } else {
        uint32_t a = static_cast<uint32_t>(GetBitByte(d));
        w = a << 8 | static_cast<uint32_t>(GetBitByte(d));
    }
    d->bitBuf |= w << (16 - d->bitsLeft);
    d->bitsLeft += 16;
}

// At least 17 valid bits are kept between calls, so up to 16 can be taken.
inline void Consume(JpegDecoder* d, int n) {
    d->bitBuf <<= n;
    d->bitsLeft -= n;
    if (d->bitsLeft <= 16) Refill16(d);
}

inline uint32_t GetBits(JpegDecoder* d, int n) {  // n in 1..16
    uint32_t r = d->bitBuf >> (32 - n);
    Consume(d, n);
    return r;
}

void PrimeBits(JpegDecoder* d) {
    d->bitBuf = 0;
    d->bitsLeft = 0;
    Refill16(d);
    Refill16(d);
}

inline int Extend(uint32_t r, int s) {
    int v = static_cast<int>(r);
    return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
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

inline int DecodeHuff(JpegDecoder* d, const JpegHuffLookup* lk) {
    uint32_t idx = d->bitBuf >> 24;
    int v = lk->look[idx];
    if (v >= 0) {
        Consume(d, lk->length[idx]);
        return v;
    }
    Consume(d, 8);
    int node = -v;
    for (int depth = 0; depth < 8; ++depth) {
        int bit = static_cast<int>(d->bitBuf >> 31);
        Consume(d, 1);
        v = lk->tree[2 * node + bit];
        if (v >= 0) return v;
        if (v == kTreeEmpty) return 0;
        node = -v;
    }
    return 0;
}

// ---- inverse DCT ------------------------------------------------------------------

inline uint8_t Clamp(const JpegDecoder* d, int64_t v) {
    if (v < -384) v = -384;
    if (v > 639) v = 639;
    return d->clamp[v + 384];
}

// One 8-point pass on values in[0], in[s], ... in[7s]; out gets the eight
// undescaled results (13-bit fixed point).
inline void Idct1D(int64_t d0, int64_t d1, int64_t d2, int64_t d3, int64_t d4, int64_t d5,
                   int64_t d6, int64_t d7, int64_t* out) {
    // Even part
    int64_t z1 = (d2 + d6) * 4433;
    int64_t t2 = z1 - d6 * 15137;
    int64_t t3 = z1 + d2 * 6270;
    int64_t t0 = (d0 + d4) * 8192;
    int64_t t1 = (d0 - d4) * 8192;
    int64_t e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
    // Odd part
    int64_t a0 = d7, a1 = d5, a2 = d3, a3 = d1;
    int64_t y1 = a0 + a3, y2 = a1 + a2, y3 = a0 + a2, y4 = a1 + a3;
    int64_t y5 = (y3 + y4) * 9633;
    a0 *= 2446;
    a1 *= 16819;
    a2 *= 25172;
    a3 *= 12299;
    y1 *= -7373;
    y2 *= -20995;
    y3 = y3 * -16069 + y5;
    y4 = y4 * -3196 + y5;
    a0 += y1 + y3;
    a1 += y2 + y4;
    a2 += y2 + y3;
    a3 += y1 + y4;
    out[0] = e10 + a3;
    out[7] = e10 - a3;
    out[1] = e11 + a2;
    out[6] = e11 - a2;
    out[2] = e12 + a1;
    out[5] = e12 - a1;
    out[3] = e13 + a0;
    out[4] = e13 - a0;
}

// Rows first (descaled by 11 bits), then columns (by 18 bits, +128,
// clamped). rowMask has a bit for each row holding a non-zero coefficient.
void InverseDct(const JpegDecoder* d, const int16_t* in, int lastK, int rowMask, uint8_t* out,
                int stride) {
    if (lastK == 0) {
        uint8_t v = Clamp(d, ((static_cast<int64_t>(in[0]) * 4 + 16) >> 5) + 128);
        for (int r = 0; r < 8; ++r) std::memset(out + r * stride, v, 8);
        return;
    }
    int32_t ws[64];
    for (int r = 0; r < 8; ++r) {
        const int16_t* s = in + 8 * r;
        int32_t* w = ws + 8 * r;
        if (!(rowMask & (1 << r))) {
            for (int i = 0; i < 8; ++i) w[i] = 0;
            continue;
        }
        if ((s[1] | s[2] | s[3] | s[4] | s[5] | s[6] | s[7]) == 0) {
            int32_t v = s[0] * 4;
            for (int i = 0; i < 8; ++i) w[i] = v;
            continue;
        }
        int64_t o[8];
        Idct1D(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], o);
        for (int i = 0; i < 8; ++i) w[i] = static_cast<int32_t>((o[i] + 1024) >> 11);
    }
    for (int c = 0; c < 8; ++c) {
        const int32_t* w = ws + c;
        if ((w[8] | w[16] | w[24] | w[32] | w[40] | w[48] | w[56]) == 0) {
            uint8_t v = Clamp(d, ((static_cast<int64_t>(w[0]) + 16) >> 5) + 128);
            for (int r = 0; r < 8; ++r) out[r * stride + c] = v;
            continue;
        }
        int64_t o[8];
        Idct1D(w[0], w[8], w[16], w[24], w[32], w[40], w[48], w[56], o);
        for (int r = 0; r < 8; ++r) out[r * stride + c] = Clamp(d, ((o[r] + 131072) >> 18) + 128);
    }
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

bool DecodeBlock(JpegDecoder* d, int comp, uint8_t* out, int stride) {
    const JpegHuffLookup* dc = d->huff[d->compDc[comp]].lookup;
    const JpegHuffLookup* ac = d->huff[d->compAc[comp]].lookup;
    const int16_t* q = d->quant[d->compQuant[comp]];
    int16_t* coef = d->coefs;

    int s = DecodeHuff(d, dc);
    int diff = 0;
    if (s != 0) {
        if (s > 15) s = 15;  // beyond any 8-bit difference; keeps the reader sane
        diff = Extend(GetBits(d, s), s);
    }
    int32_t pred = static_cast<int32_t>(static_cast<uint32_t>(d->dcPred[comp]) + static_cast<uint32_t>(diff));
    d->dcPred[comp] = pred;
    coef[0] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(pred) * q[0]));
    int lastK = 0;
    int rowMask = 1;
    for (int k = 1; k < 64;) {
        int sym = DecodeHuff(d, ac);
        int run = sym >> 4;
        int size = sym & 15;
        if (size != 0) {
            k += run;
            if (k > 63) {
                SetError(d, -227);
                return false;
            }
            int v = Extend(GetBits(d, size), size);
            int pos = kZigZag[k];
            coef[pos] = static_cast<int16_t>(static_cast<uint16_t>(v * q[k]));
            rowMask |= 1 << (pos >> 3);
            lastK = k;
            ++k;
        } else if (run == 15) {
            if (k + 16 > 64) {
                SetError(d, -227);
                return false;
            }
            k += 16;
        } else {
            break;
        }
    }
    InverseDct(d, coef, lastK, rowMask, out, stride);
    for (int k = 0; k <= lastK; ++k) coef[kZigZag[k]] = 0;
    return true;
}

bool DecodeMcuRow(JpegDecoder* d) {
    for (int m = 0; m < d->mcusPerRow; ++m) {
        if (d->restartInterval != 0) {
            if (d->restartsLeft == 0 && !ProcessRestart(d)) return false;
            --d->restartsLeft;
        }
        for (int b = 0; b < d->blocksPerMcu; ++b) {
            int comp = d->blockComp[b];
            int stride = d->planeStride[comp];
            int mcuX = m * (comp == 0 ? d->mcuWidth : 8);
            uint8_t* out = d->plane[comp] + d->blockY[b] * stride + mcuX + d->blockX[b];
            if (!DecodeBlock(d, comp, out, stride)) return false;
        }
        if (d->error != 0) return false;
    }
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
    const uint8_t* y = d->plane[0] + r * d->planeStride[0];
    if (d->scanType == JpegGrey) return;
    int cr = (d->scanType == JpegYH1V2 || d->scanType == JpegYH2V2) ? r >> 1 : r;
    const uint8_t* cb = d->plane[1] + cr * d->planeStride[1];
    const uint8_t* crp = d->plane[2] + cr * d->planeStride[2];
    uint8_t* out = d->rowBuf;
    const uint8_t* cl = d->clamp + 384;
    int shift = (d->scanType == JpegYH2V1 || d->scanType == JpegYH2V2) ? 1 : 0;
    for (int x = 0; x < d->width; ++x, out += 4) {
        int yy = y[x];
        int b = cb[x >> shift];
        int c = crp[x >> shift];
        out[0] = cl[yy + d->crR[c]];
        out[1] = cl[yy + ((d->cbG[b] + d->crG[c]) >> 16)];
        out[2] = cl[yy + d->cbB[b]];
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

    for (int i = 0; i < 256; ++i) {
        int k = i - 128;
        d->crR[i] = (91882 * k + 32768) >> 16;
        d->cbB[i] = (116130 * k + 32768) >> 16;
        d->crG[i] = -46802 * k;
        d->cbG[i] = -22554 * k + 32768;
    }
    for (int i = 0; i < 1024; ++i) {
        int v = i - 384;
        d->clamp[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }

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
    for (int i = 0; i < 8; ++i) {
        JpegHuffTable& h = d->huff[i];
        if (!h.defined) continue;
        if (h.lookup == nullptr) {
            h.lookup = static_cast<JpegHuffLookup*>(DecAlloc(d, sizeof(JpegHuffLookup)));
            if (h.lookup == nullptr) return -1;
        }
        BuildLookup(h, h.lookup);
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

int JpegNextRow(JpegDecoder* d, const uint8_t** row, int* rowBytes) {
    if (d->error != 0 || !d->begun) return -1;
    if (d->rowsDelivered >= d->height) return 1;
    if (d->rowsLeftInMcuRow == 0) {
        if (d->mcuRowsLeft == 0 || !DecodeMcuRow(d)) {
            SetError(d, -227);
            return -1;
        }
        --d->mcuRowsLeft;
        d->rowsLeftInMcuRow = d->mcuHeight;
        d->rowInMcu = 0;
    }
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
        while (JpegNextRow(d, &row, &rowBytes) == 0) {
            // Grey rows are decoded but not kept: such an image stays white.
            if (!colour) continue;
            for (int x = 0; x < d->width; ++x, row += 4) {
                *dst++ = static_cast<uint16_t>((row[0] >> 3) << 11 | (row[1] >> 3) << 6 | (row[2] >> 3));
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
