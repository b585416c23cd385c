// The bonus fruit: hidden at first, then wandering between random open cells
// through its own path slot, bobbing and swaying; worth 500 when touched,
// after which it stays away for 10 to 20 seconds.
#pragma once
#include <cstdint>

#include "world/level.h"

struct Scene3D;
struct AudioEngine;
struct PathFinder;
struct MathLib;
struct Player;

constexpr int kFruitSlot = 4;

// Created zero-filled; one per level.
struct Fruit {
    int32_t gridX, gridZ;  // -1, -1 until first placed
    int32_t prevGridX, prevGridZ;
    int32_t spare1, spare2;
    int32_t worldX, worldY, worldZ;
    int32_t heading;       // sway angle, heading units
    int32_t placeX, placeZ;
    int32_t spare3;
    uint8_t spareFlag;
    int32_t modelIndex;    // -1 when the model failed to load
    int32_t direction;
    int32_t bobPhase, swayPhase;
    GridCell* cells;
    Scene3D* scene;
    AudioEngine* audio;
    PathFinder* pathFinder;
    int32_t context;
    Player* player;
    MathLib* tables;
    int32_t slot;
    int32_t replanTimer;
    int32_t replanInterval;
    uint8_t eaten;
    uint8_t replanNow;
    int32_t eatenTimer;
    Level* level;
};

void CreateFruit(Fruit* fruit, int32_t context, MathLib* tables, AudioEngine* audio, Scene3D* scene, Level* level,
                 PathFinder* pathFinder, Player* player, int32_t slot);
void PlaceFruit(Fruit* fruit);
// One game step; stepMs is the real time of the step.
void UpdateFruit(Fruit* fruit, int32_t stepMs);
