// Building a level from its files: start and home cells, one loaded model
// per ball kind with clones, the blocked maps, the grid file's name, the
// map objects, the on-screen key rectangles and the loader's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/screen_buffer.h"
#include "engine3d/scene.h"
#include "game/game.h"
#include "gfx2d/background.h"
#include "gfx2d/font.h"
#include "world/level_loader.h"
#include "world_fixture.h"

namespace {

// Starts levels from small files written to a temporary folder and compares the resulting game
// state and message boxes with what those files describe. The fixture sets up one Game with its
// math, audio and 2D context; a test writes a map and grid pair, calls StartLevel, then reads the
// scene, the cells and the actors. Several tests start a second level on the same Game, which
// needs Unload in between to release the first. Key state, the on-screen key switch and the
// message list lie outside the Game, so they are reset separately. The last test plays 30000 steps
// with fixed seeds and checks invariants as it goes.
Bytes MakeSprite(int w, int h) {
    Bytes b = {static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w), static_cast<unsigned char>(h >> 8),
               static_cast<unsigned char>(h)};
    b.resize(4 + 2 * w * h, 0x11);
    return b;
}

// The row number is z and the column is x, so P stands at (1, 1) and G at (6, 1). Small balls are
// at (3, 1), (4, 1) and (1, 3), big ones at (3, 3) and (6, 3); the tests below rely on these
// positions and on the counts 3 and 2.
const std::vector<std::string> kBasic = {
    "########",
    "#P.oo.G#",
    "#.##=#.#",
    "#o.O..O#",
    "########",
};

// A game with its math, audio and 2D context, whose level is started from
// files written into a temporary folder, and torn down in the order the
// game releases a level.
class LevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteGameFiles(dir);
        dir.Write("myfont.fnt", Bytes(4, 0));
        dir.Write("plimboLife.spr", MakeSprite(12, 10));
        dir.Write("FrecciaExit.spr", MakeSprite(20, 24));
        // HoldKeys takes no game argument, so held keys would carry over from one test to the next
        // without this.
        ClearKeys();
        screenWidth = 240;  // as the screen set-up leaves them
        screenHeight = 320;
        // Taken before the first tracked allocation, so the comparison in TearDown covers the
        // audio block and whatever the levels allocate.
        live = TrackedLiveCount();
        game = std::make_unique<Game>();
        game->screenWidth = 240;
        game->screenHeight = 320;
        game->math = &math;
        math.LoadTables(0);
        game->audio = static_cast<AudioEngine*>(TrackedAllocZeroed(sizeof(AudioEngine)));
        CreateAudioEngine(game->audio, nullptr, &math);
        game->gfx.InitGraphics2D(0, &math, 240, 320, ScreenBuffer);
        game->settings.showBackground = 0;
    }

    // Works from the level outwards: the level goes first, then audio, then the math tables that
    // audio was created with. The block count is compared last, once nothing tracked should
    // remain.
    void TearDown() override {
        Unload();
        StopAudio(game->audio);
        TrackedFree(game->audio);
        math.FreeTables();
        // A global that some tests switch on; left set, it would make later tests load key
        // sprites.
        onScreenKeys = 0;
        EXPECT_EQ(TrackedLiveCount(), live) << "tracked blocks leaked";
    }

    // Releases one level so that another can start on the same Game. The scene pointer tells
    // whether a level is loaded: it is cleared here and tested on entry, so TearDown can call this
    // again after a test has already done so. Several other pointers keep their old values, which
    // makes that guard essential against a double free.
    void Unload() {
        if (!game->scene) return;
        Game& g = *game;
        // Holds the addresses of the pointers, not the pointers, so that the loop can clear the
        // Game's own members after freeing the sprites.
        for (Sprite** s : {&g.lifeIcon, &g.exitArrow, &g.touchKeySprites[0], &g.touchKeySprites[1],
                           &g.touchKeySprites[2]}) {
            // A sprite whose file was missing is null, as in the on-screen key tests, and is
            // skipped.
            if (*s) cGraphics2D::FreeSprite(*s, false);
            *s = nullptr;
        }
        // Cleared together with the sprites; otherwise the flag would still call them loaded when
        // the next level starts.
        g.touchKeysLoaded = 0;
        TrackedFree(g.fruit);
        // Taken by reference so that the null assignment reaches the array. As with the other
        // actors, what the ghost holds is released before the block itself is freed.
        for (Ghost*& ghost : g.ghosts) {
            ReleaseGhost(ghost);
            TrackedFree(ghost);
            ghost = nullptr;
        }
        ReleasePlayer(g.player);
        TrackedFree(g.player);
        ReleasePathFinder(g.pathFinder);
        TrackedFree(g.pathFinder);
        DestroyScene(g.scene);
        TrackedFree(g.scene);
        g.scene = nullptr;
        FreeBackground(g.background);
        TrackedFree(g.background);
        FreeFont(g.font);
        TrackedFree(g.font);
    }

    // Writes the matching pair map1.map and map1.dat. A negative count stands for the real number
    // of objects, so a map with a negative count in the file has to be built with MakeMap
    // directly.
    void WriteLevel(const std::vector<std::string>& rows, int32_t speed = 25,
                    const std::vector<MapObject>& objects = {}, int32_t count = -1) {
        dir.Write("map1.map", MakeMap(objects, count < 0 ? static_cast<int32_t>(objects.size()) : count,
                                      "textures.dat", "sky.jpg"));
        dir.Write("map1.dat", MakeGrid(rows, speed));
    }

    std::vector<std::string> Messages() const { return Headless_MessageBoxes(); }
    size_t CountMessage(const std::string& m) const {
        const auto& all = Headless_MessageBoxes();
        return static_cast<size_t>(std::count(all.begin(), all.end(), m));
    }
    // Gives null for an index outside the scene, such as the -1 of a model that failed to load, so
    // callers can test the result. A scene must be loaded.
    Object3D* Obj(int i) { return i >= 0 && i < game->scene->objectCount ? game->scene->objects[i] : nullptr; }
    // Cells are stored row by row, z first: (4, 1) is index 1 * 40 + 4 = 44. The path finder's
    // maps are indexed the other way round, as [x][z].
    GridCell& Cell(int x, int z) { return game->level.cells[z * kGridSize + x]; }

    TempFolder dir;
    MathLib math{};
    std::unique_ptr<Game> game;
    int live = 0;
};

