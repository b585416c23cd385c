// "GVT_SavedGame.dat": a game put aside on the way out, 19536 bytes of
// little-endian 32-bit fields with the grid in the middle.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/level.h"

struct Game;

constexpr size_t kSavedGameSize = 19536;
constexpr size_t kSavedGridOffset = 8;
constexpr size_t kSavedPlayerOffset = 19208;
constexpr size_t kSavedGhostsOffset = 19272;
constexpr size_t kSavedFruitOffset = 19416;
constexpr size_t kSavedCameraOffset = 19476;

// The file's fields, in file order.
struct SavedGameImage {
    int32_t levelNumber;
    int32_t extraLifeBase;
    GridCell cells[kGridCells];
    struct {
        int32_t gridX, gridZ, worldX, worldY, worldZ, moveLeftX, moveLeftZ;
        int32_t modelPos[3];
        int32_t heading, direction;
    } player;
    int32_t lives, smallBalls, bigBalls, powerTimer;
    struct {
        int32_t gridX, gridZ, prevGridX, prevGridZ, spare1, spare2, worldX, worldY, worldZ, heading, spareFlag,
            direction;
    } ghosts[3];
    struct {
        int32_t gridX, gridZ, prevGridX, prevGridZ, spare1, spare2, worldX, worldY, worldZ, heading, placeX, placeZ,
            spare3, spareFlag, direction;
    } fruit;
    int32_t cameraYaw, cameraYawOffset;
    int32_t cameraPos[3];
    int32_t pitch;
    int32_t cameraMatrix[9];
};

inline constexpr char kPlayerDataNotSavedMessage[] =
    "Error saving the player data: the game state was not saved either.";

// The running game as Quit'n'Save writes it.
void EncodeSavedGame(const Game* game, uint8_t out[kSavedGameSize]);
void DecodeSavedGame(const uint8_t bytes[kSavedGameSize], SavedGameImage* out);

// Null when the image holds only what the game itself can write for the level
// `game` has just built (its fresh grid, start cells, ball counts and tables);
// otherwise the name of the first field that does not fit.
const char* SavedGameFault(const SavedGameImage& image, const Game& game);
