#include <algorithm>
#include <climits>
#include <cstring>
#include <random>

#include "engine3d_fixture.h"

namespace {

class FrameTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        const int32_t id[9] = {256, 0, 0, 0, 256, 0, 0, 0, 256};
        std::memcpy(scene->cameraMatrix, id, sizeof id);
    }
    // Gathers one object into an empty frame.
    void Gather(Object3D* o) {
        scene->vertCount = scene->polyCount = 0;
        o->visible = 0;
        TransformObject(scene, o);
    }
};

TEST_F(FrameTest, SphereTest) {
    int cube = Load(CubeTdo(10));  // radius ISqrt(300) = 17
    ASSERT_EQ(cube, 0);
    Object3D* o = scene->objects[cube];
    EXPECT_EQ(o->radius, 17);
    struct Case {
        const char* name;
        int32_t x, y, z;
        bool hidden, visible;
    } cases[] = {
        {"ahead", 0, 0, 500, false, true},
        {"hidden", 0, 0, 500, true, false},
        {"camera inside", 3, -5, 8, false, true},
        {"behind", 0, 0, -1000, false, false},
        {"behind, but pushed on by 700", 0, 0, -500, false, true},
        {"far off to the side", 3000, 0, 500, false, false},
        {"beyond the table", 0, 0, 17000, false, false},
    };
    for (auto& c : cases) {
        SetObjectPosition(scene, cube, c.x, c.y, c.z);
        o->hidden = c.hidden;
        Gather(o);
        EXPECT_EQ(o->visible, c.visible) << c.name;
        EXPECT_EQ(scene->vertCount, c.visible ? 8 : 0) << c.name;
    }
}

TEST_F(FrameTest, VisibleMarksWithoutDrawingAreTheFrameOnes) {
    // Cubes scattered about and a camera turned and pitched at random: the
    // marks MarkVisibleObjects gives are those a whole frame gives.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> place(-1500, 1500), turn(0, 2047), coin(0, 5);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(Load(CubeTdo(10 + i)), i);
    std::vector<uint16_t> pixels(240 * 320);
    int seen = 0, unseen = 0;
    for (int round = 0; round < 30; ++round) {
        for (int i = 0; i < 40; ++i) {
            SetObjectPosition(scene, i, place(random), place(random) / 4, place(random));
            scene->objects[i]->hidden = coin(random) == 0;
        }
        math->RotationZXY(scene->cameraMatrix, 0, 0, turn(random));
        scene->pitch = round % 2 == 0 ? 40000 : 0;
        RenderScene(scene, pixels.data());
        std::vector<uint8_t> drawn;
        for (int i = 0; i < 40; ++i) {
            drawn.push_back(scene->objects[i]->visible);
            scene->objects[i]->visible = static_cast<uint8_t>(coin(random) & 1);
            seen += drawn.back();
            unseen += !drawn.back();
        }
        MarkVisibleObjects(scene);
        for (int i = 0; i < 40; ++i) EXPECT_EQ(scene->objects[i]->visible, drawn[i]) << "round " << round << " cube " << i;
    }
    EXPECT_GT(seen, 100);
    EXPECT_GT(unseen, 100);
}

TEST_F(FrameTest, ObjectThatDoesNotFitIsVisibleButLeftOut) {
    Tdo t;
    t.I(1001);
    for (int i = 0; i < 1001; ++i) t.I(i % 20).I(i % 13).I(5);
    t.I(0);
    int big = Load(t);
    ASSERT_GE(big, 0);
    Object3D* o = scene->objects[big];
    SetObjectPosition(scene, big, 0, 0, 400);
    scene->vertCount = 4000;
    TransformObject(scene, o);
    EXPECT_EQ(o->visible, 1);
    EXPECT_EQ(scene->vertCount, 4000);
    scene->vertCount = 3999;
    TransformObject(scene, o);
    EXPECT_EQ(scene->vertCount, 5000);
}

