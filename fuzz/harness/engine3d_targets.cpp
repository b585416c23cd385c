// The 3D engine's files: .tdo objects (also as key frames), the texture pack
// with its colour table, and the three table files, each loaded and then
// drawn from several places so that what the loader let in is used.
#include <cstring>

#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "engine3d/lighting.h"
#include "engine3d/math_lib.h"
#include "engine3d/object3d.h"
#include "engine3d/scene.h"
#include "fuzz_support.h"

namespace {

struct Rig {
    MathLib* math = nullptr;
    Scene3D* scene = nullptr;
    int baseline = 0;

    Rig() {
        baseline = TrackedLiveCount();
        math = static_cast<MathLib*>(TrackedAllocZeroed(sizeof(MathLib)));
        math->LoadTables(0);
        scene = static_cast<Scene3D*>(TrackedAllocZeroed(sizeof(Scene3D)));
        CreateScene(scene, math, kScreenW, kScreenH);
    }
    bool Close(const char* what) {
        DestroyScene(scene);
        TrackedFree(scene);
        math->FreeTables();
        TrackedFree(math);
        return fuzz::CheckLive(baseline, what);
    }

    void Light() {
        AddAmbientLight(scene, 5.0f);
        Vec3f direction;
        direction.Set(0.5, -1.0, -0.8);
        AddDirectionalLight(scene, 40.0f, 0.0f, false, direction);
    }

    // Draws object `index` in front, behind, far off to the side, around the
    // camera and turned, with the camera turned too.
    void DrawAround(int index) {
        static const int32_t kPlaces[][3] = {{0, 0, 900}, {0, 0, -900}, {400, -150, 3000}, {0, 0, 0}, {-9000, 0, 200}};
        for (int k = 0; k < 5; ++k) {
            SetObjectPosition(scene, index, kPlaces[k][0], kPlaces[k][1], kPlaces[k][2]);
            SetObjectAngles(scene, index, k * 37 * 256, k * 411 * 256, 0);
            math->RotationYXZ(scene->cameraMatrix, 0, k * 300, 0);
            scene->pitch = k * 10;
            RenderScene(scene, ScreenBuffer);
        }
    }
};

}  // namespace

bool FuzzTdo(const uint8_t* data, size_t size) {
    fuzz::ResetRun();
    fuzz::WriteFile("fuzz.tdo", data, size);
    Rig rig;
    const int still = LoadObject(rig.scene, "fuzz.tdo", false, 0);
    const int turning = LoadObject(rig.scene, "fuzz.tdo", true, 2);
    if (still >= 0) {
        CloneObject(rig.scene, still);
        rig.Light();
        rig.DrawAround(still);
    }
    if (turning >= 0) {
        // The same file as both key frames of an animation of itself.
        AnimatedObject anim;
        InitAnimatedObject(&anim, rig.scene);
        SetBaseObject(&anim, rig.scene->objects[turning]);
        AddFrame(&anim, "fuzz.tdo");
        AddFrame(&anim, "fuzz.tdo");
        ShowFrame(&anim, 1);
        BlendFrames(&anim, 100, 1, 2);
        rig.DrawAround(turning);
        DestroyAnimatedObject(&anim);
    }
    fuzz::RemoveFile("fuzz.tdo");
    return rig.Close("a .tdo object");
}

bool FuzzTexturePack(const uint8_t* data, size_t size) {
    fuzz::ResetRun();
    fuzz::WriteFile("fuzz.dat", data, size);
    Rig rig;
    LoadTexturePack(rig.scene, "fuzz.dat", 0);
    LoadTexturePack(rig.scene, "fuzz.dat", 1);
    int index = LoadObject(rig.scene, "plimbo_f1.tdo", true, 2);
    if (index < 0) index = LoadObject(rig.scene, "smallball.tdo", false, 0);
    if (index >= 0) {
        for (int k = 0; k < rig.scene->objects[index]->polygonCount; k += 2)
            rig.scene->objects[index]->polygons[k].colourTable = 1;
        rig.Light();
        rig.DrawAround(index);
    }
    fuzz::RemoveFile("fuzz.dat");
    return rig.Close("a texture pack");
}

// The input is "155" (4096 bytes), "asintable.dat" (4096) and "148" (the
// rest), each cut short where the input ends.
bool FuzzTables(const uint8_t* data, size_t size) {
    fuzz::ResetRun();
    const size_t sinEnd = size < 4096 ? size : 4096;
    const size_t asinEnd = size < 8192 ? size : 8192;
    fuzz::WriteFile("155", data, sinEnd);
    fuzz::WriteFile("asintable.dat", data + sinEnd, asinEnd - sinEnd);
    fuzz::WriteFile("148", data + asinEnd, size - asinEnd);
    bool ok;
    {
        Rig rig;
        LoadTexturePack(rig.scene, "textures.dat", 0);
        const int index = LoadObject(rig.scene, "plimbo_f1.tdo", true, 2);
        if (index >= 0) {
            rig.Light();
            rig.DrawAround(index);
        }
        int32_t m[9];
        for (int32_t a = 0; a < 2048; a += 97) {
            rig.math->RotationZXY(m, a, 2047 - a, a * 3);
            rig.math->HeadingFromMatrix(m);
            rig.math->RotationYXZ(m, a * 5, a, 0);
            rig.math->HeadingFromMatrix(m);
        }
        ok = rig.Close("the tables");
    }
    for (const char* name : {"155", "asintable.dat", "148"}) fuzz::RestoreFile(name);
    return ok;
}
