// The saved game as the game writes it is resumed exactly; anything else is
// refused at start (the menu comes, one line says so, the file stays); a
// level that cannot be built never counts as a stage won; the two files of
// Quit'n'Save survive a stop between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "app/byte_order.h"
#include "engine3d/math_lib.h"
#include "engine3d/scene.h"
#include "game/saved_game.h"
#include "game/settings_files.h"
#include "support/game_harness.h"
#include "world/fruit.h"
#include "world/ghost.h"
#include "world/player.h"

namespace {

using Bytes = std::vector<unsigned char>;

const char kSave[] = "GVT_SavedGame.dat";
const char kDamaged[] = "The saved game is damaged: it was not resumed.";

// Down to "Quit'n'Save" in the exit dialog, then select: the program ends.
bool QuitAndSave(GameHarness& h) {
    Headless_RaiseExitRequest();
    h.Step();
    if (h.game->state != StateDialog) return true;
    h.Press(kKeyMenuDown);
    Headless_SetKey(kKeySelect, true);
    bool more = h.Step();
    Headless_SetKey(kKeySelect, false);
    return more && h.Step();
}

// A few turns so that the player, the ghosts and the camera have moved.
void PlayAWhile(GameHarness& h) {
    h.Steps(20);
    h.Press(kKeyTurnRight);
    h.Steps(15);
    Headless_SetKey(kKeyCamLeft, true);
    h.Steps(3);
    Headless_SetKey(kKeyCamLeft, false);
}

// A saved game written by the game itself.
Bytes GameWrittenSave(GameHarness& h) {
    h.Open();
    EXPECT_TRUE(h.StartGameFromMenu());
    PlayAWhile(h);
    EXPECT_FALSE(QuitAndSave(h));
    h.Close();
    return h.folder.Read(kSave);
}

int32_t Field(const Bytes& b, size_t offset) { return static_cast<int32_t>(GetLe32(&b[offset])); }
void SetField(Bytes& b, size_t offset, int32_t v) { PutLe32(&b[offset], static_cast<uint32_t>(v)); }

constexpr size_t kPlayer = kSavedPlayerOffset;
constexpr size_t kGhost0 = kSavedGhostsOffset;
constexpr size_t kFruit = kSavedFruitOffset;
constexpr size_t kCamera = kSavedCameraOffset;

// A wall cell of the shipped maze with an open neighbour, for "in a wall".
bool FindWall(const Level& level, int* wx, int* wz) {
    for (int z = 1; z < kGridSize - 1; ++z)
        for (int x = 1; x < kGridSize - 1; ++x)
            if (level.cells[z * kGridSize + x].wall == 0) {
                *wx = x;
                *wz = z;
                return true;
            }
    return false;
}

// Moves the player (all its fields at once, so only the cell is wrong).
void PutPlayer(Bytes& b, int x, int z) {
    SetField(b, kPlayer + 0, x);
    SetField(b, kPlayer + 4, z);
    SetField(b, kPlayer + 8, 100 * x + 50);
    SetField(b, kPlayer + 16, 100 * z + 50);
    SetField(b, kPlayer + 20, 0);
    SetField(b, kPlayer + 24, 0);
    SetField(b, kPlayer + 28, 100 * x + 50);
    SetField(b, kPlayer + 36, 100 * z + 50);
}

// Moves ghost 0 to the centre of a cell, consistently.
void PutGhost(Bytes& b, int x, int z) {
    SetField(b, kGhost0 + 0, x);
    SetField(b, kGhost0 + 4, z);
    SetField(b, kGhost0 + 24, 100 * x + 50);
    SetField(b, kGhost0 + 32, 100 * z + 50);
}

struct Damage {
    const char* what;   // the field SavedGameFault names
    void (*apply)(Bytes&, const Level&);
};

const Damage kDamages[] = {
    {"lives", [](Bytes& b, const Level&) { SetField(b, kPlayer + 48, INT32_MAX); }},
    {"lives", [](Bytes& b, const Level&) { SetField(b, kPlayer + 48, -1); }},
    {"lives", [](Bytes& b, const Level&) { SetField(b, kPlayer + 48, 1000); }},
    {"small balls", [](Bytes& b, const Level&) { SetField(b, kPlayer + 52, -1); }},
    {"small balls", [](Bytes& b, const Level&) { SetField(b, kPlayer + 52, 1000); }},
    {"big balls", [](Bytes& b, const Level&) { SetField(b, kPlayer + 56, 99); }},
    {"power time", [](Bytes& b, const Level&) { SetField(b, kPlayer + 60, INT32_MAX); }},
    {"player direction", [](Bytes& b, const Level&) { SetField(b, kPlayer + 44, 77); }},
    {"player direction", [](Bytes& b, const Level&) { SetField(b, kPlayer + 40, INT32_MIN); }},
    {"player cell", [](Bytes& b, const Level&) { PutPlayer(b, 40, 3); }},
    {"player cell", [](Bytes& b, const Level&) { PutPlayer(b, -1, 3); }},
    {"player cell",
     [](Bytes& b, const Level& l) {
         int x = 0, z = 0;
         FindWall(l, &x, &z);
         PutPlayer(b, x, z);
     }},
    {"player position", [](Bytes& b, const Level&) { SetField(b, kPlayer + 8, INT32_MAX); }},
    {"player move", [](Bytes& b, const Level&) { SetField(b, kPlayer + 20, INT32_MIN); }},
    {"player model position", [](Bytes& b, const Level&) { SetField(b, kPlayer + 28, INT32_MAX); }},
    {"ghost position", [](Bytes& b, const Level&) { PutGhost(b, 45, 2); }},
    {"ghost position",
     [](Bytes& b, const Level& l) {
         int x = 0, z = 0;
         FindWall(l, &x, &z);
         PutGhost(b, x, z);
     }},
    {"ghost position", [](Bytes& b, const Level&) { SetField(b, kGhost0 + 24, INT32_MIN); }},
    {"ghost direction", [](Bytes& b, const Level&) { SetField(b, kGhost0 + 44, 0); }},
    {"ghost direction", [](Bytes& b, const Level&) { SetField(b, kGhost0 + 36, 12345); }},
    {"ghost previous cell", [](Bytes& b, const Level&) { SetField(b, kGhost0 + 8, 1 << 30); }},
    {"ghost spare fields", [](Bytes& b, const Level&) { SetField(b, kGhost0 + 16, 5); }},
    {"fruit position", [](Bytes& b, const Level&) { SetField(b, kFruit + 28, 100000); }},
    {"fruit sway", [](Bytes& b, const Level&) { SetField(b, kFruit + 36, INT32_MAX); }},
    {"fruit place", [](Bytes& b, const Level&) { SetField(b, kFruit + 40, 40); }},
    {"fruit direction", [](Bytes& b, const Level&) { SetField(b, kFruit + 56, 5); }},
    {"camera yaw", [](Bytes& b, const Level&) { SetField(b, kCamera, INT32_MAX); }},
    {"camera yaw offset", [](Bytes& b, const Level&) { SetField(b, kCamera + 4, 6001); }},
    {"camera position", [](Bytes& b, const Level&) { SetField(b, kCamera + 8, INT32_MIN); }},
    {"camera pitch", [](Bytes& b, const Level&) { SetField(b, kCamera + 20, 0); }},
    {"camera matrix", [](Bytes& b, const Level&) { SetField(b, kCamera + 24, 1 << 20); }},
    {"level number", [](Bytes& b, const Level&) { SetField(b, 0, 2); }},
    {"extra-life base", [](Bytes& b, const Level&) { SetField(b, 4, -2500); }},
    {"extra-life base", [](Bytes& b, const Level&) { SetField(b, 4, 1234); }},
    {"grid walls", [](Bytes& b, const Level&) { SetField(b, kSavedGridOffset, 7); }},
    // A ball where the level has none.
    {"grid contents",
     [](Bytes& b, const Level& l) {
         for (int i = 0; i < kGridCells; ++i)
             if (l.cells[i].content == ContentNone) {
                 SetField(b, kSavedGridOffset + 12 * i + 4, ContentSmallBall);
                 return;
             }
     }},
    {"grid objects", [](Bytes& b, const Level&) { SetField(b, kSavedGridOffset + 8, -5); }},
};

}  // namespace

