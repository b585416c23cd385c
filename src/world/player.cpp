/*
 * Moves the player over the cell grid, one game step per UpdatePlayer call, and handles turning,
 * eating and the chewing animation. The grid position names the cell being entered and changes as
 * soon as a move starts; the world position follows as the remaining distance is used up, and the
 * turn and eating tests all work from the grid position. CreatePlayer leaves the grid at -1, -1,
 * which makes the first update place the player, so the start cell must be set before that. The
 * scene, level and audio engine are borrowed, while the animation and the sounds are given back by
 * ReleasePlayer.
 */
#include "world/player.h"

#include "app/input.h"
#include "app/tracked_memory.h"
#include "engine3d/math_lib.h"
#include "engine3d/object3d.h"
#include "engine3d/scene.h"
#include "world/path_finder.h"
#include "world/world_common.h"

namespace {

// A non-zero wall value is what lets the player in, whatever the field's name suggests; a cell
// that CellAt does not supply counts as closed.
bool OpenForPlayer(const Player* player, int x, int z) {
    const GridCell* cell = CellAt(player->cells, x, z);
    return cell && cell->wall != 0;
}

// Looks from the grid cell, which during a move is the cell ahead, so a turn is judged for the
// place where it will take effect.
bool NeighbourOpen(const Player* player, int32_t direction) {
    int32_t nx, nz;
    StepInDirection(direction, player->gridX, player->gridZ, &nx, &nz);
    return OpenForPlayer(player, nx, nz);
}

int32_t Reverse(int32_t d) {
    switch (d) {
        case DirMinusZ: return DirPlusZ;
        case DirPlusZ: return DirMinusZ;
        case DirMinusX: return DirPlusX;
        case DirPlusX: return DirMinusX;
        default: return d;
    }
}

// Four right turns come full circle: -z, -x, +z, +x and back to -z. LeftOf is the exact inverse,
// and an unknown direction comes back unchanged.
int32_t RightOf(int32_t d) {
    switch (d) {
        case DirMinusZ: return DirMinusX;
        case DirPlusZ: return DirPlusX;
        case DirMinusX: return DirPlusZ;
        case DirPlusX: return DirMinusZ;
        default: return d;
    }
}

int32_t LeftOf(int32_t d) {
    switch (d) {
        case DirMinusZ: return DirPlusX;
        case DirPlusZ: return DirMinusX;
        case DirMinusX: return DirMinusZ;
        case DirPlusX: return DirPlusZ;
        default: return d;
    }
}

// Moves w by up to speed toward the centre, m being the distance left.
// Wrapping sums keep odd speeds or restored positions defined.
void MoveAxis(int32_t* w, int32_t* m, int32_t speed) {
    const int32_t minusSpeed = Sub32(0, speed);
    if (*m > 0) {
        // The last step is cut to what is left, so the move ends exactly on the centre: 100 at
        // speed 30 goes 30, 30, 30, 10.
        if (*m >= speed) {
            *w = Add32(*w, speed);
            *m = Sub32(*m, speed);
        } else {
            *w = Add32(*w, *m);
            *m = 0;
        }
    } else if (*m < 0) {
        // Negated in 64 bits, because the lowest int32 has no positive counterpart.
        if (static_cast<int64_t>(*m) <= -static_cast<int64_t>(speed)) {
            *w = Add32(*w, minusSpeed);
            *m = Add32(*m, speed);
        } else {
            *w = Add32(*w, *m);
            *m = 0;
        }
    }
}

// Sets only the wanted heading; the model's angle is brought round in UpdatePlayer.
void Turn(Player* player, int32_t direction) {
    player->direction = direction;
    player->heading = HeadingOfDirection(direction);
}

}  // namespace

