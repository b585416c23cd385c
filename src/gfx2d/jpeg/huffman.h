// Huffman decoding: the lookup built from a table's code counts (a symbol
// by the next 8 bits, a tree below them for longer codes, and for AC tables
// a short code with its extra bits at once), and one symbol read from the
// bit reader.
#pragma once
#include <cstdint>

#include "gfx2d/jpeg/bit_reader.h"

namespace jpeg {

constexpr int16_t kTreeEmpty = INT16_MIN;

// The lookup of a defined table.
void BuildLookup(JpegHuffTable& h, JpegHuffLookup* lk);
// By the next kJpegFastBits bits, each AC code that fits with its extra
// bits, as value << 16 | bits used << 8 | run. The end of the block counts
// as a run of 128 (past any position, told apart from a run that
// overflows), 16 zeros as a run of 15 onto a zero; 0 sends the decoder the
// long way.
void BuildFastAc(JpegHuffLookup* lk);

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

}  // namespace jpeg
