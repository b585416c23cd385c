#include "game/smooth_motion.h"

#include <cstring>
#include <utility>

#include "engine3d/math_lib.h"
#include "engine3d/scene.h"
#include "game/game.h"
#include "world/fruit.h"
#include "world/ghost.h"
#include "world/player.h"
#include "world/world_common.h"

// One pose each for the player, every ghost and the fruit.
static_assert(kMovingObjects == 2 + static_cast<int>(sizeof(Game::ghosts) / sizeof(Game::ghosts[0])),
              "a pose for every moving object");

namespace {

// No object of the maze walks a whole cell in one step: a longer way from one
// step to the next is a jump, drawn where it lands.
constexpr int64_t kLongestStride = 100;
// A blend of two blends of the key frames lies within their bound but for
// the rounding of its three coordinates.
constexpr int32_t kBlendRounding = 2;

int32_t Asr(int64_t v, int bits) { return static_cast<int32_t>(v >= 0 ? v >> bits : ~((~v) >> bits)); }

bool DrawsWithTheRender(const Game* game) {
    return game->state == StatePlaying && (game->phase == PhaseRunning || game->phase == PhaseDying) &&
           game->scene != nullptr && game->player != nullptr;
}

void CaptureObject(MovingObjectPose* pose, Object3D* object, const AnimatedObject* animation) {
    pose->object = object;
    if (object == nullptr) return;
    std::memcpy(pose->position, object->position, sizeof pose->position);
    pose->angle[0] = object->angleX;
    pose->angle[1] = object->angleY;
    pose->angle[2] = object->angleZ;
    pose->hidden = object->hidden;
    pose->cullRadius = object->cullRadius;
    if (animation != nullptr && animation->base == object && object->vertices != nullptr && object->vertexCount > 0)
        pose->vertices.assign(object->vertices, object->vertices + object->vertexCount);  // no allocation once sized
    else
        pose->vertices.clear();
}

void Capture(StepPose* pose, const Game* game) {
    Scene3D* scene = game->scene;
    std::memcpy(pose->cameraPos, scene->cameraPos, sizeof pose->cameraPos);
    std::memcpy(pose->cameraMatrix, scene->cameraMatrix, sizeof pose->cameraMatrix);
    pose->pitch = scene->pitch;
    pose->follow = game->cameraMode == 2 && game->math != nullptr;
    pose->yaw = static_cast<int64_t>(game->cameraYaw) + game->cameraYawOffset;

    int n = 0;
    const Player* player = game->player;
    CaptureObject(&pose->objects[n++], SceneObject(scene, player->modelIndex), player->animation);
    for (const Ghost* ghost : game->ghosts) {
        CaptureObject(&pose->objects[n++], ghost != nullptr ? SceneObject(scene, ghost->modelIndex) : nullptr,
                      ghost != nullptr ? ghost->animation : nullptr);
    }
    const Fruit* fruit = game->fruit;
    CaptureObject(&pose->objects[n++], fruit != nullptr ? SceneObject(scene, fruit->modelIndex) : nullptr, nullptr);
    pose->count = n;
    pose->valid = true;
}

bool ShortStride(const MovingObjectPose& a, const MovingObjectPose& b) {
    for (int i = 0; i < 3; ++i) {
        const int64_t d = static_cast<int64_t>(b.position[i]) - a.position[i];
        if (d > kLongestStride || d < -kLongestStride) return false;
    }
    return true;
}

// Between its two places only an object that showed at both steps, in one
// stride; anything else (sent home, placed anew, just shown) stays as it is.
void PoseObject(const MovingObjectPose& a, const MovingObjectPose& b, int32_t weight) {
    Object3D* o = b.object;
    if (o == nullptr || a.object != o || a.hidden || b.hidden || !ShortStride(a, b)) return;
    for (int i = 0; i < 3; ++i) o->position[i] = LerpValue(a.position[i], b.position[i], weight);
    o->angleX = Wrap32(LerpAngle(a.angle[0], b.angle[0], weight, kFullTurn));
    o->angleY = Wrap32(LerpAngle(a.angle[1], b.angle[1], weight, kFullTurn));
    o->angleZ = Wrap32(LerpAngle(a.angle[2], b.angle[2], weight, kFullTurn));
    const size_t n = b.vertices.size();
    if (n == 0 || a.vertices.size() != n || static_cast<size_t>(o->vertexCount) != n) return;
    // The blend of the key frames moves on with the rest: the mouth, the
    // ghosts' skirts and the melting are drawn part of the way too.
    for (size_t i = 0; i < n; ++i) {
        const Vertex3D& p = a.vertices[i];
        const Vertex3D& q = b.vertices[i];
        o->vertices[i] = Vertex3D{LerpValue(p.x, q.x, weight), LerpValue(p.y, q.y, weight),
                                  LerpValue(p.z, q.z, weight), LerpValue(p.light, q.light, weight)};
    }
    if (o->cullRadius < (1 << 30)) o->cullRadius = o->cullRadius + kBlendRounding;
}

void RestoreObject(const MovingObjectPose& b) {
    Object3D* o = b.object;
    if (o == nullptr) return;
    std::memcpy(o->position, b.position, sizeof b.position);
    o->angleX = b.angle[0];
    o->angleY = b.angle[1];
    o->angleZ = b.angle[2];
    o->cullRadius = b.cullRadius;
    const size_t n = b.vertices.size();
    if (n != 0 && static_cast<size_t>(o->vertexCount) == n) std::memcpy(o->vertices, b.vertices.data(), n * sizeof(Vertex3D));
}

}  // namespace

