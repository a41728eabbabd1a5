// Growable arrays of object pointers: cARRAY_CLASS owns its elements and deletes them when it is
// emptied; cARRAY_CLASS_SLOTS hands out reusable slots and owns nothing.
#pragma once
#include "Files/Platform/cARRAY_STRUCTURE.h"

struct cARRAY_CLASS_POLICY {
    static constexpr const char* kFile = "Files/Platform/cARRAY_CLASS.h";
    static constexpr int32_t kLine = 135;
    // Elements may come from MM_New or from plain new; MM_Delete returns each to its allocator.
    template <class T>
    static void Release(T*& slot) {
        MM_Delete(slot);
        slot = nullptr;
    }
};

template <class T>
class cARRAY_CLASS : public cARRAY_BASE<T*, cARRAY_CLASS_POLICY> {};

// Slots below count are in use unless null (a free slot, reused first); slots from count to
// capacity - 1 are null. Count never decreases; emptying a slot is the owner's work.
template <class T>
class cARRAY_CLASS_SLOTS {
public:
    static constexpr const char* kFile = "Files/Platform/cARRAY_CLASS.h";
    static constexpr int32_t kLine = 281;

    int32_t capacity = 0;
    int32_t count = 0;
    int32_t growStep;
    T** items = nullptr;

    explicit cARRAY_CLASS_SLOTS(int32_t step = 8) : growStep(step > 0 ? step : 1) { SetCapacity(growStep); }
    ~cARRAY_CLASS_SLOTS() { SetCapacity(0); }
    cARRAY_CLASS_SLOTS(const cARRAY_CLASS_SLOTS&) = delete;
    cARRAY_CLASS_SLOTS& operator=(const cARRAY_CLASS_SLOTS&) = delete;

    // Owners never ask for less than the count. Keeps the old block when no larger one can be had.
    void SetCapacity(int32_t n) {
        if (n < 0 || n == capacity) return;
        if (n == 0) {
            MemoryManager::Free(items);
            items = nullptr;
            capacity = 0;
            return;
        }
        const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(T*);
        if (bytes > UINT32_MAX) return;
        void* block = MemoryManager::ReAlloc(items, static_cast<uint32_t>(bytes), kFile, kLine);
        if (block == nullptr) return;
        items = static_cast<T**>(block);
        capacity = n;
    }

    // The first free slot below the count, else a new slot at the count (growing by the step).
    // -1 when the array cannot grow.
    int32_t Add(T* element) {
        for (int32_t i = 0; i < count; ++i) {
            if (items[i] == nullptr) {
                items[i] = element;
                return i;
            }
        }
        if (count == capacity) SetCapacity(capacity + growStep);
        if (count == capacity) return -1;
        items[count] = element;
        return count++;
    }
};
