// One frame of a scene up to depth order: the sphere test, the gathering of
// visible objects into the soups, the camera transform and the buckets.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/screen_buffer.h"
#include "engine3d/scene.h"

namespace {

constexpr int32_t kSphereOffset = 700;
constexpr int32_t kTurnedRoll = 131072;
constexpr int32_t kSpreadThreshold = 180;
constexpr int32_t kSpreadDivisor = 30;
constexpr int32_t kKeyOffset = 100;

// Which entries of a turn matrix are zero. A zero entry adds nothing to its
// row's sum, so a product that skips it gives the same bits; the turns the
// game builds about one axis are mostly zeros.
enum class TurnForm { None, General, AboutX, AboutY, Diagonal };

TurnForm FormOf(const int32_t* m) {
    const bool xz = m[1] == 0 && m[3] == 0, yPlane = m[5] == 0 && m[7] == 0, xPlane = m[2] == 0 && m[6] == 0;
    if (xz && yPlane && xPlane) return TurnForm::Diagonal;
    if (xz && xPlane) return TurnForm::AboutX;
    if (xz && yPlane) return TurnForm::AboutY;
    return TurnForm::General;
}

// v := m · v, each row's sum shifted right by 8, skipping the entries F says are zero.
template <TurnForm F>
inline void Turn(const int32_t* m, int32_t* v) {
    const int32_t x = v[0], y = v[1], z = v[2];
    switch (F) {
        case TurnForm::None: break;
        case TurnForm::General: ApplyMatrix(m, x, y, z, v); break;
        case TurnForm::AboutX:
            v[0] = Mul32(m[0], x) >> 8;
            v[1] = Add32(Mul32(m[4], y), Mul32(m[5], z)) >> 8;
            v[2] = Add32(Mul32(m[7], y), Mul32(m[8], z)) >> 8;
            break;
        case TurnForm::AboutY:
            v[0] = Add32(Mul32(m[0], x), Mul32(m[2], z)) >> 8;
            v[1] = Mul32(m[4], y) >> 8;
            v[2] = Add32(Mul32(m[6], x), Mul32(m[8], z)) >> 8;
            break;
        case TurnForm::Diagonal:
            v[0] = Mul32(m[0], x) >> 8;
            v[1] = Mul32(m[4], y) >> 8;
            v[2] = Mul32(m[8], z) >> 8;
            break;
    }
}

PLIMBO_ALWAYS_INLINE void Turn(TurnForm form, const int32_t* m, int32_t* v) {
    switch (form) {
        case TurnForm::None: break;
        case TurnForm::General: Turn<TurnForm::General>(m, v); break;
        case TurnForm::AboutX: Turn<TurnForm::AboutX>(m, v); break;
        case TurnForm::AboutY: Turn<TurnForm::AboutY>(m, v); break;
        case TurnForm::Diagonal: Turn<TurnForm::Diagonal>(m, v); break;
    }
}

// An object's vertices turned by up to four turns (rx, rz, ry, its own
// orientation) and placed: with the forms fixed at compile time, or (the
// second form) chosen per vertex.
template <TurnForm X, TurnForm Z, TurnForm Y, TurnForm O>
void TurnVertices(const Vertex3D* src, Vertex3D* dst, int32_t n, const int32_t* const* turns, const int32_t* place) {
    const int32_t px = place[0], py = place[1], pz = place[2];
    for (int32_t i = 0; i < n; ++i) {
        int32_t v[3] = {src[i].x, src[i].y, src[i].z};
        Turn<X>(turns[0], v);
        Turn<Z>(turns[1], v);
        Turn<Y>(turns[2], v);
        Turn<O>(turns[3], v);
        dst[i] = Vertex3D{Add32(v[0], px), Add32(v[1], py), Add32(v[2], pz), src[i].light};
    }
}

void TurnVertices(TurnForm fx, TurnForm fz, TurnForm fy, TurnForm fo, const Vertex3D* src, Vertex3D* dst, int32_t n,
                  const int32_t* const* turns, const int32_t* place) {
    const int32_t px = place[0], py = place[1], pz = place[2];
    for (int32_t i = 0; i < n; ++i) {
        int32_t v[3] = {src[i].x, src[i].y, src[i].z};
        Turn(fx, turns[0], v);
        Turn(fz, turns[1], v);
        Turn(fy, turns[2], v);
        Turn(fo, turns[3], v);
        dst[i] = Vertex3D{Add32(v[0], px), Add32(v[1], py), Add32(v[2], pz), src[i].light};
    }
}

// One pass over the soup: the camera turn, then the pitch turn twice, per
// vertex (each vertex is turned on its own, so one pass gives the same
// values as one pass per turn).
template <TurnForm C, TurnForm P>
void CameraPass(Vertex3D* v, int32_t n, const int32_t* m, const int32_t* cam, const int32_t* pitchM) {
    const int32_t cx = cam[0], cy = cam[1], cz = cam[2];
    auto move = [&](Vertex3D& w) {
        int32_t p[3] = {Sub32(w.x, cx), Sub32(w.y, cy), Sub32(w.z, cz)};
        Turn<C>(m, p);
        Turn<P>(pitchM, p);
        Turn<P>(pitchM, p);
        w.x = p[0];
        w.y = p[1];
        w.z = p[2];
    };
    // Two vertices per loop turn: the loop's own count and branch are a
    // fair part of so short a body.
    int32_t i = 0;
    for (; i + 1 < n; i += 2) {
        move(v[i]);
        move(v[i + 1]);
    }
    if (i < n) move(v[i]);
}

template <TurnForm C>
void CameraPassFor(TurnForm pitch, Vertex3D* v, int32_t n, const int32_t* m, const int32_t* cam,
                   const int32_t* pitchM) {
    switch (pitch) {
        case TurnForm::None: CameraPass<C, TurnForm::None>(v, n, m, cam, pitchM); break;
        case TurnForm::AboutX: CameraPass<C, TurnForm::AboutX>(v, n, m, cam, pitchM); break;
        default: CameraPass<C, TurnForm::General>(v, n, m, cam, pitchM); break;
    }
}

// The largest sum of |entries| over a turn's rows: how much the turn can
// stretch a value bounded the same in every component.
// (Summed in doubles, which hold these sums exactly.)
int64_t RowAbsSum(const int32_t* m) {
    double most = 0.0;
    for (int r = 0; r < 3; ++r) {
        const double sum = std::fabs(double(m[3 * r])) + std::fabs(double(m[3 * r + 1])) + std::fabs(double(m[3 * r + 2]));
        if (sum > most) most = sum;
    }
    return static_cast<int64_t>(most);
}

#if defined(__SSE2__)
// The camera pass and the projection fused, four vertices at a time. Where
// every matrix entry and every value a turn multiplies fits 16 bits,
// _mm_madd_epi16 forms each product exactly and adds two of them with the
// wrap of a 32-bit sum, so a row's sum is the plain one bit for bit; the
// bound FusedLimit gives keeps every value of a vertex that passes it in
// that range through all the turns and the projection's first product. A
// group of four with any vertex beyond it goes through the plain code.

// Per 32-bit lane: the low 16 bits of lo, and hi above them.
PLIMBO_ALWAYS_INLINE __m128i Pair16(__m128i lo, __m128i hi) {
    return _mm_or_si128(_mm_and_si128(lo, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(hi, 16));
}
PLIMBO_ALWAYS_INLINE __m128i Low16(__m128i v) { return _mm_and_si128(v, _mm_set1_epi32(0xFFFF)); }
// The pair (a, b) in every lane, for _mm_madd_epi16 against Pair16 values.
inline __m128i Coeffs(int32_t a, int32_t b) {
    return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) & 0xFFFFu)));
}
PLIMBO_ALWAYS_INLINE __m128i RowSum8(__m128i s) { return _mm_srai_epi32(s, 8); }

