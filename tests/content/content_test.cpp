// The generated game data: the generator is deterministic and leaves the
// player's files alone; every file loads through the game's own loaders
// without a single reported message; the level keeps its frame budgets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/data_paths.h"
#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "engine3d/object3d.h"
#include "engine3d/scene.h"
#include "game/game.h"
#include "game/settings_files.h"
#include "gfx2d/font.h"
#include "gfx2d/graphics2d.h"
#include "gui/form_host.h"
#include "platform/headless.h"
#include "world/fruit.h"
#include "world/ghost.h"
#include "world/level_loader.h"
#include "world/player.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Folders are per process, since the test runner may run several of these
// tests at once, and go away when the process ends.
struct MadeFolders {
    std::vector<fs::path> paths;
    ~MadeFolders() {
        std::error_code ignored;
        for (const fs::path& p : paths) fs::remove_all(p, ignored);
    }
};

fs::path FreshDir(const std::string& name) {
    static MadeFolders made;
    fs::path d = fs::path(PLIMBO_TEST_OUTPUT_DIR) / ("content_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    made.paths.push_back(d);
    return d;
}

bool RunGenerator(const fs::path& dir) {
    std::string cmd = std::string("\"") + PLIMBO_DATAGEN + "\" \"" + dir.string() + "/\"";
    return std::system(cmd.c_str()) == 0;
}

const char* const kPlayerFiles[] = {"gvt.ini", "gvt_playerdata.dat", "GVT_SavedGame.dat", "gvtlog.txt"};

// One generated folder shared by the loading and budget tests.
const fs::path& GeneratedDir() {
    static fs::path dir;
    if (dir.empty()) {
        dir = FreshDir("shared");
        if (!RunGenerator(dir)) ADD_FAILURE() << "plimbo-datagen failed";
    }
    return dir;
}

void UseFolder(const fs::path& dir) {
    Headless_Reset(dir.string(), 0);
    SetProgramFolder((dir.string() + "/x").c_str());
    screenWidth = kScreenW;
    screenHeight = kScreenH;
}

std::string Messages() {
    std::string all;
    for (const std::string& m : Headless_MessageBoxes()) all += m + "\n";
    return all;
}

struct GameFixture : ::testing::Test {
    Game* game = nullptr;
    void SetUp() override {
        UseFolder(GeneratedDir());
        game = static_cast<Game*>(std::calloc(1, sizeof(Game)));
        game->Init(0, kScreenW, kScreenH, ScreenBuffer);
    }
    void TearDown() override {
        game->Shutdown();
        std::free(game);
    }
    // The game's maze level started (its messages are the caller's to check).
    void StartMaze() {
        std::snprintf(game->level.mapFileName, sizeof game->level.mapFileName, "map1.map");
        StartLevel(game);
    }
    // A cell of the 40 × 40 grid the characters may walk on.
    bool Open(int x, int z) const {
        return x >= 0 && z >= 0 && x < 40 && z < 40 && game->level.cells[z * 40 + x].wall != 0;
    }
    // Where the follow camera stands in play behind the floor point (px, pz)
    // looking along heading h: x, y and z into pos.
    void FollowCameraAt(int32_t px, int32_t pz, int32_t h, int32_t* pos) const {
        pos[0] = px + ((game->math->Sin(h) * 400) >> 8);
        pos[1] = 35 + 450;
        pos[2] = pz + ((game->math->Cos(h) * -400) >> 8);
    }
    // The scene's camera there, turned and pitched as in play.
    void PlaceFollowCamera(int32_t px, int32_t pz, int32_t h) {
        Scene3D* scene = game->scene;
        game->math->RotationZXY(scene->cameraMatrix, 0, 0, h);
        FollowCameraAt(px, pz, h, scene->cameraPos);
        scene->pitch = 40000;
    }
    // The scene objects of the 3D map file: *count of them from *first (the
    // characters' models are loaded before them).
    void MapObjects(int* first, int* count) const {
        std::ifstream in(GeneratedDir() / "map1.map", std::ios::binary);
        unsigned char b[4] = {};
        in.read(reinterpret_cast<char*>(b), 4);
        *count = b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24;
        const Scene3D* scene = game->scene;
        *first = 0;
        while (*first < scene->objectCount && scene->objects[*first]->rotating) ++*first;
    }
};

}  // namespace

TEST(Generator, SameBytesEveryRunAndPlayerFilesKept) {
    fs::path a = FreshDir("run_a"), b = FreshDir("run_b");
    // A player who already has files: none of them may change.
    std::map<std::string, std::string> mine = {{"gvt.ini", std::string(104, '\x07')},
                                               {"gvt_playerdata.dat", std::string(12, '\x05')},
                                               {"GVT_SavedGame.dat", "saved"},
                                               {"gvtlog.txt", "log line\n"}};
    for (const auto& [name, bytes] : mine) WriteAll(a / name, bytes);
    ASSERT_TRUE(RunGenerator(a));
    ASSERT_TRUE(RunGenerator(a));  // a second run over existing output
    ASSERT_TRUE(RunGenerator(b));
    for (const auto& [name, bytes] : mine) {
        std::vector<uint8_t> now = ReadAll(a / name);
        EXPECT_EQ(std::string(now.begin(), now.end()), bytes) << name;
    }
    // A fresh folder gets the default settings and no other player file.
    std::vector<uint8_t> ini = ReadAll(b / "gvt.ini");
    ASSERT_EQ(ini.size(), 104u);
    EXPECT_EQ(ini[0], 1);
    EXPECT_EQ(ini[1], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(&ini[2]), "Unnamed");
    auto key = [&](int k) { return ini[40 + 4 * k] | ini[41 + 4 * k] << 8; };
    EXPECT_EQ(ini[36] | ini[37] << 8, 256);
    EXPECT_EQ(key(0), 'Q');
    EXPECT_EQ(key(1), 'E');
    EXPECT_EQ(key(3), 37);
    EXPECT_EQ(key(4), 39);
    EXPECT_EQ(key(6), 40);
    EXPECT_EQ(key(13), 13);
    uint8_t shipped[kSettingsFileSize];
    DefaultSettingsImage(shipped);  // what the game starts with when the file is gone
    EXPECT_EQ(ini, std::vector<uint8_t>(shipped, shipped + sizeof shipped));
    EXPECT_FALSE(fs::exists(b / "gvt_playerdata.dat"));
    EXPECT_FALSE(fs::exists(b / "GVT_SavedGame.dat"));
    // Everything else is byte for byte the same in both folders.
    size_t compared = 0;
    for (const auto& entry : fs::directory_iterator(b)) {
        std::string name = entry.path().filename().string();
        if (std::find(std::begin(kPlayerFiles), std::end(kPlayerFiles), name) != std::end(kPlayerFiles)) continue;
        ASSERT_TRUE(fs::exists(a / name)) << name;
        EXPECT_TRUE(ReadAll(a / name) == ReadAll(entry.path())) << name << " differs between runs";
        ++compared;
    }
    EXPECT_GT(compared, 20u);
}