TEST_F(FrameTest, BackFacesDroppedForStaticObjectsOnly) {
    Tdo floor;
    floor.StoredVertices({{-50, 0, 50}, {50, 0, 50}, {50, 0, -50}, {-50, 0, -50}}).I(1);
    floor.StoredPoly({{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}});
    int still = Load(floor, false);
    int turning = Load(floor, true);
    struct Case {
        int index;
        int32_t camY;
        int polys;
    } cases[] = {{still, 200, 1}, {still, -200, 0}, {turning, 200, 1}, {turning, -200, 1}};
    for (auto& c : cases) {
        scene->cameraPos[0] = 0;
        scene->cameraPos[1] = c.camY;
        scene->cameraPos[2] = -300;
        SetObjectPosition(scene, c.index, 0, 0, 0);
        Gather(scene->objects[c.index]);
        EXPECT_EQ(scene->polyCount, c.polys) << c.index << " " << c.camY;
        if (c.polys == 1) {
            EXPECT_EQ(scene->polySoup[0].vertexIndex[0], 0);
            EXPECT_EQ(scene->vertSoup[2].z, -50);
        }
    }
}

TEST_F(FrameTest, RotatingObjectTurnsAboutItsAxes) {
    Tdo t;
    t.StoredVertices({{100, 0, 0}, {0, 0, 100}}).I(0);
    int o = Load(t, true);
    SetObjectPosition(scene, o, 1000, 2000, 3000);
    scene->cameraPos[2] = 2500;  // camera inside the sphere: always gathered
    scene->cameraPos[0] = 1000;
    scene->cameraPos[1] = 2000;
    SetObjectAngles(scene, o, 0, 512 << 8, 0);  // a quarter turn about y
    Gather(scene->objects[o]);
    ASSERT_EQ(scene->vertCount, 2);
    // Ry(c) maps (x, 0, z) to (x·cc + z·sc, 0, −x·sc + z·cc).
    EXPECT_EQ(scene->vertSoup[0].x, 1000);
    EXPECT_EQ(scene->vertSoup[0].z, 3000 - 100);
    EXPECT_EQ(scene->vertSoup[1].x, 1000 + 100);
    SetObjectAngles(scene, o, 512 << 8, 0, 0);  // about x: z goes to −y
    Gather(scene->objects[o]);
    EXPECT_EQ(scene->vertSoup[1].y, 2000 - 100);
    EXPECT_EQ(scene->vertSoup[1].z, 3000);
}

// A turning object's vertices go four at a time where their numbers fit 16
// bits and one by one where not: every vertex must come out as the plain
// turns give it, about y or not at all, with orientations of every form
// (the unit turn, a diagonal, a general one, one with an entry beyond 16
// bits), near and far beyond 16 bits, with a count that leaves a tail.
TEST_F(FrameTest, TurningObjectsTurnEveryVertexAsThePlainTurns) {
    const int32_t n = 203;
    std::vector<std::array<int32_t, 3>> start(n, {1, 2, 3});
    Tdo t;
    t.StoredVertices(start).I(0);
    const int index = Load(t, true);
    ASSERT_GE(index, 0);
    Object3D* o = scene->objects[index];
    ASSERT_EQ(o->vertexCount, n);
    std::mt19937 rng(29);
    const int32_t spans[] = {100, 16000, 40000, 1 << 30};
    for (int32_t k = 0; k < n; ++k) {
        const int32_t span = spans[(rng() % 4 == 0) ? 1 + rng() % 3 : 0];
        std::uniform_int_distribution<int32_t> d(-span, span);
        o->vertices[k] = Vertex3D{d(rng), d(rng), d(rng), static_cast<int32_t>(rng() % 16384)};
    }
    int32_t general[9];
    math->RotationYXZ(general, 100, 200, 300);
    const struct {
        const char* name;
        int32_t angleY;
        bool own;
        int32_t m[9];
    } cases[] = {
        {"about y", 512 << 8, false, {}},
        {"about y by an odd angle", 1234 << 8, false, {}},
        {"no turn", 0, false, {}},
        {"about y, then a diagonal", 300 << 8, true, {300, 0, 0, 0, -200, 0, 0, 0, 256}},
        {"a diagonal alone", 0, true, {255, 0, 0, 0, 256, 0, 0, 0, 257}},
        {"about y, then a general turn", 700 << 8, true, {general[0], general[1], general[2], general[3], general[4],
                                                         general[5], general[6], general[7], general[8]}},
        {"an entry beyond 16 bits", 300 << 8, true, {70000, 0, 0, 0, 256, 0, 0, 0, 256}},
    };
    SetObjectPosition(scene, index, 1000, -2000, 3000);
    scene->cameraPos[0] = 1000;  // inside the sphere: always gathered
    scene->cameraPos[1] = -2000;
    scene->cameraPos[2] = 3000;
    for (const auto& c : cases) {
        o->angleX = o->angleZ = 0;
        o->angleY = c.angleY;
        o->useOwnMatrix = c.own;
        if (c.own) std::memcpy(o->ownMatrix, c.m, sizeof c.m);
        Gather(o);
        ASSERT_EQ(scene->vertCount, n) << c.name;
        int32_t ry[9], orient[9];
        math->RotationYXZ(ry, 0, 0, c.angleY >> 8);
        if (c.own)
            std::memcpy(orient, c.m, sizeof orient);
        else
            math->RotationYXZ(orient, 0, 0, 0);
        int wrong = 0;
        for (int32_t k = 0; k < n && wrong < 5; ++k) {
            const Vertex3D& v = o->vertices[k];
            int32_t e[3] = {v.x, v.y, v.z};
            if (c.angleY != 0) ApplyMatrix(ry, e[0], e[1], e[2], e);
            ApplyMatrix(orient, e[0], e[1], e[2], e);
            const Vertex3D& w = scene->vertSoup[k];
            const bool same = w.x == Add32(e[0], 1000) && w.y == Add32(e[1], -2000) && w.z == Add32(e[2], 3000) &&
                              w.light == v.light;
            if (!same) ++wrong;
            EXPECT_TRUE(same) << c.name << ", vertex " << k << " (" << v.x << ", " << v.y << ", " << v.z << "): " << w.x
                              << " " << w.y << " " << w.z << ", not " << Add32(e[0], 1000) << " "
                              << Add32(e[1], -2000) << " " << Add32(e[2], 3000);
        }
    }
}

