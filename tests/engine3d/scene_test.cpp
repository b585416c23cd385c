/*
 * Checks the life of a scene: creating it from the reciprocal file, filling it with objects up to
 * its limit, cloning them, and loading texture packs. Failures are driven by files that are
 * missing or cut short, and are judged by the return value, the recorded messages and what is left
 * in the scene. TrackedLiveCount, taken before and after, shows whether the blocks were given
 * back.
 */
#include <cstring>

#include "engine3d_fixture.h"

namespace {

using SceneTest = EngineTest;

TEST_F(SceneTest, CreateLoadsTheReciprocals) {
    // The table holds 65536 / n rounded down: 21845 for 3 and 4 for 16383. For 1 the quotient
    // needs a 17th bit, so the entry is held at 65535.
    EXPECT_EQ(scene->recip[1], 65535);
    EXPECT_EQ(scene->recip[3], 21845);
    EXPECT_EQ(scene->recip[16383], 4);
    EXPECT_EQ(scene->cameraMatrix[0], 255);
    EXPECT_EQ(scene->cameraMatrix[4], 255);
    EXPECT_EQ(scene->cameraMatrix[8], 255);
    EXPECT_EQ(scene->cameraMatrix[1], 0);
    EXPECT_EQ(screenWidth, 240);
    EXPECT_EQ(screenHeight, 320);
    EXPECT_EQ(scene->math, math);
}

TEST_F(SceneTest, CreateFailuresReleaseEverything) {
    Bytes recip = RecipTableFile();
    // SIZE_MAX stands for deleting the file. At two bytes an entry, 32767 bytes end in the middle
    // of entry 16383.
    struct Case {
        size_t keep;
        const char* message;
    } cases[] = {{SIZE_MAX, "Error loading 148"}, {32767, "Error reading from 148"}};
    for (auto& c : cases) {
        if (c.keep == SIZE_MAX)
            std::remove(folder.File("148").c_str());
        else
            folder.Write("148", Bytes(recip.begin(), recip.begin() + static_cast<long>(c.keep)));
        Headless_Reset(folder.path(), 0);
        int live = TrackedLiveCount();
        Scene3D* s = static_cast<Scene3D*>(TrackedAllocZeroed(sizeof(Scene3D)));
        EXPECT_FALSE(CreateScene(s, math, 240, 320));
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0], c.message);
        // Far smaller than a 240 x 320 frame, so drawing one into it would write past its end.
        uint16_t pixels[4];
        RenderScene(s, pixels);  // a failed scene draws nothing and does not crash
        DestroyScene(s);
        TrackedFree(s);
        EXPECT_EQ(TrackedLiveCount(), live);
    }
}

Tdo Dot() {
    Tdo t;
    t.Vertices({{1, 2, 3}}).I(0);
    return t;
}

TEST_F(SceneTest, FiveHundredObjects) {
    EXPECT_EQ(LoadObject(scene, "nothing.tdo", false, 0), -1);
    EXPECT_TRUE(Headless_MessageBoxes().empty());  // the caller reports
    folder.Write("dot.tdo", Dot().bytes);
    // These loads fill indices 0 to 498, leaving one slot for the load by file name. After that,
    // all three ways of adding an object are refused without a message.
    for (int i = 0; i < 499; ++i) ASSERT_EQ(Load(Dot()), i);
    ASSERT_EQ(LoadObject(scene, "dot.tdo", false, 2), 499);
    EXPECT_EQ(scene->objects[499]->shadeMode, 2);
    EXPECT_EQ(LoadObject(scene, "dot.tdo", false, 0), -1);
    EXPECT_EQ(Load(Dot()), -1);
    EXPECT_EQ(CloneObject(scene, 0), -1);
    EXPECT_EQ(scene->objectCount, 500);
    EXPECT_TRUE(Headless_MessageBoxes().empty());
}

