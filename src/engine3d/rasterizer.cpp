// Projection, clipping and scan conversion of the depth buckets.
#include "engine3d/rasterizer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The walk and span set-up keep u, v and light in SSE2 lanes where the
// target has them (x86-64); the plain path gives the same bits.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64)) && !defined(PLIMBO_NO_SIMD)
#define PLIMBO_FILL_SSE2 1
#include <emmintrin.h>
#else
#define PLIMBO_FILL_SSE2 0
#endif

// The work here per polygon and row is on 3 or 4 corners and a handful of
// values at a time; GCC's vectorizer packs such groups into SSE registers
// with more instructions than it saves (corner copies built lane by lane).
// The row loop holds more values than there are registers: scheduling
// before register allocation with an eye on the pressure leaves fewer of
// them moved to the stack and back (weighing the pressure in loops as well
// no longer does, since u, v and light went into SSE2 registers), as do
// fewer values kept across the loop's turns for reuse (partial
// redundancy elimination, invariant motion, sinking and the final-value
// replacement of induction variables off, and neither forward propagation,
// the dominator passes, value ranges nor code hoisting folding values
// together across the span code).
// Chosen by the engine benchmark's instruction count with GCC 12; the
// frames are the same.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-vectorize", "sched-pressure", "schedule-insns", "no-tree-pre", \
                     "no-tree-loop-im", "rename-registers", "no-tree-sink", "no-tree-scev-cprop", "no-tree-forwprop", \
                     "no-tree-dominator-opts", "no-tree-vrp", "no-code-hoisting")
#endif

#include "app/screen_buffer.h"
#include "engine3d/edge_walk.h"
#include "engine3d/scene.h"

namespace {

using namespace edge_walk;

// The clip path copies a soup vertex and a projected pair into a clip
// vertex as blocks.
static_assert(offsetof(ClipVertex, x) == offsetof(Vertex3D, x) && offsetof(ClipVertex, y) == offsetof(Vertex3D, y) &&
                  offsetof(ClipVertex, z) == offsetof(Vertex3D, z) &&
                  offsetof(ClipVertex, light) == offsetof(Vertex3D, light) && sizeof(Vertex3D) == 16,
              "a clip vertex starts as a soup vertex");
static_assert(offsetof(ClipVertex, sy) == offsetof(ClipVertex, sx) + sizeof(int32_t), "sx and sy are a pair");

ClipVertex* NextClipVertex(Scene3D* scene) {
    ClipVertex* w = &scene->clipRing[scene->clipRingNext & (kClipRingSize - 1)];
    scene->clipRingNext = Add32(scene->clipRingNext, 1);
    return w;
}

// How a polygon's light is drawn. kAnyLight: each span checks whether its
// light stays inside the colour table and clamps it when not. kLightInTable:
// every light the walk can reach is known to stay inside (see LightKindOf),
// so no span checks. kOneLight: every corner has the same light, so every
// row and span has it too (its steps are all 0), and the row loop carries
// no light at all: the colour-table row is chosen once per polygon.
enum LightKind { kAnyLight, kLightInTable, kOneLight };

// u, v and light of a corner, a walker or a span, or their steps: lanes
// 0, 1 and 2 of one SSE2 register (lane 3 is always 0), so that one
// addition steps all three and one multiply-and-shift makes their steps.
// Every lane wraps as Add32, Sub32 and Mul32 do.
// UvlOf reads u, v, light and row as one 16-byte load.
static_assert(offsetof(FillCorner, v) == offsetof(FillCorner, u) + 4 &&
                  offsetof(FillCorner, light) == offsetof(FillCorner, u) + 8 &&
                  offsetof(FillCorner, row) == offsetof(FillCorner, u) + 12,
              "u, v, light and row follow each other");
#if PLIMBO_FILL_SSE2
struct Uvl {
    __m128i q;
};
// u, v and light of a corner (the lane after them, its row, cleared).
inline Uvl UvlOf(const FillCorner& c) {
    return {_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&c.u)), _mm_set_epi32(0, -1, -1, -1))};
}
// u and v alone, the light lane 0 (for kOneLight, whose walk carries none).
inline Uvl UvOf(const FillCorner& c) { return {_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&c.u))}; }
inline Uvl Plus(Uvl a, Uvl b) { return {_mm_add_epi32(a.q, b.q)}; }
inline Uvl Minus(Uvl a, Uvl b) { return {_mm_sub_epi32(a.q, b.q)}; }
// Mul32(lane, m) in each lane: the low 32 bits of a product are the same
// signed or unsigned, so the unsigned 64-bit products of lanes 0 and 2 and
// of lanes 1 and 3 (shifted down) hold them in their low halves.
inline Uvl Times(Uvl a, int32_t m) {
    const __m128i mm = _mm_set1_epi32(m);
    const __m128i even = _mm_mul_epu32(a.q, mm);
    const __m128i odd = _mm_mul_epu32(_mm_shuffle_epi32(a.q, _MM_SHUFFLE(3, 3, 1, 1)), mm);
    // Low halves in the order 0, 2, 1, 3, then back in place.
    const __m128 lows = _mm_shuffle_ps(_mm_castsi128_ps(even), _mm_castsi128_ps(odd), _MM_SHUFFLE(2, 0, 2, 0));
    return {_mm_shuffle_epi32(_mm_castps_si128(lows), _MM_SHUFFLE(3, 1, 2, 0))};
}
// Mul32(lane, r) >> 16 in each lane.
inline Uvl TimesShift16(Uvl a, int32_t r) { return {_mm_srai_epi32(Times(a, r).q, 16)}; }
inline int32_t LightOf(Uvl a) { return _mm_cvtsi128_si32(_mm_shuffle_epi32(a.q, _MM_SHUFFLE(3, 3, 3, 2))); }
#else
struct Uvl {
    int32_t u, v, light;
};
inline Uvl UvlOf(const FillCorner& c) { return {c.u, c.v, c.light}; }
inline Uvl UvOf(const FillCorner& c) { return {c.u, c.v, 0}; }
inline Uvl Plus(Uvl a, Uvl b) { return {Add32(a.u, b.u), Add32(a.v, b.v), Add32(a.light, b.light)}; }
inline Uvl Minus(Uvl a, Uvl b) { return {Sub32(a.u, b.u), Sub32(a.v, b.v), Sub32(a.light, b.light)}; }
inline Uvl Times(Uvl a, int32_t m) { return {Mul32(a.u, m), Mul32(a.v, m), Mul32(a.light, m)}; }
inline Uvl TimesShift16(Uvl a, int32_t r) { return {Mul32(a.u, r) >> 16, Mul32(a.v, r) >> 16, Mul32(a.light, r) >> 16}; }
inline int32_t LightOf(Uvl a) { return a.light; }
#endif

