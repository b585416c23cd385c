// Ghost steps: crowding, power speed, the visibility rule for touching,
// being eaten and coming back, placement without a home, cell marking.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine3d/scene.h"
#include "world/world_common.h"
#include "world_fixture.h"

namespace {

const std::vector<std::string> kRoom = {
    "############",
    "#..........#",
    "#..........#",
    "#..........#",
    "#....G.....#",
    "#..........#",
    "#..........#",
    "#..........#",
    "#.........P#",
    "############",
};

// Puts a ghost on a cell centre as if it had walked there, with no timed
// plan due.
void PutGhost(WorldRig& rig, int i, int x, int z) {
    Ghost* g = rig.ghosts[i];
    g->gridX = g->prevGridX = x;
    g->gridZ = g->prevGridZ = z;
    g->worldX = GridToWorld(x);
    g->worldZ = GridToWorld(z);
    g->worldY = 35;
    g->replanInterval = 1000000;
    g->replanTimer = 0;
    g->replanNow = 0;
    SetBlocked(rig.pf, x, z, 1);
}

void PutPlayer(WorldRig& rig, int32_t wx, int32_t wz) {
    rig.player->gridX = WorldToGrid(wx);
    rig.player->gridZ = WorldToGrid(wz);
    rig.player->worldX = wx;
    rig.player->worldZ = wz;
}

TEST(GhostTest, CrowdingForcesAPlanAndPlansAvoidHeldCells) {
    WorldRig rig(kRoom);
    PutPlayer(rig, GridToWorld(10), GridToWorld(8));
    PutGhost(rig, 0, 2, 2);
    PutGhost(rig, 1, 8, 6);
    PutGhost(rig, 2, 9, 2);
    ASSERT_EQ(FindPath(rig.pf, 0, rig.ghosts[0]->worldX, rig.ghosts[0]->worldZ, GridToWorld(2), GridToWorld(7)),
              PathFound);
    UpdateGhost(rig.ghosts[0], 67);
    EXPECT_EQ(rig.ghosts[0]->replanNow, 0) << "under way and alone: no plan";

    // Ghost 1 comes within half a cell on both axes (ghost 0 moves 25 in
    // + z during its step).
    rig.ghosts[1]->worldX = rig.ghosts[0]->worldX + 49;
    rig.ghosts[1]->worldZ = rig.ghosts[0]->worldZ + 25 - 49;
    UpdateGhost(rig.ghosts[0], 67);
    EXPECT_EQ(rig.ghosts[0]->replanNow, 1);
    // Exactly 50 apart is not crowding.
    rig.ghosts[1]->worldX = rig.ghosts[0]->worldX + 50;
    ASSERT_EQ(FindPath(rig.pf, 0, rig.ghosts[0]->worldX, rig.ghosts[0]->worldZ, GridToWorld(2), GridToWorld(7)),
              PathFound);
    rig.ghosts[0]->replanNow = 0;
    UpdateGhost(rig.ghosts[0], 67);
    EXPECT_EQ(rig.ghosts[0]->replanNow, 0);

    // Every new plan of ghost 0 keeps off the cells the others hold.
    for (int plan = 0; plan < 20; ++plan) {
        rig.ghosts[0]->replanNow = 1;
        UpdateGhost(rig.ghosts[0], 67);
        for (int k = 0; k < rig.pf->pathLength[0]; ++k) {
            const int x = rig.pf->pathBank[0][2 * k], z = rig.pf->pathBank[0][2 * k + 1];
            EXPECT_FALSE(x == 9 && z == 2);
            EXPECT_FALSE(x == rig.ghosts[1]->gridX && z == rig.ghosts[1]->gridZ);
        }
    }
}

TEST(GhostTest, PowerHalvesTheSpeedAndCellChangesMoveTheMark) {
    WorldRig rig(kRoom, 26);
    PutPlayer(rig, GridToWorld(10), GridToWorld(8));
    PutGhost(rig, 0, 2, 2);
    ASSERT_EQ(FindPath(rig.pf, 0, GridToWorld(2), GridToWorld(2), GridToWorld(9), GridToWorld(2)), PathFound);
    rig.player->powerTimer = 5000;
    UpdateGhost(rig.ghosts[0], 67);
    EXPECT_EQ(rig.ghosts[0]->worldX, 250 + 13);
    rig.player->powerTimer = 0;
    UpdateGhost(rig.ghosts[0], 67);
    EXPECT_EQ(rig.ghosts[0]->worldX, 250 + 13 + 26);
    EXPECT_EQ(rig.ghosts[0]->gridX, 3);
    // The new cell is held, the old one freed, and the ghost faces + x.
    EXPECT_EQ(rig.pf->blocked[3][2], 1);
    EXPECT_EQ(rig.pf->blocked[2][2], 0);
    EXPECT_EQ(rig.ghosts[0]->direction, DirPlusX);
    EXPECT_EQ(rig.ghosts[0]->heading, 131072);
    EXPECT_EQ(rig.Obj(rig.ghosts[0]->modelIndex)->position[0], rig.ghosts[0]->worldX);
}

TEST(GhostTest, TouchesOnlyWhileVisible) {
    WorldRig rig(kRoom, 0);  // nobody moves
    Ghost* g = rig.ghosts[0];
    PutGhost(rig, 0, 5, 5);
    PutPlayer(rig, GridToWorld(5) + 30, GridToWorld(5) - 30);
    Object3D* model = rig.Obj(g->modelIndex);
    ASSERT_NE(model, nullptr);
    for (int32_t power : {0, 4000}) {
        rig.player->powerTimer = power;
        model->visible = 0;
        UpdateGhost(g, 67);
        EXPECT_EQ(rig.player->alive, 1);
        EXPECT_EQ(g->eaten, 0);
    }
    rig.player->powerTimer = 0;
    model->visible = 1;
    UpdateGhost(g, 67);
    EXPECT_EQ(rig.player->alive, 0);
    EXPECT_EQ(rig.audio->voices[g->caughtSound].state, VoicePlaying);
    // A player already caught does not sound again.
    StopSample(rig.audio, g->caughtSound);
    UpdateGhost(g, 67);
    EXPECT_EQ(rig.audio->voices[g->caughtSound].state, VoiceStopped);
}

TEST(GhostTest, EatenGhostWaitsThenReturnsHomeAndPlans) {
    WorldRig rig(kRoom, 0);  // nobody moves
    Ghost* g = rig.ghosts[1];
    PutGhost(rig, 1, 8, 3);
    PutPlayer(rig, GridToWorld(8), GridToWorld(3) + 20);
    rig.player->powerTimer = 6000;
    rig.scorePair[0] = 1000;
    rig.scorePair[1] = 1200;
    UpdateGhost(g, 67);
    ASSERT_EQ(g->eaten, 1);
    EXPECT_EQ(g->eatenTimer, 3000);
    EXPECT_EQ(rig.Obj(g->modelIndex)->hidden, 1);
    EXPECT_EQ(rig.pf->blocked[8][3], 0);
    EXPECT_EQ(rig.Score(), 1300);
    EXPECT_EQ(rig.scorePair[1], 1300);
    EXPECT_EQ(rig.player->chomping, 1);
    EXPECT_EQ(rig.player->alive, 1);
    EXPECT_EQ(rig.audio->voices[g->eatenSound].state, VoicePlaying);

    rig.player->worldX = rig.player->worldZ = GridToWorld(10);
    for (int i = 0; i < 3; ++i) {
        UpdateGhost(g, 1000);
        EXPECT_EQ(g->eaten, 1);
        EXPECT_EQ(g->worldX, GridToWorld(8));
    }
    EXPECT_EQ(g->eatenTimer, 0);
    UpdateGhost(g, 1000);
    EXPECT_EQ(g->eaten, 0);
    EXPECT_EQ(rig.Obj(g->modelIndex)->hidden, 0);
    EXPECT_EQ(g->gridX, 5);
    EXPECT_EQ(g->gridZ, 4);
    EXPECT_EQ(g->worldY, 35);
    EXPECT_EQ(g->replanTimer, 0) << "planned at once";
    EXPECT_EQ(rig.pf->blocked[5][4], 1);
}

TEST(GhostTest, WithoutAHomeAllStartInTheCornerCell) {
    // (0, 0) is a pocket with no way out, so the ghosts stay on its centre.
    std::vector<std::string> rows = {".###", "##..", "##.P"};
    WorldRig rig(rows);
    for (Ghost* g : rig.ghosts) UpdateGhost(g, 67);
    for (Ghost* g : rig.ghosts) {
        EXPECT_EQ(g->homeX, 0);
        EXPECT_EQ(g->homeZ, 0);
        EXPECT_EQ(g->gridX, 0);
        EXPECT_EQ(g->gridZ, 0);
        EXPECT_EQ(g->worldX, 50);
        EXPECT_EQ(g->worldZ, 50);
        EXPECT_EQ(g->worldY, 35);
    }
}

TEST(GhostTest, FloatingAnimationAlternatesPhases) {
    WorldRig rig(kRoom);
    Ghost* g = rig.ghosts[2];
    PutGhost(rig, 2, 3, 6);
    std::vector<int32_t> phases;
    for (int i = 0; i < 14; ++i) {
        UpdateGhost(g, 67);
        phases.push_back(g->morphPhase);
    }
    // 40 a step: 255 is reached on the 7th step, then every 7th from 1.
    EXPECT_EQ(phases, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(g->morphWeight, 1);
}

TEST(GhostTest, RestoredPositionsOffTheGridAreHarmless) {
    // A saved game can carry any numbers; every step checks cells before
    // it looks them up.
    WorldRig rig(kRoom);
    const int32_t wild[] = {INT32_MIN, -1000000, -51, 4050, 2000000000, INT32_MAX};
    for (int32_t w : wild) {
        Player* p = rig.player;
        p->gridX = w;
        p->gridZ = w / -3;
        p->worldX = w;
        p->worldZ = w;
        p->moveLeftX = w;
        p->heading = w;
        for (int i = 0; i < kGhostCount; ++i) {
            Ghost* g = rig.ghosts[i];
            g->gridX = g->prevGridX = w;
            g->gridZ = g->prevGridZ = w / -2;
            g->worldX = w;
            g->worldZ = w / -2;
            g->heading = w;
            g->replanNow = 1;
        }
        rig.fruit->gridX = w;
        rig.fruit->gridZ = 3;
        rig.fruit->worldX = w;
        rig.fruit->worldZ = w;
        for (int step = 0; step < 3; ++step) {
            HoldKeys(step == 1, step == 2, step == 0);
            UpdatePlayer(p);
            for (Ghost* g : rig.ghosts) UpdateGhost(g, 67);
            UpdateFruit(rig.fruit, 67);
        }
    }
    // The fixed walls of the room are still blocked.
    for (int x = 0; x < 12; ++x) EXPECT_EQ(rig.pf->blocked[x][0], 1);
}

}  // namespace
