// A* search over the level grid and the walking of stored paths.
#include "world/path_finder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/diagnostics.h"
#include "app/tracked_memory.h"

namespace {

// Searches use cells 0 to 39 only, although the maps have kMapSize (41) rows, so row and column 40
// can be marked blocked but are never part of a route.
constexpr int kCells = 40;

// The difference is taken in 64 bits, so two coordinates at opposite ends of the int32 range
// cannot overflow.
int64_t Dist(int32_t a, int32_t b) {
    int64_t d = static_cast<int64_t>(a) - b;
    return d < 0 ? -d : d;
}

bool InGrid(int x, int z) { return x >= 0 && x < kCells && z >= 0 && z < kCells; }

bool ValidSlot(int slot) { return slot >= 0 && slot < kPathSlots; }

}  // namespace

// Expects a zero-filled struct, since closedValue is not set here and the release code tells
// obtained arrays by non-null pointers. On failure it returns at once with ready still 0; what was
// already obtained stays in the struct for ReleasePathFinder to free.
bool PathFinder_Initialize(PathFinder* pf, int32_t context, MathLib* tables) {
    pf->context = context;
    pf->tables = tables;
    pf->ready = 0;
    for (int s = 0; s < kPathSlots; ++s) {
        // One element is only a placeholder: a pathLength of 0 keeps it from being read, and
        // FindPath resizes it with realloc. That is why the banks come from malloc and not from
        // the tracked allocator.
        pf->pathBank[s] = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
        if (!pf->pathBank[s]) {
            ReportError("PathFinder_Initialize - No memory.");
            return false;
        }
    }
    int32_t** lists[] = {&pf->openList, &pf->openX, &pf->openZ, &pf->fCost, &pf->hCost};
    for (int32_t** list : lists) {
        *list = static_cast<int32_t*>(TrackedAllocZeroed(kOpenListSize * sizeof(int32_t)));
        if (!*list) {
            ReportError("PathFinder_Initialize - No memory.");
            return false;
        }
    }
    for (int row = 0; row < kMapSize; ++row) {
        pf->whichList[row] = static_cast<int32_t*>(TrackedAllocZeroed(kMapSize * sizeof(int32_t)));
        pf->parentX[row] = static_cast<int32_t*>(TrackedAllocZeroed(kMapSize * sizeof(int32_t)));
        pf->parentZ[row] = static_cast<int32_t*>(TrackedAllocZeroed(kMapSize * sizeof(int32_t)));
        pf->gCost[row] = static_cast<int32_t*>(TrackedAllocZeroed(kMapSize * sizeof(int32_t)));
        pf->blocked[row] = static_cast<uint8_t*>(TrackedAllocZeroed(kMapSize));
        if (!pf->whichList[row] || !pf->parentX[row] || !pf->parentZ[row] || !pf->gCost[row] ||
            !pf->blocked[row]) {
            ReportError("PathFinder_Initialize - No memory.");
            return false;
        }
    }
    pf->ready = 1;
    return true;
}

// Copes with a half-finished initialization and with a second call, because null pointers are
// skipped and each pointer is cleared after freeing. With ready back at 0, FindPath finds nothing
// and IsBlocked answers true.
void ReleasePathFinder(PathFinder* pf) {
    for (int s = 0; s < kPathSlots; ++s) {
        std::free(pf->pathBank[s]);
        pf->pathBank[s] = nullptr;
        pf->pathLength[s] = 0;
        pf->pathLocation[s] = 0;
        pf->pathStatus[s] = 0;
    }
    int32_t** lists[] = {&pf->openList, &pf->openX, &pf->openZ, &pf->fCost, &pf->hCost};
    for (int32_t** list : lists) {
        if (*list) TrackedFree(*list);
        *list = nullptr;
    }
    for (int row = 0; row < kMapSize; ++row) {
        if (pf->whichList[row]) TrackedFree(pf->whichList[row]);
        if (pf->parentX[row]) TrackedFree(pf->parentX[row]);
        if (pf->parentZ[row]) TrackedFree(pf->parentZ[row]);
        if (pf->gCost[row]) TrackedFree(pf->gCost[row]);
        if (pf->blocked[row]) TrackedFree(pf->blocked[row]);
        pf->whichList[row] = pf->parentX[row] = pf->parentZ[row] = pf->gCost[row] = nullptr;
        pf->blocked[row] = nullptr;
    }
    pf->ready = 0;
}

