#include "app/input.h"

#include <cstring>

#include "platform/platform.h"

InputState gInput;
KeyBindings gKeyBindings;

static uint8_t keyState[256];

static FlagPair* KeyFlag(int entry) {
    switch (entry) {
        case BindCamRotLeft: return &gInput.camRotLeft;
        case BindCamRotRight: return &gInput.camRotRight;
        case BindReserved2: return &gInput.reserved2;
        case BindLeft: return &gInput.turnLeft;
        case BindRight: return &gInput.turnRight;
        case BindReserved5: return &gInput.reserved5;
        case BindTurnAround: return &gInput.turnAround;
        case BindMenuLeft: return &gInput.menuLeft;
        case BindMenuRight: return &gInput.menuRight;
        case BindMenuUp: return &gInput.menuUp;
        case BindMenuDown: return &gInput.menuDown;
        case BindMenuSelect: return &gInput.menuSelect;
        default: return nullptr;
    }
}

void PollInput() {
    for (int vk = 0; vk < 256; ++vk) keyState[vk] = Plat_GetAsyncKeyState(vk) != 0 ? 1 : 0;
    for (int entry = 0; entry < BindCount; ++entry) {
        FlagPair* flag = KeyFlag(entry);
        if (flag == nullptr) continue;
        // A damaged settings file can hold any 32-bit code: out of range is never down.
        uint32_t code = gKeyBindings.keys[entry];
        flag->current = code < 256 ? keyState[code] : 0;
    }
    if (Plat_TakeExitRequest()) gInput.exitRequest.current = 1;
}

void EndStepInput() {
    for (int entry = 0; entry < BindCount; ++entry) {
        FlagPair* flag = KeyFlag(entry);
        if (flag == nullptr) continue;
        flag->previous = flag->current;
        flag->current = 0;
    }
    gInput.exitRequest.previous = gInput.exitRequest.current;
    gInput.stylusDown.previous = gInput.stylusDown.current;
    gInput.stylusUp.previous = gInput.stylusUp.current;
}

void OnStylusDown(intptr_t lParam) {
    gInput.stylusDown.current = 1;
    gInput.stylusUp.current = 0;
    uint32_t bits = static_cast<uint32_t>(lParam);
    gInput.stylusX = static_cast<int32_t>(bits & 0xFFFF);
    gInput.stylusY = static_cast<int32_t>((bits >> 16) & 0xFFFF);
}

void OnStylusUp() {
    gInput.stylusUp.current = 1;
    gInput.stylusDown.current = 0;
}

int ScanPressedKey() {
    for (int vk = 1; vk < 256; ++vk) {
        if (vk == VK_LWIN) continue;
        if (Plat_GetAsyncKeyState(vk) != 0) return vk;
    }
    return 0;
}

void ResetInput() {
    std::memset(&gInput, 0, sizeof gInput);
    std::memset(keyState, 0, sizeof keyState);
}
