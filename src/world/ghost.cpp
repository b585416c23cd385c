/*
 * Moves the ghosts and settles what happens when one meets the player. Each UpdateGhost call
 * handles the wait after being eaten, replans if due, follows the route, updates the blocked
 * cells, turns and places the model, tests for a touch and blends the two animation frames. The
 * path finder's blocked map is shared by the ghosts, so a ghost must free a cell it held when it
 * moves on or is eaten. PlaceGhostAtHome relies on the home cell having been set, which the level
 * loader does. ReleaseGhost gives back the sounds and the animation.
 */
#include "world/ghost.h"

#include "app/tracked_memory.h"
#include "engine3d/math_lib.h"
#include "engine3d/object3d.h"
#include "engine3d/scene.h"
#include "world/path_finder.h"
#include "world/player.h"
#include "world/world_common.h"

namespace {

// One row per ghost number, with the two frames of its animation. The first frame also serves as
// the base model.
const char* const kModels[4][2] = {
    {"ghost_red_f1.tdo", "ghost_red_f2.tdo"},
    {"ghost_ara_f1.tdo", "ghost_ara_f2.tdo"},
    {"ghost_azz_f1.tdo", "ghost_azz_f2.tdo"},
    {"ghost_rosa_f1.tdo", "ghost_rosa_f2.tdo"},
};

// Guards direct reads of the path finder's arrays, which are indexed [x][z].
bool InMap(int x, int z) { return x >= 0 && x < kMapSize && z >= 0 && z < kMapSize; }

// Exclusive at both ends, and computed in 64 bits so the subtraction cannot overflow.
bool Within(int32_t a, int32_t b, int32_t range) {
    const int64_t d = static_cast<int64_t>(a) - b;
    return d > -range && d < range;
}

// Checked before drawing random cells, because that loop ends only on an open one.
bool AnyOpenCell(const GridCell* cells) {
    if (!cells) return false;
    for (int i = 0; i < kGridCells; ++i)
        if (cells[i].wall != 0) return true;
    return false;
}

// Picks the next route. While the player has power the ghost always wanders; otherwise a random
// draw chooses between wandering and heading for the player's present position. With no player,
// the chasing branch leaves the route alone.
void Plan(Ghost* ghost) {
    const Player* player = ghost->player;
    const bool power = player && player->powerTimer > 0;
    bool wander = true;
    if (!power) wander = MathLib::Random(2) == 1;
    if (wander) {
        // Random open cells; without any, there is nowhere to go.
        if (!AnyOpenCell(ghost->cells)) return;
        // A drawn cell may have a wall value other than 0 or 1, which the loader marks blocked for
        // planning. After five draws without a route the ghost gives up until the next plan.
        for (int attempt = 0; attempt < 5; ++attempt) {
            int32_t x, z;
            do {
                x = MathLib::Random(40);
                z = MathLib::Random(40);
            } while (CellAt(ghost->cells, x, z)->wall == 0);
            if (FindPath(ghost->pathFinder, ghost->number, ghost->worldX, ghost->worldZ, GridToWorld(x),
                         GridToWorld(z)) != PathNone)
                break;
        }
    } else if (player) {
        FindPath(ghost->pathFinder, ghost->number, ghost->worldX, ghost->worldZ, player->worldX, player->worldZ);
    }
}

}  // namespace