TEST_F(LevelTest, StartBuildsEverythingAndPlacesTheActors) {
    WriteLevel(kBasic, 20);
    // Values other than zero, so that the zeros expected below show that StartLevel resets both
    // angles.
    game->cameraYaw = 777;
    game->cameraYawOffset = 5;
    StartLevel(game.get());
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(game->level.levelNumber, 1);
    EXPECT_STREQ(game->level.mapFileName, "map1.map");
    EXPECT_EQ(game->level.speed, 20);
    EXPECT_EQ(game->cameraMode, 2);
    EXPECT_EQ(game->cameraYaw, 0);
    EXPECT_EQ(game->cameraYawOffset, 0);
    EXPECT_EQ(game->phase, PhaseRunning);
    EXPECT_TRUE(game->background->plain);
    ASSERT_NE(game->lifeIcon, nullptr);
    ASSERT_NE(game->exitArrow, nullptr);
    // The width comes from the sprite header, stored high byte first: MakeSprite(20, 24) wrote 0
    // and 20.
    EXPECT_EQ(game->exitArrow->width, 20);

    Player* p = game->player;
    EXPECT_EQ(p->gridX, 1);
    EXPECT_EQ(p->gridZ, 1);
    // The centre of a cell: 1 * 100 + 50 = 150.
    EXPECT_EQ(p->worldX, 150);
    EXPECT_EQ(p->worldZ, 150);
    EXPECT_EQ(p->smallBalls, 3);
    EXPECT_EQ(p->bigBalls, 2);
    for (int i = 0; i < kGhostCount; ++i) {
        EXPECT_EQ(game->ghosts[i]->number, i);
        EXPECT_EQ(game->ghosts[i]->homeX, 6);
        EXPECT_EQ(game->ghosts[i]->gridX, 6);
        EXPECT_EQ(game->ghosts[i]->worldZ, 150);
    }
    EXPECT_EQ(game->fruit->slot, kFruitSlot);
    // Every object in the scene was lit: no vertex keeps the loader's 30.
    for (int i = 0; i < game->scene->objectCount; ++i)
        EXPECT_NE(Obj(i)->vertices[0].light, 30) << "object " << i;
    // The scene object has to be moved to the start as well, not just the player's own
    // coordinates.
    EXPECT_EQ(Obj(p->modelIndex)->position[2], 150);
}

