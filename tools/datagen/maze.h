// The maze layout shared by the map writer and the title picture.
#pragma once

constexpr int kMazeGrid = 40;
// Cell kinds of the layout.
enum MazeCell : char { CellVoid = ' ', CellWall = '#', CellBall = '.', CellBigBall = 'o', CellEmpty = '_', CellStart = 'P', CellHome = 'G' };
// The kind of grid cell (x, z), 0 <= x, z < 40.
char MazeCellAt(int x, int z);
constexpr int kLevelSpeed = 20;
constexpr int kWallHeight = 60;
