/*
 * Guards scene, sound and animation calls against missing objects, bad indices and unloaded
 * frames, and does the score, heading and grid-cell arithmetic. Placing and hiding go through one
 * checked object look-up, and showing and blending frames through one frame check, so a failed
 * check turns the call into a no-op. Nothing is kept here between calls; the state lives in the
 * structures and pointers passed in.
 */
#include "world/world_common.h"

#include "app/diagnostics.h"
#include "audio/audio_engine.h"
#include "engine3d/math_lib.h"
#include "engine3d/object3d.h"
#include "engine3d/scene.h"

Object3D* SceneObject(Scene3D* scene, int index) {
    // The second upper bound holds even if objectCount exceeds the array's capacity. The entry
    // returned may itself be null, so callers test the result.
    if (!scene || index < 0 || index >= scene->objectCount || index >= kMaxSceneObjects) return nullptr;
    return scene->objects[index];
}

void PlaceObject(Scene3D* scene, int index, int32_t x, int32_t y, int32_t z) {
    if (SceneObject(scene, index)) SetObjectPosition(scene, index, x, y, z);
}

void SetObjectHidden(Scene3D* scene, int index, bool hidden) {
    if (Object3D* object = SceneObject(scene, index)) object->hidden = hidden ? 1 : 0;
}

void PlayEffect(AudioEngine* audio, int32_t sample) {
    if (audio && sample >= 0 && sample < kVoiceCount) PlaySample(audio, sample, 0);
}

int32_t LoadEffect(AudioEngine* audio, const char* fileName, const char* message) {
    int32_t n = audio ? LoadSample(audio, fileName) : -1;
    // Without an engine n is already -1, so a missing engine is reported like a failed load.
    if (n < 0 || n >= kVoiceCount) {
        ReportError(message);
        return -1;
    }
    return n;
}

void ReleaseEffect(AudioEngine* audio, int32_t* sample) {
    // The index becomes -1 even without an engine, so a second release or a later play does
    // nothing.
    if (audio && *sample >= 0 && *sample < kVoiceCount) ReleaseSample(audio, *sample);
    *sample = -1;
}

bool AnimationUsable(const AnimatedObject* anim, int frame1, int frame2) {
    if (!anim || !anim->base) return false;
    const int need = frame1 > frame2 ? frame1 : frame2;
    const int low = frame1 < frame2 ? frame1 : frame2;
    // Frames count from 1 but are stored from 0: frames 4 and 2 check slots 1 to 3, including the
    // one between.
    if (low < 1 || need > anim->frameCount || need > kMaxFrames) return false;
    for (int k = low; k <= need; ++k)
        if (!anim->frames[k - 1]) return false;
    return true;
}

void SafeShowFrame(AnimatedObject* anim, int k) {
    if (AnimationUsable(anim, k, k)) ShowFrame(anim, k);
}

void SafeBlendFrames(AnimatedObject* anim, int32_t t, int j, int k) {
    if (AnimationUsable(anim, j, k)) BlendFrames(anim, t, j, k);
}

void AddScore(int32_t* scorePair, int32_t points) {
    if (!scorePair) return;
    // Summing in 64 bits lets the cap act before narrowing: 9999990 plus 50 gives 10000040, stored
    // as 9999999.
    const int64_t sum = static_cast<int64_t>(scorePair[0]) + points;
    scorePair[0] = static_cast<int32_t>(sum > kMaxScore ? kMaxScore : sum);
    if (scorePair[0] > scorePair[1]) scorePair[1] = scorePair[0];
}

int32_t EaseHeading(int32_t h, int32_t target, int32_t rate) {
    // A change of three quarter turns becomes a quarter turn the other way;
    // the two small steps run one after the other, so h settles just below
    // or at the target and never snaps onto it. Wrapping sums keep a
    // restored out-of-range heading defined.
    auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); };
    const int64_t diff = static_cast<int64_t>(target) - h;
    // 327680 is two and a half quarter turns, so a half turn (262144) is eased directly. From 0 to
    // 393216, h restarts at 524288, the same direction as 0, and then falls.
    if (target > h && diff >= 327680) {
        h = wrap(static_cast<int64_t>(target) + kQuarterTurn);
    } else if (target < h && diff <= -327680) {
        h = wrap(static_cast<int64_t>(target) - kQuarterTurn);
    }
    if (target > h) h = wrap(static_cast<int64_t>(h) + rate);
    if (target < h) h = wrap(static_cast<int64_t>(h) - rate);
    return h;
}

int32_t HeadingOfDirection(int32_t direction) {
    switch (direction) {
        case DirPlusX: return kQuarterTurn;
        case DirMinusZ: return 2 * kQuarterTurn;
        case DirMinusX: return 3 * kQuarterTurn;
        // DirPlusZ lands here, as does any value outside the enum.
        default: return 0;
    }
}

void StepInDirection(int32_t direction, int32_t x, int32_t z, int32_t* nx, int32_t* nz) {
    // Wrapping steps: a restored cell far off the grid stays defined and is
    // then refused by the grid checks.
    *nx = x;
    *nz = z;
    switch (direction) {
        case DirMinusZ: *nz = Sub32(z, 1); break;
        case DirPlusZ: *nz = Add32(z, 1); break;
        case DirMinusX: *nx = Sub32(x, 1); break;
        case DirPlusX: *nx = Add32(x, 1); break;
        default: break;
    }
}

const GridCell* CellAt(const GridCell* cells, int x, int z) {
    if (!cells || !GridInside(x, z)) return nullptr;
    // Cells lie row by row along x, so a step in z moves kGridSize entries.
    return &cells[z * kGridSize + x];
}
