// The desktop's remembered window, kept as a few "key=value" lines in a file
// of its own beside the player's files: scale, full screen, position, and
// whether the picture moves smoothly between game steps (smoothMotion=0
// gives the picture as each step leaves it).
// Read defensively: unknown keys, bad values and overlong files are ignored.
#pragma once
#include <cstdlib>
#include <sstream>
#include <string>

struct WindowSettings {
    int scale = 2;            // 1..6
    bool hasScale = false;    // scale read from the file
    bool fullScreen = false;
    bool hasPosition = false; // x and y both read
    int x = 0, y = 0;
    bool smoothMotion = true;
};

constexpr int kMaxWindowScale = 6;
constexpr size_t kMaxWindowSettingsBytes = 4096;

// A whole decimal number within [low, high], or false.
inline bool ParseWindowNumber(const std::string& text, long low, long high, long* value) {
    if (text.empty() || text.size() > 8) return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
        if (text.size() == 1) return false;
    }
    long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    if (negative) v = -v;
    if (v < low || v > high) return false;
    *value = v;
    return true;
}

inline WindowSettings ParseWindowSettings(const std::string& text) {
    WindowSettings s;
    if (text.size() > kMaxWindowSettingsBytes) return s;
    std::istringstream in(text);
    bool haveX = false, haveY = false;
    long x = 0, y = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        long v = 0;
        if (key == "scale" && ParseWindowNumber(value, 1, kMaxWindowScale, &v)) {
            s.scale = static_cast<int>(v);
            s.hasScale = true;
        } else if (key == "fullscreen" && ParseWindowNumber(value, 0, 1, &v)) {
            s.fullScreen = v == 1;
        } else if (key == "smoothMotion" && ParseWindowNumber(value, 0, 1, &v)) {
            s.smoothMotion = v == 1;
        } else if (key == "x" && ParseWindowNumber(value, -100000, 100000, &v)) {
            x = v;
            haveX = true;
        } else if (key == "y" && ParseWindowNumber(value, -100000, 100000, &v)) {
            y = v;
            haveY = true;
        }
    }
    if (haveX && haveY) {
        s.hasPosition = true;
        s.x = static_cast<int>(x);
        s.y = static_cast<int>(y);
    }
    return s;
}

inline std::string FormatWindowSettings(const WindowSettings& s) {
    std::ostringstream out;
    out << "# Plimbo 3D window, written on exit\n";
    out << "scale=" << s.scale << "\n";
    out << "fullscreen=" << (s.fullScreen ? 1 : 0) << "\n";
    if (s.hasPosition) out << "x=" << s.x << "\ny=" << s.y << "\n";
    out << "smoothMotion=" << (s.smoothMotion ? 1 : 0) << "\n";
    return out.str();
}

// Smooth motion as the command line asks (1 or 0), else as remembered.
inline bool SmoothMotionChosen(int option, const WindowSettings& remembered) {
    return option >= 0 ? option == 1 : remembered.smoothMotion;
}