void CreateGhost(Ghost* ghost, int32_t context, MathLib* tables, Scene3D* scene, Level* level,
                 PathFinder* pathFinder, Player* player, Ghost** ghosts, int32_t number, AudioEngine* audio) {
    ghost->gridX = ghost->gridZ = -1;
    ghost->worldX = -50;
    ghost->worldY = 5;
    ghost->worldZ = -50;
    ghost->heading = 0;
    ghost->spare1 = ghost->spare2 = 0;
    ghost->spareFlag = 1;
    ghost->direction = DirPlusZ;
    ghost->morphWeight = ghost->morphPhase = 0;
    ghost->replanTimer = ghost->replanInterval = 0;
    ghost->context = context;
    ghost->tables = tables;
    ghost->scene = scene;
    ghost->level = level;
    ghost->cells = level ? level->cells : nullptr;
    ghost->pathFinder = pathFinder;
    ghost->player = player;
    ghost->ghosts = ghosts;
    ghost->number = number;
    ghost->audio = audio;

    // Numbers outside 0..3 have no row in kModels, so such a ghost gets no model and the table is
    // not read.
    const bool known = number >= 0 && number < 4;
    ghost->modelIndex = (scene && known) ? LoadObject(scene, kModels[number][0], true, 2) : -1;
    ghost->animation = static_cast<AnimatedObject*>(TrackedAllocZeroed(sizeof(AnimatedObject)));
    if (ghost->animation) {
        InitAnimatedObject(ghost->animation, scene);
        if (Object3D* base = SceneObject(scene, ghost->modelIndex)) {
            SetBaseObject(ghost->animation, base);
            AddFrame(ghost->animation, kModels[number][0]);
            AddFrame(ghost->animation, kModels[number][1]);
        } else if (scene && known) {
            // As for the player: the first frame's file says why there is no model.
            AddFrame(ghost->animation, kModels[number][0]);
        }
    }
    ghost->caughtSound = LoadEffect(audio, "busted.wav", "Error loading busted.wav");
    ghost->eatenSound = LoadEffect(audio, "eatghost.wav", "Error loading eatghost.wav");
}

// Used both when the loader meets a home cell and when an eaten ghost returns. homeX and homeZ
// must be set first.
void PlaceGhostAtHome(Ghost* ghost) {
    ghost->gridX = ghost->homeX;
    ghost->gridZ = ghost->homeZ;
    ghost->worldX = GridToWorld(ghost->gridX);
    ghost->worldZ = GridToWorld(ghost->gridZ);
    ghost->worldY = 35;
    PlaceObject(ghost->scene, ghost->modelIndex, ghost->worldX, ghost->worldY, ghost->worldZ);
    ghost->direction = DirPlusZ;
    ghost->eaten = 0;
    ghost->replanNow = 0;
    ghost->replanInterval = MathLib::Random(1000) + 2000;
    SetObjectHidden(ghost->scene, ghost->modelIndex, false);
}

