// A growable array of pointers with one tag byte per element. Tag 254: the
// list owns the element and frees it on removal and on destroy; tag 255:
// freed on destroy only; other tags are the user's kind codes, never freed.
#pragma once
#include <cstdint>

constexpr uint8_t kPtrListOwned = 254;
constexpr uint8_t kPtrListOwnedOnDestroy = 255;

struct PtrList {
    int32_t last;
    int32_t capacity;
    void** items;
    uint8_t* tags;

    void Create();
    void Append(void* item, uint8_t tag);
    int32_t LastIndex() const { return last; }
    void* Get(int32_t index) const;
    uint8_t GetTag(int32_t index) const;
    void RemoveAt(int32_t index);
    void Destroy();
};
