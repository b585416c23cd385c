/*
 * Runs the bonus fruit through a cycle of hidden, roaming, eaten and away. UpdateFruit drives it
 * once per game step: it places the fruit on first use, asks the path finder for a route to a
 * random open cell when the replan timer runs out, follows that route, then animates and tests for
 * a touch. PlaceFruit starts each cycle and leaves the model hidden; the next plan shows it.
 * CreateFruit must run first, since it stores the shared scene, level, player and path finder.
 */
#include "world/fruit.h"

#include "app/diagnostics.h"
#include "engine3d/math_lib.h"
#include "engine3d/object3d.h"
#include "engine3d/scene.h"
#include "world/path_finder.h"
#include "world/player.h"
#include "world/world_common.h"

namespace {

// The mask wraps the index into 0..2047, so a phase of 4000 reads entry 1952 and callers need not
// wrap it themselves.
int32_t Sine(const MathLib* tables, int32_t i) {
    if (!tables || !tables->sinTable) return 0;
    return tables->sinTable[i & 2047];
}

// The difference is taken in 64 bits so that distant coordinates cannot overflow. Both bounds are
// exclusive: with a range of 50, a distance of 49 counts and 50 does not.
bool Within(int32_t a, int32_t b, int32_t range) {
    const int64_t d = static_cast<int64_t>(a) - b;
    return d > -range && d < range;
}

// Whether some open cell other than (skipX, skipZ) exists, so a random
// draw for one is bound to end.
bool AnyOpenCellBut(const GridCell* cells, int skipX, int skipZ) {
    if (!cells) return false;
    for (int z = 0; z < kGridSize; ++z)
        for (int x = 0; x < kGridSize; ++x)
            if (cells[z * kGridSize + x].wall != 0 && (x != skipX || z != skipZ)) return true;
    return false;
}

}  // namespace

void CreateFruit(Fruit* fruit, int32_t context, MathLib* tables, AudioEngine* audio, Scene3D* scene, Level* level,
                 PathFinder* pathFinder, Player* player, int32_t slot) {
    // A gridZ of -1 tells UpdateFruit that the fruit still has to be placed.
    fruit->gridX = fruit->gridZ = -1;
    fruit->worldX = -50;
    fruit->worldY = 35;
    fruit->worldZ = -50;
    fruit->spare1 = fruit->spare2 = fruit->spare3 = 0;
    fruit->spareFlag = 1;
    fruit->direction = 2;
    fruit->bobPhase = fruit->swayPhase = 0;
    fruit->replanTimer = fruit->replanInterval = 0;
    fruit->context = context;
    fruit->tables = tables;
    fruit->audio = audio;
    fruit->scene = scene;
    fruit->level = level;
    fruit->cells = level ? level->cells : nullptr;
    fruit->pathFinder = pathFinder;
    fruit->player = player;
    fruit->slot = slot;
    fruit->modelIndex = scene ? LoadObject(scene, "fruit.tdo", true, 2) : -1;
    // The scene does not report a missing file: say it here, and play on without the fruit.
    if (scene && fruit->modelIndex < 0) ReportError("Error loading object fruit.tdo");
}

void PlaceFruit(Fruit* fruit) {
    int32_t x = 0, z = 0;
    // No cell has the coordinates (-1, -1), so nothing is skipped here. With no open cell the draw
    // is left out and the fruit lands in cell (0, 0).
    if (AnyOpenCellBut(fruit->cells, -1, -1)) {
        do {
            x = MathLib::Random(40);
            z = MathLib::Random(40);
        } while (CellAt(fruit->cells, x, z)->wall == 0);
    }
    fruit->gridX = fruit->placeX = x;
    fruit->gridZ = fruit->placeZ = z;
    fruit->worldX = GridToWorld(x);
    fruit->worldZ = GridToWorld(z);
    fruit->worldY = 35;
    PlaceObject(fruit->scene, fruit->modelIndex, fruit->worldX, fruit->worldY, fruit->worldZ);
    fruit->eaten = 0;
    fruit->replanNow = 0;
    fruit->direction = 2;
    fruit->replanInterval = MathLib::Random(13000) + 2000;
    // While hidden the fruit cannot be touched, because UpdateFruit returns before its touch test.
    SetObjectHidden(fruit->scene, fruit->modelIndex, true);
}