void CreatePlayer(Player* player, int32_t context, int32_t* scorePair, Scene3D* scene, Level* level,
                  PathFinder* pathFinder, AudioEngine* audio) {
    // The pair -1, -1 is the mark UpdatePlayer tests for. The world position of -50 below is the
    // centre GridToWorld gives for cell -1.
    player->gridX = player->gridZ = -1;
    player->moveLeftX = player->moveLeftZ = 0;
    player->worldX = -50;
    player->worldY = kPlayerWorldY;
    player->worldZ = -50;
    player->heading = 0;
    player->turnAroundLatch = player->turnRightLatch = player->turnLeftLatch = 0;
    player->alive = 1;
    player->morphWeight = 0;
    player->chomping = 0;
    player->direction = DirPlusZ;
    player->level = level;
    player->cells = level ? level->cells : nullptr;
    player->scene = scene;
    player->audio = audio;
    player->pathFinder = pathFinder;
    player->scorePair = scorePair;
    player->context = context;

    player->modelIndex = scene ? LoadObject(scene, "plimbo_f1.tdo", true, 2) : -1;
    player->animation = static_cast<AnimatedObject*>(TrackedAllocZeroed(sizeof(AnimatedObject)));
    if (player->animation) {
        InitAnimatedObject(player->animation, scene);
        if (Object3D* base = SceneObject(scene, player->modelIndex)) {
            SetBaseObject(player->animation, base);
            // The order matters because frames are later chosen by number: UpdatePlayer blends 1
            // and 2, and the melting uses 1 and 3.
            AddFrame(player->animation, "plimbo_f1.tdo");
            AddFrame(player->animation, "plimbo_f2.tdo");
            AddFrame(player->animation, "plimbo_melted.tdo");
        } else if (scene) {
            // The scene loads silently; the first frame's file then tells why
            // ("Error opening file ..."). Without a base the later frames
            // have nothing to be checked against and are not read.
            AddFrame(player->animation, "plimbo_f1.tdo");
        }
    }
    player->biteSound = LoadEffect(audio, "bite.wav", "Error loading bite.wav");
    player->bigBallSound = LoadEffect(audio, "eatbigball.wav", "Error loading eatbigball.wav");
    player->turnAroundSound = LoadEffect(audio, "goback.wav", "Error loading goback.wav");
    player->extraLifeSound = LoadEffect(audio, "Health.wav", "Error loading Health.wav");
}

// Also usable for a restart within a level: the ball count, power timer, key latches and chewing
// state keep their values. Clearing the remaining distance lets the next update start a move from
// the centre.
void PlacePlayerAtStart(Player* player) {
    player->gridX = player->startX;
    player->gridZ = player->startZ;
    player->worldX = GridToWorld(player->gridX);
    player->worldZ = GridToWorld(player->gridZ);
    player->worldY = kPlayerWorldY;
    if (Object3D* object = SceneObject(player->scene, player->modelIndex)) {
        SetObjectPosition(player->scene, player->modelIndex, player->worldX, player->worldY, player->worldZ);
        object->angleY = 0;
    }
    SafeShowFrame(player->animation, 1);
    player->heading = 0;
    player->direction = DirPlusZ;
    player->alive = 1;
    player->moveLeftX = player->moveLeftZ = 0;
}