// A turn's rows as madd pairs, laid out for its form.
struct TurnLanes {
    __m128i r0a, r0b, r1a, r1b, r2a, r2b;
};

template <TurnForm F>
TurnLanes LanesOf(const int32_t* m) {
    TurnLanes t;
    if (F == TurnForm::Diagonal) {
        t.r0a = Coeffs(m[0], 0);
        t.r1a = Coeffs(m[4], 0);
        t.r2a = Coeffs(m[8], 0);
        t.r0b = t.r1b = t.r2b = _mm_setzero_si128();
    } else if (F == TurnForm::AboutY) {  // x and z pair up; y alone
        t.r0a = Coeffs(m[0], m[2]);
        t.r1a = Coeffs(m[4], 0);
        t.r2a = Coeffs(m[6], m[8]);
        t.r0b = t.r1b = t.r2b = _mm_setzero_si128();
    } else if (F == TurnForm::AboutX) {  // y and z pair up; x alone
        t.r0a = Coeffs(m[0], 0);
        t.r1a = Coeffs(m[4], m[5]);
        t.r2a = Coeffs(m[7], m[8]);
        t.r0b = t.r1b = t.r2b = _mm_setzero_si128();
    } else {  // x and y pair up, z alone
        t.r0a = Coeffs(m[0], m[1]);
        t.r0b = Coeffs(m[2], 0);
        t.r1a = Coeffs(m[3], m[4]);
        t.r1b = Coeffs(m[5], 0);
        t.r2a = Coeffs(m[6], m[7]);
        t.r2b = Coeffs(m[8], 0);
    }
    return t;
}

// (x, y, z) := m · (x, y, z), each row's sum shifted by 8, for four
// vertices; the inputs fit 16 bits. Unit: the lone entry of a turn about
// one axis is 256, which keeps its value as it is ((256 · w) >> 8 = w).
template <TurnForm F, bool Unit = false>
PLIMBO_ALWAYS_INLINE void TurnFour(const TurnLanes& t, __m128i& x, __m128i& y, __m128i& z) {
    if (F == TurnForm::None) return;
    if (F == TurnForm::Diagonal) {
        x = RowSum8(_mm_madd_epi16(Low16(x), t.r0a));
        y = RowSum8(_mm_madd_epi16(Low16(y), t.r1a));
        z = RowSum8(_mm_madd_epi16(Low16(z), t.r2a));
    } else if (F == TurnForm::AboutY) {
        const __m128i xz = Pair16(x, z);
        x = RowSum8(_mm_madd_epi16(xz, t.r0a));
        if (!Unit) y = RowSum8(_mm_madd_epi16(Low16(y), t.r1a));
        z = RowSum8(_mm_madd_epi16(xz, t.r2a));
    } else if (F == TurnForm::AboutX) {
        const __m128i yz = Pair16(y, z);
        if (!Unit) x = RowSum8(_mm_madd_epi16(Low16(x), t.r0a));
        y = RowSum8(_mm_madd_epi16(yz, t.r1a));
        z = RowSum8(_mm_madd_epi16(yz, t.r2a));
    } else {
        const __m128i xy = Pair16(x, y), z0 = Low16(z);
        x = RowSum8(_mm_add_epi32(_mm_madd_epi16(xy, t.r0a), _mm_madd_epi16(z0, t.r0b)));
        y = RowSum8(_mm_add_epi32(_mm_madd_epi16(xy, t.r1a), _mm_madd_epi16(z0, t.r1b)));
        z = RowSum8(_mm_add_epi32(_mm_madd_epi16(xy, t.r2a), _mm_madd_epi16(z0, t.r2b)));
    }
}

// Mul32(p, a) per lane for a in 0..65535, given a2 = a | a << 16: with p
// = lo + hi · 65536, p · a wraps to lo · a + ((hi · a) mod 65536) · 65536.
PLIMBO_ALWAYS_INLINE __m128i MulByU16(__m128i p, __m128i a2) {
    return _mm_add_epi32(_mm_mullo_epi16(p, a2), _mm_slli_epi32(_mm_mulhi_epu16(p, a2), 16));
}

PLIMBO_ALWAYS_INLINE void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
    const __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t1);
    b = _mm_unpackhi_epi64(t0, t1);
    c = _mm_unpacklo_epi64(t2, t3);
    d = _mm_unpackhi_epi64(t2, t3);
}

// x, y, z and light of four soup vertices as lanes, and back.
PLIMBO_ALWAYS_INLINE void LoadFour(const Vertex3D* v, __m128i& x, __m128i& y, __m128i& z, __m128i& light) {
    x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 1));
    z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 2));
    light = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 3));
    Transpose4(x, y, z, light);
}
PLIMBO_ALWAYS_INLINE void StoreFour(Vertex3D* v, __m128i x, __m128i y, __m128i z, __m128i light) {
    Transpose4(x, y, z, light);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v), x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 1), y);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 2), z);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 3), light);
}
// True when some lane of x, y or z lies beyond -limit..limit, given bias =
// limit + 2^31 and top = 2 · limit + 2^31: (d + limit) > 2 · limit
// unsigned, by a signed compare of both sides moved by 2^31.
PLIMBO_ALWAYS_INLINE bool AnyBeyond(__m128i x, __m128i y, __m128i z, __m128i bias, __m128i top) {
    const __m128i far = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(_mm_add_epi32(x, bias), top),
                                                  _mm_cmpgt_epi32(_mm_add_epi32(y, bias), top)),
                                     _mm_cmpgt_epi32(_mm_add_epi32(z, bias), top));
    return _mm_movemask_epi8(far) != 0;
}

bool FitsInt16(int64_t v) { return v >= -32768 && v <= 32767; }