TEST_F(GameFixture, TheLevelAndTheMenuLoadWithoutAMessage) {
    game->lives = 3;
    StartMaze();
    EXPECT_EQ(Messages(), "");
    ASSERT_NE(game->scene, nullptr);
    EXPECT_LE(game->scene->objectCount, 500);
    EXPECT_GE(game->player->modelIndex, 0);
    for (Ghost* g : game->ghosts) EXPECT_GE(g->modelIndex, 0);
    EXPECT_GE(game->fruit->modelIndex, 0);
    EXPECT_EQ(game->player->bigBalls, 4);
    EXPECT_GT(game->player->smallBalls, 300);
    EXPECT_NE(game->lifeIcon, nullptr);
    EXPECT_NE(game->exitArrow, nullptr);
    // A frame of play draws over every pixel (panorama, then the maze).
    game->DrawBackdrop();
    game->DrawHud();
    EXPECT_EQ(Messages(), "");
    game->UnloadLevel();

    FormHost* host = static_cast<FormHost*>(TrackedAllocZeroed(sizeof(FormHost)));
    InitMenus(host, 0, game, &game->gfx, game->math);
    MenuStep(host, 67);
    EXPECT_EQ(Messages(), "");
    ShutdownMenus(host);
    TrackedFree(host);
}

TEST_F(GameFixture, EveryModelFontAndPictureLoads) {
    Scene3D* scene = static_cast<Scene3D*>(TrackedAllocZeroed(sizeof(Scene3D)));
    ASSERT_TRUE(CreateScene(scene, game->math, kScreenW, kScreenH));
    ASSERT_TRUE(LoadTexturePack(scene, "textures.dat", 0));
    struct Animated {
        const char* frames[3];
    };
    const Animated characters[] = {{{"plimbo_f1.tdo", "plimbo_f2.tdo", "plimbo_melted.tdo"}},
                                   {{"ghost_red_f1.tdo", "ghost_red_f2.tdo", nullptr}},
                                   {{"ghost_ara_f1.tdo", "ghost_ara_f2.tdo", nullptr}},
                                   {{"ghost_azz_f1.tdo", "ghost_azz_f2.tdo", nullptr}},
                                   {{"ghost_rosa_f1.tdo", "ghost_rosa_f2.tdo", nullptr}}};
    for (const Animated& c : characters) {
        int index = LoadObject(scene, c.frames[0], true, 2);
        ASSERT_GE(index, 0) << c.frames[0];
        Object3D* o = scene->objects[index];
        EXPECT_LT(o->radius, 60) << c.frames[0] << ": no vertex at the origin, a character-sized sphere";
        AnimatedObject anim;
        InitAnimatedObject(&anim, scene);
        SetBaseObject(&anim, o);
        for (const char* f : c.frames) {
            if (f) {
                EXPECT_TRUE(AddFrame(&anim, f)) << f;
            }
        }
        DestroyAnimatedObject(&anim);
    }
    for (const char* ball : {"smallball.tdo", "bigball.tdo", "fruit.tdo"}) {
        int index = LoadObject(scene, ball, false, 0);
        ASSERT_GE(index, 0) << ball;
        EXPECT_LT(scene->objects[index]->radius, 60) << ball;
    }
    DestroyScene(scene);
    TrackedFree(scene);

    for (const char* name : {"myfont.fnt", "clearfont.fnt"}) {
        Font* f = static_cast<Font*>(TrackedAllocZeroed(sizeof(Font)));
        InitFont(f, 0);
        ASSERT_TRUE(LoadFont(f, name)) << name;
        for (int c = 32; c <= 126; ++c) EXPECT_GT(f->widths[c], 0) << name << " lacks " << char(c);
        // Capitals about 10-12 pixels of ink (the glyph has an edge row above and below).
        EXPECT_GE(LineHeight(f) - 2, 10) << name;
        EXPECT_LE(LineHeight(f) - 2, 12) << name;
        EXPECT_NE(f->widths['i'], f->widths['W']) << name << " is proportional";
        // 'A' and 'x' rest on one baseline.
        EXPECT_EQ(f->offsets['A'] + f->heights['A'], f->offsets['x'] + f->heights['x']) << name;
        FreeFont(f);
        TrackedFree(f);
    }

    struct Picture {
        const char* name;
        int width, height;
    };
    for (const Picture& p : {Picture{"panorama.jpg", 640, 128}, Picture{"plimboLife.spr", 20, 20},
                             Picture{"FrecciaExit.spr", 24, 12}}) {
        Sprite* s = game->gfx.LoadSprite(p.name, true);
        ASSERT_NE(s, nullptr) << p.name;
        EXPECT_EQ(s->width, p.width) << p.name;
        EXPECT_EQ(s->height, p.height) << p.name;
        if (std::string(p.name) == "panorama.jpg") {
            // Columns 512-639 repeat 0-127 (within the JPEG's rounding).
            int worst = 0;
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    uint16_t a = s->Pixels()[y * 640 + x], b = s->Pixels()[y * 640 + 512 + x];
                    for (int shift : {0, 6, 11}) worst = std::max(worst, std::abs(((a >> shift) & 31) - ((b >> shift) & 31)));
                }
            EXPECT_LE(worst, 3);
            // A dusk sky: dark overhead and brightening toward the horizon,
            // with stars standing out of the dark rows.
            auto luma = [&](int x, int y) {
                uint16_t v = s->Pixels()[y * 640 + x];
                return ((v >> 11) & 31) * 2 + ((v >> 5) & 63) * 2 + (v & 31);  // about 0..250
            };
            auto rowMean = [&](int y) {
                long sum = 0;
                for (int x = 0; x < 512; ++x) sum += luma(x, y);
                return sum / 512.0;
            };
            EXPECT_LT(rowMean(2) * 2, rowMean(36));
            int stars = 0;
            for (int y = 1; y < 12; ++y)
                for (int x = 1; x < 511; ++x) stars += luma(x, y) > rowMean(y) + 40;
            EXPECT_GT(stars, 20);
        }
        if (std::string(p.name) == "plimboLife.spr") {
            int keyed = 0;
            for (int i = 0; i < 400; ++i) keyed += s->Pixels()[i] == MathLib::Rgb565(31, 0, 0);
            EXPECT_GT(keyed, 40);   // a round icon on the red key
            EXPECT_LT(keyed, 300);
        }
        cGraphics2D::FreeSprite(s, true);
    }
    EXPECT_EQ(Messages(), "");
}

