/*
 * Keeps geometry in a table of buffers and draws it through the shared batch or from a device
 * copy. Begin empties a buffer and sets buildingFormat, the writers append bytes and count
 * vertices, and End moves the format to submitFormat, which Submit requires. Freeze uploads the
 * finished bytes, after which the writers, Begin and End refuse the buffer. SetVertices and
 * CreateFromBytes reach the finished state in one step. The table owns the buffers, so a pointer
 * from VertexBuffer_Get lasts only until its slot is deleted.
 */
#include "Files/Graphics/VertexBuffer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Buffer/Buffer.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Shader.h"
#include "Files/Graphics/VertexFormat.h"
#include "OpenGL/VertexBuilderM.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr size_t kFirstCapacity = 32;
// Capacities and offsets are held as int32_t, so a block may not be larger than that type can
// count.
constexpr int64_t kLargestBlock = INT32_MAX;

// A null entry is a free slot. Growing the table moves the owning pointers but not the buffers, so
// indices and buffer pointers stay valid.
std::vector<std::unique_ptr<CVertexBuffer>> g_VertexBuffers;

bool InTable(int32_t index) { return index >= 0 && static_cast<size_t>(index) < g_VertexBuffers.size(); }

// The lowest empty slot; a full table grows to 32 slots, then doubles.
int32_t AllocSlot() {
    for (size_t i = 0; i < g_VertexBuffers.size(); ++i)
        if (!g_VertexBuffers[i]) return static_cast<int32_t>(i);
    const size_t oldCapacity = g_VertexBuffers.size();
    g_VertexBuffers.resize(oldCapacity == 0 ? kFirstCapacity : oldCapacity * 2);
    // The first slot of the added part: a full table of 32 grows to 64 and gives out index 32.
    return static_cast<int32_t>(oldCapacity);
}

}  // namespace

CVertexBuffer::~CVertexBuffer() {
    if (bytes != nullptr) MemoryManager::Free(bytes);
    // The unique_ptr frees only the structure, so the device's side is released while the
    // structure still exists.
    if (deviceCopy != nullptr) VertexBuilderM_ReleaseDeviceBuffer(deviceCopy.get());
}

// Only ever grows the block. The size is 64-bit so that a caller's sum or product arrives
// unwrapped and can be refused here. The old block is freed only once the new one exists, so a
// failure leaves the contents usable.
bool CVertexBuffer::Reserve(int64_t wanted) {
    if (wanted <= capacity) return true;
    if (wanted > kLargestBlock) return false;
    auto* grown = static_cast<uint8_t*>(MM_ALLOC(static_cast<uint32_t>(wanted), true));
    if (grown == nullptr) return false;
    if (bytes != nullptr) {
        std::memcpy(grown, bytes, static_cast<size_t>(capacity));
        MemoryManager::Free(bytes);
    }
    bytes = grown;
    capacity = static_cast<int32_t>(wanted);
    return true;
}

int32_t VertexBuffer_Create(int32_t size) {
    // The buffer is complete before a slot is looked for, so a failed allocation leaves the table
    // as it was.
    auto buffer = std::make_unique<CVertexBuffer>();
    if (size > 0 && !buffer->Reserve(size)) return -1;
    const int32_t index = AllocSlot();
    g_VertexBuffers[static_cast<size_t>(index)] = std::move(buffer);
    return index;
}

CVertexBuffer* VertexBuffer_Get(int32_t index) {
    return InTable(index) ? g_VertexBuffers[static_cast<size_t>(index)].get() : nullptr;
}

void VertexBuffer_Delete(int32_t index) {
    // The destructor frees the block and the device copy. The slot is then free, so a later buffer
    // can receive the same index.
    if (InTable(index)) g_VertexBuffers[static_cast<size_t>(index)].reset();
}

void VertexBuffer_FreeAll() {
    g_VertexBuffers.clear();
    g_VertexBuffers.shrink_to_fit();
}

