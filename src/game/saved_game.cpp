// Writing the running game into its saved-game file and resuming it: the
// level is rebuilt from its files, the eaten balls removed again and the
// entities and the camera put back.
#include "game/saved_game.h"

#include <cstring>
#include <vector>

#include "app/byte_order.h"
#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "audio/sequencer.h"
#include "engine3d/scene.h"
#include "game/game.h"
#include "world/fruit.h"
#include "world/ghost.h"
#include "world/level_loader.h"
#include "world/player.h"

namespace {

const char kSavedGameName[] = "GVT_SavedGame.dat";

// A cursor over the file image; every field is a little-endian 32-bit value.
struct Cursor {
    uint8_t* bytes;
    size_t at;
    void Put(int32_t v) {
        PutLe32(bytes + at, static_cast<uint32_t>(v));
        at += 4;
    }
    int32_t Get() {
        int32_t v = static_cast<int32_t>(GetLe32(bytes + at));
        at += 4;
        return v;
    }
    uint8_t GetFlag() { return Get() != 0 ? 1 : 0; }
};

Object3D* PlayerModel(const Game* game) {
    const Player* p = game->player;
    const Scene3D* scene = game->scene;
    if (p == nullptr || scene == nullptr || p->modelIndex < 0 || p->modelIndex >= scene->objectCount) return nullptr;
    return scene->objects[p->modelIndex];
}

// The entity fields are exchanged in one order for both directions, so the
// writer and the reader cannot drift apart.
template <typename Field>
void ExchangeEntities(Game* game, Field&& field) {
    Player* p = game->player;
    Player none{};
    if (p == nullptr) p = &none;
    field(p->gridX);
    field(p->gridZ);
    field(p->worldX);
    field(p->worldY);
    field(p->worldZ);
    field(p->moveLeftX);
    field(p->moveLeftZ);
    int32_t modelPos[3] = {p->worldX, p->worldY, p->worldZ};
    Object3D* model = PlayerModel(game);
    if (model != nullptr) std::memcpy(modelPos, model->position, sizeof modelPos);
    for (int32_t& v : modelPos) field(v);
    if (model != nullptr) std::memcpy(model->position, modelPos, sizeof modelPos);
    field(p->heading);
    field(p->direction);
    field(game->lives);
    field(p->smallBalls);
    field(p->bigBalls);
    field(p->powerTimer);
}

}  // namespace

void Game::SaveGame() {
    std::vector<uint8_t> image(kSavedGameSize, 0);
    Cursor out{image.data(), 0};
    out.Put(level.levelNumber);
    out.Put(extraLifeBase);
    for (const GridCell& cell : level.cells) {
        out.Put(cell.wall);
        out.Put(cell.content);
        out.Put(cell.objectIndex);
    }
    ExchangeEntities(this, [&](int32_t& v) { out.Put(v); });
    for (Ghost* g : ghosts) {
        Ghost none{};
        const Ghost& gh = g != nullptr ? *g : none;
        for (int32_t v : {gh.gridX, gh.gridZ, gh.prevGridX, gh.prevGridZ, gh.spare1, gh.spare2, gh.worldX, gh.worldY,
                          gh.worldZ, gh.heading, static_cast<int32_t>(gh.spareFlag), gh.direction}) {
            out.Put(v);
        }
    }
    {
        Fruit none{};
        const Fruit& f = fruit != nullptr ? *fruit : none;
        for (int32_t v : {f.gridX, f.gridZ, f.prevGridX, f.prevGridZ, f.spare1, f.spare2, f.worldX, f.worldY, f.worldZ,
                          f.heading, f.placeX, f.placeZ, f.spare3, static_cast<int32_t>(f.spareFlag), f.direction}) {
            out.Put(v);
        }
    }
    out.Put(cameraYaw);
    out.Put(cameraYawOffset);
    int32_t camera[13] = {};
    if (scene != nullptr) {
        std::memcpy(camera, scene->cameraPos, 3 * sizeof(int32_t));
        camera[3] = scene->pitch;
        std::memcpy(camera + 4, scene->cameraMatrix, 9 * sizeof(int32_t));
    }
    for (int32_t v : camera) out.Put(v);

    if (!WriteDataFileAtomic(kSavedGameName, image.data(), image.size())) ReportError("Error saving game state.");
}

bool Game::LoadSavedGame() {
    std::vector<uint8_t> image(kSavedGameSize);
    // No file is the usual case; a short one would leave the later fields
    // missing: neither is resumed.
    if (ReadDataFile(kSavedGameName, image.data(), image.size()) < static_cast<long>(kSavedGameSize)) return false;

    Cursor in{image.data(), 0};
    level.levelNumber = in.Get();
    extraLifeBase = in.Get();
    StartLevel(this);

    for (GridCell& cell : level.cells) {
        in.Get();  // walls, object numbers and start cells come from the level files
        int32_t savedContent = in.Get();
        in.Get();
        if (cell.content == 0 || savedContent != 0) continue;
        if (cell.content == ContentSmallBall || cell.content == ContentBigBall) {
            if (scene != nullptr && cell.objectIndex > 0 && cell.objectIndex < scene->objectCount &&
                scene->objects[cell.objectIndex] != nullptr) {
                scene->objects[cell.objectIndex]->hidden = 1;
            }
            if (cell.content == ContentSmallBall && player != nullptr) player->smallBalls--;
            cell.content = 0;
        }
    }

    ExchangeEntities(this, [&](int32_t& v) { v = in.Get(); });
    for (Ghost* g : ghosts) {
        Ghost none{};
        Ghost& gh = g != nullptr ? *g : none;
        for (int32_t* v : {&gh.gridX, &gh.gridZ, &gh.prevGridX, &gh.prevGridZ, &gh.spare1, &gh.spare2, &gh.worldX,
                           &gh.worldY, &gh.worldZ, &gh.heading}) {
            *v = in.Get();
        }
        gh.spareFlag = in.GetFlag();
        gh.direction = in.Get();
    }
    {
        Fruit none{};
        Fruit& fr = fruit != nullptr ? *fruit : none;
        for (int32_t* v : {&fr.gridX, &fr.gridZ, &fr.prevGridX, &fr.prevGridZ, &fr.spare1, &fr.spare2, &fr.worldX,
                           &fr.worldY, &fr.worldZ, &fr.heading, &fr.placeX, &fr.placeZ, &fr.spare3}) {
            *v = in.Get();
        }
        fr.spareFlag = in.GetFlag();
        fr.direction = in.Get();
    }
    cameraYaw = in.Get();
    cameraYawOffset = in.Get();
    int32_t camera[13];
    for (int32_t& v : camera) v = in.Get();
    if (scene != nullptr) {
        std::memcpy(scene->cameraPos, camera, 3 * sizeof(int32_t));
        scene->pitch = camera[3];
        std::memcpy(scene->cameraMatrix, camera + 4, 9 * sizeof(int32_t));
    }

    state = StatePlaying;
    if (settings.playMusic && audio != nullptr) StartSong(audio);
    return true;
}
