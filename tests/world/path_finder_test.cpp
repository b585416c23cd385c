// Route planning: cell conversion, the search's special cases, tie order,
// corner rule, path walking, and a cross-check on random grids.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "app/tracked_memory.h"
#include "world/path_finder.h"

namespace {

// A path finder over a grid given as rows of text ('#' blocked); cells
// outside the rows are blocked.
class PathFinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        live = TrackedLiveCount();
        pf = static_cast<PathFinder*>(TrackedAllocZeroed(sizeof(PathFinder)));
        ASSERT_TRUE(PathFinder_Initialize(pf, 0, nullptr));
    }
    void TearDown() override {
        ReleasePathFinder(pf);
        TrackedFree(pf);
        EXPECT_EQ(TrackedLiveCount(), live);
    }
    void Grid(const std::vector<std::string>& rows) {
        for (int z = 0; z < kMapSize; ++z)
            for (int x = 0; x < kMapSize; ++x) {
                const bool open = z < static_cast<int>(rows.size()) && x < static_cast<int>(rows[z].size()) &&
                                  rows[z][x] != '#';
                pf->baseBlocked[x][z] = pf->blocked[x][z] = open ? 0 : 1;
            }
    }
    void OpenAll() { Grid(std::vector<std::string>(40, std::string(40, '.'))); }
    int Find(int slot, int sx, int sz, int tx, int tz) {
        return FindPath(pf, slot, GridToWorld(sx), GridToWorld(sz), GridToWorld(tx), GridToWorld(tz));
    }
    std::vector<std::pair<int, int>> Path(int slot) {
        std::vector<std::pair<int, int>> cells;
        for (int i = 0; i < pf->pathLength[slot]; ++i)
            cells.emplace_back(pf->pathBank[slot][2 * i], pf->pathBank[slot][2 * i + 1]);
        return cells;
    }

    PathFinder* pf = nullptr;
    int live = 0;
};

using Cells = std::vector<std::pair<int, int>>;

TEST(WorldToGridTest, KnownValuesAndCeilingRule) {
    EXPECT_EQ(WorldToGrid(150), 1);
    EXPECT_EQ(WorldToGrid(151), 2);
    EXPECT_EQ(WorldToGrid(100), 1);
    EXPECT_EQ(WorldToGrid(249), 2);
    EXPECT_EQ(WorldToGrid(50), 0);
    EXPECT_EQ(WorldToGrid(3950), 39);
    for (int w = -49; w <= 4200; ++w) {
        const int expected = static_cast<int>(std::ceil((w - 50) / 100.0));
        ASSERT_EQ(WorldToGrid(w), expected) << "w = " << w;
    }
    EXPECT_EQ(GridToWorld(0), 50);
    EXPECT_EQ(GridToWorld(39), 3950);
}

TEST_F(PathFinderTest, SameCellDependsOnProgressAndSearchesNothing) {
    OpenAll();
    const int32_t closedBefore = pf->closedValue;
    EXPECT_EQ(FindPath(pf, 0, 510, 530, 540, 540), PathNone);
    pf->pathLocation[0] = 2;
    pf->pathLength[0] = 3;
    EXPECT_EQ(FindPath(pf, 0, 510, 530, 540, 540), PathFound);
    EXPECT_EQ(pf->closedValue, closedBefore);
    EXPECT_EQ(pf->pathLocation[0], 2);
    EXPECT_EQ(pf->pathLength[0], 3);
}

TEST_F(PathFinderTest, BlockedTargetGivesNoPathAndFollowerStays) {
    OpenAll();
    pf->blocked[5][5] = 1;
    EXPECT_EQ(FindPath(pf, 1, 250, 260, GridToWorld(5), GridToWorld(5)), PathNone);
    EXPECT_EQ(pf->pathStatus[1], PathNone);
    EXPECT_EQ(pf->waypointX[1], 250);
    EXPECT_EQ(pf->waypointZ[1], 260);
    int32_t wx = 250, wz = 260;
    FollowPath(pf, 1, &wx, &wz, 25);
    EXPECT_EQ(wx, 250);
    EXPECT_EQ(wz, 260);
    // Off the grid on either end: no path.
    EXPECT_EQ(FindPath(pf, 1, GridToWorld(2), GridToWorld(2), GridToWorld(40), GridToWorld(2)), PathNone);
    EXPECT_EQ(FindPath(pf, 1, -200, GridToWorld(2), GridToWorld(3), GridToWorld(2)), PathNone);
}