bool VertexBuffer_SetVertices(int32_t index, int32_t formatId, const void* vertices, int32_t count) {
    CVertexBuffer* buffer = VertexBuffer_Get(index);
    const CVertexFormat* format = VertexFormat_Find(formatId);
    if (buffer == nullptr || buffer->frozen || format == nullptr || count < 0) return false;
    // Computed in 64 bits: 200,000,000 vertices of 16 bytes make 3,200,000,000 bytes, which would
    // overflow 32 bits but is simply refused by Reserve.
    const int64_t byteCount = static_cast<int64_t>(format->byteSize) * count;
    // A count of 0 needs no vertices pointer and leaves an empty, finished buffer.
    if (byteCount > 0 && (vertices == nullptr || !buffer->Reserve(byteCount))) return false;
    if (byteCount > 0) std::memcpy(buffer->bytes, vertices, static_cast<size_t>(byteCount));
    buffer->writeOffset = static_cast<int32_t>(byteCount);
    buffer->vertexCount = count;
    buffer->submitFormat = formatId;
    buffer->buildingFormat = -1;
    return true;
}

namespace {

// The buffer a writer or the builder may change: existing and not frozen.
CVertexBuffer* Writable(int32_t index) {
    CVertexBuffer* buffer = VertexBuffer_Get(index);
    return buffer != nullptr && !buffer->frozen ? buffer : nullptr;
}

// Room for one more vertex: the block grows by half its size plus a vertex.
bool RoomForVertex(CVertexBuffer& buffer, int32_t vertexSize) {
    const int64_t needed = int64_t(buffer.writeOffset) + vertexSize;
    if (needed <= buffer.capacity) return true;
    // Growing by half keeps the number of copies low over many writes. A full block of 96 bytes
    // with 24-byte vertices needs 120 and becomes 96 + 48 + 24 = 168.
    return buffer.Reserve(std::max<int64_t>(needed, int64_t(buffer.capacity) + buffer.capacity / 2 + vertexSize));
}

constexpr int32_t kBatchRunBytes = 0x90000;
constexpr int32_t kBatchRunVertices = 0x4000;

// The vertices per run of a list (whole primitives), 0 for strips and fans too large to split.
int32_t RunLength(int32_t primitive, int32_t vertexSize) {
    // The tighter of the two limits applies. 24-byte vertices would fit 24576 times by bytes but
    // are held to 16384, which a triangle list rounds down to 16383; 48-byte vertices stop at
    // 12288.
    const int32_t fits = std::min(kBatchRunBytes / std::max(vertexSize, 1), kBatchRunVertices);
    switch (primitive) {
        case kPrimPointList: return fits;
        case kPrimLineList: return fits / 2 * 2;
        case kPrimTriangleList: return fits / 3 * 3;
        // Neighbouring primitives of a strip or fan share vertices, so cutting one between runs
        // would lose primitives at the cut.
        default: return 0;
    }
}

// Copies vertices into the batch, in as few runs as its limits allow.
void SubmitThroughBatch(const CVertexBuffer& buffer, const CVertexFormat& format, int32_t primitive, GPUTexture* texture) {
    const int32_t size = format.byteSize;
    const int32_t count = buffer.vertexCount;
    // Contents below both limits go in one piece, whatever the primitive; this is the only way a
    // strip or fan gets through.
    if (int64_t(count) * size < kBatchRunBytes && count < kBatchRunVertices) {
        if (void* at = VertexBuilderM_Alloc(primitive, texture, format.id, count))
            std::memcpy(at, buffer.bytes, size_t(count) * size_t(size));
        return;
    }
    const int32_t run = RunLength(primitive, size);
    if (run <= 0) return;
    // 30000 vertices of 24 bytes as a triangle list go as runs of 16383 and 13617. A run the batch
    // refuses is left out and the next is still tried.
    for (int32_t first = 0; first < count; first += run) {
        const int32_t n = std::min(run, count - first);
        if (void* at = VertexBuilderM_Alloc(primitive, texture, format.id, n))
            std::memcpy(at, buffer.bytes + size_t(first) * size_t(size), size_t(n) * size_t(size));
    }
}

// Makes the device copy of the finished vertices; false (no copy) when the device gives none.
bool MakeDeviceCopy(CVertexBuffer& buffer) {
    if (buffer.deviceCopy != nullptr) VertexBuilderM_ReleaseDeviceBuffer(buffer.deviceCopy.get());
    auto copy = std::make_unique<DeviceVertexBuffer>();
    if (!VertexBuilderM_CreateDeviceBuffer(copy.get(), buffer.submitFormat, buffer.vertexCount, 0)) return false;
    VertexBuilderM_UploadDeviceBuffer(copy.get(), buffer.bytes, buffer.vertexCount);
    // The new copy is handed over only after creation has succeeded and the vertices are uploaded.
    buffer.deviceCopy = std::move(copy);
    return true;
}

}  // namespace