TEST_F(SceneTest, ClonesShareAndAreReleasedOnce) {
    const int live = TrackedLiveCount();
    int src = Load(CubeTdo(10));
    ASSERT_EQ(src, 0);
    SetObjectPosition(scene, src, 5, 6, 7);
    SetObjectAngles(scene, src, 100, 200, 300);
    int a = CloneObject(scene, src);
    int b = CloneObject(scene, src);
    ASSERT_EQ(a, 1);
    ASSERT_EQ(b, 2);
    Object3D* o = scene->objects[src];
    Object3D* ca = scene->objects[a];
    EXPECT_EQ(ca->vertices, o->vertices);
    EXPECT_EQ(ca->polygons, o->polygons);
    EXPECT_EQ(ca->position[2], 7);
    EXPECT_EQ(ca->angleZ, 300);
    EXPECT_EQ(ca->isClone, 1);
    EXPECT_EQ(o->isClone, 0);
    // Position and hidden flag belong to each object, while the arrays are shared: a vertex
    // written through one object would change in all three.
    SetObjectPosition(scene, a, 500, 0, 0);
    ca->hidden = 1;
    EXPECT_EQ(o->position[0], 5);
    EXPECT_EQ(o->hidden, 0);
    EXPECT_EQ(CloneObject(scene, 7), -1);  // no such object
    EXPECT_EQ(TrackedLiveCount(), live + 3);
    ClearObjects(scene);  // ASan reports a second release of the shared arrays
    EXPECT_EQ(TrackedLiveCount(), live);
    EXPECT_EQ(scene->objectCount, 0);
}

Bytes TexturePack(int textures, int colours) {
    Bytes b;
    for (int t = 0; t < textures; ++t)
        for (int i = 0; i < 4096; ++i) b.push_back(static_cast<unsigned char>(t * 3 + i));
    for (int k = 0; k < colours; ++k) {
        uint16_t c = k == 0 ? 0x001F : static_cast<uint16_t>(k * 7 + 0x8000);
        PutBE16(b, c);
    }
    return b;
}

TEST_F(SceneTest, TexturePackOrderAndChannels) {
    folder.Write("pack.dat", TexturePack(64, 16384));
    ASSERT_TRUE(LoadTexturePack(scene, "pack.dat", 0));
    EXPECT_EQ(scene->textures[0][5], 5);
    EXPECT_EQ(scene->textures[63][0], (63 * 3) & 255);
    EXPECT_EQ(scene->textures[2][4095], (6 + 4095) & 255);
    const uint16_t* table = scene->colourTables[0];
    EXPECT_EQ(table[16383], 0xF800);  // red in the file's low bits; level 63, index 255
    // File entry k lands at 16383 − k; bit 15 is ignored, blue moves down.
    for (int k : {1, 255, 8000, 16383}) {
        // The masks below use bits 0 to 14, so v need not be cut to 16 bits as in TexturePack. For
        // k = 1 it is 0x8007: red 7, green 0, blue 0.
        uint32_t v = static_cast<uint32_t>(k * 7 + 0x8000);
        EXPECT_EQ(table[16383 - k], MathLib::Rgb565(v & 31, (v >> 5) & 31, (v >> 10) & 31)) << k;
    }
    ASSERT_TRUE(LoadTexturePack(scene, "pack.dat", 1));
    EXPECT_EQ(scene->colourTables[1][16383], 0xF800);
    EXPECT_FALSE(LoadTexturePack(scene, "pack.dat", 2));
}

TEST_F(SceneTest, TexturePackFailures) {
    EXPECT_FALSE(LoadTexturePack(scene, "none.dat", 0));
    folder.Write("short.dat", TexturePack(63, 0));
    EXPECT_FALSE(LoadTexturePack(scene, "short.dat", 0));
    EXPECT_EQ(scene->colourTables[0][16383], 0);  // the colours were not read
    // Two colours missing: each is reported and takes the last value read.
    folder.Write("nolut.dat", TexturePack(64, 16382));
    EXPECT_TRUE(LoadTexturePack(scene, "nolut.dat", 0));
    // Messages add up over the whole test: one for the missing file, one for the short textures
    // and one for each missing colour.
    ASSERT_EQ(Messages().size(), 4u);
    EXPECT_EQ(Messages()[0], "Error loading texture pack");
    EXPECT_EQ(Messages()[1], "Error reading from textures.dat");
    EXPECT_EQ(Messages()[2], "Error loading lut");
    EXPECT_EQ(Messages()[3], "Error loading lut");
    // The last colour read, entry 16381, lands at 2; the missing entries 16382 and 16383 belong at
    // 1 and 0 and repeat it.
    EXPECT_EQ(scene->colourTables[0][0], scene->colourTables[0][2]);
    EXPECT_EQ(scene->colourTables[0][1], scene->colourTables[0][2]);
}

}  // namespace
