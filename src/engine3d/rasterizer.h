// Draws the depth buckets far to near: projection, clipping against the
// 90-degree view pyramid, and affine textured, Gouraud-lit scan conversion.
#pragma once
#include <cstdint>

struct Scene3D;
struct Polygon3D;

struct ClipVertex {
    int32_t x, y, z;  // camera space
    int32_t light;    // level × 256
    int32_t u, v;     // texels × 256
    int32_t planeDist;
    int32_t sx, sy;   // pixels × 256
    // The screen edges a corner made by the clipper lies on, one bit per
    // plane in clipping order (0 for the polygon's own corners): its sx or
    // sy is that edge's, exactly.
    uint8_t edges = 0;
};

// For the few small steps of the frame that run per pixel, row or vertex,
// where a call costs more than the work.
#if defined(__GNUC__)
#define PLIMBO_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define PLIMBO_ALWAYS_INLINE inline
#endif
// For a rarely taken side path that would crowd the registers of the loop
// it is called from.
#if defined(__GNUC__)
#define PLIMBO_NOINLINE __attribute__((noinline))
#else
#define PLIMBO_NOINLINE
#endif

constexpr int kClipRingSize = 32;
constexpr int kMaxClipCorners = 16;

// The depth buckets drawn: ProjectSoup of the whole soup, then
// DrawProjectedPolygons.
void DrawPolygons(Scene3D* scene);
// Screen position (scene->projected), outside bits (scene->outside) and
// depth (scene->depth) of the camera-space soup vertices first..end-1 (up
// to the soup's capacity).
void ProjectSoup(Scene3D* scene, int32_t first, int32_t end);
// The depth buckets drawn from the soup as ProjectSoup left it projected.
void DrawProjectedPolygons(Scene3D* scene);
void ProjectVertex(Scene3D* scene, ClipVertex* p);
void ClipPolygon(Scene3D* scene, ClipVertex** corners, int count, const Polygon3D* polygon);
// One plane's cut of corners whose planeDist is set; plane (0..3, in
// clipping order) puts the corners it makes on that screen edge, any other
// value leaves them where their projection lands.
int ClipAgainstPlane(Scene3D* scene, ClipVertex** out, ClipVertex** in, int count, int plane);
void DrawPolygon(Scene3D* scene, ClipVertex** corners, int count, const Polygon3D* polygon);
// A convex polygon, clockwise on screen; rows and spans from the reciprocal
// table recip; writes only inside screenWidth × screenHeight. recipFloored
// tells that recip[n] · n <= 65536 for every n of the table (RecipFloored),
// which lets spans skip their light checks where the corners allow.
void FillPolygon(ClipVertex** corners, int count, const uint8_t* texture, const uint16_t* colourTable,
                 uint16_t* pixels, const uint16_t* recip, bool recipFloored = false);
// True when recip[n] · n <= 65536 for every n of the reciprocal table.
bool RecipFloored(const uint16_t* recip);