// The largest D such that a vertex whose every component of v − cam lies
// in −D..D keeps every value the fused pass multiplies inside 16 bits: the
// camera turn's outputs, each pitch turn's, and so the projection's x and
// y. A row sum s of inputs bounded by B is at most rowSum · B, and s >> 8
// at most (rowSum · B + 255) / 256 in size. 0 when the fused pass cannot
// be used (an entry or the screen's size beyond 16 bits).
int32_t FusedLimit(const int32_t* m, const int32_t* pitchM) {
    for (int i = 0; i < 9; ++i)
        if (!FitsInt16(m[i]) || (pitchM != nullptr && !FitsInt16(pitchM[i]))) return 0;
    if (!FitsInt16(screenWidth) || !FitsInt16(screenHeight)) return 0;
    const int64_t rm = RowAbsSum(m), rp = pitchM != nullptr ? RowAbsSum(pitchM) : 0;
    auto fits = [&](int64_t d) {
        int64_t b = (rm * d + 255) >> 8;
        if (b > 32767) return false;
        if (pitchM == nullptr) return true;
        b = (rp * b + 255) >> 8;
        if (b > 32767) return false;
        b = (rp * b + 255) >> 8;
        return b <= 32767;
    };
    int64_t lo = 0, hi = 32767;  // fits(lo) holds
    if (fits(hi)) return static_cast<int32_t>(hi);
    while (hi - lo > 1) {
        const int64_t mid = (lo + hi) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return static_cast<int32_t>(lo);
}

// The turn that keeps every value as it is: 256 down the diagonal.
bool IsUnitTurn(const int32_t* m) {
    return m[0] == 256 && m[4] == 256 && m[8] == 256 && m[1] == 0 && m[2] == 0 && m[3] == 0 && m[5] == 0 &&
           m[6] == 0 && m[7] == 0;
}

// A turning object's vertices turned about y (Y: AboutY or None) and by its
// orientation (O: Diagonal, General or None where it is the unit turn,
// which keeps a 16-bit value as it is), then placed, four at a time as in
// the fused camera pass; a group with a component beyond limit goes
// through the plain turns.
template <TurnForm Y, TurnForm O, bool UnitY>
void TurnVerticesFour(const Vertex3D* src, Vertex3D* dst, int32_t n, const int32_t* const* turns,
                      const TurnForm* forms, const int32_t* place, int32_t limit) {
    const TurnLanes yLanes = LanesOf<Y>(turns[2]);
    const TurnLanes oLanes = LanesOf<O>(turns[3]);
    const __m128i px = _mm_set1_epi32(place[0]), py = _mm_set1_epi32(place[1]), pz = _mm_set1_epi32(place[2]);
    const __m128i bias = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(limit) + 0x80000000u));
    const __m128i top = _mm_set1_epi32(static_cast<int32_t>(2u * static_cast<uint32_t>(limit) + 0x80000000u));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i x, y, z, light;
        LoadFour(src + i, x, y, z, light);
        if (AnyBeyond(x, y, z, bias, top)) {
            TurnVertices(forms[0], forms[1], forms[2], forms[3], src + i, dst + i, 4, turns, place);
            continue;
        }
        TurnFour<Y, UnitY>(yLanes, x, y, z);
        TurnFour<O>(oLanes, x, y, z);
        x = _mm_add_epi32(x, px);
        y = _mm_add_epi32(y, py);
        z = _mm_add_epi32(z, pz);
        StoreFour(dst + i, x, y, z, light);
    }
    if (i < n) TurnVertices(forms[0], forms[1], forms[2], forms[3], src + i, dst + i, n - i, turns, place);
}

// The four-at-a-time turn of a turning object where its turns allow it
// (none about x or z; entries of 16 bits): false when not done.
bool TurnVerticesFast(const Vertex3D* src, Vertex3D* dst, int32_t n, const int32_t* const* turns,
                      const TurnForm* forms, const int32_t* place) {
    if (forms[0] != TurnForm::None || forms[1] != TurnForm::None) return false;
    const TurnForm fy = forms[2];
    if (fy != TurnForm::None && fy != TurnForm::AboutY) return false;
    const int32_t* ry = turns[2];
    const int32_t* orient = turns[3];
    const bool unitOrient = IsUnitTurn(orient);
    const TurnForm fo = unitOrient ? TurnForm::None : forms[3];
    if (fo == TurnForm::AboutX || fo == TurnForm::AboutY) return false;  // left to the plain turns
    // Every value a turn multiplies must fit 16 bits: the inputs, and the
    // y turn's outputs where the orientation follows.
    for (int k = 0; k < 9; ++k)
        if ((fy != TurnForm::None && !FitsInt16(ry[k])) || (fo != TurnForm::None && !FitsInt16(orient[k]))) return false;
    int64_t limit = 32767;
    if (fy != TurnForm::None && fo != TurnForm::None) limit = std::min<int64_t>(limit, (32767 * 256 - 255) / std::max<int64_t>(1, RowAbsSum(ry)));
    if (limit < 1) return false;
    const bool unitY = fy == TurnForm::AboutY && ry[4] == 256;
    const int32_t l = static_cast<int32_t>(limit);
    if (fy == TurnForm::AboutY) {
        if (fo == TurnForm::None)
            unitY ? TurnVerticesFour<TurnForm::AboutY, TurnForm::None, true>(src, dst, n, turns, forms, place, l)
                  : TurnVerticesFour<TurnForm::AboutY, TurnForm::None, false>(src, dst, n, turns, forms, place, l);
        else if (fo == TurnForm::Diagonal)
            TurnVerticesFour<TurnForm::AboutY, TurnForm::Diagonal, false>(src, dst, n, turns, forms, place, l);
        else
            TurnVerticesFour<TurnForm::AboutY, TurnForm::General, false>(src, dst, n, turns, forms, place, l);
    } else {
        if (fo == TurnForm::None)
            TurnVerticesFour<TurnForm::None, TurnForm::None, false>(src, dst, n, turns, forms, place, l);
        else if (fo == TurnForm::Diagonal)
            TurnVerticesFour<TurnForm::None, TurnForm::Diagonal, false>(src, dst, n, turns, forms, place, l);
        else
            TurnVerticesFour<TurnForm::None, TurnForm::General, false>(src, dst, n, turns, forms, place, l);
    }
    return true;
}