// Cells are read row by row, so the last P is (4, 2) and the last G is (3, 3), whose centre has x
// = 3 * 100 + 50 = 350.
TEST_F(LevelTest, LastStartAndHomeWinAndNoneMeansTheCornerCell) {
    WriteLevel({"#########", "#P..G...#", "#...P.G.#", "#..G....#", "#########"});
    StartLevel(game.get());
    EXPECT_EQ(game->player->startX, 4);
    EXPECT_EQ(game->player->startZ, 2);
    for (Ghost* g : game->ghosts) {
        EXPECT_EQ(g->homeX, 3);
        EXPECT_EQ(g->homeZ, 3);
        EXPECT_EQ(g->worldX, 350);
    }
    Unload();
    WriteLevel({"#####", "#...#", "#####"});
    StartLevel(game.get());
    EXPECT_EQ(game->player->startX, 0);
    EXPECT_EQ(game->player->startZ, 0);
    // Without a start cell the grid position stays at -1 until UpdatePlayer derives it, while the
    // start cell itself is already (0, 0).
    EXPECT_EQ(game->player->gridX, -1) << "placed by its first step";
    UpdatePlayer(game->player);
    EXPECT_EQ(game->player->worldX, 50);
    for (Ghost* g : game->ghosts) {
        EXPECT_EQ(g->homeX, 0);
        EXPECT_EQ(g->gridZ, -1);
    }
}

TEST_F(LevelTest, FirstBallOfAKindLoadsAndTheRestAreClones) {
    WriteLevel(kBasic);
    StartLevel(game.get());
    const Level& level = game->level;
    ASSERT_GE(level.smallBallPrototype, 0);
    ASSERT_GE(level.bigBallPrototype, 0);
    // The first ball in reading order becomes the prototype, so (3, 1) holds the small one and (3,
    // 3) the big one.
    EXPECT_EQ(Cell(3, 1).objectIndex, level.smallBallPrototype);
    EXPECT_EQ(Cell(3, 3).objectIndex, level.bigBallPrototype);
    EXPECT_EQ(Obj(level.smallBallPrototype)->isClone, 0);
    EXPECT_EQ(Obj(level.bigBallPrototype)->isClone, 0);
    struct Ball {
        int x, z, prototype;
    } clones[] = {{4, 1, level.smallBallPrototype}, {1, 3, level.smallBallPrototype}, {6, 3, level.bigBallPrototype}};
    for (const Ball& b : clones) {
        Object3D* o = Obj(Cell(b.x, b.z).objectIndex);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->isClone, 1);
        // Compares pointers: a clone shares its prototype's vertex array and differs in its own
        // position.
        EXPECT_EQ(o->vertices, Obj(b.prototype)->vertices);
        EXPECT_EQ(o->position[0], 100 * b.x + 50);
        EXPECT_EQ(o->position[1], 0);
        EXPECT_EQ(o->position[2], 100 * b.z + 50);
    }
    // A cell without a ball holds 0, which is also a valid scene index. Check the content before
    // using objectIndex; a failed ball model gives -1 instead.
    EXPECT_EQ(Cell(2, 1).objectIndex, 0);
}

