// The corners of a polygon as the scan converter reads them, and the walk
// of their edges' x alone: enough to show that a face turned away draws
// nothing without filling it. Used by rasterizer.cpp, and by the tests that
// hold the quick answer for quads against the walk.
#pragma once
#include <cstdint>

#include "app/screen_buffer.h"
#include "engine3d/math_lib.h"
#include "engine3d/rasterizer.h"
#include "engine3d/scene.h"

namespace edge_walk {

// 65536 / n from the table; beyond the table the same quotient computed.
inline int32_t RecipOf(const uint16_t* recip, int32_t n) { return n < kRecipEntries ? recip[n] : 65536 / n; }

// A corner as the scan converter reads it, copied out of the clip vertex so
// that the edge set-up reads a small local array.
struct FillCorner {
    int32_t sx, u, v, light;
    int32_t row;  // first pixel row at or below the corner
};

// The corner before or after i. N is the corner count when it is known at
// compile time (3 or 4: the ring's stepping is then a mask or a fixed
// compare), 0 when it is `count`.
template <int N>
inline int PrevIndex(int i, int count) {
    if (N == 4) return (i + 3) & 3;
    return i == 0 ? (N ? N : count) - 1 : i - 1;
}
template <int N>
inline int NextIndex(int i, int count) {
    if (N == 4) return (i + 1) & 3;
    return i == (N ? N : count) - 1 ? 0 : i + 1;
}

// The x half of a walker, for DrawsNothing.
struct EdgeX {
    int32_t corner, rem, x, dx;
};

// NextEdge for x alone: the same edges, rows and steps.
template <int Dir, int N>
inline bool NextEdgeX(EdgeX& w, const FillCorner* c, const uint16_t* recip) {
    int i = w.corner;
    int j = Dir < 0 ? PrevIndex<N>(i, N) : NextIndex<N>(i, N);
    int32_t h = c[j].row - c[i].row;
    for (int guard = 0; h <= 0; ++guard) {
        if (guard >= N) return false;
        i = j;
        j = Dir < 0 ? PrevIndex<N>(i, N) : NextIndex<N>(i, N);
        h = c[j].row - c[i].row;
    }
    w.x = c[i].sx;
    w.dx = Mul32(Sub32(c[j].sx, c[i].sx), RecipOf(recip, h)) >> 16;
    w.rem = h;
    w.corner = j;
    return true;
}

// True when the walk of rows y0..y1-1 from the top corner (no rows above
// the screen) is sure to draw nothing, as for a back face: in each stretch
// of rows where both walkers stay on one edge their x are linear, so if
// the right one is at or left of the left one at the stretch's first and
// last rows it is on every row between, and no span there has a pixel
// (the rounding up to pixels keeps the order). Only x is walked, with the
// steps and values the fill would use; false (the fill runs) as soon as a
// stretch is not sure. The corners are projected soup vertices: a
// projected x is an int32 shifted down by 9 plus screenWidth << 7, below
// 2^23 in size for a width below 2^15. With fewer than 2^13 rows a step
// (an int32 shifted down by 16) times a row count stays below 2^28, so no
// value here or in the fill comes near the 32-bit limits and the plain sums
// are the fill's.
template <int N>
PLIMBO_ALWAYS_INLINE bool DrawsNothing(const FillCorner* c, int top, int32_t y0, int32_t y1, const uint16_t* recip) {
    if (static_cast<uint32_t>(screenWidth) >= (1u << 15) || y1 - y0 >= (1 << 13)) return false;
    EdgeX left{top, 0, 0, 0}, right{top, 0, 0, 0};
    int32_t y = y0;
    for (;;) {
        if (left.rem <= 0 && !NextEdgeX<-1, N>(left, c, recip)) return true;  // the fill stops here too
        if (right.rem <= 0 && !NextEdgeX<+1, N>(right, c, recip)) return true;
        int32_t rows = left.rem < right.rem ? left.rem : right.rem;
        if (rows > y1 - y) rows = y1 - y;
        if (right.x > left.x || right.x + right.dx * (rows - 1) > left.x + left.dx * (rows - 1)) return false;
        left.x += left.dx * rows;
        right.x += right.dx * rows;
        left.rem -= rows;
        right.rem -= rows;
        y += rows;
        if (y >= y1) return true;
    }
}

// DrawsNothing<4> without the walk's bookkeeping where the corner opposite
// the top is the lowest (or level with the lowest), as in any
// parallelogram: then each walker goes down two edges to it, the right one
// by the corner after the top (a), the left one by the corner before (d),
// skipping an edge only when it has no rows. The walk's stretches are cut
// at the rows of a and d, and in each the two x are checked at its first
// and last row; here each is the edge's first x plus its step times the
// rows walked on it, as the walk sums it (with the walk's bounds the sums
// are plain). In the first stretch both start at the top corner's x, so
// the check is that of the steps. Each step is worked out only where it is
// used, and each one used is that of an edge with rows. Other quads take
// the walk.
PLIMBO_ALWAYS_INLINE bool QuadDrawsNothing(const FillCorner* c, int top, int32_t y0, int32_t y1,
                                           const uint16_t* recip) {
    const FillCorner& t = c[top];
    const FillCorner& a = c[(top + 1) & 3];
    const FillCorner& b = c[(top + 2) & 3];
    const FillCorner& d = c[(top + 3) & 3];
    const int32_t ra = a.row, rd = d.row;
    if (b.row < ra || b.row < rd) return DrawsNothing<4>(c, top, y0, y1, recip);
    if (static_cast<uint32_t>(screenWidth) >= (1u << 15) || y1 - y0 >= (1 << 13)) return false;
    auto step = [recip](const FillCorner& from, const FillCorner& to) {
        return Mul32(Sub32(to.sx, from.sx), RecipOf(recip, to.row - from.row)) >> 16;
    };
    // The first stretch, both walkers on the edges leaving the top.
    const int32_t first = ra < rd ? ra : rd;
    const bool firstChecked = (first < y1 ? first : y1) - 1 > y0;
    int32_t dta = 0, dtd = 0;
    if (firstChecked) {
        dta = step(t, a);
        dtd = step(t, d);
        if (dta > dtd) return false;
    }
    if (first >= y1) return true;
    const int32_t last = y1 - 1;
    if (ra <= rd) {
        // The right walker turns at a first: on a to b against the top to d.
        const int32_t dab = step(a, b);
        if (rd > ra) {
            if (!firstChecked) dtd = step(t, d);
            const int32_t end = (rd < y1 ? rd : y1) - 1;
            if (a.sx > t.sx + (ra - y0) * dtd || a.sx + (end - ra) * dab > t.sx + (end - y0) * dtd) return false;
            if (rd >= y1) return true;
        }
        const int32_t ddb = step(d, b);
        return a.sx + (rd - ra) * dab <= d.sx && a.sx + (last - ra) * dab <= d.sx + (last - rd) * ddb;
    }
    // The left walker turns at d first: the top to a against d to b.
    if (!firstChecked) dta = step(t, a);
    const int32_t ddb = step(d, b);
    const int32_t end = (ra < y1 ? ra : y1) - 1;
    if (t.sx + (rd - y0) * dta > d.sx || t.sx + (end - y0) * dta > d.sx + (end - rd) * ddb) return false;
    if (ra >= y1) return true;
    const int32_t dab = step(a, b);
    return a.sx <= d.sx + (ra - rd) * ddb && a.sx + (last - ra) * dab <= d.sx + (last - rd) * ddb;
}

}  // namespace edge_walk