// Gathered polygons point at their own object's vertices in the soup; a
// triangle's unused fourth index stays as the object has it.
TEST_F(FrameTest, GatheredPolygonsPointAtTheirOwnVertices) {
    Tdo t;
    t.StoredVertices({{-50, 0, 50}, {50, 0, 50}, {50, 0, -50}, {-50, 0, -50}, {0, 0, 80}}).I(2);
    t.StoredPoly({{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}});
    t.StoredPoly({{0, 0, 0}, {4, 1, 0}, {1, 1, 1}});
    const int first = Load(t, true), second = Load(t, true);
    scene->vertCount = scene->polyCount = 0;
    for (int index : {first, second}) {
        Object3D* o = scene->objects[index];
        SetObjectPosition(scene, index, 0, 0, 0);
        TransformObject(scene, o);
    }
    ASSERT_EQ(scene->polyCount, 4);
    for (int p = 0; p < 4; ++p) {
        const Polygon3D& own = scene->objects[p < 2 ? first : second]->polygons[p % 2];
        const Polygon3D& q = scene->polySoup[p];
        ASSERT_EQ(q.vertexCount, own.vertexCount);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(q.vertexIndex[c], own.vertexIndex[c] + (p >= 2 && c < own.vertexCount ? 5 : 0)) << p << " " << c;
        EXPECT_EQ(q.u[2], own.u[2]);
        EXPECT_EQ(q.texture, own.texture);
    }
}

TEST_F(FrameTest, CameraTransformScalesAspectAndPitchesTwice) {
    scene->vertCount = 2;
    scene->vertSoup[0] = Vertex3D{110, 20, 30, 0};
    scene->vertSoup[1] = Vertex3D{10, 120, 530, 0};
    scene->cameraPos[0] = 10;
    scene->cameraPos[1] = 20;
    scene->cameraPos[2] = 30;
    CameraTransform(scene);
    EXPECT_EQ(scene->recip[240] * 320, 87360);  // about 4/3 of 65536
    EXPECT_EQ(scene->vertSoup[0].x, (((256 * 87360) >> 16) * 100) >> 8);
    EXPECT_EQ(scene->vertSoup[1].y, 100);
    EXPECT_EQ(scene->vertSoup[1].z, 500);

    scene->vertSoup[1] = Vertex3D{10, 120, 530, 0};
    scene->pitch = 40000;
    scene->vertCount = 2;
    CameraTransform(scene);
    int32_t r[9], once[3], twice[3];
    math->RotationZXY(r, 0, -79, 0);  // −(40000 / 2) >> 8
    ApplyMatrix(r, 0, 100, 500, once);
    ApplyMatrix(r, once[0], once[1], once[2], twice);
    EXPECT_EQ(scene->vertSoup[1].y, twice[1]);
    EXPECT_EQ(scene->vertSoup[1].z, twice[2]);
    EXPECT_GT(scene->vertSoup[1].y, 100);  // looking down lifts what lies ahead
}

