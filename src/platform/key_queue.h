// The keys as the desktop and web backends hear them: which are held, the
// presses and releases in order for Plat_NextKeyEvent, and the exit request
// each press of Escape makes for Plat_TakeExitRequest.
#pragma once
#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>

struct KeyQueue {
    uint8_t down[256] = {};
    std::deque<std::pair<int, bool>> events;
    bool exitRequest = false;

    // A key going down or up; the state it is already in is no event, and a
    // code outside 1..255 none either.
    void Set(int vk, bool isDown) {
        if (vk <= 0 || vk > 255 || (down[vk] != 0) == isDown) return;
        if (isDown && vk == 27) exitRequest = true;  // one request per press
        down[vk] = isDown ? 1 : 0;
        events.emplace_back(vk, isDown);
    }
    // Every key held is let go, each release queued like any other.
    void ReleaseAll() {
        for (int vk = 1; vk < 256; ++vk)
            if (down[vk]) Set(vk, false);
    }
    bool Next(int* vk, bool* isDown) {
        if (events.empty()) return false;
        *vk = events.front().first;
        *isDown = events.front().second;
        events.pop_front();
        return true;
    }
    bool TakeExitRequest() {
        const bool r = exitRequest;
        exitRequest = false;
        return r;
    }
    // Nothing held, nothing queued, no request.
    void Clear() {
        std::memset(down, 0, sizeof down);
        events.clear();
        exitRequest = false;
    }
};
