// Fixed-point toolbox shared by the engine and the game: the sine and
// arcsine tables, integer square root and distance, the two rotation
// builders, the background heading, random numbers, decimal text and
// 16-bit colour packing. 256 stands for 1.0; 2048 angle units are a turn.
#pragma once
#include <cstdint>

// Single-precision vector used only while loading objects and lighting them.
struct Vec3f {
    float x, y, z;

    void Set(double nx, double ny, double nz);
    // a − b; the new vector comes from TrackedAlloc, the caller frees it.
    static Vec3f* Difference(const Vec3f& a, const Vec3f& b);
    void Add(const Vec3f& other);
    void Cross(const Vec3f& other);
    int32_t Length() const;
    void Normalize();
    // Normalize((a − b) × (a − c)); from TrackedAlloc, the caller frees it.
    static Vec3f* PlaneNormal(const Vec3f& a, const Vec3f& b, const Vec3f& c);
    // The same value without an allocation.
    static Vec3f PlaneNormalValue(const Vec3f& a, const Vec3f& b, const Vec3f& c);
};

// One per program; valid when zero-filled (tables null until LoadTables).
struct MathLib {
    int32_t context;
    int16_t* sinTable;   // 2048 unit values
    int16_t* asinTable;  // 2048 heading values, entry 1024 is sine 0

    // Reads "155" and "asintable.dat"; false when either failed (reported).
    bool LoadTables(int32_t context);
    void FreeTables();

    // sn(i) and cs(i): only the low 11 bits of the angle count.
    int32_t Sin(int32_t angle) const { return sinTable[angle & 2047]; }
    int32_t Cos(int32_t angle) const { return sinTable[(angle + 512) & 2047]; }

    static int32_t Abs(int32_t v);
    static float FAbs(float v);
    static float SqrtF(float v);
    // Rounded to nearest; n in 0..2^31−1.
    static int32_t ISqrt(int32_t n);
    // 100000 when the points coincide.
    static int32_t Distance(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2);
    // Rz(a)·Rx(b)·Ry(c) into m[9].
    void RotationZXY(int32_t* m, int32_t a, int32_t b, int32_t c) const;
    // Ry(c)·Rx(b)·Rz(a) into m[9].
    void RotationYXZ(int32_t* m, int32_t a, int32_t b, int32_t c) const;
    // Heading of the matrix's first column, scaled for the background scroll.
    float HeadingFromMatrix(const int32_t* m) const;
    // 0..n−1 from the game's own generator (the handheld's C runtime rand:
    // the same sequence on every platform, starting from state 1).
    static int32_t Random(int32_t n);
    // The generator's next raw draw, 0..32767.
    static int32_t RandomDraw();
    // Restarts the sequence from a state (tests; the game never seeds).
    static void SeedRandom(uint32_t seed);
    // Decimal text into buffer (at least 12 bytes); returns buffer.
    static char* IntToString(int32_t value, char* buffer);
    static uint16_t Rgb565(int32_t r, int32_t g, int32_t b);
};

// Matrix rule: each row's three products are summed, then shifted once.
// Computed in 64 bits and wrapped to 32, the bits of 32-bit arithmetic.
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
inline int32_t Mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int32_t Add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t Sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// Left shift with the bits a 32-bit machine gives, negative values included.
inline int32_t Shl32(int32_t a, int s) { return static_cast<int32_t>(static_cast<uint32_t>(a) << s); }

inline int32_t MatrixRow(const int32_t* r, int32_t x, int32_t y, int32_t z) {
    return Add32(Add32(Mul32(r[0], x), Mul32(r[1], y)), Mul32(r[2], z)) >> 8;
}
inline void ApplyMatrix(const int32_t* m, int32_t x, int32_t y, int32_t z, int32_t* out) {
    const int32_t a = MatrixRow(m, x, y, z), b = MatrixRow(m + 3, x, y, z), c = MatrixRow(m + 6, x, y, z);
    out[0] = a;
    out[1] = b;
    out[2] = c;
}