// The depth sort takes four quads at a time where every depth fits 16 bits
// and one polygon at a time otherwise: every bucket must hold the chain the
// rule gives (the mean of the corners' depths, or the greatest less a 30th
// of the spread where that is 180 or more; the last polygon sorted in
// first), with triangles among the quads, spreads on both sides of 180,
// means below zero, keys outside the buckets, and depths beyond 16 bits.
TEST_F(FrameTest, DepthSortFollowsTheRuleForEveryPolygon) {
    std::mt19937 rng(41);
    const int32_t np = 1001;
    // Beyond 16 bits: depths whose low 16 bits are those of a neighbouring
    // corner (65536 on), and depths far off.
    for (const int32_t far : {0, 65536, -2000000000}) {
        std::uniform_int_distribution<int32_t> centre(-400, 2300), near(-100, 100), wide(-300, 300), pick(0, 15);
        scene->vertCount = 4 * np;
        scene->polyCount = np;
        for (int32_t p = 0; p < np; ++p) {
            Polygon3D& poly = scene->polySoup[p];
            poly.vertexCount = pick(rng) == 0 ? 3 : 4;
            const int32_t c = centre(rng);
            const bool spread = pick(rng) < 3;
            for (int k = 0; k < 4; ++k) {
                // Corners shared at random, as neighbouring faces share them.
                const int32_t vi = pick(rng) == 0 ? static_cast<int32_t>(rng() % (4 * np)) : 4 * p + k;
                poly.vertexIndex[k] = static_cast<int16_t>(vi);
                scene->vertSoup[vi].z = Add32(c, spread ? wide(rng) : near(rng));
            }
        }
        if (far != 0)
            for (int k = 0; k < 5; ++k) {
                const Polygon3D& poly = scene->polySoup[rng() % np];
                scene->vertSoup[poly.vertexIndex[0]].z = Add32(far, scene->vertSoup[poly.vertexIndex[1]].z);
            }
        SortPolygons(scene);
        std::vector<std::vector<const Polygon3D*>> expected(kDepthBuckets);
        for (int32_t p = 0; p < np; ++p) {
            const Polygon3D& poly = scene->polySoup[p];
            int64_t most = INT64_MIN, least = INT64_MAX, sum = 0;
            for (int k = 0; k < poly.vertexCount; ++k) {
                const int64_t z = scene->vertSoup[poly.vertexIndex[k]].z;
                most = std::max(most, z);
                least = std::min(least, z);
                sum += z;
            }
            // The sums wrap as 32-bit sums do.
            const int32_t s32 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
            const int32_t spread = Sub32(static_cast<int32_t>(most), static_cast<int32_t>(least));
            const int32_t key = spread >= 180 ? Sub32(static_cast<int32_t>(most), spread / 30) : s32 / poly.vertexCount;
            const int64_t b = int64_t{key} + 100;
            if (b >= 0 && b < kDepthBuckets) expected[static_cast<size_t>(b)].insert(expected[static_cast<size_t>(b)].begin(), &poly);
        }
        int wrong = 0;
        for (int b = 0; b < kDepthBuckets && wrong < 5; ++b) {
            std::vector<const Polygon3D*> chain;
            for (const Polygon3D* q = scene->buckets[b]; q != nullptr && chain.size() <= static_cast<size_t>(np); q = q->next)
                chain.push_back(q);
            if (chain != expected[static_cast<size_t>(b)]) ++wrong;
            EXPECT_EQ(chain, expected[static_cast<size_t>(b)]) << "bucket " << b << ", far depth " << far;
        }
    }
}

