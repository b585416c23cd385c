// The rows handed out (JpegNextRow, JpegNextPixels): the next row of MCUs
// decoded when the last is used up, and its samples converted from YCbCr,
// to RGB bytes or straight to 16-bit pixels (in SSE2 sixteen at a time).
#include "gfx2d/jpeg/entropy.h"
#include "gfx2d/jpeg/internal.h"
#include "gfx2d/jpeg/markers.h"
#include "gfx2d/jpeg/tables.h"

namespace jpeg {

namespace {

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
using jpeg::simd::Pair;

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

}  // namespace jpeg

using namespace jpeg;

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
