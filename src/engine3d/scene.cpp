/*
 * Sets up, fills and tears down a scene held in one caller-owned struct. CreateScene must succeed
 * first, since texture packs are read into buffers it allocates. Loaded and cloned objects then
 * take consecutive slots in one array, and the slot index is the handle the setters use. A clone
 * is a plain copy of its source's record, so teardown releases an object's arrays only through the
 * record that owns them. DestroyScene clears the objects and then returns each buffer to the
 * allocator it came from.
 */
#include "engine3d/scene.h"

#include <cstdlib>
#include <cstring>

#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/screen_buffer.h"
#include "app/tracked_memory.h"

// On failure, buffers obtained so far stay in the scene for DestroyScene to release. That relies
// on the struct starting zero-filled, so pointers not yet reached are null.
bool CreateScene(Scene3D* scene, MathLib* math, int width, int height) {
    scene->math = math;
    // The reciprocal table is indexed by the screen size.
    if (width < 1 || width >= kRecipEntries || height < 1 || height >= kRecipEntries) return false;
    screenWidth = width;
    screenHeight = height;
    scene->polyCount = 0;
    scene->vertCount = 0;
    scene->objectCount = 0;
    scene->clipRingNext = 0;
    // Indices 0, 4 and 8 are the diagonal, so this is an unrotated camera with 255 standing for
    // one.
    for (int i = 0; i < 9; ++i) scene->cameraMatrix[i] = (i % 4 == 0) ? 255 : 0;

    scene->recip = static_cast<uint16_t*>(TrackedAlloc(kRecipEntries * 2));
    if (scene->recip == nullptr) {
        ReportError("Error loading 148");
        return false;
    }
    FILE* f = OpenDataFile("148", "rb");
    if (f == nullptr) {
        ReportError("Error loading 148");
        return false;
    }
    uint8_t* raw = reinterpret_cast<uint8_t*>(scene->recip);
    size_t got = std::fread(raw, 1, kRecipEntries * 2, f);
    std::fclose(f);
    if (got != kRecipEntries * 2) {
        ReportError("Error reading from 148");
        return false;
    }
    // Entry i is built from bytes 2i and 2i+1, the same two it overwrites, and both are read
    // before the store. Bytes 0x12 0x34 become 0x1234 whatever the host's byte order.
    for (int i = 0; i < kRecipEntries; ++i)  // big-endian on disk, swapped in place
        scene->recip[i] = static_cast<uint16_t>(raw[2 * i] << 8 | raw[2 * i + 1]);
    scene->recip[1] = 65535;  // 65536 does not fit
    // Must follow the byte swap and the change to entry 1, because the test has to see the table
    // as the rasterizer will use it.
    scene->recipFloored = RecipFloored(scene->recip) ? 1 : 0;

    // The loop variable is a reference so that the new pointer lands in the scene itself.
    for (uint16_t*& table : scene->colourTables) {
        table = static_cast<uint16_t*>(TrackedAllocZeroed(kColourTableEntries * 2));
        if (table == nullptr) {
            ReportError("Error allocating memory - code 1286.");
            return false;
        }
    }
    for (uint8_t*& texture : scene->textures) {
        texture = static_cast<uint8_t*>(TrackedAllocZeroed(kTextureBytes));
        if (texture == nullptr) {
            ReportError("Error allocating memory for textures.");
            return false;
        }
    }
    // The soups come from calloc, not the tracked allocator, so they must be released with
    // std::free.
    scene->polySoup = static_cast<Polygon3D*>(std::calloc(kSoupCapacity, sizeof(Polygon3D)));
    if (scene->polySoup == nullptr) {
        ReportError("Error allocating memory for poly soup.");
        return false;
    }
    scene->vertSoup = static_cast<Vertex3D*>(std::calloc(kSoupCapacity, sizeof(Vertex3D)));
    // Two values per soup vertex, screen x and y.
    scene->projected = static_cast<int32_t*>(std::calloc(kSoupCapacity * 2, sizeof(int32_t)));
    if (scene->vertSoup == nullptr || scene->projected == nullptr) {
        ReportError("Error allocating memory for vert soup.");
        return false;
    }
    return true;
}

int LoadObject(Scene3D* scene, const char* fileName, bool rotating, int shadeMode) {
    // Checked before opening, so a full scene costs no file access.
    if (scene->objectCount >= kMaxSceneObjects) return -1;
    FILE* f = OpenDataFile(fileName, "rb");
    if (f == nullptr) return -1;  // the caller reports
    int r = LoadObjectFromStream(scene, f, rotating, shadeMode);
    std::fclose(f);
    return r;
}

