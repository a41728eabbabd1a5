// The table of script buffers. Slots are reused lowest first and the table never shrinks.
#include <cstring>

#include "Files/Buffer/Buffer.h"
#include "Files/Code/Code_Error.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kFirstCapacity = 32;
constexpr char kUnknownKind[] =
    "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer";
constexpr char kIllegalIndex[] = "Illegal Buffer Index";

// A null entry marks a free slot; the capacity counts slots, not live buffers.
IBuffer** g_Buffers = nullptr;
int32_t g_BufferCapacity = 0;

bool InTable(int32_t index) { return index >= 0 && index < g_BufferCapacity; }

}  // namespace

// Only finds a slot and does not reserve it: the entry stays null until the caller stores a
// buffer, so a second call before that gives the same index.
int32_t Buffer_AllocSlot() {
    for (int32_t i = 0; i < g_BufferCapacity; ++i)
        if (g_Buffers[i] == nullptr) return i;
    const int32_t oldCapacity = g_BufferCapacity;
    const int32_t newCapacity = oldCapacity == 0 ? kFirstCapacity : oldCapacity * 2;
    const uint32_t bytes = static_cast<uint32_t>(newCapacity) * sizeof(IBuffer*);
    void* grown = g_Buffers == nullptr ? MM_ALLOC(bytes, true)
                                       : MemoryManager::ReAlloc(g_Buffers, bytes, __FILE__, __LINE__);
    // The globals change only after this check, so a failed growth leaves the table as it was.
    if (grown == nullptr) return -1;
    g_Buffers = static_cast<IBuffer**>(grown);
    g_BufferCapacity = newCapacity;
    // The first new slot has the old capacity as its index: a full table of 32 grows to 64 and
    // gives 32.
    return oldCapacity;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
    const int32_t index = Buffer_AllocSlot();
    if (kind < buffer_fixed || kind > buffer_vbuffer) {
        ScriptError("%s", kUnknownKind);
        return index;
    }
    if (index < 0) return index;
    // Only buffer_fast has a class of its own; the other kinds share Buffer_Standard, which is
    // told the kind.
    IBuffer* buffer = kind == buffer_fast ? static_cast<IBuffer*>(new Buffer_Fast(size, kind, alignment))
                                          : new Buffer_Standard(size, kind, alignment);
    // A size whose memory cannot be had gives no buffer: one of size 0 under the index would pass
    // for the buffer asked for and take none of its writes.
    if (buffer == nullptr || (size > 0 && buffer->data == nullptr)) {
        delete buffer;
        return -1;
    }
    g_Buffers[index] = buffer;
    return index;
}

IBuffer* Buffer_Get(int32_t index) { return InTable(index) ? g_Buffers[index] : nullptr; }

void Buffer_Delete(int32_t index) {
    if (!InTable(index)) return;
    // Deleting null does nothing, so a free slot may be deleted again. Clearing the entry is what
    // makes the slot reusable.
    delete g_Buffers[index];
    g_Buffers[index] = nullptr;
}

// Takes ownership in either case: without a slot the buffer is deleted, so the caller must not
// touch it after -1.
int32_t Buffer_Place(IBuffer* buffer) {
    const int32_t index = Buffer_AllocSlot();
    if (index < 0) {
        delete buffer;
        return -1;
    }
    g_Buffers[index] = buffer;
    return index;
}

int32_t Buffer_WrapMemory(void* data, int32_t size, bool owns) {
    return Buffer_Place(new Buffer_Standard(data, size, buffer_fixed, 1, owns));
}

int32_t Buffer_Write(int32_t index, int32_t type, const RValue* value) {
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        ErrorReport(kIllegalIndex, false);
        return -1;
    }
    return buffer->Write(type, value);
}

int32_t Buffer_TableCapacity() { return g_BufferCapacity; }

// The buffers go before the array that points to them. Resetting both globals makes InTable refuse
// every index and lets the next Buffer_AllocSlot start over with a fresh table.
void Buffer_FreeTable() {
    for (int32_t i = 0; i < g_BufferCapacity; ++i) delete g_Buffers[i];
    MemoryManager::Free(g_Buffers);
    g_Buffers = nullptr;
    g_BufferCapacity = 0;
}