TEST_F(PathFinderTest, OneStepPathHoldsOnlyTheTarget) {
    OpenAll();
    ASSERT_EQ(Find(2, 7, 7, 8, 7), PathFound);
    EXPECT_EQ(pf->pathLength[2], 1);
    EXPECT_EQ(Path(2), (Cells{{8, 7}}));
    EXPECT_EQ(WaypointX(pf, 2, 1), 850);
    EXPECT_EQ(WaypointZ(pf, 2, 1), 750);
    EXPECT_EQ(pf->pathStatus[2], PathFound);
}

TEST_F(PathFinderTest, CornersAreNeverCut) {
    // A one-cell corridor with a bend: only straight steps.
    Grid({"#####",
          "#...#",
          "###.#",
          "###.#",
          "#####"});
    ASSERT_EQ(Find(0, 1, 1, 3, 3), PathFound);
    EXPECT_EQ(Path(0), (Cells{{2, 1}, {3, 1}, {3, 2}, {3, 3}}));
    // An open 2 × 2 room: one diagonal step.
    Grid({"####",
          "#..#",
          "#..#",
          "####"});
    ASSERT_EQ(Find(0, 1, 1, 2, 2), PathFound);
    EXPECT_EQ(Path(0), (Cells{{2, 2}}));
    // A follower on that path moves on both axes at once.
    int32_t wx = 150, wz = 150;
    EXPECT_EQ(FollowPath(pf, 0, &wx, &wz, 30), PathAtEnd);
    EXPECT_EQ(wx, 180);
    EXPECT_EQ(wz, 180);
}

TEST_F(PathFinderTest, TiesFollowTheHeapOrder) {
    // Around a pillar both sides cost the same; the insert's "less or
    // equal" lets the later neighbour (the + x side) go first.
    Grid({"...",
          ".#.",
          "..."});
    ASSERT_EQ(Find(0, 1, 0, 1, 2), PathFound);
    EXPECT_EQ(Path(0), (Cells{{2, 0}, {2, 1}, {2, 2}, {1, 2}}));
    // An open field: the diagonal first, then the straight step.
    OpenAll();
    ASSERT_EQ(Find(3, 0, 0, 2, 1), PathFound);
    EXPECT_EQ(Path(3), (Cells{{1, 1}, {2, 1}}));
}

TEST_F(PathFinderTest, UnreachableTargetAndOverlongRoutesGiveNoPath) {
    Grid({"..#..",
          "..#..",
          "..#.."});
    EXPECT_EQ(Find(0, 0, 0, 4, 0), PathNone);
    EXPECT_EQ(pf->pathStatus[0], PathNone);
    // A serpentine: every route from one end to the other is far longer
    // than the bank accepts; a shorter one still works.
    std::vector<std::string> rows;
    for (int z = 0; z < 40; ++z) {
        if (z % 2 == 0) {
            rows.push_back(std::string(40, '.'));
        } else {
            std::string wall(40, '#');
            wall[(z / 2) % 2 == 0 ? 39 : 0] = '.';
            rows.push_back(wall);
        }
    }
    Grid(rows);
    EXPECT_EQ(Find(0, 0, 0, 0, 38), PathNone);
    EXPECT_EQ(pf->pathStatus[0], PathNone);
    EXPECT_EQ(pf->pathLength[0], 0);
    ASSERT_EQ(Find(0, 0, 0, 0, 2), PathFound);
    EXPECT_EQ(pf->pathLength[0], 80);
}

TEST_F(PathFinderTest, MarkerWrapClearsTheLists) {
    OpenAll();
    pf->closedValue = 1000001;
    ASSERT_EQ(Find(0, 3, 3, 6, 3), PathFound);
    EXPECT_EQ(pf->closedValue, 12);
    EXPECT_EQ(Path(0), (Cells{{4, 3}, {5, 3}, {6, 3}}));
}

