// Objects of the 3D view: vertices, textured triangles and quads, the .tdo
// reader with its face normals and radius, and animated objects morphed
// between up to five key frames.
#pragma once
#include <cstdint>
#include <cstdio>

struct Scene3D;

struct Vertex3D {
    int32_t x, y, z;
    int32_t light;  // level × 256
};

// What a frame draws from a polygon comes first, up to next: the gathering
// copies only that part into the soup (a soup polygon's normal is not set).
struct Polygon3D {
    int16_t vertexIndex[4];   // into the object's vertices (soup in a frame)
    int16_t u[4];             // texels × 256
    int16_t v[4];
    int8_t vertexCount;       // 3 or 4
    uint8_t texture;          // slot 0..63
    uint8_t colourTable;      // 0 or 1
    uint8_t attribute;        // kGroundFace, the rest kept without effect
    uint8_t noCull;           // never removed by the back-face test
    Polygon3D* next;          // depth-bucket chain while a frame is drawn
    int32_t normal[3];        // unit values, object space
};

// The attribute bit of a ground face (the maze's floor): ground faces are
// drawn before the depth buckets, far to near among themselves, so that
// nothing standing on the ground is ever painted over by it.
constexpr uint8_t kGroundFace = 0x01;

struct Object3D {
    int32_t position[3];
    int32_t angleX, angleY, angleZ;  // angle units × 256
    Vertex3D* vertices;
    Polygon3D* polygons;
    int32_t ownMatrix[9];
    uint8_t useOwnMatrix;
    int32_t vertexCount;
    int32_t polygonCount;
    uint8_t visible;
    uint8_t ownsArrays;
    uint8_t mark;
    uint8_t rotating;
    uint8_t hidden;
    uint8_t isClone;
    int32_t shadeMode;  // 2: lit even when rotating
    int32_t radius;
    // No vertex lies farther than this from the object's origin: set by the
    // reader, grown by ShowFrame and BlendFrames to cover their key frames.
    int32_t cullRadius;
};

constexpr int kMaxObjectVertices = 1300;
constexpr int kMaxObjectPolygons = 1300;

// Fills object from the stream; 0 on success, −1 on failure. The stream
// stays open. On failure nothing is left allocated in the object.
int ReadObject(Scene3D* scene, Object3D* object, FILE* stream, bool rotating);
// Releases an object's own arrays (not the record).
void FreeObjectArrays(Object3D* object);

constexpr int kMaxFrames = 5;

struct AnimatedObject {
    Scene3D* scene;
    Object3D* base;
    int32_t frameCount;
    int32_t lastBlend;
    Object3D* frames[kMaxFrames];
};

void InitAnimatedObject(AnimatedObject* anim, Scene3D* scene);
void SetBaseObject(AnimatedObject* anim, Object3D* object);
bool AddFrame(AnimatedObject* anim, const char* fileName);
// k is 1-based.
void ShowFrame(AnimatedObject* anim, int k);
// t: 0 = frame j, 256 = frame k (1-based frames).
void BlendFrames(AnimatedObject* anim, int32_t t, int j, int k);
void DestroyAnimatedObject(AnimatedObject* anim);
