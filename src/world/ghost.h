// The three hunters: each follows an A* route in its own path slot,
// re-planning every two to three seconds or when forced, chasing the player
// or wandering, at half speed and edible while the player has power.
#pragma once
#include <cstdint>

#include "world/level.h"

struct Scene3D;
struct AudioEngine;
struct PathFinder;
struct AnimatedObject;
struct MathLib;
struct Player;

constexpr int kGhostCount = 3;
constexpr int32_t kGhostEatenTime = 3000;

// Created zero-filled; numbered 0, 1, 2 (3 is a valid model choice).
struct Ghost {
    int32_t gridX, gridZ;  // -1, -1 until first placed
    int32_t prevGridX, prevGridZ;
    int32_t spare1, spare2;
    int32_t worldX, worldY, worldZ;
    int32_t homeX, homeZ;
    int32_t heading;
    uint8_t spareFlag;
    int32_t modelIndex;  // -1 when the model failed to load
    int32_t direction;
    GridCell* cells;
    Scene3D* scene;
    PathFinder* pathFinder;
    int32_t context;
    Player* player;
    Ghost** ghosts;      // all kGhostCount ghosts (entries may be null)
    MathLib* tables;
    AnimatedObject* animation;  // owned
    AudioEngine* audio;
    int32_t morphWeight;
    int32_t morphPhase;
    int32_t caughtSound, eatenSound;  // -1: not loaded
    int32_t number;
    int32_t replanTimer;
    int32_t replanInterval;
    uint8_t eaten;
    uint8_t replanNow;
    int32_t eatenTimer;
    Level* level;  // for the level's speed
};

void CreateGhost(Ghost* ghost, int32_t context, MathLib* tables, Scene3D* scene, Level* level,
                 PathFinder* pathFinder, Player* player, Ghost** ghosts, int32_t number, AudioEngine* audio);
void PlaceGhostAtHome(Ghost* ghost);
// One game step; stepMs is the real time of the step.
void UpdateGhost(Ghost* ghost, int32_t stepMs);
void ReleaseGhost(Ghost* ghost);