VertexError VertexBuffer_Begin(int32_t index, int32_t formatId) {
    CVertexBuffer* buffer = Writable(index);
    if (buffer == nullptr) return "vertex_begin: Illegal vertex buffer specified.";
    const CVertexFormat* format = VertexFormat_Find(formatId);
    if (format == nullptr) return "vertex_create_buffer: Illegal vertex format specified";
    // The block and its capacity are kept for reuse. submitFormat also keeps its old value, which
    // is why Submit tests buildingFormat as well.
    buffer->writtenMask = 0;
    buffer->writeOffset = 0;
    buffer->elementCursor = 0;
    buffer->vertexCount = 0;
    buffer->buildingFormat = formatId;
    buffer->elementsPerVertex = static_cast<int32_t>(format->elements.size());
    return nullptr;
}

VertexError VertexBuffer_End(int32_t index) {
    CVertexBuffer* buffer = Writable(index);
    if (buffer == nullptr) return "vertex_end: Illegal vertex buffer specified.";
    // Only WriteChecked sets bits in writtenMask, so this test concerns vertices written that way.
    if (buffer->writtenMask != 0) return "vertex_end: Must finish writing vertex before end.";
    buffer->submitFormat = buffer->buildingFormat;
    buffer->buildingFormat = -1;
    return nullptr;
}

VertexError VertexBuffer_WriteChecked(int32_t index, const VertexWriter& writer, const void* values) {
    CVertexBuffer* buffer = Writable(index);
    if (buffer == nullptr) return "VERTEX BUILDER: Illegal vertex buffer specified.";
    if (buffer->buildingFormat == -1) return "VERTEX BUILDER: Must use vertex_begin() before writing to buffer";
    const CVertexFormat* format = VertexFormat_Find(buffer->buildingFormat);
    if (format == nullptr) return "VERTEX BUILDER: vertex format invalid\n\n";
    // Room for the whole vertex is made at its first element; the later ones land inside it and
    // need no test.
    if (buffer->writtenMask == 0 && !RoomForVertex(*buffer, format->byteSize))
        return "VERTEX BUILDER: vertex format invalid\n\n";
    bool matched = false;
    const size_t count = format->elements.size();
    for (size_t i = 0; i < count; ++i) {
        const VertexElement& e = format->elements[i];
        if (e.type != writer.type || (writer.usage != 0 && e.usage != writer.usage)) continue;
        matched = true;
        const uint32_t bit = 1u << i;
        // With two elements of the same type and usage, the first call fills the first and the
        // second call fills the next.
        if ((buffer->writtenMask & bit) != 0) continue;
        buffer->writtenMask |= bit;
        // The element's own offset decides the place, so elements of different types may be
        // written in any order. writeOffset stays at the vertex's start until the vertex is
        // complete.
        std::memcpy(buffer->bytes + buffer->writeOffset + e.offset, values, size_t(writer.bytes));
        // Three elements give 7, one bit for each. Shifting a 32-bit value by 32 is undefined, so
        // 32 elements take the constant.
        const uint32_t full = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
        if (buffer->writtenMask == full) {
            buffer->writtenMask = 0;
            ++buffer->vertexCount;
            buffer->writeOffset += format->byteSize;
        }
        return nullptr;
    }
    return matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                   : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n";
}

// Does not look at element types: bytes are packed in call order, so the caller must follow the
// format's order. Unlike WriteChecked, it moves writeOffset after each element. Elements of 12, 4
// and 8 bytes leave it 24 further on, with one vertex counted.
void VertexBuffer_WriteRelease(int32_t index, const VertexWriter& writer, const void* values) {
    CVertexBuffer* buffer = Writable(index);
    if (buffer == nullptr) return;
    const CVertexFormat* format = VertexFormat_Find(buffer->buildingFormat);
    const int32_t vertexSize = format != nullptr ? format->byteSize : writer.bytes;
    // Room for a whole vertex from here, so that the store below stays inside the block.
    if (!RoomForVertex(*buffer, std::max(vertexSize, writer.bytes))) return;
    std::memcpy(buffer->bytes + buffer->writeOffset, values, size_t(writer.bytes));
    buffer->writeOffset += writer.bytes;
    if (++buffer->elementCursor >= buffer->elementsPerVertex) {
        buffer->elementCursor = 0;
        ++buffer->vertexCount;
    }
}