// The camera pass (camera turn, pitch turn twice) and ProjectSoup over the
// whole soup (n vertices, within the soup's capacity), no roll.
template <TurnForm C, TurnForm P, bool Unit = false>
void FusedCameraPass(Scene3D* scene, int32_t n, const int32_t* m, const int32_t* pitchM, int32_t limit) {
    Vertex3D* v = scene->vertSoup;
    const int32_t* cam = scene->cameraPos;
    const uint16_t* recip = scene->recip;
    int32_t* projected = scene->projected;
    uint8_t* outside = scene->outside;
    const int32_t W = screenWidth, H = screenHeight;
    scene->depthsShort = 1;  // the groups of four keep every value in 16 bits
    const TurnLanes camLanes = LanesOf<C>(m);
    const TurnLanes pitchLanes = LanesOf<P>(P == TurnForm::None ? m : pitchM);
    const __m128i cx = _mm_set1_epi32(cam[0]), cy = _mm_set1_epi32(cam[1]), cz = _mm_set1_epi32(cam[2]);
    // |d| <= limit as (d + limit) <= 2 · limit unsigned, by a signed compare
    // of both sides moved by 2^31.
    const __m128i bias = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(limit) + 0x80000000u));
    const __m128i top = _mm_set1_epi32(static_cast<int32_t>(2u * static_cast<uint32_t>(limit) + 0x80000000u));
    const __m128i zero = _mm_setzero_si128();
    const __m128i zBias = _mm_set1_epi32(static_cast<int32_t>(0x7FFFFFFFu));  // −1, moved by 2^31
    const __m128i zTop = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(kRecipEntries - 1) + 0x80000000u));
    const __m128i w16 = Coeffs(W, 0), h16 = Coeffs(H, 0);
    const __m128i w7 = _mm_set1_epi32(Shl32(W, 7)), h7 = _mm_set1_epi32(Shl32(H, 7));
    const __m128i planeBits = _mm_set_epi8(8, 8, 8, 8, 2, 2, 2, 2, 4, 4, 4, 4, 1, 1, 1, 1);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i x, y, z, light;
        LoadFour(v + i, x, y, z, light);
        x = _mm_sub_epi32(x, cx);
        y = _mm_sub_epi32(y, cy);
        z = _mm_sub_epi32(z, cz);
        if (AnyBeyond(x, y, z, bias, top)) {
            CameraPass<C, P>(v + i, 4, m, cam, pitchM);
            ProjectSoup(scene, i, i + 4);
            for (int32_t k = i; k < i + 4; ++k)
                if (!FitsInt16(scene->depth[k])) scene->depthsShort = 0;
            continue;
        }
        TurnFour<C, Unit>(camLanes, x, y, z);
        TurnFour<P, Unit>(pitchLanes, x, y, z);
        TurnFour<P, Unit>(pitchLanes, x, y, z);
        // The projection, as ProjectSoup: 0 where z is not in 1..table end,
        // that is where z − 1 is not below the table's end − 1 unsigned.
        const __m128i inTable = _mm_cmplt_epi32(_mm_add_epi32(z, zBias), zTop);
        // The table's index (0 where not used) fits 16 bits.
        const __m128i at = _mm_and_si128(z, inTable);
        __m128i a = _mm_cvtsi32_si128(recip[_mm_extract_epi16(at, 0)]);
        a = _mm_insert_epi16(a, recip[_mm_extract_epi16(at, 2)], 2);
        a = _mm_insert_epi16(a, recip[_mm_extract_epi16(at, 4)], 4);
        a = _mm_insert_epi16(a, recip[_mm_extract_epi16(at, 6)], 6);
        const __m128i a2 = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        const __m128i xw = MulByU16(_mm_madd_epi16(Low16(x), w16), a2);
        const __m128i yh = MulByU16(_mm_madd_epi16(Low16(y), h16), a2);
        const __m128i sx = _mm_and_si128(_mm_add_epi32(_mm_srai_epi32(xw, 9), w7), inTable);
        const __m128i sy = _mm_and_si128(_mm_sub_epi32(h7, _mm_srai_epi32(yh, 9)), inTable);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(projected + 2 * i), _mm_unpacklo_epi32(sx, sy));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(projected + 2 * i + 4), _mm_unpackhi_epi32(sx, sy));
        // The outside bits: the signs of z + x, z − x, z + y and z − y. The
        // values fit 16 bits, and a saturating sum or difference keeps its
        // sign, as does narrowing to bytes; each sign is weighted by its
        // plane (the bytes come as z + x, z + y, z − x, z − y).
        const __m128i xy = _mm_packs_epi32(x, y), zz = _mm_packs_epi32(z, z);
        const __m128i s = _mm_packs_epi16(_mm_adds_epi16(zz, xy), _mm_subs_epi16(zz, xy));
        __m128i bits = _mm_and_si128(_mm_cmplt_epi8(s, zero), planeBits);
        bits = _mm_or_si128(bits, _mm_srli_si128(bits, 8));
        bits = _mm_or_si128(bits, _mm_srli_si128(bits, 4));
        const int32_t four = _mm_cvtsi128_si32(bits);
        std::memcpy(outside + i, &four, 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(scene->depth + i), z);
        StoreFour(v + i, x, y, z, light);
    }
    if (i < n) {
        CameraPass<C, P>(v + i, n - i, m, cam, pitchM);
        ProjectSoup(scene, i, n);
        for (int32_t k = i; k < n; ++k)
            if (!FitsInt16(scene->depth[k])) scene->depthsShort = 0;
    }
}

template <TurnForm C>
void FusedCameraPassFor(TurnForm pitch, Scene3D* scene, int32_t n, const int32_t* m, const int32_t* pitchM,
                        int32_t limit) {
    switch (pitch) {
        case TurnForm::None: FusedCameraPass<C, TurnForm::None>(scene, n, m, pitchM, limit); break;
        case TurnForm::AboutX:
            // The game's view: the camera turned about y and pitched about x,
            // both by turns whose lone entry is 256.
            if (C == TurnForm::AboutY && m[4] == 256 && pitchM[0] == 256)
                FusedCameraPass<C, TurnForm::AboutX, true>(scene, n, m, pitchM, limit);
            else
                FusedCameraPass<C, TurnForm::AboutX>(scene, n, m, pitchM, limit);
            break;
        default: FusedCameraPass<C, TurnForm::General>(scene, n, m, pitchM, limit); break;
    }
}
#endif

// The camera matrix with its x row scaled for the screen's aspect.
void AspectMatrix(const Scene3D* scene, int32_t* m) {
    std::memcpy(m, scene->cameraMatrix, 9 * sizeof(int32_t));
    const bool turned = screenOrientation == 1 || screenOrientation == 2;
    int32_t s = turned ? Mul32(scene->recip[screenHeight], screenWidth) : Mul32(scene->recip[screenWidth], screenHeight);
    for (int i = 0; i < 3; ++i) m[i] = Mul32(m[i], s) >> 16;
}

double Frobenius(const int32_t* m) {
    double sum = 0.0;
    for (int i = 0; i < 9; ++i) sum += double(m[i]) * double(m[i]);
    return std::sqrt(sum);
}

