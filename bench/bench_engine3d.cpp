// The 3D renderer on the view the game shows: a 40 × 40 maze of floor tiles
// and wall blocks in 4 × 4-cell chunks, five turning lit characters of 300
// polygons, the follow camera 400 behind and 450 above a corridor point,
// pitched down by 40000, turning through a full circle.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/data_paths.h"
#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "engine3d/lighting.h"
#include "engine3d/scene.h"
#include "gfx2d/background.h"
#include "gfx2d/graphics2d.h"
#include "platform/headless.h"

namespace {

// The maze must divide evenly into chunks: 40 / 4 gives 10 × 10 = 100 chunk objects. The offsets
// of 200 in ChunkMesh and Build are half a chunk of 4 cells at 100 units each, so a change of
// kChunk has to change those too.
constexpr int kMaze = 40;
constexpr int kChunk = 4;
// Has to divide 2048, the angle units of a full turn, for the steps to close the circle evenly:
// 2048 / 64 is 32 units per frame.
constexpr int kFramesPerTurn = 64;

// Collects the bytes of a file in memory. The two methods differ in byte order on purpose: the
// mesh integers are little-endian, the 16-bit table and picture words big-endian.
struct Writer {
    std::vector<unsigned char> b;
    void I(int32_t v) {
        // The cast to unsigned comes before the shift, so a negative value is written as its two's
        // complement bytes: -50 becomes CE FF FF FF.
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * k)));
    }
    void BE16(uint16_t v) {
        b.push_back(static_cast<unsigned char>(v >> 8));
        b.push_back(static_cast<unsigned char>(v & 255));
    }
};

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // A file that can't be opened is not reported here; the callers find out from the result of
    // the loader that reads it back.
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Takes cell coordinates from 0 to kMaze - 1. Neighbours beyond the edge must be ruled out before
// the call, as ChunkMesh does, because the border test knows only the outermost cells themselves.
bool IsWall(int x, int z) {
    if (x == 0 || z == 0 || x == kMaze - 1 || z == kMaze - 1) return true;
    // Blocks between corridors every third cell, with gaps to pass.
    return (x % 3 == 0 && z % 3 == 0) || (x % 6 == 0 && z % 5 != 1) || (z % 6 == 0 && x % 7 == 3);
}

// One mesh polygon in engine terms: corners counter-clockwise about the
// outward normal, positions as the engine stores them (the file negates z,
// and lists corners in reverse).
struct Mesh {
    std::vector<std::array<int32_t, 3>> verts;
    struct Poly {
        int n;
        int idx[4];
        int uv[4][2];
        int texture;
    };
    std::vector<Poly> polys;
    // Returns the index of an equal vertex if there is one and appends otherwise, so quads that
    // meet share their corners. The linear search is fine for meshes of a few hundred vertices
    // built outside the timed loop.
    int Vertex(int32_t x, int32_t y, int32_t z) {
        for (size_t i = 0; i < verts.size(); ++i)
            if (verts[i][0] == x && verts[i][1] == y && verts[i][2] == z) return static_cast<int>(i);
        verts.push_back({x, y, z});
        return static_cast<int>(verts.size()) - 1;
    }
    // Corner k gets the k-th texture corner, so the order of c decides how the 64 × 64 texture
    // lies on the face as well as which side is the front.
    void Quad(const int32_t (&c)[4][3], int texture) {
        static const int uv[4][2] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};
        Poly p{4, {}, {}, texture};
        for (int k = 0; k < 4; ++k) {
            p.idx[k] = Vertex(c[k][0], c[k][1], c[k][2]);
            p.uv[k][0] = uv[k][0];
            p.uv[k][1] = uv[k][1];
        }
        polys.push_back(p);
    }
    // Serialises the mesh as the vertex count and positions, then the polygon count and, for each
    // polygon, its corner count, one index, u, v triple per corner, the texture and a zero.
    std::vector<unsigned char> Tdo() const {
        Writer w;
        w.I(static_cast<int32_t>(verts.size()));
        for (auto& v : verts) {
            w.I(v[0]);
            w.I(v[1]);
            // Negating z mirrors the mesh and so flips the winding. Listing the corners backwards
            // below flips it again, which is why the two must be changed together.
            w.I(-v[2]);
        }
        w.I(static_cast<int32_t>(polys.size()));
        for (auto& p : polys) {
            w.I(p.n);
            // The texture coordinates move with their corner, so the reversal does not turn or
            // mirror the picture on the face.
            for (int k = p.n - 1; k >= 0; --k) {
                w.I(p.idx[k]);
                w.I(p.uv[k][0]);
                w.I(p.uv[k][1]);
            }
            w.I(p.texture);
            w.I(0);
        }
        return w.b;
    }
};

