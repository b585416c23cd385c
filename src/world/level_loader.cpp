/*
 * Builds a playable level in two stages. StartLevel creates the objects of the game and hands them
 * pointers to one another, then LoadLevelMap fills them from the map file and the grid file. The
 * grid is read in full into the level's cells and the path finder's blocked maps before a second
 * pass places the player, ghosts and balls. Missing fonts, sprites or ball models are reported and
 * the start goes on, while a map, texture pack, background or grid that fails makes the result
 * false.
 */
#include "world/level_loader.h"

#include <cstdio>
#include <cstring>

#include "app/byte_order.h"
#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "app/screen_buffer.h"
#include "app/tracked_memory.h"
#include "engine3d/lighting.h"
#include "engine3d/math_lib.h"
#include "engine3d/object3d.h"
#include "engine3d/scene.h"
#include "game/game.h"
#include "gfx2d/background.h"
#include "gfx2d/font.h"
#include "world/fruit.h"
#include "world/ghost.h"
#include "world/path_finder.h"
#include "world/player.h"

namespace {

// Names are stored as fixed 256-byte fields, so `out` must hold 256 bytes. The last byte is
// overwritten with the terminator, which cuts a completely filled field to 255 characters.
bool ReadName(FILE* f, char* out) {
    if (std::fread(out, 1, 256, f) != 256) return false;
    out[255] = '\0';
    return true;
}

// No constructor runs: the record is just zeroed bytes, so T must be a type for which all zeros is
// a valid start. Callers check the result for null.
template <typename T>
T* NewRecord() {
    return static_cast<T*>(TrackedAllocZeroed(sizeof(T)));
}

// One ball kind: the first ball loads the model, the others clone it. A
// failed clone is reported once per kind so a missing model cannot flood
// the player with message boxes; the ball still counts.
struct BallKind {
    const char* file;
    const char* loadMessage;
    const char* cloneMessage;
    // Points into the Level, so the index outlives the load; `count` points to a local of
    // LoadLevelMap.
    int32_t* prototype;
    int32_t* count;
    bool cloneReported;
};

// Returns the ball's scene index or -1. It leaves `count` alone: the caller raises it after each
// call, failed or not, so only the first ball of a kind tries the model file. If that load fails,
// later balls find prototype -1 and take the clone message, at most two reports per kind.
int32_t MakeBall(Scene3D* scene, BallKind* kind) {
    int32_t index = -1;
    if (*kind->count == 0) {
        index = scene ? LoadObject(scene, kind->file, false, 0) : -1;
        *kind->prototype = index;
        if (index < 0) ReportError(kind->loadMessage);
    } else {
        if (scene && *kind->prototype >= 0 && *kind->prototype < scene->objectCount)
            index = CloneObject(scene, *kind->prototype);
        if (index < 0 && !kind->cloneReported) {
            ReportError(kind->cloneMessage);
            kind->cloneReported = true;
        }
    }
    return index < 0 ? -1 : index;
}

}  // namespace

// "map1.map" has 8 characters, of which 5 are kept, giving "map1.dat". A name shorter than three
// characters becomes just "dat".
bool GridFileName(const char* fileName, char* out, int outSize) {
    const size_t length = std::strlen(fileName);
    const size_t keep = length >= 3 ? length - 3 : 0;
    // The 4 covers the three letters and the terminator that the second memcpy copies with them.
    if (keep + 4 > static_cast<size_t>(outSize)) return false;
    std::memcpy(out, fileName, keep);
    std::memcpy(out + keep, "dat", 4);
    return true;
}