int32_t WorldToGrid(int32_t w) {
    // Single precision on purpose: the rounding is part of which cell a
    // position belongs to.
    const float f = static_cast<float>(w) * 0.01f;
    // The conversion truncates and the fraction then decides. A cell's centre is the last position
    // that belongs to it: 150 gives 1.5, whose fraction is not above 0.5, so cell 1, while 151
    // gives cell 2.
    int32_t i = static_cast<int32_t>(f);
    float frac = f - static_cast<float>(i);
    if (std::fabs(frac) > 0.5f) return i + 1;
    return i;
}

void SetBlocked(PathFinder* pf, int x, int z, uint8_t value) {
    if (!pf || !pf->ready || x < 0 || x >= kMapSize || z < 0 || z >= kMapSize) return;
    pf->blocked[x][z] = value;
}

bool IsBlocked(const PathFinder* pf, int x, int z) {
    if (!pf || !pf->ready || x < 0 || x >= kMapSize || z < 0 || z >= kMapSize) return true;
    // Only the value 1 blocks; any other value stored by SetBlocked leaves the cell passable.
    return pf->blocked[x][z] == 1;
}

// The bank holds x, z pairs, so n = 2 reads element 2 here and element 3 in WaypointZ. The 0
// returned for a bad slot or n cannot be mistaken for a stored cell, because centres start at 50.
int32_t WaypointX(const PathFinder* pf, int slot, int n) {
    if (!pf || !ValidSlot(slot) || n < 1 || n > pf->pathLength[slot] || !pf->pathBank[slot]) return 0;
    return GridToWorld(pf->pathBank[slot][2 * (n - 1)]);
}

int32_t WaypointZ(const PathFinder* pf, int slot, int n) {
    if (!pf || !ValidSlot(slot) || n < 1 || n > pf->pathLength[slot] || !pf->pathBank[slot]) return 0;
    return GridToWorld(pf->pathBank[slot][2 * (n - 1) + 1]);
}

// Brings the slot's waypoint up to date for a follower at (cx, cz), advancing by at most one cell
// per call. Without a found path the waypoint becomes the follower's own position, so it stays
// where it is.
void ReadPath(PathFinder* pf, int slot, int32_t cx, int32_t cz, int32_t closeness) {
    if (!pf || !ValidSlot(slot)) return;
    if (pf->pathStatus[slot] != PathFound) {
        pf->waypointX[slot] = cx;
        pf->waypointZ[slot] = cz;
        return;
    }
    int32_t& location = pf->pathLocation[slot];
    const int32_t length = pf->pathLength[slot];
    if (location < length) {
        // Location 0 means the walk has not begun, so the first waypoint is taken without a
        // distance test. Later ones need both axes nearer than closeness; a closeness of 1
        // therefore asks for an exact match.
        if (location == 0 ||
            (Dist(cx, pf->waypointX[slot]) < closeness && Dist(cz, pf->waypointZ[slot]) < closeness)) {
            ++location;
        }
    }
    pf->waypointX[slot] = WaypointX(pf, slot, location);
    pf->waypointZ[slot] = WaypointZ(pf, slot, location);
    if (location == length && Dist(cx, pf->waypointX[slot]) < closeness &&
        Dist(cz, pf->waypointZ[slot]) < closeness) {
        // Clearing the status ends the path: the next call takes the branch for slots without a
        // path and hands back the follower's own position.
        pf->pathStatus[slot] = 0;
    }
}

// The step size doubles as the closeness for ReadPath, so the next waypoint is taken once the
// follower is less than one step away on both axes.
int FollowPath(PathFinder* pf, int slot, int32_t* wx, int32_t* wz, int32_t step) {
    if (!pf || !ValidSlot(slot)) return PathAtEnd;
    ReadPath(pf, slot, *wx, *wz, step);
    const int32_t tx = pf->waypointX[slot];
    const int32_t tz = pf->waypointZ[slot];
    // Two tests one after the other: past the waypoint by less than a step
    // on the + side stays put, so followers ride slightly off the centres.
    auto move = [step](int32_t& w, int32_t target) {
        // With step 5 and target 100, 103 goes to 98 and straight back to 103, while 97 goes to
        // 102. The unsigned sums wrap instead of overflowing.
        if (w > target) w = static_cast<int32_t>(static_cast<uint32_t>(w) - static_cast<uint32_t>(step));
        if (w < target) w = static_cast<int32_t>(static_cast<uint32_t>(w) + static_cast<uint32_t>(step));
    };
    move(*wx, tx);
    move(*wz, tz);
    // PathAtEnd says that the last waypoint is the current one, not that it has been reached. Only
    // there is the position snapped onto the centre, which lets the next ReadPath end the path.
    if (pf->pathLocation[slot] != pf->pathLength[slot]) return PathUnderWay;
    if (Dist(*wx, tx) < step) *wx = tx;
    if (Dist(*wz, tz) < step) *wz = tz;
    return PathAtEnd;
}

