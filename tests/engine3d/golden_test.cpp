// Whole frames of small scenes, compared by hash with frames a person has
// looked at; a mismatch leaves the frame as a PNG in the test output folder.
#include <png.h>

#include <cstring>

#include "engine3d_fixture.h"

namespace {

// Each pixel goes in as two bytes, low byte first, so the result does not depend on the host's
// byte order. Changing the start value, the multiplier or the byte order would invalidate every
// expected hash below.
uint64_t FrameHash(const uint16_t* p, int n) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < n; ++i) {
        h = (h ^ (p[i] & 255)) * 1099511628211ull;
        h = (h ^ (p[i] >> 8)) * 1099511628211ull;
    }
    return h;
}

bool WritePng(const std::string& path, const uint16_t* frame, int w, int h) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero value, so this branch must
    // release both structs and the file for any failure in the calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint16_t c = frame[y * w + x];
            // The 5-6-5 channels are widened by shifting alone, so the low bits stay zero and full
            // red 31 becomes 248. The background 0x18E3 splits into 3, 7, 3 and is written as 24,
            // 28, 24.
            row[3 * x] = static_cast<png_byte>((c >> 11) << 3);
            row[3 * x + 1] = static_cast<png_byte>(((c >> 5) & 63) << 2);
            row[3 * x + 2] = static_cast<png_byte>((c & 31) << 3);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// Texture 0: a checker of two colours; 1: bricks; 2: a gradient.
// Colour table: 16 base colours (index & 15), dimmed by the light level.
Bytes GoldenPack() {
    // Textures 3 to 63 are filled with index 0, so the pack still holds 64 textures of 4096 bytes
    // ahead of the 16384 table entries.
    Bytes b;
    for (int t = 0; t < 64; ++t)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                int c = 0;
                if (t == 0) c = ((x / 16 + y / 16) & 1) ? 1 : 2;
                // Colour 3 is the joint: every 16th row, and every 32nd column, shifted by 16 in
                // odd courses. The first course has joints at x = 0 and 32, the second at 16 and
                // 48.
                if (t == 1) c = (y % 16 == 0 || (x + (y / 16 % 2) * 16) % 32 == 0) ? 3 : 4;
                // x + y reaches 126, so the indices run from 5 to 12 and stay within the 16 base
                // colours.
                if (t == 2) c = 5 + (x + y) / 16;
                b.push_back(static_cast<unsigned char>(c));
            }
    const int base[16][3] = {{0, 0, 0},   {31, 31, 31}, {8, 10, 20}, {20, 20, 18}, {26, 10, 6}, {31, 0, 0},
                             {31, 20, 0}, {31, 31, 0},  {0, 31, 0},  {0, 31, 31}, {0, 0, 31}, {20, 0, 31},
                             {31, 0, 20}, {15, 15, 15}, {5, 5, 5},   {31, 15, 15}};
    // File entry k is memory entry 16383 − k: level 63 with index 255 first.
    for (int k = 0; k < 16384; ++k) {
        int m = 16383 - k, level = m >> 8, idx = m & 255;
        const int* c = base[idx & 15];
        // Integer division rounds down: a channel of 20 gives 9 at level 31, and the full 20 only
        // at level 63.
        int r = c[0] * level / 63, g = c[1] * level / 63, bl = c[2] * level / 63;
        // Red sits in the low five bits here, whereas WritePng reads frame pixels with red at the
        // top.
        PutBE16(b, static_cast<uint16_t>(r | g << 5 | bl << 10));
    }
    return b;
}

class GoldenTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        folder.Write("pack.dat", GoldenPack());
        ASSERT_TRUE(LoadTexturePack(scene, "pack.dat", 0));
    }
    // The game's follow camera around (x, z) at heading h.
    void FollowCamera(int32_t x, int32_t z, int32_t h) {
        math->RotationZXY(scene->cameraMatrix, 0, 0, h);
        // The products are shifted right by 8, so a sine of 256 moves the camera the full 400
        // units.
        scene->cameraPos[0] = x + ((math->Sin(h) * 400) >> 8);
        scene->cameraPos[1] = 450;
        scene->cameraPos[2] = z + ((math->Cos(h) * -400) >> 8);
        scene->pitch = 40000;
    }
    int Floor(int cells, int32_t texture) {
        Tdo t;
        std::vector<std::array<int32_t, 3>> vs;
        for (int z = 0; z <= cells; ++z)
            for (int x = 0; x <= cells; ++x) vs.push_back({x * 100, 0, -z * 100});
        // The polygon count precedes the polygons, so it must match the number of quads the loops
        // below store.
        t.StoredVertices(vs).I(cells * cells);
        const int row = cells + 1;
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x) {
                // Vertices lie row by row, cells + 1 to a row. With 12 cells, cell x = 2, z = 1
                // has a = 15 and corners 15, 16, 29, 28.
                int a = z * row + x;
                // Counter-clockwise about +y in stored coordinates.
                t.StoredPoly({{a, 0, 0}, {a + 1, 64, 0}, {a + row + 1, 64, 64}, {a + row, 0, 64}}, texture);
            }
        return Load(t);
    }
    void Check(const char* name, uint64_t expected) {
        const uint64_t got = FrameHash(ScreenBuffer, kScreenW * kScreenH);
        if (got != expected) {
            std::string path = std::string(PLIMBO_TEST_OUTPUT_DIR) + "/engine3d_" + name + ".png";
            WritePng(path, ScreenBuffer, kScreenW, kScreenH);
            ADD_FAILURE() << name << ": frame hash 0x" << std::hex << got << " (expected 0x" << expected
                          << "); the frame is in " << path;
        }
    }
    void Render() {
        // The hash covers the whole frame, so pixels no polygon paints need a fixed value too;
        // leftovers from an earlier frame would change it.
        for (uint16_t& p : ScreenBuffer) p = 0x18E3;  // a dark background
        RenderScene(scene, ScreenBuffer);
    }
};

TEST_F(GoldenTest, TexturedFloor) {
    int floor = Floor(12, 0);
    SetObjectPosition(scene, floor, -600, 0, 600);
    AddAmbientLight(scene, 5.0f);
    AddDirectionalLight(scene, 40.0f, 0.0f, false, Vec3f{0.5f, -1.0f, -0.8f});
    FollowCamera(0, 350, 1024 + 100);
    Render();
    // This does not stop the test on failure, so the frame is still compared and saved.
    EXPECT_EQ(scene->objects[floor]->visible, 1);
    Check("floor", 0xd464950a148676d3ull);
}

TEST_F(GoldenTest, WallAcrossTheScreenEdge) {
    int floor = Floor(8, 0);
    SetObjectPosition(scene, floor, -400, 0, 800);
    int wall = Load(CubeTdo(50, 1));
    SetObjectPosition(scene, wall, 300, 50, 800);
    // The clone puts the same model in the scene a second time, at its own position.
    int far = CloneObject(scene, wall);
    SetObjectPosition(scene, far, 150, 50, 350);
    AddAmbientLight(scene, 5.0f);
    AddDirectionalLight(scene, 40.0f, 0.0f, false, Vec3f{0.5f, -1.0f, -0.8f});
    FollowCamera(50, 650, 1024 - 60);
    Render();
    Check("wall", 0x38ba3e892a96beull);
}

TEST_F(GoldenTest, RotatingLitObject) {
    int floor = Floor(6, 0);
    SetObjectPosition(scene, floor, -300, 0, 300);
    int cube = Load(CubeTdo(40, 2), true, 2);
    SetObjectPosition(scene, cube, 0, 45, 0);
    // Object angles are passed shifted left by 8, unlike the camera heading. Three different
    // angles let a mix-up of axes show in the frame.
    SetObjectAngles(scene, cube, 30 << 8, 200 << 8, 70 << 8);
    AddAmbientLight(scene, 5.0f);
    AddDirectionalLight(scene, 40.0f, 0.0f, false, Vec3f{0.5f, -1.0f, -0.8f});
    FollowCamera(0, 0, 1024);
    Render();
    Check("rotating", 0x55a9982de96b784dull);
}

}  // namespace
