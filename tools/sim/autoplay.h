// A built-in player: it looks at what a player sees (the maze, the balls, the
// ghosts and the fruit) and presses the bound keys through the same input
// path as a person, once per timer tick.
#pragma once
#include <cstdint>
#include <string>

struct Game;

struct Autoplay {
    int heldVk = 0;          // key held now, 0 for none
    int64_t heldSinceStep = 0;
    int64_t releasedAtStep = 0;
    int wantDirection = 0;
    int64_t tick = 0;
    std::string* record = nullptr;  // when set, every key change as a script line
    // The last look at the maze, and the step count it was taken at.
    int64_t choiceStep = -1;
    const Game* choiceGame = nullptr;
    int choice = 0;
};

void AutoplayTick(Autoplay* bot, Game* game, int64_t steps, int64_t tick);