// One edge walker of FillPolygon.
struct Walker {
    int32_t corner;  // the corner the current edge runs to
    int32_t rem;     // rows of the current edge still to walk, the next one included
    int32_t x, dx;
    Uvl uvl, d;      // u, v, light and their steps per row
};

// Moves a walker onto its next edge with rows; false when none has any.
template <int Dir, int N, int Kind = kAnyLight>
inline bool NextEdge(Walker& w, const FillCorner* c, int count, const uint16_t* recip) {
    int i = w.corner;
    int j = Dir < 0 ? PrevIndex<N>(i, count) : NextIndex<N>(i, count);
    int32_t h = c[j].row - c[i].row;
    for (int guard = 0; h <= 0; ++guard) {
        if (guard >= (N ? N : count)) return false;
        i = j;
        j = Dir < 0 ? PrevIndex<N>(i, count) : NextIndex<N>(i, count);
        h = c[j].row - c[i].row;
    }
    const FillCorner& a = c[i];
    const FillCorner& b = c[j];
    const int32_t r = RecipOf(recip, h);
    w.x = a.sx;
    w.dx = Mul32(Sub32(b.sx, a.sx), r) >> 16;
    const Uvl start = Kind == kOneLight ? UvOf(a) : UvlOf(a);
    w.uvl = start;
    w.d = TimesShift16(Minus(Kind == kOneLight ? UvOf(b) : UvlOf(b), start), r);
    w.rem = h;
    w.corner = j;
    return true;
}

inline void StepRows(Walker& w, int32_t m) {
    w.x = Add32(w.x, Mul32(w.dx, m));
    w.uvl = Plus(w.uvl, Times(w.d, m));
}

// Runs a walker over `rows` rows that are not drawn (above the screen), with
// the same values as if each row had been walked.
template <int Dir, int N, int Kind>
bool SkipRows(Walker& w, const FillCorner* c, int count, const uint16_t* recip, int32_t rows) {
    while (rows > 0) {
        if (w.rem <= 0 && !NextEdge<Dir, N, Kind>(w, c, count, recip)) return false;
        const int32_t m = rows < w.rem ? rows : w.rem;
        StepRows(w, m);
        w.rem -= m;
        rows -= m;
    }
    return true;
}

constexpr int32_t kMaxLight = 64 * 256 - 1;

// u and v walk a span packed into one 64-bit word, so one addition steps
// both. Only texel bits 8..13 of each are ever read, and those depend only on
// the low 14 bits of the start and the step, so each is kept as its low 14
// bits at the top of its 32-bit half: u << 18 in the low half, v << 18 in
// the high half. A carry out of the low half lands in the high half's unused
// bits 32..49 and is cleared every few pixels, so it never reaches v.
constexpr uint64_t kUVCarryBits = 0x0003FFFF00000000ull;
// The texel under a packed (u, v): row (v >> 8) & 63, column (u >> 8) & 63.
// (One double shift, shld, would take two instructions fewer, but it costs
// more time than the five plain ones on the AMD processors it was measured
// on.)
inline size_t TexelIndex(uint64_t uv) {
    return static_cast<size_t>(((uv >> 52) & (63u << 6)) | (static_cast<uint32_t>(uv) >> 26));
}

// A light that stays inside the table over a span rides along in bits
// 0..13 of the same word (its step there as 14-bit two's complement): each
// addition then leaves the exact light in those bits and at most one carry
// in bits 14..17, which hold the carries of up to fifteen steps and are
// cleared with the others.
constexpr uint64_t kLightCarryBits = 0x000000000003C000ull;
constexpr uint32_t kLightField = 0x3FFF;
// The colour-table row of a packed light: (light >> 8) · 256.
inline size_t LightRow(uint64_t uvl) { return static_cast<uint32_t>(uvl) & 0x3F00u; }
// The colour-table entry of a lit texel: its light row plus the texel. The
// row's low byte is 0, so the texel is loaded straight into it.
// RisingLitIndex is for a span whose light does not fall: nothing then ever
// carries out of the light's field (it stays inside the table), so bits 14
// and 15 are 0 and the row is the word's low 16 bits with the texel in place
// of their low byte.
#if PLIMBO_FILL_SSE2 && defined(__GNUC__)
inline size_t LitIndex(uint64_t uvl, const uint8_t* texture) {
    size_t index = LightRow(uvl);
    __asm__("movb %1, %b0" : "+r"(index) : "m"(texture[TexelIndex(uvl)]));
    return index;
}
inline size_t RisingLitIndex(uint64_t uvl, const uint8_t* texture) {
    size_t index = static_cast<uint16_t>(uvl);
    __asm__("movb %1, %b0" : "+r"(index) : "m"(texture[TexelIndex(uvl)]));
    return index;
}
#else
inline size_t LitIndex(uint64_t uvl, const uint8_t* texture) { return LightRow(uvl) + texture[TexelIndex(uvl)]; }
inline size_t RisingLitIndex(uint64_t uvl, const uint8_t* texture) { return LitIndex(uvl, texture); }
#endif