// Every state the game passes through while a game runs is one it may save;
// each of them must fit the checks the loader makes.
TEST(SavedGameTest, EveryStateOfALongGameFitsTheLoadersChecks) {
    GameHarness h;
    Game* g = h.Open();
    ASSERT_TRUE(h.StartGameFromMenu());
    const int keys[] = {kKeyTurnLeft, kKeyTurnRight, kKeyTurnAround, kKeyCamLeft, kKeyCamRight};
    uint32_t seed = 12345;
    int checked = 0, games = 1;
    std::vector<uint8_t> bytes(kSavedGameSize);
    for (int step = 0; step < 12000; ++step) {
        seed = seed * 1103515245u + 12345u;
        const int held = (seed >> 16) % 9;
        for (int k : keys) Headless_SetKey(k, false);
        if (held < 5) Headless_SetKey(keys[held], true);
        if (step % 700 == 0 && g->player) g->player->powerTimer = 8000;  // power mode now and then
        // A save follows a play step (the dialog's answer, or the program
        // asked to end, comes after the update), never the level's start.
        const bool played = g->state == StatePlaying;
        ASSERT_TRUE(h.Step());
        if (g->state == StateMenu) {
            for (int k : keys) Headless_SetKey(k, false);
            ASSERT_TRUE(h.StartGameFromMenu());
            games++;
        }
        if (!played || g->state != StatePlaying || g->player == nullptr) continue;
        EncodeSavedGame(g, bytes.data());
        SavedGameImage image;
        DecodeSavedGame(bytes.data(), &image);
        const char* fault = SavedGameFault(image, *g);
        ASSERT_EQ(fault, nullptr) << fault << " at step " << step << ", phase " << int(g->phase) << " fruit "
                                  << image.fruit.gridX << "," << image.fruit.gridZ << " w " << image.fruit.worldX << ","
                                  << image.fruit.worldY << "," << image.fruit.worldZ << " ghosts " << [&] {
                                         std::string t;
                                         for (auto& gh : image.ghosts)
                                             t += std::to_string(gh.gridX) + "," + std::to_string(gh.gridZ) + " w " +
                                                  std::to_string(gh.worldX) + "," + std::to_string(gh.worldY) + "," +
                                                  std::to_string(gh.worldZ) + " h " + std::to_string(gh.heading) + "; ";
                                         return t;
                                     }();
        checked++;
    }
    EXPECT_GT(checked, 10000);
    EXPECT_GT(games, 1);  // it lost at least once: deaths, game over and a new start were seen
}

