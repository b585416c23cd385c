// The fruit: first appearance, being eaten and coming back, touching by the
// hidden flag alone, the bob and sway sequences; and the order in which the
// ghosts and the fruit draw from the shared random sequence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine3d/scene.h"
#include "world/world_common.h"
#include "world_fixture.h"

namespace {

// Steps a real fruit, and in the last test a ghost too, inside a WorldRig built from this small
// map, and compares the results with values worked out in the test. Rows are z and columns x, so
// the ghosts' home G is cell (4, 4). Each test seeds the global random generator before it builds
// its rig, which makes placements and waits repeatable. The last test goes further: it seeds again
// and repeats the expected draws one by one, so the order of calls there matters.
const std::vector<std::string> kField = {
    "##########",
    "#........#",
    "#.##..##.#",
    "#........#",
    "#...G....#",
    "#.##..##.#",
    "#........#",
    "##########",
};

bool Hidden(WorldRig& rig) { return rig.Obj(rig.fruit->modelIndex)->hidden != 0; }

// Steps the fruit until it shows; the elapsed time, or -1.
int RunUntilVisible(WorldRig& rig, int stepMs, int limitMs) {
    // The time is counted after each step, so a fruit shown by the first step returns stepMs, not
    // 0. stepMs must be positive or the loop cannot advance.
    for (int t = stepMs; t <= limitMs; t += stepMs) {
        UpdateFruit(rig.fruit, stepMs);
        if (!Hidden(rig)) return t;
    }
    return -1;
}

TEST(FruitTest, FirstAppearsAfterTwoToFifteenSecondsWithoutMovingBefore) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        MathLib::SeedRandom(seed);
        WorldRig rig(kField);
        // A step of no time lets the fruit choose its cell and interval without using up any of
        // the wait.
        UpdateFruit(rig.fruit, 0);
        ASSERT_TRUE(Hidden(rig));
        const int32_t interval = rig.fruit->replanInterval;
        EXPECT_GE(interval, 2000);
        EXPECT_LT(interval, 15000);
        EXPECT_EQ(rig.fruit->gridX, rig.fruit->placeX);
        // The chosen cell is open floor, where `wall` is expected to be non-zero.
        EXPECT_NE(rig.Cell(rig.fruit->placeX, rig.fruit->placeZ).wall, 0);
        const int32_t x = rig.fruit->worldX, z = rig.fruit->worldZ;
        int t = 0;
        while (Hidden(rig) && t < 20000) {
            EXPECT_EQ(rig.fruit->worldX, x);
            EXPECT_EQ(rig.fruit->worldZ, z);
            UpdateFruit(rig.fruit, 100);
            t += 100;
        }
        // It shows in the first step in which the timer passes the interval.
        EXPECT_EQ(t, (interval / 100 + 1) * 100);
    }
}

TEST(FruitTest, EatenForTenToTwentySecondsThenBackAtOnce) {
    MathLib::SeedRandom(11);
    WorldRig rig(kField);
    ASSERT_GT(RunUntilVisible(rig, 100, 20000), 0);
    rig.player->worldX = rig.fruit->worldX;  // the fruit moves 10 first
    rig.player->worldZ = rig.fruit->worldZ;
    rig.scorePair[0] = 90;
    UpdateFruit(rig.fruit, 100);
    ASSERT_EQ(rig.fruit->eaten, 1);
    EXPECT_GE(rig.fruit->eatenTimer, 10000);
    EXPECT_LT(rig.fruit->eatenTimer, 20000);
    EXPECT_TRUE(Hidden(rig));
    EXPECT_EQ(rig.Score(), 590);
    EXPECT_EQ(rig.scorePair[1], 590);
    EXPECT_EQ(rig.player->chomping, 1);
    EXPECT_EQ(rig.audio->voices[rig.player->bigBallSound].state, VoicePlaying);

    // Far off the field, so the returning fruit is not eaten again at once.
    rig.player->worldX = rig.player->worldZ = -5000;
    // Rounded up to whole steps: a wait of 12345 takes 13. The step that uses up the wait still
    // leaves the fruit eaten; the one after it brings the fruit back.
    const int32_t waits = (rig.fruit->eatenTimer + 999) / 1000;
    for (int i = 0; i < waits; ++i) {
        UpdateFruit(rig.fruit, 1000);
        EXPECT_EQ(rig.fruit->eaten, 1);
        EXPECT_TRUE(Hidden(rig));
    }
    UpdateFruit(rig.fruit, 1000);
    EXPECT_EQ(rig.fruit->eaten, 0);
    EXPECT_FALSE(Hidden(rig)) << "placed and shown in the same step";
}