// A chunk of cells around its own origin: the chunk's centre at half the
// wall height, so that no vertex lies on the origin (which would make the
// radius 100000 and the chunk never culled).
Mesh ChunkMesh(int cx, int cz) {
    Mesh m;
    for (int dz = 0; dz < kChunk; ++dz)
        for (int dx = 0; dx < kChunk; ++dx) {
            const int x = cx + dx, z = cz + dz;
            // Positions are relative to the chunk's centre: dx = 0 spans -200 to -100 and dx = 3
            // spans 100 to 200. Build places the object at cx * 100 + 200, which puts the left
            // edge of cell 20 at 2000.
            const int32_t x0 = dx * 100 - 200, x1 = x0 + 100, z0 = dz * 100 - 200, z1 = z0 + 100;
            if (!IsWall(x, z)) {
                // The floor lies at -50 and wall tops at 50; with the object placed at height 50
                // these become 0 and 100 in the world.
                const int32_t f[4][3] = {{x0, -50, z1}, {x1, -50, z1}, {x1, -50, z0}, {x0, -50, z0}};
                m.Quad(f, 0);
                continue;
            }
            const int32_t h = 50;
            const int32_t top[4][3] = {{x0, h, z1}, {x1, h, z1}, {x1, h, z0}, {x0, h, z0}};
            m.Quad(top, 2);
            // Side faces only where the neighbour is open.
            if (z == 0 || !IsWall(x, z - 1)) {
                const int32_t s[4][3] = {{x0, -50, z0}, {x0, h, z0}, {x1, h, z0}, {x1, -50, z0}};
                m.Quad(s, 1);
            }
            if (z == kMaze - 1 || !IsWall(x, z + 1)) {
                const int32_t s[4][3] = {{x1, -50, z1}, {x1, h, z1}, {x0, h, z1}, {x0, -50, z1}};
                m.Quad(s, 1);
            }
            if (x == 0 || !IsWall(x - 1, z)) {
                const int32_t s[4][3] = {{x0, -50, z1}, {x0, h, z1}, {x0, h, z0}, {x0, -50, z0}};
                m.Quad(s, 1);
            }
            if (x == kMaze - 1 || !IsWall(x + 1, z)) {
                const int32_t s[4][3] = {{x1, -50, z0}, {x1, h, z0}, {x1, h, z1}, {x1, -50, z1}};
                m.Quad(s, 1);
            }
        }
    return m;
}

// A ball of 15 rings × 20 segments: 300 polygons.
Mesh CharacterMesh(int32_t radius) {
    Mesh m;
    const int rings = 15, segs = 20;
    // The point on ring r, from the top pole at 0 to the bottom pole at 15, and segment s. Segment
    // 20 rounds to the same integers as segment 0, so Vertex closes the seam without special
    // handling.
    auto at = [&](int r, int s) {
        const double th = M_PI * r / rings, ph = 2 * M_PI * s / segs;
        return std::array<int32_t, 3>{static_cast<int32_t>(std::lround(radius * std::sin(th) * std::cos(ph))),
                                      static_cast<int32_t>(std::lround(radius * std::cos(th))),
                                      static_cast<int32_t>(std::lround(radius * std::sin(th) * std::sin(ph)))};
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segs; ++s) {
            // At the poles two of the four corners coincide, so the first and last ring hold quads
            // with a repeated index. The whole ball has 14 × 20 + 2 = 282 distinct vertices.
            auto a = at(r, s), b = at(r, s + 1), c = at(r + 1, s + 1), d = at(r + 1, s);
            const int32_t q[4][3] = {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]}, {d[0], d[1], d[2]}};
            m.Quad(q, 3);
        }
    return m;
}

