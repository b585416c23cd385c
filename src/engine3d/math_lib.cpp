/*
 * Supplies the vector used for loading and lighting, and integer routines built around two tables
 * read from files. The rotation builders read the sine table without a null check, so LoadTables
 * has to come before them. Their products and sums go through Mul32, Add32 and Sub32, which wrap
 * where plain signed arithmetic would be undefined. The random generator has one state for all
 * callers, so an extra draw anywhere shifts the numbers everyone gets afterwards.
 */
#include "engine3d/math_lib.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/tracked_memory.h"

// ---- Vec3f -------------------------------------------------------------------

void Vec3f::Set(double nx, double ny, double nz) {
    x = static_cast<float>(nx);
    y = static_cast<float>(ny);
    z = static_cast<float>(nz);
}

Vec3f* Vec3f::Difference(const Vec3f& a, const Vec3f& b) {
    Vec3f* d = static_cast<Vec3f*>(TrackedAlloc(sizeof(Vec3f)));
    // Null reaches the caller when memory runs out, here and in PlaneNormal.
    if (d == nullptr) return nullptr;
    d->x = a.x - b.x;
    d->y = a.y - b.y;
    d->z = a.z - b.z;
    return d;
}

void Vec3f::Add(const Vec3f& o) {
    x += o.x;
    y += o.y;
    z += o.z;
}

void Vec3f::Cross(const Vec3f& o) {
    // Held in locals until all three are done, because the old x and y are still needed for the
    // later components.
    float nx = y * o.z - z * o.y;
    float ny = z * o.x - x * o.z;
    float nz = x * o.y - y * o.x;
    x = nx;
    y = ny;
    z = nz;
}

int32_t Vec3f::Length() const {
    float sq = (x * x + y * y) + z * z;
    float len = MathLib::SqrtF(sq);
    // Out-of-range lengths (huge or NaN) would make the cast undefined.
    if (!(len < 2147483520.0f)) return len > 0.0f ? 2147483647 : 0;
    return static_cast<int32_t>(len);
}

// Divides by the whole-number length that Length returns: (3, 4, 0) becomes (0.6, 0.8, 0), but (1,
// 1, 0), 1.41 long, is divided by 1 and stays as it is. Vectors shorter than 1 become (0, 1, 0),
// which also keeps zero out of the division.
void Vec3f::Normalize() {
    int32_t len = Length();
    if (len == 0) {
        x = 0.0f;
        y = 1.0f;
        z = 0.0f;
        return;
    }
    double inv = 1.0 / len;
    x = static_cast<float>(static_cast<double>(x) * inv);
    y = static_cast<float>(static_cast<double>(y) * inv);
    z = static_cast<float>(static_cast<double>(z) * inv);
}

// The order of b and c decides which way the normal points: a = (0, 0, 0), b = (10, 0, 0), c = (0,
// 10, 0) gives (0, 0, 1), and swapping b and c gives (0, 0, -1). Three points on one line have a
// zero cross product and end as (0, 1, 0).
Vec3f Vec3f::PlaneNormalValue(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
    Vec3f ab{a.x - b.x, a.y - b.y, a.z - b.z};
    Vec3f ac{a.x - c.x, a.y - c.y, a.z - c.z};
    ab.Cross(ac);
    ab.Normalize();
    return ab;
}

Vec3f* Vec3f::PlaneNormal(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
    Vec3f* n = static_cast<Vec3f*>(TrackedAlloc(sizeof(Vec3f)));
    if (n == nullptr) return nullptr;
    *n = PlaneNormalValue(a, b, c);
    return n;
}

// ---- MathLib -----------------------------------------------------------------

// Reads exactly `bytes` bytes of a table file; false (reported) otherwise.
static bool ReadTableFile(const char* name, void* into, size_t bytes) {
    FILE* f = OpenDataFile(name, "rb");
    if (f == nullptr) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "Error loading %s", name);
        ReportError(msg);
        return false;
    }
    size_t got = std::fread(into, 1, bytes, f);
    std::fclose(f);
    // A short read may have filled part of the buffer, which is why LoadTables reads into a
    // scratch array and converts it only after success.
    if (got != bytes) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "Error reading from %s", name);
        ReportError(msg);
        return false;
    }
    return true;
}

