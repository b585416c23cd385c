#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "engine3d_fixture.h"

namespace {

constexpr int W = 240, H = 320;

class RasterTest : public EngineTest {
protected:
    uint8_t texture[4096];
    uint16_t table[16384];
    std::vector<uint16_t> pixels = std::vector<uint16_t>(W * H, 0xAAAA);
    ClipVertex store[16];
    ClipVertex* corners[16];

    void SetUp() override {
        EngineTest::SetUp();
        for (int i = 0; i < 4096; ++i) texture[i] = static_cast<uint8_t>((i & 63) + 64 * ((i >> 6) & 1));
        for (int i = 0; i < 16384; ++i) table[i] = static_cast<uint16_t>(i);
        for (int i = 0; i < 16; ++i) corners[i] = &store[i];
    }
    // Corners in pixels × 256.
    void Corner(int k, int32_t sx, int32_t sy, int32_t u = 0, int32_t v = 0, int32_t light = 0) {
        store[k] = ClipVertex{0, 0, 0, light, u, v, 0, sx, sy, 0};
    }
    void Fill(int count, std::vector<uint16_t>& into) {
        FillPolygon(corners, count, texture, table, into.data(), scene->recip);
    }
    void Fill(int count) { Fill(count, pixels); }
    int Painted(const std::vector<uint16_t>& p) const {
        int n = 0;
        for (uint16_t v : p) n += v != 0xAAAA;
        return n;
    }
    uint16_t At(int x, int y) const { return pixels[y * W + x]; }
};

TEST_F(RasterTest, SpanOfThirteenStepsLikeSinglePixels) {
    // One row (10), columns 20..32; u runs over 26 texels.
    Corner(0, 20 * 256, 10 * 256, 0);
    Corner(1, 33 * 256, 10 * 256, 26 * 256);
    Corner(2, 33 * 256, 11 * 256, 26 * 256);
    Corner(3, 20 * 256, 11 * 256, 0);
    Fill(4);
    EXPECT_EQ(Painted(pixels), 13);
    const int32_t du = (26 * 256 * scene->recip[13]) >> 16;
    for (int i = 0; i < 13; ++i) EXPECT_EQ(At(20 + i, 10), ((i * du) >> 8) & 63) << i;
    EXPECT_EQ(At(19, 10), 0xAAAA);
    EXPECT_EQ(At(33, 10), 0xAAAA);
}

TEST_F(RasterTest, TexelsWrapAndLightPicksTheTableRow) {
    struct Case {
        int32_t u, v, light;
        uint16_t pixel;
    } cases[] = {
        {-256, 64 * 256, 0, 63},               // column 63, row 0
        {3 * 256, -256, 0, 64 + 3},            // row 63 (odd)
        {0, 0, 63 * 256 + 255, 63 * 256 + 0},  // the brightest row
        {0, 0, 70 * 256, 63 * 256},            // beyond the table: held at its end
        {5 * 256, 0, -300, 5},                 // below it: held at level 0
    };
    for (auto& c : cases) {
        std::fill(pixels.begin(), pixels.end(), 0xAAAA);
        for (int k = 0; k < 4; ++k) {
            const int32_t x = (k == 1 || k == 2) ? 51 : 50, y = k >= 2 ? 41 : 40;
            Corner(k, x * 256, y * 256, c.u, c.v, c.light);
        }
        Fill(4);
        EXPECT_EQ(Painted(pixels), 1);
        EXPECT_EQ(At(50, 40), c.pixel) << c.u << " " << c.v << " " << c.light;
    }
    // Light 63·256 + 255 with colour index 255 reads the last entry.
    std::memset(texture, 255, sizeof texture);
    table[16383] = 0xBEEF;
    for (int k = 0; k < 4; ++k)
        Corner(k, ((k == 1 || k == 2) ? 51 : 50) * 256, (k >= 2 ? 41 : 40) * 256, 0, 0, 63 * 256 + 255);
    Fill(4);
    EXPECT_EQ(At(50, 40), 0xBEEF);
}

TEST_F(RasterTest, WindingAndFlatTops) {
    // Clockwise on screen with two corners on the top row: rows 10..19.
    Corner(0, 10 * 256, 10 * 256);
    Corner(1, 30 * 256, 10 * 256);
    Corner(2, 10 * 256, 20 * 256);
    Fill(3);
    for (int y = 10; y < 20; ++y) {
        EXPECT_NE(At(10, y), 0xAAAA) << y;
        EXPECT_EQ(At(9, y), 0xAAAA) << y;
    }
    EXPECT_EQ(At(10, 20), 0xAAAA);
    EXPECT_EQ(At(10, 9), 0xAAAA);
    const int painted = Painted(pixels);
    EXPECT_NEAR(painted, 10 * 20 / 2 + 10, 10);
    // The same corners counter-clockwise draw nothing.
    std::vector<uint16_t> other(W * H, 0xAAAA);
    std::swap(store[1], store[2]);
    Fill(3, other);
    EXPECT_EQ(Painted(other), 0);
    // A top tie with the tie at the start of the list draws the same shape.
    Corner(0, 30 * 256, 10 * 256);
    Corner(1, 10 * 256, 20 * 256);
    Corner(2, 10 * 256, 10 * 256);
    Fill(3, other);
    EXPECT_EQ(other, pixels);
}

TEST_F(RasterTest, CutOffPartsAreWalkedAsIfWhole) {
    // A textured, lit quad wholly on screen, then the same moved 40 rows up
    // (and 40 columns left): what remains visible must be the same pixels.
    auto quad = [&](int32_t dx, int32_t dy) {
        Corner(0, (60 + dx) * 256 + 31, (5 + dy) * 256 + 77, 3 * 256, 0, 10 * 256);
        Corner(1, (150 + dx) * 256, (12 + dy) * 256, 40 * 256, 5 * 256, 60 * 256);
        Corner(2, (130 + dx) * 256 + 200, (90 + dy) * 256, 35 * 256, 50 * 256, 30 * 256);
        Corner(3, (45 + dx) * 256, (70 + dy) * 256, -9 * 256, 40 * 256, 2 * 256);
    };
    for (int i = 0; i < 4096; ++i) texture[i] = static_cast<uint8_t>(i * 7 + (i >> 6) * 13);
    quad(0, 0);
    Fill(4);
    std::vector<uint16_t> cut(W * H, 0xAAAA);
    quad(-40, -40);
    Fill(4, cut);
    int compared = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 150; ++x) {
            ASSERT_EQ(cut[y * W + x], At(x + 40, y + 40)) << x << "," << y;
            compared += cut[y * W + x] != 0xAAAA;
        }
    EXPECT_GT(compared, 2000);
}

