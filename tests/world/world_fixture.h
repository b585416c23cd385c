// Shared set-up for the world tests: a temporary program folder with small
// data files written by the test (tables, models, sounds, grids, maps), and
// a rig that builds a maze from rows of text through the real scene, path
// finder and audio engine.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/tracked_memory.h"
#include "audio/audio_engine.h"
#include "engine3d/math_lib.h"
#include "engine3d/scene.h"
#include "platform/headless.h"
#include "support/temp_folder.h"
#include "world/fruit.h"
#include "world/ghost.h"
#include "world/level.h"
#include "world/path_finder.h"
#include "world/player.h"

using Bytes = std::vector<unsigned char>;

// Appends the low byte first. Going through unsigned keeps the two's complement bytes of a
// negative value: -20 becomes EC FF FF FF.
inline void Le32(Bytes& b, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

// A .tdo object: a small triangle pair whose height moves with lift, so key
// frames of one model differ in their vertex positions.
inline Bytes MakeTdo(int lift = 0) {
    // Layout: vertex count, three coordinates a vertex, triangle count, then for each triangle a
    // corner count, three corners of three values and two closing values. That is 152 bytes
    // whatever the lift, which changes only the height of the last two vertices.
    Bytes b;
    const int32_t v[4][3] = {{-20, 0, -20}, {20, 0, -20}, {20, 10 + lift, 20}, {-20, 10 + lift, 20}};
    Le32(b, 4);
    for (const auto& p : v)
        for (int c = 0; c < 3; ++c) Le32(b, p[c]);
    Le32(b, 2);
    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : tris) {
        Le32(b, 3);
        for (int c = 0; c < 3; ++c) {
            Le32(b, t[c]);
            Le32(b, c * 8);
            Le32(b, c * 4);
        }
        Le32(b, 1);
        Le32(b, 0);
    }
    return b;
}

// A 44-byte header and 64 zero bytes, which is 32 silent 16-bit samples. The rate 16000 is split
// into bytes 80 and 3E at offset 24. Header fields not set here, such as the RIFF size and the
// channel count, stay zero.
inline Bytes MakeWavFile() {
    Bytes b(44, 0);
    std::memcpy(&b[0], "RIFF", 4);
    std::memcpy(&b[8], "WAVEfmt ", 8);
    b[24] = 16000 & 0xFF;
    b[25] = 16000 >> 8;
    b[34] = 16;
    std::memcpy(&b[36], "data", 4);
    b[40] = 64;
    b.resize(44 + 64, 0);
    return b;
}

// One full turn is 2048 entries scaled to 256, so entry 512 is 256 and entry 1536 is -256.
inline int SineEntry(int i) { return static_cast<int>(std::lround(std::sin(i * 6.283185307179586 / 2048.0) * 256.0)); }

// Grid rows, z from 0; '#' closed, '.' open, '=' open to the player only,
// 'P' start, 'G' ghost home, 'o' small ball, 'O' big ball. Cells past the
// rows given are closed.
inline void CellFromChar(char c, int32_t* wall, int32_t* content) {
    *wall = c == '#' ? 0 : (c == '=' ? 2 : 1);
    // Only '#' and '=' differ from wall 1, so start, ghost home and ball cells are open, and an
    // unlisted character gives an open, empty cell.
    switch (c) {
        case 'P': *content = ContentPlayerStart; break;
        case 'G': *content = ContentGhostHome; break;
        case 'o': *content = ContentSmallBall; break;
        case 'O': *content = ContentBigBall; break;
        default: *content = ContentNone; break;
    }
}

// Writes x fastest within z, the same order as level.cells, with wall before content, and the
// speed once after the last cell. Short or missing rows are filled with closed cells, so a test
// need give only the part it uses.
inline Bytes MakeGrid(const std::vector<std::string>& rows, int32_t speed) {
    Bytes b;
    for (int z = 0; z < kGridSize; ++z) {
        for (int x = 0; x < kGridSize; ++x) {
            const char c = z < static_cast<int>(rows.size()) && x < static_cast<int>(rows[z].size()) ? rows[z][x] : '#';
            int32_t wall, content;
            CellFromChar(c, &wall, &content);
            Le32(b, wall);
            Le32(b, content);
        }
    }
    Le32(b, speed);
    return b;
}

struct MapObject {
    int32_t x, y, zStored, mark;
};

