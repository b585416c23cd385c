// A* route planning on the 40 × 40 level grid for the ghosts and the fruit:
// eight neighbours, costs 10 and 14, no corner cutting, Manhattan estimate,
// a binary heap over item ids, and five path slots that followers walk
// waypoint by waypoint. Also holds the level's two blocked maps.
#pragma once
#include <cstdint>

constexpr int kPathSlots = 5;
constexpr int kMapSize = 41;          // maps are indexed [x][z], 0..40
constexpr int kOpenListSize = 1602;   // heap positions 1..1601
constexpr int kMaxPathCells = 200;    // longest route the walk back accepts

enum PathResult : int32_t {
    PathFound = 1,
    PathNone = 2,
    PathAtEnd = 3,
    PathUnderWay = 4,
};

struct MathLib;

// Created zero-filled; PathFinder_Initialize obtains the arrays.
struct PathFinder {
    uint8_t baseBlocked[kMapSize][kMapSize];
    int32_t context;
    MathLib* tables;
    int32_t closedValue;
    int32_t* openList;
    int32_t* openX;
    int32_t* openZ;
    int32_t* fCost;
    int32_t* hCost;
    int32_t* whichList[kMapSize];
    int32_t* parentX[kMapSize];
    int32_t* parentZ[kMapSize];
    int32_t* gCost[kMapSize];
    int32_t pathLength[kPathSlots];
    int32_t pathLocation[kPathSlots];
    int32_t* pathBank[kPathSlots];
    int32_t waypointX[kPathSlots];
    int32_t waypointZ[kPathSlots];
    uint8_t* blocked[kMapSize];
    int32_t pathStatus[kPathSlots];
    uint8_t ready;  // every array was obtained; searching is safe
};

// False (reported) when an allocation failed; the finder then never searches.
bool PathFinder_Initialize(PathFinder* pf, int32_t context, MathLib* tables);
void ReleasePathFinder(PathFinder* pf);

inline int32_t GridToWorld(int32_t i) { return 100 * i + 50; }
int32_t WorldToGrid(int32_t w);
// Out-of-map coordinates are ignored.
void SetBlocked(PathFinder* pf, int x, int z, uint8_t value);
bool IsBlocked(const PathFinder* pf, int x, int z);

// PathFound or PathNone.
int FindPath(PathFinder* pf, int slot, int32_t startWX, int32_t startWZ, int32_t targetWX, int32_t targetWZ);
void ReadPath(PathFinder* pf, int slot, int32_t cx, int32_t cz, int32_t closeness);
// n is 1-based: the world centre of the n-th stored cell.
int32_t WaypointX(const PathFinder* pf, int slot, int n);
int32_t WaypointZ(const PathFinder* pf, int slot, int n);
// PathAtEnd or PathUnderWay; moves (wx, wz) by step toward the waypoint.
int FollowPath(PathFinder* pf, int slot, int32_t* wx, int32_t* wz, int32_t step);
