// Smooth motion: the game steps 15 times a second, and each frame drawn in
// between shows the camera and the moving objects part of the way from where
// the last but one step left them to where the last one did, by the time
// passed since the last step. Only the drawing sees those places: the stepped
// state is put back after every such frame, so nothing the game saves, scores
// or decides can read them.
#pragma once
#include <cstdint>
#include <vector>

#include "engine3d/object3d.h"
#include "engine3d/scene.h"

struct Game;
struct AnimatedObject;

// One moving object as a step left it.
struct MovingObjectPose {
    Object3D* object = nullptr;
    int32_t position[3] = {};
    int32_t angle[3] = {};  // angleX, angleY, angleZ
    uint8_t hidden = 0;
    int32_t cullRadius = 0;
    // The key-frame blend of an animated model (player, ghosts); empty for
    // an object whose shape does not change.
    std::vector<Vertex3D> vertices;
};

constexpr int kMovingObjects = 5;  // the player, three ghosts, the fruit

// The camera and the moving objects after one step of play.
struct StepPose {
    bool valid = false;  // taken after a step of play that the frame render draws
    int32_t cameraPos[3] = {};
    int32_t cameraMatrix[9] = {};
    int32_t pitch = 0;
    bool follow = false;  // the follow camera set the view from `yaw`
    int64_t yaw = 0;      // its yaw with the camera keys' offset, heading units
    int count = 0;
    MovingObjectPose objects[kMovingObjects];
};

struct SmoothMotion {
    StepPose before, after;  // the last but one step and the last
    bool paired = false;     // both are steps of play, one right after the other
    bool stepDraws = false;  // the step running now is one of play that the render draws
    int32_t drawnWeight = -1;      // weight of the picture drawn since the last step, -1 none
    uint8_t visible[kMaxSceneObjects] = {};  // the game's visible marks, kept while a frame is drawn
};

// A step is a whole step after the last: weight 256.
constexpr int32_t kMotionWhole = 256;

// Called around every game step.
void MotionStepBegin(SmoothMotion* motion, const Game* game);
void MotionStepEnd(SmoothMotion* motion, const Game* game);

// True when a frame drawn now shows the motion between the last two steps
// (a teleport, a new or resumed game, a message or the menu draw as they are).
bool MotionBetweenSteps(const SmoothMotion* motion, const Game* game);
// The weight of a frame drawn sinceStepMs after the last step was due: 0 at
// the step, 256 a whole step (200/3 ms) later and beyond.
int32_t MotionWeight(int32_t sinceStepMs);

// The frame of the tick: between the last two steps when they pair, the
// game's own stepped frame otherwise.
void RenderMotionFrame(SmoothMotion* motion, Game* game, int32_t sinceStepMs);

// What RenderMotionFrame does around the render: places the camera and the
// moving objects `weight`/256 of the way from the last but one step to the
// last (only when MotionBetweenSteps), and puts the last step's state back.
void PoseBetweenSteps(const SmoothMotion* motion, Game* game, int32_t weight);
void PoseAtLastStep(const SmoothMotion* motion, Game* game);

// a + (b − a)·weight/256, never beyond either end.
int32_t LerpValue(int32_t a, int32_t b, int32_t weight);
// The same for an angle of `turn` units a full turn, the short way round
// (the result may lie a turn off b's own value; it is the same direction).
int64_t LerpAngle(int64_t a, int64_t b, int32_t weight, int64_t turn);