bool MathLib::LoadTables(int32_t ctx) {
    context = ctx;
    // Releases the tables of an earlier load, so the pointers must be null or come from such a
    // load.
    FreeTables();
    // Both tables exist (zero-filled) before any file is read, so a failed
    // load leaves wrong pictures rather than a null table to read through.
    sinTable = static_cast<int16_t*>(TrackedAllocZeroed(4096));
    asinTable = static_cast<int16_t*>(TrackedAllocZeroed(4096));
    if (sinTable == nullptr || asinTable == nullptr) {
        FreeTables();
        return false;
    }
    uint8_t raw[4096];
    // A failure here returns before the second file is tried and leaves both tables zero; a
    // failure there keeps the sine table.
    if (!ReadTableFile("155", raw, sizeof raw)) return false;
    // Joining the bytes by hand gives the same values on any host: the pair 01 00 is 256 here and
    // would be 1 in the loop below.
    for (int i = 0; i < 2048; ++i)  // big-endian on disk
        sinTable[i] = static_cast<int16_t>(static_cast<uint16_t>(raw[2 * i] << 8 | raw[2 * i + 1]));
    if (!ReadTableFile("asintable.dat", raw, sizeof raw)) return false;
    for (int i = 0; i < 2048; ++i)  // little-endian on disk
        asinTable[i] = static_cast<int16_t>(static_cast<uint16_t>(raw[2 * i + 1] << 8 | raw[2 * i]));
    return true;
}

void MathLib::FreeTables() {
    TrackedFree(sinTable);
    TrackedFree(asinTable);
    sinTable = nullptr;
    asinTable = nullptr;
}

// INT32_MIN has no positive counterpart and comes back unchanged, since Sub32 wraps.
int32_t MathLib::Abs(int32_t v) { return v < 0 ? Sub32(0, v) : v; }

float MathLib::FAbs(float v) { return v >= 0.0f ? v : -v; }

float MathLib::SqrtF(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }

int32_t MathLib::ISqrt(int32_t value) {
    // Signed comparisons as on the device: a negative input yields 0.
    if (value <= 0) return 0;
    // The whole number nearest the root: the root rounded down (the
    // double's root of a number below 2^31 is within one of it, and the two
    // steps make it exact), one more when the rest exceeds it.
    const int64_t n = value;
    // 64 bits are needed because the square of root + 1 can pass the int32 range: 46341 squared is
    // 2147488281.
    int64_t root = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    while (root * root > n) --root;
    while ((root + 1) * (root + 1) <= n) ++root;
    // The halfway point squared is root² + root + 0.25, so a rest above root rounds up: 7 has root
    // 2 and rest 3 and gives 3, while 6 has rest 2 and gives 2.
    return static_cast<int32_t>(n - root * root > root ? root + 1 : root);
}

// The sum of squares wraps at 32 bits, so the result is a true distance only while that sum stays
// below 2^31, up to about 46340 units.
int32_t MathLib::Distance(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2) {
    int32_t dx = Sub32(x2, x1), dy = Sub32(y2, y1), dz = Sub32(z2, z1);
    int32_t d = Add32(Add32(Mul32(dx, dx), Mul32(dy, dy)), Mul32(dz, dz));
    int32_t r = ISqrt(d);
    return r == 0 ? 100000 : r;
}

// Table values other than the unit sine (a damaged "155") make these
// products overflow; they wrap as 32-bit arithmetic does.
void MathLib::RotationZXY(int32_t* m, int32_t a, int32_t b, int32_t c) const {
    // Each product of two 256-scaled values is shifted back at once. The shifts round downwards,
    // so merging or reordering them changes the low bits of the matrix.
    int32_t sa = Sin(a), ca = Cos(a), sb = Sin(b), cb = Cos(b), sc = Sin(c), cc = Cos(c);
    m[7] = sb;
    int32_t t = Mul32(sb, sa) >> 8;
    m[0] = Add32(Mul32(t, sc) >> 8, Mul32(cc, ca) >> 8);
    m[1] = Mul32(cb, sa) >> 8;
    m[2] = Sub32(Mul32(sc, ca) >> 8, Mul32(t, cc) >> 8);
    int32_t o = Mul32(sb, ca) >> 8;
    m[3] = Sub32(Mul32(o, sc) >> 8, Mul32(cc, sa) >> 8);
    m[4] = Mul32(cb, ca) >> 8;
    m[5] = Sub32(0, Add32(Mul32(o, cc) >> 8, Mul32(sc, sa) >> 8));
    m[8] = Mul32(cc, cb) >> 8;
    m[6] = Sub32(0, Mul32(sc, cb) >> 8);
}

