// The inverse transform of one 8 x 8 block into samples: the plain integer
// transform (the usual slow-but-exact one, 13-bit constants) and the same
// arithmetic on eight lines at once in SSE2, bit for bit. Inline, as it is
// the last step of each block's decoding (entropy.cpp).
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "gfx2d/jpeg/internal.h"

namespace jpeg {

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
inline void Columns(const int32_t* ws, uint8_t* block, const uint8_t* sample) {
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
inline void PlainInverseDct(int16_t* in, uint32_t masks, uint8_t* out, int stride, const uint8_t* sample) {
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
inline void InverseDct(int16_t* in, uint32_t masks, uint8_t* out, int stride, const uint8_t* sample) {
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

}  // namespace jpeg
