// User vertex buffers: script geometry kept as plain vertex bytes in a user vertex format. Scripts
// name them by table index. The device copy that freezing makes lives with the graphics back end;
// here a buffer is its data.
#pragma once
#include <cstdint>

struct CVertexBuffer {
    CVertexBuffer() = default;
    ~CVertexBuffer();
    CVertexBuffer(const CVertexBuffer&) = delete;
    CVertexBuffer& operator=(const CVertexBuffer&) = delete;

    uint8_t* bytes = nullptr;  // memory-manager block; null once frozen
    int32_t capacity = 0;      // bytes in the block
    int32_t writeOffset = 0;   // bytes used: where the next vertex starts
    int32_t vertexCount = 0;
    bool frozen = false;
    int32_t buildingFormat = -1;  // the format between vertex_begin and vertex_end
    int32_t submitFormat = -1;    // the format of the finished contents; -1 before the first end

    // Makes room for at least bytes in all, keeping the contents and zeroing the rest. False
    // (nothing changed) when the memory manager has no block that large.
    bool Reserve(int64_t bytes);
};

// A new buffer with a zeroed block of size bytes (none for size <= 0), formats -1 and counts 0,
// in the lowest free slot. Returns its index, or -1 when no memory is left.
int32_t VertexBuffer_Create(int32_t size);
// The buffer of an index, or null outside the table or for an empty slot.
CVertexBuffer* VertexBuffer_Get(int32_t index);
void VertexBuffer_Delete(int32_t index);
// Deletes every buffer and the table (shutdown and tests).
void VertexBuffer_FreeAll();

// Replaces a buffer's contents with count finished vertices of a format, as a completed
// vertex_begin .. vertex_end would leave them. False, changing nothing, for a missing or frozen
// buffer, an unknown format, a negative count or a size the block cannot reach.
bool VertexBuffer_SetVertices(int32_t index, int32_t formatId, const void* vertices, int32_t count);
