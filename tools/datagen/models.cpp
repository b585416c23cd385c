// The characters and pick-ups: Plimbo (closed, open, melted), the four
// ghosts (two skirt frames each), the small and big balls and the cherries.
// Every object's origin is its place in the world: the characters float at
// y 35 above the floor, the balls stand on it at y 0.
#include <cmath>
#include <functional>

#include "bytes.h"
#include "content.h"
#include "mesh.h"
#include "palette.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct P3 {
    double x, y, z;
};

// ---- Plimbo ---------------------------------------------------------------
// A sphere whose poles lie on the x axis, so that the mouth is a wedge
// around that axis at the front (+z). Meridian j = 0 is the upper lip,
// j = 16 the lower lip; they meet when the mouth is closed. The mouth's
// inside has its own vertices, folded flat onto a line behind the centre
// while the mouth is closed.
constexpr int kMeridians = 16;
constexpr int kRings = 7;  // between the poles
constexpr double kPlimboRadius = 34;
constexpr double kAxisBack = -6;

enum PlimboPose { PoseClosed, PoseOpen, PoseMelted };

// Melted: squashed into a wide, low pancake with a wavy rim. A plain
// scale keeps every face's facing, so the top stays a closed surface.
P3 Melt(P3 p) {
    double az = std::atan2(p.z, p.x);
    double wide = 1.45 * (1.0 + 0.08 * std::sin(3 * az + 0.7) + 0.04 * std::sin(7 * az));
    return {p.x * wide, -31.0 + (p.y + kPlimboRadius) * 0.14, p.z * wide};
}

Mesh Plimbo(PlimboPose pose) {
    const double mouth = pose == PoseClosed ? 0.0 : 40.0 * kPi / 180.0;
    auto surface = [&](int ring, int meridian) {
        double theta = kPi * ring / (kRings + 1);
        double phi = mouth + (2 * kPi - 2 * mouth) * meridian / kMeridians;
        return P3{-kPlimboRadius * std::cos(theta), kPlimboRadius * std::sin(theta) * std::sin(phi),
                  kPlimboRadius * std::sin(theta) * std::cos(phi)};
    };
    auto axis = [&](int ring) {
        double theta = kPi * ring / (kRings + 1);
        return P3{-kPlimboRadius * std::cos(theta) * 0.8, 0.0, kAxisBack};
    };
    auto place = [&](Mesh& m, P3 p) { return pose == PoseMelted ? m.AddVertex(Melt(p).x, Melt(p).y, Melt(p).z) : m.AddVertex(p.x, p.y, p.z); };

    Mesh m;
    // Vertices: the poles, the rings of every meridian, then the inside.
    int poleA = place(m, {-kPlimboRadius, 0, 0});
    int poleB = place(m, {kPlimboRadius, 0, 0});
    int ring[kRings + 2][kMeridians + 1];
    for (int j = 0; j <= kMeridians; ++j) {
        ring[0][j] = poleA;
        ring[kRings + 1][j] = poleB;
        for (int i = 1; i <= kRings; ++i) ring[i][j] = place(m, surface(i, j));
    }
    int upper[kRings + 2], lower[kRings + 2], line[kRings + 2];
    upper[0] = lower[0] = line[0] = poleA;
    upper[kRings + 1] = lower[kRings + 1] = line[kRings + 1] = poleB;
    for (int i = 1; i <= kRings; ++i) {
        line[i] = place(m, axis(i));
        bool open = pose == PoseOpen;
        upper[i] = place(m, open ? surface(i, 0) : axis(i));
        lower[i] = place(m, open ? surface(i, kMeridians) : axis(i));
    }

    // A tuft on the crown of his head, leaning forward: it rises above his
    // outline as the follow camera sees him from behind and above, and
    // shows which way he faces when his eyes and mouth are out of sight.
    // Two blades, each with a front and a back face on vertices of its own.
    int tuft[2][2][4];
    for (int blade = 0; blade < 2; ++blade) {
        const double side = blade == 0 ? -5.0 : 5.0;
        const P3 corner[4] = {{side - 6.0, 29.0, -3.0}, {side + 6.0, 29.0, -3.0}, {side * 2.4 + 3.0, 54.0, 8.0},
                              {side * 2.4 - 3.0, 54.0, 8.0}};
        for (int facing = 0; facing < 2; ++facing)
            for (int k = 0; k < 4; ++k) tuft[blade][facing][k] = place(m, corner[k]);
    }

    // The closed and melted poses reuse the open pose's polygons, so that
    // blending between the frames keeps every face's corners.
    if (pose != PoseOpen) {
        Mesh open = Plimbo(PoseOpen);
        for (const MeshPolygon& p : open.polygons) m.AddFaceAsIs(p.corners, p.texture);
        return m;
    }
    auto face = [&](std::vector<MeshCorner> c, int tex, P3 out) { m.AddFace(c, tex, out.x, out.y, out.z); };
    for (int j = 0; j < kMeridians; ++j) {
        for (int i = 0; i <= kRings; ++i) {
            bool faceRegion = j >= 1 && j <= 2 && i >= 2 && i <= 5;
            int tex = faceRegion ? TexPlimboFace : TexPlimboBody;
            int u0 = faceRegion ? (i - 2) * 16 : i * 8, u1 = faceRegion ? (i - 1) * 16 : (i + 1) * 8;
            int v0 = faceRegion ? (3 - j) * 32 : j * 4, v1 = faceRegion ? (2 - j) * 32 : (j + 1) * 4;
            int a = ring[i][j], b = ring[i + 1][j], c = ring[i + 1][j + 1], d = ring[i][j + 1];
            MeshVertex va = m.vertices[a], vc = m.vertices[c];
            P3 out{(va.x + vc.x) / 2.0, (va.y + vc.y) / 2.0, (va.z + vc.z) / 2.0};
            if (i == 0)
                face({{a, u0, v0}, {b, u1, v0}, {c, u1, v1}}, tex, out);
            else if (i == kRings)
                face({{a, u0, v0}, {b, u1, v0}, {d, u0, v1}}, tex, out);
            else
                face({{a, u0, v0}, {b, u1, v0}, {c, u1, v1}, {d, u0, v1}}, tex, out);
        }
    }
    for (int blade = 0; blade < 2; ++blade)
        for (int facing = 0; facing < 2; ++facing) {
            const int* t = tuft[blade][facing];
            double sign = facing == 0 ? -1.0 : 1.0;
            m.AddFace({{t[0], 8, 63}, {t[1], 56, 63}, {t[2], 40, 0}, {t[3], 24, 0}}, TexPlimboTuft, 0, -11 * sign,
                      25 * sign);
        }
    // The inside of the mouth: the roof faces down, the floor faces up.
    for (int i = 0; i <= kRings; ++i) {
        int u0 = i * 8, u1 = (i + 1) * 8;
        for (int side = 0; side < 2; ++side) {
            const int* lip = side == 0 ? upper : lower;
            double oy = side == 0 ? -1 : 1;
            std::vector<MeshCorner> c;
            if (i == 0) c = {{lip[0], u0, 0}, {lip[1], u1, 0}, {line[1], u1, 40}};
            else if (i == kRings) c = {{lip[i], u0, 0}, {lip[i + 1], u1, 0}, {line[i], u0, 40}};
            else c = {{lip[i], u0, 0}, {lip[i + 1], u1, 0}, {line[i + 1], u1, 40}, {line[i], u0, 40}};
            m.AddFace(c, TexMouth, 0, oy, 0.3);
        }
    }
    return m;
}

