// The level: the maze layout, its grid file "map1.dat" and its 3D map file
// "map1.map" (floor and walls in chunks of 4 × 4 cells, so that the sphere
// test culls what the camera cannot see).
#include "maze.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "bytes.h"
#include "content.h"
#include "mesh.h"
#include "palette.h"

namespace {

// The left half of the maze including the centre column; the right half is
// its mirror. The first row is the far end (largest z): the player starts
// facing +z, so the layout reads as seen from the start. ' ' is open floor
// without a ball: the cell in front of the start is kept empty, so the
// first frame of a game shows a score of 0.
const char* const kHalf[] = {
    "##################",
    "#.........#.......",
    "#.###.###.#.#####.",
    "#o###.###.#.#####.",
    "#.###.###.#.#####.",
    "#.................",
    "#.###.#.#####.##.#",
    "#.###.#.#####.##.#",
    "#.....#...#...##..",
    "#####.###.#.#####.",
    "#####.###.#.#####.",
    "#####.###.........",
    "#####.###.########",
    "#####.....########",
    "#####.###.########",
    "#####.###.########",
    "#####.###         ",
    "#####.### ####### ",
    "#####.### ##      ",
    "#####.    ##     G",
    "#####.### ##      ",
    "#####.### ########",
    "#####.###         ",
    "#####.###.########",
    "#####.###.########",
    "#.................",
    "#.###.#####.###.#.",
    "#.###.#####.###.# ",
    "#o..#.......###..P",
    "###.#.#.###.###.#.",
    "###.#.#.###.###.#.",
    "#.....#...#.......",
    "#.#######.#.######",
    "#.#######.#.######",
    "#.................",
    "##################",
};
constexpr int kHalfWidth = 18;
constexpr int kMazeWidth = 2 * kHalfWidth - 1;               // 35
constexpr int kMazeDepth = sizeof kHalf / sizeof kHalf[0];  // 36
constexpr int kMazeX0 = 2;                                   // grid column of the layout's first column
constexpr int kMazeZ0 = 2;                                   // grid row of the layout's last row
constexpr int kChunk = 4;
constexpr int kCell = 100;

bool InMaze(int x, int z) {
    return x >= kMazeX0 && x < kMazeX0 + kMazeWidth && z >= kMazeZ0 && z < kMazeZ0 + kMazeDepth;
}

bool IsWall(int x, int z) { return MazeCellAt(x, z) == CellWall; }

struct Rect {
    int x0, z0, x1, z1;  // cells [x0, x1) × [z0, z1)
};

// Wall cells of one chunk as rectangles: runs along x, merged along z.
std::vector<Rect> WallRects(int cx0, int cz0, int cx1, int cz1) {
    std::vector<Rect> done, open;
    for (int z = cz0; z < cz1; ++z) {
        std::vector<Rect> runs;
        for (int x = cx0; x < cx1;) {
            if (!IsWall(x, z)) { ++x; continue; }
            int s = x;
            while (x < cx1 && IsWall(x, z)) ++x;
            runs.push_back({s, z, x, z + 1});
        }
        std::vector<Rect> next;
        for (Rect r : runs) {
            auto it = std::find_if(open.begin(), open.end(), [&](const Rect& o) { return o.x0 == r.x0 && o.x1 == r.x1; });
            if (it != open.end()) {
                r.z0 = it->z0;
                open.erase(it);
            }
            next.push_back(r);
        }
        for (const Rect& o : open) done.push_back(o);
        open = next;
    }
    for (const Rect& o : open) done.push_back(o);
    std::sort(done.begin(), done.end(), [](const Rect& a, const Rect& b) {
        return a.z0 != b.z0 ? a.z0 < b.z0 : a.x0 < b.x0;
    });
    return done;
}

struct Chunk {
    int x0, z0, x1, z1;
    std::vector<Rect> walls;
};

std::vector<Chunk> Chunks() {
    std::vector<Chunk> chunks;
    for (int z = kMazeZ0; z < kMazeZ0 + kMazeDepth; z += kChunk)
        for (int x = kMazeX0; x < kMazeX0 + kMazeWidth; x += kChunk) {
            Chunk c{x, z, std::min(x + kChunk, kMazeX0 + kMazeWidth), std::min(z + kChunk, kMazeZ0 + kMazeDepth), {}};
            c.walls = WallRects(c.x0, c.z0, c.x1, c.z1);
            chunks.push_back(c);
        }
    return chunks;
}

// Every corner of every wall rectangle, in grid units: the points where the
// tops and sides must share edges, so no polygon edge has another's corner
// in its middle (that would open pin-hole cracks).
std::set<std::pair<int, int>> TopPoints(const std::vector<Chunk>& chunks) {
    std::set<std::pair<int, int>> points;
    for (const Chunk& c : chunks)
        for (const Rect& r : c.walls) {
            points.insert({r.x0, r.z0});
            points.insert({r.x1, r.z0});
            points.insert({r.x1, r.z1});
            points.insert({r.x0, r.z1});
        }
    return points;
}

struct ChunkMesh {
    Mesh mesh;
    int px, pz;  // world position of the object
    std::map<std::pair<int, int>, int> floor, top, bottom;

