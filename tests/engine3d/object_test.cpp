/*
 * Checks how object files become scene objects and how stored frames move an object's vertices.
 * Small files are built in memory with Tdo and handed to Load, which gives the new object's index
 * or -1; the tests then read the result through scene->objects. Refused input must leave the
 * object count and the tracked allocations unchanged. The animation test writes its files to the
 * folder instead, because LoadObject and AddFrame open them by name, and follows one base object
 * whose vertices ShowFrame and BlendFrames rewrite.
 */
#include <cstring>

#include "engine3d_fixture.h"

namespace {

using ObjectTest = EngineTest;

TEST_F(ObjectTest, TriangleCornersReversedAndNormalAfterZNegation) {
    // File corners P, Q, R become slots 2, 1, 0.
    Tdo t;
    t.Vertices({{0, 0, 0}, {10, 0, 0}, {0, 0, 10}}).I(1).Poly({{0, 1, 2}, {1, 3, 4}, {2, -5, 6}}, 9, 300);
    int idx = Load(t);
    ASSERT_EQ(idx, 0);
    Object3D* o = scene->objects[0];
    EXPECT_EQ(o->vertices[2].z, -10);
    EXPECT_EQ(o->vertices[2].light, 30);
    const Polygon3D& p = o->polygons[0];
    EXPECT_EQ(p.vertexCount, 3);
    // Negating z mirrors the shape, which alone would turn the face round; reversing the corners
    // turns it back. Texture coordinates travel with their corner, so the last file corner (2, -5,
    // 6) fills slot 0.
    EXPECT_EQ(p.vertexIndex[0], 2);
    EXPECT_EQ(p.vertexIndex[2], 0);
    EXPECT_EQ(p.u[0], -5 * 256);
    EXPECT_EQ(p.v[0], 6 * 256);
    EXPECT_EQ(p.u[2], 1 * 256);
    EXPECT_EQ(p.texture, 9);
    EXPECT_EQ(p.attribute, 300 & 255);
    // (R − Q) × (R − P) with R = (0,0,−10), Q = (10,0,0), P = origin:
    // (−10,0,−10) × (0,0,−10) = (0,−100,0), normalised (0,−1,0).
    EXPECT_EQ(p.normal[0], 0);
    EXPECT_EQ(p.normal[1], -256);
    EXPECT_EQ(p.normal[2], 0);
    EXPECT_EQ(p.noCull, 0);
    EXPECT_EQ(o->visible, 1);
    EXPECT_EQ(o->ownsArrays, 1);
    EXPECT_EQ(o->radius, 100000);  // a vertex at the origin
}

TEST_F(ObjectTest, BentQuadsAreNotCulledOnlyWhenStatic) {
    // With lift 7 the third corner leaves the plane of the other three. Such a quad has no single
    // facing, so it is exempt from culling, but not when it is loaded as rotating.
    struct Case {
        int32_t lift;
        bool rotating;
        uint8_t noCull;
    } cases[] = {{0, false, 0}, {0, true, 0}, {7, false, 1}, {7, true, 0}};
    for (auto& c : cases) {
        Tdo t;
        t.StoredVertices({{0, 0, 0}, {50, 0, 0}, {50, c.lift, -50}, {0, 0, -50}}).I(1);
        t.StoredPoly({{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}});
        int idx = Load(t, c.rotating);
        ASSERT_GE(idx, 0);
        const Polygon3D& p = scene->objects[idx]->polygons[0];
        EXPECT_EQ(p.noCull, c.noCull) << c.lift << " " << c.rotating;
        if (c.lift == 0) {
            EXPECT_EQ(p.normal[1], 256);  // faces up
        }
        EXPECT_EQ(scene->objects[idx]->rotating, c.rotating ? 1 : 0);
    }
}

TEST_F(ObjectTest, RadiusIsTheFarthestVertex) {
    Tdo t;
    // All four vertices lie 50 from the origin, (30, 40, 0) because 900 + 1600 = 2500; adding its
    // coordinates would give 70. An object with no polygons is accepted.
    t.Vertices({{50, 0, 0}, {0, -50, 0}, {0, 0, 50}, {30, 40, 0}}).I(0);
    ASSERT_EQ(Load(t), 0);
    EXPECT_EQ(scene->objects[0]->radius, 50);
    EXPECT_EQ(scene->objects[0]->polygonCount, 0);
}

// The modulo keeps corner indices below verts for any polygon count, so only the two counts decide
// a refusal. Corners may repeat: with 10 vertices, polygon 9 uses 0, 0 and 1.
Tdo FanTdo(int32_t verts, int32_t polys) {
    Tdo t;
    t.I(verts);
    for (int32_t i = 0; i < verts; ++i) t.I(i).I(i % 7).I(1);
    t.I(polys);
    for (int32_t i = 0; i < polys; ++i) t.Poly({{0, 0, 0}, {(i + 1) % verts, 1, 0}, {(i + 2) % verts, 0, 1}});
    return t;
}

TEST_F(ObjectTest, SizeLimits) {
    EXPECT_EQ(Load(FanTdo(1300, 1300)), 0);
    EXPECT_EQ(Load(FanTdo(1301, 10)), -1);
    EXPECT_EQ(Load(FanTdo(10, 1301)), -1);
    EXPECT_TRUE(Headless_MessageBoxes().empty());
    // The soups hold 5000 of each: what is gathered already counts.
    scene->vertCount = 4000;
    // 4000 + 1001 passes 5000 and is refused, while 4000 + 1000 fills it exactly. The polygon
    // count below works alike with 4999 + 2 and 4999 + 1.
    EXPECT_EQ(Load(FanTdo(1001, 3)), -1);
    EXPECT_EQ(Load(FanTdo(1000, 3)), 1);
    scene->vertCount = 0;
    scene->polyCount = 4999;
    EXPECT_EQ(Load(FanTdo(3, 2)), -1);
    EXPECT_EQ(Load(FanTdo(3, 1)), 2);
    scene->polyCount = 0;
    EXPECT_EQ(scene->objectCount, 3);
}

TEST_F(ObjectTest, BadFilesFailCleanly) {
    Tdo fiveCorners;
    // The file ends right after the corner count 5, so the count has to be rejected before corner
    // data is read; otherwise the read error would be reported.
    fiveCorners.Vertices(std::vector<std::array<int32_t, 3>>(24, {1, 2, 3})).I(1).I(5);
    Tdo truncated = FanTdo(10, 4);
    truncated.bytes.resize(truncated.bytes.size() - 3);
    Tdo badIndex, negIndex, badTexture, badU, badV;
    badIndex.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).I(1).Poly({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}});
    negIndex.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).I(1).Poly({{0, 0, 0}, {-1, 0, 0}, {2, 0, 0}});
    badTexture.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).I(1).Poly({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 64);
    // u and v are kept times 256 in 16 bits, which holds -128 to 127: 128 * 256 = 32768 and -129 *
    // 256 = -33024 both fall outside.
    badU.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).I(1).Poly({{0, 128, 0}, {1, 0, 0}, {2, 0, 0}});
    badV.Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).I(1).Poly({{0, 0, 0}, {1, 0, -129}, {2, 0, 0}});
    Tdo empty, negative;
    negative.I(-1);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;  // null: none
    } cases[] = {
        {"five corners", fiveCorners.bytes, "Object contains polys with different number of 3 or 4  verts. verts = 24"},
        {"truncated", truncated.bytes, "Error reading from tdobj file."},
        {"empty", empty.bytes, "Error reading from tdobj file."},
        {"negative count", negative.bytes, nullptr},
        {"index past end", badIndex.bytes, "Object contains a vertex index out of range."},
        {"negative index", negIndex.bytes, "Object contains a vertex index out of range."},
        {"texture 64", badTexture.bytes, "Object contains a texture slot above 63."},
        {"u 128", badU.bytes, "Object contains texture coordinates out of range."},
        {"v -129", badV.bytes, "Object contains texture coordinates out of range."},
    };
    for (auto& c : cases) {
        // Drops the messages of the previous case, so that each case counts its own.
        Headless_Reset(folder.path(), 0);
        Tdo t;
        t.bytes = c.bytes;
        int live = TrackedLiveCount();
        EXPECT_EQ(Load(t), -1) << c.name;
        EXPECT_EQ(TrackedLiveCount(), live) << c.name;
        if (c.message == nullptr) {
            EXPECT_TRUE(Headless_MessageBoxes().empty()) << c.name;
        } else {
            ASSERT_EQ(Messages().size(), 1u) << c.name;
            EXPECT_EQ(Messages()[0], c.message) << c.name;
        }
        // The reader leaves nothing behind in the record on failure.
        Object3D o;
        // Load hands back just -1, so the reader is run directly on a record the test can inspect.
        MemStream s(c.bytes);
        EXPECT_EQ(ReadObject(scene, &o, s.f, false), -1);
        EXPECT_EQ(o.vertices, nullptr);
        EXPECT_EQ(o.polygons, nullptr);
    }
    EXPECT_EQ(scene->objectCount, 0);
}

