// A resource chunk as its owner holds it before the owner reads its entries in full: the entry
// offsets of the chunk's list, each checked to lie inside the package.
#pragma once
#include <cstdint>
#include <vector>

struct ResourceChunk {
    std::vector<uint32_t> entries;  // absolute offsets; 0 marks an empty slot

    // Reads {u32 count, count u32 offsets}; false when the list or an offset lies outside.
    bool Load(const uint8_t* body, uint32_t length);
    void Clear() { entries.clear(); }
    int32_t Count() const { return static_cast<int32_t>(entries.size()); }
};