// With all three angles negated this gives, apart from rounding, the transpose of RotationZXY's
// matrix, which is its inverse.
void MathLib::RotationYXZ(int32_t* m, int32_t a, int32_t b, int32_t c) const {
    int32_t sa = Sin(a), ca = Cos(a), sb = Sin(b), cb = Cos(b), sc = Sin(c), cc = Cos(c);
    int32_t t = Mul32(sb, sc) >> 8;
    m[0] = Sub32(Mul32(ca, cc) >> 8, Mul32(sa, t) >> 8);
    m[1] = Add32(Mul32(ca, t) >> 8, Mul32(sa, cc) >> 8);
    m[2] = Mul32(cb, sc) >> 8;
    m[3] = Sub32(0, Mul32(cb, sa) >> 8);
    m[4] = Mul32(ca, cb) >> 8;
    m[5] = Sub32(0, sb);
    int32_t o = Mul32(sb, cc) >> 8;
    m[6] = Sub32(Sub32(0, Mul32(sa, o) >> 8), Mul32(ca, sc) >> 8);
    m[7] = Sub32(Mul32(ca, o) >> 8, Mul32(sc, sa) >> 8);
    m[8] = Mul32(cb, cc) >> 8;
}

float MathLib::HeadingFromMatrix(const int32_t* m) const {
    if (asinTable == nullptr) return 0.0f;
    int32_t x = Mul32(m[0], 10000) >> 8;
    int32_t z = Mul32(m[6], 10000) >> 8;
    int32_t len = ISqrt(Add32(Mul32(x, x), Mul32(z, z)));
    int32_t s = 0;
    if (len != 0) {
        int32_t num = Mul32(z, 256);
        s = (num == INT32_MIN && len == -1) ? num : num / len;
    }
    // Maps a sine of -256..256 onto the table: 0 gives entry 1024, 256 gives 1022 - 1024 = -2,
    // masked to 2046, and -256 gives entry 2.
    int32_t i = ((Mul32(s, 1022) >> 8) - 1024) & 2047;
    int32_t d = asinTable[i];
    // A sine alone cannot tell the two halves of the turn apart, so a negative x mirrors the
    // value. The wrap has to follow, as it works on the mirrored value: 800 becomes -30 and then
    // 1516.
    if (x < 0) d = 770 - d;
    if (d >= -386 && d < 0) d += 1546;
    return static_cast<float>(d * 343);
}

// The handheld's C runtime generator, kept here so that every platform
// draws the same sequence: never seeded, the state starts at 1.
static uint32_t randomState = 1;

void MathLib::SeedRandom(uint32_t seed) { randomState = seed; }

int32_t MathLib::RandomDraw() {
    randomState = randomState * 214013u + 2531011u;
    // Bits 16 to 30 of the state form the draw: from state 1 the next state is 2745024, which
    // gives 41.
    return static_cast<int32_t>((randomState >> 16) & 32767u);
}

int32_t MathLib::Random(int32_t n) {
    int32_t r = RandomDraw();
    // Scales the draw instead of taking a remainder: 16384 with n = 10 gives 5. An n of 0 gives 0
    // but still uses up a draw.
    float p = static_cast<float>(r) * static_cast<float>(n);
    return static_cast<int32_t>(static_cast<double>(p) * (1.0 / 32768));
}

char* MathLib::IntToString(int32_t value, char* buffer) {
    // Negating in unsigned arithmetic lets INT32_MIN give 2147483648. Its text, 11 characters and
    // the terminator, is the longest and fills the 12 bytes.
    uint32_t mag = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag != 0);
    char* p = buffer;
    if (value < 0) *p++ = '-';
    while (n > 0) *p++ = digits[--n];
    *p = '\0';
    return buffer;
}

// All three inputs are expected in 0..31, green too: its shift of 6 leaves the lowest green bit
// clear, so (31, 31, 31) gives 0xFFDF. Nothing is masked, and a larger value spills into its
// neighbour.
uint16_t MathLib::Rgb565(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint16_t>((static_cast<uint32_t>(r) << 11) | (static_cast<uint32_t>(g) << 6) |
                                 static_cast<uint32_t>(b));
}