// The count is written as given and not taken from objects, so the two can be made to differ. Each
// object takes 226 bytes: 12 of position, 58 of filler, 4 of mark and a 152-byte model. Both names
// go into zero-filled 256-byte fields, so they must be at most 255 characters to keep a
// terminator.
inline Bytes MakeMap(const std::vector<MapObject>& objects, int32_t count, const char* texturePack,
                     const char* background) {
    Bytes b;
    Le32(b, count);
    for (const MapObject& o : objects) {
        Le32(b, o.x);
        Le32(b, o.y);
        Le32(b, o.zStored);
        for (int i = 0; i < 58; ++i) b.push_back('n');
        Le32(b, o.mark);
        Bytes tdo = MakeTdo();
        b.insert(b.end(), tdo.begin(), tdo.end());
    }
    Bytes name(256, 0), bg(256, 0);
    std::memcpy(name.data(), texturePack, std::strlen(texturePack));
    std::memcpy(bg.data(), background, std::strlen(background));
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), bg.begin(), bg.end());
    return b;
}

// Every file a level needs except the map and the grid.
inline void WriteGameFiles(const TempFolder& dir, bool withSounds = true) {
    dir.Write("148", Bytes(32768, 0));
    // This table is written high byte first, unlike everything that goes through Le32: the value
    // 256 becomes 01 00 and -256 becomes FF 00.
    Bytes sine;
    for (int i = 0; i < 2048; ++i) {
        const uint16_t v = static_cast<uint16_t>(static_cast<int16_t>(SineEntry(i)));
        sine.push_back(static_cast<unsigned char>(v >> 8));
        sine.push_back(static_cast<unsigned char>(v & 0xFF));
    }
    dir.Write("155", sine);
    dir.Write("asintable.dat", Bytes(4096, 0));
    dir.Write("textures.dat", Bytes(64 * 4096 + 16384 * 2, 0));
    const char* models[] = {"plimbo_f1.tdo",    "ghost_red_f1.tdo", "ghost_ara_f1.tdo", "ghost_azz_f1.tdo",
                            "ghost_rosa_f1.tdo", "fruit.tdo",       "smallball.tdo",    "bigball.tdo"};
    for (const char* m : models) dir.Write(m, MakeTdo());
    dir.Write("plimbo_f2.tdo", MakeTdo(15));
    dir.Write("plimbo_melted.tdo", MakeTdo(-10));
    const char* second[] = {"ghost_red_f2.tdo", "ghost_ara_f2.tdo", "ghost_azz_f2.tdo", "ghost_rosa_f2.tdo"};
    for (const char* m : second) dir.Write(m, MakeTdo(8));
    if (withSounds) {
        const char* sounds[] = {"bite.wav", "eatbigball.wav", "goback.wav", "Health.wav", "busted.wav", "eatghost.wav"};
        for (const char* s : sounds) dir.Write(s, MakeWavFile());
    }
}

// gInput is global and outlives a rig, so both halves of each pair are cleared to keep one test's
// keys out of the next.
inline void ClearKeys() {
    gInput.turnLeft = gInput.turnRight = gInput.turnAround = FlagPair{0, 0};
}

// Sets the keys for one step: current from held, previous from the last step.
inline void HoldKeys(bool left, bool right, bool around) {
    // The old current must be saved before it is overwritten. Key states down, down, up give
    // current/previous 1/0, 1/1, 0/1. Updates run without a new call here see the same pair again.
    gInput.turnLeft.previous = gInput.turnLeft.current;
    gInput.turnRight.previous = gInput.turnRight.current;
    gInput.turnAround.previous = gInput.turnAround.current;
    gInput.turnLeft.current = left;
    gInput.turnRight.current = right;
    gInput.turnAround.current = around;
}

