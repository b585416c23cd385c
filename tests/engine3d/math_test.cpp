/*
 * Exact results of the integer maths are pinned here: rounding, truncation, wrapping and the
 * answers for extreme input. The MathValues tests call functions that need no tables, while the
 * MathTest ones first write two table files and then load them, since sines, headings and rotation
 * matrices are read from those. Angles count 2048 steps to a turn and 256 stands for 1 in sines
 * and matrices, but HeadingFromMatrix answers in units of its own. The random generator keeps one
 * state across calls, so a test that needs a known sequence seeds it first.
 */
#include <climits>
#include <cstring>

#include "engine3d_fixture.h"

namespace {

// SetUp only writes the files; each test calls LoadTables itself, which lets the failure test
// spoil a file beforehand. TearDown frees the tables even after a test that has already done so,
// so FreeTables has to bear a second call.
class MathTest : public ::testing::Test {
protected:
    TempFolder folder;
    MathLib math{};
    void SetUp() override {
        folder.Write("155", SineTableFile());
        folder.Write("asintable.dat", AsinTableFile());
    }
    void TearDown() override { math.FreeTables(); }
};

TEST(MathValues, ISqrtRoundsToNearest) {
    const int32_t cases[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {6, 2}, {7, 3}, {56, 7}, {57, 8},
                                {1 << 30, 32768}, {2147395600, 46340}, {INT32_MAX, 46341}};
    for (auto& c : cases) EXPECT_EQ(MathLib::ISqrt(c[0]), c[1]) << c[0];
    // Nearest: (2r - 1)^2 <= 4n < (2r + 1)^2, over every number below 2^18
    // and a stride through the rest, and next to every square.
    auto nearest = [](int64_t n, int64_t r) {
        // Both sides are scaled by 4 to avoid halves, and 64 bits hold 4n for the largest input.
        // Root 0 needs its own test: (2 · 0 - 1)² is 1, which would reject the right answer for n
        // = 0.
        return (r == 0 ? n == 0 : (2 * r - 1) * (2 * r - 1) <= 4 * n) && 4 * n < (2 * r + 1) * (2 * r + 1);
    };
    // Misses are counted and checked once, so a broken root gives one failure and not hundreds of
    // thousands.
    int bad = 0;
    for (int64_t n = 0; n < (1 << 18); ++n) bad += !nearest(n, MathLib::ISqrt(static_cast<int32_t>(n)));
    for (int64_t n = 1 << 18; n <= INT32_MAX; n += 104729) bad += !nearest(n, MathLib::ISqrt(static_cast<int32_t>(n)));
    // Starts at 512, whose square is 2^18, where the full sweep ended. For k = 512 the last two
    // values are 262656, which still rounds to 512, and 262657, which rounds to 513.
    for (int64_t k = 512; k <= 46341; ++k) {
        // Where the root steps up, and where rounding turns up.
        for (int64_t n : {k * k - 1, k * k, k * k + 1, k * k + k, k * k + k + 1}) {
            if (n <= INT32_MAX) bad += !nearest(n, MathLib::ISqrt(static_cast<int32_t>(n)));
        }
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(MathLib::ISqrt(-1), 0);
    EXPECT_EQ(MathLib::ISqrt(INT32_MIN), 0);
}

TEST(MathValues, DistanceTreatsCoincidentPointsAsFar) {
    // Equal points give 100000 and not 0, so a caller cannot find them by comparing with 0.
    EXPECT_EQ(MathLib::Distance(5, -7, 9, 5, -7, 9), 100000);
    EXPECT_EQ(MathLib::Distance(0, 0, 0, 3, 4, 0), 5);
    EXPECT_EQ(MathLib::Distance(10, 10, 10, 10, 10, 11), 1);
}

TEST(MathValues, TextColourAndAbs) {
    // Just enough for the longest text, the 11 characters of -2147483648, and the final zero.
    char buf[12];
    EXPECT_STREQ(MathLib::IntToString(INT_MIN, buf), "-2147483648");
    EXPECT_STREQ(MathLib::IntToString(0, buf), "0");
    EXPECT_STREQ(MathLib::IntToString(-305, buf), "-305");
    EXPECT_STREQ(MathLib::IntToString(INT_MAX, buf), "2147483647");
    // Green comes in with five bits like the others and is shifted into a six-bit field, so its
    // lowest bit stays 0 and full white is 0xFFDF, not 0xFFFF.
    EXPECT_EQ(MathLib::Rgb565(31, 31, 31), 0xFFDF);
    EXPECT_EQ(MathLib::Rgb565(0, 31, 0), 0x07C0);
    EXPECT_EQ(MathLib::Rgb565(31, 0, 0), 0xF800);
    EXPECT_EQ(MathLib::Abs(-9), 9);
    EXPECT_EQ(MathLib::Abs(INT_MIN), INT_MIN);  // two's complement, without a trap
    EXPECT_EQ(MathLib::FAbs(-2.5f), 2.5f);
}

TEST(MathValues, RandomStaysInRange) {
    bool low = false, high = false;
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(MathLib::Random(1), 0);
        int32_t r = MathLib::Random(40);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 39);
        low |= r == 0;
        high |= r == 39;
    }
    EXPECT_TRUE(low && high);
}