void UpdateFruit(Fruit* fruit, int32_t stepMs) {
    if (fruit->gridZ == -1) PlaceFruit(fruit);

    if (fruit->eaten) {
        // The step that brings the timer to zero or below still returns; the fruit comes back on
        // the one after. With 30 ms left and 20 ms steps, the third update places it.
        if (fruit->eatenTimer > 0) {
            fruit->eatenTimer = Sub32(fruit->eatenTimer, stepMs);
            return;
        }
        fruit->eaten = 0;
        PlaceFruit(fruit);
        // Set after PlaceFruit, which clears it, so that the fruit gets a route and shows in this
        // same step.
        fruit->replanNow = 1;
    }

    fruit->replanTimer = Add32(fruit->replanTimer, stepMs);
    if (fruit->replanTimer > fruit->replanInterval || fruit->replanNow) {
        fruit->replanTimer = 0;
        fruit->replanNow = 0;
        SetObjectHidden(fruit->scene, fruit->modelIndex, false);
        // The fruit's own cell is excluded, as in the draw below; if it were the only open one,
        // that draw would never end.
        if (AnyOpenCellBut(fruit->cells, fruit->gridX, fruit->gridZ)) {
            for (int attempt = 0; attempt < 5; ++attempt) {
                int32_t x, z;
                do {
                    x = MathLib::Random(40);
                    z = MathLib::Random(40);
                } while (CellAt(fruit->cells, x, z)->wall == 0 || (x == fruit->gridX && z == fruit->gridZ));
                if (FindPath(fruit->pathFinder, fruit->slot, fruit->worldX, fruit->worldZ, GridToWorld(x),
                             GridToWorld(z)) != PathNone)
                    break;
            }
        }
        fruit->replanTimer = 0;
    }

    // Ten units a step whatever the level's speed; at the end of a route it
    // waits for the next plan.
    FollowPath(fruit->pathFinder, fruit->slot, &fruit->worldX, &fruit->worldZ, 10);

    fruit->gridX = WorldToGrid(fruit->worldX);
    fruit->gridZ = WorldToGrid(fruit->worldZ);
    fruit->prevGridX = fruit->gridX;
    fruit->prevGridZ = fruit->gridZ;

    Object3D* object = SceneObject(fruit->scene, fruit->modelIndex);
    if (!object || object->hidden) return;

    fruit->worldY = (Sine(fruit->tables, fruit->bobPhase) >> 2) + 55;
    // The phases advance per update, not by elapsed time. This one runs 0, 50 and so on to 1000,
    // then restarts at 50.
    fruit->bobPhase += 50;
    if (fruit->bobPhase > 1000) fruit->bobPhase = 50;
    fruit->heading = Sine(fruit->tables, fruit->swayPhase) * 256;
    fruit->swayPhase += 50;
    if (fruit->swayPhase > 4000) fruit->swayPhase = 50;
    SetObjectPosition(fruit->scene, fruit->modelIndex, fruit->worldX, fruit->worldY, fruit->worldZ);
    SetObjectAngles(fruit->scene, fruit->modelIndex, 0, fruit->heading, 0);

    // Touching needs only that the fruit shows, not that it was on screen.
    Player* player = fruit->player;
    if (player && Within(player->worldX, fruit->worldX, 50) && Within(player->worldZ, fruit->worldZ, 50)) {
        const int32_t r = MathLib::Random(10000);
        fruit->eaten = 1;
        fruit->eatenTimer = 10000 + r;
        // Hidden at once, since the following updates only count down the timer and do not touch
        // the model.
        object->hidden = 1;
        AddScore(player->scorePair, 500);
        player->chomping = 1;
        PlayEffect(fruit->audio, player->bigBallSound);
    }
}