// Builds 64 textures of 64 × 64 one-byte colour indices, followed by 16384 big-endian 15-bit
// colours: 262144 + 32768 bytes in all.
std::vector<unsigned char> TexturePack() {
    Writer w;
    for (int t = 0; t < 64; ++t)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Each texture uses its own four indices in 8-pixel squares; the highest is 63 * 4
                // + 3 = 255, so it still fits a byte.
                int c = t * 4 + ((x / 8 + y / 8) & 3);
                // Texture 1, used for the wall sides, is brickwork instead: a joint every 16 rows,
                // and upright joints every 32 pixels that shift by 16 in alternate courses.
                if (t == 1) c = (y % 16 == 0 || (x + (y / 16 % 2) * 16) % 32 == 0) ? 8 : 9;
                w.b.push_back(static_cast<unsigned char>(c));
            }
    for (int k = 0; k < 16384; ++k) {
        // The colour table runs backwards, from level 63 and index 255 at k = 0 down to level 0
        // and index 0. Level 63 keeps a colour whole and level 0 makes it black.
        const int m = 16383 - k, level = m >> 8, idx = m & 255;
        const int r = (idx * 7 % 32) * level / 63, g = (idx * 13 % 32) * level / 63, b = (idx * 3 % 32) * level / 63;
        w.BE16(static_cast<uint16_t>(r | g << 5 | b << 10));
    }
    return w.b;
}

// A fresh folder under /tmp that the headless backend reads the game's
// files from (as its program folder), removed with its owner.
struct BenchFolder {
    std::string dir;  // ending in '/'; empty until made
    BenchFolder() = default;
    // Not copyable, because the destructor of each copy would remove the same folder.
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    bool Make(const char* stem) {
        std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
        // mkdtemp replaces the six X's in place, so it needs a writable buffer. `dir` is set only
        // after it succeeds, which lets the destructor leave a failed Make alone.
        if (mkdtemp(&pattern[0]) == nullptr) return false;
        dir = pattern + "/";
        Headless_Reset(dir, 0);
        SetProgramFolder((dir + "plimbo3d").c_str());
        return true;
    }
    ~BenchFolder() {
        if (dir.empty()) return;
        const std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    }
};

// The whole scene and what it needs. Build must succeed before Frame may be called, and Destroy
// ends its use; the folder goes later, with the View itself.
struct View {
    BenchFolder folder;
    MathLib* math = nullptr;
    Scene3D* scene = nullptr;
    int characters[5] = {};
    int32_t px = 0, pz = 0;  // the corridor point the camera follows