    int Point(std::map<std::pair<int, int>, int>& group, int gx, int gz, int y) {
        auto key = std::make_pair(gx, gz);
        auto it = group.find(key);
        if (it != group.end()) return it->second;
        int v = mesh.AddVertex(gx * kCell - px, y, gz * kCell - pz);
        group[key] = v;
        return v;
    }
};

// Boundary points of a rectangle in order, starting at (x0, z0), going
// along +x first; corners flagged.
std::vector<std::pair<int, int>> Outline(const Rect& r, const std::set<std::pair<int, int>>& points) {
    std::vector<std::pair<int, int>> out;
    auto edge = [&](int ax, int az, int bx, int bz) {
        int dx = (bx > ax) - (bx < ax), dz = (bz > az) - (bz < az);
        for (int x = ax, z = az; x != bx || z != bz; x += dx, z += dz)
            if ((x == ax && z == az) || points.count({x, z})) out.push_back({x, z});
    };
    edge(r.x0, r.z0, r.x1, r.z0);
    edge(r.x1, r.z0, r.x1, r.z1);
    edge(r.x1, r.z1, r.x0, r.z1);
    edge(r.x0, r.z1, r.x0, r.z0);
    return out;
}

void AddTop(ChunkMesh& cm, const Rect& r, const std::set<std::pair<int, int>>& points) {
    std::vector<std::pair<int, int>> ring = Outline(r, points);
    auto uv = [&](int gx, int gz) { return std::make_pair((gx - r.x0) * 32 - 64, (gz - r.z0) * 32 - 64); };
    auto corner = [&](std::pair<int, int> p) {
        auto t = uv(p.first, p.second);
        return MeshCorner{cm.Point(cm.top, p.first, p.second, kWallHeight), t.first, t.second};
    };
    if (ring.size() == 4) {
        cm.mesh.AddFace({corner(ring[0]), corner(ring[1]), corner(ring[2]), corner(ring[3])}, TexWallTop, 0, 1, 0);
        return;
    }
    // Fan from a corner whose two edges hold no extra points, if there is one.
    int n = static_cast<int>(ring.size());
    auto isCorner = [&](std::pair<int, int> p) {
        return (p.first == r.x0 || p.first == r.x1) && (p.second == r.z0 || p.second == r.z1);
    };
    for (int s = 0; s < n; ++s) {
        if (!isCorner(ring[s])) continue;
        if (!isCorner(ring[(s + 1) % n]) || !isCorner(ring[(s + n - 1) % n])) continue;
        for (int k = 1; k + 1 < n; ++k) {
            std::pair<int, int> a = ring[s], b = ring[(s + k) % n], c = ring[(s + k + 1) % n];
            bool collinear = (b.first - a.first) * (c.second - a.second) == (b.second - a.second) * (c.first - a.first);
            if (!collinear) cm.mesh.AddFace({corner(a), corner(b), corner(c)}, TexWallTop, 0, 1, 0);
        }
        return;
    }
    // Otherwise a fan around a centre point (kept off the cell grid).
    double cx = (r.x0 + r.x1) * 0.5, cz = (r.z0 + r.z1) * 0.5;
    int centre = cm.mesh.AddVertex(cx * kCell - cm.px, kWallHeight, cz * kCell - cm.pz);
    MeshCorner mid{centre, static_cast<int>((cx - r.x0) * 32 - 64), static_cast<int>((cz - r.z0) * 32 - 64)};
    for (int k = 0; k < n; ++k) cm.mesh.AddFace({mid, corner(ring[k]), corner(ring[(k + 1) % n])}, TexWallTop, 0, 1, 0);
}

// Side faces along one edge of a rectangle where the neighbouring cell is
// not a wall, split at every top point on the edge.
void AddSides(ChunkMesh& cm, const Rect& r, const std::set<std::pair<int, int>>& points) {
    struct Edge {
        int ax, az, bx, bz;  // along the edge
        int nx, nz;          // outward
    };
    const Edge edges[4] = {{r.x0, r.z0, r.x1, r.z0, 0, -1},
                           {r.x1, r.z0, r.x1, r.z1, 1, 0},
                           {r.x1, r.z1, r.x0, r.z1, 0, 1},
                           {r.x0, r.z1, r.x0, r.z0, -1, 0}};
    for (const Edge& e : edges) {
        int dx = (e.bx > e.ax) - (e.bx < e.ax), dz = (e.bz > e.az) - (e.bz < e.az);
        int len = std::abs(e.bx - e.ax) + std::abs(e.bz - e.az);
        // The cell beyond unit step i of the edge.
        auto beyondOpen = [&](int i) {
            int x = e.ax + dx * i, z = e.az + dz * i;
            // Cell coordinates of the unit segment's neighbour across the edge.
            int cx = std::min(x, x + dx), cz = std::min(z, z + dz);
            if (e.nx > 0) cx = e.ax; else if (e.nx < 0) cx = e.ax - 1;
            if (e.nz > 0) cz = e.az; else if (e.nz < 0) cz = e.az - 1;
            return !IsWall(cx, cz);
        };
        int i = 0;
        while (i < len) {
            if (!beyondOpen(i)) { ++i; continue; }
            int s = i;
            do ++i;
            while (i < len && beyondOpen(i) && !points.count({e.ax + dx * i, e.az + dz * i}));
            int sx = e.ax + dx * s, sz = e.az + dz * s, tx = e.ax + dx * i, tz = e.az + dz * i;
            int u0 = -64, u1 = -64 + (i - s) * 32;
            int a = cm.Point(cm.top, sx, sz, kWallHeight), b = cm.Point(cm.top, tx, tz, kWallHeight);
            int c = cm.Point(cm.bottom, tx, tz, 0), d = cm.Point(cm.bottom, sx, sz, 0);
            cm.mesh.AddFace({{a, u0, 0}, {b, u1, 0}, {c, u1, 63}, {d, u0, 63}}, TexWallSide, e.nx, 0, e.nz);
        }
    }
}

ChunkMesh BuildChunk(const Chunk& c, const std::set<std::pair<int, int>>& points) {
    ChunkMesh cm;
    cm.px = (c.x0 + c.x1) * kCell / 2;
    cm.pz = (c.z0 + c.z1) * kCell / 2;
    // The floor is one quad under the whole chunk (32 texels a cell, a tile
    // each). Its depth spread is always large enough that the sort keys it
    // by its far end, so it is painted before anything standing on it.
    auto corner = [&](int gx, int gz) {
        return MeshCorner{cm.Point(cm.floor, gx, gz, 0), (gx - c.x0) * 32 - 64, (gz - c.z0) * 32 - 64};
    };
    cm.mesh.AddFace({corner(c.x0, c.z0), corner(c.x1, c.z0), corner(c.x1, c.z1), corner(c.x0, c.z1)}, TexFloor, 0, 1, 0);
    for (const Rect& r : c.walls) {
        AddTop(cm, r, points);
        AddSides(cm, r, points);
    }
    return cm;
}

}  // namespace

