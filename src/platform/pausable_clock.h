// A counter reading that starts where it is told and stands still while held:
// time spent in a modal box or with the game away is taken out, so whoever
// reads it after a hold sees no jump.
#pragma once
#include <cstdint>

struct PausableClock {
    int64_t base = 0;    // raw reading that counts as 0
    int64_t heldAt = 0;  // raw reading when the outermost hold began
    int holds = 0;

    void Start(int64_t raw) {
        base = raw;
        holds = 0;
    }
    int64_t Read(int64_t raw) const { return (holds > 0 ? heldAt : raw) - base; }
    void Hold(int64_t raw) {
        if (holds++ == 0) heldAt = raw;
    }
    void Release(int64_t raw) {
        if (holds == 0) return;
        if (--holds == 0 && raw > heldAt) base += raw - heldAt;
    }
};
