/*
 * Bakes light into the vertices of a scene's objects. The ambient pass stores its level in the
 * scene and in the vertices; the directional pass reads that level back as its floor, so it has to
 * run second. It replaces a vertex's light with a value taken from the summed normals of the faces
 * around it, lowered where ShadowTest finds a polygon on the way to the light. Levels are stored
 * times 256.
 */
#include "engine3d/lighting.h"

#include "app/diagnostics.h"
#include "engine3d/scene.h"

namespace {

// NaN fails both comparisons, so the negated test turns it into 0 along with values no int32 can
// hold, for which the cast would be undefined.
int32_t TruncToInt(double f) {
    if (!(f > -2147483648.0 && f < 2147483648.0)) return 0;
    return static_cast<int32_t>(f);
}

struct D3 {
    double x, y, z;
};
inline D3 Sub(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3 CrossD(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Möller–Trumbore; the distance along dir, or a negative value for a miss.
bool RayTriangle(const D3& origin, const D3& dir, const D3& t0, const D3& t1, const D3& t2, double* t) {
    D3 e1 = Sub(t1, t0), e2 = Sub(t2, t0);
    D3 p = CrossD(dir, e2);
    double det = Dot(e1, p);
    // A determinant near zero means the ray runs along the triangle's plane or the triangle has no
    // area, and the division below would be meaningless. Either sign passes otherwise, so a
    // triangle is hit from both sides.
    if (det > -0.000001 && det < 0.000001) return false;
    double inv = 1.0 / det;
    D3 s = Sub(origin, t0);
    double u = Dot(s, p) * inv;
    if (u < 0.0 || u > 1.0) return false;
    D3 q = CrossD(s, e1);
    double v = Dot(dir, q) * inv;
    if (v < 0.0 || u + v > 1.0) return false;
    *t = Dot(e2, q) * inv;
    // The distance can still be negative here, for a triangle behind the origin, so the caller has
    // to test its sign.
    return true;
}

// Adds the object's position only; no rotation is applied to the stored vertices.
D3 WorldCorner(const Object3D* o, int slot, const Polygon3D& poly) {
    const Vertex3D& v = o->vertices[poly.vertexIndex[slot]];
    return {static_cast<double>(Add32(v.x, o->position[0])), static_cast<double>(Add32(v.y, o->position[1])),
            static_cast<double>(Add32(v.z, o->position[2]))};
}

}  // namespace

void AddAmbientLight(Scene3D* scene, float level) {
    scene->ambient = level;
    // A level of 30.7 is cut to 30 and stored as 7680, while scene->ambient keeps the fraction for
    // the comparisons in AddDirectionalLight.
    const int32_t light = Shl32(TruncToInt(level), 8);
    for (int i = 0; i < scene->objectCount; ++i) {
        Object3D* o = scene->objects[i];
        if (o == nullptr) {
            ReportError(" Null object in AddAmbientLight");
            continue;
        }
        if (o->isClone) continue;  // its source's vertices get it
        for (int32_t k = 0; k < o->vertexCount; ++k) o->vertices[k].light = light;
    }
}

void AddDirectionalLight(Scene3D* scene, float intensity, float shadowLevel, bool castShadows, Vec3f direction) {
    scene->lightIntensity = TruncToInt(intensity);
    scene->lightDir = direction;
    const int32_t half = scene->lightIntensity / 2;
    const float ambient = scene->ambient;
    const Vec3f& L = direction;
    for (int i = 0; i < scene->objectCount; ++i) {
        Object3D* o = scene->objects[i];
        if (o == nullptr || (o->rotating && o->shadeMode != 2)) continue;
        for (int32_t vi = 0; vi < o->vertexCount; ++vi) {
            // Each face corner that uses this vertex adds its face's normal, scaled back from 256
            // to 1. A vertex whose sum is zero, such as one no face uses, gets (0, 1, 0).
            Vec3f n{0.0f, 0.0f, 0.0f};
            for (int32_t pi = 0; pi < o->polygonCount; ++pi) {
                const Polygon3D& poly = o->polygons[pi];
                for (int s = 0; s < poly.vertexCount; ++s) {
                    if (poly.vertexIndex[s] != vi) continue;
                    Vec3f add;
                    add.Set(static_cast<float>(poly.normal[0] * (1.0 / 256)),
                            static_cast<float>(poly.normal[1] * (1.0 / 256)),
                            static_cast<float>(poly.normal[2] * (1.0 / 256)));
                    n.Add(add);
                }
            }
            if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)
                n = Vec3f{0.0f, 1.0f, 0.0f};
            else
                n.Normalize();
            // The light direction points away from the light, so it is negated to face it. With
            // intensity 60, half is 30: a dot of 0.5 gives 15 + 30 = 45, and a dot of -1 gives 0.
            const float dot = ((-L.z) * n.z + (-L.y) * n.y) + (-L.x) * n.x;
            int32_t level = Add32(TruncToInt(static_cast<double>(dot * static_cast<float>(half))), half);
            if (level > 63) level = 63;
            if (static_cast<float>(level) < ambient) level = TruncToInt(static_cast<double>(ambient));
            if (castShadows) {
                const Vertex3D& v = o->vertices[vi];
                const int32_t p[3] = {Add32(v.x, o->position[0]), Add32(v.y, o->position[1]),
                                      Add32(v.z, o->position[2])};
                // The step points back towards the light: a direction of (0, -1, 0) becomes (0,
                // 256, 0).
                const int32_t step[3] = {TruncToInt(L.x * -256.0), TruncToInt(L.y * -256.0),
                                         TruncToInt(L.z * -256.0)};
                if (ShadowTest(scene, p, step) && static_cast<float>(level) > ambient &&
                    static_cast<float>(level) > shadowLevel)
                    level = TruncToInt(static_cast<double>(shadowLevel));
            }
            if (level > 63) level = 63;
            // Applied a second time because the shadow level may lie below the ambient floor, and
            // the floor wins.
            if (static_cast<float>(level) < ambient) level = TruncToInt(static_cast<double>(ambient));
            o->vertices[vi].light = Shl32(level, 8);
        }
    }
}

bool ShadowTest(Scene3D* scene, const int32_t point[3], const int32_t step[3]) {
    const D3 origin{static_cast<double>(point[0]), static_cast<double>(point[1]), static_cast<double>(point[2])};
    const D3 dir{step[0] * (1.0 / 256), step[1] * (1.0 / 256), step[2] * (1.0 / 256)};
    // Distances count in lengths of step / 256, and a hit at or beyond this limit is ignored. Only
    // whether something was hit is returned, not where.
    float best = 100000000.0f;
    bool hit = false;
    for (int i = 0; i < scene->objectCount; ++i) {
        const Object3D* o = scene->objects[i];
        if (o == nullptr) continue;
        for (int32_t pi = 0; pi < o->polygonCount; ++pi) {
            const Polygon3D& poly = o->polygons[pi];
            const D3 c0 = WorldCorner(o, 0, poly), c1 = WorldCorner(o, 1, poly), c2 = WorldCorner(o, 2, poly);
            double t;
            // t is written only when RayTriangle succeeds, so that call has to stay first in the
            // condition.
            if (RayTriangle(origin, dir, c0, c1, c2, &t) && t > 0.0 && t < best) {
                hit = true;
                best = static_cast<float>(t);
            }
            // A quad is split along the diagonal from corner 0 to corner 2, the same split
            // ReadObject uses for its normals.
            if (poly.vertexCount == 4) {
                const D3 c3 = WorldCorner(o, 3, poly);
                if (RayTriangle(origin, dir, c2, c3, c0, &t) && t > 0.0 && t < best) {
                    hit = true;
                    best = static_cast<float>(t);
                }
            }
        }
    }
    return hit;
}