    // Writes the tables and textures to the folder first, since the loaders read them from there,
    // then creates the scene and adds chunks, characters and lights. False means that the view
    // can't be used.
    bool Build() {
        if (!folder.Make("plimbo-bench3d")) return false;
        const std::string& dir = folder.dir;
        Writer sine, asin, recip;
        for (int i = 0; i < 2048; ++i)
            sine.BE16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::sin(2 * M_PI * i / 2048) * 256))));
        for (int i = 0; i < 2048; ++i) {
            // The clamp matters at the ends: i = 0 gives -1024 / 1022, just below -1, for which
            // asin would return NaN. The values run from -385 to 385, and this table is written
            // low byte first, unlike the other two.
            const int16_t v = static_cast<int16_t>(std::lround(std::asin(std::fmax(-1.0, std::fmin(1.0, (i - 1024) / 1022.0))) / M_PI * 770));
            asin.b.push_back(static_cast<unsigned char>(static_cast<uint16_t>(v) & 255));
            asin.b.push_back(static_cast<unsigned char>(static_cast<uint16_t>(v) >> 8));
        }
        // 65536 / n in 16 bits: n = 3 gives 21845. Entry 0 would divide by zero and entry 1 would
        // need 17 bits, so both are stored as 0.
        for (int n = 0; n < 16384; ++n) recip.BE16(static_cast<uint16_t>(n < 2 ? 0 : 65536 / n));
        WriteFile(dir + "155", sine.b);
        WriteFile(dir + "asintable.dat", asin.b);
        WriteFile(dir + "148", recip.b);
        WriteFile(dir + "pack.dat", TexturePack());

        // Zeroed memory without a constructor call, so fields nobody sets start at 0; Destroy
        // gives it back with TrackedFree.
        math = static_cast<MathLib*>(TrackedAllocZeroed(sizeof(MathLib)));
        scene = static_cast<Scene3D*>(TrackedAllocZeroed(sizeof(Scene3D)));
        if (!math->LoadTables(0) || !CreateScene(scene, math, kScreenW, kScreenH)) return false;
        if (!LoadTexturePack(scene, "pack.dat", 0)) return false;
        for (int cz = 0; cz < kMaze; cz += kChunk)
            for (int cx = 0; cx < kMaze; cx += kChunk) {
                const int idx = LoadBytes(ChunkMesh(cx, cz).Tdo(), false, 0);
                if (idx < 0) return false;
                SetObjectPosition(scene, idx, cx * 100 + 200, 50, cz * 100 + 200);
            }
        // Corridor cells near the middle for the camera's point and the characters.
        const int spots[6][2] = {{20, 20}, {19, 22}, {22, 20}, {20, 17}, {17, 20}, {23, 23}};
        px = spots[0][0] * 100 + 50;
        pz = spots[0][1] * 100 + 50;
        const std::vector<unsigned char> ball = CharacterMesh(35).Tdo();
        for (int c = 0; c < 5; ++c) {
            characters[c] = LoadBytes(ball, true, 2);
            if (characters[c] < 0) return false;
            // A ball of radius 35 centred at height 40 clears the floor by 5.
            SetObjectPosition(scene, characters[c], spots[c + 1][0] * 100 + 50, 40, spots[c + 1][1] * 100 + 50);
        }
        AddAmbientLight(scene, 5.0f);
        AddDirectionalLight(scene, 40.0f, 0.0f, false, Vec3f{0.5f, -1.0f, -0.8f});
        scene->pitch = 40000;
        return true;
    }
    int LoadBytes(const std::vector<unsigned char>& bytes, bool rotating, int shade) {
        FILE* f = std::tmpfile();
        if (f == nullptr) return -1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // The stream stands at its end after the write and must be repositioned before the loader
        // can read from it. The temporary file vanishes when it is closed.
        std::rewind(f);
        const int r = LoadObjectFromStream(scene, f, rotating, shade);
        std::fclose(f);
        return r;
    }
    // The game's follow camera at heading h (angle units).
    void Frame(int32_t h, int32_t spin) {
        math->RotationZXY(scene->cameraMatrix, 0, 0, h);
        // The tables hold values scaled by 256, and the shift takes that out again. At heading 0
        // the cosine is 256, so the camera stands exactly 400 below pz in z and level with px in
        // x.
        scene->cameraPos[0] = px + ((math->Sin(h) * 400) >> 8);
        scene->cameraPos[1] = 450;
        scene->cameraPos[2] = pz + ((math->Cos(h) * -400) >> 8);
        // Characters start 300 units apart and turn 5 per frame. The angle depends only on the
        // frame's place in the circle, so each circle draws the same frames.
        for (int c = 0; c < 5; ++c) SetObjectAngles(scene, characters[c], 0, (spin * 5 + c * 300) << 8, 0);
        // Every pixel is overwritten before drawing, so nothing of the previous frame can reach
        // this one or its hash.
        for (uint16_t& p : ScreenBuffer) p = 0x2104;  // stands in for the background
        RenderScene(scene, ScreenBuffer);
    }
    void Destroy() {
        // The scene was created with `math`, so it is torn down before the tables are freed.
        DestroyScene(scene);
        TrackedFree(scene);
        math->FreeTables();
        TrackedFree(math);
    }
};