// Runs A* from the start cell to the target cell and stores the route in the slot's bank, without
// the start and with the target last. The heap orders item ids by fCost; cost, parent and open or
// closed mark are kept per cell.
int FindPath(PathFinder* pf, int slot, int32_t startWX, int32_t startWZ, int32_t targetWX, int32_t targetWZ) {
    if (!pf || !pf->ready || !ValidSlot(slot)) return PathNone;
    const int sx = WorldToGrid(startWX), sz = WorldToGrid(startWZ);
    const int tx = WorldToGrid(targetWX), tz = WorldToGrid(targetWZ);

    // No search runs within a single cell; the slot keeps its path, and the answer only tells
    // whether a walk along it has begun.
    if (sx == tx && sz == tz) return pf->pathLocation[slot] > 0 ? PathFound : PathNone;
    // Must come before the blocked map is indexed with the target. The start cell is not tested
    // for being blocked, so a follower standing on such a cell can still search a way out.
    if (!InGrid(sx, sz) || !InGrid(tx, tz)) return PathNone;
    if (pf->blocked[tx][tz] == 1) {
        pf->waypointX[slot] = startWX;
        pf->waypointZ[slot] = startWZ;
        pf->pathStatus[slot] = PathNone;
        return PathNone;
    }

    // Each search marks cells with its own pair of values (2 and 1, then 4 and 3), so older marks
    // count as unvisited and the map needs no clearing. Only after the counter passes 1000000 is
    // it wiped and restarted, below any later pair.
    if (pf->closedValue > 1000000) {
        for (int x = 0; x < kCells; ++x) std::memset(pf->whichList[x], 0, kCells * sizeof(int32_t));
        pf->closedValue = 10;
    }
    pf->closedValue += 2;
    const int32_t closedValue = pf->closedValue;
    const int32_t openValue = closedValue - 1;
    // Emptied before anything can fail, so a failed search leaves no old route. The status is kept
    // for the ReadPath call at the end.
    pf->pathLength[slot] = 0;
    pf->pathLocation[slot] = 0;
    pf->gCost[sx][sz] = 0;

    int32_t* heap = pf->openList;
    auto F = [pf, heap](int k) { return pf->fCost[heap[k]]; };
    auto fail = [pf, slot]() {
        pf->pathStatus[slot] = PathNone;
        return static_cast<int>(PathNone);
    };

    int n = 1;
    heap[1] = 1;
    pf->openX[1] = sx;
    pf->openZ[1] = sz;
    // The first neighbour gets id 1 again and overwrites the start's entry. That works because the
    // start has left the heap by then and its cell was copied to px and pz.
    int newId = 0;

    for (;;) {
        if (n == 0) return fail();

        const int id = heap[1];
        const int px = pf->openX[id], pz = pf->openZ[id];
        if (!InGrid(px, pz)) return fail();
        pf->whichList[px][pz] = closedValue;
        // The last heap item replaces the removed root and sinks below the cheaper child until
        // neither child costs the same or less.
        --n;
        heap[1] = heap[n + 1];
        for (int v = 1;;) {
            const int u = v;
            if (2 * u + 1 <= n) {
                if (F(u) >= F(2 * u)) v = 2 * u;
                if (F(v) >= F(2 * u + 1)) v = 2 * u + 1;
            } else if (2 * u <= n) {
                if (F(u) >= F(2 * u)) v = 2 * u;
            }
            if (u == v) break;
            std::swap(heap[u], heap[v]);
        }

        for (int b = pz - 1; b <= pz + 1; ++b) {
            for (int a = px - 1; a <= px + 1; ++a) {
                if (!InGrid(a, b)) continue;
                if (pf->whichList[a][b] == closedValue) continue;
                if (pf->blocked[a][b] == 1) continue;
                // No cutting past a blocked corner on a diagonal step.
                if (a == px - 1 && b == pz - 1 && (pf->blocked[px - 1][pz] == 1 || pf->blocked[px][pz - 1] == 1))
                    continue;
                if (a == px - 1 && b == pz + 1 && (pf->blocked[px][pz + 1] == 1 || pf->blocked[px - 1][pz] == 1))
                    continue;
                if (a == px + 1 && b == pz - 1 && (pf->blocked[px][pz - 1] == 1 || pf->blocked[px + 1][pz] == 1))
                    continue;
                if (a == px + 1 && b == pz + 1 && (pf->blocked[px + 1][pz] == 1 || pf->blocked[px][pz + 1] == 1))
                    continue;
                const int32_t added = (a != px && b != pz) ? 14 : 10;

                if (pf->whichList[a][b] != openValue) {
                    int m = n + 1;
                    ++newId;
                    // A cell is opened at most once per search, so 40 × 40 cells need at most 1599
                    // ids; the test keeps the arrays in bounds should the sizes change.
                    if (m >= kOpenListSize || newId >= kOpenListSize) return fail();
                    heap[m] = newId;
                    pf->openX[newId] = a;
                    pf->openZ[newId] = b;
                    pf->gCost[a][b] = pf->gCost[px][pz] + added;
                    // From (3, 4) to (6, 2) the estimate is 10 * (3 + 2) = 50. It can exceed the
                    // real cost, as a diagonal neighbour costs 14 but is estimated at 20, so the
                    // route found need not be the cheapest.
                    pf->hCost[newId] = 10 * (std::abs(a - tx) + std::abs(b - tz));
                    pf->fCost[newId] = pf->gCost[a][b] + pf->hCost[newId];
                    pf->parentX[a][b] = px;
                    pf->parentZ[a][b] = pz;
                    // Equal costs also move up, so among equals the newest item is expanded first.
                    while (m != 1 && F(m) <= F(m / 2)) {
                        std::swap(heap[m], heap[m / 2]);
                        m /= 2;
                    }
                    ++n;
                    pf->whichList[a][b] = openValue;
                } else {
                    const int32_t g = pf->gCost[px][pz] + added;
                    // The cell is already open but cheaper through this parent. Its id has to be
                    // searched for by coordinates, and since the cost only falls, moving the item
                    // up is enough to restore the heap.
                    if (g < pf->gCost[a][b]) {
                        pf->parentX[a][b] = px;
                        pf->parentZ[a][b] = pz;
                        pf->gCost[a][b] = g;
                        for (int k = 1; k <= n; ++k) {
                            const int item = heap[k];
                            if (pf->openX[item] == a && pf->openZ[item] == b) {
                                pf->fCost[item] = g + pf->hCost[item];
                                while (k != 1 && F(k) < F(k / 2)) {
                                    std::swap(heap[k], heap[k / 2]);
                                    k /= 2;
                                }
                                break;
                            }
                        }
                    }
                }
            }
        }

        // The search stops once the target is opened, not when it is closed; its parent is set by
        // then, which is all the walk back needs.
        if (pf->whichList[tx][tz] == openValue) break;
    }

    // Walk back from the target to count the cells; a route longer than the
    // bank's limit counts as no route at all.
    int length = 0;
    for (int x = tx, z = tz; x != sx || z != sz;) {
        if (++length > kMaxPathCells) return fail();
        const int nx = pf->parentX[x][z], nz = pf->parentZ[x][z];
        if (!InGrid(nx, nz)) return fail();
        x = nx;
        z = nz;
    }
    // The length is at least 1 here, as start and target differ. If realloc fails, the old block
    // still belongs to the slot and pathLength is still 0.
    int32_t* bank = static_cast<int32_t*>(std::realloc(pf->pathBank[slot], 2 * sizeof(int32_t) * length));
    if (!bank) return fail();
    pf->pathBank[slot] = bank;
    pf->pathLength[slot] = length;
    // Filled from the end because the parents lead backwards: with two cells the target goes to
    // elements 2 and 3, the first step to 0 and 1.
    int p = 2 * length;
    for (int x = tx, z = tz; x != sx || z != sz;) {
        p -= 2;
        bank[p] = x;
        bank[p + 1] = z;
        const int nx = pf->parentX[x][z], nz = pf->parentZ[x][z];
        x = nx;
        z = nz;
    }

    // Runs with the slot's status from before this search: a follower that
    // was under way takes its first waypoint at once.
    ReadPath(pf, slot, startWX, startWZ, 1);
    // Set only after ReadPath. For a slot that had no path, that call left the location at 0, so
    // the follower's next ReadPath takes the first waypoint.
    pf->pathStatus[slot] = PathFound;
    return PathFound;
}
