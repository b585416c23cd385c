/*
 * Reads 3D objects from a stream and animates them by key frames. ReadObject allocates an object's
 * arrays, checks counts and indices, then derives face normals and bounds. AddFrame loads key
 * frames through it and accepts those whose counts match the base object. ShowFrame and
 * BlendFrames write frame positions into the base's own vertices, leaving its polygons, normals
 * and light as they were, and widen its culling bound to cover the new shape.
 */
#include "engine3d/object3d.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/byte_order.h"
#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/tracked_memory.h"
#include "engine3d/math_lib.h"
#include "engine3d/scene.h"

namespace {

// Float to int32 as a cast does, but defined for values no int32 holds.
int32_t TruncToInt(float f) {
    // The negated test also catches NaN, which fails both comparisons.
    if (!(f > -2147483648.0f && f < 2147483648.0f)) return 0;
    return static_cast<int32_t>(f);
}

Vec3f VertexVec(const Vertex3D& v) {
    Vec3f r;
    r.Set(static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z));
    return r;
}

// Works at any stage of ReadObject, because the object is zeroed first and free accepts null. A
// null message fails without a report.
int Fail(Object3D* object, const char* message) {
    if (message != nullptr) ReportError(message);
    FreeObjectArrays(object);
    return -1;
}

// A whole number no vertex lies farther than from the origin (rounded up,
// with a unit to spare for the rounding of the root).
int32_t BoundOfVertices(const Vertex3D* vs, int32_t n) {
    // Doubles hold the squares of any int32 coordinates without overflow.
    double most = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = vs[i].x, y = vs[i].y, z = vs[i].z;
        const double d = x * x + y * y + z * z;
        if (d > most) most = d;
    }
    // A farthest vertex of (3, 4, 0) gives 5 + 1 = 6; an object without vertices gives 1.
    const double r = std::ceil(std::sqrt(most)) + 1.0;
    return r < 1073741824.0 ? static_cast<int32_t>(r) : 1073741824;
}

// The base of an animation holds its own vertices, a key frame's, or a blend
// of two key frames' (each blended vertex lies between its two), so the
// largest bound among them covers it. Clones share the base's vertices and
// are widened with it.
void WidenBound(AnimatedObject* anim, int32_t bound) {
    Object3D* base = anim->base;
    // The bound only grows, so the search for clones below runs only when a larger one arrives.
    if (base == nullptr || bound <= base->cullRadius) return;
    base->cullRadius = bound;
    Scene3D* scene = anim->scene;
    if (scene == nullptr) return;
    for (int i = 0; i < scene->objectCount && i < kMaxSceneObjects; ++i) {
        Object3D* o = scene->objects[i];
        if (o != nullptr && o != base && o->vertices == base->vertices && o->cullRadius < base->cullRadius)
            o->cullRadius = base->cullRadius;
    }
}

}  // namespace

// Pairs with the malloc and calloc in ReadObject; the Object3D itself stays with the caller.
// ownsArrays is not consulted, so an object sharing another's arrays must not be passed. The nulls
// make a second call free nothing.
void FreeObjectArrays(Object3D* object) {
    std::free(object->vertices);
    std::free(object->polygons);
    object->vertices = nullptr;
    object->polygons = nullptr;
}

