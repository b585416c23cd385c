/*
 * Plays the game by looking at the maze once per step and turning the wanted direction into held
 * keys. AutoplayTick is the entry: it starts a game from the menu, and during play asks
 * ChooseDirection for a move, which runs breadth-first searches in order of priority. The move is
 * translated into a turn relative to the player's heading and passed to Hold, which presses and
 * releases keys through SetKey. The bot struct carries the held key and the cached choice between
 * calls, so the same one must be passed each time, with step counts that do not go back.
 */
#include "autoplay.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "app/input.h"
#include "engine3d/scene.h"
#include "game/game.h"
#include "platform/headless.h"
#include "world/fruit.h"
#include "world/ghost.h"
#include "world/path_finder.h"
#include "world/player.h"
#include "world/world_common.h"

namespace {

// The order breaks ties: of two goals equally far away, the one whose first move stands earlier
// here is found first.
constexpr int kDirs[4] = {DirMinusZ, DirPlusZ, DirMinusX, DirPlusX};

int Reverse(int d) {
    switch (d) {
        case DirMinusZ: return DirPlusZ;
        case DirPlusZ: return DirMinusZ;
        case DirMinusX: return DirPlusX;
        case DirPlusX: return DirMinusX;
        default: return d;
    }
}

// As seen by the player moving in direction d (the maze is seen from behind).
int RightOf(int d) {
    // Applied four times this comes back to the start: minus Z, minus X, plus Z, plus X. LeftOf
    // depends on that, since it is the reverse of right. An unknown direction comes back
    // unchanged.
    switch (d) {
        case DirMinusZ: return DirMinusX;
        case DirPlusZ: return DirPlusX;
        case DirMinusX: return DirPlusZ;
        case DirPlusX: return DirMinusZ;
        default: return d;
    }
}
int LeftOf(int d) { return Reverse(RightOf(d)); }

// A non-zero wall value means the cell can be entered. The bounds test must come first, because it
// guards the array index.
bool Walkable(const Game* g, int x, int z) { return GridInside(x, z) && g->level.cells[z * kGridSize + x].wall != 0; }

struct Cell {
    int x, z;
};

Cell GridOfWorld(int32_t wx, int32_t wz) { return Cell{WorldToGrid(wx), WorldToGrid(wz)}; }

// Power counts as gone once the timer is down to 1500, so ghosts are avoided again before it
// reaches zero.
bool Powered(const Game* g) { return g->player->powerTimer > 1500; }

bool FruitShown(const Game* g) {
    const Fruit* f = g->fruit;
    // The model index is checked against the scene before it is used, since the fruit may have no
    // model.
    if (f == nullptr || f->modelIndex < 0 || g->scene == nullptr || f->modelIndex >= g->scene->objectCount) return false;
    const Object3D* o = g->scene->objects[f->modelIndex];
    return o != nullptr && !o->hidden;
}

// Breadth-first search from (sx, sz); returns the first move toward the
// nearest cell `goal` accepts, or 0. Cells in `danger` are avoided.
template <typename Goal>
int FirstMoveToward(const Game* g, Cell start, const std::array<uint8_t, kGridCells>& danger, int forbidFirst,
                    Goal goal, int* distance) {
    std::array<int16_t, kGridCells> firstMove;
    std::array<int16_t, kGridCells> dist;
    // A distance of -1 marks a cell not yet reached. When the search fails, the caller's distance
    // is left untouched, so it must look at the returned move first.
    firstMove.fill(0);
    dist.fill(-1);
    // Each cell joins the queue at most once (its distance is set first).
    std::array<Cell, kGridCells> queue;
    size_t head = 0, tail = 0;
    dist[start.z * kGridSize + start.x] = 0;
    queue[tail++] = start;
    while (head < tail) {
        Cell c = queue[head++];
        int ci = c.z * kGridSize + c.x;
        // The start cell is never accepted as a goal, because there is no first move that leads to
        // it.
        if (dist[ci] > 0 && goal(c.x, c.z)) {
            *distance = dist[ci];
            return firstMove[ci];
        }
        for (int d : kDirs) {
            // The barred direction applies only to the step out of the start cell; passing 0 bars
            // nothing.
            if (dist[ci] == 0 && d == forbidFirst) continue;
            int32_t nx, nz;
            StepInDirection(d, c.x, c.z, &nx, &nz);
            if (!Walkable(g, nx, nz)) continue;
            int ni = nz * kGridSize + nx;
            if (dist[ni] >= 0 || danger[ni]) continue;
            dist[ni] = static_cast<int16_t>(dist[ci] + 1);
            // Cells next to the start store the direction taken, and cells further on inherit it.
            // A goal five steps away thus still yields the move to make now.
            firstMove[ni] = static_cast<int16_t>(dist[ci] == 0 ? d : firstMove[ci]);
            queue[tail++] = Cell{nx, nz};
        }
    }
    return 0;
}

// Tries goals in falling priority: ghosts while powered, a near fruit, a big ball when chased,
// then the nearest ball of either kind. A goal too far away falls through to the next. Returns 0
// when there is no move to suggest.
int ChooseDirection(const Game* g) {
    const Player* p = g->player;
    Cell here{p->gridX, p->gridZ};
    if (!GridInside(here.x, here.z)) return 0;
    bool powered = Powered(g);

    std::array<uint8_t, kGridCells> danger{};
    std::array<uint8_t, kGridCells> ghostAt{};
    // Stands for no ghost at all, far above the chase limit of 6.
    int nearestGhost = 1000;
    for (const Ghost* gh : g->ghosts) {
        if (gh == nullptr || gh->eaten) continue;
        Cell c = GridOfWorld(gh->worldX, gh->worldZ);
        if (!GridInside(c.x, c.z)) continue;
        ghostAt[c.z * kGridSize + c.x] = 1;
        if (GridInside(gh->gridX, gh->gridZ)) ghostAt[gh->gridZ * kGridSize + gh->gridX] = 1;
        // Counts cells across and down and ignores walls: a ghost 4 over and 2 down is at 6 and
        // counts as chasing, one at 4 and 3 does not.
        nearestGhost = std::min(nearestGhost, std::abs(c.x - here.x) + std::abs(c.z - here.z));
        if (powered) continue;
        // The block of nine cells around an unpowered player's ghost is closed to the search,
        // diagonals included. While powered nothing is marked, otherwise the search could not
        // reach a ghost.
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (GridInside(c.x + dx, c.z + dz)) danger[(c.z + dz) * kGridSize + c.x + dx] = 1;
            }
        }
        if (GridInside(gh->gridX, gh->gridZ)) danger[gh->gridZ * kGridSize + gh->gridX] = 1;
    }
    danger[here.z * kGridSize + here.x] = 0;

    int dist = 0;
    int move = 0;
    if (powered) {
        move = FirstMoveToward(g, here, danger, 0, [&](int x, int z) { return ghostAt[z * kGridSize + x] != 0; }, &dist);
        if (move != 0 && dist <= 12) return move;
    }
    if (FruitShown(g)) {
        Cell f = GridOfWorld(g->fruit->worldX, g->fruit->worldZ);
        move = FirstMoveToward(g, here, danger, 0, [&](int x, int z) { return x == f.x && z == f.z; }, &dist);
        if (move != 0 && dist <= 8) return move;
    }
    bool chased = !powered && nearestGhost <= 6;
    if (chased) {
        move = FirstMoveToward(
            g, here, danger, 0,
            [&](int x, int z) { return g->level.cells[z * kGridSize + x].content == ContentBigBall; }, &dist);
        if (move != 0 && dist <= 10) return move;
    }
    move = FirstMoveToward(g, here, danger, 0,
                           [&](int x, int z) {
                               int32_t c = g->level.cells[z * kGridSize + x].content;
                               return c == ContentSmallBall || c == ContentBigBall;
                           },
                           &dist);
    if (move != 0) return move;
    // Boxed in by danger: any open way but towards a ghost.
    for (int d : {p->direction, LeftOf(p->direction), RightOf(p->direction), Reverse(p->direction)}) {
        int32_t nx, nz;
        StepInDirection(d, here.x, here.z, &nx, &nz);
        // Here the cells around a ghost are allowed again and only the ghosts' own cells are
        // refused. Straight on is tried first and turning back last.
        if (Walkable(g, nx, nz) && !ghostAt[nz * kGridSize + nx]) return d;
    }
    return 0;
}