// The camera pass also projects the soup, four vertices at a time where the
// numbers allow and one by one where not. Every vertex must come out as the
// plain turns and ProjectVertex give it, for camera turns and pitches of
// every form, screen sizes with odd halves, vertices near and far beyond
// 16 bits (mixed within groups of four) and a matrix entry too large for
// the short path, with a count that leaves a tail.
TEST_F(FrameTest, CameraTransformProjectsEveryVertexAsThePlainTurns) {
    struct Setup {
        const char* name;
        int32_t yaw, tilt, spin;  // the camera matrix: RotationYXZ, or the game's heading alone when tilt is -1
        int32_t pitch;
        int32_t width, height;
        int32_t bigEntry;  // added to the matrix's first entry
    } setups[] = {
        {"the game's view", 300, -1, 0, 40000, 240, 320, 0},
        {"a heading and a turn about y", 300, 0, 0, 40000, 240, 320, 0},
        {"no pitch", 1700, -1, 0, 0, 240, 320, 0},
        {"a turn of every form", 123, 345, 567, -30000, 240, 320, 0},
        {"odd screen", 2000, -1, 0, 123456, 241, 317, 0},
        {"wide screen", 3000, 17, 0, 40000, 1023, 77, 0},
        {"an entry past 16 bits", 300, -1, 0, 40000, 240, 320, 40000},
    };
    std::mt19937 rng(17);
    const int32_t spans[] = {3000, 12000, 20000, 70000, 1 << 30};
    for (const Setup& c : setups) {
        screenWidth = c.width;
        screenHeight = c.height;
        if (c.tilt < 0)
            math->RotationZXY(scene->cameraMatrix, 0, 0, c.yaw);
        else
            math->RotationYXZ(scene->cameraMatrix, c.yaw, c.tilt, c.spin);
        scene->cameraMatrix[0] += c.bigEntry;
        scene->pitch = c.pitch;
        scene->cameraPos[0] = 1234;
        scene->cameraPos[1] = -450;
        scene->cameraPos[2] = 777;
        const int32_t n = 1003;
        std::vector<Vertex3D> in(n);
        for (int32_t i = 0; i < n; ++i) {
            // Mostly near the camera, with far ones in between.
            const int32_t span = spans[(rng() % 4 == 0) ? 1 + rng() % 4 : 0];
            std::uniform_int_distribution<int32_t> d(-span, span);
            in[i] = Vertex3D{Add32(scene->cameraPos[0], d(rng)), Add32(scene->cameraPos[1], d(rng)),
                             Add32(scene->cameraPos[2], d(rng)), static_cast<int32_t>(rng() % 16384)};
            scene->vertSoup[i] = in[i];
        }
        scene->vertCount = n;
        CameraTransform(scene);

        int32_t m[9], p[9];
        std::memcpy(m, scene->cameraMatrix, sizeof m);
        const int32_t s = Mul32(scene->recip[c.width], c.height);
        for (int i = 0; i < 3; ++i) m[i] = Mul32(m[i], s) >> 16;
        math->RotationZXY(p, 0, (-(c.pitch / 2)) >> 8, 0);
        // The depths are marked short only when every one fits 16 bits.
        bool allShort = true;
        for (int32_t i = 0; i < n; ++i) allShort = allShort && scene->depth[i] >= -32768 && scene->depth[i] <= 32767;
        if (scene->depthsShort) {
            EXPECT_TRUE(allShort) << c.name;
        }
        int wrong = 0;
        for (int32_t i = 0; i < n && wrong < 5; ++i) {
            int32_t e[3];
            ApplyMatrix(m, Sub32(in[i].x, scene->cameraPos[0]), Sub32(in[i].y, scene->cameraPos[1]),
                        Sub32(in[i].z, scene->cameraPos[2]), e);
            if (c.pitch != 0) {
                ApplyMatrix(p, e[0], e[1], e[2], e);
                ApplyMatrix(p, e[0], e[1], e[2], e);
            }
            ClipVertex w{};
            w.x = e[0], w.y = e[1], w.z = e[2];
            ProjectVertex(scene, &w);
            const uint32_t bits = (static_cast<uint32_t>(Add32(e[2], e[0])) >> 31) |
                                  (static_cast<uint32_t>(Sub32(e[2], e[0])) >> 31 << 1) |
                                  (static_cast<uint32_t>(Add32(e[2], e[1])) >> 31 << 2) |
                                  (static_cast<uint32_t>(Sub32(e[2], e[1])) >> 31 << 3);
            const Vertex3D& v = scene->vertSoup[i];
            const bool same = v.x == e[0] && v.y == e[1] && v.z == e[2] && v.light == in[i].light && scene->depth[i] == e[2] &&
                              scene->projected[2 * i] == w.sx && scene->projected[2 * i + 1] == w.sy &&
                              scene->outside[i] == bits;
            if (!same) ++wrong;
            EXPECT_TRUE(same) << c.name << ", vertex " << i << " (" << in[i].x << ", " << in[i].y << ", " << in[i].z
                              << "): " << v.x << " " << v.y << " " << v.z << " at " << scene->projected[2 * i] << " "
                              << scene->projected[2 * i + 1] << " bits " << int(scene->outside[i]) << ", not " << e[0]
                              << " " << e[1] << " " << e[2] << " at " << w.sx << " " << w.sy << " bits " << bits;
        }
    }
    screenWidth = 240;
    screenHeight = 320;
}