// The packed u and v of a span's start or step; PackUVL adds the low 14 bits
// of its light, PackUVInTable a light known to lie inside the table.
#if PLIMBO_FILL_SSE2
inline uint64_t PackUV(Uvl a) { return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_slli_epi32(a.q, 18))); }
inline uint64_t PackUVInTable(Uvl a) {
    // The light from lane 2 into lane 0, lane 3's 0 into lane 1.
    const __m128i light = _mm_shuffle_epi32(a.q, _MM_SHUFFLE(3, 3, 3, 2));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_or_si128(_mm_slli_epi32(a.q, 18), light)));
}
#else
inline uint64_t PackUV(Uvl a) {
    return static_cast<uint64_t>(static_cast<uint32_t>(a.v) << 18) << 32 | static_cast<uint32_t>(a.u) << 18;
}
inline uint64_t PackUVInTable(Uvl a) { return PackUV(a) | static_cast<uint32_t>(a.light); }
#endif
inline uint64_t PackUVL(Uvl a) { return PackUV(a) | (static_cast<uint32_t>(LightOf(a)) & kLightField); }

// Writes n pixels with PIXEL(o, i), which writes o[i] and steps the span's
// values: eight per loop turn, the rest through one jump into a straight run
// (pixel k of the rest is end[k - rest]).
#define PLIMBO_SPAN_RUN(PIXEL)                                                \
    while (n >= 8) {                                                          \
        PIXEL(out, 0) PIXEL(out, 1) PIXEL(out, 2) PIXEL(out, 3)               \
        PIXEL(out, 4) PIXEL(out, 5) PIXEL(out, 6) PIXEL(out, 7)               \
        uv &= ~(kUVCarryBits | kLightCarryBits);                              \
        out += 8;                                                             \
        n -= 8;                                                               \
    }                                                                         \
    {                                                                         \
        uint16_t* end = out + n;                                              \
        switch (n & 7) {                                                      \
            case 7: PIXEL(end, -7) [[fallthrough]];                           \
            case 6: PIXEL(end, -6) [[fallthrough]];                           \
            case 5: PIXEL(end, -5) [[fallthrough]];                           \
            case 4: PIXEL(end, -4) [[fallthrough]];                           \
            case 3: PIXEL(end, -3) [[fallthrough]];                           \
            case 2: PIXEL(end, -2) [[fallthrough]];                           \
            case 1: PIXEL(end, -1) [[fallthrough]];                           \
            default: break;                                                   \
        }                                                                     \
    }

// The span code belongs inside the row loop: a call per span costs more
// than most spans' set-up.
// Writes one span from its start values and steps per pixel. Lights outside
// the table's 64 levels are held at its ends. With kOneLight, table is
// already the colour-table row of the light (and the light lanes are 0).
template <int Kind>
PLIMBO_ALWAYS_INLINE void DrawSpan(uint16_t* out, int32_t n, Uvl start, Uvl step, const uint8_t* texture,
                                   const uint16_t* table) {
    const int32_t dl = Kind == kOneLight ? 0 : LightOf(step);
    if (Kind == kOneLight || (Kind == kAnyLight && dl == 0)) {
        // One light level over the span: one row of the colour table. (With
        // kLightInTable such a span takes the lit loop below: a test per
        // span costs more than the few such spans save.)
        uint64_t uv = PackUV(start);
        const uint64_t duv = PackUV(step);
        const uint16_t* shade = table;
        if (Kind != kOneLight) {
            const int32_t light = LightOf(start);
            const int32_t level = light < 0 ? 0 : (light > kMaxLight ? kMaxLight : light);
            shade = table + (level >> 8 << 8);
        }
#define PLIMBO_FLAT_PIXEL(o, i)              \
    o[i] = shade[texture[TexelIndex(uv)]]; \
    uv += duv;
        PLIMBO_SPAN_RUN(PLIMBO_FLAT_PIXEL)
#undef PLIMBO_FLAT_PIXEL
        return;
    }
    const int32_t light = Kind == kLightInTable ? 0 : LightOf(start);
    const int64_t lastLight = static_cast<int64_t>(light) + static_cast<int64_t>(dl) * (n - 1);
    if (Kind == kLightInTable || (light >= 0 && light <= kMaxLight && lastLight >= 0 && lastLight <= kMaxLight)) {
        // The whole span stays inside the table: no clamping per pixel, and
        // the light rides in the packed word.
        uint64_t uv = PackUVInTable(start);
        const uint64_t duvl = PackUVL(step);
        // (The plain path reads the light row the same way either way.)
        if (PLIMBO_FILL_SSE2 && dl >= 0) {
#define PLIMBO_LIT_PIXEL(o, i)                   \
    o[i] = table[RisingLitIndex(uv, texture)]; \
    uv += duvl;
            PLIMBO_SPAN_RUN(PLIMBO_LIT_PIXEL)
#undef PLIMBO_LIT_PIXEL
            return;
        }
#define PLIMBO_LIT_PIXEL(o, i)             \
    o[i] = table[LitIndex(uv, texture)]; \
    uv += duvl;
        PLIMBO_SPAN_RUN(PLIMBO_LIT_PIXEL)
#undef PLIMBO_LIT_PIXEL
        return;
    }
    uint64_t uv = PackUV(start);
    const uint64_t duv = PackUV(step);
    int64_t l = light;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t level = l < 0 ? 0 : (l > kMaxLight ? kMaxLight : l);
        out[i] = table[(level >> 8 << 8) + texture[TexelIndex(uv)]];
        l += dl;
        uv = (uv + duv) & ~kUVCarryBits;
    }
}
#undef PLIMBO_SPAN_RUN

