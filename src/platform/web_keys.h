// The browser's physical key names (KeyboardEvent.code) as the virtual-key
// codes the game binds: the same numbers the desktop gives the same keys, so
// a "gvt.ini" means the same keys in the browser and in the window.
#pragma once
#include <cstring>

inline int VirtualKeyFromCode(const char* code) {
    if (code == nullptr) return 0;
    const size_t n = std::strlen(code);
    if (n == 4 && std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z') return code[3];
    if (n == 6 && std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9') return code[5];
    if (n == 7 && std::strncmp(code, "Numpad", 6) == 0 && code[6] >= '0' && code[6] <= '9') return 96 + (code[6] - '0');
    if ((n == 2 || n == 3) && code[0] == 'F' && code[1] >= '1' && code[1] <= '9') {
        int f = code[1] - '0';
        if (n == 3) {
            if (code[2] < '0' || code[2] > '9') return 0;
            f = f * 10 + (code[2] - '0');
        }
        return f >= 1 && f <= 12 ? 111 + f : 0;
    }
    static const struct {
        const char* name;
        int vk;
    } kNamed[] = {
        {"Enter", 13},      {"NumpadEnter", 13}, {"Escape", 27},      {"Space", 32},      {"Backspace", 8},
        {"Tab", 9},         {"ShiftLeft", 16},   {"ShiftRight", 16},  {"ControlLeft", 17}, {"ControlRight", 17},
        {"AltLeft", 18},    {"AltRight", 18},    {"PageUp", 33},      {"PageDown", 34},   {"End", 35},
        {"Home", 36},       {"ArrowLeft", 37},   {"ArrowUp", 38},     {"ArrowRight", 39}, {"ArrowDown", 40},
        {"Insert", 45},     {"Delete", 46},      {"Comma", 188},      {"Minus", 189},     {"Period", 190},
        {"Slash", 191},     {"Semicolon", 186},  {"Equal", 187},
    };
    for (const auto& k : kNamed)
        if (std::strcmp(code, k.name) == 0) return k.vk;
    return 0;
}