TEST(SavedGameTest, AGameWrittenSaveResumesBitForBit) {
    GameHarness h;
    const Bytes saved = GameWrittenSave(h);
    ASSERT_EQ(saved.size(), kSavedGameSize);
    Game* g = h.Open();
    ASSERT_EQ(g->state, StatePlaying);
    Bytes again(kSavedGameSize);
    EncodeSavedGame(g, again.data());
    EXPECT_EQ(again, saved);
    EXPECT_TRUE(Headless_MessageBoxes().empty());
}

// Each damage is named by the check meant to catch it, and through the real
// start-up it brings the menu, one line in the log, and leaves the file as it was.
TEST(SavedGameTest, DamagedFieldsAreRefusedAndTheFileIsKept) {
    GameHarness h;
    const Bytes saved = GameWrittenSave(h);
    ASSERT_EQ(saved.size(), kSavedGameSize);

    // A fresh level to name the faults against.
    h.folder.Write(kSave, Bytes());
    Game* fresh = h.Open();
    ASSERT_TRUE(h.StartGameFromMenu());
    const Level level = fresh->level;
    std::vector<Bytes> damaged;
    for (const Damage& d : kDamages) {
        Bytes b = saved;
        d.apply(b, level);
        SavedGameImage image;
        DecodeSavedGame(b.data(), &image);
        const char* fault = SavedGameFault(image, *fresh);
        EXPECT_STREQ(fault, d.what);
        damaged.push_back(b);
    }
    {
        SavedGameImage image;
        DecodeSavedGame(saved.data(), &image);
        EXPECT_EQ(SavedGameFault(image, *fresh), nullptr);
    }
    h.Close();

    damaged.push_back(Bytes(saved.begin(), saved.begin() + 100));
    Bytes longer = saved;
    longer.push_back(0);
    damaged.push_back(longer);
    for (size_t i = 0; i < damaged.size(); ++i) {
        h.folder.Write(kSave, damaged[i]);
        std::remove(h.folder.File("gvtlog.txt").c_str());
        Game* g = h.Open();
        EXPECT_EQ(g->state, StateEnterMenu) << i;
        EXPECT_EQ(g->player, nullptr) << i;
        EXPECT_EQ(Headless_MessageBoxes(), std::vector<std::string>{kDamaged}) << i;
        EXPECT_EQ(h.folder.Read("gvtlog.txt").size(), sizeof kDamaged) << i;  // the line and its end
        h.Step();
        EXPECT_EQ(g->state, StateMenu) << i;
        h.Close();
        EXPECT_EQ(h.folder.Read(kSave), damaged[i]) << i;
        EXPECT_EQ(TrackedLiveCount(), h.baseline) << i;
    }
}