TEST_F(FrameTest, DepthBuckets) {
    const int32_t depths[][4] = {
        {100, 100, 100, 400},  // spread 300: 400 − 10 = 390
        {100, 120, 140, 160},  // mean 130
        {1900, 1900, 1900, 1900},
        {-100, -100, -100, -100},
        {-101, -101, -101, -101},
        {1899, 1899, 1899, 1899},
        {-7, -8, -8, 0},  // mean truncates toward zero: −23 / 4 = −5
        {10, 11, 13, -1},  // a triangle: (10 + 11 + 13) / 3
        {130, 130, 130, 130},  // same bucket as the second, gathered later
    };
    const int n = sizeof depths / sizeof depths[0];
    scene->vertCount = 4 * n;
    scene->polyCount = n;
    for (int p = 0; p < n; ++p) {
        Polygon3D& poly = scene->polySoup[p];
        poly.vertexCount = depths[p][3] == -1 ? 3 : 4;
        for (int c = 0; c < 4; ++c) {
            scene->vertSoup[4 * p + c] = Vertex3D{0, 0, depths[p][c], 0};
            poly.vertexIndex[c] = static_cast<int16_t>(4 * p + c);
        }
    }
    SortPolygons(scene);
    Polygon3D* soup = scene->polySoup;
    EXPECT_EQ(scene->buckets[490], &soup[0]);
    EXPECT_EQ(scene->buckets[230], &soup[8]);  // the last gathered is drawn first
    EXPECT_EQ(soup[8].next, &soup[1]);
    EXPECT_EQ(soup[1].next, nullptr);
    EXPECT_EQ(scene->buckets[0], &soup[3]);
    EXPECT_EQ(scene->buckets[1999], &soup[5]);
    EXPECT_EQ(scene->buckets[95], &soup[6]);
    EXPECT_EQ(scene->buckets[111], &soup[7]);
    auto chained = [&] {
        int count = 0;
        for (Polygon3D* b : scene->buckets)
            for (Polygon3D* p = b; p != nullptr; p = p->next) ++count;
        return count;
    };
    EXPECT_EQ(chained(), n - 2);  // keys 1900 and −101 are dropped
    // A second sort, of the first polygon alone, keeps no chain of the first;
    // nor does one after the buckets were drawn, which leaves them empty.
    scene->polyCount = 1;
    SortPolygons(scene);
    EXPECT_EQ(chained(), 1);
    EXPECT_EQ(scene->buckets[490], &soup[0]);
    EXPECT_EQ(soup[0].next, nullptr);
    DrawPolygons(scene);
    EXPECT_EQ(chained(), 0);
    for (int p = 0; p < n; ++p) scene->vertSoup[4 * p + 3].z = depths[p][2];  // the first now at 100: bucket 200
    scene->polyCount = 2;
    SortPolygons(scene);
    EXPECT_EQ(chained(), 2);
    EXPECT_EQ(scene->buckets[200], &soup[0]);
    EXPECT_EQ(scene->buckets[490], nullptr);
}