TEST(FruitTest, TouchDependsOnHiddenNotVisible) {
    MathLib::SeedRandom(5);
    WorldRig rig(kField);
    ASSERT_GT(RunUntilVisible(rig, 100, 20000), 0);
    // Only `visible` is cleared and `hidden` stays 0, so the touch must still count. Ghosts
    // differ: they touch only while `visible` is set.
    rig.Obj(rig.fruit->modelIndex)->visible = 0;
    rig.player->worldX = rig.fruit->worldX;
    rig.player->worldZ = rig.fruit->worldZ;
    UpdateFruit(rig.fruit, 10);
    EXPECT_EQ(rig.fruit->eaten, 1);
}

TEST(FruitTest, BobsAndSwaysThroughTheSineTable) {
    MathLib::SeedRandom(8);
    WorldRig rig(kField);
    ASSERT_GT(RunUntilVisible(rig, 100, 20000), 0);
    // The step that showed it used phase 0; follow the next 90 steps.
    Object3D* model = rig.Obj(rig.fruit->modelIndex);
    EXPECT_EQ(rig.fruit->worldY, (SineEntry(0) >> 2) + 55);
    int bob = 50, sway = 50;
    // Ninety steps take both phases past their wrap: the bob repeats every 20 steps, the sway
    // every 80.
    for (int i = 0; i < 90; ++i) {
        UpdateFruit(rig.fruit, 10);
        ASSERT_EQ(rig.fruit->worldY, (SineEntry(bob & 2047) >> 2) + 55) << "step " << i;
        // The sway phase runs up to 4000, beyond the mask, so 2050 reads entry 2.
        ASSERT_EQ(rig.fruit->heading, SineEntry(sway & 2047) * 256) << "step " << i;
        EXPECT_EQ(model->position[1], rig.fruit->worldY);
        EXPECT_EQ(model->angleY, rig.fruit->heading);
        // After the first round a phase restarts at 50, not at 0.
        bob = bob + 50 > 1000 ? 50 : bob + 50;
        sway = sway + 50 > 4000 ? 50 : sway + 50;
    }
}

// Mirrors one random open cell draw on the field.
void DrawOpenCell(const std::vector<std::string>& rows, int* x, int* z) {
    // Draws go up to 39 whatever the size of the map, so cells outside it must count as closed.
    // Each refused pair still uses up two draws, x before z.
    auto open = [&rows](int cx, int cz) {
        return cz < static_cast<int>(rows.size()) && cx < static_cast<int>(rows[cz].size()) && rows[cz][cx] != '#';
    };
    do {
        *x = MathLib::Random(40);
        *z = MathLib::Random(40);
    } while (!open(*x, *z));
}

TEST(RandomOrderTest, GhostsAndFruitDrawInTheirOrder) {
    bool sawChase = false, sawWander = false;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        MathLib::SeedRandom(seed);
        WorldRig rig(kField);
        rig.player->worldX = GridToWorld(8);
        rig.player->worldZ = GridToWorld(6);
        for (Ghost* g : rig.ghosts) PlaceGhostAtHome(g);
        PlaceFruit(rig.fruit);
        // Forces a plan in the next step, which makes the ghost draw between chasing and
        // wandering.
        rig.ghosts[0]->replanNow = 1;
        UpdateGhost(rig.ghosts[0], 67);
        rig.player->worldX = rig.fruit->worldX;
        rig.player->worldZ = rig.fruit->worldZ;
        // Shown by hand, with an interval too long to run out, so the touch is the only reason
        // left for the fruit to draw.
        rig.Obj(rig.fruit->modelIndex)->hidden = 0;
        rig.fruit->replanInterval = 1000000;
        UpdateFruit(rig.fruit, 0);  // touched: draws its wait
        const int next = MathLib::RandomDraw();

        // The replay starts from the same seed and builds no rig, so it relies on the WorldRig
        // constructor drawing nothing.
        MathLib::SeedRandom(seed);
        for (Ghost* g : rig.ghosts) EXPECT_EQ(g->replanInterval, 2000 + MathLib::Random(1000));
        int fx, fz;
        DrawOpenCell(kField, &fx, &fz);
        EXPECT_EQ(rig.fruit->placeX, fx);
        EXPECT_EQ(rig.fruit->placeZ, fz);
        MathLib::Random(13000);  // the fruit's interval; overwritten above
        if (MathLib::Random(2) == 1) {
            sawWander = true;
            // Wander: cells until one gives a path; the home cell itself
            // gives none (same cell, nothing walked yet).
            for (int attempt = 0; attempt < 5; ++attempt) {
                int x, z;
                DrawOpenCell(kField, &x, &z);
                if (!(x == 4 && z == 4)) break;
            }
        } else {
            sawChase = true;
        }
        EXPECT_EQ(rig.fruit->eatenTimer, 10000 + MathLib::Random(10000));
        // The raw draw after the last checked value also reveals a surplus draw at the very end,
        // which the comparisons above would miss.
        EXPECT_EQ(MathLib::RandomDraw(), next) << "seed " << seed << ": a draw too many or too few";
    }
    // Guards the test itself: the twelve seeds must between them have taken both branches.
    EXPECT_TRUE(sawChase);
    EXPECT_TRUE(sawWander);
}

}  // namespace