// The on-screen turn keys at their places: on screen, clear of the life
// icons and of one another, left the mirror image of right, see-through in
// the middle, and drawn both pale and dark so they read on any part of the maze.
TEST_F(GameFixture, TheTurnKeysFitTheirPlacesAndReadOverTheMaze) {
    const struct {
        const char* name;
        int x, y;
    } keys[3] = {{"virkeyleft.spr", 25, 187}, {"virkeyright.spr", 150, 187}, {"virkeydown.spr", 87, 228}};
    Sprite* s[3];
    for (int k = 0; k < 3; ++k) {
        s[k] = game->gfx.LoadSprite(keys[k].name, true);
        ASSERT_NE(s[k], nullptr) << keys[k].name;
    }
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(keys[k].name);
        const int w = s[k]->width, h = s[k]->height;
        EXPECT_GE(w, 40) << "a finger's width";
        EXPECT_GE(h, 30);
        EXPECT_LE(keys[k].x + w, 240);
        EXPECT_LE(keys[k].y + h, 290) << "over the life icons";
        for (int j = k + 1; j < 3; ++j) {
            // The inside of a key (where a touch hits) is its rectangle less its edges.
            bool apart = keys[k].x + w - 1 <= keys[j].x + 1 || keys[j].x + s[j]->width - 1 <= keys[k].x + 1 ||
                         keys[k].y + h - 1 <= keys[j].y + 1 || keys[j].y + s[j]->height - 1 <= keys[k].y + 1;
            EXPECT_TRUE(apart) << "overlaps " << keys[j].name;
        }
        int clear = 0, pale = 0, dark = 0;
        for (int i = 0; i < w * h; ++i) {
            uint16_t p = s[k]->Pixels()[i];
            int sum = (p >> 11) + ((p >> 6) & 31) + (p & 31);
            clear += p == 0;
            pale += sum >= 75;
            dark += p != 0 && sum <= 15;
        }
        EXPECT_GT(clear, w * h * 2 / 5) << "the maze shows through";
        EXPECT_GT(pale, w * h / 10);
        EXPECT_GT(dark, w * h / 10);
    }
    ASSERT_EQ(s[0]->width, s[1]->width);
    ASSERT_EQ(s[0]->height, s[1]->height);
    int unlike = 0;
    for (int y = 0; y < s[0]->height; ++y)
        for (int x = 0; x < s[0]->width; ++x)
            unlike += s[0]->Pixels()[y * s[0]->width + x] != s[1]->Pixels()[y * s[0]->width + s[0]->width - 1 - x];
    EXPECT_EQ(unlike, 0) << "left and right mirror each other";
    for (Sprite* sprite : s) cGraphics2D::FreeSprite(sprite, true);
    EXPECT_EQ(Messages(), "");
}

// Every place along every corridor, facing every way the follow camera can
// turn: the objects that pass the sphere test must fit the frame's vertex
// and polygon soups whole, so nothing drops out of a frame.
TEST_F(GameFixture, TheLevelKeepsItsFrameBudgets) {
    StartMaze();
    ASSERT_EQ(Messages(), "");
    Scene3D* scene = game->scene;
    ASSERT_LE(scene->objectCount, 500);
    // The characters may stand anywhere: count them whole.
    int charV = 0, charP = 0;
    for (int i = 0; i < scene->objectCount; ++i)
        if (scene->objects[i]->rotating) {
            charV += scene->objects[i]->vertexCount;
            charP += scene->objects[i]->polygonCount;
        }
    int worstV = 0, worstP = 0, views = 0;
    for (int z = 0; z < 40; ++z)
        for (int x = 0; x < 40; ++x) {
            if (!Open(x, z)) continue;
            // The cell centre and the way to each open neighbour.
            const int steps[3][2] = {{0, 0}, {50, 0}, {0, 50}};
            for (const auto& s : steps) {
                if ((s[0] && !Open(x + 1, z)) || (s[1] && !Open(x, z + 1))) continue;
                int32_t px = 100 * x + 50 + s[0], pz = 100 * z + 50 + s[1];
                for (int h = 0; h < 2048; h += 32) {
                    PlaceFollowCamera(px, pz, h);
                    int v = charV, p = charP;
                    for (int i = 0; i < scene->objectCount; ++i) {
                        Object3D* o = scene->objects[i];
                        if (o->rotating) continue;
                        scene->vertCount = scene->polyCount = 0;
                        TransformObject(scene, o);
                        if (o->visible) {
                            v += scene->vertCount;
                            p += scene->polyCount;
                        }
                    }
                    worstV = std::max(worstV, v);
                    worstP = std::max(worstP, p);
                    ++views;
                }
            }
        }
    scene->vertCount = scene->polyCount = 0;
    std::printf("budget over %d views: at most %d vertices and %d polygons gathered (objects %d)\n", views, worstV,
                worstP, scene->objectCount);
    EXPECT_GT(views, 10000);
    EXPECT_LE(worstV, 5000);
    EXPECT_LE(worstP, 5000);
    game->UnloadLevel();
}

namespace {

uint64_t Fnv(const uint16_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

}  // namespace

// The view cull only skips objects that could not draw a pixel: thousands of
// views through the game's maze, from the follow camera along every
// corridor and from odd places, heights and tilts, give the same frame and
// the same visible flags with the cull as without it, and the cull does skip
// a good share of what it is shown.
TEST_F(GameFixture, TheViewCullLeavesEveryFrameAsItWas) {
    StartMaze();
    ASSERT_EQ(Messages(), "");
    Scene3D* scene = game->scene;
    MathLib* math = game->math;
    std::vector<uint16_t> frame(static_cast<size_t>(kScreenW) * kScreenH);
    std::vector<uint8_t> visibleOff(static_cast<size_t>(scene->objectCount));
    int views = 0;
    int64_t vertsOn = 0, vertsOff = 0;
    // Returns false (with a failure) when the two frames differ.
    auto compare = [&](int32_t x, int32_t y, int32_t z, int32_t heading, int32_t pitch) {
        math->RotationZXY(scene->cameraMatrix, 0, 0, heading);
        scene->cameraPos[0] = x;
        scene->cameraPos[1] = y;
        scene->cameraPos[2] = z;
        scene->pitch = pitch;
        uint64_t hash[2];
        for (int off = 1; off >= 0; --off) {
            scene->viewCullOff = static_cast<uint8_t>(off);
            std::fill(frame.begin(), frame.end(), 0xF81F);
            RenderScene(scene, frame.data());
            hash[off] = Fnv(frame.data(), frame.size());
            (off ? vertsOff : vertsOn) += scene->vertCount;
            for (int i = 0; i < scene->objectCount; ++i) {
                if (off)
                    visibleOff[i] = scene->objects[i]->visible;
                else if (scene->objects[i]->visible != visibleOff[i])
                    hash[0] = ~hash[1];
            }
        }
        ++views;
        EXPECT_EQ(hash[0], hash[1]) << "camera (" << x << ", " << y << ", " << z << "), heading " << heading
                                    << ", pitch " << pitch;
        return hash[0] == hash[1];
    };
    // The follow camera over every open cell, eight ways.
    for (int z = 0; z < 40; ++z)
        for (int x = 0; x < 40; ++x) {
            if (!Open(x, z)) continue;
            for (int h = (x * 7 + z * 3) % 64; h < 2048; h += 256) {
                int32_t pos[3];
                FollowCameraAt(100 * x + 50, 100 * z + 50, h, pos);
                if (!compare(pos[0], pos[1], pos[2], h, 40000)) return;
            }
        }
    // Anywhere over and around the maze, low and high, tilted either way.
    uint32_t seed = 12345;
    auto next = [&](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 8) % range);
    };
    for (int k = 0; k < 1500; ++k) {
        const int32_t pitch = k % 3 == 0 ? 0 : next(2) ? next(120000) : -next(60000);
        if (!compare(next(4400) - 200, next(1200) - 100, next(4400) - 200, next(2048), pitch)) return;
    }
    scene->viewCullOff = 0;
    std::printf("view cull: %d views, %.0f vertices gathered per frame with it, %.0f without\n", views,
                double(vertsOn) / views, double(vertsOff) / views);
    EXPECT_GE(views, 5000);
    EXPECT_LT(vertsOn * 10, vertsOff * 8) << "the cull skips at least a fifth of the vertices";
    game->UnloadLevel();
}