// Frames of the same shape: a triangle whose vertices move.
Tdo FrameTdo(int32_t x0, int32_t x1, int32_t extraVertex = 0) {
    Tdo t;
    std::vector<std::array<int32_t, 3>> vs = {{x0, 0, 0}, {x1, 0, 0}, {0, 5, 0}};
    for (int32_t i = 0; i < extraVertex; ++i) vs.push_back({1, 1, 1});
    t.Vertices(vs).I(1).Poly({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    return t;
}

TEST_F(ObjectTest, AnimatedFrames) {
    folder.Write("f1.tdo", FrameTdo(10, 20).bytes);
    folder.Write("f2.tdo", FrameTdo(110, -20).bytes);
    folder.Write("f3.tdo", FrameTdo(0x900000, 20).bytes);
    folder.Write("big.tdo", FrameTdo(1, 2, 1).bytes);
    int base = LoadObject(scene, "f1.tdo", true, 2);
    ASSERT_EQ(base, 0);
    AnimatedObject anim;
    // Filled with junk so that InitAnimatedObject cannot lean on zeroed memory.
    std::memset(&anim, 0xAB, sizeof anim);
    InitAnimatedObject(&anim, scene);
    SetBaseObject(&anim, scene->objects[base]);
    ASSERT_TRUE(AddFrame(&anim, "f1.tdo"));
    ASSERT_TRUE(AddFrame(&anim, "f2.tdo"));

    // big.tdo has four vertices against the base object's three. Neither refusal uses up a frame
    // slot.
    EXPECT_FALSE(AddFrame(&anim, "big.tdo"));
    EXPECT_FALSE(AddFrame(&anim, "missing.tdo"));
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0], "AddFrame: Object has different number of verts - polys.");
    EXPECT_EQ(Messages()[1], "Error opening file missing.tdo");
    EXPECT_EQ(anim.frameCount, 2);

    Vertex3D* v = scene->objects[base]->vertices;
    v[0].light = 1234;
    // Frames are numbered from 1, so 2 is f2.tdo, although frames[] itself starts at 0.
    ShowFrame(&anim, 2);
    EXPECT_EQ(v[0].x, 110);
    EXPECT_EQ(v[1].x, -20);
    EXPECT_EQ(v[0].light, 1234);  // positions only

    BlendFrames(&anim, 64, 1, 2);  // a quarter of the way from 1 to 2
    EXPECT_EQ(v[0].x, 10 + (100 * 64 >> 8));
    EXPECT_EQ(v[1].x, 20 + ((-40 * 64) >> 8));
    EXPECT_EQ(v[2].y, 5);
    // The repeat check looks at t alone, not at the frames: blending from 2 to 1 would have given
    // 110 - 25 = 85.
    BlendFrames(&anim, 64, 2, 1);  // same t: nothing happens
    EXPECT_EQ(v[0].x, 35);
    BlendFrames(&anim, 300, 1, 2);  // held at 256
    // lastBlend keeps the value as passed, before it is held to the range.
    EXPECT_EQ(anim.lastBlend, 300);
    EXPECT_EQ(v[0].x, 110);
    BlendFrames(&anim, -5, 1, 2);
    EXPECT_EQ(v[0].x, 10);

    // Differences are taken as signed 24-bit values.
    ASSERT_TRUE(AddFrame(&anim, "f3.tdo"));
    // 0x900000 - 10 is above 0x7FFFFF, so it wraps to -7340042 and x ends at -7340032. A signed
    // 24-bit difference times 256 still fits in 32 bits.
    BlendFrames(&anim, 256, 1, 3);
    EXPECT_EQ(v[0].x, 10 + (0x900000 - 10 - 0x1000000));

    // Five slots; a sixth is refused and nothing is written past them.
    ASSERT_TRUE(AddFrame(&anim, "f1.tdo"));
    ASSERT_TRUE(AddFrame(&anim, "f2.tdo"));
    Headless_Reset(folder.path(), 0);
    EXPECT_FALSE(AddFrame(&anim, "f1.tdo"));
    EXPECT_EQ(anim.frameCount, 5);
    EXPECT_EQ(Messages().size(), 1u);
    DestroyAnimatedObject(&anim);
    EXPECT_EQ(anim.frames[0], nullptr);
    ShowFrame(&anim, 1);  // no frames left: nothing to show
}

}  // namespace