// ---- Ghosts ---------------------------------------------------------------
// A dome on a short body, revolved about y, with a deep scalloped hem whose
// points and notches swap between the two frames. The eyes sit high on the
// dome and wide apart, over six of the sixteen segments, so they show from
// the side and from the follow camera above as well as from the front.
constexpr int kAround = 16;
constexpr int kEyeSegments = 6;

Mesh Ghost(int colour, int frame) {
    struct Ring {
        double r, y;
    };
    const double dome = 33, domeY = 4;
    constexpr int kRingCount = 6;
    const Ring rings[kRingCount] = {{dome * 0.5, domeY + dome * 0.866}, {dome * 0.866, domeY + dome * 0.5},
                                    {dome, domeY}, {dome + 0.5, -9}, {dome + 1.5, -17}, {dome + 3.0, -26}};
    Mesh m;
    int top = m.AddVertex(0, domeY + dome, 0);
    int v[kRingCount][kAround];
    for (int r = 0; r < kRingCount; ++r)
        for (int k = 0; k < kAround; ++k) {
            double a = 2 * kPi * k / kAround;
            double radius = rings[r].r, y = rings[r].y;
            bool point = (k % 2 == 0) == (frame == 1);
            if (r == kRingCount - 1) {
                // The hem: the points reach well below the notches.
                y = point ? -36 : -17;
                radius += point ? 2.5 : -2.0;
            }
            if (r == kRingCount - 2) radius += point ? 0.8 : -0.8;
            v[r][k] = m.AddVertex(std::sin(a) * radius, y, std::cos(a) * radius);
        }
    int body = TexGhostBody + colour, faceTex = TexGhostFace + colour;
    for (int k = 0; k < kAround; ++k) {
        int k1 = (k + 1) % kAround;
        double a = 2 * kPi * (k + 0.5) / kAround;
        double ox = std::sin(a), oz = std::cos(a);
        m.AddFace({{top, k * 4, 0}, {v[0][k], k * 4, 8}, {v[0][k1], k * 4 + 4, 8}}, body, ox, 1.5, oz);
        // Segment `seg` 0..5 of the face runs from the ghost's right to its
        // left across the front (+z): k = 13, 14, 15, 0, 1, 2.
        int seg = (k + kEyeSegments / 2) % kAround;
        for (int r = 0; r < kRingCount - 1; ++r) {
            bool eyes = seg < kEyeSegments && (r == 0 || r == 1);
            int tex = eyes ? faceTex : body;
            int u0 = k * 4, u1 = k * 4 + 4, v0 = r * 12, v1 = r * 12 + 12;
            if (eyes) {
                u0 = (kEyeSegments - seg) * 64 / kEyeSegments;
                u1 = (kEyeSegments - 1 - seg) * 64 / kEyeSegments;
                v0 = r * 32;
                v1 = r * 32 + 32;
            }
            m.AddFace({{v[r][k], u0, v0}, {v[r + 1][k], u0, v1}, {v[r + 1][k1], u1, v1}, {v[r][k1], u1, v0}}, tex, ox,
                      0, oz);
        }
    }
    return m;
}