void RenderCircle(benchmark::State& state) {
    View view;
    if (!view.Build()) {
        state.SkipWithError("could not build the view");
        return;
    }
    int64_t frames = 0, polys = 0, verts = 0;
    uint32_t hash = 2166136261u;  // FNV-1a over the circle's frames, to show a change of speed changed no pixel
    bool hashed = false;
    for (auto _ : state) {
        for (int f = 0; f < kFramesPerTurn; ++f) {
            // Headings run from 0 to 63 * 32 = 2016; a further step would reach 2048 and repeat
            // the first.
            view.Frame(f * (2048 / kFramesPerTurn), f);
            polys += view.scene->polyCount;
            verts += view.scene->vertCount;
            benchmark::DoNotOptimize(ScreenBuffer);
            // Only the first circle is hashed, with the clock stopped, so the label doesn't depend
            // on the number of iterations and the hashing doesn't count as drawing. Each step
            // takes in a whole 16-bit pixel, not single bytes.
            if (!hashed) {
                state.PauseTiming();
                for (uint16_t p : ScreenBuffer) hash = (hash ^ p) * 16777619u;
                state.ResumeTiming();
            }
        }
        hashed = true;
        frames += kFramesPerTurn;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["polys/frame"] = static_cast<double>(polys) / static_cast<double>(frames ? frames : 1);
    state.counters["verts/frame"] = static_cast<double>(verts) / static_cast<double>(frames ? frames : 1);
    char label[32];
    std::snprintf(label, sizeof label, "frames %08x", hash);
    state.SetLabel(label);
    view.Destroy();
}
// One full turn per iteration, timed; and one single turn for callgrind.
BENCHMARK(RenderCircle)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderCircle)->Name("RenderCircleOnce")->Iterations(1)->Unit(benchmark::kMillisecond);

// The panorama behind the maze: DrawBackground over the whole screen at 64
// headings of a full turn of the camera (pitch 40000, as in play, so no row
// shift), and the plain bands. `hash` is of the 64 panorama frames.
void Panorama(benchmark::State& state) {
    BenchFolder folder;
    if (!folder.Make("plimbo-benchbg")) {
        state.SkipWithError("no folder");
        return;
    }
    const std::string& dir = folder.dir;
    Writer spr;
    // The picture file is the width and height followed by the pixels row by row, all as
    // big-endian words. Products above 65535 simply keep their low 16 bits.
    spr.BE16(640);
    spr.BE16(128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 640; ++x) spr.BE16(static_cast<uint16_t>((x * 7 + y * 3) ^ (x * y)));
    WriteFile(dir + "pano.spr", spr.b);
    cGraphics2D gfx{};
    gfx.InitGraphics2D(0, nullptr, kScreenW, kScreenH, ScreenBuffer);
    Background bg{};
    InitBackground(&bg, 0, &gfx, kScreenW, kScreenH);
    // A second background on the same screen that never loads a picture, used to time the plain
    // bands.
    Background plain{};
    InitBackground(&plain, 0, &gfx, kScreenW, kScreenH);
    plain.plain = true;
    if (!LoadBackground(&bg, "pano.spr")) {
        state.SkipWithError("no panorama");
        return;
    }
    uint32_t hash = 2166136261u;
    bool hashed = false;
    int64_t frames = 0;
    for (auto _ : state) {
        for (int f = 0; f < kFramesPerTurn; ++f) {
            DrawBackground(&bg, ScreenBuffer, f * 8285, 40000);  // 64 · 8285 is just under a turn of 530278
            benchmark::DoNotOptimize(ScreenBuffer);
            if (!hashed)
                for (uint16_t p : ScreenBuffer) hash = (hash ^ p) * 16777619u;
        }
        // Drawn after the inner loop, once per iteration, so it enters neither the hash nor the
        // frame count.
        DrawBackground(&plain, ScreenBuffer, 0, 0);
        benchmark::DoNotOptimize(ScreenBuffer);
        hashed = true;
        frames += kFramesPerTurn;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    char label[32];
    std::snprintf(label, sizeof label, "hash %08x", hash);
    state.SetLabel(label);
    FreeBackground(&bg);
}
BENCHMARK(Panorama)->Name("PanoramaOnce")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
