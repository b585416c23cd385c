// The maze of one game: a 40 × 40 grid of cells, the level's speed and the
// scene indices of the first ball of each kind. Cell (x, z) is element
// z * 40 + x; its centre lies at world (100x + 50, 100z + 50).
#pragma once
#include <cstdint>

constexpr int kGridSize = 40;
constexpr int kGridCells = kGridSize * kGridSize;

enum CellContent : int32_t {
    ContentNone = 0,
    ContentPlayerStart = 1,
    ContentGhostHome = 2,
    ContentSmallBall = 3,
    ContentBigBall = 4,
};

struct GridCell {
    int32_t wall;         // 0 closed, 1 open, other: open to the player only
    int32_t content;      // CellContent
    int32_t objectIndex;  // scene index of the ball standing here, 0 if none
};

struct Level {
    GridCell cells[kGridCells];
    int32_t levelNumber;
    char mapFileName[64];
    int32_t speed;
    int32_t smallBallPrototype;
    int32_t bigBallPrototype;
};

inline bool GridInside(int x, int z) { return x >= 0 && x < kGridSize && z >= 0 && z < kGridSize; }