char MazeCellAt(int x, int z) {
    if (!InMaze(x, z)) return CellVoid;
    int col = x - kMazeX0;
    int row = kMazeDepth - 1 - (z - kMazeZ0);
    if (col >= kHalfWidth) col = kMazeWidth - 1 - col;
    char c = kHalf[row][col];
    return c == ' ' ? static_cast<char>(CellEmpty) : c;
}

bool WriteMaze(const std::string& dir) {
    // Grid file: wall then content per cell, z outer, then the speed.
    ByteWriter grid;
    for (int z = 0; z < kMazeGrid; ++z)
        for (int x = 0; x < kMazeGrid; ++x) {
            char c = MazeCellAt(x, z);
            bool open = c != CellVoid && c != CellWall;
            int content = c == CellBall ? 3 : c == CellBigBall ? 4 : c == CellStart ? 1 : c == CellHome ? 2 : 0;
            grid.Le32(open ? 1 : 0);
            grid.Le32(content);
        }
    grid.Le32(kLevelSpeed);

    std::vector<Chunk> chunks = Chunks();
    std::set<std::pair<int, int>> points = TopPoints(chunks);
    ByteWriter map;
    std::vector<ChunkMesh> meshes;
    for (const Chunk& c : chunks) {
        ChunkMesh cm = BuildChunk(c, points);
        if (!cm.mesh.polygons.empty()) meshes.push_back(std::move(cm));
    }
    map.Le32(static_cast<int64_t>(meshes.size()));
    for (size_t i = 0; i < meshes.size(); ++i) {
        const ChunkMesh& cm = meshes[i];
        map.Le32(cm.px);
        map.Le32(0);
        map.Le32(-static_cast<int64_t>(cm.pz));
        char name[58] = {};
        std::snprintf(name, sizeof name, "maze_%02d", static_cast<int>(i));
        map.Raw(name, sizeof name);
        map.Le32(0);
        std::vector<uint8_t> body = cm.mesh.Encode();
        map.Raw(body.data(), body.size());
    }
    map.FixedText(kTexturePackName, 256);
    map.FixedText(kPanoramaName, 256);
    return WriteFileBytes(dir + "map1.dat", grid.bytes) && WriteFileBytes(dir + "map1.map", map.bytes);
}