// The view cull. The camera transform is linear up to its rounding: a world
// point w lands at A · (w − cameraPos) with A the aspect-scaled camera
// matrix and the pitch turn twice, each product shifted down by 8, and each
// shift is off by less than 1 in every component. So over a ball of
// radius b around an object's position each plane value (z + x, ...) lies
// within the value at the centre ± b · |its gradient| ± the rounding, and
// an object can be skipped when that says every one of its vertices is
// past a plane in a way the rest of the frame drops for sure (see
// ViewCulls). Turned screens (a roll) are left to the clipper.
void SetUpViewCull(Scene3D* scene) {
    ViewCull& c = scene->cull;
    c.active = false;
    if (scene->viewCullOff || scene->roll != 0) return;
    int32_t m[9];
    AspectMatrix(scene, m);
    double a[9];
    double error = std::sqrt(3.0);  // the camera product's shift
    c.pitched = scene->pitch != 0;
    c.cameraNear = true;
    for (int j = 0; j < 3; ++j) c.cameraNear = c.cameraNear && std::abs(int64_t{scene->cameraPos[j]}) < (1 << 30);
    c.rowSum = static_cast<double>(RowAbsSum(m));
    c.pitchRowSum = 0.0;
    if (c.pitched) {
        int32_t p[9];
        scene->math->RotationZXY(p, 0, (-(scene->pitch / 2)) >> 8, 0);
        double pm[9], pp[9];
        for (int i = 0; i < 9; ++i) pm[i] = p[i] / 256.0;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                pp[3 * r + k] = pm[3 * r] * pm[k] + pm[3 * r + 1] * pm[3 + k] + pm[3 * r + 2] * pm[6 + k];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                a[3 * r + k] = (pp[3 * r] * m[k] + pp[3 * r + 1] * m[3 + k] + pp[3 * r + 2] * m[6 + k]) / 256.0;
        // Each turn carries the shifts before it along, at most stretched by
        // its norm, and adds its own.
        const double n = Frobenius(p) / 256.0;
        error = std::sqrt(3.0) * (n * n + n + 1.0);
        c.pitchRowSum = static_cast<double>(RowAbsSum(p));
    } else {
        for (int i = 0; i < 9; ++i) a[i] = m[i] / 256.0;
    }
    static const double kPlanes[5][3] = {{1, 0, 1}, {-1, 0, 1}, {0, 1, 1}, {0, -1, 1}, {0, 0, 1}};
    for (int k = 0; k < 5; ++k) {
        double len = 0.0;
        for (int j = 0; j < 3; ++j) {
            const double g = kPlanes[k][0] * a[j] + kPlanes[k][1] * a[3 + j] + kPlanes[k][2] * a[6 + j];
            c.plane[k][j] = g;
            len += g * g;
        }
        c.length[k] = std::sqrt(len);
        const double planeLen = std::sqrt(kPlanes[k][0] * kPlanes[k][0] + kPlanes[k][1] * kPlanes[k][1] + 1.0);
        // Two units to spare for the doubles' own rounding.
        c.slack[k] = planeLen * error + 2.0;
    }
    scene->culledVerts = scene->culledPolys = scene->pendingPolys = scene->pendingCount = 0;
    c.active = true;
}

// A bound of how far any vertex of the object, turned and placed as the
// gathering does it, lies from the object's position; negative when the
// numbers are too large for the cull's reckoning.
double PlacedBound(Scene3D* scene, const Object3D* o) {
    double b = o->cullRadius;
    if (!(b >= 0.0 && b < 1048576.0)) return -1.0;
    if (!o->rotating) return b;  // fixed objects are only moved
    MathLib* math = scene->math;
    int32_t t[9];
    auto turn = [&](const int32_t* m) {
        const double n = Frobenius(m);
        if (n * b >= 1073741824.0) b = -1.0;
        if (b >= 0.0) b = n / 256.0 * b + std::sqrt(3.0);  // stretched by at most the norm, plus the shift
    };
    if (o->angleX != 0) math->RotationYXZ(t, 0, o->angleX >> 8, 0), turn(t);
    if (b >= 0.0 && o->angleZ != 0) math->RotationYXZ(t, o->angleZ >> 8, 0, 0), turn(t);
    if (b >= 0.0 && o->angleY != 0) math->RotationYXZ(t, 0, 0, o->angleY >> 8), turn(t);
    if (b >= 0.0) {
        if (o->useOwnMatrix) {
            turn(o->ownMatrix);
        } else {
            math->RotationYXZ(t, 0, 0, 0);
            turn(t);
        }
    }
    return b < 1048576.0 ? b : -1.0;
}

// True when the object cannot put a pixel on the screen, so that gathering
// it would change nothing but the soups' fill:
// - every vertex has z <= -101 or every vertex z >= 1900: the sort key of
//   every polygon lies in between its corners' least and greatest z, so
//   every key falls outside the buckets;
// - or, for some side plane, every vertex lies inside all planes before it
//   in the clipper's order and outside that plane: then each polygon's
//   corners are all outside the first plane any of them is outside of,
//   which the rasterizer drops before any clipping.
bool ViewCulls(Scene3D* scene, const Object3D* o) {
    const ViewCull& c = scene->cull;
    const double b = PlacedBound(scene, o);
    if (b < 0.0) return false;
    const int32_t* cam = scene->cameraPos;
    if (!c.cameraNear) return false;
    double d[3], far = 0.0;
    for (int j = 0; j < 3; ++j) {
        if (std::abs(int64_t{o->position[j]}) >= (1 << 30)) return false;
        d[j] = double(int64_t{o->position[j]} - int64_t{cam[j]});
        far = std::max(far, std::fabs(d[j]));
    }
    // Every product of the camera transform must stay clear of 32 bits, as
    // the bounds assume.
    const double reach = far + b;
    if (reach >= 1048576.0 || c.rowSum * reach >= 1073741824.0) return false;
    if (c.pitched) {
        const double v1 = c.rowSum * reach / 256.0 + 2.0;
        const double v2 = c.pitchRowSum * v1 / 256.0 + 2.0;
        if (c.pitchRowSum * v1 >= 1073741824.0 || c.pitchRowSum * v2 >= 1073741824.0) return false;
    }
    double lo[5], hi[5];
    for (int k = 0; k < 5; ++k) {
        const double mid = c.plane[k][0] * d[0] + c.plane[k][1] * d[1] + c.plane[k][2] * d[2];
        const double spread = c.length[k] * b + c.slack[k];
        lo[k] = mid - spread;
        hi[k] = mid + spread;
    }
    if (hi[4] < -101.0 || lo[4] > 1900.0) return true;
    for (int k = 0; k < 4; ++k) {
        if (hi[k] < 0.0) return true;
        if (!(lo[k] > 0.0)) return false;
    }
    return false;
}

// The back-face test of a fixed object's polygon, whose first corner lies
// at f in the world: true when it faces the camera at c.
PLIMBO_ALWAYS_INLINE bool FacesCamera(const Polygon3D& poly, int32_t fx, int32_t fy, int32_t fz, int32_t cx, int32_t cy,
                                      int32_t cz) {
    const int32_t dot = Add32(Add32(Mul32(Sub32(fz, cz), poly.normal[2]), Mul32(Sub32(fy, cy), poly.normal[1])),
                              Mul32(Sub32(fx, cx), poly.normal[0]));
    return dot < 0;
}

// The polygons a fixed object would add to the soup, as the gathering
// counts them.
int32_t FacingPolygons(const Scene3D* scene, const Object3D* o) {
    const int32_t cx = scene->cameraPos[0], cy = scene->cameraPos[1], cz = scene->cameraPos[2];
    const int32_t px = o->position[0], py = o->position[1], pz = o->position[2];
    int32_t n = 0;
    for (int32_t k = 0; k < o->polygonCount; ++k) {
        const Polygon3D& poly = o->polygons[k];
        if (poly.noCull) {
            ++n;
            continue;
        }
        const Vertex3D& s = o->vertices[poly.vertexIndex[0]];
        if (FacesCamera(poly, Add32(s.x, px), Add32(s.y, py), Add32(s.z, pz), cx, cy, cz)) ++n;
    }
    return n;
}

// The room test as it would go with every skipped object gathered.
bool RoomFor(Scene3D* scene, const Object3D* o) {
    if (o->vertexCount + scene->vertCount + scene->culledVerts > kSoupCapacity) return false;
    const int32_t used = scene->polyCount + scene->culledPolys;
    if (o->polygonCount + used + scene->pendingPolys <= kSoupCapacity) return true;
    // Close to full: count what the skipped fixed objects would have added.
    for (int32_t i = 0; i < scene->pendingCount; ++i) scene->culledPolys += FacingPolygons(scene, scene->pending[i]);
    scene->pendingCount = 0;
    scene->pendingPolys = 0;
    return o->polygonCount + scene->polyCount + scene->culledPolys <= kSoupCapacity;
}