TEST(SavedGameTest, StoredFlagsOtherThanOneStillReadAsSet) {
    GameHarness h;
    Bytes b = GameWrittenSave(h);
    SetField(b, kGhost0 + 40, 7);
    SetField(b, kFruit + 52, -3);
    h.folder.Write(kSave, b);
    Game* g = h.Open();
    ASSERT_EQ(g->state, StatePlaying);
    EXPECT_EQ(g->ghosts[0]->spareFlag, 1);
    EXPECT_EQ(g->fruit->spareFlag, 1);
}

// The follow camera works in wrapped arithmetic: extreme headings and yaws
// give defined values (the sanitizer build aborts on an overflow).
TEST(CameraTest, ExtremeHeadingYawAndPositionStayDefined) {
    GameHarness h;
    Game* g = h.Open();
    ASSERT_TRUE(h.StartGameFromMenu());
    g->player->heading = INT32_MIN;
    g->cameraYaw = INT32_MAX;
    g->cameraYawOffset = INT32_MAX;
    Object3D* model = g->scene->objects[g->player->modelIndex];
    model->position[0] = INT32_MAX;
    model->position[1] = INT32_MAX;
    model->position[2] = INT32_MIN;
    Headless_SetKey(kKeyCamLeft, true);
    PollInput();
    g->UpdateCamera(67);
    EndStepInput();
    Headless_SetKey(kKeyCamLeft, false);
    // target 2^31 is above the yaw by 1: no jump; the yaw moves 1/8 of it (0).
    EXPECT_EQ(g->cameraYaw, INT32_MAX);
    EXPECT_EQ(g->cameraYawOffset, static_cast<int32_t>(static_cast<uint32_t>(INT32_MAX) + 6000u));
    EXPECT_EQ(g->scene->cameraPos[1], static_cast<int32_t>(static_cast<uint32_t>(INT32_MAX) + 450u));
}