TEST_F(RasterTest, NeverWritesOutsideTheFrame) {
    std::mt19937 rng(1234);
    const int guard = 4096;
    std::vector<uint16_t> big(W * H + 2 * guard, 0x5555);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> near(-200 * 256, 500 * 256);
    int drawn = 0;
    for (int iter = 0; iter < 8000; ++iter) {
        const int count = 3 + iter % 14;
        for (int k = 0; k < count; ++k) {
            const bool wild = iter % 5 == 0;
            Corner(k, wild ? any(rng) : near(rng), wild ? any(rng) : near(rng), any(rng), any(rng),
                   iter % 3 == 0 ? any(rng) : near(rng) / 4);
        }
        FillPolygon(corners, count, texture, table, big.data() + guard, scene->recip);
        drawn += big[guard + W * H / 2] != 0x5555;
    }
    for (int i = 0; i < guard; ++i) {
        ASSERT_EQ(big[i], 0x5555) << i;
        ASSERT_EQ(big[guard + W * H + i], 0x5555) << i;
    }
    EXPECT_GT(drawn, 0);
}

TEST_F(RasterTest, SpansSkipTheirLightCheckOnlyWhereNoLightCanLeaveTheTable) {
    // With a rounded-down reciprocal table the fill may leave out the span's
    // light checks where the corners allow it; every pixel must stay as the
    // checked fill draws it. Polygons on and around the screen with steep
    // light slopes: lights near 0 (where the walk's rounding goes below
    // the table), near the top of the table and beyond it, and polygons of
    // one light, in the table or outside it.
    EXPECT_TRUE(RecipFloored(scene->recip));
    std::vector<uint16_t> recip(scene->recip, scene->recip + kRecipEntries);
    recip[300] = static_cast<uint16_t>(65536 / 300 + 1);
    EXPECT_FALSE(RecipFloored(recip.data()));

    std::mt19937 rng(77);
    std::uniform_int_distribution<int32_t> centre(-40 * 256, 280 * 256), radius(2 * 256, 200 * 256);
    std::uniform_real_distribution<double> angle(0.0, 6.283);
    std::uniform_int_distribution<int32_t> low(0, 1200), high(15000, 16800), mid(0, 16383);
    std::vector<uint16_t> checked(W * H);
    int differingLights = 0, painted = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        const int count = 3 + iter % 2;
        double a[4];
        for (int k = 0; k < count; ++k) a[k] = angle(rng);
        std::sort(a, a + count);  // rising angles: clockwise with y down
        const int32_t cx = centre(rng), cy = centre(rng), r = radius(rng);
        const int kind = iter % 5;
        const int32_t one = kind == 4 ? (iter % 3 == 0 ? -700 : iter % 3 == 1 ? 17000 : mid(rng)) : 0;
        for (int k = 0; k < count; ++k) {
            const int32_t light = kind == 0 ? low(rng) : kind == 1 ? high(rng) : kind == 2 ? mid(rng)
                                : kind == 3 ? (k == 0 ? low(rng) : high(rng)) : one;
            Corner(k, cx + static_cast<int32_t>(r * std::cos(a[k])), cy + static_cast<int32_t>(r * std::sin(a[k])),
                   k * 900 - 1000, k * 700 + 300, light);
        }
        differingLights += kind != 4;
        std::fill(checked.begin(), checked.end(), 0xAAAA);
        std::fill(pixels.begin(), pixels.end(), 0xAAAA);
        FillPolygon(corners, count, texture, table, checked.data(), scene->recip, false);
        FillPolygon(corners, count, texture, table, pixels.data(), scene->recip, true);
        ASSERT_TRUE(pixels == checked) << iter;
        painted += Painted(pixels);
    }
    EXPECT_GT(differingLights, 2000);
    EXPECT_GT(painted, 3000 * 1000);
}

