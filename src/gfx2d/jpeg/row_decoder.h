// The pull-style JPEG row decoder behind LoadJpg: headers first, then one
// output row at a time, top to bottom. Sequential Huffman frames, 8-bit
// samples, grey or three components in the four usual layouts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct JpegFileSource {
    FILE* file;
    bool endOfData;
    bool readError;
};

constexpr int kJpegInputSize = 4096;
constexpr int kJpegMaxBlocksPerMcuRow = 6144;
constexpr int kJpegMaxAllocs = 100;
constexpr int kJpegMaxSize = 8192;
constexpr int kJpegFastBits = 9;

enum JpegScanType { JpegGrey = 1, JpegYH1V1, JpegYH2V1, JpegYH1V2, JpegYH2V2 };

// The lookup of one Huffman table: a symbol per value of the next 8 bits,
// or the (negated) root of a binary tree for the longer codes.
struct JpegHuffLookup {
    int16_t look[256];
    uint8_t length[256];
    int16_t tree[1024];  // node n has its children at 2n (bit 0) and 2n + 1
    // For AC tables, by the next kJpegFastBits bits: a short code and its
    // extra bits together (the decoder's BuildFastAc says how); 0 when they
    // do not fit.
    int32_t fastAc[1 << kJpegFastBits];
};

struct JpegHuffTable {
    bool defined;
    uint8_t counts[17];  // counts[1..16]: codes of each length
    uint8_t symbols[256];
    JpegHuffLookup* lookup;
};

// Valid when zero-filled; one per decoded file.
struct JpegDecoder {
    int32_t error;
    int context;
    JpegFileSource* source;

    // Input
    uint8_t inBuf[kJpegInputSize];
    const uint8_t* inPtr;
    int inLeft;
    int64_t totalRead;
    uint8_t pushBack[4];
    int pushCount;
    uint8_t synthToggle;

    // Bit reader: valid bits at the top of bitBuf
    uint32_t bitBuf;
    int bitsLeft;

    // Frame
    bool progressive;
    int width, height;
    int componentCount;
    uint8_t compId[4], compH[4], compV[4], compQuant[4];

    // Scan (tables per frame component)
    int scanCount;
    int scanComp[4];
    uint8_t compDc[4], compAc[4];
    int spectralStart, spectralEnd, approxHigh, approxLow;

    int16_t* quant[4];  // zig-zag order
    // Per quantisation slot and zig-zag index: the natural position << 16
    // | the quantisation value; made when decoding begins.
    uint32_t quantAt[4][64];
    JpegHuffTable huff[8];

    int restartInterval, restartsLeft, nextRestart;
    int32_t dcPred[4];
    int eobRun;

    // Geometry
    bool begun;
    int scanType;
    int mcuWidth, mcuHeight, blocksPerMcu;
    int mcusPerRow, mcuRows, mcuRowsLeft, rowsLeftInMcuRow, rowInMcu, rowsDelivered;
    int bytesPerPixel, rowBytes;
    uint8_t blockComp[6];
    int blockX[6], blockY[6];
    uint8_t* rowBuf;
    uint8_t* plane[3];
    int planeStride[3];
    int16_t* coefs;  // one block, kept zero between blocks

    void* allocs[kJpegMaxAllocs];
    int allocCount;
};

// Reads the headers up to and including the frame header; sets error.
void JpegInitialise(JpegDecoder* d, JpegFileSource* source, int context);
// 0 on success, -1 when the error code is set.
int JpegBegin(JpegDecoder* d);
// 0 with the next row (RGBx per pixel, or one grey byte per pixel); 1 when
// every row was delivered; -1 on error or when decoding was not begun.
int JpegNextRow(JpegDecoder* d, const uint8_t** row, int* rowBytes);
// The same as 16-bit pixels (red in bits 15-11, green 10-6, blue 4-0),
// written to `pixels`: one row, or two rows one after the other where two
// rows share their chroma; *rows tells how many.
int JpegNextPixels(JpegDecoder* d, uint16_t* pixels, int* rows);
void JpegRelease(JpegDecoder* d);
