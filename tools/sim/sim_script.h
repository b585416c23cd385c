// The simulator's script: one timed event per line.
//   TICK key VK down|up      TICK tap X Y         TICK stylus down X Y
//   TICK stylus up           TICK close           TICK shot FILE.png
//   TICK touch down X Y      TICK touch up        TICK touch tap X Y
// "stylus" and "tap" are the mouse; "touch" is a finger on a touch screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SimShot {
    int64_t tick;
    std::string file;
};

struct SimScript {
    std::vector<struct HeadlessEvent> events;
    std::vector<SimShot> shots;
};

// Parses the script text; on a bad line fills `error` with its number and why.
bool ParseSimScript(const std::string& text, SimScript* script, std::string* error);