// No pixel of a wall shows what lies beneath it. The level is drawn in
// plain colours, the background (all that lies beneath the maze, now that
// no floor lies under the walls) in one, the floor, the wall sides and the
// wall tops each in their own (the textures found from the faces
// themselves), the characters and balls hidden, from the follow camera over
// every corridor. The camera is above the walls, so nothing of the maze can
// stand in front of a top: every pixel well inside a wall cell's top, and
// well inside the top together with a side it shows (across the rim where
// the two meet), must show the wall, never the background through a crack
// or a missing face, and never the floor (the ground is drawn first).
// Cells whose chunk lies wholly inside the view are checked across the top,
// the rim and the foot; cells of chunks that cross the view's sides are
// checked across the top and the rim up to the screen's edge pixels (the
// first and last columns and the bottom row), their outlines cut at the
// side planes as the clipper cuts them. The outlines are the engine's own
// projection of the cell corners, shrunk by two pixels for the fill's
// rounding, except along the screen's edges.
TEST_F(GameFixture, NoViewShowsTheLayerBeneathThroughAWall) {
    StartMaze();
    ASSERT_EQ(Messages(), "");
    Scene3D* scene = game->scene;
    int first = 0, mapObjects = 0;
    MapObjects(&first, &mapObjects);
    ASSERT_GT(mapObjects, 0);
    ASSERT_LE(first + mapObjects, scene->objectCount);
    // The textures of floor, sides and tops, and the wall height.
    int floorTex = -1, sideTex = -1, topTex = -1, wallHeight = 0;
    for (int i = first; i < first + mapObjects; ++i) {
        const Object3D* o = scene->objects[i];
        for (int k = 0; k < o->polygonCount; ++k) {
            const Polygon3D& p = o->polygons[k];
            const int y = o->vertices[p.vertexIndex[0]].y + o->position[1];
            if (p.normal[1] == 0) {
                sideTex = p.texture;
            } else if (y == 0) {
                floorTex = p.texture;
            } else {
                topTex = p.texture;
                wallHeight = y;
            }
        }
    }
    ASSERT_GE(floorTex, 0);
    ASSERT_GE(sideTex, 0);
    ASSERT_GE(topTex, 0);
    ASSERT_TRUE(sideTex != topTex && floorTex != topTex && floorTex != sideTex);
    ASSERT_GT(wallHeight, 0);
    for (int i = 0; i < scene->objectCount; ++i)
        if (i < first || i >= first + mapObjects) scene->objects[i]->hidden = 1;
    constexpr uint16_t kBeneath = 0xF81F, kFloor = 0x001F, kSide = 0x4208, kTop = 0x07E0;
    std::vector<uint8_t> plainTex[3];
    std::vector<uint16_t> table(16384, kSide);
    for (int level = 0; level < 64; ++level) {
        table[level * 256 + 1] = kFloor;
        table[level * 256 + 3] = kTop;
    }
    for (int t = 0; t < 3; ++t) plainTex[t].assign(4096, static_cast<uint8_t>(t + 1));
    uint8_t* savedTex[kTextureSlots];
    std::copy(scene->textures, scene->textures + kTextureSlots, savedTex);
    uint16_t* savedTable = scene->colourTables[0];
    for (int t = 0; t < kTextureSlots; ++t) scene->textures[t] = plainTex[1].data();
    scene->textures[floorTex] = plainTex[0].data();
    scene->textures[topTex] = plainTex[2].data();
    scene->colourTables[0] = table.data();

    int minX = 40, maxX = -1, minZ = 40, maxZ = -1;
    for (int z = 0; z < 40; ++z)
        for (int x = 0; x < 40; ++x)
            if (Open(x, z)) minX = std::min(minX, x), maxX = std::max(maxX, x), minZ = std::min(minZ, z), maxZ = std::max(maxZ, z);
    // The outer wall ring lies just outside the open cells; beyond it, nothing.
    const int cx0 = minX - 1, cx1 = maxX + 1, cz0 = minZ - 1, cz1 = maxZ + 1;  // wall cells [c0, c1]
    auto wall = [&](int x, int z) { return x >= cx0 && x <= cx1 && z >= cz0 && z <= cz1 && !Open(x, z); };
    const int gw = cx1 - cx0 + 2, gd = cz1 - cz0 + 2;  // grid points
    const int gridPoints = 2 * gw * gd;
    ASSERT_LE(gridPoints, kSoupCapacity);
    auto at = [&](int gx, int gz, int layer) { return (layer * gd + (gz - cz0)) * gw + (gx - cx0); };
    // The chunk holding each wall cell: the map object whose vertices span it.
    std::vector<int> chunkOf(static_cast<size_t>(gw * gd), -1);
    for (int i = 0; i < mapObjects; ++i) {
        const Object3D* o = scene->objects[first + i];
        int32_t x0 = INT32_MAX, x1 = INT32_MIN, z0 = INT32_MAX, z1 = INT32_MIN;
        for (int k = 0; k < o->vertexCount; ++k) {
            x0 = std::min(x0, o->vertices[k].x + o->position[0]), x1 = std::max(x1, o->vertices[k].x + o->position[0]);
            z0 = std::min(z0, o->vertices[k].z + o->position[2]), z1 = std::max(z1, o->vertices[k].z + o->position[2]);
        }
        for (int z = cz0; z <= cz1; ++z)
            for (int x = cx0; x <= cx1; ++x)
                if ((wall(x, z) || Open(x, z)) && 100 * x + 50 > x0 && 100 * x + 50 < x1 && 100 * z + 50 > z0 &&
                    100 * z + 50 < z1)
                    chunkOf[(z - cz0) * gw + (x - cx0)] = i;
    }
    for (int z = cz0; z <= cz1; ++z)
        for (int x = cx0; x <= cx1; ++x)
            if (wall(x, z) || Open(x, z)) {
                ASSERT_GE(chunkOf[(z - cz0) * gw + (x - cx0)], 0) << "no face holds cell " << x << ", " << z;
            }

    using Pt = std::pair<double, double>;
    auto cross = [](Pt o, Pt a, Pt b) { return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first); };
    auto hullOf = [&](std::vector<Pt> pts) {
        if (pts.empty()) return pts;
        std::sort(pts.begin(), pts.end());
        pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
        std::vector<Pt> hull(2 * pts.size() + 1);
        size_t k = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
            hull[k++] = pts[i];
        }
        for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
            while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
            hull[k++] = pts[i - 1];
        }
        hull.resize(k > 0 ? k - 1 : 0);
        return hull;
    };
    auto area = [&](const std::vector<Pt>& ring) {
        double a = 0;
        for (size_t i = 0; i < ring.size(); ++i)
            a += ring[i].first * ring[(i + 1) % ring.size()].second - ring[(i + 1) % ring.size()].first * ring[i].second;
        return std::fabs(a) / 2;
    };
    std::vector<uint16_t> frame(static_cast<size_t>(kScreenW) * kScreenH);
    std::vector<Pt> screen(static_cast<size_t>(gridPoints));
    std::vector<Vertex3D> camera(static_cast<size_t>(gridPoints));
    // The outline on the screen of camera-space grid points (indices), cut
    // at the view's side planes: corners inside through the engine's own
    // projection, cut corners (in doubles) through the same projection and
    // then on the screen edge their plane stands for.
    auto clippedOutline = [&](const std::vector<int>& corners) {
        struct P {
            double x, y, z;
            unsigned edges;
        };
        std::vector<P> poly;
        for (int i : corners) poly.push_back({double(camera[i].x), double(camera[i].y), double(camera[i].z), 0u});
        for (int plane = 0; plane < 4 && !poly.empty(); ++plane) {
            auto dist = [&](const P& p) {
                return plane == 0 ? p.z + p.x : plane == 1 ? p.z - p.x : plane == 2 ? p.z + p.y : p.z - p.y;
            };
            std::vector<P> out;
            for (size_t k = 0; k < poly.size(); ++k) {
                const P& a = poly[k];
                const P& b = poly[(k + 1) % poly.size()];
                const double da = dist(a), db = dist(b);
                if (da >= 0) out.push_back(a);
                if ((da < 0) != (db < 0)) {
                    const double t = da / (da - db);
                    out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                                   (a.edges & b.edges) | 1u << plane});
                }
            }
            poly = out;
        }
        std::vector<Pt> ring;
        for (const P& p : poly) {
            ClipVertex c{};
            c.x = static_cast<int32_t>(std::lround(p.x)), c.y = static_cast<int32_t>(std::lround(p.y));
            c.z = static_cast<int32_t>(std::lround(p.z));
            ProjectVertex(scene, &c);
            Pt q{c.sx / 256.0, c.sy / 256.0};
            if (p.edges & 1) q.first = 0;
            if (p.edges & 2) q.first = kScreenW;
            if (p.edges & 4) q.second = kScreenH;
            if (p.edges & 8) q.second = 0;
            ring.push_back(q);
        }
        return ring;
    };
    int64_t checked = 0, floorOver = 0;
    int views = 0;
    std::string failure;
    // Every pixel (x, y) inside the outline (a simple polygon) and at least
    // two pixels from its edges must show a wall colour (or the floor,
    // where floorToo).
    // An edge along the screen's border (where the clipper cut the outline)
    // is no edge of the wall: the pixels beside it are checked.
    auto onBorder = [&](Pt a, Pt b) {
        return (a.first == b.first && (a.first == 0 || a.first == kScreenW)) ||
               (a.second == b.second && (a.second == 0 || a.second == kScreenH));
    };
    bool sawLeft = false, sawRight = false, sawBottom = false;
    auto check = [&](const std::vector<Pt>& ring, const char* what, int cx, int cz, bool floorToo = false) {
        if (ring.size() < 3) return;
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (const Pt& p : ring) x0 = std::min(x0, p.first), x1 = std::max(x1, p.first), y0 = std::min(y0, p.second), y1 = std::max(y1, p.second);
        const int px0 = std::max(0, static_cast<int>(std::ceil(x0))), px1 = std::min(kScreenW - 1, static_cast<int>(x1));
        const int py0 = std::max(0, static_cast<int>(std::ceil(y0))), py1 = std::min(kScreenH - 1, static_cast<int>(y1));
        for (int y = py0; y <= py1; ++y)
            for (int x = px0; x <= px1; ++x) {
                const Pt q{double(x), double(y)};
                bool in = false, clear = true;
                for (size_t e = 0; e < ring.size() && clear; ++e) {
                    const Pt a = ring[e], b = ring[(e + 1) % ring.size()];
                    if ((a.second > q.second) != (b.second > q.second) &&
                        q.first < a.first + (q.second - a.second) * (b.first - a.first) / (b.second - a.second))
                        in = !in;
                    if (onBorder(a, b)) continue;
                    // Distance from q to the edge a-b.
                    const double dx = b.first - a.first, dy = b.second - a.second, len2 = dx * dx + dy * dy;
                    double t = len2 > 0 ? ((q.first - a.first) * dx + (q.second - a.second) * dy) / len2 : 0;
                    t = std::max(0.0, std::min(1.0, t));
                    const double ex = q.first - a.first - t * dx, ey = q.second - a.second - t * dy;
                    clear = ex * ex + ey * ey >= 4.0;
                }
                if (!in || !clear) continue;
                ++checked;
                sawLeft = sawLeft || x == 0;
                sawRight = sawRight || x == kScreenW - 1;
                sawBottom = sawBottom || y == kScreenH - 1;
                const uint16_t p = frame[static_cast<size_t>(y) * kScreenW + x];
                if (p == kFloor && !floorToo) ++floorOver;
                if (p != kTop && p != kSide && p != kFloor && failure.empty())
                    failure = std::string(what) + " of wall cell (" + std::to_string(cx) + ", " + std::to_string(cz) +
                              ") shows what lies beneath at pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
    };
    int cellsChecked = 0, edgeCellsChecked = 0, edgeViews[3] = {0, 0, 0};
    for (int z = 0; z < 40 && failure.empty(); ++z)
        for (int x = 0; x < 40 && failure.empty(); ++x) {
            if (!Open(x, z)) continue;
            for (int h = (x * 5 + z * 11) % 128; h < 2048 && failure.empty(); h += 341) {
                PlaceFollowCamera(100 * x + 50, 100 * z + 50, h);
                std::fill(frame.begin(), frame.end(), kBeneath);
                RenderScene(scene, frame.data());
                ++views;
                sawLeft = sawRight = sawBottom = false;
                // The grid points at floor and top height through the
                // engine's camera transform and projection.
                for (int layer = 0; layer < 2; ++layer)
                    for (int gz = cz0; gz < cz0 + gd; ++gz)
                        for (int gx = cx0; gx < cx0 + gw; ++gx)
                            scene->vertSoup[at(gx, gz, layer)] = Vertex3D{gx * 100, layer * wallHeight, gz * 100, 0};
                scene->vertCount = gridPoints;
                CameraTransform(scene);
                std::copy(scene->vertSoup, scene->vertSoup + gridPoints, camera.begin());
                for (int i = 0; i < gridPoints; ++i) {
                    ClipVertex c{};
                    c.x = scene->vertSoup[i].x, c.y = scene->vertSoup[i].y, c.z = scene->vertSoup[i].z;
                    ProjectVertex(scene, &c);
                    screen[i] = {c.sx / 256.0, c.sy / 256.0};
                }
                // A chunk is wholly in view when no vertex of it is outside
                // a side plane, and near enough that all of it is sorted in.
                // One crossing a side plane is checked where it is near
                // enough to be sorted in whole, up to the screen's edges.
                std::vector<uint8_t> inView(static_cast<size_t>(mapObjects), 1), crossing(inView.size(), 0);
                for (int i = 0; i < mapObjects; ++i) {
                    const Object3D* o = scene->objects[first + i];
                    for (int k = 0; k < o->vertexCount; ++k)
                        scene->vertSoup[k] = Vertex3D{o->vertices[k].x + o->position[0], o->vertices[k].y + o->position[1],
                                                      o->vertices[k].z + o->position[2], 0};
                    scene->vertCount = o->vertexCount;
                    CameraTransform(scene);
                    for (int k = 0; k < o->vertexCount; ++k) {
                        const Vertex3D& v = scene->vertSoup[k];
                        if (v.z + v.x < 0 || v.z - v.x < 0 || v.z + v.y < 0 || v.z - v.y < 0 || v.z < 60 || v.z > 1600)
                            inView[i] = 0;
                        if (v.z < -60 || v.z > 1600) crossing[i] = 2;  // not all sorted in
                    }
                    crossing[i] = !inView[i] && crossing[i] == 0;
                }
                scene->vertCount = 0;
                for (int cz = cz0; cz <= cz1; ++cz)
                    for (int cx = cx0; cx <= cx1; ++cx) {
                        if (!wall(cx, cz)) continue;
                        const int chunk = chunkOf[(cz - cz0) * gw + (cx - cx0)];
                        if (crossing[chunk]) {
                            // Nothing to see of a cell wholly past one side plane.
                            unsigned past = 15;
                            for (int layer = 0; layer < 2; ++layer)
                                for (int k = 0; k < 4; ++k) {
                                    const Vertex3D& v = camera[at(cx + k % 2, cz + k / 2, layer)];
                                    past &= (v.z + v.x < 0 ? 1u : 0u) | (v.z - v.x < 0 ? 2u : 0u) |
                                            (v.z + v.y < 0 ? 4u : 0u) | (v.z - v.y < 0 ? 8u : 0u);
                                }
                            if (past != 0) continue;
                            ++edgeCellsChecked;
                            const std::vector<int> top = {at(cx, cz, 1), at(cx + 1, cz, 1), at(cx + 1, cz + 1, 1),
                                                          at(cx, cz + 1, 1)};
                            const std::vector<Pt> topRing = clippedOutline(top);
                            check(topRing, "the top (at the screen's edge)", cx, cz);
                            const int sides[4][6] = {{0, -1, 0, 0, 1, 0}, {1, 0, 1, 0, 1, 1}, {0, 1, 1, 1, 0, 1}, {-1, 0, 0, 1, 0, 0}};
                            for (const auto& sd : sides) {
                                if (wall(cx + sd[0], cz + sd[1])) continue;
                                const std::vector<Pt> side =
                                    clippedOutline({at(cx + sd[2], cz + sd[3], 1), at(cx + sd[4], cz + sd[5], 1),
                                                    at(cx + sd[4], cz + sd[5], 0), at(cx + sd[2], cz + sd[3], 0)});
                                std::vector<Pt> both = topRing;
                                both.insert(both.end(), side.begin(), side.end());
                                const std::vector<Pt> hull = hullOf(both);
                                const double a = area(hull), t = area(topRing), sa = area(side);
                                if (sa > 1.0 && std::fabs(a - t - sa) < 1e-6 * (a + 1.0)) check(hull, "the rim (at the screen's edge)", cx, cz);
                            }
                            continue;
                        }
                        if (!inView[chunk]) continue;
                        ++cellsChecked;
                        const std::vector<Pt> top = {screen[at(cx, cz, 1)], screen[at(cx + 1, cz, 1)],
                                                     screen[at(cx + 1, cz + 1, 1)], screen[at(cx, cz + 1, 1)]};
                        check(hullOf(top), "the top", cx, cz);
                        // Each side the cell shows, with the top across the rim.
                        const int sides[4][6] = {{0, -1, 0, 0, 1, 0}, {1, 0, 1, 0, 1, 1}, {0, 1, 1, 1, 0, 1}, {-1, 0, 0, 1, 0, 0}};
                        for (const auto& sd : sides) {
                            if (wall(cx + sd[0], cz + sd[1])) continue;
                            std::vector<Pt> both = top;
                            both.push_back(screen[at(cx + sd[2], cz + sd[3], 0)]);
                            both.push_back(screen[at(cx + sd[4], cz + sd[5], 0)]);
                            const std::vector<Pt> side = {screen[at(cx + sd[2], cz + sd[3], 1)], screen[at(cx + sd[4], cz + sd[5], 1)],
                                                          screen[at(cx + sd[4], cz + sd[5], 0)], screen[at(cx + sd[2], cz + sd[3], 0)]};
                            const std::vector<Pt> hull = hullOf(both);
                            // Only where the side shows beside the top and the
                            // two make one convex outline.
                            const double a = area(hull), t = area(hullOf(top)), s = area(hullOf(side));
                            if (s > 1.0 && std::fabs(a - t - s) < 1e-6 * (a + 1.0)) check(hull, "the rim", cx, cz);
                            // And with the floor cell in front across the
                            // foot of the wall, where the floor shows too.
                            const int fx = cx + sd[0], fz = cz + sd[1];
                            if (!Open(fx, fz) || !inView[chunkOf[(fz - cz0) * gw + (fx - cx0)]]) continue;
                            const std::vector<Pt> floor = {screen[at(cx + sd[2], cz + sd[3], 0)], screen[at(cx + sd[4], cz + sd[5], 0)],
                                                           screen[at(fx + sd[4], fz + sd[5], 0)], screen[at(fx + sd[2], fz + sd[3], 0)]};
                            // The side above its foot and the floor below it on
                            // the screen: their outline runs round both.
                            auto turn = [&](Pt o, Pt a, Pt b) { return cross(o, a, b); };
                            const Pt footA = floor[0], footB = floor[1];
                            if (s > 1.0 && turn(footA, footB, side[0]) * turn(footA, footB, floor[2]) < 0 &&
                                turn(footA, footB, side[1]) * turn(footA, footB, floor[3]) < 0 &&
                                turn(footA, footB, side[0]) * turn(footA, footB, side[1]) > 0)
                                check({side[0], side[1], footB, floor[2], floor[3], footA}, "the foot", cx, cz, true);
                        }
                    }
                edgeViews[0] += sawLeft, edgeViews[1] += sawRight, edgeViews[2] += sawBottom;
                if (!failure.empty())
                    failure += " (camera heading " + std::to_string(h) + " behind cell " + std::to_string(x) + ", " +
                               std::to_string(z) + ")";
            }
        }
    std::copy(savedTex, savedTex + kTextureSlots, scene->textures);
    scene->colourTables[0] = savedTable;
    std::printf("walls: %d views, %d wall cells and %lld pixels checked, %lld of them floor painted over the wall\n", views, cellsChecked,
                static_cast<long long>(checked), static_cast<long long>(floorOver));
    std::printf("walls at the screen's edge: %d wall cells checked; views with a wall to the first column %d, "
                "to the last %d, to the bottom row %d\n",
                edgeCellsChecked, edgeViews[0], edgeViews[1], edgeViews[2]);
    EXPECT_EQ(failure, "");
    EXPECT_GT(views, 2000);
    EXPECT_GT(cellsChecked, 20 * views);
    EXPECT_GT(edgeViews[0] + edgeViews[1] + edgeViews[2], 2000);
    for (int side : edgeViews) EXPECT_GT(side, 300);
    EXPECT_EQ(floorOver, 0) << "the ground is drawn before everything on it";
    game->UnloadLevel();
}

