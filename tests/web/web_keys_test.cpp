// The browser's key names give the virtual-key codes the desktop gives the
// same physical keys, so the settings file binds the same keys in both.
#include <gtest/gtest.h>

#include "platform/web_keys.h"

// Runs two fixed tables of names through VirtualKeyFromCode, one of names with a code and one of
// names that must give 0. Number pad digits keep codes of their own (Numpad0 is 96, Digit0 is 48),
// while NumpadEnter shares 13 with Enter.
TEST(WebKeysTest, PhysicalKeysGiveTheDesktopCodes) {
    const struct {
        const char* code;
        int vk;
    } cases[] = {
        {"KeyA", 65},       {"KeyQ", 81},       {"KeyZ", 90},        {"Digit0", 48},     {"Digit9", 57},
        {"Numpad0", 96},    {"Numpad9", 105},   {"F1", 112},         {"F9", 120},        {"F10", 121},
        {"F12", 123},       {"Enter", 13},      {"NumpadEnter", 13}, {"Escape", 27},     {"Space", 32},
        {"ArrowLeft", 37},  {"ArrowUp", 38},    {"ArrowRight", 39},  {"ArrowDown", 40},  {"ShiftRight", 16},
        {"ControlLeft", 17}, {"AltRight", 18},  {"Backspace", 8},    {"Tab", 9},         {"PageUp", 33},
        {"Home", 36},       {"Delete", 46},     {"Comma", 188},      {"Slash", 191},     {"Equal", 187},
    };
    for (const auto& c : cases) EXPECT_EQ(VirtualKeyFromCode(c.code), c.vk) << c.code;
}

// Mostly near misses: a bare prefix, a wrong case, a character too many, and F0 and F13, just
// outside the range F1 to F12.
TEST(WebKeysTest, UnknownAndMalformedNamesGiveNoKey) {
    const char* none[] = {"", "Key", "Keya", "KeyAB", "Digit", "Digit10", "F0", "F13", "F1x", "F", "Numpad",
                          "NumpadAdd", "MetaLeft", "IntlBackslash", "arrowleft"};
    for (const char* c : none) EXPECT_EQ(VirtualKeyFromCode(c), 0) << c;
    EXPECT_EQ(VirtualKeyFromCode(nullptr), 0);
}
