// Small helpers the entities of the maze share: a checked look-up of a scene
// object by index, guarded sound and animation calls, score keeping and the
// eased turning of a displayed heading.
#pragma once
#include <cstdint>

#include "world/level.h"

struct Scene3D;
struct Object3D;
struct AnimatedObject;
struct AudioEngine;

// Heading units: a full turn is 524288.
constexpr int32_t kQuarterTurn = 131072;
constexpr int32_t kFullTurn = 524288;

enum MoveDirection : int32_t {
    DirMinusZ = 1,
    DirPlusZ = 2,
    DirMinusX = 3,
    DirPlusX = 4,
};

// The object at index, or null when the index is not in the scene's list
// (a model that failed to load leaves -1 behind).
Object3D* SceneObject(Scene3D* scene, int index);
void PlaceObject(Scene3D* scene, int index, int32_t x, int32_t y, int32_t z);
void SetObjectHidden(Scene3D* scene, int index, bool hidden);

// Plays nothing without an engine or for a sample that failed to load.
void PlayEffect(AudioEngine* audio, int32_t sample);
// Loads a sound effect; on failure reports message and yields -1.
int32_t LoadEffect(AudioEngine* audio, const char* fileName, const char* message);
void ReleaseEffect(AudioEngine* audio, int32_t* sample);

// Key-frame calls that do nothing unless the frames they need were loaded.
bool AnimationUsable(const AnimatedObject* anim, int frame1, int frame2);
void SafeShowFrame(AnimatedObject* anim, int k);
void SafeBlendFrames(AnimatedObject* anim, int32_t t, int j, int k);

// The most a score reaches: the HUD has room for seven digits, and a score
// held there never wraps into a negative number.
constexpr int32_t kMaxScore = 9999999;

// score += points (stopping at kMaxScore), raising the high score with it;
// scorePair is {score, highScore}.
void AddScore(int32_t* scorePair, int32_t points);

// One step of the displayed heading h toward target, by rate per step.
int32_t EaseHeading(int32_t h, int32_t target, int32_t rate);

int32_t HeadingOfDirection(int32_t direction);
// Neighbour of (x, z) one cell in direction.
void StepInDirection(int32_t direction, int32_t x, int32_t z, int32_t* nx, int32_t* nz);
const GridCell* CellAt(const GridCell* cells, int x, int z);