// A maze built from text through the real scene, path finder and audio
// engine, with the entities made by their own creation operations. The
// grid goes in the way the level loader puts it: cells, both blocked maps.
class WorldRig {
public:
    // The files are written before anything that may load them is created. Each entity takes
    // pointers to objects made earlier, and SetRows comes last because it writes into the player,
    // the ghosts and the path finder.
    explicit WorldRig(const std::vector<std::string>& rows, int32_t speed = 25, bool withSounds = true) {
        WriteGameFiles(dir, withSounds);
        ClearKeys();
        // Counted before the tables and the first tracked block, so the destructor can compare
        // against a state with nothing of the rig in it.
        liveAtStart = TrackedLiveCount();
        math.LoadTables(0);
        audio = static_cast<AudioEngine*>(TrackedAllocZeroed(sizeof(AudioEngine)));
        CreateAudioEngine(audio, nullptr, &math);
        scene = static_cast<Scene3D*>(TrackedAllocZeroed(sizeof(Scene3D)));
        CreateScene(scene, &math, 240, 320);
        pf = static_cast<PathFinder*>(TrackedAllocZeroed(sizeof(PathFinder)));
        PathFinder_Initialize(pf, 0, &math);
        std::memset(&level, 0, sizeof level);
        level.speed = speed;
        player = static_cast<Player*>(TrackedAllocZeroed(sizeof(Player)));
        CreatePlayer(player, 0, scorePair, scene, &level, pf, audio);
        // Each ghost gets the whole array while it is still being filled: when ghost 0 is created,
        // the later entries are null.
        for (int i = 0; i < kGhostCount; ++i) {
            ghosts[i] = static_cast<Ghost*>(TrackedAllocZeroed(sizeof(Ghost)));
            CreateGhost(ghosts[i], 0, &math, scene, &level, pf, player, ghosts, i, audio);
        }
        fruit = static_cast<Fruit*>(TrackedAllocZeroed(sizeof(Fruit)));
        CreateFruit(fruit, 0, &math, audio, scene, &level, pf, player, kFruitSlot);
        SetRows(rows);
    }

    // Takes things down roughly in reverse: the entities go before the path finder, scene and
    // audio engine they were given. A Release call must come before the TrackedFree of the same
    // block, since it still uses the object.
    ~WorldRig() {
        TrackedFree(fruit);
        for (Ghost* g : ghosts) {
            ReleaseGhost(g);
            TrackedFree(g);
        }
        ReleasePlayer(player);
        TrackedFree(player);
        ReleasePathFinder(pf);
        TrackedFree(pf);
        DestroyScene(scene);
        TrackedFree(scene);
        StopAudio(audio);
        TrackedFree(audio);
        math.FreeTables();
        ClearKeys();
        EXPECT_EQ(TrackedLiveCount(), liveAtStart) << "tracked blocks leaked";
    }

    // Visits the whole grid, so a second call replaces the earlier maze completely. Without a 'P'
    // or 'G' the former start or home stays; with several, the last one in scan order wins.
    void SetRows(const std::vector<std::string>& rows) {
        for (int z = 0; z < kGridSize; ++z) {
            for (int x = 0; x < kGridSize; ++x) {
                const char c =
                    z < static_cast<int>(rows.size()) && x < static_cast<int>(rows[z].size()) ? rows[z][x] : '#';
                GridCell& cell = level.cells[z * kGridSize + x];
                CellFromChar(c, &cell.wall, &cell.content);
                cell.objectIndex = 0;
                // The path finder's maps are indexed [x][z], the cells by z * kGridSize + x.
                // Testing for anything but 1 also blocks '=' cells (wall 2) here, which keeps them
                // for the player alone.
                pf->baseBlocked[x][z] = pf->blocked[x][z] = cell.wall != 1 ? 1 : 0;
                if (c == 'P') {
                    player->startX = x;
                    player->startZ = z;
                }
                if (c == 'G')
                    for (Ghost* g : ghosts) g->homeX = x, g->homeZ = z;
            }
        }
    }

    // There is no range check: an x of kGridSize gives the first cell of the next row.
    GridCell& Cell(int x, int z) { return level.cells[z * kGridSize + x]; }
    // Gives null for an index out of range, including a negative one, so tests check the result
    // before using it.
    Object3D* Obj(int index) { return index >= 0 && index < scene->objectCount ? scene->objects[index] : nullptr; }
    int32_t Score() const { return scorePair[0]; }

    TempFolder dir;
    int liveAtStart = 0;
    MathLib math{};
    AudioEngine* audio = nullptr;
    Scene3D* scene = nullptr;
    PathFinder* pf = nullptr;
    // Held by value, and the entities are given its address, as they are for scorePair, so a rig
    // must stay where it was built.
    Level level;
    int32_t scorePair[2] = {0, 0};
    Player* player = nullptr;
    Ghost* ghosts[kGhostCount] = {};
    Fruit* fruit = nullptr;
};
