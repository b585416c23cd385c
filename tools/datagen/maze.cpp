// The level: the maze layout, its grid file "map1.dat" and its 3D map file
// "map1.map" (floor and walls in chunks of 4 × 4 cells, so that the sphere
// test culls what the camera cannot see).
#include "maze.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "bytes.h"
#include "content.h"
#include "engine3d/object3d.h"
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

bool IsFloor(int x, int z) { return !IsWall(x, z) && MazeCellAt(x, z) != CellVoid; }

struct Rect {
    int x0, z0, x1, z1;  // cells [x0, x1) × [z0, z1)
};

// The cells of one chunk that `want` picks, as rectangles: runs along x,
// merged along z.
template <typename Want>
std::vector<Rect> CellRects(int cx0, int cz0, int cx1, int cz1, Want want) {
    std::vector<Rect> done, open;
    for (int z = cz0; z < cz1; ++z) {
        std::vector<Rect> next;
        for (int x = cx0; x < cx1;) {
            if (!want(x, z)) {
                ++x;
                continue;
            }
            Rect r{x, z, x, z + 1};
            while (x < cx1 && want(x, z)) ++x;
            r.x1 = x;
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
    std::vector<Rect> walls, floors;
};

std::vector<Chunk> Chunks() {
    std::vector<Chunk> chunks;
    for (int z = kMazeZ0; z < kMazeZ0 + kMazeDepth; z += kChunk)
        for (int x = kMazeX0; x < kMazeX0 + kMazeWidth; x += kChunk) {
            Chunk c{x, z, std::min(x + kChunk, kMazeX0 + kMazeWidth), std::min(z + kChunk, kMazeZ0 + kMazeDepth), {}, {}};
            c.walls = CellRects(c.x0, c.z0, c.x1, c.z1, IsWall);
            c.floors = CellRects(c.x0, c.z0, c.x1, c.z1, IsFloor);
            chunks.push_back(c);
        }
    return chunks;
}

using Points = std::set<std::pair<int, int>>;


// The grid points where faces have corners: every corner of every floor
// and wall rectangle, and where a rectangle has such a point on an edge,
// the line across a floor through that point (floors are cut into quads
// there: long thin triangles would sort badly; wall tops are cut along the
// lines that cross them whole, see AddTop). Each face takes every one of
// these points on its edges as a corner (sides are split there, the rest of
// a top cut into triangles between them), so two faces that meet
// share every vertex along their common edge: no face has another's corner
// in the middle of an edge, which would leave pin-hole cracks.
Points CornerPoints(const std::vector<Chunk>& chunks) {
    Points points;
    for (const Chunk& c : chunks)
        for (const std::vector<Rect>* rects : {&c.walls, &c.floors})
            for (const Rect& r : *rects) {
                points.insert({r.x0, r.z0});
                points.insert({r.x1, r.z0});
                points.insert({r.x1, r.z1});
                points.insert({r.x0, r.z1});
            }
    // A cut puts points on the far edge, which may lie on another floor's
    // edge: go on until nothing changes.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Chunk& c : chunks)
            for (const Rect& r : c.floors) {
                for (int x = r.x0 + 1; x < r.x1; ++x)
                    if (points.count({x, r.z0}) != points.count({x, r.z1})) {
                        for (int z = r.z0; z <= r.z1; ++z) grew |= points.insert({x, z}).second;
                    }
                for (int z = r.z0 + 1; z < r.z1; ++z)
                    if (points.count({r.x0, z}) != points.count({r.x1, z})) {
                        for (int x = r.x0; x <= r.x1; ++x) grew |= points.insert({x, z}).second;
                    }
            }
    }
    return points;
}

// The object's origin sits half a wall above the floor, so that no vertex
// lies on it (a vertex at the origin would make the radius 100000 and the
// chunk pass every sphere test).
constexpr int kOriginHeight = kWallHeight / 2;

// One chunk of the maze: floors on the open cells, tops on the wall cells
// and sides on wall edges facing cells without a wall. Nothing else can be
// seen: there is no floor under a wall and no face between two walls.
// Corners are shared vertices within the chunk; faces of neighbouring
// chunks meet on the same world points.
struct ChunkMesh {
    Mesh mesh;
    int px, pz;  // world position of the object (x, z of its centre)
    int cx0, cz0;

    int Point(int gx, int gz, int y) { return mesh.SharedVertex(gx * kCell - px, y - kOriginHeight, gz * kCell - pz); }
    // Texture coordinates count from the chunk's corner, 32 texels a cell;
    // the textures repeat every 64, so they run on across rectangles and
    // chunks.
    MeshCorner Flat(int gx, int gz, int y) { return MeshCorner{Point(gx, gz, y), (gx - cx0) * 32 - 64, (gz - cz0) * 32 - 64}; }
};

// Boundary points of a rectangle in order, starting at (x0, z0), going
// along +x first: its corners and every corner point on its edges.
std::vector<std::pair<int, int>> Outline(const Rect& r, const Points& points) {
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

// A piece of wall top: one quad when no extra point lies on its edges,
// otherwise triangles between
// its boundary points, each cut off where the cut is shortest, so
// that they stay as small as the points allow (the depth sort keys a long
// polygon near its far end, and a top keyed far is painted before the floor
// behind it).
void AddTriangles(ChunkMesh& cm, const Rect& r, int y, int texture, const Points& points) {
    std::vector<std::pair<int, int>> ring = Outline(r, points);
    auto corner = [&](std::pair<int, int> p) { return cm.Flat(p.first, p.second, y); };
    if (ring.size() == 4) {
        cm.mesh.AddFace({corner(ring[0]), corner(ring[1]), corner(ring[2]), corner(ring[3])}, texture, 0, 1, 0);
        return;
    }
    auto area2 = [](std::pair<int, int> a, std::pair<int, int> b, std::pair<int, int> c) {
        return (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
    };
    // The ring is convex (points on its edges are straight angles), so any
    // ear that is not flat may be cut.
    while (ring.size() > 3) {
        const size_t n = ring.size();
        size_t best = n;
        int bestLength = 0;
        for (size_t k = 0; k < n; ++k) {
            const auto a = ring[(k + n - 1) % n], b = ring[k], c = ring[(k + 1) % n];
            if (area2(a, b, c) == 0) continue;
            const int dx = c.first - a.first, dz = c.second - a.second, length = dx * dx + dz * dz;
            if (best == n || length < bestLength) best = k, bestLength = length;
        }
        if (best == n) return;  // only flat corners left: nothing to cover
        const auto a = ring[(best + n - 1) % n], b = ring[best], c = ring[(best + 1) % n];
        cm.mesh.AddFace({corner(a), corner(b), corner(c)}, texture, 0, 1, 0);
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(best));
    }
    if (area2(ring[0], ring[1], ring[2]) != 0) cm.mesh.AddFace({corner(ring[0]), corner(ring[1]), corner(ring[2])}, texture, 0, 1, 0);
}

// A floor or wall-top rectangle as quads, cut along the lines through the
// points on its edges (CornerPoints puts each on both edges it crosses).
void AddFlat(ChunkMesh& cm, const Rect& r, int y, int texture, int attribute, const Points& points) {
    std::vector<int> xs = {r.x0}, zs = {r.z0};
    for (int x = r.x0 + 1; x < r.x1; ++x)
        if (points.count({x, r.z0})) xs.push_back(x);
    for (int z = r.z0 + 1; z < r.z1; ++z)
        if (points.count({r.x0, z})) zs.push_back(z);
    xs.push_back(r.x1);
    zs.push_back(r.z1);
    for (size_t j = 0; j + 1 < zs.size(); ++j)
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            cm.mesh.AddFace({cm.Flat(xs[i], zs[j], y), cm.Flat(xs[i + 1], zs[j], y), cm.Flat(xs[i + 1], zs[j + 1], y),
                             cm.Flat(xs[i], zs[j + 1], y)},
                            texture, 0, 1, 0);
            cm.mesh.polygons.back().attribute = attribute;
        }
}

// A wall top: cut into quads along the grid lines that meet points on both
// of its opposite edges, so that it stays in pieces of the grid; a piece
// with a point on one edge only (cutting there would put a corner in the
// middle of a side's or a floor's edge) is cut into triangles.
void AddTop(ChunkMesh& cm, const Rect& r, const Points& points) {
    std::vector<int> xs = {r.x0}, zs = {r.z0};
    for (int x = r.x0 + 1; x < r.x1; ++x)
        if (points.count({x, r.z0}) && points.count({x, r.z1})) xs.push_back(x);
    for (int z = r.z0 + 1; z < r.z1; ++z)
        if (points.count({r.x0, z}) && points.count({r.x1, z})) zs.push_back(z);
    xs.push_back(r.x1);
    zs.push_back(r.z1);
    for (size_t j = 0; j + 1 < zs.size(); ++j)
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            const Rect piece{xs[i], zs[j], xs[i + 1], zs[j + 1]};
            AddTriangles(cm, piece, kWallHeight, TexWallTop, points);
        }
}