TEST_F(LevelTest, WallTwoIsOpenToThePlayerOnly) {
    WriteLevel({"#####", "#.P.#", "#.=.#", "#...#", "#####"});
    StartLevel(game.get());
    const PathFinder* pf = game->pathFinder;
    // The '=' cell is marked in both the fixed and the working map, so planning treats it like a
    // wall.
    EXPECT_EQ(pf->baseBlocked[2][2], 1);
    EXPECT_EQ(pf->blocked[2][2], 1);
    EXPECT_EQ(pf->baseBlocked[1][1], 0);
    EXPECT_EQ(pf->baseBlocked[0][0], 1);
    // The points are the centres of (2, 1) and (2, 3), directly on either side of the '=' cell, so
    // the route has to go round through column 1 or 3. The bank stores each waypoint as an x, z
    // pair.
    EXPECT_EQ(FindPath(game->pathFinder, 0, 250, 150, 250, 350), PathFound);
    for (int k = 0; k < pf->pathLength[0]; ++k)
        EXPECT_FALSE(pf->pathBank[0][2 * k] == 2 && pf->pathBank[0][2 * k + 1] == 2);
    // The player starts out facing + z; four steps of 25 make 100, one whole cell, from z 150 to
    // 250 and into the '=' cell.
    for (int i = 0; i < 4; ++i) UpdatePlayer(game->player);
    EXPECT_EQ(game->player->gridZ, 2);
    EXPECT_EQ(game->player->worldZ, 250);
}

TEST_F(LevelTest, GridFileNameReplacesTheLastThreeCharacters) {
    // The dot is not looked for: three characters are cut whatever they are, and a name shorter
    // than three is replaced entirely.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"map1.map", "map1.dat"}, {"level.xyz", "level.dat"}, {"abc", "dat"}, {"ab", "dat"}};
    for (const Case& c : cases) {
        char out[32];
        ASSERT_TRUE(GridFileName(c.in, out, sizeof out));
        EXPECT_STREQ(out, c.out);
    }
    char small[5];
    // The result would need 12 characters and a terminator, so the call reports failure instead of
    // filling a buffer of 5.
    EXPECT_FALSE(GridFileName("longname.map", small, sizeof small));

    WriteLevel(kBasic);
    dir.Write("other.lvl", dir.Read("map1.map"));
    // A different speed in each grid file shows which one was read: 25 from map1.dat, 17 from
    // other.dat.
    dir.Write("other.dat", MakeGrid(kBasic, 17));
    StartLevel(game.get());
    EXPECT_EQ(game->level.speed, 25);
    Unload();
    game->scene = nullptr;
    dir.Write("map1.map", dir.Read("other.lvl"));
    StartLevel(game.get());
    // Called on a level that is already running, to show that the grid's name comes from the map
    // name passed in.
    EXPECT_TRUE(LoadLevelMap(game.get(), "other.lvl"));
    EXPECT_EQ(game->level.speed, 17);
}

// The loader flips the sign of z: 300 in the file becomes -300 in the scene, and -70 becomes 70.
// The x and y values and the mark are kept.
TEST_F(LevelTest, MapObjectsArePlacedAtMinusZAndMarked) {
    WriteLevel(kBasic, 25, {{100, 20, 300, 1}, {-40, 0, -70, 0}});
    StartLevel(game.get());
    // The map's objects follow the actors' models in the scene.
    const int first = game->fruit->modelIndex + 1;
    Object3D* a = Obj(first);
    Object3D* b = Obj(first + 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->position[0], 100);
    EXPECT_EQ(a->position[1], 20);
    EXPECT_EQ(a->position[2], -300);
    EXPECT_EQ(a->mark, 1);
    EXPECT_EQ(b->position[2], 70);
    EXPECT_EQ(b->mark, 0);
    EXPECT_EQ(a->rotating, 0);
    Unload();
    // A count of zero or less: the names follow the count at once.
    WriteLevel(kBasic, 31, {}, 0);
    // Replaces the map but keeps the grid just written with speed 31. Reading 31 below proves that
    // the loader found the file names directly after the count of -5.
    Bytes map = MakeMap({}, -5, "textures.dat", "sky.jpg");
    dir.Write("map1.map", map);
    StartLevel(game.get());
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(game->level.speed, 31);
}

