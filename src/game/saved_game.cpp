// Writing the running game into its saved-game file and resuming it: the
// level is rebuilt from its files, the eaten balls removed again and the
// entities and the camera put back.
#include "game/saved_game.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/byte_order.h"
#include "app/data_paths.h"
#include "app/diagnostics.h"
#include "audio/sequencer.h"
#include "engine3d/math_lib.h"
#include "engine3d/object3d.h"
#include "engine3d/scene.h"
#include "game/game.h"
#include "game/settings_files.h"
#include "world/fruit.h"
#include "world/ghost.h"
#include "world/level_loader.h"
#include "world/path_finder.h"
#include "world/player.h"
#include "world/world_common.h"

namespace {

const char kDamagedMessage[] = "The saved game is damaged: it was not resumed.";

// A cursor over the file image; every field is a little-endian 32-bit value.
struct Cursor {
    uint8_t* bytes;
    size_t at;
    void Put(int32_t v) {
        PutLe32(bytes + at, static_cast<uint32_t>(v));
        at += 4;
    }
};

struct Reader {
    const uint8_t* bytes;
    size_t at;
    int32_t Get() {
        int32_t v = static_cast<int32_t>(GetLe32(bytes + at));
        at += 4;
        return v;
    }
};

// The player's saved fields, with its model's position and the lives, in
// file order.
void PutPlayer(const Game* game, Cursor& out) {
    const Player none{};
    const Player& p = game->player != nullptr ? *game->player : none;
    for (int32_t v : {p.gridX, p.gridZ, p.worldX, p.worldY, p.worldZ, p.moveLeftX, p.moveLeftZ}) out.Put(v);
    int32_t modelPos[3] = {p.worldX, p.worldY, p.worldZ};
    const Object3D* model = game->player != nullptr ? SceneObject(game->scene, p.modelIndex) : nullptr;
    if (model != nullptr) std::memcpy(modelPos, model->position, sizeof modelPos);
    for (int32_t v : modelPos) out.Put(v);
    for (int32_t v : {p.heading, p.direction, game->lives, p.smallBalls, p.bigBalls, p.powerTimer}) out.Put(v);
}

// A ghost's and the fruit's saved fields, in file order. The game's records
// and the file image name them alike, so this one list writes them, reads
// them and puts them back: `field` gets the same field of every record given.
template <typename Field, typename... Record>
void GhostFields(Field&& field, Record&... r) {
    field(r.gridX...);
    field(r.gridZ...);
    field(r.prevGridX...);
    field(r.prevGridZ...);
    field(r.spare1...);
    field(r.spare2...);
    field(r.worldX...);
    field(r.worldY...);
    field(r.worldZ...);
    field(r.heading...);
    field(r.spareFlag...);
    field(r.direction...);
}

template <typename Field, typename... Record>
void FruitFields(Field&& field, Record&... r) {
    field(r.gridX...);
    field(r.gridZ...);
    field(r.prevGridX...);
    field(r.prevGridZ...);
    field(r.spare1...);
    field(r.spare2...);
    field(r.worldX...);
    field(r.worldY...);
    field(r.worldZ...);
    field(r.heading...);
    field(r.placeX...);
    field(r.placeZ...);
    field(r.spare3...);
    field(r.spareFlag...);
    field(r.direction...);
}

// A saved field put back; a flag takes only 0 or 1.
void Restore(int32_t& to, int32_t saved) { to = saved; }
void Restore(uint8_t& to, int32_t saved) { to = saved != 0 ? 1 : 0; }

}  // namespace

void EncodeSavedGame(const Game* game, uint8_t out_[kSavedGameSize]) {
    std::memset(out_, 0, kSavedGameSize);
    Cursor out{out_, 0};
    const Level& level = game->level;
    Ghost* const* ghosts = game->ghosts;
    const Fruit* fruit = game->fruit;
    const Scene3D* scene = game->scene;
    out.Put(level.levelNumber);
    out.Put(game->extraLifeBase);
    for (const GridCell& cell : level.cells) {
        out.Put(cell.wall);
        out.Put(cell.content);
        out.Put(cell.objectIndex);
    }
    PutPlayer(game, out);
    const auto put = [&](auto v) { out.Put(static_cast<int32_t>(v)); };
    for (int i = 0; i < 3; ++i) {
        const Ghost none{};
        GhostFields(put, ghosts[i] != nullptr ? *ghosts[i] : none);
    }
    const Fruit none{};
    FruitFields(put, fruit != nullptr ? *fruit : none);
    out.Put(game->cameraYaw);
    out.Put(game->cameraYawOffset);
    int32_t camera[13] = {};
    if (scene != nullptr) {
        std::memcpy(camera, scene->cameraPos, 3 * sizeof(int32_t));
        camera[3] = scene->pitch;
        std::memcpy(camera + 4, scene->cameraMatrix, 9 * sizeof(int32_t));
    }
    for (int32_t v : camera) out.Put(v);
}