// Draws the span of one row between the walkers' values.
template <int Kind>
PLIMBO_ALWAYS_INLINE void DrawRow(uint16_t* line, int32_t W, int32_t lx, Uvl left, int32_t rx, Uvl right,
                                  const uint8_t* texture, const uint16_t* colourTable, const uint16_t* recip) {
    const int32_t xsRaw = Add32(lx, 255) >> 8;
    int32_t xe = Add32(rx, 255) >> 8;
    if (xe > W) xe = W;
    if (xsRaw >= 0) {
        const int32_t n = xe - xsRaw;
        if (n <= 0) return;
        DrawSpan<Kind>(line + xsRaw, n, left, TimesShift16(Minus(right, left), RecipOf(recip, n)), texture,
                       colourTable);
    } else if (xe > 0) {
        // A span cut at the left edge keeps the slope of its whole width
        // and starts from the value of its first visible pixel.
        const Uvl step = TimesShift16(Minus(right, left), RecipOf(recip, xe - xsRaw));
        // The bound behind kLightInTable holds for spans inside the screen;
        // a cut span checks.
        DrawSpan<Kind == kLightInTable ? kAnyLight : Kind>(line, xe, Plus(left, Times(step, -xsRaw)), step, texture,
                                                          colourTable);
    }
}

// True when FillRows<N> is sure to draw nothing: a polygon with no row on
// the screen (the fill stops there before anything else), or a face turned
// away (counter-clockwise on screen) whose walk shows it empty. Such faces
// are mostly those of turning objects, which are not culled earlier; most
// draw nothing, and that is cheaper to show than to walk. Reads only the
// corners' sx and rows. (The turn only picks which polygons to try; it
// wraps harmlessly for corners far off the screen.)
template <int N>
PLIMBO_ALWAYS_INLINE bool SureToDrawNothing(const FillCorner* c, int top, int32_t ymin, int32_t ymax,
                                            const uint16_t* recip) {
    const int32_t firstRow = Add32(ymin, 255) >> 8;
    int32_t y1 = Add32(ymax, 255) >> 8;
    if (y1 > screenHeight) y1 = screenHeight;
    if ((firstRow < 0 ? 0 : firstRow) >= y1) return true;  // as FillRows: no row to draw
    if (firstRow < 0) return false;                          // the fill decides
    const int32_t turn = Sub32(Mul32(Sub32(c[1].sx, c[0].sx), Sub32(c[2].row, c[0].row)),
                               Mul32(Sub32(c[1].row, c[0].row), Sub32(c[2].sx, c[0].sx)));
    return turn <= 0 &&
           (N == 4 ? QuadDrawsNothing(c, top, firstRow, y1, recip) : DrawsNothing<N>(c, top, firstRow, y1, recip));
}

// The scan converter on corners already copied out, their rows set; top is
// the corner with the least sy (among equal ones the highest index), ymin
// and ymax the least and greatest sy. N is 3 or 4 for the shapes objects
// hold (corner stepping fixed at compile time), 0 for any count (clipped
// polygons). Kind is the polygon's LightKind; with kOneLight colourTable is
// the row of its light.
template <int N, int Kind>
PLIMBO_ALWAYS_INLINE void FillRows(const FillCorner* c, int count, int top, int32_t ymin, int32_t ymax,
                                   const uint8_t* texture, const uint16_t* colourTable, uint16_t* pixels,
                                   const uint16_t* recip) {
    if (N) count = N;
    const int32_t W = screenWidth, H = screenHeight;
    const int32_t firstRow = Add32(ymin, 255) >> 8;
    const int32_t y0 = firstRow < 0 ? 0 : firstRow;
    int32_t y1 = Add32(ymax, 255) >> 8;
    if (y1 > H) y1 = H;
    if (y0 >= y1) return;
    // Both walkers start on the edges leaving the top corner; NextEdge (or
    // SkipRows, which starts with it) fills in the rest.
    Walker left, right;
    left.corner = right.corner = top;
    left.rem = right.rem = 0;
    if (y0 > firstRow) {
        // Rows above the screen are walked, not drawn, so the visible part
        // carries the values it would have had.
        // (On copies: the walkers themselves stay out of memory.)
        const int32_t skip = y0 - firstRow;
        Walker l = left, r = right;
        if (!SkipRows<-1, N, Kind>(l, c, count, recip, skip) || !SkipRows<+1, N, Kind>(r, c, count, recip, skip))
            return;
        left = l;
        right = r;
    } else if (!NextEdge<-1, N, Kind>(left, c, count, recip) || !NextEdge<+1, N, Kind>(right, c, count, recip)) {
        return;
    }
    // The walk runs in locals; the walkers are only read and written when an
    // edge ends, so the row loop keeps its values in registers.
    int32_t lx = left.x, lrem = left.rem, rx = right.x, rrem = right.rem;
    Uvl lq = left.uvl, rq = right.uvl;
    uint16_t* line = pixels + y0 * W;
    uint16_t* const end = pixels + y1 * W;
    for (; line != end; line += W) {
        if (lrem <= 0) {
            if (!NextEdge<-1, N, Kind>(left, c, count, recip)) return;
            lx = left.x, lq = left.uvl, lrem = left.rem;
        }
        if (rrem <= 0) {
            if (!NextEdge<+1, N, Kind>(right, c, count, recip)) return;
            rx = right.x, rq = right.uvl, rrem = right.rem;
        }
        DrawRow<Kind>(line, W, lx, lq, rx, rq, texture, colourTable, recip);
        --lrem;
        --rrem;
        lx = Add32(lx, left.dx);
        rx = Add32(rx, right.dx);
        lq = Plus(lq, left.d);
        rq = Plus(rq, right.d);
    }
}