TEST_F(LevelTest, OnScreenKeyRectanglesFollowTheirSprites) {
    onScreenKeys = 1;
    dir.Write("virkeyleft.spr", MakeSprite(30, 20));
    dir.Write("virkeydown.spr", MakeSprite(32, 22));
    WriteLevel(kBasic);
    StartLevel(game.get());
    const ScreenRect& l = game->touchKeyLeft;
    const ScreenRect& d = game->touchKeyDown;
    const ScreenRect& r = game->touchKeyRight;
    EXPECT_EQ((std::vector<int>{l.x, l.y, l.width, l.height}), (std::vector<int>{25, 187, 30, 20}));
    EXPECT_EQ((std::vector<int>{d.x, d.y, d.width, d.height}), (std::vector<int>{87, 228, 32, 22}));
    // With no sprite the key keeps its position but has zero width and height. The positions do
    // not depend on the sprite sizes, as the next test shows with other sprites present.
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.width, r.height}), (std::vector<int>{150, 187, 0, 0}));
    EXPECT_EQ(CountMessage("Error loading virkeyright.spr"), 1u);
    EXPECT_EQ(CountMessage("Error loading virkeyleft.spr"), 0u);
}

// Off at the start, the keys load nothing and say nothing; switched on
// later, each missing sprite is reported once, in the order left, right,
// turn around, and only once a level however often the keys ask again.
TEST_F(LevelTest, OnScreenKeysSwitchedOnLaterLoadOnceAndReportEachMissingSprite) {
    dir.Write("virkeyright.spr", MakeSprite(40, 30));
    WriteLevel(kBasic);
    StartLevel(game.get());
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    for (Sprite* s : game->touchKeySprites) EXPECT_EQ(s, nullptr);

    onScreenKeys = 1;
    LoadTouchKeys(game.get());
    // The second call must add nothing to the message list, although two sprites are still
    // missing.
    LoadTouchKeys(game.get());
    // A missing file gives two messages, one from the sprite reader and one naming the key. Index
    // 1 of the sprites is the right key, the only one with a file here, so it adds no message
    // between the other two.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Error opening sprite file.", "Error loading virkeyleft.spr",
                                                    "Error opening sprite file.", "Error loading virkeydown.spr"}));
    ASSERT_NE(game->touchKeySprites[1], nullptr);
    const ScreenRect& l = game->touchKeyLeft;
    const ScreenRect& d = game->touchKeyDown;
    const ScreenRect& r = game->touchKeyRight;
    EXPECT_EQ((std::vector<int>{l.x, l.y, l.width, l.height}), (std::vector<int>{25, 187, 0, 0}));
    EXPECT_EQ((std::vector<int>{d.x, d.y, d.width, d.height}), (std::vector<int>{87, 228, 0, 0}));
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.width, r.height}), (std::vector<int>{150, 187, 40, 30}));
}