// "148", the map, the grid, the texture pack or the background missing or
// cut short: the load's messages, then the menu again; no stage is won, the
// high score and a saved game stay as they were.
TEST(LevelFailureTest, ALevelThatDoesNotLoadIsNoStageWon) {
    GameHarness h;
    const Bytes saved = GameWrittenSave(h);
    struct Case {
        const char* file;
        size_t keep;  // bytes left; 0 removes the file
        const char* message;
    } cases[] = {{"148", 0, "Error loading 148"},          {"148", 1000, "Error reading from 148"},
                 {"map1.map", 0, "Error opening 3d map file."}, {"map1.map", 2000, nullptr},
                 {"map1.dat", 0, "Error opening grid file."}, {"map1.dat", 800, "Error reading grid file."},
                 {"textures.dat", 0, "Error loading tex pack"}, {"textures.dat", 5000, "Error loading tex pack"},
                 {"panorama.jpg", 0, "Error loading background"}, {"panorama.jpg", 300, "Error loading background"}};
    const Bytes playerData = {0x10, 0, 0, 0, 0x84, 0x03, 0, 0, 2, 0, 0, 0};  // score 16, high score 900, 2 lives
    for (const Case& c : cases) {
        const Bytes kept = h.folder.Read(c.file);
        if (c.keep == 0) std::remove(h.folder.File(c.file).c_str());
        else h.folder.Write(c.file, Bytes(kept.begin(), kept.begin() + static_cast<long>(c.keep)));
        h.folder.Write(kSave, saved);
        h.folder.Write("gvt_playerdata.dat", playerData);

        // The saved game cannot be resumed into a level that is not there;
        // it is not damaged for that, and stays.
        Game* g = h.Open();
        EXPECT_EQ(g->state, StateEnterMenu) << c.file;
        EXPECT_EQ(g->player, nullptr) << c.file;
        for (const std::string& m : Headless_MessageBoxes()) EXPECT_NE(m, kDamaged) << c.file;
        // One box for the load, every message in the log.
        EXPECT_LE(Headless_MessageBoxes().size(), 1u) << c.file;
        if (c.message) {
            const Bytes log = h.folder.Read("gvtlog.txt");
            EXPECT_NE(std::string(log.begin(), log.end()).find(std::string(c.message) + "\n"), std::string::npos)
                << c.file << ": " << c.message;
        }

        // Started from the menu: back to the menu, never a won stage.
        for (int i = 0; i < 5 && g->state != StateMenu; ++i) h.Step();
        ASSERT_EQ(g->state, StateMenu) << c.file;
        h.Press(kKeySelect);
        bool sawPlay = false, sawWon = false;
        for (int i = 0; i < 60; ++i) {
            h.Step();
            sawPlay = sawPlay || g->state == StatePlaying;
            sawWon = sawWon || (g->state == StatePlaying && g->phase == PhaseStageWon);
        }
        EXPECT_FALSE(sawPlay) << c.file;
        EXPECT_FALSE(sawWon) << c.file;
        EXPECT_EQ(g->state, StateMenu) << c.file;
        EXPECT_EQ(g->highScore, 900) << c.file;
        EXPECT_EQ(g->score, 16) << c.file;
        EXPECT_EQ(g->lives, 2) << c.file;
        h.Close();
        EXPECT_EQ(h.folder.Read(kSave), saved) << c.file;
        EXPECT_EQ(h.folder.Read("gvt_playerdata.dat"), playerData) << c.file;
        EXPECT_EQ(TrackedLiveCount(), h.baseline) << c.file;
        h.folder.Write(c.file, kept);
    }
}