bool Game::SaveGame() {
    std::vector<uint8_t> image(kSavedGameSize);
    EncodeSavedGame(this, image.data());

    // Two files keep a game put aside: the score and the high score live only
    // in the player data, the position only here. Each write is whole or
    // nothing; the player data goes first, so a kill between the two leaves
    // the new score beside the older saved game (or none): the points earned
    // are kept and at worst the position falls back, whose balls can be eaten
    // again. The other order would leave the new position beside the old
    // score and lose the session's points. Shutdown writes the same player
    // data once more. When the player data cannot be written, the saved game
    // stays as it was too: a new position beside the old score would lose
    // the points earned since.
    if (!SavePlayerData(this)) {
        ReportError(kPlayerDataNotSavedMessage);
        return false;
    }
    if (!WriteDataFileAtomic(kSavedGameFileName, image.data(), image.size())) {
        ReportError("Error saving game state.");
        return false;
    }
    return true;
}

void DecodeSavedGame(const uint8_t bytes[kSavedGameSize], SavedGameImage* out) {
    Reader in{bytes, 0};
    SavedGameImage& s = *out;
    s.levelNumber = in.Get();
    s.extraLifeBase = in.Get();
    for (GridCell& cell : s.cells) {
        cell.wall = in.Get();
        cell.content = in.Get();
        cell.objectIndex = in.Get();
    }
    auto& p = s.player;
    for (int32_t* v : {&p.gridX, &p.gridZ, &p.worldX, &p.worldY, &p.worldZ, &p.moveLeftX, &p.moveLeftZ, &p.modelPos[0],
                       &p.modelPos[1], &p.modelPos[2], &p.heading, &p.direction, &s.lives, &s.smallBalls, &s.bigBalls,
                       &s.powerTimer}) {
        *v = in.Get();
    }
    const auto get = [&](int32_t& v) { v = in.Get(); };
    for (auto& g : s.ghosts) GhostFields(get, g);
    FruitFields(get, s.fruit);
    s.cameraYaw = in.Get();
    s.cameraYawOffset = in.Get();
    for (int32_t& v : s.cameraPos) v = in.Get();
    s.pitch = in.Get();
    for (int32_t& v : s.cameraMatrix) v = in.Get();
}

namespace {

bool IsDirection(int32_t d) { return d >= DirMinusZ && d <= DirPlusX; }
bool IsHeading(int32_t h) { return h == 0 || h == kQuarterTurn || h == 2 * kQuarterTurn || h == 3 * kQuarterTurn; }
bool Between(int64_t v, int64_t low, int64_t high) { return v >= low && v <= high; }
// A cell a ghost or the fruit may report: the path finder's maps hold one
// row and column beyond the grid.
bool InPathMap(int32_t x, int32_t z) { return Between(x, -1, kGridSize) && Between(z, -1, kGridSize); }

// A ghost or the fruit walks between the centres of open cells, drifting
// less than one step off the centre lines; a route planned from a drifted
// place starts in the cell that place maps to, which may be the wall beside
// the corridor. So the cell whose centre is nearest, or one of its eight
// neighbours, is open (or is the home it started from); its cell is the one
// its position maps to.
bool WalkerPlaceFits(const Level& level, int32_t worldX, int32_t worldZ, int32_t gridX, int32_t gridZ, int32_t homeX,
                     int32_t homeZ) {
    // Not placed yet (its first step places it), as created.
    if (gridX == -1 && gridZ == -1 && worldX == -50 && worldZ == -50) return true;
    if (!Between(worldX, 0, 100 * kGridSize - 1) || !Between(worldZ, 0, 100 * kGridSize - 1)) return false;
    if (gridX != WorldToGrid(worldX) || gridZ != WorldToGrid(worldZ)) return false;
    const int nearX = worldX / 100, nearZ = worldZ / 100;
    for (int z = nearZ - 1; z <= nearZ + 1; ++z)
        for (int x = nearX - 1; x <= nearX + 1; ++x) {
            if (!GridInside(x, z)) continue;
            if (level.cells[z * kGridSize + x].wall != 0 || (x == homeX && z == homeZ)) return true;
        }
    return false;
}

// The player stands in, or moves between, cells it could enter.
bool PlayerMayStand(const Level& level, const Player* fresh, int32_t x, int32_t z) {
    if (!GridInside(x, z)) return false;
    return level.cells[z * kGridSize + x].wall != 0 || (fresh && x == fresh->startX && z == fresh->startZ);
}

bool IsYawRotation(const MathLib& math, const int32_t m[9]) {
    int32_t r[9];
    for (int32_t a = 0; a < 2048; ++a) {
        math.RotationZXY(r, 0, 0, a);
        if (std::memcmp(r, m, sizeof r) == 0) return true;
    }
    return false;
}

}  // namespace