// Side faces along the edges of a wall rectangle where the neighbouring
// cell is not a wall, split at every corner point on the edge.
void AddSides(ChunkMesh& cm, const Rect& r, const Points& points) {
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
        // Whether the cell beyond unit step i of the edge has no wall.
        auto beyondOpen = [&](int i) {
            int x = e.ax + dx * i, z = e.az + dz * i;
            int cx = std::min(x, x + dx), cz = std::min(z, z + dz);
            if (e.nx > 0) cx = e.ax; else if (e.nx < 0) cx = e.ax - 1;
            if (e.nz > 0) cz = e.az; else if (e.nz < 0) cz = e.az - 1;
            return !IsWall(cx, cz);
        };
        int i = 0;
        while (i < len) {
            if (!beyondOpen(i)) {
                ++i;
                continue;
            }
            int s = i;
            do ++i;
            while (i < len && beyondOpen(i) && !points.count({e.ax + dx * i, e.az + dz * i}));
            int sx = e.ax + dx * s, sz = e.az + dz * s, tx = e.ax + dx * i, tz = e.az + dz * i;
            // The bricks run on along the edge (the texture repeats every
            // two cells).
            int u0 = -64 + 32 * (s % 2), u1 = u0 + (i - s) * 32;
            int a = cm.Point(sx, sz, kWallHeight), b = cm.Point(tx, tz, kWallHeight);
            int c = cm.Point(tx, tz, 0), d = cm.Point(sx, sz, 0);
            cm.mesh.AddFace({{a, u0, 0}, {b, u1, 0}, {c, u1, 63}, {d, u0, 63}}, TexWallSide, e.nx, 0, e.nz);
        }
    }
}

ChunkMesh BuildChunk(const Chunk& c, const Points& points) {
    ChunkMesh cm;
    cm.px = (c.x0 + c.x1) * kCell / 2;
    cm.pz = (c.z0 + c.z1) * kCell / 2;
    cm.cx0 = c.x0;
    cm.cz0 = c.z0;
    for (const Rect& r : c.floors) AddFlat(cm, r, 0, TexFloor, kGroundFace, points);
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
    const Points points = CornerPoints(chunks);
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
        map.Le32(kOriginHeight);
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
