/*
 * Wraps malloc and free with two parallel arrays scanned from slot 0, where a null pointer marks
 * an empty slot and liveCount must equal the number of filled ones.
 */
#include "app/tracked_memory.h"

#include <cstdlib>
#include <cstring>

#include "app/diagnostics.h"

static void* slotBlock[kAllocSlots];
static size_t slotSize[kAllocSlots];
static int liveCount = 0;

void* TrackedAlloc(size_t size) {
    if (liveCount + 1 > kAllocSlots) {
        ReportError("Max alloc slots reached.");
        return nullptr;
    }
    // malloc(0) may return null, which would read as failure here, so one byte is requested while
    // slotSize records 0.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    for (int i = 0; i < kAllocSlots; ++i) {
        if (slotBlock[i] == nullptr) {
            slotBlock[i] = block;
            slotSize[i] = size;
            ++liveCount;
            return block;
        }
    }
    std::free(block);  // unreachable while liveCount is right
    return nullptr;
}

void* TrackedAllocZeroed(size_t size) {
    void* block = TrackedAlloc(size);
    if (block != nullptr) std::memset(block, 0, size);
    return block;
}

void TrackedFree(void* block) {
    // Null would match the first empty slot below and lower liveCount with nothing released.
    if (block == nullptr) return;
    for (int i = 0; i < kAllocSlots; ++i) {
        if (slotBlock[i] == block) {
            slotBlock[i] = nullptr;
            slotSize[i] = 0;
            --liveCount;
            std::free(block);
            return;
        }
    }
    ReportError("Error.Trying to free an unallocated ptr.");
}

int TrackedLiveCount() { return liveCount; }

void TrackedResetForTesting() {
    for (int i = 0; i < kAllocSlots; ++i) {
        // Empty slots need no test, since free ignores null.
        std::free(slotBlock[i]);
        slotBlock[i] = nullptr;
        slotSize[i] = 0;
    }
    liveCount = 0;
}