TEST_F(RasterTest, WrappingValuesDrawAsTheyAlwaysHave) {
    // Corners whose sums and products wrap: u and v anywhere in 32 bits,
    // lights far outside the table or steep inside it, corners of one light,
    // positions up to 2^30 off the screen, polygons cut at every edge, 3 to
    // 16 corners. Each fill, with and without the floored reciprocals, is
    // hashed by its painted pixels; the hash is the one the plain scalar
    // walk gave before the walk moved into vector lanes, so any form of the
    // walk must reproduce every bit of it.
    std::mt19937 rng(2024);
    // Values from the raw generator (its distributions differ between
    // standard libraries): [lo, lo + span).
    auto in = [&](int64_t lo, uint32_t span) { return static_cast<int32_t>(lo + rng() % span); };
    auto any = [&] { return static_cast<int32_t>(rng()); };
    for (int i = 0; i < 4096; ++i) texture[i] = static_cast<uint8_t>(i * 7 + (i >> 6) * 13);
    uint32_t hash = 2166136261u;
    int painted = 0;
    for (int iter = 0; iter < 2400; ++iter) {
        const int kind = iter % 4;
        const int count = 3 + (iter / 4) % 14;
        const int32_t one = in(-3000, 22000);
        for (int k = 0; k < count; ++k) {
            const bool far = kind == 2 && k % 2 == 0;
            const int32_t sx = far ? in(-(1 << 30), 1u << 31) : in(-120 * 256, 480 * 256);
            const int32_t sy = far ? in(-(1 << 30), 1u << 31) : in(-120 * 256, 560 * 256);
            const int32_t light = kind == 0 ? any() : kind == 1 ? in(0, 16384) : kind == 2 ? in(-20000, 56000) : one;
            Corner(k, sx, sy, kind == 1 ? in(-40000, 80000) : any(), kind == 1 ? in(-40000, 80000) : any(), light);
        }
        std::fill(pixels.begin(), pixels.end(), 0xAAAA);
        FillPolygon(corners, count, texture, table, pixels.data(), scene->recip, iter % 8 < 4);
        for (int i = 0; i < W * H; ++i) {
            if (pixels[i] == 0xAAAA) continue;
            ++painted;
            for (uint32_t word : {static_cast<uint32_t>(i), static_cast<uint32_t>(pixels[i])}) {
                hash = (hash ^ word) * 16777619u;
            }
        }
    }
    EXPECT_GT(painted, 2000000);
    EXPECT_EQ(hash, 793535220u);
}

