// A resource chunk as its owner holds it before the owner reads its entries in full: the entry
// offsets of the chunk's list, each checked to lie inside the package.
#pragma once
#include <cstdint>
#include <vector>

#include "Files/Runner/Package.h"
#include "Files/Support/Common.h"

struct ResourceChunk {
    std::vector<uint32_t> entries;  // absolute offsets; 0 marks an empty slot

    // Reads {u32 count, count u32 offsets}; false when the list or an offset lies outside.
    bool Load(const uint8_t* body, uint32_t length);
    void Clear() { entries.clear(); }
    int32_t Count() const { return static_cast<int32_t>(entries.size()); }
};

// Reads a chunk of {u32 count, count u32 absolute record offsets} whose records lie in the loaded
// package: begin(count) sizes the owner's table, then read(slot, package, offset, &why) reads each
// record of a non-zero offset. The first list or record that does not fit writes "Error on load"
// and "The <tag> chunk is damaged: <kind> <slot>: <why>" on the runner console and gives false.
// Offsets are absolute: they mean something only when the body's base is the loaded package.
template <class Begin, class ReadRecord>
bool ResourceChunk_ReadRecords(const uint8_t* body, uint32_t length, const uint8_t* base, const uint8_t* packageData,
                               uint32_t packageSize, const char* tag, const char* kind, Begin begin,
                               ReadRecord read) {
    ChunkReader chunk(body, length);
    const uint32_t count = chunk.U32(0);
    if (!chunk.ok || !chunk.Has(4, uint64_t(count) * 4)) {
        return Chunk_Damaged(tag, "its %s count runs past the chunk", kind);
    }
    const bool loaded = base != nullptr && base == packageData;
    ChunkReader package(loaded ? packageData : nullptr, loaded ? packageSize : 0);
    begin(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = chunk.U32(4 + 4ull * i);
        if (offset == 0) continue;
        const char* why = "the record lies outside the package";
        if (!loaded || !read(i, package, offset, &why)) {
            return Chunk_Damaged(tag, "%s %u: %s", kind, i, why);
        }
    }
    return true;
}