// Every early return closes the file it has open but leaves objects already added in the scene and
// cells already read in the level.
bool LoadLevelMap(Game* game, const char* fileName) {
    Scene3D* scene = game->scene;
    Level& level = game->level;
    PathFinder* pf = game->pathFinder;
    Player* player = game->player;

    FILE* map = OpenDataFile(fileName, "rb");
    if (!map) {
        ReportError("Error opening 3d map file.");
        return false;
    }
    int32_t objectCount = 0;
    if (!ReadLe32(map, &objectCount)) {
        std::fclose(map);
        return false;
    }
    // Each record is three coordinates, a 58-byte name, the mark and then the model itself. The
    // name is read only to move the stream past it.
    for (int32_t r = 0; r < objectCount; ++r) {
        int32_t x, y, zStored, mark;
        char name[58];
        if (!ReadLe32(map, &x) || !ReadLe32(map, &y) || !ReadLe32(map, &zStored) ||
            std::fread(name, 1, sizeof name, map) != sizeof name || !ReadLe32(map, &mark)) {
            std::fclose(map);
            return false;
        }
        // The model is read from the same open stream, so after a failure the start of the next
        // record is unknown and the load ends.
        const int index = scene ? LoadObjectFromStream(scene, map, false, 0) : -1;
        if (index < 0) {
            char message[80];
            std::snprintf(message, sizeof message, "Error loading object number %d from 3d map file.", r);
            ReportError(message);
            std::fclose(map);
            return false;
        }
        scene->objects[index]->mark = mark != 0 ? 1 : 0;
        // The file's z axis runs opposite to the scene's: a stored 200 is placed at -200.
        SetObjectPosition(scene, index, x, y, Sub32(0, zStored));
    }
    char texturePack[256], backgroundName[256];
    const bool namesRead = ReadName(map, texturePack) && ReadName(map, backgroundName);
    std::fclose(map);
    if (!namesRead) return false;

    if (!scene || !LoadTexturePack(scene, texturePack, 0)) {
        ReportError("Error loading tex pack");
        return false;
    }
    if (!game->background || !LoadBackground(game->background, backgroundName)) {
        ReportError("Error loading background");
        return false;
    }

    char gridName[kMaxDataPath + 1];
    FILE* grid = GridFileName(fileName, gridName, sizeof gridName) ? OpenDataFile(gridName, "rb") : nullptr;
    if (!grid) {
        ReportError("Error opening grid file.");
        return false;
    }
    // Cells are stored row by row, x running fastest, as a wall and content pair; the speed
    // follows the last pair.
    for (int z = 0; z < kGridSize; ++z) {
        for (int x = 0; x < kGridSize; ++x) {
            GridCell& cell = level.cells[z * kGridSize + x];
            int32_t wall, content;
            if (!ReadLe32(grid, &wall) || !ReadLe32(grid, &content)) {
                // A short file keeps what it held and fails the load.
                ReportError("Error reading grid file.");
                std::fclose(grid);
                return false;
            }
            cell.wall = wall;
            cell.content = content;
            cell.objectIndex = 0;
            if (pf && pf->ready) {
                // Only wall value 1 is open to route planning. Cells open to the player alone
                // count as closed here, which keeps ghosts and fruit out of them.
                const uint8_t closed = wall != 1 ? 1 : 0;
                pf->baseBlocked[x][z] = closed;
                pf->blocked[x][z] = closed;
            }
        }
    }
    int32_t speed;
    if (!ReadLe32(grid, &speed)) {
        ReportError("Error reading grid file.");
        std::fclose(grid);
        return false;
    }
    level.speed = speed;
    std::fclose(grid);

    int32_t smallBalls = 0, bigBalls = 0;
    // -1 marks "no model yet", since 0 could be a real scene index.
    level.smallBallPrototype = -1;
    level.bigBallPrototype = -1;
    BallKind small = {"smallball.tdo", "Error loading object smallball.tdo", "Error cloning object smallball.tdo",
                      &level.smallBallPrototype, &smallBalls, false};
    BallKind big = {"bigball.tdo", "Error loading object bigball.tdo", "Error cloning object bigball.tdo",
                    &level.bigBallPrototype, &bigBalls, false};
    // Placing waits until the whole grid and the speed are read, so a short file places nobody.
    for (int z = 0; z < kGridSize; ++z) {
        for (int x = 0; x < kGridSize; ++x) {
            GridCell& cell = level.cells[z * kGridSize + x];
            switch (cell.content) {
                case ContentPlayerStart:
                    // With several start cells the last one in reading order wins.
                    if (player) {
                        player->startX = x;
                        player->startZ = z;
                        PlacePlayerAtStart(player);
                    }
                    break;
                case ContentGhostHome:
                    // All ghosts share one home cell, and a later home cell replaces an earlier
                    // one.
                    for (Ghost* ghost : game->ghosts) {
                        if (!ghost) continue;
                        ghost->homeX = x;
                        ghost->homeZ = z;
                        PlaceGhostAtHome(ghost);
                    }
                    break;
                case ContentSmallBall:
                case ContentBigBall: {
                    BallKind& kind = cell.content == ContentSmallBall ? small : big;
                    const int32_t index = MakeBall(scene, &kind);
                    // A ball whose model is missing stores -1 here, unlike the 0 of a cell without
                    // a ball.
                    cell.objectIndex = index;
                    if (index >= 0) SetObjectPosition(scene, index, GridToWorld(x), 0, GridToWorld(z));
                    *kind.count += 1;
                    break;
                }
                default:
                    break;
            }
        }
    }
    if (player) {
        player->smallBalls = smallBalls;
        player->bigBalls = bigBalls;
    }

    if (scene) {
        AddAmbientLight(scene, 5.0f);
        Vec3f direction;
        direction.Set(0.5, -1.0, -0.8);
        AddDirectionalLight(scene, 40.0f, 0.0f, false, direction);
    }
    return true;
}