const char* SavedGameFault(const SavedGameImage& s, const Game& game) {
    const Level& level = game.level;
    const Player* fresh = game.player;
    if (fresh == nullptr || game.math == nullptr || game.math->sinTable == nullptr) return "level";
    int32_t sineLow = 0, sineHigh = 0;
    for (int i = 0; i < 2048; ++i) {
        sineLow = std::min<int32_t>(sineLow, game.math->sinTable[i]);
        sineHigh = std::max<int32_t>(sineHigh, game.math->sinTable[i]);
    }

    if (s.levelNumber != 1) return "level number";
    if (s.extraLifeBase < 0 || s.extraLifeBase % kExtraLifeStep != 0) return "extra-life base";

    // The grid: the level's own walls, and its contents less eaten balls.
    int32_t smallLeft = 0;
    for (int i = 0; i < kGridCells; ++i) {
        const GridCell& was = s.cells[i];
        const GridCell& now = level.cells[i];
        if (was.wall != now.wall) return "grid walls";
        const bool eaten = was.content == ContentNone &&
                           (now.content == ContentSmallBall || now.content == ContentBigBall);
        if (was.content != now.content && !eaten) return "grid contents";
        if (!Between(was.objectIndex, -1, kMaxSceneObjects - 1)) return "grid objects";
        if (was.content == ContentSmallBall) smallLeft++;
    }

    const auto& p = s.player;
    if (!IsDirection(p.direction) || p.heading != HeadingOfDirection(p.direction)) return "player direction";
    if (!PlayerMayStand(level, fresh, p.gridX, p.gridZ)) return "player cell";
    if (p.moveLeftX != 0 && p.moveLeftZ != 0) return "player move";
    if (!Between(p.moveLeftX, -100, 100) || !Between(p.moveLeftZ, -100, 100)) return "player move";
    if (p.worldX != GridToWorld(p.gridX) - p.moveLeftX || p.worldZ != GridToWorld(p.gridZ) - p.moveLeftZ ||
        p.worldY != kPlayerWorldY) {
        return "player position";
    }
    // Part-way between two centres, the cell it left must be one it could stand in too.
    const int32_t fromX = p.gridX - (p.moveLeftX > 0) + (p.moveLeftX < 0);
    const int32_t fromZ = p.gridZ - (p.moveLeftZ > 0) + (p.moveLeftZ < 0);
    if (!PlayerMayStand(level, fresh, fromX, fromZ)) return "player cell";
    if (p.modelPos[0] != p.worldX || p.modelPos[1] != kPlayerWorldY || p.modelPos[2] != p.worldZ) {
        return "player model position";
    }

    if (!Between(s.lives, 0, kLifeCap)) return "lives";
    if (s.smallBalls != smallLeft) return "small balls";
    if (s.bigBalls != fresh->bigBalls) return "big balls";
    if (s.powerTimer > kPowerTime) return "power time";

    for (int i = 0; i < kGhostCount; ++i) {
        const auto& g = s.ghosts[i];
        const Ghost* home = game.ghosts[i];
        if (!IsDirection(g.direction) || !IsHeading(g.heading)) return "ghost direction";
        if (g.spare1 != 0 || g.spare2 != 0) return "ghost spare fields";
        if (g.worldY != 5 && g.worldY != 35) return "ghost position";
        if (!WalkerPlaceFits(level, g.worldX, g.worldZ, g.gridX, g.gridZ, home ? home->homeX : -1,
                             home ? home->homeZ : -1)) {
            return "ghost position";
        }
        if (!InPathMap(g.prevGridX, g.prevGridZ)) return "ghost previous cell";
    }

    const auto& f = s.fruit;
    if (!IsDirection(f.direction)) return "fruit direction";
    if (f.spare1 != 0 || f.spare2 != 0 || f.spare3 != 0) return "fruit spare fields";
    if (!WalkerPlaceFits(level, f.worldX, f.worldZ, f.gridX, f.gridZ, -1, -1)) return "fruit position";
    // Placed at 35, then bobbing on the sine table around 55.
    if (f.worldY != 35 && !Between(f.worldY, (sineLow >> 2) + 55, (sineHigh >> 2) + 55)) return "fruit position";
    if (f.heading % 256 != 0 || !Between(f.heading / 256, sineLow, sineHigh)) return "fruit sway";
    if (!GridInside(f.placeX, f.placeZ)) return "fruit place";
    if (!InPathMap(f.prevGridX, f.prevGridZ)) return "fruit previous cell";

    // The follow camera: eased toward minus the player's heading (jumping a
    // quarter turn past it on a wrap), turned by the camera keys in steps of
    // their rate, behind and above a player inside the maze.
    if (!Between(s.cameraYaw, -4 * kQuarterTurn, kQuarterTurn)) return "camera yaw";
    if (s.cameraYawOffset % kCameraKeyRate != 0) return "camera yaw offset";
    const int32_t reach = std::max(-sineLow, sineHigh) * kCameraDistance / 256 + 1;
    if (!Between(s.cameraPos[0], -reach, 100 * kGridSize + reach) ||
        !Between(s.cameraPos[2], -reach, 100 * kGridSize + reach) || s.cameraPos[1] != kPlayerWorldY + kCameraHeight) {
        return "camera position";
    }
    if (s.pitch != kCameraPitch) return "camera pitch";
    if (!IsYawRotation(*game.math, s.cameraMatrix)) return "camera matrix";
    return nullptr;
}

