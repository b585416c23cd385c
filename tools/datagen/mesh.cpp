/*
 * Gathers vertices and textured faces and turns them into the bytes of a .tdo object. Faces name
 * their vertices by index, so the vertices must be added before AddFace, which reads their
 * positions to settle the corner order. Encode changes neither list; z is negated only in its
 * output.
 */
#include "mesh.h"

#include <algorithm>
#include <cmath>

#include "bytes.h"

int Mesh::AddVertex(double x, double y, double z) {
    vertices.push_back({static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)),
                        static_cast<int32_t>(std::lround(z))});
    return static_cast<int>(vertices.size()) - 1;
}

// Finds only positions added through this method: a vertex from AddVertex is not in the map, so
// its position would be stored again.
int Mesh::SharedVertex(int32_t x, int32_t y, int32_t z) {
    auto key = std::make_tuple(x, y, z);
    auto it = shared_.find(key);
    if (it != shared_.end()) return it->second;
    vertices.push_back({x, y, z});
    int index = static_cast<int>(vertices.size()) - 1;
    shared_[key] = index;
    return index;
}

void FaceNormal(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, double n[3]) {
    double ux = a.x - b.x, uy = a.y - b.y, uz = a.z - b.z;
    double vx = a.x - c.x, vy = a.y - c.y, vz = a.z - c.z;
    n[0] = uy * vz - uz * vy;
    n[1] = uz * vx - ux * vz;
    n[2] = ux * vy - uy * vx;
}

void Mesh::AddFace(std::vector<MeshCorner> corners, int texture, double ox, double oy, double oz) {
    double n[3] = {0, 0, 0};
    // The first three distinct corners decide the facing.
    FaceNormal(vertices[corners[0].vertex], vertices[corners[1].vertex], vertices[corners[2].vertex], n);
    // Three corners on one line, or two that coincide, give a zero cross product; a quad then
    // takes its facing from corners 2, 3 and 0.
    if (corners.size() == 4 && n[0] == 0 && n[1] == 0 && n[2] == 0)
        FaceNormal(vertices[corners[2].vertex], vertices[corners[3].vertex], vertices[corners[0].vertex], n);
    // Each corner carries its own u and v, so reversing leaves the texture in place; a zero dot
    // product keeps the given order.
    if (n[0] * ox + n[1] * oy + n[2] * oz < 0) std::reverse(corners.begin(), corners.end());
    polygons.push_back({corners, texture});
}

void Mesh::AddFaceAsIs(std::vector<MeshCorner> corners, int texture) { polygons.push_back({corners, texture}); }

std::vector<uint8_t> Mesh::Encode() const {
    ByteWriter w;
    w.Le32(static_cast<int64_t>(vertices.size()));
    for (const MeshVertex& v : vertices) {
        w.Le32(v.x);
        w.Le32(v.y);
        w.Le32(-static_cast<int64_t>(v.z));
    }
    w.Le32(static_cast<int64_t>(polygons.size()));
    for (const MeshPolygon& p : polygons) {
        w.Le32(static_cast<int64_t>(p.corners.size()));
        // The reader stores the first corner of the file in the last slot.
        for (auto it = p.corners.rbegin(); it != p.corners.rend(); ++it) {
            w.Le32(it->vertex);
            w.Le32(it->u);
            w.Le32(it->v);
        }
        w.Le32(p.texture);
        w.Le32(p.attribute);
    }
    return w.bytes;
}

double Mesh::Radius() const {
    double r = 0;
    // Widened before multiplying: the square of 46341 already overflows 32 bits. An empty mesh
    // gives 0.
    for (const MeshVertex& v : vertices) r = std::max(r, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
    return r;
}