void LoadTouchKeys(Game* game) {
    if (game->touchKeysLoaded) return;
    // Set before loading, so a missing sprite is not tried or reported again on the next call.
    game->touchKeysLoaded = 1;
    static const char* const kKeyFiles[3] = {"virkeyleft.spr", "virkeyright.spr", "virkeydown.spr"};
    static const char* const kKeyMessages[3] = {"Error loading virkeyleft.spr", "Error loading virkeyright.spr",
                                                "Error loading virkeydown.spr"};
    for (int k = 0; k < 3; ++k) {
        if (game->touchKeySprites[k] == nullptr) game->touchKeySprites[k] = game->gfx.LoadSprite(kKeyFiles[k], false);
        if (!game->touchKeySprites[k]) ReportError(kKeyMessages[k]);
    }
    // Each key's rectangle is its sprite's size at its place; a missing
    // sprite leaves an empty rectangle that no touch can hit.
    auto place = [game](ScreenRect* rect, int vx, int vy, const Sprite* sprite) {
        rect->x = game->gfx.ScaleX(vx);
        rect->y = game->gfx.ScaleY(vy);
        rect->width = rect->height = 0;
        if (sprite) game->gfx.GetSpriteSize(sprite, &rect->width, &rect->height);
    };
    // Sprite indices follow kKeyFiles (left, right, down), hence 2 for the down key and 1 for the
    // right.
    place(&game->touchKeyLeft, 110, 600, game->touchKeySprites[0]);
    place(&game->touchKeyDown, 375, 730, game->touchKeySprites[2]);
    place(&game->touchKeyRight, 640, 600, game->touchKeySprites[1]);
}

// Order matters: scene and path finder come before the player, and the player before the ghosts
// and fruit, because each creator receives the earlier pointers. The map comes last, as loading it
// places them.
bool StartLevel(Game* game) {
    Level& level = game->level;
    level.levelNumber = 1;
    std::snprintf(level.mapFileName, sizeof level.mapFileName, "map%d.map", 1);

    game->font = NewRecord<Font>();
    if (game->font) {
        InitFont(game->font, game->context);
        if (!LoadFont(game->font, "myfont.fnt")) ReportError("Error loading myfont.fnt.");
        SetFontColours(game->font, MathLib::Rgb565(31, 31, 25), MathLib::Rgb565(0, 0, 0));
    }

    game->scene = NewRecord<Scene3D>();
    // The scene pointer stays set even when CreateScene fails, so the outcome is kept separately
    // for the result.
    const bool sceneMade = game->scene && CreateScene(game->scene, game->math, screenWidth, screenHeight);

    game->background = NewRecord<Background>();
    if (game->background) InitBackground(game->background, game->context, &game->gfx, screenWidth, screenHeight);
    game->cameraMode = 2;
    if (game->background) game->background->plain = game->settings.showBackground == 0;

    game->pathFinder = NewRecord<PathFinder>();
    if (game->pathFinder) PathFinder_Initialize(game->pathFinder, game->context, game->math);

    game->player = NewRecord<Player>();
    if (game->player)
        CreatePlayer(game->player, game->context, &game->score, game->scene, &level, game->pathFinder, game->audio);

    // Each ghost receives the whole array, though the later entries are not yet filled by this
    // loop.
    for (int i = 0; i < kGhostCount; ++i) {
        game->ghosts[i] = NewRecord<Ghost>();
        if (game->ghosts[i])
            CreateGhost(game->ghosts[i], game->context, game->math, game->scene, &level, game->pathFinder,
                        game->player, game->ghosts, i, game->audio);
    }

    game->fruit = NewRecord<Fruit>();
    if (game->fruit)
        CreateFruit(game->fruit, game->context, game->math, game->audio, game->scene, &level, game->pathFinder,
                    game->player, kFruitSlot);

    game->lifeIcon = game->gfx.LoadSprite("plimboLife.spr", false);
    if (!game->lifeIcon) ReportError("Error loading plimboLife.spr");
    game->exitArrow = game->gfx.LoadSprite("FrecciaExit.spr", false);
    if (!game->exitArrow) ReportError("Error loading FrecciaExit.spr");

    if (onScreenKeys) LoadTouchKeys(game);

    const bool mapLoaded = LoadLevelMap(game, level.mapFileName);

    game->cameraYaw = 0;
    game->cameraYawOffset = 0;
    // Set even when the map failed, so the caller has to go by the return value.
    game->phase = PhaseRunning;
    return sceneMade && mapLoaded && game->player != nullptr;
}
