// The player's step: moving, latched turns, eating, the displayed heading
// and the mouth test at the edge of the grid.
#include <gtest/gtest.h>

#include <vector>

#include "engine3d/scene.h"
#include "world/world_common.h"
#include "world_fixture.h"

namespace {

// A corridor down x = 1 from the start, with a branch to + x at z = 4.
const std::vector<std::string> kCorridor = {
    "#####",
    "#P###",
    "#.###",
    "#.###",
    "#...#",
    "#.###",
    "#.###",
    "#.###",
    "#.###",
    "#####",
};

// One update at speed 25 takes worldZ from 150 to 175, and the ball must be gone by then: eating
// belongs to the start of a move, not to its end at 250.
TEST(PlayerTest, BallIsEatenWhenTheMoveIntoItsCellStarts) {
    struct Case {
        char ball;
        int32_t score, smallBallsAfter, power;
    } cases[] = {{'o', 10, 4, 0}, {'O', 400, 5, 8000}};
    for (const Case& c : cases) {
        std::vector<std::string> rows = kCorridor;
        rows[2][1] = c.ball;
        WorldRig rig(rows);
        // SetRows leaves objectIndex at 0, so the ball's own model has to be tied to the cell for
        // the hidden flag to be checked on it.
        const int ball = LoadObject(rig.scene, c.ball == 'o' ? "smallball.tdo" : "bigball.tdo", false, 0);
        ASSERT_GE(ball, 0);
        rig.Cell(1, 2).objectIndex = ball;
        // SetRows places balls without counting them, so the counters are set by hand. A small
        // ball takes smallBalls from 5 to 4; bigBalls stays at 1 in both cases.
        rig.player->smallBalls = 5;
        rig.player->bigBalls = 1;
        UpdatePlayer(rig.player);
        EXPECT_EQ(rig.player->gridZ, 2);
        EXPECT_EQ(rig.player->worldZ, 175);  // a quarter of the way
        EXPECT_EQ(rig.Cell(1, 2).content, ContentNone);
        EXPECT_EQ(rig.Obj(ball)->hidden, 1);
        EXPECT_EQ(rig.Score(), c.score);
        EXPECT_EQ(rig.scorePair[1], c.score);
        EXPECT_EQ(rig.player->smallBalls, c.smallBallsAfter);
        EXPECT_EQ(rig.player->bigBalls, 1);
        EXPECT_EQ(rig.player->powerTimer, c.power);
        const int32_t sound = c.ball == 'o' ? rig.player->biteSound : rig.player->bigBallSound;
        ASSERT_GE(sound, 0);
        EXPECT_EQ(rig.audio->voices[sound].state, VoicePlaying);
    }
}

// A cell of 100 takes four steps, so step 9 is the first into z = 4. A refused turn must leave the
// latch at 0, or the held key could not take the turn there.
TEST(PlayerTest, HeldTurnIsRefusedBeforeTheJunctionAndTakenThere) {
    WorldRig rig(kCorridor);
    for (int step = 1; step <= 13; ++step) {
        HoldKeys(false, true, false);
        UpdatePlayer(rig.player);
        if (step < 9) {
            EXPECT_EQ(rig.player->direction, DirPlusZ) << "step " << step;
            EXPECT_EQ(rig.player->turnRightLatch, 0);
        }
        if (step == 9) {
            // The first step moving into the junction cell takes the turn.
            EXPECT_EQ(rig.player->gridZ, 4);
            EXPECT_EQ(rig.player->direction, DirPlusX);
            EXPECT_EQ(rig.player->heading, 131072);
            EXPECT_EQ(rig.player->worldZ, 375);
        }
        // The direction changed at step 9, yet the move already begun runs on to the centre at z =
        // 450; x starts to change only at step 13.
        if (step == 12) {
            EXPECT_EQ(rig.player->worldZ, 450);
            EXPECT_EQ(rig.player->worldX, 150);
        }
    }
    EXPECT_EQ(rig.player->gridX, 2);
    EXPECT_EQ(rig.player->worldX, 175);
    EXPECT_EQ(rig.player->worldZ, 450);
}

TEST(PlayerTest, TurnKeyActsOncePerPress) {
    WorldRig rig({"#######", "#.....#", "#.....#", "#..P..#", "#.....#", "#.....#", "#######"});
    // Three held steps give one right turn, + z to + x. The release at i = 3 lets the press at i =
    // 4 turn again, to - z.
    const bool held[] = {true, true, true, false, true, true};
    const int32_t expected[] = {DirPlusX, DirPlusX, DirPlusX, DirPlusX, DirMinusZ, DirMinusZ};
    for (int i = 0; i < 6; ++i) {
        HoldKeys(false, held[i], false);
        UpdatePlayer(rig.player);
        EXPECT_EQ(rig.player->direction, expected[i]) << "step " << i;
    }
}

TEST(PlayerTest, TurnAroundSoundsEveryStepAgainstAWall) {
    WorldRig rig({"###", "#P#", "###"});
    ASSERT_GE(rig.player->turnAroundSound, 0);
    for (int step = 0; step < 5; ++step) {
        // Stopping the voice before each update means VoicePlaying must come from this step. From
        // the second step on previous equals current, so the sound needs no fresh press.
        StopSample(rig.audio, rig.player->turnAroundSound);
        HoldKeys(false, false, true);
        UpdatePlayer(rig.player);
        EXPECT_EQ(rig.audio->voices[rig.player->turnAroundSound].state, VoicePlaying) << "step " << step;
        EXPECT_EQ(rig.player->direction, DirPlusZ);
        EXPECT_EQ(rig.player->turnAroundLatch, 0);
        EXPECT_EQ(rig.player->worldZ, 150);
    }
    // With the key up nothing sounds.
    StopSample(rig.audio, rig.player->turnAroundSound);
    HoldKeys(false, false, false);
    UpdatePlayer(rig.player);
    EXPECT_EQ(rig.audio->voices[rig.player->turnAroundSound].state, VoiceStopped);
}

TEST(PlayerTest, SpeedNotDividingACellEndsOnEachCentre) {
    // After 180, 210 and 240 only 10 units of the cell remain, so the fourth step is cut short to
    // end on the centre at 250.
    WorldRig rig(kCorridor, 30);
    std::vector<int32_t> zs;
    for (int i = 0; i < 8; ++i) {
        UpdatePlayer(rig.player);
        zs.push_back(rig.player->worldZ);
    }
    EXPECT_EQ(zs, (std::vector<int32_t>{180, 210, 240, 250, 280, 310, 340, 350}));
    EXPECT_EQ(rig.player->moveLeftZ, 0);
}

TEST(PlayerTest, DisplayedHeadingEasesWithoutSnapping) {
    // A full circle is 524288. From below, a step that would pass the target is not taken: 120000
    // stays, 11072 short of 131072. From above it is taken, so 144000 goes to 120000. For 393216
    // to 0 the start first drops a full circle to -131072, then gains 24000.
    struct Case {
        int32_t start, target;
        std::vector<int32_t> steps;
    } cases[] = {
        {0, 131072, {24000, 48000, 72000, 96000, 120000, 120000}},
        {144000, 131072, {120000, 120000}},
        // From - x a right turn to + z: the jump makes it a quarter turn.
        {393216, 0, {-107072, -83072, -59072, -35072, -11072, -11072}},
        {0, 393216, {500288, 476288}},
    };
    for (const Case& c : cases) {
        int32_t h = c.start;
        for (int32_t want : c.steps) {
            h = EaseHeading(h, c.target, 24000);
            EXPECT_EQ(h, want) << c.start << " -> " << c.target;
        }
    }
    // The same rule on the player's model, after a right turn.
    WorldRig rig({"#######", "#.....#", "#.....#", "#..P..#", "#.....#", "#.....#", "#######"});
    HoldKeys(false, true, false);
    UpdatePlayer(rig.player);
    Object3D* model = rig.Obj(rig.player->modelIndex);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->angleY, 24000);
    HoldKeys(false, false, false);
    for (int i = 0; i < 5; ++i) UpdatePlayer(rig.player);
    EXPECT_EQ(model->angleY, 120000);
}

