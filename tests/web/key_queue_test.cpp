// The key queue the desktop and web backends keep: a change of a key is one
// event in order, a repeat or a code out of range none, and each press of
// Escape one exit request.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/key_queue.h"

namespace {

std::vector<std::pair<int, bool>> Drain(KeyQueue& keys) {
    std::vector<std::pair<int, bool>> out;
    int vk = 0;
    bool down = false;
    while (keys.Next(&vk, &down)) out.emplace_back(vk, down);
    return out;
}

}  // namespace

TEST(KeyQueueTest, ChangesInOrderAndRepeatsOrBadCodesNone) {
    KeyQueue keys;
    keys.Set(37, true);
    keys.Set(37, true);  // auto-repeat
    keys.Set(0, true);
    keys.Set(256, true);
    keys.Set(-1, false);
    keys.Set(38, true);
    keys.Set(37, false);
    keys.Set(37, false);
    const std::vector<std::pair<int, bool>> want = {{37, true}, {38, true}, {37, false}};
    EXPECT_EQ(Drain(keys), want);
    EXPECT_FALSE(keys.TakeExitRequest());
    EXPECT_EQ(keys.down[38], 1);
    EXPECT_EQ(keys.down[37], 0);
}

TEST(KeyQueueTest, EachEscapePressOneExitRequest) {
    KeyQueue keys;
    keys.Set(27, true);
    keys.Set(27, true);
    EXPECT_TRUE(keys.TakeExitRequest());
    EXPECT_FALSE(keys.TakeExitRequest());
    keys.Set(27, false);
    EXPECT_FALSE(keys.TakeExitRequest());
    keys.Set(27, true);
    EXPECT_TRUE(keys.TakeExitRequest());
}

TEST(KeyQueueTest, ReleaseAllQueuesEachReleaseAndClearForgetsEverything) {
    KeyQueue keys;
    keys.Set(13, true);
    keys.Set(255, true);
    keys.Set(40, true);
    Drain(keys);
    keys.ReleaseAll();
    const std::vector<std::pair<int, bool>> want = {{13, false}, {40, false}, {255, false}};
    EXPECT_EQ(Drain(keys), want);
    keys.Set(27, true);
    keys.Clear();
    EXPECT_EQ(Drain(keys).size(), 0u);
    EXPECT_FALSE(keys.TakeExitRequest());
    EXPECT_EQ(keys.down[27], 0);
    keys.Set(27, true);  // held no longer: a new press
    EXPECT_EQ(Drain(keys).size(), 1u);
}