// The handheld's C runtime sequence from its unseeded start, whatever the
// platform's own rand would give.
TEST(MathValues, RandomIsTheHandheldSequence) {
    MathLib::SeedRandom(1);
    // Each draw first steps the state, then takes bits 16 to 30: from seed 1, 214013 + 2531011 =
    // 2745024, and shifted right by 16 that is 41.
    const int32_t first[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int32_t want : first) EXPECT_EQ(MathLib::RandomDraw(), want);
    MathLib::SeedRandom(1);
    // Random scales the draw instead of taking a remainder: 41 gives 1640 / 32768 = 0, where 41 %
    // 40 would be 1, and 18467 gives 22. The largest draw, 32767, gives 39, so the limit itself is
    // not reached.
    EXPECT_EQ(MathLib::Random(40), 41 * 40 / 32768);
    EXPECT_EQ(MathLib::Random(40), 18467 * 40 / 32768);
    // The state wraps modulo 2^32 and only bits 16..30 are drawn.
    MathLib::SeedRandom(0xFFFFFFFFu);
    // The product wraps to -214013, so the new state is 2316998 and the draw 35.
    EXPECT_EQ(MathLib::RandomDraw(), static_cast<int32_t>(((0xFFFFFFFFu * 214013u + 2531011u) >> 16) & 32767u));
    // The state outlives this test, so it is left at the known start.
    MathLib::SeedRandom(1);
}