int32_t LerpValue(int32_t a, int32_t b, int32_t weight) {
    const int64_t d = static_cast<int64_t>(b) - a;
    return Wrap32(a + d * weight / kMotionWhole);  // truncated toward a
}

int64_t LerpAngle(int64_t a, int64_t b, int32_t weight, int64_t turn) {
    int64_t d = (b - a) % turn;
    if (d >= turn / 2) d -= turn;
    if (d < -turn / 2) d += turn;
    return a + d * weight / kMotionWhole;
}

int32_t MotionWeight(int32_t sinceStepMs) {
    if (sinceStepMs <= 0) return 0;
    // 200/3 ms a step: sinceStepMs · 3 · 256 / 200.
    const int64_t w = static_cast<int64_t>(sinceStepMs) * 3 * kMotionWhole / 200;
    return w >= kMotionWhole ? kMotionWhole : static_cast<int32_t>(w);
}

void MotionStepBegin(SmoothMotion* motion, const Game* game) { motion->stepDraws = DrawsWithTheRender(game); }

void MotionStepEnd(SmoothMotion* motion, const Game* game) {
    const bool drawn = motion->stepDraws && game->state == StatePlaying && game->scene != nullptr &&
                       game->player != nullptr;
    std::swap(motion->before, motion->after);
    if (drawn)
        Capture(&motion->after, game);
    else
        motion->after.valid = false;
    motion->paired = drawn && motion->before.valid;
    motion->stepDraws = false;
    motion->drawnWeight = -1;
}

bool MotionBetweenSteps(const SmoothMotion* motion, const Game* game) {
    return motion->paired && game != nullptr && game->state == StatePlaying && game->scene != nullptr;
}

void PoseBetweenSteps(const SmoothMotion* motion, Game* game, int32_t weight) {
    if (!MotionBetweenSteps(motion, game)) return;
    const StepPose& a = motion->before;
    const StepPose& b = motion->after;
    Scene3D* scene = game->scene;
    for (int i = 0; i < 3; ++i) scene->cameraPos[i] = LerpValue(a.cameraPos[i], b.cameraPos[i], weight);
    scene->pitch = LerpValue(a.pitch, b.pitch, weight);
    if (a.follow && b.follow && a.yaw != b.yaw) {
        const int32_t h = Asr(LerpAngle(a.yaw, b.yaw, weight, kFullTurn), 8);
        game->math->RotationZXY(scene->cameraMatrix, 0, 0, h);
    }
    for (int i = 0; i < b.count && i < a.count; ++i) PoseObject(a.objects[i], b.objects[i], weight);
}

void PoseAtLastStep(const SmoothMotion* motion, Game* game) {
    if (!MotionBetweenSteps(motion, game)) return;
    const StepPose& b = motion->after;
    Scene3D* scene = game->scene;
    std::memcpy(scene->cameraPos, b.cameraPos, sizeof b.cameraPos);
    std::memcpy(scene->cameraMatrix, b.cameraMatrix, sizeof b.cameraMatrix);
    scene->pitch = b.pitch;
    for (int i = 0; i < b.count; ++i) RestoreObject(b.objects[i]);
}

void RenderMotionFrame(SmoothMotion* motion, Game* game, int32_t sinceStepMs) {
    if (!MotionBetweenSteps(motion, game)) {
        game->Render();
        return;
    }
    const int32_t weight = MotionWeight(sinceStepMs);
    // A step since the last frame: the stepped render would have drawn the
    // scene now and marked what it saw.
    const bool stepped = game->redrawScene != 0;
    if (!stepped && weight == motion->drawnWeight) {
        game->Render();  // this very picture is on the screen already
        return;
    }
    Scene3D* scene = game->scene;
    const int count = scene->objectCount < kMaxSceneObjects ? scene->objectCount : kMaxSceneObjects;
    for (int i = 0; i < count; ++i) motion->visible[i] = scene->objects[i] != nullptr ? scene->objects[i]->visible : 0;

    PoseBetweenSteps(motion, game, weight);
    game->redrawBackground = game->redrawScene = game->redrawHud = 1;
    game->Render();
    PoseAtLastStep(motion, game);

    // A ghost touches only when it was on screen: the marks stay the
    // stepped picture's.
    if (stepped) {
        MarkVisibleObjects(scene);
    } else {
        for (int i = 0; i < count; ++i) {
            if (scene->objects[i] != nullptr) scene->objects[i]->visible = motion->visible[i];
        }
    }
    motion->drawnWeight = weight;
}