// A stop right after Quit'n'Save, before the shutdown's own write: the
// points of the session are on disk already, beside the new position.
TEST(SaveOrderTest, StopBeforeShutdownKeepsTheScoreWithTheSave) {
    GameHarness h;
    h.folder.Write("gvt_playerdata.dat", {0, 0, 0, 0, 0x84, 0x03, 0, 0, 3, 0, 0, 0});  // high score 900
    Game* g = h.Open();
    ASSERT_TRUE(h.StartGameFromMenu());
    h.Steps(5);
    g->score = 1250;
    g->highScore = 1250;
    ASSERT_FALSE(QuitAndSave(h));
    const int32_t score = g->score;
    ASSERT_GE(score, 1250);
    const Bytes save = h.folder.Read(kSave), data = h.folder.Read("gvt_playerdata.dat");
    h.Close();
    // What a kill at that moment would have left.
    h.folder.Write(kSave, save);
    h.folder.Write("gvt_playerdata.dat", data);
    g = h.Open();
    EXPECT_EQ(g->state, StatePlaying);
    EXPECT_EQ(g->score, score);
    EXPECT_EQ(g->highScore, score);
}

// A stop between the two writes (here: the saved game cannot be written):
// the new score is kept, the older saved game is what resumes.
TEST(SaveOrderTest, StopBetweenTheWritesLosesNoPoints) {
    GameHarness h;
    const Bytes older = GameWrittenSave(h);
    Game* g = h.Open();
    ASSERT_EQ(g->state, StatePlaying);
    g->score = 4321;
    g->highScore = 4321;
    // The saved game's temporary file cannot be made.
    std::filesystem::create_directory(h.folder.File("GVT_SavedGame.dat.tmp"));
    std::filesystem::create_directory(h.folder.File("GVT_SavedGame.dat.tmp/x"));
    ASSERT_FALSE(QuitAndSave(h));
    const int32_t score = g->score;
    ASSERT_GE(score, 4321);
    const Bytes data = h.folder.Read("gvt_playerdata.dat");
    EXPECT_EQ(h.folder.Read(kSave), older);
    EXPECT_EQ(Field(data, 0), score);
    EXPECT_EQ(Field(data, 4), score);
    h.Close();
    std::filesystem::remove_all(h.folder.File("GVT_SavedGame.dat.tmp"));
    g = h.Open();
    EXPECT_EQ(g->state, StatePlaying);
    EXPECT_EQ(g->highScore, score);
}

TEST(SaveOrderTest, StaleTemporaryFilesGoAtStartAndTheFilesStay) {
    GameHarness h;
    const Bytes saved = GameWrittenSave(h);
    for (const char* name : {"GVT_SavedGame.dat.tmp", "gvt_playerdata.dat.tmp", "gvt.ini.tmp"})
        h.folder.Write(name, Bytes(7, 1));
    Game* g = h.Open();
    EXPECT_EQ(g->state, StatePlaying);
    for (const char* name : {"GVT_SavedGame.dat.tmp", "gvt_playerdata.dat.tmp", "gvt.ini.tmp"})
        EXPECT_FALSE(h.folder.Exists(name)) << name;
    EXPECT_EQ(h.folder.Read(kSave), saved);
}

// The player data cannot be written: its temporary file cannot be made (a
// folder that cannot be written, a full disk), or the rename over the old
// file fails. Quit'n'Save then leaves the older saved game as it was, beside
// the older score, and says so once, though the shutdown tries the write
// again.
TEST(SaveOrderTest, UnwritablePlayerDataLeavesTheOlderSavedGameAndSaysSoOnce) {
    for (bool renameFails : {false, true}) {
        GameHarness h;
        const Bytes older = GameWrittenSave(h);
        const Bytes olderData = h.folder.Read("gvt_playerdata.dat");
        Game* g = h.Open();
        ASSERT_EQ(g->state, StatePlaying);
        const int32_t olderScore = g->score;
        g->score = 4321;
        g->highScore = 4321;
        // A folder with something in it takes the file's place: nothing renames over it.
        const std::string blocked = renameFails ? "gvt_playerdata.dat" : "gvt_playerdata.dat.tmp";
        std::filesystem::remove(h.folder.File(blocked));
        std::filesystem::create_directories(h.folder.File(blocked + "/x"));
        const size_t boxes = Headless_MessageBoxes().size();
        ASSERT_FALSE(QuitAndSave(h));
        h.Close();
        EXPECT_EQ(h.folder.Read(kSave), older) << renameFails;
        ASSERT_EQ(Headless_MessageBoxes().size(), boxes + 1) << renameFails;
        EXPECT_EQ(Headless_MessageBoxes().back(), kPlayerDataNotSavedMessage);
        std::filesystem::remove_all(h.folder.File(blocked));
        if (!renameFails) {
            EXPECT_EQ(h.folder.Read("gvt_playerdata.dat"), olderData);
        }
        h.folder.Write("gvt_playerdata.dat", olderData);
        g = h.Open();
        EXPECT_EQ(g->state, StatePlaying);  // the older game, with its own score
        EXPECT_EQ(g->score, olderScore);
    }
}