// Returns 0, or -1 with no arrays left allocated. The stream holds the vertex count and vertices,
// then the polygon count and polygons; the normals and bounds are computed once all of it has been
// read.
int ReadObject(Scene3D* scene, Object3D* object, FILE* stream, bool rotating) {
    static const char kReadError[] = "Error reading from tdobj file.";
    std::memset(object, 0, sizeof *object);
    // The object must fit into the soup together with what the scene already counts; without a
    // scene only its own size matters.
    const int32_t usedVerts = scene != nullptr ? scene->vertCount : 0;
    const int32_t usedPolys = scene != nullptr ? scene->polyCount : 0;

    int32_t v;
    if (!ReadLe32(stream, &v)) return Fail(object, kReadError);
    // Nothing is allocated yet, so a plain return is enough.
    if (v < 0 || v > kMaxObjectVertices || v + usedVerts > kSoupCapacity) return -1;
    // At least one element is requested, because malloc may return null for zero bytes and an
    // empty object would then look like a lack of memory.
    object->vertices = static_cast<Vertex3D*>(std::malloc(sizeof(Vertex3D) * (v > 0 ? v : 1)));
    if (object->vertices == nullptr) return Fail(object, "out of memory allocating vertexes for 3d object.");
    object->vertexCount = v;
    for (int32_t i = 0; i < v; ++i) {
        int32_t x, y, z;
        if (!ReadLe32(stream, &x) || !ReadLe32(stream, &y) || !ReadLe32(stream, &z)) return Fail(object, kReadError);
        // Negating z mirrors the object and with it the winding of its faces; the reversed corner
        // order below turns the winding back.
        object->vertices[i] = Vertex3D{x, y, Sub32(0, z), 30};
    }

    int32_t p;
    if (!ReadLe32(stream, &p)) return Fail(object, kReadError);
    if (p < 0 || p > kMaxObjectPolygons || p + usedPolys > kSoupCapacity) return Fail(object, nullptr);
    object->polygons = static_cast<Polygon3D*>(std::calloc(p > 0 ? p : 1, sizeof(Polygon3D)));
    if (object->polygons == nullptr) return Fail(object, "out of memory allocating polys for 3d object.");
    object->polygonCount = p;

    for (int32_t k = 0; k < p; ++k) {
        Polygon3D& poly = object->polygons[k];
        int32_t n;
        if (!ReadLe32(stream, &n)) return Fail(object, kReadError);
        if (n != 3 && n != 4) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "Object contains polys with different number of 3 or 4  verts. verts = %d",
                          static_cast<int>(v));
            return Fail(object, msg);
        }
        poly.vertexCount = static_cast<int8_t>(n);
        // Corners are stored in the reverse of the file order.
        for (int32_t c = n - 1; c >= 0; --c) {
            int32_t index, tu, tv;
            if (!ReadLe32(stream, &index) || !ReadLe32(stream, &tu) || !ReadLe32(stream, &tv))
                return Fail(object, kReadError);
            // Later code, such as the normals below and the lighting, uses these indices
            // unchecked, so a bad one has to be stopped here.
            if (index < 0 || index >= v) return Fail(object, "Object contains a vertex index out of range.");
            // Whole texels stored × 256 in 16 bits.
            if (tu < -128 || tu > 127 || tv < -128 || tv > 127)
                return Fail(object, "Object contains texture coordinates out of range.");
            poly.vertexIndex[c] = static_cast<int16_t>(index);
            // The limits above come from this product: 127 gives 32512 and -128 gives -32768, both
            // within 16 bits.
            poly.u[c] = static_cast<int16_t>(tu * 256);
            poly.v[c] = static_cast<int16_t>(tv * 256);
        }
        int32_t texture, attribute;
        if (!ReadLe32(stream, &texture) || !ReadLe32(stream, &attribute)) return Fail(object, kReadError);
        if (texture < 0 || texture > 63) return Fail(object, "Object contains a texture slot above 63.");
        poly.texture = static_cast<uint8_t>(texture & 255);
        poly.attribute = static_cast<uint8_t>(attribute & 255);
        poly.colourTable = 0;
        poly.noCull = 0;
    }

    for (int32_t k = 0; k < p; ++k) {
        Polygon3D& poly = object->polygons[k];
        const Vertex3D* vs = object->vertices;
        Vec3f na = Vec3f::PlaneNormalValue(VertexVec(vs[poly.vertexIndex[0]]), VertexVec(vs[poly.vertexIndex[1]]),
                                           VertexVec(vs[poly.vertexIndex[2]]));
        // Corners 2, 3 and 0 form the other half of the quad. The comparison is exact, so a
        // difference in the last bit already counts as bent.
        if (poly.vertexCount == 4) {
            Vec3f nb = Vec3f::PlaneNormalValue(VertexVec(vs[poly.vertexIndex[2]]), VertexVec(vs[poly.vertexIndex[3]]),
                                               VertexVec(vs[poly.vertexIndex[0]]));
            // A bent quad cannot be culled by one normal; rotating objects
            // leave it to the rasterizer's winding test instead.
            if (na.x != nb.x || na.y != nb.y || na.z != nb.z) poly.noCull = rotating ? 0 : 1;
        }
        // Stored times 256, so a normal of (0, 0, 1) becomes (0, 0, 256); the lighting scales it
        // back.
        poly.normal[0] = TruncToInt(na.x * 256.0f);
        poly.normal[1] = TruncToInt(na.y * 256.0f);
        poly.normal[2] = TruncToInt(na.z * 256.0f);
    }

    object->visible = 1;
    object->ownsArrays = 1;
    object->rotating = rotating ? 1 : 0;
    object->hidden = 0;
    int32_t radius = 0;
    for (int32_t i = 0; i < v; ++i) {
        const Vertex3D& vx = object->vertices[i];
        int32_t d = MathLib::Distance(0, 0, 0, vx.x, vx.y, vx.z);
        if (d > radius) radius = d;
    }
    object->radius = radius;
    // Kept apart from radius: Distance rounds to the nearest whole number and can fall short of
    // the farthest vertex, while this bound is rounded up.
    object->cullRadius = BoundOfVertices(object->vertices, v);
    return 0;
}