// Camera-space corners through the clipper into the scene's target.
class ClipTest : public RasterTest {
protected:
    ClipVertex cam[4];
    ClipVertex* camCorners[4] = {&cam[0], &cam[1], &cam[2], &cam[3]};
    Polygon3D poly{};
    void SetCorner(int k, int32_t x, int32_t y, int32_t z) {
        cam[k] = ClipVertex{x, y, z, 20 * 256, 0, 0, 0, 0, 0, 0};
        ProjectVertex(scene, &cam[k]);
    }
    void Draw(int count) {
        scene->target = pixels.data();
        ClipPolygon(scene, camCorners, count, &poly);
    }
    // The four plane passes walked by hand over the first `corners`
    // corners: the clipped corners, `*count` of them.
    ClipVertex* passA[16];
    ClipVertex* passB[16];
    ClipVertex** ClipByHand(int* count, int corners = 4) {
        ClipVertex** in = camCorners;
        ClipVertex** out = passA;
        int n = corners;
        for (int plane = 0; plane < 4; ++plane) {
            for (int k = 0; k < n; ++k) {
                ClipVertex& v = *in[k];
                v.planeDist = plane == 0 ? v.z + v.x : plane == 1 ? v.z - v.x : plane == 2 ? v.z + v.y : v.z - v.y;
            }
            n = ClipAgainstPlane(scene, out, in, n, plane);
            in = out;
            out = out == passA ? passB : passA;
        }
        *count = n;
        return in;
    }
};

TEST_F(ClipTest, ProjectionPutsTheViewEdgesOnTheScreenEdges) {
    SetCorner(0, 0, 0, 100);
    EXPECT_EQ(cam[0].sx, 120 * 256);
    EXPECT_EQ(cam[0].sy, 160 * 256);
    SetCorner(1, 100, 100, 100);
    EXPECT_NEAR(cam[1].sx, 240 * 256, 256);
    EXPECT_NEAR(cam[1].sy, 0, 256);
    SetCorner(2, 5, 5, 0);
    EXPECT_EQ(cam[2].sx, 0);
    SetCorner(3, 5, 5, 16384);
    EXPECT_EQ(cam[3].sy, 0);
}

TEST_F(ClipTest, WhollyBehindDrawsNothing) {
    SetCorner(0, -50, 50, -10);
    SetCorner(1, 50, 50, -10);
    SetCorner(2, 50, -50, -20);
    SetCorner(3, -50, -50, -20);
    Draw(4);
    EXPECT_EQ(Painted(pixels), 0);
}

TEST_F(ClipTest, OnThePlaneCountsInside) {
    for (int k = 0; k < 3; ++k) cam[k].planeDist = k == 0 ? 0 : 5;
    ClipVertex* out[16];
    EXPECT_EQ(ClipAgainstPlane(scene, out, camCorners, 3, 0), 3);
    EXPECT_EQ(out[0], &cam[2]);
    EXPECT_EQ(out[1], &cam[0]);
    EXPECT_EQ(ClipAgainstPlane(scene, out, camCorners, 2, 0), 0);
}

TEST_F(ClipTest, DiamondAcrossAllFourPlanesBecomesAnOctagon) {
    // Clockwise on screen: top, right, bottom, left.
    SetCorner(0, 0, 150, 100);
    SetCorner(1, 150, 0, 100);
    SetCorner(2, 0, -150, 100);
    SetCorner(3, -150, 0, 100);
    // The four passes by hand, to count the corners.
    int n = 0;
    ClipVertex** in = ClipByHand(&n);
    EXPECT_EQ(n, 8);
    for (int k = 0; k < n; ++k) {
        EXPECT_LE(std::abs(in[k]->x), in[k]->z + 1);
        EXPECT_LE(std::abs(in[k]->y), in[k]->z + 1);
    }
    Draw(4);
    EXPECT_NE(At(120, 160), 0xAAAA);
    EXPECT_NE(At(2, 160), 0xAAAA);
    EXPECT_NE(At(120, 2), 0xAAAA);
    EXPECT_EQ(At(0, 0), 0xAAAA);
    EXPECT_EQ(At(239, 319), 0xAAAA);
}

