#include "Files/Graphics/VertexBuffer.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Files/Graphics/VertexFormat.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr size_t kFirstCapacity = 32;
constexpr int64_t kLargestBlock = INT32_MAX;

std::vector<std::unique_ptr<CVertexBuffer>> g_VertexBuffers;

bool InTable(int32_t index) { return index >= 0 && static_cast<size_t>(index) < g_VertexBuffers.size(); }

// The lowest empty slot; a full table grows to 32 slots, then doubles.
int32_t AllocSlot() {
    for (size_t i = 0; i < g_VertexBuffers.size(); ++i)
        if (!g_VertexBuffers[i]) return static_cast<int32_t>(i);
    const size_t oldCapacity = g_VertexBuffers.size();
    g_VertexBuffers.resize(oldCapacity == 0 ? kFirstCapacity : oldCapacity * 2);
    return static_cast<int32_t>(oldCapacity);
}

}  // namespace

CVertexBuffer::~CVertexBuffer() {
    if (bytes != nullptr) MemoryManager::Free(bytes);
}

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
    const int64_t byteCount = static_cast<int64_t>(format->byteSize) * count;
    if (byteCount > 0 && (vertices == nullptr || !buffer->Reserve(byteCount))) return false;
    if (byteCount > 0) std::memcpy(buffer->bytes, vertices, static_cast<size_t>(byteCount));
    buffer->writeOffset = static_cast<int32_t>(byteCount);
    buffer->vertexCount = count;
    buffer->submitFormat = formatId;
    buffer->buildingFormat = -1;
    return true;
}
