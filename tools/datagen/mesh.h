// A mesh being built for a ".tdo" object. Coordinates are the game's world
// axes (y up; z as the game uses it, the file stores it negated). Polygons
// are kept in the engine's corner order: seen from outside they run
// clockwise on screen, i.e. (c0 - c1) × (c0 - c2) points outward.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

struct MeshVertex {
    int32_t x, y, z;
};

struct MeshCorner {
    int vertex;
    int u, v;  // whole texels, -128..127
};

struct MeshPolygon {
    std::vector<MeshCorner> corners;  // 3 or 4
    int texture;
    int attribute = 0;
};

struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<MeshPolygon> polygons;

    int AddVertex(double x, double y, double z);
    // Shares one vertex per position (for surfaces that meet smoothly).
    int SharedVertex(int32_t x, int32_t y, int32_t z);
    // Adds the polygon, turning its corner order if needed so that its
    // normal points along `outward`.
    void AddFace(std::vector<MeshCorner> corners, int texture, double ox, double oy, double oz);
    // Adds the polygon with its corners in the order given.
    void AddFaceAsIs(std::vector<MeshCorner> corners, int texture);

    std::vector<uint8_t> Encode() const;  // the .tdo bytes
    // Largest distance of a vertex from the origin.
    double Radius() const;

private:
    std::map<std::tuple<int32_t, int32_t, int32_t>, int> shared_;
};

// Faces normal (engine formula) of three points, not normalised.
void FaceNormal(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, double n[3]);
