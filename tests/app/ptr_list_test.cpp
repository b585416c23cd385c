/*
 * Checks that a PtrList grows by ten when the eleventh element arrives, answers null outside its
 * range and frees owned elements when destroyed.
 */
#include <gtest/gtest.h>

#include "app/ptr_list.h"
#include "app/tracked_memory.h"

TEST(PtrListTest, GrowsByTenAndOwnsTaggedElements) {
    int base = TrackedLiveCount();
    PtrList list;
    list.Create();
    EXPECT_EQ(list.capacity, 10);
    for (int i = 0; i < 11; ++i) list.Append(TrackedAlloc(4), kPtrListOwned);
    EXPECT_EQ(list.capacity, 20);
    EXPECT_EQ(list.LastIndex(), 10);
    EXPECT_EQ(list.Get(list.LastIndex() + 1), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    list.Destroy();
    EXPECT_EQ(TrackedLiveCount(), base);
}