// Ground faces go to their own buckets by the same keys (and the same range),
// and are drawn before every other polygon, far to near among themselves:
// a ground face keyed nearer than what stands on it is still painted under
// it, and of two overlapping ground faces the nearer one shows.
TEST_F(FrameTest, GroundFacesAreDrawnFirstFarToNear) {
    struct Face {
        int32_t x0, x1, z;  // a square across the screen's middle row band
        uint8_t attribute, texture;
    } faces[] = {
        {-40, 40, 500, 0, 1},          // standing on the ground, far
        {-90, 90, 200, kGroundFace, 2},  // ground, nearer than the first
        {-20, 90, 300, kGroundFace, 3},  // ground, between: under the nearer ground face
        {-20, 20, 2000, kGroundFace, 4},  // key beyond the buckets: dropped like any other
    };
    const int n = sizeof faces / sizeof faces[0];
    for (int t = 1; t <= 4; ++t) std::fill(scene->textures[t], scene->textures[t] + kTextureBytes, static_cast<uint8_t>(t));
    for (int i = 0; i < kColourTableEntries; ++i) scene->colourTables[0][i] = static_cast<uint16_t>(100 + (i & 255));
    scene->vertCount = 4 * n;
    scene->polyCount = n;
    for (int p = 0; p < n; ++p) {
        const Face& f = faces[p];
        Polygon3D& poly = scene->polySoup[p];
        poly = Polygon3D{};
        poly.vertexCount = 4;
        poly.attribute = f.attribute;
        poly.texture = f.texture;
        const int32_t xs[4] = {f.x0, f.x1, f.x1, f.x0}, ys[4] = {f.x1, f.x1, f.x0, f.x0};
        for (int c = 0; c < 4; ++c) {
            scene->vertSoup[4 * p + c] = Vertex3D{xs[c] * f.z / 100, ys[c] * f.z / 100, f.z, 32 * 256};
            poly.vertexIndex[c] = static_cast<int16_t>(4 * p + c);
        }
    }
    std::vector<uint16_t> frame(240 * 320, 0);
    scene->target = frame.data();
    ProjectSoup(scene, 0, scene->vertCount);
    SortPolygons(scene);
    Polygon3D* soup = scene->polySoup;
    EXPECT_EQ(scene->buckets[600], &soup[0]);
    EXPECT_EQ(scene->groundBuckets[300], &soup[1]);
    EXPECT_EQ(scene->groundBuckets[400], &soup[2]);
    EXPECT_EQ(scene->buckets[300], nullptr);
    EXPECT_EQ(scene->groundLo, 300);
    EXPECT_EQ(scene->groundHi, 400);
    DrawProjectedPolygons(scene);
    const auto at = [&](int x, int y) { return frame[static_cast<size_t>(y) * 240 + x]; };
    EXPECT_EQ(at(120, 160), 101);  // the standing face over both ground faces
    EXPECT_EQ(at(200, 160), 102);  // the nearer ground face over the farther one
    EXPECT_EQ(at(20, 160), 102);
    for (Polygon3D* b : scene->groundBuckets) EXPECT_EQ(b, nullptr);  // emptied as drawn
    EXPECT_GT(scene->groundLo, scene->groundHi);
}

}  // namespace