void UpdateGhost(Ghost* ghost, int32_t stepMs) {
    if (ghost->gridZ == -1) PlaceGhostAtHome(ghost);

    // An eaten ghost neither moves nor touches while it waits. With 3000 ms and 20 ms steps, 150
    // updates count down and the 151st brings it home.
    if (ghost->eaten) {
        if (ghost->eatenTimer > 0) {
            ghost->eatenTimer = Sub32(ghost->eatenTimer, stepMs);
            return;
        }
        ghost->eaten = 0;
        PlaceGhostAtHome(ghost);
        // Must follow PlaceGhostAtHome, which clears the flag. It forces a new plan from the home
        // cell instead of continuing the route from where the ghost was eaten.
        ghost->replanNow = 1;
    }

    Player* player = ghost->player;
    PathFinder* pf = ghost->pathFinder;
    const bool power = player && player->powerTimer > 0;

    ghost->replanTimer = Add32(ghost->replanTimer, stepMs);
    if (ghost->replanTimer > ghost->replanInterval || ghost->replanNow) {
        ghost->replanTimer = 0;
        ghost->replanNow = 0;
        Plan(ghost);
        ghost->replanTimer = 0;
    }

    const int32_t speed = ghost->level ? ghost->level->speed : 0;
    // Integer division rounds down: a speed of 5 becomes 2 while the player has power.
    const int32_t step = power ? speed / 2 : speed;
    // At the end of a route the next update plans again without waiting for the timer.
    if (FollowPath(pf, ghost->number, &ghost->worldX, &ghost->worldZ, step) == PathAtEnd) ghost->replanNow = 1;

    ghost->gridX = WorldToGrid(ghost->worldX);
    ghost->gridZ = WorldToGrid(ghost->worldZ);

    // Each ghost holds its cell in the working map so the others plan
    // around it; a fixed wall stays blocked when the ghost leaves.
    if (ghost->gridX != ghost->prevGridX || ghost->gridZ != ghost->prevGridZ) {
        // The cell being left is freed before the new one is claimed. The previous cell starts as
        // (0, 0) in a zero-filled record, and the base map check keeps a fixed wall there blocked.
        if (pf && InMap(ghost->prevGridX, ghost->prevGridZ) && pf->baseBlocked[ghost->prevGridX][ghost->prevGridZ] == 0)
            SetBlocked(pf, ghost->prevGridX, ghost->prevGridZ, 0);
        SetBlocked(pf, ghost->gridX, ghost->gridZ, 1);
        if (ghost->gridX > ghost->prevGridX) {
            ghost->direction = DirPlusX;
            ghost->heading = kQuarterTurn;
        }
        if (ghost->gridX < ghost->prevGridX) {
            ghost->direction = DirMinusX;
            ghost->heading = 3 * kQuarterTurn;
        }
        // The z tests come after the x tests, so when both coordinates change in one step the z
        // direction wins.
        if (ghost->gridZ > ghost->prevGridZ) {
            ghost->direction = DirPlusZ;
            ghost->heading = 0;
        }
        if (ghost->gridZ < ghost->prevGridZ) {
            ghost->direction = DirMinusZ;
            ghost->heading = 2 * kQuarterTurn;
        }
    }

    PlaceObject(ghost->scene, ghost->modelIndex, ghost->worldX, ghost->worldY, ghost->worldZ);
    ghost->prevGridX = ghost->gridX;
    ghost->prevGridZ = ghost->gridZ;

    Object3D* object = SceneObject(ghost->scene, ghost->modelIndex);
    // The model's angle approaches the heading over several steps, while the heading itself
    // changes at once.
    if (object) object->angleY = EaseHeading(object->angleY, ghost->heading, 16000);

    // Only a ghost that was on screen in the last frame can touch.
    if (object && object->visible && player && Within(player->worldX, ghost->worldX, 50) &&
        Within(player->worldZ, ghost->worldZ, 50)) {
        if (player->powerTimer > 0) {
            PlayEffect(ghost->audio, ghost->eatenSound);
            ghost->eaten = 1;
            ghost->eatenTimer = kGhostEatenTime;
            object->hidden = 1;
            // The cell is freed here because the following updates return early during the wait
            // and would leave it blocked for the other ghosts.
            if (pf && InMap(ghost->gridX, ghost->gridZ) && pf->baseBlocked[ghost->gridX][ghost->gridZ] == 0)
                SetBlocked(pf, ghost->gridX, ghost->gridZ, 0);
            AddScore(player->scorePair, 300);
            player->chomping = 1;
        } else {
            // The sound is tied to the change from alive to dead, so further touches do not
            // restart it.
            if (player->alive == 1) PlayEffect(ghost->audio, ghost->caughtSound);
            player->alive = 0;
        }
    }

    if (ghost->ghosts) {
        for (int i = 0; i < kGhostCount; ++i) {
            const Ghost* other = ghost->ghosts[i];
            if (!other || other == ghost) continue;
            // Ghosts this close get a new plan on their next update. Each ghost sets only its own
            // flag.
            if (Within(other->worldX, ghost->worldX, 50) && Within(other->worldZ, ghost->worldZ, 50))
                ghost->replanNow = 1;
        }
    }

    // The weight climbs by 40 per update; on reaching 255 or more it drops to 1 and the frame pair
    // swaps, so the blend runs back the other way. From 1 it goes 41, 81 up to 241, and the
    // seventh update swaps.
    ghost->morphWeight += 40;
    if (ghost->morphWeight >= 255) {
        ghost->morphWeight = 1;
        ghost->morphPhase += 1;
        if (ghost->morphPhase > 1) ghost->morphPhase = 0;
    }
    if (ghost->morphPhase == 0)
        SafeBlendFrames(ghost->animation, ghost->morphWeight, 1, 2);
    else if (ghost->morphPhase == 1)
        SafeBlendFrames(ghost->animation, ghost->morphWeight, 2, 1);
}

// Frees what the ghost owns: the sounds and the animation record. The animation's contents must be
// destroyed before its memory is freed. The scene, player and path finder are only borrowed and
// stay untouched.
void ReleaseGhost(Ghost* ghost) {
    ReleaseEffect(ghost->audio, &ghost->caughtSound);
    ReleaseEffect(ghost->audio, &ghost->eatenSound);
    if (ghost->animation) {
        DestroyAnimatedObject(ghost->animation);
        TrackedFree(ghost->animation);
        ghost->animation = nullptr;
    }
}