TEST(MathValues, NormalizeDividesByTruncatedLength) {
    struct Case {
        Vec3f in, out;
    } cases[] = {
        {{0.5f, 0.5f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {{3.0f, 4.0f, 0.0f}, {0.6f, 0.8f, 0.0f}},
        {{1.5f, 0.0f, 0.0f}, {1.5f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {{0.0f, 0.0f, -2.9f}, {0.0f, 0.0f, -1.45f}},
    };
    for (auto& c : cases) {
        Vec3f v = c.in;
        v.Normalize();
        EXPECT_FLOAT_EQ(v.x, c.out.x);
        EXPECT_FLOAT_EQ(v.y, c.out.y);
        EXPECT_FLOAT_EQ(v.z, c.out.z);
    }
}

TEST(MathValues, VectorOperations) {
    TempFolder folder;
    // Difference and PlaneNormal return tracked blocks that the caller must release with
    // TrackedFree; the count at the end has to match this one.
    int live = TrackedLiveCount();
    Vec3f a{1, 0, 0}, b{0, 1, 0}, c{0, 0, 0};
    Vec3f x = a;
    x.Cross(b);
    EXPECT_EQ(x.z, 1.0f);
    EXPECT_EQ(x.x, 0.0f);
    Vec3f* d = Vec3f::Difference(a, b);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->x, 1.0f);
    EXPECT_EQ(d->y, -1.0f);
    // (c − a) × (c − b) = (−1,0,0) × (0,−1,0) = (0,0,1)
    Vec3f* n = Vec3f::PlaneNormal(c, a, b);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->z, 1.0f);
    Vec3f big{30, 40, 0};
    EXPECT_EQ(big.Length(), 50);
    big.Add(Vec3f{0, 0, 120});
    EXPECT_EQ(big.Length(), 130);
    TrackedFree(d);
    TrackedFree(n);
    EXPECT_EQ(TrackedLiveCount(), live);
}

TEST_F(MathTest, LoadsBothByteOrders) {
    ASSERT_TRUE(math.LoadTables(3));
    EXPECT_EQ(math.context, 3);
    EXPECT_EQ(math.Sin(0), 0);
    EXPECT_EQ(math.Sin(512), 256);
    EXPECT_EQ(math.Cos(0), 256);
    EXPECT_EQ(math.Sin(1536), -256);
    // Masking to 0..2047 takes 2560 to 512 and also brings negative angles into range: -512
    // becomes 1536.
    EXPECT_EQ(math.Sin(2048 + 512), 256);  // only 11 bits count
    EXPECT_EQ(math.Sin(-512), -256);
    EXPECT_EQ(math.asinTable[1024], 0);
    // Index 1024 is the middle, for a sine of 0; 385 near the upper end is a quarter turn in the
    // steps HeadingFromMatrix uses.
    EXPECT_EQ(math.asinTable[2046], 385);
    EXPECT_TRUE(Headless_MessageBoxes().empty());
}

TEST_F(MathTest, TableFileFailures) {
    struct Case {
        const char* file;
        size_t keep;  // bytes kept; SIZE_MAX removes the file
        const char* message;
    } cases[] = {
        {"155", SIZE_MAX, "Error loading 155"},
        {"155", 4095, "Error reading from 155"},
        {"asintable.dat", SIZE_MAX, "Error loading asintable.dat"},
        {"asintable.dat", 0, "Error reading from asintable.dat"},
    };
    for (auto& c : cases) {
        // Writes both files afresh, because the previous case removed or shortened one of them.
        SetUp();
        Bytes content = std::strcmp(c.file, "155") == 0 ? SineTableFile() : AsinTableFile();
        if (c.keep == SIZE_MAX)
            std::remove(folder.File(c.file).c_str());
        else
            folder.Write(c.file, Bytes(content.begin(), content.begin() + static_cast<long>(c.keep)));
        // Clears the box left by the previous case, so exactly one is expected each time.
        Headless_Reset(folder.path(), 0);
        EXPECT_FALSE(math.LoadTables(0));
        ASSERT_EQ(Headless_MessageBoxes().size(), 1u) << c.file;
        EXPECT_EQ(Headless_MessageBoxes()[0], c.message);
        // The tables still exist, so a failed load draws wrongly but safely.
        ASSERT_NE(math.sinTable, nullptr);
        ASSERT_NE(math.asinTable, nullptr);
        int32_t m[9] = {256, 0, 0, 0, 256, 0, 0, 0, 256};
        (void)math.HeadingFromMatrix(m);
        // Each pass releases its tables before the next LoadTables makes new ones.
        math.FreeTables();
    }
}

TEST_F(MathTest, HeadingFromMatrix) {
    ASSERT_TRUE(math.LoadTables(0));
    // Only elements 0 and 6 vary. The Y rotation has -sin in element 6, so m6 = 256 is angle 1536
    // there yet comes out as 385 steps: the heading runs the other way round. One step is 343,
    // half a turn 770 steps, and negative results gain 1546.
    struct Case {
        int32_t m0, m6;
        float heading;
    } cases[] = {
        {256, 0, 0.0f},
        {-256, 0, 264110.0f},       // 770 · 343
        {0, 256, 385 * 343.0f},     // a quarter turn
        {0, -256, 1161 * 343.0f},   // −385 wraps by 1546
        {-181, -181, (770 + 193) * 343.0f},
    };
    for (auto& c : cases) {
        int32_t m[9] = {c.m0, 0, 0, 0, 256, 0, c.m6, 0, 0};
        // Exact comparison works because the products are whole numbers small enough for a float
        // to hold.
        EXPECT_EQ(math.HeadingFromMatrix(m), c.heading) << c.m0 << "," << c.m6;
    }
}

// Rz, Rx and Ry as the builders name them, in doubles.
void Product(const double* a, const double* b, double* out) {
    // Matrices are stored row by row. The result must not share storage with an input, since
    // entries are written while later ones still read both.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
}

TEST_F(MathTest, RotationBuilders) {
    ASSERT_TRUE(math.LoadTables(0));
    int32_t m[9];
    const int32_t identity[9] = {256, 0, 0, 0, 256, 0, 0, 0, 256};
    math.RotationZXY(m, 0, 0, 0);
    EXPECT_EQ(0, std::memcmp(m, identity, sizeof m));
    math.RotationYXZ(m, 0, 0, 0);
    EXPECT_EQ(0, std::memcmp(m, identity, sizeof m));

    for (int32_t ang : {300, -700, 1024 + 77}) {
        const int32_t s = math.Sin(ang), c = math.Cos(ang);
        const int32_t rz[9] = {c, s, 0, -s, c, 0, 0, 0, 256};
        const int32_t rx[9] = {256, 0, 0, 0, c, -s, 0, s, c};
        const int32_t ry[9] = {c, 0, s, 0, 256, 0, -s, 0, c};
        // With two angles at zero the order of the factors makes no difference, so both builders
        // must match the same matrices, bit for bit.
        for (int builder = 0; builder < 2; ++builder) {
            auto build = [&](int32_t a, int32_t b, int32_t cc) {
                if (builder == 0)
                    math.RotationZXY(m, a, b, cc);
                else
                    math.RotationYXZ(m, a, b, cc);
            };
            build(ang, 0, 0);
            EXPECT_EQ(0, std::memcmp(m, rz, sizeof m)) << builder << " z " << ang;
            build(0, ang, 0);
            EXPECT_EQ(0, std::memcmp(m, rx, sizeof m)) << builder << " x " << ang;
            build(0, 0, ang);
            EXPECT_EQ(0, std::memcmp(m, ry, sizeof m)) << builder << " y " << ang;
        }
    }
    // Three angles at once: the products in the named orders, to rounding.
    const int32_t a = 200, b = -450, c = 1300;
    // Takes the table's rounded values rather than true sines, so the comparison measures only the
    // rounding inside the builders.
    auto unit = [&](int32_t v) { return v / 256.0; };
    const double Z[9] = {unit(math.Cos(a)), unit(math.Sin(a)), 0, -unit(math.Sin(a)), unit(math.Cos(a)), 0, 0, 0, 1};
    const double X[9] = {1, 0, 0, 0, unit(math.Cos(b)), -unit(math.Sin(b)), 0, unit(math.Sin(b)), unit(math.Cos(b))};
    const double Y[9] = {unit(math.Cos(c)), 0, unit(math.Sin(c)), 0, 1, 0, -unit(math.Sin(c)), 0, unit(math.Cos(c))};
    double t[9], zxy[9], yxz[9];
    Product(Z, X, t);
    Product(t, Y, zxy);
    Product(Y, X, t);
    Product(t, Z, yxz);
    math.RotationZXY(m, a, b, c);
    // The builders work in integers and lose fractions that the doubles keep, hence a tolerance of
    // 3 in 256.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], zxy[i] * 256, 3.0) << "ZXY " << i;
    math.RotationYXZ(m, a, b, c);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], yxz[i] * 256, 3.0) << "YXZ " << i;
}

}  // namespace
