/*
 * Turns a virtual-key code into the text shown for it. Runs of codes such as letters and keypad
 * digits are answered from arrays by subtraction, and the rest come from one table searched from
 * the top. KeyLabelText builds on both lookups: it tries the full name, then the short one, then
 * cuts characters until the text fits the given width. The names are static strings that callers
 * must not free, and only KeyLabelText fills a caller's buffer.
 */
#include "gui/key_names.h"

#include <cstdio>
#include <cstring>

#include "gfx2d/font.h"

namespace {

struct NamedKey {
    uint32_t code;
    const char* name;
    const char* shortName;  // null: the name is short enough
};

// Windows virtual-key codes, as the handheld and the desktop backend report
// them. Letters, digits, function keys and the keypad digits follow below.
const NamedKey kNamedKeys[] = {
    {8, "Backspace", "Bksp"},
    {9, "Tab", nullptr},
    {12, "Clear", nullptr},
    {13, "Enter", nullptr},
    {16, "Shift", nullptr},
    {17, "Ctrl", nullptr},
    {18, "Alt", nullptr},
    {19, "Pause", nullptr},
    {20, "Caps Lock", "Caps"},
    {27, "Escape", "Esc"},
    {32, "Space", nullptr},
    {33, "Page Up", "PgUp"},
    {34, "Page Down", "PgDn"},
    {35, "End", nullptr},
    {36, "Home", nullptr},
    {37, "Left", nullptr},
    {38, "Up", nullptr},
    {39, "Right", nullptr},
    {40, "Down", nullptr},
    {41, "Select", "Sel"},
    {42, "Print", nullptr},
    {43, "Execute", "Exec"},
    {44, "Print Screen", "PrtSc"},
    {45, "Insert", "Ins"},
    {46, "Delete", "Del"},
    {47, "Help", nullptr},
    {91, "Left Win", "LWin"},
    {92, "Right Win", "RWin"},
    {93, "Menu", nullptr},
    {95, "Sleep", nullptr},
    {106, "Num *", nullptr},
    {107, "Num +", nullptr},
    {108, "Separator", "Sep"},
    {109, "Num -", nullptr},
    {110, "Num .", nullptr},
    {111, "Num /", nullptr},
    {144, "Num Lock", "NumLk"},
    {145, "Scroll Lock", "ScrLk"},
    {160, "Left Shift", "LShift"},
    {161, "Right Shift", "RShift"},
    {162, "Left Ctrl", "LCtrl"},
    {163, "Right Ctrl", "RCtrl"},
    {164, "Left Alt", "LAlt"},
    {165, "Right Alt", "RAlt"},
    // Punctuation, by the US layout's legends.
    {186, ";", nullptr},
    {187, "=", nullptr},
    {188, ",", nullptr},
    {189, "-", nullptr},
    {190, ".", nullptr},
    {191, "/", nullptr},
    {192, "`", nullptr},
    // The handheld's application buttons.
    {193, "App 1", nullptr},
    {194, "App 2", nullptr},
    {195, "App 3", nullptr},
    {196, "App 4", nullptr},
    {197, "App 5", nullptr},
    {198, "App 6", nullptr},
    {219, "[", nullptr},
    {220, "\\", nullptr},
    {221, "]", nullptr},
    {222, "'", nullptr},
};

const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
const char* const kLetters[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                  "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
// Index 0 stands for code 112, so the 24 names cover 112 to 135: code 116 gives index 4, "F5".
const char* const kFunctionKeys[24] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                       "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                       "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
const char* const kKeypadDigits[10] = {"Num 0", "Num 1", "Num 2", "Num 3", "Num 4",
                                       "Num 5", "Num 6", "Num 7", "Num 8", "Num 9"};

// Searches in table order and stops at the first match, so a code listed twice would show only its
// first entry.
const NamedKey* Find(uint32_t code) {
    for (const NamedKey& key : kNamedKeys)
        if (key.code == code) return &key;
    return nullptr;
}

// snprintf cuts a text that is too long and still writes the final zero, so out is a valid string
// whenever outSize is at least 1.
void Copy(char* out, size_t outSize, const char* text) {
    if (outSize == 0) return;
    std::snprintf(out, outSize, "%s", text);
}

// Without a font nothing can be measured, so every text counts as fitting.
bool Fits(const Font* font, int room, const char* text) { return font == nullptr || TextWidth(font, text) <= room; }

}  // namespace

const char* KeyName(uint32_t code) {
    if (code >= '0' && code <= '9') return kDigits[code - '0'];
    if (code >= 'A' && code <= 'Z') return kLetters[code - 'A'];
    if (code >= 96 && code <= 105) return kKeypadDigits[code - 96];
    if (code >= 112 && code <= 135) return kFunctionKeys[code - 112];
    const NamedKey* key = Find(code);
    return key != nullptr ? key->name : nullptr;
}

// Codes answered from the arrays are not in kNamedKeys, so Find gives null for them and they fall
// through to KeyName: 116 still yields "F5".
const char* KeyShortName(uint32_t code) {
    const NamedKey* key = Find(code);
    if (key != nullptr && key->shortName != nullptr) return key->shortName;
    return KeyName(code);
}

void KeyLabelText(uint32_t code, const Font* font, int room, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return;
    // Room for the largest 32-bit number, 4294967295: ten digits and the final zero.
    char number[12];
    const char* full = code == 0 ? "Not set" : KeyName(code);
    if (full == nullptr) {
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(code));
        full = number;
    }
    if (Fits(font, room, full)) {
        Copy(out, outSize, full);
        return;
    }
    // Only a code with a name can have a shorter one. "Not set" and a bare number go on to the cut
    // as they are, because KeyShortName would give null for them.
    const char* shorter = KeyName(code) != nullptr ? KeyShortName(code) : full;
    Copy(out, outSize, shorter);
    // Still too wide for this label: keep what fits, at least one character.
    for (size_t n = std::strlen(out); n > 1 && !Fits(font, room, out); --n) out[n - 1] = '\0';
}