TEST_F(LevelTest, MissingFilesAreReportedAndPlayGoesOn) {
    // No map at all: the objects exist, the grid stays empty.
    StartLevel(game.get());
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error opening 3d map file."});
    EXPECT_EQ(game->phase, PhaseRunning);
    // A few steps for each actor on the empty grid, where no cell is open, to show that they cope
    // with a level that never loaded.
    for (int i = 0; i < 3; ++i) {
        UpdatePlayer(game->player);
        for (Ghost* g : game->ghosts) UpdateGhost(g, 67);
        UpdateFruit(game->fruit, 67);
    }
    Unload();

    // A missing ball model: one load message and one clone message per
    // kind, however many balls; the balls still count and can be eaten.
    Headless_Reset(dir.path(), 0);
    // An empty file makes the model fail to load. It stays in the shared folder, so the next
    // section writes a proper model back.
    dir.Write("smallball.tdo", Bytes());
    WriteLevel({"######", "#Pooo#", "######"});
    EXPECT_TRUE(StartLevel(game.get()));  // a level to play, without the ball model
    // Three balls give just one message of each sort: failures are reported per kind, not per
    // ball.
    EXPECT_EQ(CountMessage("Error loading object smallball.tdo"), 1u);
    EXPECT_EQ(CountMessage("Error cloning object smallball.tdo"), 1u);
    EXPECT_EQ(game->level.smallBallPrototype, -1);
    EXPECT_EQ(game->player->smallBalls, 3);
    EXPECT_EQ(Cell(3, 1).objectIndex, -1);
    HoldKeys(false, true, false);  // right of + z is + x
    // Twelve steps of 25 cover 300, from x = 150 to 450, the centre of the third ball's cell. The
    // key is held for the first step only, for a single turn. Three balls at 10 points make the
    // score 30.
    for (int i = 0; i < 12; ++i) {
        UpdatePlayer(game->player);
        HoldKeys(false, false, false);
    }
    EXPECT_EQ(game->player->smallBalls, 0);
    EXPECT_EQ(game->score, 30);
    Unload();

    // A grid file cut short: the cells read so far stay, the load fails.
    Headless_Reset(dir.path(), 0);
    dir.Write("smallball.tdo", MakeTdo());
    WriteLevel(kBasic);
    Bytes grid = MakeGrid(kBasic, 25);
    // A cell record is 8 bytes, so 45 records remain, numbers 0 to 44: the whole first row of 40
    // cells and the cells up to (4, 1).
    grid.resize(8 * 45);
    dir.Write("map1.dat", grid);
    EXPECT_FALSE(StartLevel(game.get()));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error reading grid file."});
    EXPECT_EQ(Cell(1, 1).content, ContentPlayerStart);  // record 41
    EXPECT_EQ(Cell(4, 1).wall, 1);                      // record 44, the last read
    // Record 45 is the first one cut off, so this cell keeps its cleared value.
    EXPECT_EQ(Cell(5, 1).wall, 0);
    // Two small balls lie among the records that were read, yet the player's count stays at 0 when
    // the load fails.
    EXPECT_EQ(game->player->smallBalls, 0);
    Unload();

    // A broken map object, a missing texture pack, a missing grid.
    struct Case {
        const char* what;
        const char* message;
    } cases[] = {{"object", "Error loading object number 1 from 3d map file."},
                 {"texture", "Error loading tex pack"},
                 {"grid", "Error opening grid file."}};
    for (const Case& c : cases) {
        Headless_Reset(dir.path(), 0);
        WriteLevel(kBasic, 25, {{0, 0, 0, 0}, {0, 0, 0, 0}});
        if (std::string(c.what) == "object") {
            Bytes map = dir.Read("map1.map");
            // The offset skips the 4-byte count, the first object with its 74-byte header and
            // model, and the second header. Offsets 74 to 77 hold one little-endian integer;
            // setting its lowest byte to FF and its highest to 7F makes it more than two thousand
            // million. Objects are numbered from 0, hence "number 1" in the message.
            map[4 + (74 + MakeTdo().size()) + 74] = 0xFF;  // second object: V far too large
            map[4 + (74 + MakeTdo().size()) + 77] = 0x7F;
            dir.Write("map1.map", map);
        }
        // The files are removed after WriteLevel, which would otherwise write the grid again, and
        // before StartLevel reads them.
        if (std::string(c.what) == "texture") std::remove(dir.File("textures.dat").c_str());
        if (std::string(c.what) == "grid") std::remove(dir.File("map1.dat").c_str());
        EXPECT_FALSE(StartLevel(game.get())) << c.what;
        // Counted before the second load below, which fails for the same cause and could report it
        // again.
        EXPECT_EQ(CountMessage(c.message), 1u) << c.what;
        EXPECT_FALSE(LoadLevelMap(game.get(), "map1.map"));
        Unload();
        // WriteLevel rewrites the map and the grid for each case but not the texture pack, so it
        // is put back here for the next one.
        dir.Write("textures.dat", Bytes(64 * 4096 + 16384 * 2, 0));
    }

    // A missing character model is said once, by the first frame's file for
    // the animated ones; the game plays on without the model.
    struct Missing {
        const char* model;
        const char* message;
    } missing[] = {{"fruit.tdo", "Error loading object fruit.tdo"},
                   {"ghost_ara_f1.tdo", "Error opening file ghost_ara_f1.tdo"},
                   {"plimbo_f1.tdo", "Error opening file plimbo_f1.tdo"}};
    for (const Missing& m : missing) {
        const char* model = m.model;
        Headless_Reset(dir.path(), 0);
        WriteLevel(kBasic);
        // Kept and written back at the end of the pass, so that just one model is missing at a
        // time and the exact message list holds.
        Bytes kept = dir.Read(model);
        std::remove(dir.File(model).c_str());
        EXPECT_TRUE(StartLevel(game.get())) << model;  // played without the model
        EXPECT_EQ(Messages(), std::vector<std::string>{m.message}) << model;
        if (std::string(model) == "plimbo_f1.tdo") {
            EXPECT_LT(game->player->modelIndex, 0);
        }
        if (std::string(model) == "ghost_ara_f1.tdo") {
            EXPECT_LT(game->ghosts[1]->modelIndex, 0);
        }
        for (int i = 0; i < 3; ++i) {
            UpdatePlayer(game->player);
            for (Ghost* g : game->ghosts) UpdateGhost(g, 67);
            UpdateFruit(game->fruit, 67);
        }
        Unload();
        dir.Write(model, kept);
    }
}

}  // namespace

