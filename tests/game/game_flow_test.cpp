/*
 * Drives the game through headless input and checks how it passes between menu, play, dialog and
 * end, what it stores on disk and what it draws. A GameHarness holds the data folder and the
 * running Game: Open starts it, Step advances it, Close ends it, and a Game pointer held across
 * Close has to be fetched again from the next Open. Many tests write a rare situation straight
 * into the Game and let the next step react to it. Key states and the on-screen key switch are
 * shared by the whole program, so a test that sets one must also release it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "audio/audio_engine.h"
#include "audio/sequencer.h"
#include "engine3d/scene.h"
#include "game/saved_game.h"
#include "gfx2d/background.h"
#include "support/game_harness.h"
#include "world/ghost.h"
#include "world/player.h"

namespace {


// Eats the first few small balls as the player would, without moving.
void EatBalls(Game* g, int count) {
    // Goes through the grid in cell order and changes the three places that record a ball
    // together: the cell, its scene object and the player's count. Changing only one would leave a
    // level that does not agree with itself when saved. The score is not touched, and a count
    // above the balls left simply ends with the grid.
    for (GridCell& c : g->level.cells) {
        if (count == 0) break;
        if (c.content != ContentSmallBall) continue;
        c.content = 0;
        g->scene->objects[c.objectIndex]->hidden = 1;
        g->player->smallBalls--;
        count--;
    }
}

void OpenExitDialog(GameHarness& h) {
    Headless_RaiseExitRequest();
    h.Step();
    // A failed ASSERT leaves only this helper, not the test that called it, and it compiles only
    // in a function returning void.
    ASSERT_EQ(h.game->state, StateDialog);
}

// Saves through the exit dialog: down to "Quit'n'Save", then select.
bool QuitAndSave(GameHarness& h) {
    // The dialog opens on choice 1, so one press down reaches choice 3. The select key is held for
    // one step, which takes the choice, and the following step acts on it. The result is false
    // when the program ends; if the first step already ended it, no second one is run.
    OpenExitDialog(h);
    h.Press(kKeyMenuDown);
    Headless_SetKey(kKeySelect, true);
    bool more = h.Step();
    Headless_SetKey(kKeySelect, false);
    return more && h.Step();
}

// A game started from the menu and running.
class InPlayTest : public ::testing::Test {
protected:
    // When an ASSERT fails in here, the test framework skips the test body, so the tests can rely
    // on a running game.
    void SetUp() override {
        g = h.Open();
        ASSERT_TRUE(h.StartGameFromMenu());
    }
    GameHarness h;
    Game* g = nullptr;
};

}  // namespace

TEST(GameStartTest, FirstStartWithoutAnyFileShowsTheMenuWithDefaults) {
    GameHarness h(false);
    Game* g = h.Open();
    // Open alone stops short of the menu: the form is built by the first step, which is why the
    // menu pointer is checked only after it.
    EXPECT_EQ(g->state, StateEnterMenu);
    EXPECT_EQ(g->settings.playMusic, 1);
    EXPECT_EQ(g->settings.showBackground, 1);
    EXPECT_EQ(g->settings.musicVolume, 256u);
    EXPECT_STREQ(g->settings.playerName, "Unnamed");
    EXPECT_EQ(g->score, 0);
    EXPECT_EQ(g->highScore, 0);
    EXPECT_EQ(g->lives, 0);
    // The keys of the shipped settings too: arrows, Enter, Q and E.
    EXPECT_EQ(gKeyBindings.keys[BindLeft], 37u);
    EXPECT_EQ(gKeyBindings.keys[BindMenuSelect], 13u);
    EXPECT_EQ(gKeyBindings.keys[BindCamRotLeft], static_cast<uint32_t>('Q'));
    h.Step();
    EXPECT_EQ(g->state, StateMenu);
    EXPECT_NE(g->menu, nullptr);
    // The streamed text is evaluated only when the check fails, so index 0 is not read from an
    // empty list.
    EXPECT_TRUE(Headless_MessageBoxes().empty()) << Headless_MessageBoxes()[0];
}

TEST(GameStartTest, NewGameSetsLivesAndScoreAndKeepsTheHighScore) {
    GameHarness h;
    // Three little-endian 32-bit values: score 70, high score 0x0384 = 900, lives 0. The stored 70
    // makes the later check for score 0 prove that a new game resets it.
    h.folder.Write("gvt_playerdata.dat", {70, 0, 0, 0, 0x84, 0x03, 0, 0, 0, 0, 0, 0});
    Game* g = h.Open();
    EXPECT_EQ(g->highScore, 900);
    ASSERT_TRUE(h.StartGameFromMenu());
    EXPECT_EQ(g->lives, 3);
    EXPECT_EQ(g->score, 0);
    EXPECT_EQ(g->highScore, 900);
    EXPECT_EQ(g->phase, PhaseRunning);
    EXPECT_EQ(g->menu, nullptr);
    EXPECT_TRUE(Headless_MessageBoxes().empty()) << Headless_MessageBoxes()[0];
}

TEST_F(InPlayTest, SavedGame_QuitAndSaveResumesTheSameGame) {
    h.Steps(3);
    EatBalls(g, 5);
    g->player->powerTimer = 5000;
    g->lives = 2;
    int32_t balls = g->player->smallBalls;
    // A full copy, because the comparison takes place after this game has been closed and another
    // one opened.
    Level before = g->level;
    EXPECT_FALSE(QuitAndSave(h));  // the program ends
    // Read before Close, so the file must come from the dialog's choice and not from the shutdown.
    EXPECT_EQ(h.folder.Read("GVT_SavedGame.dat").size(), kSavedGameSize);
    // Taken after the quit, since the steps on the way there may run the timer down from 5000, and
    // before Close, while g still points to this game.
    int32_t powerLeft = g->player->powerTimer;
    h.Close();

    g = h.Open();
    EXPECT_EQ(g->state, StatePlaying);  // at once, without the menu
    EXPECT_EQ(g->player->smallBalls, balls);
    EXPECT_EQ(g->lives, 2);
    EXPECT_EQ(g->player->powerTimer, powerLeft);
    for (int i = 0; i < kGridCells; ++i) {
        EXPECT_EQ(g->level.cells[i].content, before.cells[i].content) << i;
        // Picks the cells whose ball was eaten: an object but no content. The rebuilt scene must
        // hide that object again, and it is looked up by the new level's own index, not by the old
        // one.
        if (before.cells[i].objectIndex > 0 && before.cells[i].content == 0 &&
            (g->level.cells[i].objectIndex > 0)) {
            EXPECT_TRUE(g->scene->objects[g->level.cells[i].objectIndex]->hidden) << i;
        }
    }
    h.Step();
    EXPECT_EQ(g->powerTint, 1);  // power mode comes back in the first step
}

TEST(SavedGameTest, ShortFileIsNotResumed) {
    GameHarness h;
    // One byte too few is the smallest cut, so the size has to match exactly and not just roughly.
    h.folder.Write("GVT_SavedGame.dat", std::vector<unsigned char>(kSavedGameSize - 1, 0));
    Game* g = h.Open();
    EXPECT_EQ(g->state, StateEnterMenu);
    EXPECT_EQ(g->player, nullptr);  // nothing was rebuilt
}

TEST(SavedGameTest, ResumedGameClosedWithoutSavingResumesAgain) {
    GameHarness h;
    h.Open();
    ASSERT_TRUE(h.StartGameFromMenu());
    QuitAndSave(h);
    h.Close();
    Game* g = h.Open();
    ASSERT_EQ(g->state, StatePlaying);
    h.Steps(10);
    // Resuming must not use up the save: a resumed game that ends without the dialog still has to
    // come back at the next start.
    h.Close();  // the window's close: no save
    g = h.Open();
    EXPECT_EQ(g->state, StatePlaying);
}

TEST(ExitDialogTest, YesEndsTheGameAndDeletesTheSave) {
    GameHarness h;
    h.Open();
    ASSERT_TRUE(h.StartGameFromMenu());
    // Saving and resuming first puts a saved game on disk; without it the check that the file is
    // gone would pass with nothing deleted.
    QuitAndSave(h);
    h.Close();
    Game* g = h.Open();
    ASSERT_EQ(g->state, StatePlaying);
    OpenExitDialog(h);
    // The first choice is already selected when the dialog opens, so select alone takes it.
    EXPECT_EQ(g->dialog.choice, 1);
    h.Press(kKeySelect);
    h.Steps(3);
    EXPECT_EQ(g->state, StateMenu);
    EXPECT_FALSE(h.folder.Exists("GVT_SavedGame.dat"));
}

TEST_F(InPlayTest, ExitDialog_NoRestartsTheSongFromItsRestartPoint) {
    h.Steps(20);
    OpenExitDialog(h);
    EXPECT_EQ(g->audio->song.playing, 0);
    h.Press(kKeyMenuRight);
    EXPECT_EQ(g->dialog.choice, 2);
    // The key is set by hand around a single step, so that StateDialogDone can be seen before the
    // next step returns to play.
    Headless_SetKey(kKeySelect, true);
    h.Step();
    Headless_SetKey(kKeySelect, false);
    EXPECT_EQ(g->state, StateDialogDone);
    h.Step();
    EXPECT_EQ(g->state, StatePlaying);
    EXPECT_EQ(g->audio->song.playing, 1);
    EXPECT_EQ(g->audio->song.currentEvent >= g->audio->song.restartEvent, true);
    // The song must be at its restart point or just past it: from tick 23000 up to, but not
    // including, 23000 + 4096 = 27096.
    EXPECT_GE(g->audio->song.tick, 23000);
    EXPECT_LT(g->audio->song.tick, 23000 + 2 * 2048);
    // The request was used up: the dialog does not open again.
    h.Steps(3);
    EXPECT_EQ(g->state, StatePlaying);
}

TEST_F(InPlayTest, ExitDialog_KeyMovesStopAtTheEnds) {
    OpenExitDialog(h);
    // The moves form one chain, each starting from the choice the last one left. From 1, right
    // gives 2, then 3, then stays at 3; left gives 2, then 1, then stays at 1. Down jumps from 1
    // straight to 3 and up returns to 1, so reordering the rows changes the expected values.
    struct Move {
        int key;
        int32_t choice;
    } moves[] = {{kKeyMenuRight, 2}, {kKeyMenuRight, 3}, {kKeyMenuRight, 3}, {kKeyMenuLeft, 2},
                 {kKeyMenuLeft, 1},  {kKeyMenuLeft, 1},  {kKeyMenuDown, 3},  {kKeyMenuUp, 1}};
    for (const Move& m : moves) {
        h.Press(m.key);
        EXPECT_EQ(g->dialog.choice, m.choice) << m.key;
    }
    EXPECT_EQ(g->state, StateDialog);
    // The three buttons of the exit question sit around these centres.
    const int centres[3][2] = {{46, 212}, {198, 212}, {120, 281}};
    for (int i = 0; i < 3; ++i) {
        const ScreenRect& r = g->dialog.buttonRect[i];
        // One pixel of slack allows for the halves lost in integer division when a width or height
        // is odd.
        EXPECT_NEAR(r.x + r.width / 2, centres[i][0], 1);
        EXPECT_NEAR(r.y + r.height / 2, centres[i][1], 1);
    }
}

TEST_F(InPlayTest, ExitDialog_TapOnAButtonEdgeIsNotAHit) {
    OpenExitDialog(h);
    // Index 1 is the button for choice 2: the rectangles count from 0, the choices from 1.
    const ScreenRect r = g->dialog.buttonRect[1];
    h.Tap(r.x, r.y + r.height / 2);
    h.Step();
    EXPECT_EQ(g->state, StateDialog);
    h.Lift();
    // One column further in is the first that hits, so the left edge itself is outside the button.
    h.Tap(r.x + 1, r.y + r.height / 2);
    h.Step();
    EXPECT_EQ(g->state, StateDialogDone);
    EXPECT_EQ(g->dialog.choice, 2);
}

TEST(GameEndTest, ExitRequestFromTheMenuEndsWithoutASave) {
    GameHarness h;
    Game* g = h.Open();
    h.Step();
    ASSERT_EQ(g->state, StateMenu);
    // Set directly, so the step ends the program from the menu without a dialog. The shutdown then
    // writes the player data, but there is no game to save.
    gInput.exitApp = 1;  // what the menu's exit button raises
    EXPECT_FALSE(h.Step());
    h.Close();
    EXPECT_FALSE(h.folder.Exists("GVT_SavedGame.dat"));
    EXPECT_TRUE(h.folder.Exists("gvt_playerdata.dat"));
}

TEST_F(InPlayTest, Play_ExtraLivesEvery2500UpToFive) {
    // A new game has 3 lives and a base of 0. The score is more than 2500 above the base, so one
    // life is added and the base moves up by 2500.
    g->score = 2501;
    h.Step();
    EXPECT_EQ(g->lives, 4);
    EXPECT_EQ(g->extraLifeBase, 2500);

    // At five lives the award is lost, but the base still moves on to 5000; otherwise the same
    // points would give a life later, once one had been lost.
    g->lives = 5;
    g->score = 5001;
    h.Step();
    EXPECT_EQ(g->lives, 5);
    EXPECT_EQ(g->extraLifeBase, 5000);

    // A jump of 7600 is worked off one life per step.
    g->lives = 2;
    g->extraLifeBase = 0;
    g->score = 7600;
    // Traced from base 0: the base goes to 2500, 5000 and 7500 with lives 3, 4 and 5. The fourth
    // step finds only 100 points above the base and changes nothing.
    int32_t expect[] = {3, 4, 5, 5};
    for (int32_t lives : expect) {
        h.Step();
        EXPECT_EQ(g->lives, lives);
    }
    EXPECT_EQ(g->extraLifeBase, 7500);
}

TEST_F(InPlayTest, Play_CaughtWithTheLastLifeEndsInGameOverAndTheMenu) {
    g->lives = 1;
    // Clearing the flag stands for being caught. The next step takes the life and starts the dying
    // phase in one go.
    g->player->alive = 0;
    h.Step();
    EXPECT_EQ(g->phase, PhaseDying);
    EXPECT_EQ(g->lives, 0);
    int dying = 0;
    // The limit of 100 turns a phase that never ends into a failed count instead of a test that
    // hangs.
    while (g->phase == PhaseDying && dying < 100) {
        h.Step();
        dying++;
    }
    EXPECT_EQ(dying, 13);
    EXPECT_EQ(g->phase, PhaseGetReady);
    int message = 0;
    while (g->state == StatePlaying && message < 100) {
        h.Step(100);
        message++;
    }
    EXPECT_EQ(message, 20);  // 2000 ms of 100 ms steps
    h.Steps(2);
    EXPECT_EQ(g->state, StateMenu);
}

TEST_F(InPlayTest, Play_CaughtWithLivesLeftRestartsAtTheStartCells) {
    // Gives the player and the ghosts time to leave their start cells, so that finding them there
    // later means they were put back.
    h.Steps(10);
    g->lives = 2;
    g->player->alive = 0;
    g->cameraYawOffset = 12000;
    // One step to start dying and 13 to finish it, as counted in the last-life test.
    for (int i = 0; i < 14; ++i) h.Step();
    ASSERT_EQ(g->phase, PhaseGetReady);
    for (int i = 0; i < 20 && g->phase == PhaseGetReady; ++i) h.Step(100);
    EXPECT_EQ(g->phase, PhaseRunning);
    EXPECT_EQ(g->lives, 1);
    EXPECT_EQ(g->player->gridX, g->player->startX);
    EXPECT_EQ(g->player->gridZ, g->player->startZ);
    for (Ghost* ghost : g->ghosts) {
        EXPECT_EQ(ghost->gridX, ghost->homeX);
        EXPECT_EQ(ghost->gridZ, ghost->homeZ);
    }
    EXPECT_EQ(g->cameraYawOffset, 0);
}

TEST_F(InPlayTest, Play_EatingTheLastSmallBallWinsTheStage) {
    // The stage is won by the counter alone: the balls still lying in the grid do not matter.
    g->player->smallBalls = 0;
    h.Step();
    EXPECT_EQ(g->phase, PhaseStageWon);
    // Runs until the win message is over, at most 21 steps of 100 ms; a won stage then leads back
    // to the menu just as a lost game does.
    for (int i = 0; i < 21 && g->state == StatePlaying; ++i) h.Step(100);
    h.Steps(2);
    EXPECT_EQ(g->state, StateMenu);
}

TEST_F(InPlayTest, Play_PowerTintSteadyThenBlinking) {
    g->player->powerTimer = 2400;
    std::vector<int> tint;
    std::vector<int32_t> left;
    // From 2400 the timer takes 24 steps of 100 ms to reach 0, one for each expected value. The
    // tint is on for 2300 to 1700, off for 1600 to 1300, on for 1200 to 900, off for 800 to 500,
    // on for 400 to 100, and off at 0.
    for (int i = 0; i < 30 && g->player->powerTimer > 0; ++i) {
        h.Step(100);
        tint.push_back(g->powerTint);
        left.push_back(g->player->powerTimer);
    }
    // 2300, 2200, 2100 steady; at 2000 the blink starts on, then flips every 400 ms
    // of 100 ms steps (the toggle waits for more than 300 ms).
    std::vector<int> expect = {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0};
    // Must be fatal: the loop below indexes both recorded lists by the expected length.
    ASSERT_GE(tint.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(tint[i], expect[i]) << "step " << i << " left " << left[i];
    h.Step();
    EXPECT_EQ(g->powerTint, 0);
}

TEST_F(InPlayTest, Play_ExitAreaTapEndsTheGameButItsBorderDoesNot) {
    // Column 210 is the border and still outside; 211 is the first column that counts. Unlike the
    // exit request, a touch here ends the game without asking.
    h.Tap(210, 295);
    h.Step();
    EXPECT_EQ(g->state, StatePlaying);
    h.Tap(211, 295);
    h.Step();
    EXPECT_EQ(g->state, StateGameEnded);
    h.Lift();
    h.Steps(2);
    EXPECT_EQ(g->state, StateMenu);
}

TEST_F(InPlayTest, Camera_KeysTurnTheViewAndItComesBack) {
    Headless_SetKey(kKeyCamLeft, true);
    h.Steps(3);
    // A held key adds 6000 per step, 3 * 6000 = 18000. Once released, the offset shrinks by the
    // same 6000 per step until it is 0; the right key does the same with the sign reversed.
    EXPECT_EQ(g->cameraYawOffset, 18000);
    Headless_SetKey(kKeyCamLeft, false);
    h.Step();
    EXPECT_EQ(g->cameraYawOffset, 12000);
    h.Steps(2);
    EXPECT_EQ(g->cameraYawOffset, 0);
    Headless_SetKey(kKeyCamRight, true);
    h.Step();
    EXPECT_EQ(g->cameraYawOffset, -6000);
    Headless_SetKey(kKeyCamRight, false);
    h.Step();
    EXPECT_EQ(g->cameraYawOffset, 0);
}

TEST_F(InPlayTest, Camera_YawSnapsOnAHeadingWrapButNotOnAHalfTurn) {
    // The target is 0, which is 393216 away and more than half a turn (262144). The yaw first
    // jumps a full turn, -393216 + 524288 = 131072, and then moves an eighth of the way to 0,
    // ending at 114688.
    g->cameraYaw = -393216;
    g->player->heading = 0;
    g->UpdateCamera(67);
    EXPECT_EQ(g->cameraYaw, 131072 - 131072 / 8);

    // Here the target is 262144, exactly half a turn away, which is not enough to jump. The yaw
    // just moves an eighth of the way, to 32768.
    g->cameraYaw = 0;
    g->player->heading = -262144;
    g->UpdateCamera(67);
    EXPECT_EQ(g->cameraYaw, 262144 / 8);
    EXPECT_EQ(g->scene->pitch, 40000);
}

TEST_F(InPlayTest, Hud_LifeIconsAndArrowWhereTheLayoutSays) {
    ASSERT_NE(g->lifeIcon, nullptr);
    ASSERT_NE(g->exitArrow, nullptr);
    const Sprite* icon = g->lifeIcon;
    auto iconShownAt = [&](int x0, int y0) {
        int matches = 0, opaque = 0;
        for (int y = 0; y < icon->height; ++y) {
            for (int x = 0; x < icon->width; ++x) {
                uint16_t p = icon->Pixels()[y * icon->width + x];
                // This red marks the see-through pixels. They are skipped because the scene behind
                // them may have any colour.
                if (p == MathLib::Rgb565(31, 0, 0)) continue;
                opaque++;
                if (x0 + x < 240 && y0 + y < 320 && ScreenBuffer[(y0 + y) * 240 + x0 + x] == p) matches++;
            }
        }
        // An icon partly off the screen counts as not shown, since those pixels are opaque but
        // cannot match. Asking for at least one opaque pixel keeps an empty sprite from passing.
        return opaque > 0 && matches == opaque;
    };
    g->lives = 3;
    // Render is called without a step, so the game rules cannot change the lives in between. The
    // three flags are set again before the second Render so that icons from the first frame do not
    // stay on the screen.
    g->redrawBackground = g->redrawScene = g->redrawHud = 1;
    g->Render();
    EXPECT_TRUE(iconShownAt(10, 290));
    EXPECT_TRUE(iconShownAt(40, 290));
    EXPECT_TRUE(iconShownAt(70, 290));
    g->lives = 0;
    g->redrawBackground = g->redrawScene = g->redrawHud = 1;
    g->Render();
    EXPECT_FALSE(iconShownAt(10, 290));
}

TEST(SettingsFileTest, LayoutAndEmptyFile) {
    GameHarness h;
    Game* g = h.Open();
    gKeyBindings.keys[BindMenuSelect] = 13;
    g->highScore = 1234;
    ASSERT_TRUE(SaveSettings(g));
    std::vector<unsigned char> ini = h.folder.Read("gvt.ini");
    ASSERT_EQ(ini.size(), 104u);
    // Bytes 92 to 95 hold the menu select key as a little-endian 32-bit value. The offset is part
    // of the file format, so inserting a field before it would break existing settings files.
    EXPECT_EQ(std::vector<unsigned char>(ini.begin() + 92, ini.begin() + 96), (std::vector<unsigned char>{13, 0, 0, 0}));
    h.Close();
    // The player data is read only after Close, because the shutdown writes it. The high score
    // sits at offset 4: 1234 is stored as 210 and 4, and 210 + 4 * 256 = 1234.
    std::vector<unsigned char> data = h.folder.Read("gvt_playerdata.dat");
    ASSERT_EQ(data.size(), 12u);
    EXPECT_EQ(data[4] | data[5] << 8, 1234);

    // An empty settings file is not the same as a missing one: its fields read as zero, while a
    // missing file gives the defaults, such as volume 256.
    h.folder.Write("gvt.ini", {});
    g = h.Open();
    EXPECT_EQ(g->settings.showBackground, 0);
    EXPECT_EQ(g->settings.playMusic, 0);
    EXPECT_EQ(g->settings.musicVolume, 0u);
    for (uint32_t key : gKeyBindings.keys) EXPECT_EQ(key, 0u);
}

TEST(MemoryTest, AllocationsBackToTheMenuBaselineAfterAGame) {
    GameHarness h;
    Game* g = h.Open();
    h.Step();
    ASSERT_EQ(g->state, StateMenu);
    // Counted only once the menu is up, so that its own allocations belong to both sides of the
    // comparison.
    int menuCount = TrackedLiveCount();
    ASSERT_TRUE(h.StartGameFromMenu());
    h.Steps(100);
    h.Tap(220, 295);
    h.Steps(3);
    h.Lift();
    ASSERT_EQ(g->state, StateMenu);
    EXPECT_EQ(TrackedLiveCount(), menuCount);
    h.Close();
    EXPECT_EQ(TrackedLiveCount(), h.baseline);
}

// ---- on-screen turn keys ------------------------------------------------------------

namespace {

// Every pixel of the sprite but its black stands on the frame at (x0, y0).
bool SpriteShownAt(const Sprite* s, int x0, int y0) {
    int matches = 0, opaque = 0;
    for (int y = 0; y < s->height; ++y) {
        for (int x = 0; x < s->width; ++x) {
            uint16_t p = s->Pixels()[y * s->width + x];
            if (p == 0) continue;
            opaque++;
            if (x0 + x < 240 && y0 + y < 320 && ScreenBuffer[(y0 + y) * 240 + x0 + x] == p) matches++;
        }
    }
    return opaque > 0 && matches == opaque;
}

// Keys on from the menu (a touch there) or switched on during play; both
// games end with the allocations back where the menu had them.
struct TouchKeysCase {
    const char* name;
    bool onBeforeTheGame;
};

// The keys are program-wide: off again after the test, however it ends.
struct KeysOffAfterwards {
    ~KeysOffAfterwards() { onScreenKeys = 0; }
};

}  // namespace

TEST(TouchKeysTest, LoadedDrawnHitAsHeldTurnKeysAndFreed) {
    for (const TouchKeysCase& c : {TouchKeysCase{"on in the menu", true}, TouchKeysCase{"on in play", false}}) {
        SCOPED_TRACE(c.name);
        // Declared before the harness and therefore destroyed after it, so the switch is reset
        // only once the harness is gone.
        KeysOffAfterwards keysOff;
        GameHarness h;
        Game* g = h.Open();
        h.Step();
        ASSERT_EQ(g->state, StateMenu);
        const int menuCount = TrackedLiveCount();
        onScreenKeys = c.onBeforeTheGame ? 1 : 0;
        ASSERT_TRUE(h.StartGameFromMenu());
        // Starting a game loads the pictures only if the keys are already on. In the other case
        // the step after switching them on has to load them.
        EXPECT_EQ(g->touchKeySprites[0] != nullptr, c.onBeforeTheGame);
        onScreenKeys = 1;
        h.Step();
        const ScreenRect* rects[3] = {&g->touchKeyLeft, &g->touchKeyRight, &g->touchKeyDown};
        const int corners[3][2] = {{25, 187}, {150, 187}, {87, 228}};
        for (int k = 0; k < 3; ++k) {
            const Sprite* s = g->touchKeySprites[k];
            ASSERT_NE(s, nullptr) << k;
            // The touch area has the same size as its picture. Comparing the four numbers as lists
            // shows them together when the check fails.
            EXPECT_EQ((std::vector<int>{rects[k]->x, rects[k]->y, rects[k]->width, rects[k]->height}),
                      (std::vector<int>{corners[k][0], corners[k][1], s->width, s->height}));
            EXPECT_TRUE(SpriteShownAt(s, rects[k]->x, rects[k]->y)) << k;
        }
        EXPECT_EQ(Headless_MessageBoxes(), std::vector<std::string>{});

        // Inside a key is that key, held for as long as the touch stays; the
        // key's edge and the rest of the screen are no key.
        const ScreenRect& l = g->touchKeyLeft;
        const ScreenRect& r = g->touchKeyRight;
        const ScreenRect& d = g->touchKeyDown;
        const struct {
            int x, y;
            bool left, right, around;
        } touches[] = {
            {l.x + 1, l.y + 1, true, false, false},
            {r.x + r.width / 2, r.y + r.height / 2, false, true, false},
            {d.x + d.width - 1, d.y + d.height - 1, false, false, true},
            {l.x, l.y + 5, false, false, false},
            {d.x + 5, d.y + d.height, false, false, false},
            {120, 100, false, false, false},
        };
        for (const auto& t : touches) {
            h.Tap(t.x, t.y);
            // Three steps with one touch show that the key stays held and is not just a single
            // press.
            for (int step = 0; step < 3; ++step) {
                h.Step();
                // What the step saw is in the previous values once it is over.
                EXPECT_EQ(gInput.turnLeft.previous, t.left) << t.x << "," << t.y;
                EXPECT_EQ(gInput.turnRight.previous, t.right) << t.x << "," << t.y;
                EXPECT_EQ(gInput.turnAround.previous, t.around) << t.x << "," << t.y;
            }
            // Lifting and stepping once clears the held key, so the next touch starts from none.
            h.Lift();
            h.Step();
        }

        // Off again: not drawn, and a touch on a key is no key.
        onScreenKeys = 0;
        h.Tap(l.x + 10, l.y + 10);
        h.Step();
        EXPECT_EQ(gInput.turnLeft.previous, 0);
        // The sprite can still be compared because switching the keys off only stops the drawing;
        // the pictures are freed when the game ends.
        EXPECT_FALSE(SpriteShownAt(g->touchKeySprites[0], l.x, l.y));
        h.Lift();
        h.Step();

        h.Tap(220, 295);  // the exit arrow
        h.Steps(3);
        h.Lift();
        ASSERT_EQ(g->state, StateMenu);
        EXPECT_EQ(TrackedLiveCount(), menuCount);
        for (Sprite* s : g->touchKeySprites) EXPECT_EQ(s, nullptr);
    }
}

// What a close from outside keeps: a game in play or behind the exit
// dialog; not one whose "Yes" was just chosen, nor the menu.
TEST_F(InPlayTest, Close_KeepsARunningGameOnly) {
    struct Case {
        uint8_t state, phase;
        int choice;
        bool kept;
    } cases[] = {
        {StatePlaying, PhaseRunning, 0, true},   {StatePlaying, PhaseDying, 0, true},
        {StatePlaying, PhaseEnded, 0, false},    {StateDialog, PhaseRunning, 1, true},
        {StateDialogDone, PhaseRunning, 2, true}, {StateDialogDone, PhaseRunning, 1, false},
        {StateMenu, PhaseRunning, 0, false},
    };
    // Starts from a real game with its dialog open, so that KeepForExit has a complete level to
    // save when a case calls for it.
    OpenExitDialog(h);
    for (const Case& c : cases) {
        // Removes what the case before may have written, so that a file found afterwards belongs
        // to this case.
        std::remove(h.folder.File("GVT_SavedGame.dat").c_str());
        const uint8_t state = g->state, phase = g->phase;
        g->state = c.state;
        g->phase = c.phase;
        g->dialog.choice = c.choice;
        g->KeepForExit();
        // The casts make the byte-sized values print as numbers instead of characters.
        EXPECT_EQ(h.folder.Exists("GVT_SavedGame.dat"), c.kept) << int(c.state) << " " << int(c.phase) << " " << c.choice;
        // The real state and phase go back after each case, so the harness shuts down the game as
        // it really stands and not in the last faked state.
        g->state = state;
        g->phase = phase;
    }
}