// Which LightKind a polygon's corners allow. Along an edge of h rows the
// walker's light steps by (difference · r) >> 16 with r = recip[h]; when
// the table never exceeds 65536 / n (recipFloored) that step lies between
// the exact one and one less, so after k < h rows the light lies between the
// edge's ends, or at most k below the lower one. A span of n pixels steps
// the same way between its row's two lights. So every light drawn lies
// between the corners' least minus (rows + n) and their greatest: with the
// least at or above the polygon's row count plus the screen width (spans
// inside the screen are no wider), and the greatest inside the table, no
// span leaves the table. (The differences then stay below 2^14 and their
// products below 2^31, so the sums are plain.)
template <int N>
PLIMBO_ALWAYS_INLINE int LightKindOf(const FillCorner* c, int count, int32_t ymin, int32_t ymax, bool recipFloored) {
    if (N) count = N;
    int32_t lo = c[0].light, hi = c[0].light;
    for (int k = 1; k < count; ++k) {
        lo = c[k].light < lo ? c[k].light : lo;
        hi = c[k].light > hi ? c[k].light : hi;
    }
    if (lo == hi) return kOneLight;
    if (!recipFloored || hi > kMaxLight) return kAnyLight;
    const int64_t rows = static_cast<int64_t>(Add32(ymax, 255) >> 8) - (Add32(ymin, 255) >> 8);
    return lo >= rows + screenWidth ? kLightInTable : kAnyLight;
}

// FillRows with the polygon's LightKind.
template <int N>
PLIMBO_ALWAYS_INLINE void FillRowsLit(const FillCorner* c, int count, int top, int32_t ymin, int32_t ymax,
                                      const uint8_t* texture, const uint16_t* colourTable, uint16_t* pixels,
                                      const uint16_t* recip, bool recipFloored) {
    switch (LightKindOf<N>(c, count, ymin, ymax, recipFloored)) {
        case kOneLight: {
            const int32_t light = c[0].light;
            const int32_t level = light < 0 ? 0 : (light > kMaxLight ? kMaxLight : light);
            FillRows<N, kOneLight>(c, count, top, ymin, ymax, texture, colourTable + (level >> 8 << 8), pixels,
                                   recip);
            return;
        }
        case kLightInTable:
            FillRows<N, kLightInTable>(c, count, top, ymin, ymax, texture, colourTable, pixels, recip);
            return;
        default:
            FillRows<N, kAnyLight>(c, count, top, ymin, ymax, texture, colourTable, pixels, recip);
            return;
    }
}

// Any convex polygon of clip vertices: the corners copied out with their
// rows, the top corner (among equal sy the highest index) and the extent
// in sy taken on the way. Out of line: the one copy of the scan converter
// for any corner count.
PLIMBO_NOINLINE void FillClipCorners(ClipVertex* const* corners, int count, const uint8_t* texture,
                                     const uint16_t* colourTable, uint16_t* pixels, const uint16_t* recip,
                                     bool recipFloored) {
    if (count < 3 || count > kMaxClipCorners) return;
    FillCorner c[kMaxClipCorners];
    int32_t ymin = 999999, ymax = -999999;
    int top = 0;
    for (int k = 0; k < count; ++k) {
        const ClipVertex& p = *corners[k];
        const int32_t sy = p.sy;
        c[k] = FillCorner{p.sx, p.u, p.v, p.light, Add32(sy, 255) >> 8};
        // Among equal tops the highest index wins; a top at or below the
        // starting bound leaves corner 0 as the top.
        if (sy < 999999 && sy <= ymin) {
            ymin = sy;
            top = k;
        }
        if (sy > ymax) ymax = sy;
    }
    FillRowsLit<0>(c, count, top, ymin, ymax, texture, colourTable, pixels, recip, recipFloored);
}

// The texture and colour table a polygon is drawn with; false when it has
// none (or there is nothing to draw into).
bool PolygonLook(const Scene3D* scene, const Polygon3D* polygon, const uint8_t** texture, const uint16_t** table) {
    if (polygon->texture >= kTextureSlots || polygon->colourTable > 1) return false;
    *texture = scene->textures[polygon->texture];
    *table = scene->colourTables[polygon->colourTable];
    return *texture != nullptr && *table != nullptr && scene->target != nullptr;
}

// Which side planes of the view pyramid a camera-space point lies outside,
// one bit per plane in clipping order: x + z, z - x, y + z, z - y negative.
PLIMBO_ALWAYS_INLINE uint32_t OutsideBits(int32_t x, int32_t y, int32_t z) {
    return (static_cast<uint32_t>(Add32(z, x)) >> 31) | (static_cast<uint32_t>(Sub32(z, x)) >> 31 << 1) |
           (static_cast<uint32_t>(Add32(z, y)) >> 31 << 2) | (static_cast<uint32_t>(Sub32(z, y)) >> 31 << 3);
}

// The first plane in clipping order among outside bits (not all 0).
inline int FirstPlane(uint32_t bits) {
#if defined(__GNUC__)
    return __builtin_ctz(bits);
#else
    return (bits & 1) ? 0 : (bits & 2) ? 1 : (bits & 4) ? 2 : 3;
#endif
}