// What a frame needs before it can draw at all.
bool SceneDrawable(const Scene3D* scene) {
    return scene->polySoup != nullptr && scene->vertSoup != nullptr && scene->projected != nullptr &&
           scene->recip != nullptr && scene->math != nullptr && scene->math->sinTable != nullptr;
}

int32_t TruncToInt(float f) {
    if (!(f > -2147483648.0f && f < 2147483648.0f)) return 0;
    return static_cast<int32_t>(f);
}

}  // namespace

static void SortByDepth(Scene3D* scene);

void RenderScene(Scene3D* scene, uint16_t* pixels) {
    scene->target = pixels;
    scene->polyCount = 0;
    scene->vertCount = 0;
    scene->cull.active = false;
    if (!SceneDrawable(scene)) return;
    // The soup is not cleared: every entry a frame reads is written first.
    if (screenOrientation == 1 || screenOrientation == 2) scene->roll = kTurnedRoll;
    SetUpViewCull(scene);
    for (int i = 0; i < scene->objectCount; ++i) {
        Object3D* o = scene->objects[i];
        if (o == nullptr) continue;
        o->visible = 0;
        TransformObject(scene, o);
    }
    scene->cull.active = false;
    CameraTransform(scene);  // the soup projected too, with its depths
    SortByDepth(scene);
    DrawProjectedPolygons(scene);
}

// The bounding-sphere test that marks an object visible: the camera inside
// its sphere, or the sphere's point nearest the camera, pushed on in depth,
// inside the screen.
static bool SphereOnScreen(const Scene3D* scene, const Object3D* object) {
    const int32_t* cam = scene->cameraPos;
    int32_t e[3];
    ApplyMatrix(scene->cameraMatrix, Sub32(object->position[0], cam[0]), Sub32(object->position[1], cam[1]),
                Sub32(object->position[2], cam[2]), e);
    int32_t dist = MathLib::Distance(e[0], e[1], e[2], 0, 0, 0);
    if (static_cast<float>(dist) > static_cast<float>(object->radius)) {
        const float inv = 1.0f / static_cast<float>(dist);
        const int32_t radius = object->radius;
        auto nearest = [&](int32_t w) {
            return Sub32(w, Mul32(TruncToInt(static_cast<float>(Shl32(w, 8)) * inv), radius) >> 8);
        };
        const int32_t x = nearest(e[0]), y = nearest(e[1]), z = Add32(nearest(e[2]), kSphereOffset);
        const int32_t W = screenWidth, H = screenHeight;
        int32_t sx = 0, sy = 0;
        if (z > 0 && z < kRecipEntries) {  // as ProjectVertex
            const int32_t a = scene->recip[z];
            sx = Add32(Mul32(Mul32(x, W), a) >> 9, Shl32(W, 7));
            sy = Sub32(Shl32(H, 7), Mul32(Mul32(y, H), a) >> 9);
        }
        const int32_t px = sx >> 8, py = sy >> 8;
        if (!(px > 0 && px < W - 1 && py > 0 && py < H - 1)) return false;
    }
    return true;
}

void MarkVisibleObjects(Scene3D* scene) {
    if (!SceneDrawable(scene)) return;  // as RenderScene, which then marks nothing
    for (int i = 0; i < scene->objectCount; ++i) {
        Object3D* o = scene->objects[i];
        if (o == nullptr) continue;
        o->visible = !o->hidden && SphereOnScreen(scene, o) ? 1 : 0;
    }
}

void TransformObject(Scene3D* scene, Object3D* object) {
    if (object->hidden) return;
    if (!SphereOnScreen(scene, object)) return;
    const int32_t* cam = scene->cameraPos;
    object->visible = 1;
    if (!scene->cull.active) {
        if (object->vertexCount + scene->vertCount > kSoupCapacity ||
            object->polygonCount + scene->polyCount > kSoupCapacity)
            return;
    } else {
        if (!RoomFor(scene, object)) return;
        if (ViewCulls(scene, object)) {
            // Counted as gathered: later room tests decide as without the cull.
            scene->culledVerts += object->vertexCount;
            if (object->rotating) {
                scene->culledPolys += object->polygonCount;  // all of a turning object's polygons go in
            } else if (scene->pendingCount < kMaxSceneObjects) {
                scene->pending[scene->pendingCount++] = object;
                scene->pendingPolys += object->polygonCount;
            } else {
                scene->culledPolys += FacingPolygons(scene, object);
            }
            return;
        }
    }

    const int32_t base = scene->vertCount;
    const Vertex3D* src = object->vertices;
    Vertex3D* dst = scene->vertSoup + base;
    const int32_t px = object->position[0], py = object->position[1], pz = object->position[2];
    if (object->rotating) {
        MathLib* math = scene->math;
        int32_t rx[9], rz[9], ry[9], identity[9];
        const bool useX = object->angleX != 0, useZ = object->angleZ != 0, useY = object->angleY != 0;
        if (useX) math->RotationYXZ(rx, 0, object->angleX >> 8, 0);
        if (useZ) math->RotationYXZ(rz, object->angleZ >> 8, 0, 0);
        if (useY) math->RotationYXZ(ry, 0, 0, object->angleY >> 8);
        math->RotationYXZ(identity, 0, 0, 0);
        const int32_t* orient = object->useOwnMatrix ? object->ownMatrix : identity;
        const TurnForm fx = useX ? FormOf(rx) : TurnForm::None, fz = useZ ? FormOf(rz) : TurnForm::None,
                       fy = useY ? FormOf(ry) : TurnForm::None, fo = FormOf(orient);
        const int32_t* turns[4] = {rx, rz, ry, orient};
        const int32_t place[3] = {px, py, pz};
        const int32_t n = object->vertexCount;
#if defined(__SSE2__)
        const TurnForm forms[4] = {fx, fz, fy, fo};
        const bool turned = TurnVerticesFast(src, dst, n, turns, forms, place);
#else
        const bool turned = false;
#endif
        // The game turns its characters about y alone: those turns are
        // chosen once for the whole object, not per vertex.
        if (turned) {
            // four at a time
        } else if (fx == TurnForm::None && fz == TurnForm::None && fy == TurnForm::AboutY && fo == TurnForm::Diagonal)
            TurnVertices<TurnForm::None, TurnForm::None, TurnForm::AboutY, TurnForm::Diagonal>(src, dst, n, turns, place);
        else if (fx == TurnForm::None && fz == TurnForm::None && fy == TurnForm::None && fo == TurnForm::Diagonal)
            TurnVertices<TurnForm::None, TurnForm::None, TurnForm::None, TurnForm::Diagonal>(src, dst, n, turns, place);
        else if (fx == TurnForm::None && fz == TurnForm::None && fy == TurnForm::AboutY && fo == TurnForm::General)
            TurnVertices<TurnForm::None, TurnForm::None, TurnForm::AboutY, TurnForm::General>(src, dst, n, turns, place);
        else
            TurnVertices(fx, fz, fy, fo, src, dst, n, turns, place);
    } else {
        const int32_t count = object->vertexCount;
        int32_t i = 0;
#if defined(__SSE2__)
        // The light moves by 0.
        const __m128i place = _mm_set_epi32(0, pz, py, px);
        for (; i + 1 < count; i += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi32(a, place));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 1), _mm_add_epi32(b, place));
        }