// Player data the game never writes is refused with one message and the
// game starts from nothing; the file stays until the game writes its own.
TEST(PlayerDataTest, ValuesTheGameNeverWritesAreRefusedWithOneMessage) {
    struct Case {
        int32_t score, high, lives;
        bool taken;
    } cases[] = {
        {0, 0, 0, true},
        {9999999, 9999999, 5, true},
        {120, 900, 3, true},
        {-1, 900, 3, false},
        {120, -5, 3, false},
        {2147483640, 2147483640, 3, false},
        {10000000, 10000000, 3, false},
        {120, 900, 6, false},
        {120, 900, -1, false},
    };
    for (const Case& c : cases) {
        GameHarness h;
        Bytes data(12);
        PutLe32(data.data(), static_cast<uint32_t>(c.score));
        PutLe32(data.data() + 4, static_cast<uint32_t>(c.high));
        PutLe32(data.data() + 8, static_cast<uint32_t>(c.lives));
        h.folder.Write("gvt_playerdata.dat", data);
        Game* g = h.Open();
        const std::vector<std::string>& boxes = Headless_MessageBoxes();
        if (c.taken) {
            EXPECT_TRUE(boxes.empty()) << c.score;
            EXPECT_EQ(g->score, c.score);
            EXPECT_EQ(g->highScore, c.high);
            EXPECT_EQ(g->lives, c.lives);
        } else {
            ASSERT_EQ(boxes.size(), 1u) << c.score << " " << c.high << " " << c.lives;
            EXPECT_EQ(boxes[0], kPlayerDataDamagedMessage);
            EXPECT_EQ(g->score, 0);
            EXPECT_EQ(g->highScore, 0);
            EXPECT_EQ(g->lives, 0);
        }
        EXPECT_EQ(h.folder.Read("gvt_playerdata.dat"), data);
    }
}

// The game's data folder emptied while the menu is shown: starting a game
// meets every level file missing and says so in one box; the log holds the
// rest. Back to the menu.
TEST(LevelFailureTest, ALevelWithAllItsFilesGoneSaysSoOnce) {
    GameHarness h;
    Game* g = h.Open();
    for (int i = 0; i < 5 && g->state != StateMenu; ++i) h.Step();
    ASSERT_EQ(g->state, StateMenu);
    int removed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(h.folder.path())) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !GameHarness::IsPlayerFile(name)) removed += std::filesystem::remove(entry.path());
    }
    ASSERT_GT(removed, 30);
    const size_t before = Headless_MessageBoxes().size();
    h.Press(kKeySelect);
    for (int i = 0; i < 10 && g->state != StateMenu; ++i) h.Step();
    EXPECT_EQ(g->state, StateMenu);
    EXPECT_EQ(Headless_MessageBoxes().size(), before + 1);
    const Bytes log = h.folder.Read("gvtlog.txt");
    EXPECT_GT(std::count(log.begin(), log.end(), '\n'), 10);
}
