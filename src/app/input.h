// Program-wide input: a (current, previous) flag pair per action, filled once
// per game step from the bound keys, and the stylus from the window
// procedure. "Held" is current 1; "pressed" is current 1 and previous 0.
// Every press and every release reaches exactly one step, in order, however
// short: a step takes the waiting changes up to the first one that would
// change an input it has already seen change, and the rest wait.
#pragma once
#include <cstdint>

struct FlagPair {
    uint8_t current;
    uint8_t previous;
    bool Held() const { return current != 0; }
    bool Pressed() const { return current != 0 && previous == 0; }
};

enum KeyBinding : int {
    BindCamRotLeft = 0,
    BindCamRotRight = 1,
    BindReserved2 = 2,
    BindLeft = 3,
    BindRight = 4,
    BindReserved5 = 5,
    BindTurnAround = 6,
    BindMenuLeft = 9,
    BindMenuRight = 10,
    BindMenuUp = 11,
    BindMenuDown = 12,
    BindMenuSelect = 13,
    BindCount = 16,
};

struct KeyBindings {
    uint32_t keys[BindCount];
};

struct InputState {
    FlagPair camRotLeft, camRotRight, reserved2, turnLeft, turnRight, reserved5, turnAround;
    FlagPair menuLeft, menuRight, menuUp, menuDown, menuSelect;
    FlagPair exitRequest;
    uint8_t exitApp;
    int32_t stylusX, stylusY;
    FlagPair stylusDown, stylusUp;
};

extern InputState gInput;
extern KeyBindings gKeyBindings;

void PollInput();
void EndStepInput();
// Queue a stylus touch (lParam = y << 16 | x) or lift for the next step.
void OnStylusDown(intptr_t lParam);
void OnStylusUp();
// Lowest key code 1..255 that is down as this step sees it (code 91
// skipped), or 0. A tap shorter than a step is down for the step that sees it.
int ScanPressedKey();
// True when a key (keyboard or gamepad, bound or not) went down in the
// current step, until EndStepInput.
bool KeyWentDownThisStep();
// Clears every flag and the stylus (program start, tests).
void ResetInput();