void UpdatePlayer(Player* player) {
    if (player->gridX == -1 && player->gridZ == -1) PlacePlayerAtStart(player);
    // Without a level the speed is 0, and a move that has started makes no progress.
    const int32_t speed = player->level ? player->level->speed : 0;

    // Start the next cell-to-cell move when standing on a centre.
    if (player->moveLeftX == 0 && player->moveLeftZ == 0 && NeighbourOpen(player, player->direction)) {
        int32_t nx, nz;
        StepInDirection(player->direction, player->gridX, player->gridZ, &nx, &nz);
        // The cell is taken over before the body gets there, so eating and turning refer to it
        // from this step on.
        player->gridX = nx;
        player->gridZ = nz;
        // A step changes one axis only, so only that distance is set: from x 350 into cell 4,
        // whose centre is 450, it is 100.
        if (player->direction == DirMinusZ || player->direction == DirPlusZ)
            player->moveLeftZ = Sub32(GridToWorld(nz), player->worldZ);
        else
            player->moveLeftX = Sub32(GridToWorld(nx), player->worldX);
    }

    // A turn made on the way does not touch the remaining distance, so the player first reaches
    // the centre and leaves it in the new direction, without cutting corners.
    MoveAxis(&player->worldX, &player->moveLeftX, speed);
    MoveAxis(&player->worldZ, &player->moveLeftZ, speed);
    PlaceObject(player->scene, player->modelIndex, player->worldX, kPlayerWorldY, player->worldZ);

    // Each turn key acts once per press; a refused turn keeps retrying while
    // the key is held (turn-around sounds even when it is refused).
    if (gInput.turnAround.previous == 0) player->turnAroundLatch = 0;
    if (gInput.turnAround.current == 1 && !player->turnAroundLatch) {
        PlayEffect(player->audio, player->turnAroundSound);
        // Between cells 3 and 4, heading for 4, this tests cell 3; the player still reaches the
        // centre of 4 before going back.
        if (NeighbourOpen(player, Reverse(player->direction))) {
            Turn(player, Reverse(player->direction));
            player->turnAroundLatch = 1;
        }
    }
    if (gInput.turnRight.previous == 0) player->turnRightLatch = 0;
    // Uses the direction as the turn-around above may just have left it, so both keys can act in
    // the same step.
    if (gInput.turnRight.current == 1 && !player->turnRightLatch &&
        NeighbourOpen(player, RightOf(player->direction))) {
        Turn(player, RightOf(player->direction));
        player->turnRightLatch = 1;
    }
    if (gInput.turnLeft.previous == 0) player->turnLeftLatch = 0;
    if (gInput.turnLeft.current == 1 && !player->turnLeftLatch &&
        NeighbourOpen(player, LeftOf(player->direction))) {
        Turn(player, LeftOf(player->direction));
        player->turnLeftLatch = 1;
    }

    // Movement already follows the new direction; only the drawn angle goes through EaseHeading.
    if (Object3D* object = SceneObject(player->scene, player->modelIndex))
        object->angleY = EaseHeading(object->angleY, player->heading, 24000);

    // The ball is eaten as soon as the move into its cell starts.
    if (GridInside(player->gridX, player->gridZ)) {
        // Cells are stored row by row in z, unlike the path finder's maps, which are indexed
        // [x][z].
        GridCell& cell = player->cells[player->gridZ * kGridSize + player->gridX];
        if (cell.content == ContentSmallBall) {
            // Clearing the content makes the ball count once, even though the player stays in this
            // cell for several steps. Its object is hidden, not removed.
            cell.content = ContentNone;
            SetObjectHidden(player->scene, cell.objectIndex, true);
            player->smallBalls -= 1;
            AddScore(player->scorePair, 10);
            PlayEffect(player->audio, player->biteSound);
        } else if (cell.content == ContentBigBall) {
            cell.content = ContentNone;
            SetObjectHidden(player->scene, cell.objectIndex, true);
            AddScore(player->scorePair, 400);
            // Restarts the full time instead of adding to what is left, so a second big ball does
            // not stack.
            player->powerTimer = kPowerTime;
            PlayEffect(player->audio, player->bigBallSound);
        }
    }

    int32_t ax, az;
    StepInDirection(player->direction, player->gridX, player->gridZ, &ax, &az);
    if (const GridCell* ahead = CellAt(player->cells, ax, az)) {
        // Only sets the flag, so a chew that has begun runs to its end even when no further ball
        // lies ahead.
        if (ahead->content == ContentSmallBall || ahead->content == ContentBigBall) player->chomping = 1;
    }
    if (player->chomping) {
        // From 0 the weight goes 60, 120, 180, 240, and the fifth step reaches 300, which resets
        // it to 1 and ends the chew. A ball still ahead starts the next one in the following step.
        player->morphWeight += 60;
        if (player->morphWeight >= 255) {
            player->morphWeight = 1;
            player->chomping = 0;
        }
        SafeBlendFrames(player->animation, player->morphWeight, 1, 2);
    }
}

// Needs the audio engine still in place for the effects. The model itself is left to the scene,
// and the animation's contents are destroyed before the block that holds them is freed.
void ReleasePlayer(Player* player) {
    if (player->animation) {
        DestroyAnimatedObject(player->animation);
        TrackedFree(player->animation);
        player->animation = nullptr;
    }
    ReleaseEffect(player->audio, &player->biteSound);
    ReleaseEffect(player->audio, &player->bigBallSound);
    ReleaseEffect(player->audio, &player->turnAroundSound);
    ReleaseEffect(player->audio, &player->extraLifeSound);
}

void BlendPlayerFrames(Player* player, int32_t weight, int frame1, int frame2) {
    SafeBlendFrames(player->animation, weight, frame1, frame2);
}