// A clip vertex's value for the side plane `Plane`, in clipping order:
// z + x, z - x, z + y, z - y (negative outside).
template <int Plane>
PLIMBO_ALWAYS_INLINE int32_t PlaneValue(const ClipVertex& c) {
    return Plane == 0 ? Add32(c.z, c.x) : Plane == 1 ? Sub32(c.z, c.x) : Plane == 2 ? Add32(c.z, c.y) : Sub32(c.z, c.y);
}

// A clip vertex's screen position from its camera-space x, y and z (0, 0
// where z lies outside the reciprocal table): ProjectVertex, and inline
// for the corners the clipper makes.
PLIMBO_ALWAYS_INLINE void ProjectClipVertex(const uint16_t* recip, ClipVertex* p) {
    if (p->z <= 0 || p->z >= kRecipEntries) {
        p->sx = 0;
        p->sy = 0;
        return;
    }
    const int32_t a = recip[p->z];
    const int32_t w = screenWidth, h = screenHeight;
    p->sx = Add32(Mul32(Mul32(p->x, w), a) >> 9, Shl32(w, 7));
    p->sy = Sub32(Shl32(h, 7), Mul32(Mul32(p->y, h), a) >> 9);
}

// a + (b − a) · num / den, rounded to the nearest (halves away from a),
// for 0 <= num <= den, den > 0; the difference is taken whole, so nothing
// wraps before the result is cut back to 32 bits.
PLIMBO_ALWAYS_INLINE int32_t Between(int32_t a, int32_t b, int64_t num, int64_t den) {
    const int64_t p = (static_cast<int64_t>(b) - a) * num;
    const int64_t q = p >= 0 ? (p + den / 2) / den : -((den / 2 - p) / den);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(a) + q));
}

// A corner the clipper made: projected, then moved exactly onto the screen
// edges it lies on (the projection's floored reciprocal would leave it a
// little inside, and the first or last column or row uncovered).
PLIMBO_ALWAYS_INLINE void PlaceOnEdges(const uint16_t* recip, ClipVertex* w) {
    ProjectClipVertex(recip, w);
    const uint32_t e = w->edges;
    if (e & 1) w->sx = 0;
    if (e & 2) w->sx = Shl32(screenWidth, 8);
    if (e & 4) w->sy = Shl32(screenHeight, 8);
    if (e & 8) w->sy = 0;
}

// The walk of one plane over corners whose planeDist is set: each corner
// inside is kept, and where an edge crosses the plane a new corner is made
// there (from the clip ring). The crossing is reckoned from the edge's
// inside end whichever way the polygon runs along it, so two polygons that
// share the edge get the same corner. plane (0..3) is the screen edge the
// new corners lie on (none for another value). 0 when fewer than 3 corners
// come in, or when a malformed polygon would need more than
// kMaxClipCorners or an edge's ends lie too far apart (beyond the
// reciprocal table's reach, as ever).
PLIMBO_ALWAYS_INLINE int CutAtPlane(Scene3D* scene, ClipVertex** out, ClipVertex* const* in, int count, int plane) {
    if (count <= 2) return 0;
    const uint16_t* recip = scene->recip;
    const uint32_t onPlane = plane >= 0 && plane < 4 ? 1u << plane : 0u;
    int n = 0;
    ClipVertex* prev = in[count - 1];
    for (int k = 0; k < count; ++k) {
        ClipVertex* cur = in[k];
        if (prev->planeDist >= 0) {
            if (n >= kMaxClipCorners) return 0;  // only a malformed polygon gets here
            out[n++] = prev;
        }
        if ((prev->planeDist < 0) != (cur->planeDist < 0)) {
            if (n >= kMaxClipCorners) return 0;
            ClipVertex* w = NextClipVertex(scene);
            out[n++] = w;
            const int32_t diff = Sub32(prev->planeDist, cur->planeDist);
            if (diff > 16383 || diff < -16383) return 0;  // too far apart for the table
            const ClipVertex* a = prev->planeDist >= 0 ? prev : cur;  // inside
            const ClipVertex* b = a == prev ? cur : prev;
            const int64_t num = a->planeDist, den = static_cast<int64_t>(a->planeDist) - b->planeDist;
            w->x = Between(a->x, b->x, num, den);
            w->y = Between(a->y, b->y, num, den);
            w->z = Between(a->z, b->z, num, den);
            w->u = Between(a->u, b->u, num, den);
            w->v = Between(a->v, b->v, num, den);
            w->light = Between(a->light, b->light, num, den);
            w->edges = static_cast<uint8_t>((a->edges & b->edges) | onPlane);
            PlaceOnEdges(recip, w);
        }
        prev = cur;
    }
    return n;
}

// One plane's pass. With no corner outside, the walk would keep every
// corner and make none, starting the list at the last corner: that turn of
// the list is all it does.
template <int Plane>
PLIMBO_ALWAYS_INLINE int ClipPass(Scene3D* scene, ClipVertex** out, ClipVertex* const* in, int n) {
    int32_t least = 0;
    for (int k = 0; k < n; ++k) {
        ClipVertex& c = *in[k];
        c.planeDist = PlaneValue<Plane>(c);
        least |= c.planeDist;  // negative when any corner is
    }
    if (least >= 0 && n > 2) {
        out[0] = in[n - 1];
        for (int k = 0; k + 1 < n; ++k) out[k + 1] = in[k];
        return n;
    }
    return CutAtPlane(scene, out, in, n, Plane);
}