TEST_F(PathFinderTest, FollowingWalksEveryWaypointAndEndsOnTheCentre) {
    OpenAll();
    ASSERT_EQ(Find(4, 0, 0, 2, 0), PathFound);
    int32_t wx = 50, wz = 50;
    std::vector<int32_t> xs;
    std::vector<int> results;
    for (int i = 0; i < 7; ++i) {
        results.push_back(FollowPath(pf, 4, &wx, &wz, 30));
        xs.push_back(wx);
        EXPECT_EQ(wz, 50);
    }
    EXPECT_EQ(xs, (std::vector<int32_t>{80, 110, 140, 170, 200, 250, 250}));
    EXPECT_EQ(results, (std::vector<int>{4, 4, 4, 3, 3, 3, 3}));
    EXPECT_EQ(pf->pathStatus[4], 0);
    // From the - side a follower ends up to one step past a waypoint and
    // stays there while it is not the last.
    ASSERT_EQ(Find(4, 0, 0, 3, 0), PathFound);
    wx = 45;
    FollowPath(pf, 4, &wx, &wz, 10);
    EXPECT_EQ(wx, 55);
}

// Reachability with the same moves: eight neighbours, no corner cutting.
bool Reachable(const PathFinder* pf, int sx, int sz, int tx, int tz) {
    std::vector<char> seen(40 * 40, 0);
    std::deque<std::pair<int, int>> queue{{sx, sz}};
    seen[sz * 40 + sx] = 1;
    auto free = [pf](int x, int z) { return x >= 0 && x < 40 && z >= 0 && z < 40 && pf->blocked[x][z] != 1; };
    while (!queue.empty()) {
        auto [x, z] = queue.front();
        queue.pop_front();
        if (x == tx && z == tz) return true;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx) {
                const int a = x + dx, b = z + dz;
                if (!free(a, b) || seen[b * 40 + a]) continue;
                if (dx != 0 && dz != 0 && (!free(x + dx, z) || !free(x, z + dz))) continue;
                seen[b * 40 + a] = 1;
                queue.emplace_back(a, b);
            }
    }
    return false;
}

TEST_F(PathFinderTest, RandomGridsGiveSoundPaths) {
    std::mt19937 rng(20240611);
    int found = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const int density = 10 + trial % 30;
        for (int z = 0; z < 40; ++z)
            for (int x = 0; x < 40; ++x) pf->blocked[x][z] = static_cast<int>(rng() % 100) < density ? 1 : 0;
        int sx, sz, tx, tz;
        do {
            sx = rng() % 40, sz = rng() % 40, tx = rng() % 40, tz = rng() % 40;
        } while (pf->blocked[sx][sz] || pf->blocked[tx][tz] || (sx == tx && sz == tz));
        const int result = Find(trial % 5, sx, sz, tx, tz);
        const int slot = trial % 5;
        if (result == PathNone) {
            // No path only when none exists or it is too long for the bank.
            if (Reachable(pf, sx, sz, tx, tz)) {
                EXPECT_EQ(pf->pathLength[slot], 0);
            }
            continue;
        }
        ASSERT_EQ(result, PathFound);
        ASSERT_TRUE(Reachable(pf, sx, sz, tx, tz));
        ++found;
        const Cells path = Path(slot);
        ASSERT_FALSE(path.empty());
        ASSERT_LE(path.size(), 200u);
        EXPECT_EQ(path.back(), std::make_pair(tx, tz));
        int px = sx, pz = sz;
        for (const auto& [x, z] : path) {
            const int dx = x - px, dz = z - pz;
            ASSERT_TRUE(std::abs(dx) <= 1 && std::abs(dz) <= 1 && (dx != 0 || dz != 0)) << "gap in path";
            ASSERT_EQ(pf->blocked[x][z], 0) << "path through a blocked cell";
            if (dx != 0 && dz != 0) {
                ASSERT_EQ(pf->blocked[px + dx][pz], 0) << "corner cut";
                ASSERT_EQ(pf->blocked[px][pz + dz], 0) << "corner cut";
            }
            px = x;
            pz = z;
        }
    }
    EXPECT_GT(found, 100);
}

}  // namespace
