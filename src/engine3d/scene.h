// The scene of one level: its objects, camera, light, texture pack, colour
// tables, reciprocal table and the per-frame vertex and polygon soups.
#pragma once
#include <cstdint>
#include <cstdio>

#include "engine3d/math_lib.h"
#include "engine3d/object3d.h"
#include "engine3d/rasterizer.h"

constexpr int kMaxSceneObjects = 500;
constexpr int kSoupCapacity = 5000;
constexpr int kDepthBuckets = 2000;
constexpr int kTextureSlots = 64;
constexpr int kTextureBytes = 4096;
constexpr int kColourTableEntries = 16384;
constexpr int kRecipEntries = 16384;

// The planes of one frame's view, in world units, for skipping whole objects
// that cannot draw a pixel (filled by RenderScene; see TransformObject).
struct ViewCull {
    bool active;            // only inside RenderScene, and not for turned screens
    bool pitched;
    bool cameraNear;        // every camera coordinate below 2^30 in size, as the bounds assume
    double plane[5][3];     // gradient of z + x, z - x, z + y, z - y and z over world points
    double length[5];       // of each gradient
    double slack[5];        // the camera transform's rounding in each value
    double rowSum;          // largest row sum of |entries| of the aspect-scaled camera matrix
    double pitchRowSum;     // the same of the pitch turn
};

// Obtained zero-filled by its owner (TrackedAllocZeroed), then CreateScene.
struct Scene3D {
    MathLib* math;
    int32_t cameraPos[3];
    int32_t pitch;
    int32_t roll;
    int32_t cameraMatrix[9];
    uint16_t* target;
    Object3D* objects[kMaxSceneObjects];
    int32_t lightIntensity;
    float ambient;
    Vec3f lightDir;
    int32_t clipRingNext;
    ClipVertex clipRing[kClipRingSize];
    Polygon3D* polySoup;
    Vertex3D* vertSoup;
    Polygon3D* buckets[kDepthBuckets];
    // The ground faces' own buckets, by the same keys, drawn before the
    // others; only groundLo..groundHi may hold a chain (none when lo > hi).
    Polygon3D* groundBuckets[kDepthBuckets];
    int32_t groundLo, groundHi;
    // 1 while a bucket may hold a chain: set by SortPolygons; DrawPolygons
    // empties each bucket as it draws it and clears this.
    uint8_t bucketsFilled;
    int32_t polyCount;
    int32_t vertCount;
    int32_t objectCount;
    uint16_t* recip;
    // 1 when recip[n] · n <= 65536 for every n (RecipFloored), as with the
    // game's table of 65536 / n rounded down; set when the table is loaded.
    uint8_t recipFloored;
    uint8_t* textures[kTextureSlots];
    uint16_t* colourTables[2];
    // Filled for each soup vertex by the camera transform (ProjectSoup):
    // sx, sy; which side planes of the view it lies outside (one bit per
    // plane in clipping order); its depth (camera-space z) for the sort,
    // and 1 in depthsShort when every depth of the frame fits 16 bits.
    int32_t* projected;
    uint8_t outside[kSoupCapacity];
    int32_t depth[kSoupCapacity];
    uint8_t depthsShort;
    // 1 turns the view cull off (every visible object is gathered, as a
    // comparison for the cull's frames).
    uint8_t viewCullOff;
    ViewCull cull;
    // What the skipped objects would have put into the soups, so that the
    // room test decides as if they had been gathered: vertices and polygons
    // counted, and the polygons of skipped fixed objects not yet counted
    // (at most pendingPolys; counted when a room test needs them).
    int32_t culledVerts, culledPolys, pendingPolys, pendingCount;
    Object3D* pending[kMaxSceneObjects];
};

bool CreateScene(Scene3D* scene, MathLib* math, int width, int height);
// Index of the new object, or −1.
int LoadObject(Scene3D* scene, const char* fileName, bool rotating, int shadeMode);
int LoadObjectFromStream(Scene3D* scene, FILE* stream, bool rotating, int shadeMode);
int CloneObject(Scene3D* scene, int index);
void SetObjectPosition(Scene3D* scene, int index, int32_t x, int32_t y, int32_t z);
void SetObjectAngles(Scene3D* scene, int index, int32_t ax, int32_t ay, int32_t az);
bool LoadTexturePack(Scene3D* scene, const char* fileName, int tableIndex);
void ClearObjects(Scene3D* scene);
// Releases everything CreateScene obtained (also after a failed CreateScene).
void DestroyScene(Scene3D* scene);

// One frame into pixels (W × H); the background is drawn by the caller first.
void RenderScene(Scene3D* scene, uint16_t* pixels);
void TransformObject(Scene3D* scene, Object3D* object);
// The visible marks RenderScene would give the objects as they stand, without
// drawing anything (a frame drawn from other places than the game's own puts
// the game's marks back with it).
void MarkVisibleObjects(Scene3D* scene);
// The soup into camera space, then projected (ProjectSoup).
void CameraTransform(Scene3D* scene);
// The depth buckets from the soup's z values.
void SortPolygons(Scene3D* scene);