// The passes of the planes from `first` on (those before it are done: the
// list in `in` is as they left it). The clipped corner count, their list in
// *result (one of bufA, bufB or in); fewer than 3 corners draw nothing, and
// the passes after such a one would keep none.
PLIMBO_ALWAYS_INLINE int ClipFrom(Scene3D* scene, ClipVertex** in, int n, int first, ClipVertex** bufA,
                                  ClipVertex** bufB, ClipVertex*** result) {
    ClipVertex** out = bufA;
    for (int plane = first; plane < 4; ++plane) {
        switch (plane) {
            case 0: n = ClipPass<0>(scene, out, in, n); break;
            case 1: n = ClipPass<1>(scene, out, in, n); break;
            case 2: n = ClipPass<2>(scene, out, in, n); break;
            default: n = ClipPass<3>(scene, out, in, n); break;
        }
        in = out;
        out = (out == bufA) ? bufB : bufA;
        if (n <= 2) break;
    }
    *result = in;
    return n;
}

}  // namespace

void ProjectVertex(Scene3D* scene, ClipVertex* p) { ProjectClipVertex(scene->recip, p); }

bool RecipFloored(const uint16_t* recip) {
    for (int32_t n = 1; n < kRecipEntries; ++n)
        if (static_cast<uint32_t>(recip[n]) * static_cast<uint32_t>(n) > 65536u) return false;
    return true;
}

void ProjectSoup(Scene3D* scene, int32_t first, int32_t end) {
    const Vertex3D* soup = scene->vertSoup;
    const uint16_t* recip = scene->recip;
    const int32_t W = screenWidth, H = screenHeight;
    int32_t* projected = scene->projected;
    uint8_t* outside = scene->outside;
    int32_t* depth = scene->depth;
    if (end > kSoupCapacity) end = kSoupCapacity;
    auto project = [&](int32_t i) {
        const int32_t x = soup[i].x, y = soup[i].y, z = soup[i].z;
        int32_t sx = 0, sy = 0;
        if (z > 0 && z < kRecipEntries) {  // as ProjectVertex
            const int32_t a = recip[z];
            sx = Add32(Mul32(Mul32(x, W), a) >> 9, Shl32(W, 7));
            sy = Sub32(Shl32(H, 7), Mul32(Mul32(y, H), a) >> 9);
        }
        projected[2 * i] = sx;
        projected[2 * i + 1] = sy;
        outside[i] = static_cast<uint8_t>(OutsideBits(x, y, z));
        depth[i] = z;
    };
    // Two vertices per loop turn: the loop's count and branch are a fair
    // part of so short a body.
    int32_t next = first;
    for (; next + 1 < end; next += 2) {
        project(next);
        project(next + 1);
    }
    if (next < end) project(next);
}

void DrawPolygons(Scene3D* scene) {
    ProjectSoup(scene, 0, scene->vertCount);
    DrawProjectedPolygons(scene);
}

