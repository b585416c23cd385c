// Decoding a row of MCUs (see entropy.h).
#include "gfx2d/jpeg/entropy.h"

#include <cstring>

#include "gfx2d/jpeg/bit_reader.h"
#include "gfx2d/jpeg/huffman.h"
#include "gfx2d/jpeg/idct.h"
#include "gfx2d/jpeg/tables.h"

namespace jpeg {

namespace {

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

}  // namespace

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

}  // namespace jpeg
