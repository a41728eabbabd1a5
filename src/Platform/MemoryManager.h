// The runner's heap: six size-class pools for small blocks, headed C-heap blocks above 256 bytes.
// The process's first thread takes and frees small blocks through a cache of its own, without the
// lock the other threads share.
// The process-wide operator new/delete stay the C++ library's; the runner's own allocations come
// here explicitly (MemoryManager::Alloc, MM_ALLOC, MM_New).
//
// The first thread takes and frees small blocks through a cache of its own, without the lock the
// other threads share; a string's record and its text are one block. The manager serves the
// runner's own allocations explicitly; the process-wide operator new is left alone (SDL, Mesa and
// the C++ library keep theirs). Pool free-list links and chunk links are pointer-sized (8 bytes).
// Sanitized builds (Platform/Sanitizers.h) poison free pool blocks.
#pragma once
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// Diagnostic view of one size-class pool.
struct MemoryPoolStats {
    uint32_t blockSize;
    int32_t chunks;     // chunks taken so far (never released)
    int32_t handedOut;  // blocks in use
    int32_t free;       // blocks on the free list
};

class MemoryManager {
public:
    static constexpr int kPoolCount = 6;
    // Requests up to this size come from a pool; larger ones carry a header.
    static constexpr uint32_t kLargestPooled = 256;
    static constexpr uint32_t kHeaderBytes = 16;
    static constexpr uint32_t kHeaderMagic1 = 0xDEADC0DE;
    static constexpr uint32_t kHeaderMagic2 = 0xBAADB00B;

    // Null for size 0 and when memory runs out. With clear, the block reads zero (a pool block
    // over its whole class size).
    static void* Alloc(uint32_t size, const char* file, int32_t line, bool clear);
    // Null is ignored; a block of another allocator goes to the C heap's free.
    static void Free(void* p);
    // Never shrinks: a block at least as large as asked is returned unchanged. A larger block is
    // zero-filled behind the old contents. Null when the larger block cannot be had (the old
    // block then stays valid). A pointer the manager did not hand out stops the process.
    static void* ReAlloc(void* p, uint32_t size, const char* file, int32_t line);
    // ReAlloc that leaves the bytes past the old contents of a larger block as they come: for
    // callers that fill the new part themselves.
    static void* ReAllocUncleared(void* p, uint32_t size, const char* file, int32_t line);
    // ReAlloc of *p; the result is stored in *p only when it is not null, so a failed growth
    // keeps the caller's block.
    static void* ReAllocInPlace(void** p, uint32_t size, const char* file, int32_t line);
    // True when block p, known to hold asked bytes (it was asked for with that many, or found to
    // hold them here), holds size bytes as it is (a pool block has its class's size); its first
    // size bytes are then the caller's, as after a ReAlloc to size (sanitized builds fence off a
    // pool block past the size asked). For callers that know such a bound: no lookup of the block.
    static bool HoldsInPlace(void* p, uint32_t asked, uint32_t size);
    // True for live headed blocks (above 256 bytes) only.
    static bool IsAllocated(const void* p);
    // True for a headed block of this manager or the start of any block of its pools (whether
    // handed out or free: the pools keep no per-block record).
    static bool Owns(const void* p);
    static void DumpMemory();
    // Requested bytes of all live headed blocks, pool chunks included (capped at INT32_MAX).
    static int32_t TotalBytes();
    static int32_t BlockCount();
    // Pools in class order 8, 16, 32, 64, 128, 256.
    static MemoryPoolStats PoolStats(int poolIndex);

    // Hooks of a diagnostic log that is never opened.
    static void PushContext(const char*) {}
    static void PopContext() {}
    static void LogEvent(const char*, ...) {}

private:
    static void* ReAllocBlock(void* p, uint32_t size, const char* file, int32_t line, bool clear);
};

// Allocation tagged with the caller's place.
#define MM_ALLOC(size, clear) MemoryManager::Alloc((size), __FILE__, __LINE__, (clear))

// An object on a zero-filled memory-manager block (fields the constructor leaves alone read 0).
// Null when memory runs out.
template <class T, class... Args>
T* MM_New(const char* file, int32_t line, Args&&... args) {
    static_assert(alignof(T) <= 16, "memory-manager blocks are 16-byte aligned at most");
    void* block = MemoryManager::Alloc(static_cast<uint32_t>(sizeof(T)), file, line, true);
    if (block == nullptr) return nullptr;
    return ::new (block) T(std::forward<Args>(args)...);
}

// Destroys an object made by MM_New, or one made by plain new: whichever allocator it came from
// gets it back.
template <class T>
void MM_Delete(T* object) {
    if (object == nullptr) return;
    void* start;
    if constexpr (std::is_polymorphic_v<T>)
        start = dynamic_cast<void*>(object);
    else
        start = static_cast<void*>(object);
    if (!MemoryManager::Owns(start)) {
        delete object;
        return;
    }
    object->~T();
    MemoryManager::Free(start);
}