// ---- animated objects --------------------------------------------------------

void InitAnimatedObject(AnimatedObject* anim, Scene3D* scene) {
    // Overwrites the frame pointers without freeing them, so a record that holds frames has to go
    // through DestroyAnimatedObject first.
    anim->scene = scene;
    anim->base = nullptr;
    anim->frameCount = 0;
    anim->lastBlend = 0;
    for (Object3D*& f : anim->frames) f = nullptr;
}

// The base is borrowed: DestroyAnimatedObject does not free it. It has to be set before AddFrame,
// which rejects frames while there is none.
void SetBaseObject(AnimatedObject* anim, Object3D* object) { anim->base = object; }

static void ReportWithName(const char* prefix, const char* name) {
    char msg[320];
    std::snprintf(msg, sizeof msg, "%s%s", prefix, name);
    ReportError(msg);
}

bool AddFrame(AnimatedObject* anim, const char* fileName) {
    if (anim->frameCount >= kMaxFrames || anim->frameCount < 0) {
        ReportError("AddFrame: no room for another key frame.");
        return false;
    }
    FILE* f = OpenDataFile(fileName, "rb");
    if (f == nullptr) {
        ReportWithName("Error opening file ", fileName);
        return false;
    }
    Object3D* record = static_cast<Object3D*>(TrackedAlloc(sizeof(Object3D)));
    if (record == nullptr) {
        ReportError("AddFrame: out of memory loading 3d object.");
        std::fclose(f);
        return false;
    }
    if (ReadObject(anim->scene, record, f, true) == -1) {
        ReportWithName("AddFrame: Error loading object file  ", fileName);
        std::fclose(f);
        // ReadObject leaves no arrays behind when it fails, so only the record remains to be
        // freed.
        TrackedFree(record);
        return false;
    }
    std::fclose(f);
    // Only the counts are compared. Blending pairs vertices by index, so the files must also list
    // them in the same order.
    if (anim->base == nullptr || record->vertexCount != anim->base->vertexCount ||
        record->polygonCount != anim->base->polygonCount) {
        ReportError("AddFrame: Object has different number of verts - polys.");
        FreeObjectArrays(record);
        TrackedFree(record);
        return false;
    }
    anim->frames[anim->frameCount++] = record;
    return true;
}