void VertexBuffer_Freeze(int32_t index) {
    CVertexBuffer* buffer = Writable(index);
    if (buffer == nullptr || VertexFormat_Find(buffer->submitFormat) == nullptr) return;
    // When the device gives no copy the buffer stays unfrozen, so it can still be written and
    // drawn through the batch.
    if (MakeDeviceCopy(*buffer)) buffer->frozen = true;
}

// Both modes make the same tests and stop at the same points; validate only decides whether a text
// comes back.
VertexError VertexBuffer_Submit(int32_t index, int32_t primitive, int32_t texture, bool validate) {
    CVertexBuffer* buffer = VertexBuffer_Get(index);
    if (buffer == nullptr) return validate ? "vertex_submit: Illegal vertex buffer specified." : nullptr;
    // Both formats are tested: a buffer begun again still has its earlier submitFormat, and one
    // never finished has -1.
    if (buffer->buildingFormat != -1 || buffer->submitFormat == -1)
        return validate ? "vertex_submit: Must finish with vertex_end() before submitting." : nullptr;
    // The upper bound depends on the path: a frozen buffer may not be drawn as a triangle fan, the
    // batch path accepts one.
    if (primitive < kPrimPointList || primitive > (buffer->frozen ? kPrimTriangleStrip : kPrimTriangleFan))
        return validate ? "vertex_submit: Primitive type error." : nullptr;
    const CVertexFormat* format = VertexFormat_Find(buffer->submitFormat);
    if (format == nullptr) return validate ? "vertex_submit: vertex format invalid" : nullptr;
    GPUTexture* gpu = texture == -1 ? nullptr : GR_Texture_GetGPUTexture(texture);
    if (buffer->frozen) {
        // A copy the device has lost is rebuilt from the kept bytes. If that fails nothing is
        // drawn, and no text is given even when validating.
        if (!VertexBuilderM_DeviceBufferLive(buffer->deviceCopy.get()) && !MakeDeviceCopy(*buffer)) return nullptr;
        VertexBuilderM_DrawBuffer(primitive, buffer->vertexCount, 0, buffer->submitFormat, gpu, buffer->deviceCopy.get());
        return nullptr;
    }
    // Reached only by unfrozen buffers. Without a user shader the format must be one the built-in
    // drawing can emulate.
    if (!Shader_UserShaderCurrent() && !VertexBuilderM_CanEmulateFormat(format->usageMask))
        return validate ? "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you "
                          "need position and colour)"
                        : nullptr;
    SubmitThroughBatch(*buffer, *format, primitive, gpu);
    return nullptr;
}

int32_t VertexBuffer_CreateFromBytes(const uint8_t* block, int32_t blockSize, bool wrap, int32_t formatId,
                                     int64_t offset, int64_t count) {
    const CVertexFormat* format = VertexFormat_Find(formatId);
    if (format == nullptr || block == nullptr || blockSize <= 0 || count < 0 || count > INT32_MAX) return -1;
    const int64_t bytes = count * format->byteSize;
    if (bytes > INT32_MAX) return -1;
    const auto size = static_cast<int32_t>(bytes);
    // At least one byte is asked for, so a count of 0 still gets a block and the copy below has a
    // valid destination.
    const int32_t index = VertexBuffer_Create(std::max<int32_t>(size, 1));
    CVertexBuffer* buffer = VertexBuffer_Get(index);
    if (buffer == nullptr) return -1;
    // The binary buffers' range copy: an offset before the start reads from the start, and a range
    // past the end of a buffer that does not wrap copies what lies inside, the rest staying zero.
    // The offset goes over as 32 bits: whole laps taken off first, or held to where it clamps.
    const int64_t from = wrap ? offset % blockSize : std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX);
    Buffer_CopyToMemory(buffer->bytes, size, block, blockSize, static_cast<int32_t>(from), size, 0, false, wrap);
    // Leaves the buffer as End would: buildingFormat is still -1 from creation, so it can be
    // submitted or frozen at once.
    buffer->writeOffset = size;
    buffer->vertexCount = static_cast<int32_t>(count);
    buffer->submitFormat = formatId;
    buffer->elementsPerVertex = static_cast<int32_t>(format->elements.size());
    return index;
}

void VertexBuffer_ReleaseDeviceCopies() {
    // The structures and the frozen flags stay, so a later Submit checks whether the copy is live
    // before drawing from it.
    for (std::unique_ptr<CVertexBuffer>& buffer : g_VertexBuffers)
        if (buffer != nullptr && buffer->deviceCopy != nullptr) VertexBuilderM_ReleaseDeviceBuffer(buffer->deviceCopy.get());
}
