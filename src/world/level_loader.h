// Building a level: every object a game needs (HUD font, scene, background,
// path finder, player, ghosts, fruit, HUD sprites), then the 3D map file
// with its texture pack and background, and the grid file with its balls.
#pragma once

struct Game;

// Failures are reported and the start goes on with what loaded; true when
// the scene and the level map (map, texture pack, background, grid) loaded,
// so that there is a level to play.
bool StartLevel(Game* game);
// The three on-screen turn keys' sprites and their rectangles, once per
// level: at the level's start when the keys are on, or the moment they are
// switched on during play. A missing sprite is reported once.
void LoadTouchKeys(Game* game);
// True when the map, its texture pack and background and the grid loaded.
bool LoadLevelMap(Game* game, const char* fileName);
// The grid file's name: fileName without its last three characters, "dat"
// appended. False when it does not fit out.
bool GridFileName(const char* fileName, char* out, int outSize);