#endif
        // Two vertices per loop turn, as in the camera pass.
        for (; i + 1 < count; i += 2) {
            dst[i] = Vertex3D{Add32(src[i].x, px), Add32(src[i].y, py), Add32(src[i].z, pz), src[i].light};
            dst[i + 1] =
                Vertex3D{Add32(src[i + 1].x, px), Add32(src[i + 1].y, py), Add32(src[i + 1].z, pz), src[i + 1].light};
        }
        if (i < count) dst[i] = Vertex3D{Add32(src[i].x, px), Add32(src[i].y, py), Add32(src[i].z, pz), src[i].light};
    }
    scene->vertCount += object->vertexCount;

    const int32_t cx = cam[0], cy = cam[1], cz = cam[2];
    Polygon3D* const out = scene->polySoup + scene->polyCount;
    Polygon3D* q = out;
    // Only what the draw reads is copied: everything before next.
    constexpr size_t kDrawn = offsetof(Polygon3D, next);
#if defined(__SSE2__)
    // The four indices of a quad rebased in one 16-bit add on the first of
    // the two 16-byte blocks that hold what is drawn; a triangle's fourth
    // stays as it is.
    constexpr bool kBlocks = offsetof(Polygon3D, vertexIndex) == 0 && kDrawn == 32;
    const int16_t b16 = static_cast<int16_t>(base);
    // Picked by the corner count's low bit: 4 and 3.
    const __m128i rebase[2] = {_mm_set_epi16(0, 0, 0, 0, b16, b16, b16, b16),
                               _mm_set_epi16(0, 0, 0, 0, 0, b16, b16, b16)};
#endif
    auto take = [&](const Polygon3D& poly) {
        const int corners = poly.vertexCount;
#if defined(__SSE2__)
        bool usual = kBlocks && (corners == 4 || corners == 3);
#if defined(__GNUC__)
        usual = __builtin_expect(usual, 1);
#endif
        if (usual) {
            const __m128i* from = reinterpret_cast<const __m128i*>(&poly);
            __m128i* to = reinterpret_cast<__m128i*>(q);
            _mm_storeu_si128(to, _mm_add_epi16(_mm_loadu_si128(from), rebase[corners & 1]));
            _mm_storeu_si128(to + 1, _mm_loadu_si128(from + 1));
            ++q;
            return;
        }
#endif
        std::memcpy(static_cast<void*>(q), &poly, kDrawn);
        if (corners == 4 || corners == 3) {  // the shapes there are, without the loop
            q->vertexIndex[0] = static_cast<int16_t>(poly.vertexIndex[0] + base);
            q->vertexIndex[1] = static_cast<int16_t>(poly.vertexIndex[1] + base);
            q->vertexIndex[2] = static_cast<int16_t>(poly.vertexIndex[2] + base);
            if (corners == 4) q->vertexIndex[3] = static_cast<int16_t>(poly.vertexIndex[3] + base);
        } else {
            for (int c = 0; c < corners; ++c) q->vertexIndex[c] = static_cast<int16_t>(poly.vertexIndex[c] + base);
        }
        ++q;
    };
    const Polygon3D* const first = object->polygons;
    const Polygon3D* const last = first + object->polygonCount;
    if (object->rotating) {
        for (const Polygon3D* poly = first; poly < last; ++poly) take(*poly);
    } else {
        for (const Polygon3D* poly = first; poly < last; ++poly) {
            if (!poly->noCull) {
                const Vertex3D& f = dst[poly->vertexIndex[0]];
                if (!FacesCamera(*poly, f.x, f.y, f.z, cx, cy, cz)) continue;  // faces away from the camera
            }
            take(*poly);
        }
    }
    scene->polyCount += static_cast<int32_t>(q - out);
}

void CameraTransform(Scene3D* scene) {
    int32_t m[9];
    AspectMatrix(scene, m);

    int32_t pitchM[9], rollM[9];
    const bool usePitch = scene->pitch != 0, useRoll = scene->roll != 0;
    if (usePitch) scene->math->RotationZXY(pitchM, 0, (-(scene->pitch / 2)) >> 8, 0);
    if (useRoll) scene->math->RotationZXY(rollM, Sub32(0, scene->roll) >> 9, 0, 0);

    Vertex3D* v = scene->vertSoup;
    const int32_t n = scene->vertCount;
    scene->depthsShort = 0;
    // Each turn is applied twice, each time shifted, as the view expects.
    TurnForm pitchForm = usePitch ? FormOf(pitchM) : TurnForm::None;
    if (pitchForm == TurnForm::Diagonal) pitchForm = TurnForm::AboutX;  // a diagonal is a special case of both
    const TurnForm camForm = FormOf(m);
#if defined(__SSE2__)
    if (!useRoll && n <= kSoupCapacity) {
        const int32_t limit = FusedLimit(m, usePitch ? pitchM : nullptr);
        if (limit > 0) {
            if (camForm == TurnForm::AboutY || camForm == TurnForm::Diagonal)
                FusedCameraPassFor<TurnForm::AboutY>(pitchForm, scene, n, m, pitchM, limit);
            else
                FusedCameraPassFor<TurnForm::General>(pitchForm, scene, n, m, pitchM, limit);
            return;
        }
    }
#endif
    if (camForm == TurnForm::AboutY || camForm == TurnForm::Diagonal)
        CameraPassFor<TurnForm::AboutY>(pitchForm, v, n, m, scene->cameraPos, pitchM);
    else
        CameraPassFor<TurnForm::General>(pitchForm, v, n, m, scene->cameraPos, pitchM);
    if (useRoll) {
        for (int32_t i = 0; i < n; ++i) {
            int32_t p[3];
            ApplyMatrix(rollM, v[i].x, v[i].y, v[i].z, p);
            ApplyMatrix(rollM, p[0], p[1], p[2], p);
            v[i].x = p[0];
            v[i].y = p[1];
            v[i].z = p[2];
        }
    }
    ProjectSoup(scene, 0, n);
}

