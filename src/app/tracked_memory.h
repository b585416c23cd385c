// Allocation through a table of 5000 slots: every live block is recorded,
// and releasing a block that is not in the table is reported.
#pragma once
#include <cstddef>

constexpr int kAllocSlots = 5000;

void* TrackedAlloc(size_t size);
void* TrackedAllocZeroed(size_t size);
void TrackedFree(void* block);

int TrackedLiveCount();
// Releases every live block and empties the table (tools and tests that run
// the program several times in one process).
void TrackedResetForTesting();