namespace {

// The view cull skips objects that cannot reach the screen and nothing
// else: what it skips, keeps and leaves visible, from the camera at the
// origin looking along +z (x is stretched by 4/3 for the screen's aspect).
class ViewCullTest : public FrameTest {
protected:
    std::vector<uint16_t> frame = std::vector<uint16_t>(240 * 320);
    // The vertices gathered by a frame, with the cull on or off.
    int32_t Gathered(bool cull) {
        scene->viewCullOff = cull ? 0 : 1;
        RenderScene(scene, frame.data());
        return scene->vertCount;
    }
};

TEST_F(ViewCullTest, SkipsOnlyObjectsWhollyPastAPlane) {
    const int cube = Load(CubeTdo(10));
    ASSERT_EQ(cube, 0);
    Object3D* o = scene->objects[cube];
    struct Case {
        const char* name;
        int32_t x, y, z;
        bool gathered;
    } cases[] = {
        {"ahead", 0, 0, 500, true},
        {"behind, passing the sphere test", 0, 0, -500, false},
        {"just behind the camera, wholly outside the first plane", 0, 0, -90, false},
        {"round the camera", 0, 0, 5, true},
        {"beyond the last bucket", 0, 0, 2500, false},
        {"right of the view", 420, 0, 500, false},
        {"across the right edge", 370, 0, 500, true},
        {"left of the view", -420, 0, 500, false},
        {"above the view", 0, 540, 500, false},
        {"across the bottom edge", 0, -505, 500, true},
    };
    for (const Case& c : cases) {
        SetObjectPosition(scene, cube, c.x, c.y, c.z);
        EXPECT_EQ(Gathered(false), 8) << c.name;
        const uint8_t visible = o->visible;
        EXPECT_EQ(Gathered(true), c.gathered ? 8 : 0) << c.name;
        EXPECT_EQ(o->visible, visible) << c.name << ": the visible flag is the sphere test's";
    }
    // Turned: the same cube right of the view is ahead once the camera
    // turns right, and pitch tilts the planes as the transform does.
    SetObjectPosition(scene, cube, 420, 0, 500);
    math->RotationZXY(scene->cameraMatrix, 0, 0, 2048 - 150);
    EXPECT_EQ(Gathered(true), 8);
    const int32_t id[9] = {256, 0, 0, 0, 256, 0, 0, 0, 256};
    std::memcpy(scene->cameraMatrix, id, sizeof id);
    SetObjectPosition(scene, cube, 0, -700, 500);
    EXPECT_EQ(Gathered(true), 0);
    scene->pitch = 40000;  // looking down about 28 degrees
    EXPECT_EQ(Gathered(true), 8);
}

// An object the soups would not hold without the cull stays out with it:
// the skipped objects count as gathered in the room test.
TEST_F(ViewCullTest, RoomTestCountsSkippedObjects) {
    auto cloud = [](int n) {
        Tdo t;
        t.I(n);
        for (int i = 0; i < n; ++i) t.I(i % 17 - 8).I(i % 11 - 5).I(i % 7 + 1);  // none on the origin
        t.I(1).I(3).I(0).I(0).I(0).I(1).I(63).I(0).I(2).I(63).I(63).I(0).I(0);
        return t;
    };
    for (int i = 0; i < 3; ++i) {
        const int k = Load(cloud(1250));
        ASSERT_GE(k, 0);
        SetObjectPosition(scene, k, 0, 0, -500);  // behind, passing the sphere test
    }
    const int last = Load(cloud(1300));
    ASSERT_GE(last, 0);
    SetObjectPosition(scene, last, 0, 0, 500);
    EXPECT_EQ(Gathered(false), 3750);
    EXPECT_EQ(scene->objects[last]->visible, 1);
    EXPECT_EQ(Gathered(true), 0) << "3750 + 1300 would not have fitted";
    EXPECT_EQ(scene->objects[last]->visible, 1);
    SetObjectPosition(scene, 0, 0, 0, -5000);  // now fails the sphere test: room for the last
    EXPECT_EQ(Gathered(false), 2500 + 1300);
    EXPECT_EQ(Gathered(true), 1300);
}

// The cull's radius covers every vertex an animation can put in place, and
// that of a clone sharing the animated vertices.
TEST_F(FrameTest, CullRadiusCoversBlendedAndShownFrames) {
    auto cube = [](int32_t h) { return CubeTdo(h).bytes; };
    folder.Write("small.tdo", cube(10));
    folder.Write("large.tdo", cube(40));
    const int base = LoadObject(scene, "small.tdo", true, 2);
    ASSERT_GE(base, 0);
    const int clone = CloneObject(scene, base);
    ASSERT_GE(clone, 0);
    Object3D* o = scene->objects[base];
    auto farthest = [&]() {
        double most = 0;
        for (int i = 0; i < o->vertexCount; ++i) {
            const Vertex3D& v = o->vertices[i];
            most = std::max(most, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
        }
        return most;
    };
    EXPECT_GE(o->cullRadius, farthest());
    EXPECT_LT(o->cullRadius, 40);
    AnimatedObject anim;
    InitAnimatedObject(&anim, scene);
    SetBaseObject(&anim, o);
    ASSERT_TRUE(AddFrame(&anim, "small.tdo"));
    ASSERT_TRUE(AddFrame(&anim, "large.tdo"));
    BlendFrames(&anim, 100, 1, 2);
    EXPECT_GE(o->cullRadius, farthest());
    EXPECT_GE(scene->objects[clone]->cullRadius, farthest());
    ShowFrame(&anim, 2);
    EXPECT_GE(o->cullRadius, farthest());
    ShowFrame(&anim, 1);  // the radius never shrinks back: a blend may leave vertices of either frame
    EXPECT_GE(o->cullRadius, 69);
    DestroyAnimatedObject(&anim);
}

}  // namespace
