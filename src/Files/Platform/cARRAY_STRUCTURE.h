// Growable arrays of {length, items}: the base the pointer arrays share, and cARRAY_STRUCTURE, whose
// slots hold plain values in place. Every block comes from the memory manager; no index is
// checked except by RemoveAt, owners test indices themselves.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Platform/MemoryManager.h"

// Policy supplies the allocation tag (kFile, kLine) and Release(slot), what emptying the array
// does to one element.
//
// Growing zero-fills the new slots. Shrinking releases nothing but clears the dropped slots, so a
// later growth never brings back an element the owner has since destroyed. When the memory
// manager cannot supply a block, the array stays as it was.
template <class Slot, class Policy>
class cARRAY_BASE {
    static_assert(std::is_trivially_copyable_v<Slot>, "array slots are moved as bytes");

public:
    int32_t length = 0;
    Slot* items = nullptr;  // null while the length is 0

    cARRAY_BASE() = default;
    ~cARRAY_BASE() { SetLength(0); }
    cARRAY_BASE(const cARRAY_BASE&) = delete;
    cARRAY_BASE& operator=(const cARRAY_BASE&) = delete;

    void SetLength(int32_t n) {
        if (n < 0 || n == length) return;
        if (n == 0) {
            Empty();
            return;
        }
        const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(Slot);
        if (bytes > UINT32_MAX) return;
        if (n < length) std::memset(static_cast<void*>(&items[n]), 0, static_cast<size_t>(length - n) * sizeof(Slot));
        void* block = MemoryManager::ReAlloc(items, static_cast<uint32_t>(bytes), Policy::kFile, Policy::kLine);
        if (block == nullptr) return;
        items = static_cast<Slot*>(block);
        length = n;
    }

    // Releases the element at index, moves the later entries down one place and shortens the
    // array by one; the slot freed at the end reads zero. An index outside the array is ignored.
    void RemoveAt(int32_t index) {
        if (items == nullptr || index < 0 || index >= length) return;
        Policy::Release(items[index]);
        std::memmove(static_cast<void*>(&items[index]), &items[index + 1], static_cast<size_t>(length - index - 1) * sizeof(Slot));
        std::memset(static_cast<void*>(&items[length - 1]), 0, sizeof(Slot));
        if (--length == 0) {
            MemoryManager::Free(items);
            items = nullptr;
        }
    }

private:
    void Empty() {
        if (items != nullptr) {
            for (int32_t i = 0; i < length; ++i) Policy::Release(items[i]);
            MemoryManager::Free(items);
            items = nullptr;
        }
        length = 0;
    }
};

struct cARRAY_STRUCTURE_POLICY {
    static constexpr const char* kFile = "Files/Platform/cARRAY_STRUCTURE.h";
    static constexpr int32_t kLine = 106;
    template <class T>
    static void Release(T&) {}
};

// Plain values (bytes, int32, fixed-size records) stored in place; nothing to release.
template <class T>
class cARRAY_STRUCTURE : public cARRAY_BASE<T, cARRAY_STRUCTURE_POLICY> {};