namespace {

// The sort key of one polygon from its corners' depths.
inline int32_t SortKey(const Polygon3D* poly, const int32_t* depth) {
    const int n = poly->vertexCount;
    const int16_t* index = poly->vertexIndex;
    int32_t zmax, zmin, key;
    if (n == 4) {
        // The two shapes the game draws, each without the loop.
        const int32_t z0 = depth[index[0]], z1 = depth[index[1]], z2 = depth[index[2]], z3 = depth[index[3]];
        const int32_t a = z0 > z1 ? z0 : z1, b = z2 > z3 ? z2 : z3;
        const int32_t c = z0 < z1 ? z0 : z1, d = z2 < z3 ? z2 : z3;
        zmax = a > b ? a : b;
        zmin = c < d ? c : d;
        const int32_t spread = Sub32(zmax, zmin);
        key = spread >= kSpreadThreshold ? Sub32(zmax, spread / kSpreadDivisor)  // leans to its far end
                                         : Add32(Add32(z0, z1), Add32(z2, z3)) / 4;
    } else if (n == 3) {
        const int32_t z0 = depth[index[0]], z1 = depth[index[1]], z2 = depth[index[2]];
        const int32_t a = z0 > z1 ? z0 : z1, c = z0 < z1 ? z0 : z1;
        zmax = a > z2 ? a : z2;
        zmin = c < z2 ? c : z2;
        const int32_t spread = Sub32(zmax, zmin);
        key = spread >= kSpreadThreshold ? Sub32(zmax, spread / kSpreadDivisor) : Add32(Add32(z0, z1), z2) / 3;
    } else {
        int32_t sum = depth[index[0]];
        zmax = zmin = sum;
        for (int c = 1; c < n; ++c) {
            int32_t z = depth[index[c]];
            if (z > zmax) zmax = z;
            if (z < zmin) zmin = z;
            sum = Add32(sum, z);
        }
        const int32_t spread = Sub32(zmax, zmin);
        key = spread >= kSpreadThreshold ? Sub32(zmax, spread / kSpreadDivisor) : sum / n;
    }
    return key;
}

}  // namespace

// The depth buckets filled from the soup's depths (scene->depth).
static void SortByDepth(Scene3D* scene) {
    if (scene->bucketsFilled) {
        for (Polygon3D*& b : scene->buckets) b = nullptr;
        for (Polygon3D*& b : scene->groundBuckets) b = nullptr;
    }
    scene->bucketsFilled = 1;
    // Read through locals: the chain stores could otherwise be taken to
    // change the soup's pointer.
    const int32_t* depth = scene->depth;
    Polygon3D** buckets = scene->buckets;
    Polygon3D** ground = scene->groundBuckets;
    int32_t groundLo = kDepthBuckets, groundHi = -1;
    Polygon3D* poly = scene->polySoup;
    Polygon3D* const end = poly + scene->polyCount;
    auto push = [&](Polygon3D* p, int32_t key) {
        const int32_t b = Add32(key, kKeyOffset);
        if (b < 0 || b >= kDepthBuckets) return;
        if (p->attribute & kGroundFace) {
            groundLo = b < groundLo ? b : groundLo;
            groundHi = b > groundHi ? b : groundHi;
            p->next = ground[b];
            ground[b] = p;
            return;
        }
        p->next = buckets[b];
        buckets[b] = p;
    };
#if defined(__SSE2__)
    // Four quads at a time where every depth fits 16 bits: their corners'
    // depths side by side in 16-bit lanes (the first two corners of each
    // quad in a, the other two in b), so that the least and greatest and
    // the sum come from a few lane-wise steps, all exact. A group with a
    // triangle, or a quad whose key leans to its far end, goes one by one.
    if (scene->depthsShort) {
        const __m128i ones = _mm_set1_epi16(1);
        const __m128i nearEnough = _mm_set1_epi32(kSpreadThreshold - 1);
        for (; poly + 4 <= end; poly += 4) {
            if ((poly[0].vertexCount & poly[1].vertexCount & poly[2].vertexCount & poly[3].vertexCount) != 4 ||
                (poly[0].vertexCount | poly[1].vertexCount | poly[2].vertexCount | poly[3].vertexCount) != 4) {
                for (int k = 0; k < 4; ++k) push(poly + k, SortKey(poly + k, depth));
                continue;
            }
            __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
            const int16_t* i0 = poly[0].vertexIndex;
            const int16_t* i1 = poly[1].vertexIndex;
            const int16_t* i2 = poly[2].vertexIndex;
            const int16_t* i3 = poly[3].vertexIndex;
            a = _mm_insert_epi16(a, depth[i0[0]], 0), a = _mm_insert_epi16(a, depth[i0[1]], 1);
            b = _mm_insert_epi16(b, depth[i0[2]], 0), b = _mm_insert_epi16(b, depth[i0[3]], 1);
            a = _mm_insert_epi16(a, depth[i1[0]], 2), a = _mm_insert_epi16(a, depth[i1[1]], 3);
            b = _mm_insert_epi16(b, depth[i1[2]], 2), b = _mm_insert_epi16(b, depth[i1[3]], 3);
            a = _mm_insert_epi16(a, depth[i2[0]], 4), a = _mm_insert_epi16(a, depth[i2[1]], 5);
            b = _mm_insert_epi16(b, depth[i2[2]], 4), b = _mm_insert_epi16(b, depth[i2[3]], 5);
            a = _mm_insert_epi16(a, depth[i3[0]], 6), a = _mm_insert_epi16(a, depth[i3[1]], 7);
            b = _mm_insert_epi16(b, depth[i3[2]], 6), b = _mm_insert_epi16(b, depth[i3[3]], 7);
            // Per quad (one 32-bit lane each): the sum, then the greatest
            // and least of the pairs, each pair's two lanes then alike.
            const __m128i sum = _mm_add_epi32(_mm_madd_epi16(a, ones), _mm_madd_epi16(b, ones));
            __m128i most = _mm_max_epi16(a, b), least = _mm_min_epi16(a, b);
            most = _mm_max_epi16(most, _mm_shufflehi_epi16(_mm_shufflelo_epi16(most, 0xB1), 0xB1));
            least = _mm_min_epi16(least, _mm_shufflehi_epi16(_mm_shufflelo_epi16(least, 0xB1), 0xB1));
            const __m128i spread = _mm_sub_epi32(_mm_srai_epi32(most, 16), _mm_srai_epi32(least, 16));
            if (_mm_movemask_epi8(_mm_cmpgt_epi32(spread, nearEnough)) != 0) {
                for (int k = 0; k < 4; ++k) push(poly + k, SortKey(poly + k, depth));
                continue;
            }
            // The mean, rounded toward zero as the division does.
            const __m128i mean = _mm_srai_epi32(_mm_add_epi32(sum, _mm_and_si128(_mm_srai_epi32(sum, 31), _mm_set1_epi32(3))), 2);
            alignas(16) int32_t keys[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(keys), mean);
            push(poly, keys[0]);
            push(poly + 1, keys[1]);
            push(poly + 2, keys[2]);
            push(poly + 3, keys[3]);
        }
    }
#endif
    for (; poly < end; ++poly) push(poly, SortKey(poly, depth));
    scene->groundLo = groundLo;
    scene->groundHi = groundHi;
}

void SortPolygons(Scene3D* scene) {
    // The whole soup: a polygon may name any of its vertices.
    bool fits = true;
    for (int32_t i = 0; i < kSoupCapacity; ++i) {
        const int32_t z = scene->vertSoup[i].z;
        scene->depth[i] = z;
        fits = fits && z >= -32768 && z <= 32767;
    }
    scene->depthsShort = fits ? 1 : 0;
    SortByDepth(scene);
}
