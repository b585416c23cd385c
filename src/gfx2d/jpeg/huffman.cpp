// Building the Huffman lookups (see huffman.h).
#include "gfx2d/jpeg/huffman.h"

namespace jpeg {

// Assigns codes in order of length and files each one by its first 8 bits: short codes fill look
// directly, longer ones hang off a negative look entry that leads into tree. DecodeHuff and
// DecodeLong follow the same signs, and BuildFastAc reads look and length, so it must run after
// this.
void BuildLookup(JpegHuffTable& h, JpegHuffLookup* lk) {
    bool assigned[256] = {};
    for (int i = 0; i < 256; ++i) {
        lk->look[i] = 0;  // codes not in the table read as symbol 0
        lk->length[i] = 8;
    }
    for (int i = 0; i < 1024; ++i) lk->tree[i] = kTreeEmpty;
    // Nodes count from 1 because links are stored negated, and -0 would read as symbol 0.
    int nextNode = 1;
    uint32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len, code <<= 1) {
        for (int i = 0; i < h.counts[len]; ++i, ++code) {
            int sym = h.symbols[k++];
            // k has already moved on, so skipping a code keeps later symbols matched to their
            // lengths.
            if (code >= (1u << len)) continue;  // counts that overflow the code space
            if (len <= 8) {
                // The code owns every index that begins with it: code 4 of length 3 fills 32
                // entries from 4 << 5 = 128.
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
                // Each node takes two slots of the 1024 in tree, hence the limit of 512.
                if (nextNode >= 512) continue;
                node = nextNode++;
                lk->look[prefix] = static_cast<int16_t>(-node);
                assigned[prefix] = true;
            } else if (lk->look[prefix] < 0) {
                node = -lk->look[prefix];
            } else {
                continue;  // a shorter code already owns this prefix
            }
            // Walks the bits after the first 8, highest first, adding nodes as needed; the last
            // bit's slot takes the symbol unless it is already filled.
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
            // Never 0, as len is at least 1: an end of block with a 4-bit code gives (4 << 8) +
            // 128 = 1152.
            lk->fastAc[idx] = (len << 8) + (run == 15 ? 15 : 128);
            continue;
        }
        if (len + size > kJpegFastBits) continue;
        // Takes the size bits right after the code. Symbol 0x21 with a 4-bit code and extra bit 1
        // has run 2 and value 1, stored as 65536 + (5 << 8) + 2 = 66818.
        uint32_t extra = (static_cast<uint32_t>(idx) >> (kJpegFastBits - len - size)) & ((1u << size) - 1);
        int value = Extend(extra, size);
        lk->fastAc[idx] = static_cast<int32_t>(static_cast<uint32_t>(value) << 16) + ((len + size) << 8) + run;
    }
}

}  // namespace jpeg