bool Game::LoadSavedGame() {
    // One byte more than a saved game holds, so that a longer file shows.
    std::vector<uint8_t> bytes(kSavedGameSize + 1);
    const long got = ReadDataFile(kSavedGameFileName, bytes.data(), bytes.size());
    // No file, or an empty one, is the usual case: nothing was saved.
    if (got <= 0) return false;
    // Anything else that is not what Quit'n'Save writes is said once and left
    // where it is: the player's file is never destroyed by a failed resume.
    if (got != static_cast<long>(kSavedGameSize)) {
        ReportError(kDamagedMessage);
        return false;
    }
    SavedGameImage saved;
    DecodeSavedGame(bytes.data(), &saved);

    // The level is rebuilt from its files exactly as a new game builds it,
    // and the file is then checked against it. A level that cannot be built
    // has said so already; the file may fit it once the level is whole again.
    if (!StartLevelReportingOnce()) {
        UnloadLevel();
        return false;
    }
    if (SavedGameFault(saved, *this) != nullptr) {
        UnloadLevel();
        ReportError(kDamagedMessage);
        return false;
    }

    extraLifeBase = saved.extraLifeBase;
    for (int i = 0; i < kGridCells; ++i) {
        GridCell& cell = level.cells[i];
        if (saved.cells[i].content != ContentNone) continue;
        if (cell.content == ContentSmallBall || cell.content == ContentBigBall) {
            SetObjectHidden(scene, cell.objectIndex, true);
            cell.content = ContentNone;
        }
    }

    Player* p = player;
    const auto& sp = saved.player;
    p->gridX = sp.gridX;
    p->gridZ = sp.gridZ;
    p->worldX = sp.worldX;
    p->worldY = sp.worldY;
    p->worldZ = sp.worldZ;
    p->moveLeftX = sp.moveLeftX;
    p->moveLeftZ = sp.moveLeftZ;
    if (Object3D* model = SceneObject(scene, p->modelIndex)) std::memcpy(model->position, sp.modelPos, sizeof sp.modelPos);
    p->heading = sp.heading;
    p->direction = sp.direction;
    lives = saved.lives;
    p->smallBalls = saved.smallBalls;
    p->bigBalls = saved.bigBalls;
    p->powerTimer = saved.powerTimer;

    const auto restore = [](auto& to, int32_t from) { Restore(to, from); };
    for (int i = 0; i < kGhostCount; ++i)
        if (ghosts[i] != nullptr) GhostFields(restore, *ghosts[i], saved.ghosts[i]);
    if (fruit != nullptr) FruitFields(restore, *fruit, saved.fruit);
    cameraYaw = saved.cameraYaw;
    cameraYawOffset = saved.cameraYawOffset;
    if (scene != nullptr) {
        std::memcpy(scene->cameraPos, saved.cameraPos, sizeof saved.cameraPos);
        scene->pitch = saved.pitch;
        std::memcpy(scene->cameraMatrix, saved.cameraMatrix, sizeof saved.cameraMatrix);
    }

    state = StatePlaying;
    if (settings.playMusic && audio != nullptr) StartSong(audio);
    return true;
}