// Frames are numbered from 1. Slots not yet filled are null, so a number past the last loaded
// frame gives null too.
static Object3D* FrameAt(AnimatedObject* anim, int k) {
    if (k < 1 || k > kMaxFrames) return nullptr;
    return anim->frames[k - 1];
}

void ShowFrame(AnimatedObject* anim, int k) {
    Object3D* frame = FrameAt(anim, k);
    Object3D* base = anim->base;
    if (frame == nullptr || base == nullptr) return;
    WidenBound(anim, frame->cullRadius);
    // AddFrame demands equal counts, but SetBaseObject can put in another base afterwards, so the
    // smaller count is used.
    int32_t n = base->vertexCount < frame->vertexCount ? base->vertexCount : frame->vertexCount;
    for (int32_t i = 0; i < n; ++i) {
        base->vertices[i].x = frame->vertices[i].x;
        base->vertices[i].y = frame->vertices[i].y;
        base->vertices[i].z = frame->vertices[i].z;
    }
}

// a + (b − a)·h / 256 with the difference reduced to a signed 24-bit value.
static int32_t BlendCoord(int32_t a, int32_t b, int32_t h) {
    // From 100 to 200 at h = 128 the difference is 100, its half 50, and the result 150. Keeping
    // the difference to 24 bits lets its product with an h of up to 256 fit 32 bits.
    int32_t d = Shl32(Sub32(b, a), 8) >> 8;
    return Add32(a, Mul32(d, h) >> 8);
}

void BlendFrames(AnimatedObject* anim, int32_t t, int j, int k) {
    // Only t is compared, not the frame numbers: a call has an effect only when t differs from the
    // last one, which starts at 0.
    if (t == anim->lastBlend) return;
    anim->lastBlend = t;
    // 0 stands for frame j and 256 for frame k; values outside are clamped.
    int32_t h = t < 0 ? 0 : (t > 256 ? 256 : t);
    Object3D* a = FrameAt(anim, j);
    Object3D* b = FrameAt(anim, k);
    Object3D* base = anim->base;
    if (a == nullptr || b == nullptr || base == nullptr) return;
    // A blend lies between its two vertices only while their difference
    // fits the 24 bits BlendCoord keeps; beyond that no bound is kept.
    constexpr int32_t kBlendSafe = 1 << 22;
    // With both bounds below 2^22, two coordinates differ by less than 2^23, which a signed 24-bit
    // value holds.
    const bool near = a->cullRadius < kBlendSafe && b->cullRadius < kBlendSafe;
    WidenBound(anim, near ? (a->cullRadius > b->cullRadius ? a->cullRadius : b->cullRadius) : 1073741824);
    int32_t n = base->vertexCount;
    if (a->vertexCount < n) n = a->vertexCount;
    if (b->vertexCount < n) n = b->vertexCount;
    for (int32_t i = 0; i < n; ++i) {
        const Vertex3D& va = a->vertices[i];
        const Vertex3D& vb = b->vertices[i];
        if (va.x == vb.x && va.y == vb.y && va.z == vb.z) continue;
        Vertex3D& out = base->vertices[i];
        out.x = BlendCoord(va.x, vb.x, h);
        out.y = BlendCoord(va.y, vb.y, h);
        out.z = BlendCoord(va.z, vb.z, h);
    }
}

void DestroyAnimatedObject(AnimatedObject* anim) {
    // Goes through all slots rather than frameCount, relying on the nulls from InitAnimatedObject.
    // Arrays go before the record that points to them, and the cleared slots make a second call do
    // nothing.
    for (Object3D*& f : anim->frames) {
        if (f == nullptr) continue;
        FreeObjectArrays(f);
        TrackedFree(f);
        f = nullptr;
    }
    anim->frameCount = 0;
}