TEST_F(ClipTest, CornersInsideAPlaneLeaveItsPassOutWithTheSamePixels) {
    // The clipper passes over a plane no corner is outside of; the frame
    // must be as if every plane had been walked. Each case crosses some of
    // the planes (x + z, z - x, y + z, z - y), with corners on a plane too.
    struct Case {
        int32_t x[4], y[4], z[4];
    } cases[] = {
        {{-180, 40, 60, -90}, {30, 60, -40, -50}, {100, 110, 120, 105}},     // the left plane only
        {{-30, 40, 50, -20}, {150, 140, -30, -20}, {100, 100, 100, 100}},    // the top plane only
        {{20, 170, 160, 10}, {30, 40, -190, -40}, {110, 120, 130, 100}},     // right and bottom
        {{-100, 60, 50, -40}, {20, 30, -60, -30}, {100, 130, 140, 120}},     // a corner on the left plane
        {{-140, -20, 150, 30}, {-10, 160, 20, -170}, {90, 100, 110, 120}},   // all four
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> expected(W * H, 0xAAAA);
        for (int k = 0; k < 4; ++k) SetCorner(k, c.x[k], c.y[k], c.z[k]);
        int n = 0;
        ClipVertex** in = ClipByHand(&n);
        ASSERT_GT(n, 2);
        FillPolygon(in, n, scene->textures[0], scene->colourTables[0], expected.data(), scene->recip);
        std::fill(pixels.begin(), pixels.end(), 0xAAAA);
        for (int k = 0; k < 4; ++k) SetCorner(k, c.x[k], c.y[k], c.z[k]);
        Draw(4);
        EXPECT_GT(Painted(pixels), 0) << c.x[0];
        EXPECT_TRUE(pixels == expected) << c.x[0];
    }
}

// Polygons that share edges across the side planes meet exactly, and reach
// the screen's first and last columns and rows: a fan of four triangles
// round a point in view, on planes tilted every way and far larger than the
// view, clipped at all four planes, leaves no pixel of the frame unpainted.
// Each shared edge is cut once from each side, in opposite corner orders.
TEST_F(ClipTest, NeighboursCutAtTheSidesMeetAndCoverTheWholeScreen) {
    std::mt19937 rng(2027);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    ClipVertex fan[5];
    int uncovered = 0, worst = 0;
    for (int iter = 0; iter < 400; ++iter) {
        // The plane z = depth + a·x + b·y, met by every ray of the fan in
        // front; the corners stay near enough for the clipper's reach.
        const double depth = uniform(40, 600), a = uniform(-0.2, 0.2), b = uniform(-0.2, 0.2);
        const double spread = uniform(1.3, 2.0);
        auto on = [&](double dx, double dy, ClipVertex* c) {
            const double t = depth / (1 - a * dx - b * dy);
            *c = ClipVertex{static_cast<int32_t>(std::lround(dx * t)), static_cast<int32_t>(std::lround(dy * t)),
                            static_cast<int32_t>(std::lround(t)), 20 * 256, 0, 0, 0, 0, 0, 0};
            ProjectVertex(scene, c);
        };
        on(uniform(-0.8, 0.8), uniform(-0.8, 0.8), &fan[4]);
        on(-spread, spread, &fan[0]);
        on(spread, spread * uniform(0.85, 1.2), &fan[1]);
        on(spread * uniform(0.85, 1.2), -spread, &fan[2]);
        on(-spread, -spread * uniform(0.85, 1.2), &fan[3]);
        std::fill(pixels.begin(), pixels.end(), 0xAAAA);
        scene->target = pixels.data();
        for (int k = 0; k < 4; ++k) {
            ClipVertex* tri[3] = {&fan[4], &fan[k], &fan[(k + 1) % 4]};
            ClipPolygon(scene, tri, 3, &poly);
        }
        const int gaps = W * H - Painted(pixels);
        uncovered += gaps;
        worst = std::max(worst, gaps);
    }
    EXPECT_EQ(uncovered, 0) << "worst frame: " << worst << " pixels";
}