TEST(PlayerTest, NeverLooksPastTheGridEdge) {
    // Row 5 ends at x = 39; the cell after it in memory, (0, 6), holds a
    // ball that a wrapped look would see.
    std::vector<std::string> rows(8, std::string(40, '#'));
    rows[5][38] = 'P';
    rows[5][39] = '.';
    rows[6][0] = 'o';
    // Cells are stored row by row, so one past (39, 5) is index 5 * 40 + 40 = 240, which is (0,
    // 6).
    WorldRig rig(rows);
    HoldKeys(false, true, false);
    UpdatePlayer(rig.player);
    EXPECT_EQ(rig.player->direction, DirPlusX);
    HoldKeys(false, false, false);
    // The move to 3950 needs four steps, so eight updates cover both the approach and standing at
    // the edge.
    for (int i = 0; i < 8; ++i) {
        UpdatePlayer(rig.player);
        EXPECT_EQ(rig.player->chomping, 0);
    }
    EXPECT_EQ(rig.player->gridX, 39);
    EXPECT_EQ(rig.player->worldX, 3950);
    EXPECT_EQ(rig.Cell(0, 6).content, ContentSmallBall);
}

TEST(PlayerTest, MouthOpensTowardABallAhead) {
    std::vector<std::string> rows = kCorridor;
    rows[3][1] = 'o';
    WorldRig rig(rows);
    UpdatePlayer(rig.player);  // moving into (1, 2); the ball at (1, 3) is ahead
    // The weight grows by 60 an update, reaching 240 on the fourth, the last step into (1, 2).
    EXPECT_EQ(rig.player->chomping, 1);
    EXPECT_EQ(rig.player->morphWeight, 60);
    for (int i = 0; i < 3; ++i) UpdatePlayer(rig.player);
    // 240, then 300 wraps to 1 and the mouth closes.
    EXPECT_EQ(rig.player->morphWeight, 240);
    UpdatePlayer(rig.player);  // starts into (1, 3): eats it, nothing ahead
    EXPECT_EQ(rig.player->morphWeight, 1);
    EXPECT_EQ(rig.player->chomping, 0);
}

}  // namespace