// The ground under everything: each view along the corridors (those of the
// wall test, with Plimbo where the camera follows him and the ghosts ahead
// of him) is drawn twice, by the game's renderer and by a depth-buffered
// reference of the same transformed, clipped and filled polygons, each
// class of object in its own flat colour. The reference keeps at each
// pixel the polygon nearest along the pixel's ray (the depth of its plane
// there). The floor may never show where the reference has a wall, a ball
// or a character; both must cover the same pixels; what else the depth
// sort's order paints differently is counted and printed. The generator
// marks every floor face of the maze as ground and nothing else.
TEST_F(GameFixture, TheGroundNeverCoversWhatStandsOnIt) {
    StartMaze();
    ASSERT_EQ(Messages(), "");
    Scene3D* scene = game->scene;
    int first = 0, mapObjects = 0;
    MapObjects(&first, &mapObjects);
    ASSERT_GT(mapObjects, 0);
    enum Owner : uint8_t { kNone, kFloor, kWall, kBall, kPlimbo, kGhost, kFruit, kOwners };
    const char* const names[kOwners] = {"nothing", "floor", "wall", "ball", "Plimbo", "ghost", "fruit"};
    std::vector<uint8_t> ownerOf(static_cast<size_t>(scene->objectCount), kBall);
    for (int i = first; i < first + mapObjects; ++i) ownerOf[static_cast<size_t>(i)] = kWall;
    auto own = [&](int index, Owner o) {
        if (index >= 0 && index < scene->objectCount) ownerOf[static_cast<size_t>(index)] = o;
    };
    own(game->player->modelIndex, kPlimbo);
    for (Ghost* g : game->ghosts) own(g->modelIndex, kGhost);
    own(game->fruit->modelIndex, kFruit);
    // Each polygon's texture slot is its owner, every texel of the slot and
    // every light of the table giving the owner's number; the looks are put
    // back at the end.
    std::vector<std::vector<uint8_t>> savedLooks(static_cast<size_t>(scene->objectCount));
    int groundFaces = 0;
    for (int i = 0; i < scene->objectCount; ++i) {
        Object3D* o = scene->objects[i];
        for (int k = 0; k < o->polygonCount; ++k) {
            Polygon3D& p = o->polygons[k];
            const bool floor = ownerOf[static_cast<size_t>(i)] == kWall && p.normal[1] != 0 &&
                               o->vertices[p.vertexIndex[0]].y + o->position[1] == 0;
            EXPECT_EQ((p.attribute & kGroundFace) != 0, floor) << "object " << i << " polygon " << k;
            groundFaces += floor;
            if (o->isClone) continue;  // shares its polygons with the one it was cloned from
            savedLooks[static_cast<size_t>(i)].push_back(p.texture);
            savedLooks[static_cast<size_t>(i)].push_back(p.colourTable);
            p.texture = floor ? static_cast<uint8_t>(kFloor) : ownerOf[static_cast<size_t>(i)];
            p.colourTable = 0;
        }
    }
    EXPECT_GT(groundFaces, 100);
    std::vector<uint8_t> plain[kOwners];
    uint8_t* savedTex[kTextureSlots];
    std::copy(scene->textures, scene->textures + kTextureSlots, savedTex);
    for (int t = 1; t < kOwners; ++t) {
        plain[t].assign(kTextureBytes, static_cast<uint8_t>(t));
        scene->textures[t] = plain[t].data();
    }
    std::vector<uint16_t> table(kColourTableEntries);
    for (int i = 0; i < kColourTableEntries; ++i) table[static_cast<size_t>(i)] = static_cast<uint16_t>(i & 255);
    uint16_t* savedTable = scene->colourTables[0];
    scene->colourTables[0] = table.data();

    const size_t pixels = static_cast<size_t>(kScreenW) * kScreenH;
    std::vector<uint16_t> frame(pixels), scratch(pixels, 0);
    std::vector<uint8_t> reference(pixels);
    std::vector<double> nearest(pixels);
    int64_t differ[kOwners][kOwners] = {};
    int views = 0, plimboViews = 0;
    for (int z = 0; z < 40; ++z)
        for (int x = 0; x < 40; ++x) {
            if (!Open(x, z)) continue;
            for (int h = (x * 5 + z * 11) % 128; h < 2048; h += 341) {
                const int32_t px = 100 * x + 50, pz = 100 * z + 50;
                PlaceFollowCamera(px, pz, h);
                SetObjectPosition(scene, game->player->modelIndex, px, kPlayerWorldY, pz);
                SetObjectAngles(scene, game->player->modelIndex, 0, h << 8, 0);
                // Forward is where the camera looks: from behind Plimbo to him.
                const int32_t fx = -game->math->Sin(h), fz = game->math->Cos(h);
                for (int k = 0; k < 3; ++k) {
                    const int32_t ahead = 130 + 120 * k;
                    const int gx = (px + fx * ahead / 256) / 100, gz = (pz + fz * ahead / 256) / 100;
                    const int index = game->ghosts[k]->modelIndex;
                    if (index < 0) continue;
                    scene->objects[index]->hidden = Open(gx, gz) ? 0 : 1;
                    SetObjectPosition(scene, index, 100 * gx + 50, 35, 100 * gz + 50);
                    SetObjectAngles(scene, index, 0, (h + 700 * k) << 8, 0);
                }
                std::fill(frame.begin(), frame.end(), 0);
                RenderScene(scene, frame.data());
                ++views;
                plimboViews += scene->objects[game->player->modelIndex]->visible;
                // The frame's soup is still camera space and projected: sorted
                // again, the buckets list the polygons the frame drew.
                SortPolygons(scene);
                std::fill(reference.begin(), reference.end(), kNone);
                std::fill(nearest.begin(), nearest.end(), 1e300);
                scene->target = scratch.data();
                auto drawReference = [&](const Polygon3D* poly) {
                    const int n = poly->vertexCount;
                    ClipVertex corner[4];
                    ClipVertex* list[4];
                    // The plane of the polygon (Newell's normal) for the depths.
                    double nx = 0, ny = 0, nz = 0, cx = 0, cy = 0, cz = 0;
                    for (int k = 0; k < n; ++k) {
                        const Vertex3D& v = scene->vertSoup[poly->vertexIndex[k]];
                        const Vertex3D& w = scene->vertSoup[poly->vertexIndex[(k + 1) % n]];
                        nx += double(v.y - w.y) * (v.z + w.z);
                        ny += double(v.z - w.z) * (v.x + w.x);
                        nz += double(v.x - w.x) * (v.y + w.y);
                        cx += v.x, cy += v.y, cz += v.z;
                        corner[k] = ClipVertex{v.x, v.y, v.z, 0, 0, 0, 0, scene->projected[2 * poly->vertexIndex[k]],
                                               scene->projected[2 * poly->vertexIndex[k] + 1], 0};
                        list[k] = &corner[k];
                    }
                    const double d = (nx * cx + ny * cy + nz * cz) / n;
                    // The four plane passes, as the clipper makes them.
                    ClipVertex* passA[kMaxClipCorners];
                    ClipVertex* passB[kMaxClipCorners];
                    ClipVertex** in = list;
                    ClipVertex** out = passA;
                    int count = n;
                    for (int plane = 0; plane < 4 && count > 2; ++plane) {
                        for (int k = 0; k < count; ++k) {
                            ClipVertex& v = *in[k];
                            v.planeDist = plane == 0 ? v.z + v.x : plane == 1 ? v.z - v.x : plane == 2 ? v.z + v.y : v.z - v.y;
                        }
                        count = ClipAgainstPlane(scene, out, in, count, plane);
                        in = out;
                        out = out == passA ? passB : passA;
                    }
                    if (count <= 2) return;
                    int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
                    for (int k = 0; k < count; ++k) {
                        x0 = std::min(x0, in[k]->sx), x1 = std::max(x1, in[k]->sx);
                        y0 = std::min(y0, in[k]->sy), y1 = std::max(y1, in[k]->sy);
                    }
                    FillPolygon(in, count, scene->textures[poly->texture], table.data(), scratch.data(), scene->recip,
                                scene->recipFloored != 0);
                    const int c0 = std::max(0, x0 >> 8), c1 = std::min(kScreenW - 1, (x1 >> 8) + 1);
                    const int r0 = std::max(0, y0 >> 8), r1 = std::min(kScreenH - 1, (y1 >> 8) + 1);
                    for (int r = r0; r <= r1; ++r)
                        for (int c = c0; c <= c1; ++c) {
                            uint16_t& s = scratch[static_cast<size_t>(r) * kScreenW + c];
                            if (s == 0) continue;
                            // The ray through the pixel, as the projection maps it.
                            const double rx = (c - kScreenW / 2.0) * 2.0 / kScreenW, ry = (kScreenH / 2.0 - r) * 2.0 / kScreenH;
                            const double along = nx * rx + ny * ry + nz;
                            const double depth = along != 0 ? d / along : cz / n;
                            const size_t at = static_cast<size_t>(r) * kScreenW + c;
                            if (depth < nearest[at]) nearest[at] = depth, reference[at] = static_cast<uint8_t>(s);
                            s = 0;
                        }
                };
                for (Polygon3D** buckets : {scene->groundBuckets, scene->buckets})
                    for (int b = 0; b < kDepthBuckets; ++b)
                        for (const Polygon3D* p = buckets[b]; p != nullptr; p = p->next) drawReference(p);
                for (size_t i = 0; i < pixels; ++i) ++differ[frame[i] < kOwners ? frame[i] : 0][reference[i]];
            }
        }
    for (int t = 0; t < kOwners; ++t) scene->textures[t] = savedTex[t];
    scene->colourTables[0] = savedTable;
    for (int i = 0; i < scene->objectCount; ++i) {
        Object3D* o = scene->objects[i];
        const std::vector<uint8_t>& looks = savedLooks[static_cast<size_t>(i)];
        for (size_t k = 0; k < looks.size() / 2; ++k) {
            o->polygons[k].texture = looks[2 * k];
            o->polygons[k].colourTable = looks[2 * k + 1];
        }
    }
    std::printf("ground: %d views (Plimbo in %d); pixels the painter's order gives another owner than the depths:\n", views,
                plimboViews);
    int64_t floorOver = 0, coverage = 0;
    for (int e = 0; e < kOwners; ++e)
        for (int r = 0; r < kOwners; ++r) {
            if (e == r || differ[e][r] == 0) continue;
            std::printf("  %s drawn where the nearest is %s: %lld\n", names[e], names[r], static_cast<long long>(differ[e][r]));
            if (e == kFloor && r != kNone) floorOver += differ[e][r];
            if (e == kNone || r == kNone) coverage += differ[e][r];
        }
    EXPECT_GE(views, 2000);
    EXPECT_GT(plimboViews * 10, views * 9);
    EXPECT_EQ(floorOver, 0) << "the floor painted over what stands on it";
    EXPECT_EQ(coverage, 0) << "the reference covers other pixels than the frame";
    game->UnloadLevel();
}