int LoadObjectFromStream(Scene3D* scene, FILE* stream, bool rotating, int shadeMode) {
    if (scene->objectCount >= kMaxSceneObjects || stream == nullptr) return -1;
    Object3D* record = static_cast<Object3D*>(TrackedAlloc(sizeof(Object3D)));
    if (record == nullptr) {
        ReportError("out of memory loading 3d object.");
        return -1;
    }
    if (ReadObject(scene, record, stream, rotating) == -1) {
        TrackedFree(record);
        return -1;
    }
    record->shadeMode = shadeMode;
    scene->objects[scene->objectCount] = record;
    // Returns the old count, which is the slot just filled. The count grows only here, so a failed
    // load leaves no gap.
    return scene->objectCount++;
}

static Object3D* ObjectAt(Scene3D* scene, int index) {
    if (index < 0 || index >= scene->objectCount) return nullptr;
    return scene->objects[index];
}

int CloneObject(Scene3D* scene, int index) {
    if (scene->objectCount >= kMaxSceneObjects) return -1;
    Object3D* source = ObjectAt(scene, index);
    if (source == nullptr) return -1;
    Object3D* record = static_cast<Object3D*>(TrackedAlloc(sizeof(Object3D)));
    if (record == nullptr) {
        ReportError("out of dynamic memory in func. CloneObject.");
        return -1;
    }
    *record = *source;
    // Any array pointers in the copy are shared with the source. This flag stops ClearObjects from
    // freeing them a second time, also for a clone of a clone.
    record->isClone = 1;
    scene->objects[scene->objectCount] = record;
    return scene->objectCount++;
}

void SetObjectPosition(Scene3D* scene, int index, int32_t x, int32_t y, int32_t z) {
    Object3D* o = ObjectAt(scene, index);
    // An invalid index, such as the −1 of a failed load, is ignored without a report.
    if (o == nullptr) return;
    o->position[0] = x;
    o->position[1] = y;
    o->position[2] = z;
}

void SetObjectAngles(Scene3D* scene, int index, int32_t ax, int32_t ay, int32_t az) {
    Object3D* o = ObjectAt(scene, index);
    if (o == nullptr) return;
    o->angleX = ax;
    o->angleY = ay;
    o->angleZ = az;
}

// Both colour tables share one set of texture slots, so each call overwrites the textures
// whichever table it fills. A short read there returns false with the earlier slots already
// replaced.
bool LoadTexturePack(Scene3D* scene, const char* fileName, int tableIndex) {
    if (tableIndex < 0 || tableIndex > 1 || scene->colourTables[tableIndex] == nullptr) return false;
    FILE* f = OpenDataFile(fileName, "rb");
    if (f == nullptr) {
        ReportError("Error loading texture pack");
        return false;
    }
    for (uint8_t* texture : scene->textures) {
        if (texture == nullptr || std::fread(texture, 1, kTextureBytes, f) != kTextureBytes) {
            ReportError("Error reading from textures.dat");
            std::fclose(f);
            return false;
        }
    }
    uint16_t* table = scene->colourTables[tableIndex];
    uint8_t b[2] = {0, 0};  // a failed read keeps the last value read
    for (int k = 0; k < kColourTableEntries; ++k) {
        // Read into a separate buffer so that a lone trailing byte cannot disturb the kept pair.
        uint8_t next[2];
        if (std::fread(next, 1, 2, f) != 2) {
            ReportError("Error loading lut");
        } else {
            b[0] = next[0];
            b[1] = next[1];
        }
        uint32_t v = static_cast<uint32_t>(b[0]) << 8 | b[1];
        // The file keeps red low and blue high, brightest level first.
        table[kColourTableEntries - 1 - k] = MathLib::Rgb565(v & 31, (v >> 5) & 31, (v >> 10) & 31);
    }
    std::fclose(f);
    return true;
}

void ClearObjects(Scene3D* scene) {
    for (int i = 0; i < scene->objectCount; ++i) {
        Object3D* o = scene->objects[i];
        if (o == nullptr) continue;
        // Order among the records does not matter: a clone's arrays may already be gone, but only
        // its own record is freed.
        if (o->ownsArrays && !o->isClone) FreeObjectArrays(o);
        TrackedFree(o);
        scene->objects[i] = nullptr;
    }
    scene->objectCount = 0;
}

void DestroyScene(Scene3D* scene) {
    // Runs first, while objectCount still tells how many records there are to free.
    ClearObjects(scene);
    for (uint16_t*& table : scene->colourTables) {
        TrackedFree(table);
        table = nullptr;
    }
    TrackedFree(scene->recip);
    scene->recip = nullptr;
    std::free(scene->polySoup);
    std::free(scene->vertSoup);
    scene->polySoup = nullptr;
    scene->vertSoup = nullptr;
    std::free(scene->projected);
    scene->projected = nullptr;
    for (uint8_t*& texture : scene->textures) {
        TrackedFree(texture);
        texture = nullptr;
    }
    scene->polyCount = 0;
    scene->vertCount = 0;
}
