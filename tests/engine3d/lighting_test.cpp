/*
 * Small hand-made objects are lit and the level stored in each vertex is compared, in 1/256 of a
 * level. The usual path is to load an object, overwrite its face normals, call AddAmbientLight and
 * then AddDirectionalLight, which starts from the summed normals of a vertex's faces. The order
 * matters, because the ambient call resets the levels and also sets the floor below which the
 * directional result cannot fall. The last test adds a roof and checks ShadowTest alone before
 * using it through the light.
 */
#include "engine3d_fixture.h"

namespace {

using LightingTest = EngineTest;

// A triangle whose face normal is then set by hand; its vertex 0 is lit.
int LitTriangle(Scene3D* scene, std::array<int32_t, 3> normal, bool rotating = false, int shade = 0) {
    Tdo tdo;
    tdo.Vertices({{0, 0, 0}, {10, 0, 0}, {0, 0, 10}, {50, 50, 50}}).I(1).Poly({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    MemStream s(tdo.bytes);
    int idx = LoadObjectFromStream(scene, s.f, rotating, shade);
    // Normals are replaced after loading, so a test can pick values the triangle's shape would not
    // give. A component of 256 stands for 1. Vertex 3 is used by no polygon and serves as a
    // control.
    Polygon3D& p = scene->objects[idx]->polygons[0];
    for (int c = 0; c < 3; ++c) p.normal[c] = normal[c];
    return idx;
}

// Its length is about 1.37, which truncates to 1, so dividing by the truncated length leaves it as
// it is and levels can exceed the intensity.
const Vec3f kGameLight{0.5f, -1.0f, -0.8f};

// The level is h + trunc(h · d), where h is half the intensity and d is minus the dot product of
// normal and light, then raised to the ambient. The wall has d = -0.5: 20 - 10 = 10. The first
// case has d = 1.38: 20 + 27 = 47. The grazed one has d = -0.0008, whose product truncates to 0
// and leaves 20.
TEST_F(LightingTest, DirectionalLevels) {
    struct Case {
        const char* name;
        std::array<int32_t, 3> normal;
        int32_t level;
    } cases[] = {
        {"back toward the light", {-94, 187, 150}, 47},
        {"grazed", {0, -205, 256}, 20},
        {"along the light: -7 raised to the ambient 5", {94, -187, -150}, 5},
        {"floor", {0, 256, 0}, 40},
        {"wall", {256, 0, 0}, 10},
        {"shorter than 1 turns into (0,1,0)", {255, 0, 0}, 40},
        {"opposite normals cancel", {0, 0, 0}, 40},
    };
    // One object per case, loaded in order, so the object index below is also the case index.
    for (auto& c : cases) LitTriangle(scene, c.normal);
    AddAmbientLight(scene, 5.0f);
    EXPECT_EQ(scene->objects[0]->vertices[3].light, 5 << 8);
    AddDirectionalLight(scene, 40.0f, 0.0f, false, kGameLight);
    EXPECT_EQ(scene->lightIntensity, 40);
    EXPECT_EQ(scene->lightDir.z, -0.8f);
    for (int i = 0; i < scene->objectCount; ++i) {
        EXPECT_EQ(scene->objects[i]->vertices[0].light, cases[i].level << 8) << cases[i].name;
        EXPECT_EQ(scene->objects[i]->vertices[3].light, 40 << 8) << "a vertex of no polygon faces up";
    }
}

TEST_F(LightingTest, VertexNormalsAreSummed) {
    Tdo t;
    // Vertex 0 is shared by a floor face and a wall face (right angle), and
    // vertex 4 by two opposite faces.
    t.Vertices({{0, 0, 0}, {10, 0, 0}, {0, 0, 10}, {0, 10, 0}, {30, 0, 0}, {40, 0, 0}, {30, 10, 0}}).I(4);
    t.Poly({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).Poly({{0, 0, 0}, {3, 0, 0}, {2, 0, 0}});
    t.Poly({{4, 0, 0}, {5, 0, 0}, {6, 0, 0}}).Poly({{4, 0, 0}, {6, 0, 0}, {5, 0, 0}});
    int idx = Load(t);
    Object3D* o = scene->objects[idx];
    const int32_t normals[4][3] = {{0, 256, 0}, {256, 0, 0}, {0, 0, 256}, {0, 0, -256}};
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 3; ++c) o->polygons[p].normal[c] = normals[p][c];
    AddAmbientLight(scene, 5.0f);
    AddDirectionalLight(scene, 40.0f, 0.0f, false, kGameLight);
    // (1, 1, 0) has length 1.41: divided by 1, so −(−1) − 0.5 = 0.5 → 30.
    EXPECT_EQ(o->vertices[0].light, 30 << 8);
    // The two normals sum to zero, which turns into (0, 1, 0), so d is 1 and the level 20 + 20 =
    // 40.
    EXPECT_EQ(o->vertices[4].light, 40 << 8);
}

TEST_F(LightingTest, HalfIntensityTruncates) {
    LitTriangle(scene, {0, 256, 0});
    // A negative ambient keeps the floor below the -2 expected at the end, which would otherwise
    // be raised.
    AddAmbientLight(scene, -10.0f);
    AddDirectionalLight(scene, 41.0f, 0.0f, false, kGameLight);
    EXPECT_EQ(scene->objects[0]->vertices[0].light, 40 << 8);  // half is 20
    AddDirectionalLight(scene, -3.0f, 0.0f, false, kGameLight);
    EXPECT_EQ(scene->objects[0]->vertices[0].light, -2 * 256);  // half is −1: −1 − 1
}

TEST_F(LightingTest, WhichObjectsAreLit) {
    int still = LitTriangle(scene, {0, 256, 0});
    int turning = LitTriangle(scene, {0, 256, 0}, true, 0);
    int character = LitTriangle(scene, {0, 256, 0}, true, 2);
    int clone = CloneObject(scene, still);
    SetObjectPosition(scene, clone, 500, 0, 0);
    // Hiding an object does not keep it from being lit.
    scene->objects[still]->hidden = 1;
    AddAmbientLight(scene, 5.0f);
    AddDirectionalLight(scene, 40.0f, 0.0f, false, kGameLight);
    EXPECT_EQ(scene->objects[still]->vertices[0].light, 40 << 8);
    EXPECT_EQ(scene->objects[turning]->vertices[0].light, 5 << 8);
    EXPECT_EQ(scene->objects[character]->vertices[0].light, 40 << 8);
    // The same pointer: a clone shares its source's vertices and light levels, although it stands
    // elsewhere.
    EXPECT_EQ(scene->objects[clone]->vertices, scene->objects[still]->vertices);

    Object3D* gone = scene->objects[turning];
    scene->objects[turning] = nullptr;
    AddAmbientLight(scene, 7.0f);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], " Null object in AddAmbientLight");
    // This object comes after the gap, so the loop goes on past a null entry. Its 40 is replaced
    // by 7, not added to.
    EXPECT_EQ(scene->objects[character]->vertices[0].light, 7 << 8);
    AddDirectionalLight(scene, 40.0f, 0.0f, false, kGameLight);  // skips the gap quietly
    EXPECT_EQ(Messages().size(), 1u);
    // Without this the scene would end the test with a hole and no longer reach the object.
    scene->objects[turning] = gone;
}

TEST_F(LightingTest, ShadowsFromARoof) {
    Tdo floor;
    floor.StoredVertices({{-100, 0, 100}, {100, 0, 100}, {100, 0, -100}, {-100, 0, -100}}).I(1);
    floor.StoredPoly({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    Tdo roof;
    roof.StoredVertices({{-150, 50, 150}, {0, 50, 150}, {0, 50, -150}, {-150, 50, -150}}).I(1);
    roof.StoredPoly({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    int f = Load(floor);
    int r = Load(roof);
    SetObjectPosition(scene, r, 0, 7, 0);  // placed by its position, not its vertices alone
    const int32_t under[3] = {-100, 0, 100}, open[3] = {100, 0, 100}, up[3] = {0, 256, 0}, down[3] = {0, -256, 0};
    EXPECT_TRUE(ShadowTest(scene, under, up));
    EXPECT_FALSE(ShadowTest(scene, open, up));
    // The start point lies in the floor's own plane, and that does not count as a hit.
    EXPECT_FALSE(ShadowTest(scene, under, down));
    const int32_t above[3] = {-50, 100, 0};
    EXPECT_TRUE(ShadowTest(scene, above, down));

    AddAmbientLight(scene, 5.0f);
    AddDirectionalLight(scene, 40.0f, 0.0f, true, Vec3f{0.0f, -1.0f, 0.0f});
    const Vertex3D* v = scene->objects[f]->vertices;
    EXPECT_EQ(v[0].light, 5 << 8);   // under the roof: level 0, raised to the ambient
    EXPECT_EQ(v[3].light, 5 << 8);
    EXPECT_EQ(v[1].light, 40 << 8);  // in the open
    EXPECT_EQ(v[2].light, 40 << 8);
    // The third argument is the level for shadowed vertices; 12 is above the ambient 5, so it
    // shows unchanged.
    AddDirectionalLight(scene, 40.0f, 12.0f, true, Vec3f{0.0f, -1.0f, 0.0f});
    EXPECT_EQ(v[0].light, 12 << 8);
}

}  // namespace