void SetKey(Autoplay* bot, int vk, bool down) {
    Headless_SetKey(vk, down);
    // Writes lines such as "120 key 37 down", the form ParseSimScript reads, stamped with the tick
    // AutoplayTick stored.
    if (bot->record != nullptr)
        *bot->record += std::to_string(bot->tick) + " key " + std::to_string(vk) + (down ? " down\n" : " up\n");
}

// Makes vk the one held key, with 0 for none. Changing keys takes at least two calls: if the old
// key is released at step 10, the new one goes down at the first call with step 11 or later. The
// caller therefore has to keep asking.
void Hold(Autoplay* bot, int vk, int64_t steps) {
    if (bot->heldVk == vk) return;
    if (bot->heldVk != 0) {
        SetKey(bot, bot->heldVk, false);
        bot->heldVk = 0;
        bot->releasedAtStep = steps;
    }
    // A key must be seen up for a whole step before the next press counts.
    if (vk != 0 && steps > bot->releasedAtStep) {
        SetKey(bot, vk, true);
        bot->heldVk = vk;
        bot->heldSinceStep = steps;
    }
}

}  // namespace

void AutoplayTick(Autoplay* bot, Game* g, int64_t steps, int64_t tick) {
    bot->tick = tick;
    if (g == nullptr) return;
    if (g->state == StateMenu) {
        // Start a game: the select key on the menu's first button.
        int vk = static_cast<int>(gKeyBindings.keys[BindMenuSelect]);
        if (vk <= 0 || vk > 255) return;
        // The key stays down until the step count has moved on, then is released, and can be
        // pressed again if the menu is still there.
        if (bot->heldVk == vk && steps > bot->heldSinceStep) Hold(bot, 0, steps);
        else if (bot->heldVk == 0) Hold(bot, vk, steps);
        return;
    }
    if (g->state != StatePlaying || g->phase != PhaseRunning || g->player == nullptr) {
        // Lets go of a turn key when play stops, so that it is not still down when play resumes.
        Hold(bot, 0, steps);
        return;
    }
    // The game only changes in its steps: between two of them the same
    // look at the maze gives the same answer.
    if (bot->choiceStep != steps || bot->choiceGame != g) {
        bot->choice = ChooseDirection(g);
        bot->choiceStep = steps;
        bot->choiceGame = g;
    }
    int want = bot->choice;
    int dir = g->player->direction;
    int binding = 0;
    // Already heading the right way means no key, which also releases the key of a turn just
    // completed. Otherwise the turn is relative: heading minus Z and wanting plus X is a left
    // turn.
    if (want == 0 || want == dir) binding = 0;
    else if (want == LeftOf(dir)) binding = BindLeft;
    else if (want == RightOf(dir)) binding = BindRight;
    else binding = BindTurnAround;
    int vk = binding != 0 ? static_cast<int>(gKeyBindings.keys[binding]) : 0;
    if (vk < 0 || vk > 255) vk = 0;
    // A turn that has been held for a step and taken is let go again.
    if (bot->heldVk != 0 && bot->heldVk == vk && steps > bot->heldSinceStep + 1 && want == bot->wantDirection &&
        dir == want) {
        vk = 0;
    }
    bot->wantDirection = want;
    Hold(bot, vk, steps);
}
