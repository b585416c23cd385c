// Starting to decode a frame (JpegBegin): the MCU layout and the sample
// planes, the scan header, the dequantisation and Huffman lookups; and the
// decoder's memory, released in one go (JpegRelease).
#include <cstdlib>

#include "gfx2d/jpeg/bit_reader.h"
#include "gfx2d/jpeg/huffman.h"
#include "gfx2d/jpeg/markers.h"
#include "gfx2d/jpeg/tables.h"

namespace jpeg {

// Hands out zeroed memory and records the raw pointer in allocs, so that JpegRelease can free it
// without knowing who asked for it. Once error is set it returns null at once, which lets
// JpegBegin make several requests in a row and test error a single time afterwards.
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
    // Rounding up to a multiple of 8 moves the address by at most 7 bytes, which the 8 extra bytes
    // cover. allocs keeps raw, because free needs the address calloc gave.
    uintptr_t p = reinterpret_cast<uintptr_t>(raw);
    return reinterpret_cast<void*>((p + 7) & ~static_cast<uintptr_t>(7));
}

}  // namespace jpeg

using namespace jpeg;

// Returns 0 when rows can be decoded, or -1 with error set. A repeated call after success changes
// nothing, and blocks obtained before a failure stay in allocs until JpegRelease.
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
        // The layout below gives components 1 and 2 one block per MCU each, so their sampling
        // factors must be 1 x 1.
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
    // Luma blocks run left to right, then down, at sample offsets within the MCU. With 2 x 2
    // sampling mcuWidth is 16, so block 3 lands at x = (3 % 2) * 8 = 8 and y = (3 / 2) * 8 = 8.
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

    // Rounded up so that a partly covered MCU at the right or bottom edge is decoded too: width 17
    // with 16-wide MCUs gives 32 / 16 = 2.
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
    // Each plane holds a single MCU row, padded to whole MCUs, because DecodeBlock writes full 8 x
    // 8 blocks even where they pass the image's edge.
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
    // DecodeBlock indexes the quantisation and Huffman tables without any test of its own, so each
    // component's selectors and the tables they name are checked here, before the first block.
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
    // Packs the storage position into the high 16 bits and the multiplier into the low 16, so
    // DecodeBlock's fast path gets both from one load.
    for (int slot = 0; slot < 4; ++slot) {
        if (d->quant[slot] == nullptr) continue;
        for (int k = 0; k < 64; ++k) {
            d->quantAt[slot][k] = static_cast<uint32_t>(kStoreAt.at[k]) << 16 | static_cast<uint16_t>(d->quant[slot][k]);
        }
    }
    for (int i = 0; i < 8; ++i) {
        JpegHuffTable& h = d->huff[i];
        if (!h.defined) continue;
        // A lookup that already exists is rebuilt in place, which avoids using up another entry of
        // allocs.
        if (h.lookup == nullptr) {
            h.lookup = static_cast<JpegHuffLookup*>(DecAlloc(d, sizeof(JpegHuffLookup)));
            if (h.lookup == nullptr) return -1;
        }
        BuildLookup(h, h.lookup);
        if (i >= 4) BuildFastAc(h.lookup);  // AC tables only
    }
    // The same prediction and restart state that ProcessRestart resets between intervals.
    // PrimeBits comes after the headers have been read, since it readies the bit reader for the
    // coded data.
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

// Zeroing allocCount makes a second call free nothing, and clearing begun lets JpegBegin run its
// setup again. error is left as it was, so a decoder that failed still refuses to begin.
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
