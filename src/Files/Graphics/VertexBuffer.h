// User vertex buffers: script geometry kept as plain vertex bytes in a user vertex format. Scripts
// name them by table index, write them element by element (validating writers, or release-mode
// writers that only store in call order), freeze them into a device copy and submit them.
//
// Freezing keeps the bytes: a device reset loses the device copy, and the next submit makes it
// again from them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct DeviceVertexBuffer;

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
    int32_t elementCursor = 0;     // elements of the current vertex written (release-mode writers)
    int32_t elementsPerVertex = 0;
    uint32_t writtenMask = 0;      // elements of the current vertex written (validating writers)
    std::unique_ptr<DeviceVertexBuffer> deviceCopy;  // while frozen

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

// What a validating step found wrong: nothing, or the exact text the built-in reports.
using VertexError = const char*;

// vertex_begin: counts and offsets to 0, the format being built set. A missing or frozen buffer and
// an unknown format give their texts.
VertexError VertexBuffer_Begin(int32_t index, int32_t formatId);
// vertex_end: the building format becomes the submit format; a vertex half written is an error
// that changes nothing.
VertexError VertexBuffer_End(int32_t index);

// The element writers: type 1..6 (float1..float4, colour, ubyte4), usage 0 for any usage; the
// values are the element's bytes (4 x the float count, or 4 bytes).
struct VertexWriter {
    int32_t type;
    int32_t usage;
    int32_t bytes;
};
// Validating: the first element of the type (and usage) not yet written in this vertex receives
// the bytes; the whole vertex written completes it.
VertexError VertexBuffer_WriteChecked(int32_t index, const VertexWriter& writer, const void* values);
// Release mode: the bytes land at the write offset in call order; nothing for a missing or frozen
// buffer.
void VertexBuffer_WriteRelease(int32_t index, const VertexWriter& writer, const void* values);

// Freezing: a device copy of the finished vertices. A missing or frozen buffer does nothing.
void VertexBuffer_Freeze(int32_t index);
// Draws a finished buffer with a primitive (1..6) and a texture id (-1 none); a frozen buffer from
// its device copy (made again when the device was reset), otherwise through the batch in runs.
// validate: the built-in's checks, with their texts; release mode returns silently instead.
VertexError VertexBuffer_Submit(int32_t index, int32_t primitive, int32_t texture, bool validate);
// A new buffer of count x format vertices from bytes [offset, offset + count x size) of a block of
// blockSize bytes by the binary buffers' range copy (Buffer_CopyToMemory), read wrapping when wrap
// is set; -1 for an empty block, a negative count or more bytes than a buffer holds.
int32_t VertexBuffer_CreateFromBytes(const uint8_t* block, int32_t blockSize, bool wrap, int32_t formatId,
                                     int64_t offset, int64_t count);
// Releases every device copy (graphics shutdown).
void VertexBuffer_ReleaseDeviceCopies();
