// The character the user steers: cell-centre to cell-centre movement at the
// level's speed, three latched turn keys, eating balls, the mouth animation.
#pragma once
#include <cstdint>

#include "world/level.h"

struct Scene3D;
struct AudioEngine;
struct PathFinder;
struct AnimatedObject;

constexpr int32_t kPlayerWorldY = 35;
constexpr int32_t kPowerTime = 8000;

// Created zero-filled; one per level.
struct Player {
    int32_t gridX, gridZ;          // -1, -1 until first placed
    int32_t moveLeftX, moveLeftZ;  // distance still to go to the cell centre
    int32_t worldX, worldY, worldZ;
    int32_t startX, startZ;
    int32_t heading;      // heading units, 524288 a turn
    int32_t modelIndex;   // scene index, -1 when the model failed to load
    int32_t direction;    // 1 -z, 2 +z, 3 -x, 4 +x
    uint8_t turnAroundLatch, turnRightLatch, turnLeftLatch;
    uint8_t alive;
    int32_t smallBalls;
    int32_t bigBalls;
    int32_t morphWeight;
    uint8_t chomping;
    int32_t powerTimer;   // ms of power left
    int32_t biteSound, bigBallSound, turnAroundSound, extraLifeSound;  // -1: not loaded
    GridCell* cells;
    Scene3D* scene;
    AudioEngine* audio;
    PathFinder* pathFinder;
    int32_t* scorePair;   // {score, highScore} of the game
    int32_t context;
    AnimatedObject* animation;  // owned; null when it could not be had
    Level* level;         // for the level's speed
};

void CreatePlayer(Player* player, int32_t context, int32_t* scorePair, Scene3D* scene, Level* level,
                  PathFinder* pathFinder, AudioEngine* audio);
void PlacePlayerAtStart(Player* player);
// One game step; reads the turn keys of gInput.
void UpdatePlayer(Player* player);
void ReleasePlayer(Player* player);

// The blend the game flow uses for the melting (frames 1 and 3): does
// nothing when the model or one of the frames failed to load.
void BlendPlayerFrames(Player* player, int32_t weight, int frame1, int frame2);