void DrawProjectedPolygons(Scene3D* scene) {
    const Vertex3D* soup = scene->vertSoup;
    const uint16_t* recip = scene->recip;
    const bool recipFloored = scene->recipFloored != 0;
    // Every corner of a vertex projects to the same place and lies on the
    // same side of each plane: each soup vertex was projected once
    // (ProjectSoup) and the result is handed to its corners.
    const int32_t* projected = scene->projected;
    const uint8_t* outside = scene->outside;
    uint32_t lastLook = ~0u;  // no polygon's: texture and table are bytes
    bool lookFound = false;
    const uint8_t* texture = nullptr;
    const uint16_t* table = nullptr;
    // Each bucket is emptied as it is drawn, so the next frame's sort finds
    // them all empty without clearing them again. Many are empty: those are
    // passed over without a write.
    // The ground faces' buckets come first, then the others.
    for (int pass = 0; pass < 2; ++pass) {
        Polygon3D** const buckets = pass == 0 ? scene->groundBuckets : scene->buckets;
        const int lowest = pass == 0 ? (scene->groundLo < 0 ? 0 : scene->groundLo) : 0;
        const int highest = pass == 0 ? (scene->groundHi >= kDepthBuckets ? kDepthBuckets - 1 : scene->groundHi)
                                      : kDepthBuckets - 1;
        for (int b = highest; b >= lowest; --b) {
            const Polygon3D* chain = buckets[b];
            if (chain == nullptr) continue;
            buckets[b] = nullptr;
            for (const Polygon3D* poly = chain; poly != nullptr; poly = poly->next) {
                const int n = poly->vertexCount;
                const int16_t* index = poly->vertexIndex;
                uint32_t any = 0, all = 15;
                if (n == 4 || n == 3) {  // the shapes there are, without the loop
                    const uint32_t o0 = outside[index[0]], o1 = outside[index[1]], o2 = outside[index[2]];
                    const uint32_t o3 = n == 4 ? outside[index[3]] : o2;
                    any = o0 | o1 | o2 | o3;
                    all = o0 & o1 & o2 & o3;
                } else {
                    for (int k = 0; k < n; ++k) {
                        any |= outside[index[k]];
                        all &= outside[index[k]];
                    }
                }
                if (any == 0 || (any & (0u - any) & all) != 0) {
                    // Wholly inside the view, the usual case: the corners go
                    // straight to the scan converter. Or wholly outside the first
                    // plane it crosses: the planes before it keep every corner
                    // as it is and that plane keeps none, so clipping would
                    // leave nothing. Either way the ring moves on as if the
                    // corners had been taken from it.
                    scene->clipRingNext = Add32(scene->clipRingNext, n);
                    if (any != 0 || (n != 3 && n != 4)) continue;  // objects hold only these
                    // Neighbours in depth mostly share a look: it is looked up
                    // again only when the texture or colour table changes.
                    const uint32_t look = poly->texture | static_cast<uint32_t>(poly->colourTable) << 8;
                    if (look != lastLook) {
                        lastLook = look;
                        lookFound = PolygonLook(scene, poly, &texture, &table);
                    }
                    if (!lookFound) continue;
                    // Rows, the top corner (the highest index among equal
                    // tops) and the extent in y taken as the corners are copied.
                    FillCorner c[4];
                    int top = 0;
                    int32_t ymin = 0, ymax = 0;
                    // The position first; texture and light only for a face
                    // that may draw.
                    auto take = [&](int k) {
                        // A pointer-sized index: the pair's address in one step.
                        const int32_t* p = projected + 2 * static_cast<ptrdiff_t>(index[k]);
                        const int32_t y = p[1];
                        c[k].sx = p[0];
                        c[k].row = Add32(y, 255) >> 8;
                        if (k == 0 || y <= ymin) {
                            ymin = y;
                            top = k;
                        }
                        if (k == 0 || y > ymax) ymax = y;
                    };
                    auto shading = [&](int k) {
                        c[k].u = poly->u[k];
                        c[k].v = poly->v[k];
                        c[k].light = soup[index[k]].light;
                    };
                    take(0);
                    take(1);
                    take(2);
                    if (n == 4) {
                        take(3);
                        if (SureToDrawNothing<4>(c, top, ymin, ymax, recip)) continue;
                        shading(0), shading(1), shading(2), shading(3);
                        FillRowsLit<4>(c, n, top, ymin, ymax, texture, table, scene->target, recip,
                                       recipFloored);
                    } else {
                        if (SureToDrawNothing<3>(c, top, ymin, ymax, recip)) continue;
                        shading(0), shading(1), shading(2);
                        FillRowsLit<3>(c, n, top, ymin, ymax, texture, table, scene->target, recip,
                                       recipFloored);
                    }
                    continue;
                }
                // Crossing a side plane: the corners go through the clipper.
                // The planes before the first one some corner is outside of
                // keep every corner, each turning the list by one; the corners
                // are copied into the clip ring in their order and listed
                // already turned.
                if (n < 3 || n > 4) {  // objects hold only these; fewer than 3 corners draw nothing
                    scene->clipRingNext = Add32(scene->clipRingNext, n);
                    continue;
                }
                const int first = FirstPlane(any);
                ClipVertex* corners[4];
                const int32_t ringAt = scene->clipRingNext;
                scene->clipRingNext = Add32(ringAt, n);
                for (int k = 0; k < n; ++k) {
                    ClipVertex* c = &scene->clipRing[Add32(ringAt, k) & (kClipRingSize - 1)];
                    const ptrdiff_t i = index[k];
                    // x, y, z and light as the soup holds them, sx and sy as a
                    // pair: two block copies.
                    unsigned char* into = reinterpret_cast<unsigned char*>(c);
                    std::memcpy(into + offsetof(ClipVertex, x), &soup[i], sizeof(Vertex3D));
                    std::memcpy(into + offsetof(ClipVertex, sx), projected + 2 * i, 2 * sizeof(int32_t));
                    c->u = poly->u[k];
                    c->v = poly->v[k];
                    c->edges = 0;
                    const int at = k + first;  // below 2n: first is at most 3, n at least 3
                    corners[at >= n ? at - n : at] = c;
                }
                ClipVertex* listA[kMaxClipCorners];
                ClipVertex* listB[kMaxClipCorners];
                ClipVertex** clipped = nullptr;
                const int count = ClipFrom(scene, corners, n, first, listA, listB, &clipped);
                if (count <= 2) continue;
                const uint32_t look = poly->texture | static_cast<uint32_t>(poly->colourTable) << 8;
                if (look != lastLook) {
                    lastLook = look;
                    lookFound = PolygonLook(scene, poly, &texture, &table);
                }
                if (lookFound)
                    FillClipCorners(clipped, count, texture, table, scene->target, recip, recipFloored);
            }
        }
    }
    scene->groundLo = kDepthBuckets;
    scene->groundHi = -1;
    scene->bucketsFilled = 0;
}

void ClipPolygon(Scene3D* scene, ClipVertex** corners, int count, const Polygon3D* polygon) {
    bool inside = true;
    for (int k = 0; k < count; ++k) {
        const ClipVertex& c = *corners[k];
        if (Add32(c.x, c.z) < 0 || Sub32(c.z, c.x) < 0 || Add32(c.y, c.z) < 0 || Sub32(c.z, c.y) < 0) {
            inside = false;
            break;
        }
    }
    if (inside) {
        if (count > 2) DrawPolygon(scene, corners, count, polygon);
        return;
    }
    if (count > kMaxClipCorners) return;  // more than the pass lists hold
    ClipVertex* listA[kMaxClipCorners];
    ClipVertex* listB[kMaxClipCorners];
    ClipVertex** clipped = nullptr;
    const int n = ClipFrom(scene, corners, count, 0, listA, listB, &clipped);
    if (n > 2) DrawPolygon(scene, clipped, n, polygon);
}

int ClipAgainstPlane(Scene3D* scene, ClipVertex** out, ClipVertex** in, int count, int plane) {
    return CutAtPlane(scene, out, in, count, plane);
}

void DrawPolygon(Scene3D* scene, ClipVertex** corners, int count, const Polygon3D* polygon) {
    const uint8_t* texture;
    const uint16_t* table;
    if (!PolygonLook(scene, polygon, &texture, &table)) return;
    FillPolygon(corners, count, texture, table, scene->target, scene->recip, scene->recipFloored != 0);
}

void FillPolygon(ClipVertex** corners, int count, const uint8_t* texture, const uint16_t* colourTable,
                 uint16_t* pixels, const uint16_t* recip, bool recipFloored) {
    FillClipCorners(corners, count, texture, colourTable, pixels, recip, recipFloored);
}