// Whole frames of DrawPolygons, one polygon each, against the plain path:
// the corners projected one by one and filled, or walked through the four
// plane passes by hand and filled. The cases: small faces of every turn
// (most turned away, as on the back of a ball), long thin ones, big ones
// across the side planes, and ones with corners far outside or behind.
TEST_F(ClipTest, DrawnPolygonsMatchTheirCornersProjectedClippedAndFilledByHand) {
    std::mt19937 rng(20261222);
    auto uniform = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    uint8_t* texture = scene->textures[0];
    uint16_t* table = scene->colourTables[0];
    for (int i = 0; i < kTextureBytes; ++i) texture[i] = static_cast<uint8_t>((i * 37) ^ (i >> 6));
    for (int i = 0; i < kColourTableEntries; ++i) table[i] = static_cast<uint16_t>(i * 3 + 1);
    std::vector<uint16_t> expected(W * H), drawn(W * H);
    int painted = 0, clipped = 0, emptyTurnedAway = 0;
    for (int iter = 0; iter < 12000; ++iter) {
        const int count = uniform(0, 3) == 0 ? 3 : 4;
        const int kind = iter % 6;
        int32_t x[4], y[4], z[4];
        const int32_t cz = uniform(60, 1800);
        const int32_t cx = uniform(-cz, cz), cy = uniform(-cz, cz);
        const int32_t slope[2] = {uniform(-4, 4), uniform(-4, 4)};
        for (int k = 0; k < count; ++k) {
            if (kind == 0) {  // small, any turn
                const int32_t r = uniform(1, 4 + cz / 40);
                x[k] = cx + uniform(-r, r), y[k] = cy + uniform(-r, r), z[k] = cz + uniform(-r, r);
            } else if (kind == 1) {  // long and thin: two pairs of nearby corners far apart
                const int32_t far = k < 2 ? 0 : cz;
                x[k] = cx + far + uniform(-3, 3), y[k] = cy - far / 2 + uniform(-3, 3), z[k] = cz + uniform(-2, 2);
            } else if (kind == 2) {  // big, mostly across the side planes
                z[k] = uniform(-200, 3000);
                x[k] = uniform(-3 * cz, 3 * cz), y[k] = uniform(-3 * cz, 3 * cz);
            } else if (kind == 3) {  // corners far outside and behind
                z[k] = uniform(-20000, 20000);
                x[k] = uniform(-60000, 60000), y[k] = uniform(-60000, 60000);
            } else if (kind == 4) {  // at depth 2048 a unit of x or y is 15 or 20 256ths of a pixel
                const int32_t r = uniform(1, 150);
                z[k] = 2048;
                x[k] = cx / 2 + uniform(-r, r), y[k] = cy / 2 + uniform(-r, r);
            } else {  // slivers there along a line: edges of nearly the same slope
                const int32_t along = uniform(0, 120);
                z[k] = 2048;
                x[k] = cx / 2 + along * slope[0] + uniform(-1, 1), y[k] = cy / 2 + along * slope[1] + uniform(-1, 1);
            }
        }
        // The plain path.
        std::fill(expected.begin(), expected.end(), 0xAAAA);
        bool inside = true;
        for (int k = 0; k < count; ++k) {
            cam[k] = ClipVertex{x[k], y[k], z[k], uniform(0, 64 * 256 - 1), uniform(-9000, 9000),
                                uniform(-9000, 9000), 0, 0, 0, 0};
            if (kind == 0 && k > 0 && uniform(0, 1)) cam[k].light = cam[0].light;
            ProjectVertex(scene, &cam[k]);
            inside = inside && z[k] + x[k] >= 0 && z[k] - x[k] >= 0 && z[k] + y[k] >= 0 && z[k] - y[k] >= 0;
        }
        for (int k = 0; k < count; ++k) {
            scene->vertSoup[k] = Vertex3D{x[k], y[k], z[k], cam[k].light};
            poly.vertexIndex[k] = static_cast<int16_t>(k);
            poly.u[k] = static_cast<int16_t>(cam[k].u);
            poly.v[k] = static_cast<int16_t>(cam[k].v);
        }
        if (inside) {
            FillPolygon(camCorners, count, texture, table, expected.data(), scene->recip, scene->recipFloored != 0);
        } else {
            ++clipped;
            int n = 0;
            ClipVertex** in = ClipByHand(&n, count);
            if (n > 2)
                FillPolygon(in, n, texture, table, expected.data(), scene->recip, scene->recipFloored != 0);
        }
        // The same polygon through DrawPolygons.
        poly.vertexCount = static_cast<int8_t>(count);
        poly.texture = 0;
        poly.colourTable = 0;
        poly.next = nullptr;
        scene->vertCount = count;
        scene->buckets[500] = &poly;
        std::fill(drawn.begin(), drawn.end(), 0xAAAA);
        scene->target = drawn.data();
        DrawPolygons(scene);
        ASSERT_TRUE(drawn == expected) << "case " << iter;
        const int p = Painted(drawn);
        painted += p > 0;
        const int32_t turn = (cam[1].sx - cam[0].sx) / 256 * ((cam[2].sy - cam[0].sy) / 256) -
                             (cam[1].sy - cam[0].sy) / 256 * ((cam[2].sx - cam[0].sx) / 256);
        emptyTurnedAway += inside && p == 0 && turn < 0;
    }
    // Enough of each: drawn, clipped, and turned away with nothing to draw.
    EXPECT_GT(painted, 4000);
    EXPECT_GT(clipped, 4000);
    EXPECT_GT(emptyTurnedAway, 1000);
}
}  // namespace
