/*
 * Two parallel arrays, items and tags, share one index and grow together ten slots at a time.
 * Create must run before the other calls, since they trust the fields it sets. An empty list has
 * last at -1.
 */
#include "app/ptr_list.h"

#include <cstring>

#include "app/tracked_memory.h"

void PtrList::Create() {
    last = -1;
    capacity = 0;
    tags = nullptr;
    items = static_cast<void**>(TrackedAlloc(10 * sizeof(void*)));
    if (items != nullptr) tags = static_cast<uint8_t*>(TrackedAlloc(10));
    // If either allocation fails, capacity stays 0, so the first Append allocates both arrays
    // afresh.
    if (items != nullptr && tags != nullptr) capacity = 10;
}

void PtrList::Append(void* item, uint8_t tag) {
    if (last + 1 >= capacity) {
        void** newItems = static_cast<void**>(TrackedAlloc((capacity + 10) * sizeof(void*)));
        // On failure the item is dropped without notice and the list is unchanged; only an unmoved
        // LastIndex shows it.
        if (newItems == nullptr) return;
        uint8_t* newTags = static_cast<uint8_t*>(TrackedAlloc(capacity + 10));
        if (newTags == nullptr) {
            TrackedFree(newItems);
            return;
        }
        if (capacity > 0) {
            std::memcpy(newItems, items, capacity * sizeof(void*));
            std::memcpy(newTags, tags, capacity);
        }
        TrackedFree(items);
        TrackedFree(tags);
        items = newItems;
        tags = newTags;
        capacity += 10;
    }
    ++last;
    items[last] = item;
    tags[last] = tag;
}

void* PtrList::Get(int32_t index) const {
    if (index < 0 || index > last) return nullptr;
    return items[index];
}

uint8_t PtrList::GetTag(int32_t index) const {
    if (index < 0 || index > last) return 0;
    return tags[index];
}

void PtrList::RemoveAt(int32_t index) {
    if (index < 0 || index > last) return;
    // An element tagged 255 leaves the list unfreed here, and Destroy will no longer see it.
    if (tags[index] == kPtrListOwned) TrackedFree(items[index]);
    // Order is kept: with last 3, removing index 1 moves 2 and 3 down.
    for (int32_t i = index; i < last; ++i) {
        items[i] = items[i + 1];
        tags[i] = tags[i + 1];
    }
    --last;
}

void PtrList::Destroy() {
    for (int32_t i = 0; i <= last; ++i) {
        if (tags[i] == kPtrListOwned || tags[i] == kPtrListOwnedOnDestroy) TrackedFree(items[i]);
    }
    TrackedFree(items);
    TrackedFree(tags);
    items = nullptr;
    tags = nullptr;
    last = -1;
    capacity = 0;
}