// ---- Balls and fruit --------------------------------------------------------
void Sphere(Mesh& m, P3 c, double r, int around, int bands, int tex, double squashY = 1.0) {
    int top = m.AddVertex(c.x, c.y + r * squashY, c.z);
    int bottom = m.AddVertex(c.x, c.y - r * squashY, c.z);
    std::vector<std::vector<int>> ring(bands + 1, std::vector<int>(around));
    for (int b = 1; b < bands; ++b)
        for (int k = 0; k < around; ++k) {
            double t = kPi * b / bands, a = 2 * kPi * (k + 0.5 * (b % 2)) / around;
            ring[b][k] = m.AddVertex(c.x + r * std::sin(t) * std::cos(a), c.y + r * std::cos(t) * squashY,
                                     c.z + r * std::sin(t) * std::sin(a));
        }
    for (int k = 0; k < around; ++k) {
        ring[0][k] = top;
        ring[bands][k] = bottom;
    }
    const int span = 64 / around;
    for (int b = 0; b < bands; ++b)
        for (int k = 0; k < around; ++k) {
            int k1 = (k + 1) % around;
            int u0 = k * span, u1 = k * span + span, v0 = b * 64 / bands, v1 = (b + 1) * 64 / bands;
            MeshVertex p = m.vertices[ring[b][k]], q = m.vertices[ring[b + 1][k1]];
            double ox = (p.x + q.x) / 2.0 - c.x, oy = (p.y + q.y) / 2.0 - c.y, oz = (p.z + q.z) / 2.0 - c.z;
            if (b == 0)
                m.AddFace({{top, u0, v0}, {ring[1][k], u0, v1}, {ring[1][k1], u1, v1}}, tex, ox, oy, oz);
            else if (b == bands - 1)
                m.AddFace({{ring[b][k], u0, v0}, {bottom, u0, v1}, {ring[b][k1], u1, v0}}, tex, ox, oy, oz);
            else
                m.AddFace({{ring[b][k], u0, v0}, {ring[b + 1][k], u0, v1}, {ring[b + 1][k1], u1, v1}, {ring[b][k1], u1, v0}},
                          tex, ox, oy, oz);
        }
}

// The small ball. Every view of the maze can hold nearly all of its few
// hundred balls at once, so six vertices a ball is what the frame's vertex
// budget allows. They stand as an octahedron resting on a face (a triangle
// on top, one beneath turned by 60 degrees): from the follow camera above,
// its outline is a hexagon, not the diamond of one standing on a point. The
// texture is laid on from above, a bright middle fading to a dark rim, so
// that with its smooth light the top reads domed, not flat.
Mesh SmallBall() {
    Mesh m;
    const double cy = 30, r = 11, h = 8.5;
    int upper[3], lower[3];
    int uu[3], uv[3], lu[3], lv[3];
    for (int k = 0; k < 3; ++k) {
        double a = 2 * kPi * k / 3, b = a + kPi / 3;
        upper[k] = m.AddVertex(std::cos(a) * r, cy + h, std::sin(a) * r);
        lower[k] = m.AddVertex(std::cos(b) * r, cy - h, std::sin(b) * r);
        uu[k] = static_cast<int>(std::lround(32 + 17 * std::cos(a)));
        uv[k] = static_cast<int>(std::lround(32 + 17 * std::sin(a)));
        lu[k] = static_cast<int>(std::lround(32 + 30 * std::cos(b)));
        lv[k] = static_cast<int>(std::lround(32 + 30 * std::sin(b)));
    }
    auto up = [&](int k) { return MeshCorner{upper[k], uu[k], uv[k]}; };
    auto low = [&](int k) { return MeshCorner{lower[k], lu[k], lv[k]}; };
    m.AddFace({up(0), up(1), up(2)}, TexSmallBall, 0, 1, 0);
    m.AddFace({low(0), low(1), low(2)}, TexSmallBall, 0, -1, 0);
    for (int k = 0; k < 3; ++k) {
        int k1 = (k + 1) % 3;
        double a = 2 * kPi * k / 3, b = a + kPi / 3, c = a + 2 * kPi / 3;
        // Down-pointing side: two upper corners and the lower one between;
        // up-pointing side: two lower corners and the upper one between.
        m.AddFace({up(k), low(k), up(k1)}, TexSmallBall, std::cos(b), 0.3, std::sin(b));
        m.AddFace({low(k), up(k1), low(k1)}, TexSmallBall, std::cos(c), -0.3, std::sin(c));
    }
    return m;
}

