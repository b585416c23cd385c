#include "app/input.h"

#include <cstring>

#include "platform/platform.h"

InputState gInput;
KeyBindings gKeyBindings;

namespace {

// A press or release waiting for the step that will see it. Slot 0..255 is a
// key code, kStylusSlot the stylus.
struct InputChange {
    int16_t slot;
    uint8_t down;
    int32_t x, y;  // stylus down: where it touched
};

constexpr int kStylusSlot = 256;
constexpr int kQueueSize = 256;

InputChange queue[kQueueSize];
int queueHead = 0;
int queueCount = 0;

uint8_t keyState[256];              // the keys as the current step sees them
uint8_t changedThisStep[kStylusSlot + 1];
bool keyWentDown = false;           // a key press reached the current step

void Apply(const InputChange& c) {
    if (c.slot == kStylusSlot) {
        if (c.down) {
            gInput.stylusDown.current = 1;
            gInput.stylusUp.current = 0;
            gInput.stylusX = c.x;
            gInput.stylusY = c.y;
        } else {
            gInput.stylusUp.current = 1;
            gInput.stylusDown.current = 0;
        }
        return;
    }
    keyState[c.slot] = c.down;
}

bool IsDown(int slot) { return slot == kStylusSlot ? gInput.stylusDown.current != 0 : keyState[slot] != 0; }

void Enqueue(const InputChange& c) {
    if (queueCount == kQueueSize) {
        // Far more changes than steps (a long stall): the oldest are applied
        // at once, so the levels stay right even though those edges merge.
        for (int i = 0; i < kQueueSize / 2; ++i) {
            Apply(queue[queueHead]);
            queueHead = (queueHead + 1) % kQueueSize;
            queueCount--;
        }
    }
    queue[(queueHead + queueCount) % kQueueSize] = c;
    queueCount++;
}

// The key changes the backend has, behind what is already waiting.
void TakeKeyChanges() {
    int vk = 0;
    bool down = false;
    while (Plat_NextKeyEvent(&vk, &down)) {
        if (vk <= 0 || vk > 255) continue;
        Enqueue(InputChange{static_cast<int16_t>(vk), static_cast<uint8_t>(down ? 1 : 0), 0, 0});
    }
}

// Applies waiting changes in order up to the first one whose input already
// changed in this step: that one and everything after it wait for the next.
void Absorb() {
    TakeKeyChanges();
    while (queueCount > 0) {
        const InputChange& c = queue[queueHead];
        bool isChange = IsDown(c.slot) != (c.down != 0) || (c.slot == kStylusSlot && c.down);
        if (isChange && changedThisStep[c.slot]) break;
        Apply(c);
        if (isChange) changedThisStep[c.slot] = 1;
        if (isChange && c.slot != kStylusSlot && c.down) keyWentDown = true;
        queueHead = (queueHead + 1) % kQueueSize;
        queueCount--;
    }
}

FlagPair* KeyFlag(int entry) {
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

}  // namespace

void PollInput() {
    Absorb();
    for (int entry = 0; entry < BindCount; ++entry) {
        FlagPair* flag = KeyFlag(entry);
        if (flag == nullptr) continue;
        // A damaged settings file can hold any 32-bit code: out of range is never down.
        uint32_t code = gKeyBindings.keys[entry];
        flag->current = code > 0 && code < 256 ? keyState[code] : 0;
    }
    // The exit request lives for the one step that sees it: a press made
    // while the dialog is already open is spent there and opens nothing later.
    bool request = Plat_TakeExitRequest();
    gInput.exitRequest.current = request ? 1 : 0;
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
    std::memset(changedThisStep, 0, sizeof changedThisStep);
    keyWentDown = false;
}

bool KeyWentDownThisStep() { return keyWentDown; }

void OnStylusDown(intptr_t lParam) {
    TakeKeyChanges();  // keys pressed before the touch stay before it
    uint32_t bits = static_cast<uint32_t>(lParam);
    Enqueue(InputChange{kStylusSlot, 1, static_cast<int32_t>(bits & 0xFFFF), static_cast<int32_t>((bits >> 16) & 0xFFFF)});
}

void OnStylusUp() {
    TakeKeyChanges();
    Enqueue(InputChange{kStylusSlot, 0, 0, 0});
}

int ScanPressedKey() {
    Absorb();
    for (int vk = 1; vk < 256; ++vk) {
        if (vk == VK_LWIN) continue;
        if (keyState[vk] != 0) return vk;
    }
    return 0;
}

void ResetInput() {
    std::memset(&gInput, 0, sizeof gInput);
    std::memset(keyState, 0, sizeof keyState);
    std::memset(changedThisStep, 0, sizeof changedThisStep);
    keyWentDown = false;
    queueHead = 0;
    queueCount = 0;
    int vk = 0;
    bool down = false;
    while (Plat_NextKeyEvent(&vk, &down)) {
    }
}
