// Table files, .tdo streams and a ready scene for the engine's tests, all
// built here in a temporary program folder.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "engine3d/lighting.h"
#include "engine3d/math_lib.h"
#include "engine3d/scene.h"
#include "platform/headless.h"
#include "support/temp_folder.h"

using Bytes = std::vector<unsigned char>;

inline void PutBE16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v & 255));
}
inline void PutLE16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<unsigned char>(v & 255));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

// Sine peaking at 256, so the identity matrix is exact.
inline Bytes SineTableFile() {
    Bytes b;
    for (int i = 0; i < 2048; ++i)
        PutBE16(b, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::sin(2 * M_PI * i / 2048) * 256))));
    return b;
}

// Arcsine in heading units, a half turn being 770; entry 1024 is sine 0.
inline Bytes AsinTableFile() {
    Bytes b;
    for (int i = 0; i < 2048; ++i) {
        double s = (i - 1024) / 1022.0;
        if (s > 1) s = 1;
        if (s < -1) s = -1;
        PutLE16(b, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::asin(s) / M_PI * 770))));
    }
    return b;
}

inline Bytes RecipTableFile() {
    Bytes b;
    PutBE16(b, 0);
    for (int n = 1; n < 16384; ++n) PutBE16(b, static_cast<uint16_t>(n == 1 ? 0 : 65536 / n));
    return b;
}

// A .tdo stream: little-endian int32 fields.
struct Tdo {
    Bytes bytes;
    Tdo& I(int32_t v) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * k)));
        return *this;
    }
    Tdo& Vertices(const std::vector<std::array<int32_t, 3>>& vs) {
        I(static_cast<int32_t>(vs.size()));
        for (auto& v : vs) I(v[0]).I(v[1]).I(v[2]);
        return *this;
    }
    // corners: (index, u, v) in file order.
    Tdo& Poly(const std::vector<std::array<int32_t, 3>>& corners, int32_t texture = 0, int32_t attribute = 0) {
        I(static_cast<int32_t>(corners.size()));
        for (auto& c : corners) I(c[0]).I(c[1]).I(c[2]);
        I(texture).I(attribute);
        return *this;
    }
    // The same in the engine's own terms: positions as stored (the file
    // holds z negated) and corners in memory order (the file reverses them).
    Tdo& StoredVertices(std::vector<std::array<int32_t, 3>> vs) {
        for (auto& v : vs) v[2] = -v[2];
        return Vertices(vs);
    }
    Tdo& StoredPoly(std::vector<std::array<int32_t, 3>> corners, int32_t texture = 0) {
        return Poly(std::vector<std::array<int32_t, 3>>(corners.rbegin(), corners.rend()), texture);
    }
};

// A FILE* over bytes, closed by the holder.
struct MemStream {
    FILE* f;
    explicit MemStream(const Bytes& b) {
        f = std::tmpfile();
        if (f != nullptr) {
            if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
            std::rewind(f);
        }
    }
    ~MemStream() {
        if (f != nullptr) std::fclose(f);
    }
};

// A program folder with the three tables, loaded math and a created scene.
class EngineTest : public ::testing::Test {
protected:
    TempFolder folder;
    MathLib* math = nullptr;
    Scene3D* scene = nullptr;
    int liveBefore = 0;

    void SetUp() override {
        liveBefore = TrackedLiveCount();
        folder.Write("155", SineTableFile());
        folder.Write("asintable.dat", AsinTableFile());
        folder.Write("148", RecipTableFile());
        math = static_cast<MathLib*>(TrackedAllocZeroed(sizeof(MathLib)));
        ASSERT_TRUE(math->LoadTables(7));
        scene = static_cast<Scene3D*>(TrackedAllocZeroed(sizeof(Scene3D)));
        ASSERT_TRUE(CreateScene(scene, math, 240, 320));
    }
    void TearDown() override {
        DestroyScene(scene);
        TrackedFree(scene);
        math->FreeTables();
        TrackedFree(math);
        EXPECT_EQ(TrackedLiveCount(), liveBefore);
        EXPECT_TRUE(Headless_MessageBoxes().empty() || expectMessages)
            << "unexpected message: " << Headless_MessageBoxes()[0];
    }
    bool expectMessages = false;

    const std::vector<std::string>& Messages() {
        expectMessages = true;
        return Headless_MessageBoxes();
    }

    int Load(const Tdo& t, bool rotating = false, int shadeMode = 0) {
        MemStream s(t.bytes);
        return LoadObjectFromStream(scene, s.f, rotating, shadeMode);
    }
};

// A cube of side 2h centred on its origin; each face's corners run
// counter-clockwise about its outward normal (clockwise on screen).
inline Tdo CubeTdo(int32_t h, int32_t texture = 0) {
    Tdo t;
    t.StoredVertices(
        {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}});
    t.I(6);
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {3, 7, 6, 2}, {0, 1, 5, 4}};
    for (auto& f : faces) t.StoredPoly({{f[0], 0, 0}, {f[1], 63, 0}, {f[2], 63, 63}, {f[3], 0, 63}}, texture);
    return t;
}
