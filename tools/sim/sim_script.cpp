/*
 * Turns script text into timed input events and picture requests. ParseSimScript cuts each line
 * into words, checks the tick, and lets the second word choose the form that the rest must have;
 * ParseInt checks every number against its range. Results are appended in line order, without
 * sorting, to whatever the SimScript already holds. Parsing stops at the first bad line, and
 * entries from the lines before it stay in the script.
 */
#include "sim_script.h"

#include <sstream>

#include "platform/headless.h"

namespace {

// Accepts a word only if the whole of it is a decimal number from lo to hi, both included. stoll
// alone would read "12x" as 12, hence the test of `used`; it throws on words without digits and on
// overflow. `out` is left alone on failure.
bool ParseInt(const std::string& word, int64_t lo, int64_t hi, int64_t* out) {
    if (word.empty()) return false;
    size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(word, &used, 10);
    } catch (...) {
        return false;
    }
    if (used != word.size() || v < lo || v > hi) return false;
    *out = v;
    return true;
}

}  // namespace

bool ParseSimScript(const std::string& text, SimScript* script, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        size_t hash = line.find('#');
        // The comment is cut off before splitting, so a '#' cannot be part of a shot's file name;
        // nor can a space.
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string word; in >> word;) w.push_back(word);
        if (w.empty()) continue;

        auto fail = [&](const std::string& why) {
            *error = "script line " + std::to_string(number) + ": " + why;
            return false;
        };
        int64_t tick = 0, a = 0, b = 0;
        if (!ParseInt(w[0], 0, INT64_C(1) << 40, &tick)) return fail("the tick must be a whole number");
        if (w.size() < 2) return fail("an event must follow the tick");
        const std::string& what = w[1];
        if (what == "key") {
            // The word count is tested first, since the tests after it index into `w`.
            if (w.size() != 4 || !ParseInt(w[2], 0, 255, &a) || (w[3] != "down" && w[3] != "up"))
                return fail("expected: TICK key VK down|up with VK in 0..255");
            script->events.push_back(
                HeadlessEvent{w[3] == "down" ? HeadlessEvent::KeyDown : HeadlessEvent::KeyUp, tick, int(a), 0});
        } else if (what == "tap") {
            if (w.size() != 4 || !ParseInt(w[2], 0, 239, &a) || !ParseInt(w[3], 0, 319, &b))
                return fail("expected: TICK tap X Y inside the 240 x 320 screen");
            script->events.push_back(HeadlessEvent{HeadlessEvent::StylusDown, tick, int(a), int(b)});
            // The release comes one tick after the press, so "10 tap 5 6" presses at 10 and lifts
            // at 11. A following line for tick 10 is then stored behind the event for 11.
            script->events.push_back(HeadlessEvent{HeadlessEvent::StylusUp, tick + 1, int(a), int(b)});
        } else if (what == "stylus") {
            if (w.size() == 5 && w[2] == "down" && ParseInt(w[3], 0, 239, &a) && ParseInt(w[4], 0, 319, &b)) {
                script->events.push_back(HeadlessEvent{HeadlessEvent::StylusDown, tick, int(a), int(b)});
            } else if (w.size() == 3 && w[2] == "up") {
                script->events.push_back(HeadlessEvent{HeadlessEvent::StylusUp, tick, 0, 0});
            } else {
                return fail("expected: TICK stylus down X Y, or TICK stylus up");
            }
        } else if (what == "touch") {
            if (w.size() == 5 && (w[2] == "down" || w[2] == "tap") && ParseInt(w[3], 0, 239, &a) &&
                ParseInt(w[4], 0, 319, &b)) {
                script->events.push_back(HeadlessEvent{HeadlessEvent::TouchDown, tick, int(a), int(b)});
                if (w[2] == "tap")
                    script->events.push_back(HeadlessEvent{HeadlessEvent::TouchUp, tick + 1, int(a), int(b)});
            } else if (w.size() == 3 && w[2] == "up") {
                // Lifting the finger takes no position in the script, so the event carries 0, 0.
                script->events.push_back(HeadlessEvent{HeadlessEvent::TouchUp, tick, 0, 0});
            } else {
                return fail("expected: TICK touch down X Y, TICK touch tap X Y, or TICK touch up");
            }
        } else if (what == "close") {
            if (w.size() != 2) return fail("expected: TICK close");
            script->events.push_back(HeadlessEvent{HeadlessEvent::Close, tick, 0, 0});
        } else if (what == "shot") {
            if (w.size() != 3) return fail("expected: TICK shot FILE.png");
            script->shots.push_back(SimShot{tick, w[2]});
        } else {
            return fail("unknown event '" + what + "'");
        }
    }
    return true;
}