// The big ball: larger, fifty faces, gold-white with a highlight toward the
// light, so that it stands out from across the maze.
Mesh BigBall() {
    Mesh m;
    Sphere(m, {0, 32, 0}, 26, 10, 5, TexBigBall);
    return m;
}

void Stem(Mesh& m, P3 a, P3 b, double w) {
    int va[3], vb[3];
    for (int k = 0; k < 3; ++k) {
        double ang = 2 * kPi * k / 3;
        va[k] = m.AddVertex(a.x + std::cos(ang) * w, a.y, a.z + std::sin(ang) * w);
        vb[k] = m.AddVertex(b.x + std::cos(ang) * w * 0.7, b.y, b.z + std::sin(ang) * w * 0.7);
    }
    for (int k = 0; k < 3; ++k) {
        int k1 = (k + 1) % 3;
        double ang = 2 * kPi * (k + 0.5) / 3;
        m.AddFace({{va[k], 0, 0}, {vb[k], 0, 60}, {vb[k1], 8, 60}, {va[k1], 8, 0}}, TexStem, std::cos(ang), 0,
                  std::sin(ang));
    }
}

Mesh Fruit() {
    Mesh m;
    P3 left{-10, -19, 2}, right{10, -23, -2}, joint{1, 18, 0};
    Sphere(m, left, 12, 8, 4, TexCherry, 0.92);
    Sphere(m, right, 12, 8, 4, TexCherry, 0.92);
    Stem(m, {left.x + 1, left.y + 10, left.z}, joint, 2.2);
    Stem(m, {right.x - 1, right.y + 10, right.z}, joint, 2.2);
    // A leaf at the joint, with a face on each side.
    P3 leaf[4] = {{joint.x, joint.y, joint.z}, {joint.x + 9, joint.y + 7, joint.z + 4},
                  {joint.x + 20, joint.y + 6, joint.z + 2}, {joint.x + 10, joint.y - 1, joint.z - 2}};
    for (int side = 0; side < 2; ++side) {
        int v[4];
        for (int k = 0; k < 4; ++k) v[k] = m.AddVertex(leaf[k].x, leaf[k].y + side * 0.0, leaf[k].z);
        double n = side == 0 ? 1 : -1;
        m.AddFace({{v[0], 32, 63}, {v[1], 10, 32}, {v[2], 32, 0}, {v[3], 54, 32}}, TexLeaf, -0.3 * n, 0.4 * n, 0.9 * n);
    }
    return m;
}

bool Save(const std::string& dir, const std::string& name, const Mesh& m) {
    return WriteFileBytes(dir + name, m.Encode());
}

}  // namespace

bool WriteModels(const std::string& dir) {
    bool ok = Save(dir, "plimbo_f1.tdo", Plimbo(PoseClosed));
    ok = Save(dir, "plimbo_f2.tdo", Plimbo(PoseOpen)) && ok;
    ok = Save(dir, "plimbo_melted.tdo", Plimbo(PoseMelted)) && ok;
    const char* ghosts[4] = {"ghost_red", "ghost_ara", "ghost_azz", "ghost_rosa"};
    for (int g = 0; g < 4; ++g) {
        ok = Save(dir, std::string(ghosts[g]) + "_f1.tdo", Ghost(g, 1)) && ok;
        ok = Save(dir, std::string(ghosts[g]) + "_f2.tdo", Ghost(g, 2)) && ok;
    }
    ok = Save(dir, "smallball.tdo", SmallBall()) && ok;
    ok = Save(dir, "bigball.tdo", BigBall()) && ok;
    ok = Save(dir, "fruit.tdo", Fruit()) && ok;
    return ok;
}
