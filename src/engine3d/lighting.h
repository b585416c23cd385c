// Static per-vertex light, computed once after a level is loaded: an
// ambient floor and one parallel light with an optional shadow ray.
#pragma once
#include <cstdint>

#include "engine3d/math_lib.h"

struct Scene3D;

void AddAmbientLight(Scene3D* scene, float level);
void AddDirectionalLight(Scene3D* scene, float intensity, float shadowLevel, bool castShadows, Vec3f direction);
// Whether a ray from point (world units) along step (256 = one unit) hits
// any polygon of the scene.
bool ShadowTest(Scene3D* scene, const int32_t point[3], const int32_t step[3]);