namespace {

// Every cell marked in the working map is a fixed wall or the cell a ghost
// stood in at its last step (a ghost put back home keeps its old mark until
// its next step).
void ExpectMarksHeld(const Game& game) {
    const PathFinder* pf = game.pathFinder;
    for (int x = 0; x < kGridSize; ++x)
        for (int z = 0; z < kGridSize; ++z) {
            // Checks one direction only: a mark needs a ghost to explain it, but a ghost's cell is
            // not required to be marked.
            if (pf->blocked[x][z] != 1 || pf->baseBlocked[x][z] == 1) continue;
            bool held = false;
            // An eaten ghost explains no mark, so its marks must be gone. Both the present and the
            // previous cell are accepted for the others.
            for (const Ghost* g : game.ghosts)
                held = held || (!g->eaten && ((g->gridX == x && g->gridZ == z) || (g->prevGridX == x && g->prevGridZ == z)));
            // A fatal assertion leaves only this helper, so the caller has to test HasFatalFailure
            // itself.
            ASSERT_TRUE(held) << "stale mark at " << x << ", " << z;
        }
}

TEST_F(LevelTest, LongPlayStaysSoundAndReleasesEverything) {
    const std::vector<std::string> maze = {
        "##############",
        "#oooooOoooooo#",
        "#o##o####o##o#",
        "#oooo=..Goooo#",
        "#o##o#..#o##o#",
        "#ooOoooPooooO#",
        "#o##o####o##o#",
        "#oooooooooooo#",
        "##############",
    };
    WriteLevel(maze, 25);
    // Seeded before the level starts; together with the fixed key generator below this makes the
    // run repeatable.
    MathLib::SeedRandom(2024);
    StartLevel(game.get());
    ASSERT_EQ(Messages(), std::vector<std::string>{});
    Game& g = *game;
    std::mt19937 keys(7);
    int caught = 0, ghostsEaten = 0, fruitsEaten = 0, chases = 0, wanders = 0, stages = 0;
    std::vector<char> visited(kGridCells, 0);
    for (int step = 0; step < 30000; ++step) {
        // Each of the three keys is pressed in about one step out of 16; the other 13 values leave
        // the player going on without input.
        const unsigned k = keys() % 16;
        HoldKeys(k == 0, k == 1, k == 2);
        UpdatePlayer(g.player);
        // Visibility goes in cycles of 160 steps: off for steps 0 to 39, on for 40 to 159, then
        // off again from 160. Setting it by hand takes the ghosts through both states without
        // drawing.
        const bool onScreen = (step / 40) % 4 != 0;
        for (Ghost* ghost : g.ghosts) {
            if (Object3D* o = Obj(ghost->modelIndex)) o->visible = onScreen;
            const uint8_t wasEaten = ghost->eaten;
            // Packs the cell into one number, x + 100 * z, which is unique because x stays below
            // 100: the start cell (7, 5) gives 507. It is taken before the ghost moves, as that is
            // the position the ghost plans against.
            const int playerCell = WorldToGrid(g.player->worldX) + 100 * WorldToGrid(g.player->worldZ);
            UpdateGhost(ghost, 67);
            // Compares the state before and after, so one catch counts once however long the ghost
            // stays eaten.
            ghostsEaten += !wasEaten && ghost->eaten;
            ASSERT_TRUE(GridInside(ghost->gridX, ghost->gridZ));
            visited[ghost->gridZ * kGridSize + ghost->gridX] = 1;
            const int slot = ghost->number;
            // Picks out routes that were just planned: the timer is at zero and the follower has
            // hardly begun. The last waypoint is the target, so a route ending in the player's
            // cell counts as a chase and any other as a wander.
            if (!ghost->eaten && ghost->replanTimer == 0 && g.pathFinder->pathStatus[slot] == PathFound &&
                g.pathFinder->pathLocation[slot] <= 1) {
                const int n = g.pathFinder->pathLength[slot];
                const int last = g.pathFinder->pathBank[slot][2 * n - 2] + 100 * g.pathFinder->pathBank[slot][2 * n - 1];
                (last == playerCell ? chases : wanders) += 1;
            }
        }
        const uint8_t fruitWasEaten = g.fruit->eaten;
        UpdateFruit(g.fruit, 67);
        fruitsEaten += !fruitWasEaten && g.fruit->eaten;
        ASSERT_TRUE(GridInside(g.fruit->gridX, g.fruit->gridZ));

        // What the game flow does around the world's steps.
        if (g.player->powerTimer > 0) g.player->powerTimer -= 67;
        // Player and ghosts go back together; a ghost left in place could catch the player again
        // at once.
        if (!g.player->alive) {
            ++caught;
            PlacePlayerAtStart(g.player);
            for (Ghost* ghost : g.ghosts) PlaceGhostAtHome(ghost);
        }
        // The small balls alone decide that a stage is finished. The balls are put back without
        // reloading: each cell gets its content again and its existing scene object is shown once
        // more.
        if (g.player->smallBalls < 1) {
            ++stages;
            for (int z = 0; z < static_cast<int>(maze.size()); ++z)
                for (int x = 0; x < static_cast<int>(maze[z].size()); ++x) {
                    int32_t wall, content;
                    CellFromChar(maze[z][x], &wall, &content);
                    // Leaves the start, home and empty cells as they are; only ball cells have an
                    // object index worth using.
                    if (content != ContentSmallBall && content != ContentBigBall) continue;
                    if (content == ContentSmallBall) ++g.player->smallBalls;
                    Cell(x, z).content = content;
                    if (Object3D* o = Obj(Cell(x, z).objectIndex)) o->hidden = 0;
                }
        }
        ASSERT_TRUE(GridInside(g.player->gridX, g.player->gridZ));
        ASSERT_NE(Cell(g.player->gridX, g.player->gridZ).wall, 0);
        // 97 shares no factor with the 160-step visibility cycle, so the checks fall on different
        // points of it. They come after the resets above, when a leftover mark would show.
        if (step % 97 == 0) ExpectMarksHeld(g);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    // Make sure the run really reached these situations; otherwise the checks inside the loop
    // could pass without testing them.
    EXPECT_GT(caught, 0);
    EXPECT_GT(ghostsEaten, 0);
    EXPECT_GT(fruitsEaten, 0);
    EXPECT_GT(chases, 10);
    EXPECT_GT(wanders, 10);
    EXPECT_GT(std::count(visited.begin(), visited.end(), 1), 30);
    // Finished stages are recorded but not required, unlike the other counts.
    RecordProperty("stages", stages);
    RecordProperty("caught", caught);
    RecordProperty("ghostsEaten", ghostsEaten);
    RecordProperty("fruitsEaten", fruitsEaten);
    RecordProperty("chases", chases);
    RecordProperty("wanders", wanders);
}

}  // namespace
