#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <malloc.h>

#include "Files/IO/Posix/PosixProcess.h"
#include "Files/Support/Common.h"
#include "Platform/Mutex.h"
#include "Platform/Sanitizers.h"

#if defined(CORVANE_ASAN)
#include <sanitizer/asan_interface.h>
// Free pool blocks, and the tail of a pool block past the requested size, are off limits, so the
// sanitizer sees overruns inside pool chunks as it does on the C heap.
#define MM_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define MM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define MM_POISON(p, n) ((void)(p), (void)(n))
#define MM_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// Size classes

struct PoolClass {
    uint32_t blockSize;
    uint32_t payload;
};

constexpr PoolClass kPoolClasses[MemoryManager::kPoolCount] = {
    {8, 128 * 1024}, {16, 256 * 1024}, {32, 256 * 1024}, {64, 512 * 1024}, {128, 512 * 1024}, {256, 1024 * 1024},
};

// A chunk starts with the link to the pool's previous chunk; a free block with the next free one.
constexpr uint32_t kLinkBytes = sizeof(void*);
constexpr uint8_t kChunkFill = 0x78;

constexpr uint32_t ChunkRequest(const PoolClass& c) { return c.payload + c.blockSize + kLinkBytes; }
constexpr uint32_t BlocksPerChunk(const PoolClass& c) { return c.payload / c.blockSize - 1; }

static_assert(kPoolClasses[MemoryManager::kPoolCount - 1].blockSize == MemoryManager::kLargestPooled);

// The class of each size up to 256 in steps of 8: (size + 7) / 8 -> class.
struct ClassTable {
    uint8_t of[MemoryManager::kLargestPooled / 8 + 1];
};
constexpr ClassTable MakeClassTable() {
    ClassTable table{};
    for (uint32_t eighths = 0; eighths <= MemoryManager::kLargestPooled / 8; ++eighths) {
        uint8_t index = 0;
        while (kPoolClasses[index].blockSize < eighths * 8) ++index;
        table.of[eighths] = index;
    }
    return table;
}
constexpr ClassTable kClassOfSize = MakeClassTable();

int ClassFor(uint32_t size) { return kClassOfSize.of[(size + 7) / 8]; }

struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    void* chunks;  // most recent chunk; each chunk's first word links to the one before
    FreeBlock* freeList;
    int32_t handedOut;
    int32_t freeCount;
    int32_t chunkCount;
};

Pool g_pools[MemoryManager::kPoolCount];

// ---------------------------------------------------------------------------------------------
// Chunk index: the block ranges of all chunks, sorted by address, so that Free and ReAlloc find
// a pointer's pool by binary search instead of walking every chunk list.

struct ChunkRange {
    uintptr_t begin;  // first byte after the link word
    uintptr_t end;    // begin + payload
    uintptr_t first;  // first block (begin rounded up to the class size)
    int32_t pool;
};

ChunkRange* g_chunkIndex;
int32_t g_chunkCount;
int32_t g_chunkCapacity;
int32_t g_chunkGeneration;  // chunks added so far: a copy of the index made at another count is stale

bool ReserveChunkSlot() {
    if (g_chunkCount < g_chunkCapacity) return true;
    int32_t capacity = g_chunkCapacity ? g_chunkCapacity * 2 : 64;
    void* grown = std::realloc(g_chunkIndex, static_cast<size_t>(capacity) * sizeof(ChunkRange));
    if (grown == nullptr) return false;
    g_chunkIndex = static_cast<ChunkRange*>(grown);
    g_chunkCapacity = capacity;
    return true;
}

// Index of the last range that begins at or before p, or -1.
int32_t LastRangeAtOrBefore(uintptr_t p) {
    int32_t lo = 0, hi = g_chunkCount;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (g_chunkIndex[mid].begin <= p)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

void InsertChunkRange(const ChunkRange& range) {
    int32_t at = LastRangeAtOrBefore(range.begin) + 1;
    std::memmove(&g_chunkIndex[at + 1], &g_chunkIndex[at], static_cast<size_t>(g_chunkCount - at) * sizeof(ChunkRange));
    g_chunkIndex[at] = range;
    ++g_chunkCount;
}

const ChunkRange* FindChunk(const void* p) {
    auto address = reinterpret_cast<uintptr_t>(p);
    int32_t at = LastRangeAtOrBefore(address);
    if (at < 0 || address >= g_chunkIndex[at].end) return nullptr;
    return &g_chunkIndex[at];
}

// ---------------------------------------------------------------------------------------------
// Live headed blocks. Recognising a block by its magic words alone would read 16 bytes before
// any pointer handed to Free or IsAllocated, past the start of blocks that are not ours; the set
// answers exactly and the header stays for whoever inspects memory.

class PointerSet {
public:
    // Makes room for one more entry, so that Insert cannot fail.
    bool Reserve() {
        if ((m_count + 1) * 2 <= m_capacity) return true;
        size_t capacity = m_capacity ? m_capacity * 2 : 1024;
        auto* slots = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
        if (slots == nullptr) return false;
        uintptr_t* old = m_slots;
        size_t oldCapacity = m_capacity;
        m_slots = slots;
        m_capacity = capacity;
        m_count = 0;
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i] != 0) Insert(old[i]);
        std::free(old);
        return true;
    }

    void Insert(uintptr_t key) {
        size_t i = Home(key);
        while (m_slots[i] != 0) i = Next(i);
        m_slots[i] = key;
        ++m_count;
    }

    bool Contains(uintptr_t key) const { return m_capacity != 0 && m_slots[Find(key)] == key; }

    bool Erase(uintptr_t key) {
        if (m_capacity == 0) return false;
        size_t hole = Find(key);
        if (m_slots[hole] != key) return false;
        // Backward-shift deletion keeps every probe chain unbroken without tombstones.
        for (size_t j = Next(hole); m_slots[j] != 0; j = Next(j)) {
            size_t home = Home(m_slots[j]);
            bool homeInGap = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (!homeInGap) {
                m_slots[hole] = m_slots[j];
                hole = j;
            }
        }
        m_slots[hole] = 0;
        --m_count;
        return true;
    }

private:
    size_t Home(uintptr_t key) const {
        uint64_t h = (uint64_t{key} >> 4) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h ^ (h >> 32)) & (m_capacity - 1);
    }
    size_t Next(size_t i) const { return (i + 1) & (m_capacity - 1); }
    // The slot holding key, or the empty slot where its chain ends.
    size_t Find(uintptr_t key) const {
        size_t i = Home(key);
        while (m_slots[i] != 0 && m_slots[i] != key) i = Next(i);
        return i;
    }

    uintptr_t* m_slots = nullptr;
    size_t m_capacity = 0;
    size_t m_count = 0;
};

// Large blocks (a long array row, a big buffer) are the runner's most repeated large requests: a
// room or a step builds one, drops it and builds it again. The C heap's defaults hand a freed large
// block back to the system (unmapping it, or trimming the heap's top past 128 KB), and the next
// one is paid for again page by page. Blocks up to 32 MB stay in the heap and up to 64 MB of free
// space is kept at its top; the pages are reused, never given back and taken again.
constexpr int kHeapMappedFrom = 32 * 1024 * 1024;
constexpr int kHeapKeptTop = 64 * 1024 * 1024;
[[maybe_unused]] const bool g_heapKept = mallopt(M_MMAP_THRESHOLD, kHeapMappedFrom) != 0 && mallopt(M_TRIM_THRESHOLD, kHeapKeptTop) != 0;

PointerSet g_headed;
int64_t g_totalBytes;
int32_t g_blockCount;

uint32_t* HeaderOf(void* p) { return static_cast<uint32_t*>(p) - MemoryManager::kHeaderBytes / sizeof(uint32_t); }

// ---------------------------------------------------------------------------------------------
// The lock: created on first use by whichever thread comes first, never destroyed (blocks are
// still freed while static objects are torn down).

Mutex& TheLock() {
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* lock = ::new (storage) Mutex("MemoryManagerMutex");
    return *lock;
}

// The caller holds the lock. Does not clear.
void* HeadedAlloc(uint32_t size) {
    // size + 16 must fit in 32 bits and not be 0xFFFFFFFF.
    if (size >= std::numeric_limits<uint32_t>::max() - MemoryManager::kHeaderBytes) return nullptr;
    if (!g_headed.Reserve()) return nullptr;
    auto* header = static_cast<uint32_t*>(std::malloc(size_t{size} + MemoryManager::kHeaderBytes));
    if (header == nullptr) return nullptr;
    header[0] = size;
    header[1] = MemoryManager::kHeaderMagic1;
    header[2] = MemoryManager::kHeaderMagic2;
    header[3] = 0;
    void* p = header + MemoryManager::kHeaderBytes / sizeof(uint32_t);
    g_headed.Insert(reinterpret_cast<uintptr_t>(p));
    g_totalBytes += size;
    ++g_blockCount;
    return p;
}

// The caller holds the lock. Grows headed block p to size bytes through the C heap's realloc, which
// extends a block in place where the heap has room behind it and moves a large mapped block by
// remapping its pages: no copy, and the pages already touched are not touched again. Null when
// the heap refuses (p then stays valid as it was).
void* HeadedGrow(void* p, uint32_t size) {
    if (size >= std::numeric_limits<uint32_t>::max() - MemoryManager::kHeaderBytes) return nullptr;
    if (!g_headed.Reserve()) return nullptr;
    uint32_t* header = HeaderOf(p);
    const uint32_t oldSize = header[0];
    auto* grown = static_cast<uint32_t*>(std::realloc(header, size_t{size} + MemoryManager::kHeaderBytes));
    if (grown == nullptr) return nullptr;
    grown[0] = size;
    void* q = grown + MemoryManager::kHeaderBytes / sizeof(uint32_t);
    g_headed.Erase(reinterpret_cast<uintptr_t>(p));
    g_headed.Insert(reinterpret_cast<uintptr_t>(q));
    g_totalBytes += size - oldSize;
    return q;
}

// The caller holds the lock. Takes one more chunk for the pool and puts its blocks on the free
// list in ascending order, so the highest block is handed out first.
bool RefillPool(int poolIndex) {
    const PoolClass& cls = kPoolClasses[poolIndex];
    Pool& pool = g_pools[poolIndex];
    if (!ReserveChunkSlot()) return false;
    const uint32_t request = ChunkRequest(cls);
    auto* chunk = static_cast<uint8_t*>(HeadedAlloc(request));
    if (chunk == nullptr) return false;

    std::memcpy(chunk, &pool.chunks, kLinkBytes);
    pool.chunks = chunk;
    ++pool.chunkCount;
    std::memset(chunk + kLinkBytes, kChunkFill, request - kLinkBytes);

    const uintptr_t begin = reinterpret_cast<uintptr_t>(chunk) + kLinkBytes;
    const uintptr_t first = (begin + cls.blockSize - 1) / cls.blockSize * cls.blockSize;
    for (uint32_t i = 0; i < BlocksPerChunk(cls); ++i) {
        auto* block = reinterpret_cast<FreeBlock*>(first + uintptr_t{i} * cls.blockSize);
        block->next = pool.freeList;
        pool.freeList = block;
        ++pool.freeCount;
    }
    MM_POISON(chunk + kLinkBytes, request - kLinkBytes);
    InsertChunkRange({begin, begin + cls.payload, first, poolIndex});
    ++g_chunkGeneration;
    return true;
}

// The caller holds the lock.
void* PoolAlloc(uint32_t size, bool clear) {
    const int poolIndex = ClassFor(size);
    const uint32_t blockSize = kPoolClasses[poolIndex].blockSize;
    Pool& pool = g_pools[poolIndex];
    if (pool.freeList == nullptr && !RefillPool(poolIndex)) return nullptr;

    FreeBlock* block = pool.freeList;
    MM_UNPOISON(block, blockSize);
    pool.freeList = block->next;
    --pool.freeCount;
    ++pool.handedOut;
    if (clear) std::memset(block, 0, blockSize);
    MM_POISON(reinterpret_cast<uint8_t*>(block) + size, blockSize - size);
    return block;
}

// Every block size is a power of two that divides its payload, so a block start is a multiple of
// the size below payload - size (the chunk's BlocksPerChunk blocks), found without a divide.
constexpr bool SizesArePowersOfTwo() {
    for (const PoolClass& c : kPoolClasses)
        if ((c.blockSize & (c.blockSize - 1)) != 0 || c.payload % c.blockSize != 0) return false;
    return true;
}
static_assert(SizesArePowersOfTwo());
bool IsBlockStart(const ChunkRange& chunk, const void* p) {
    const PoolClass& c = kPoolClasses[chunk.pool];
    const auto address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t offset = address - chunk.first;
    return address >= chunk.first && (offset & (c.blockSize - 1)) == 0 && offset < uintptr_t{c.payload} - c.blockSize;
}

// The caller holds the lock. A pointer into a chunk that is no block start was never handed out
// and is left alone.
bool PoolFree(const ChunkRange& chunk, void* p) {
    const uint32_t blockSize = kPoolClasses[chunk.pool].blockSize;
    if (!IsBlockStart(chunk, p)) return false;
    Pool& pool = g_pools[chunk.pool];
    auto* block = static_cast<FreeBlock*>(p);
    MM_UNPOISON(block, blockSize);
    block->next = pool.freeList;
    pool.freeList = block;
    --pool.handedOut;
    ++pool.freeCount;
    MM_POISON(block, blockSize);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The main thread's cache. The interpreter, the frame step and nearly every allocation run on the
// process's first thread; it keeps a free list per class of its own in front of the shared pools
// and takes and frees blocks there without the lock. The cache takes blocks from a pool and gives
// them back in batches (under the lock), and finds a block's pool through its own copy of the
// chunk index: chunks are never given back, so a copy only ever lacks chunks added since, and a
// pointer it does not know sends it to the shared index under the lock.
//
// Blocks in the cache stay poisoned like the pools' free blocks; the pools' counts see them as
// handed out, and PoolStats reports them as free.

constexpr int32_t kCacheBatch = 64;     // blocks taken from a pool at once
constexpr int32_t kCacheLimit = 4096;   // blocks kept per class before a batch goes back

struct MainCache {
    FreeBlock* head[MemoryManager::kPoolCount];
    int32_t count[MemoryManager::kPoolCount];
    // Copy of the chunk index: a C-heap block that is never freed (blocks are still freed while
    // static objects are torn down).
    ChunkRange* chunks;
    int32_t chunkCount;
    int32_t chunkCapacity;
    int32_t copiedGeneration;
    // The ranges the last few lookups found, replaced in turn (next is the one to go): indices into
    // chunks, checked against chunkCount before use.
    int32_t recent[4];
    int32_t next;
};
MainCache g_cache;

// 1 on the process's first thread, 0 elsewhere; -1 until the thread asks.
thread_local int8_t t_mainThread = -1;

bool OnMainThread() {
    if (__builtin_expect(t_mainThread < 0, 0)) t_mainThread = Posix_OnFirstThread() ? 1 : 0;
    return t_mainThread == 1;
}

const ChunkRange* FindInCopy(const void* p) {
    const auto address = reinterpret_cast<uintptr_t>(p);
    const ChunkRange* begin = g_cache.chunks;
    // Blocks freed one after another mostly lie in the few chunks the last ones lay in (strings
    // and their texts made and dropped in a loop): those ranges are tried before the search.
    for (const int32_t at : g_cache.recent) {
        if (at >= g_cache.chunkCount) continue;
        const ChunkRange& seen = begin[at];
        if (address >= seen.begin && address < seen.end) return &seen;
    }
    const ChunkRange* end = begin + g_cache.chunkCount;
    const ChunkRange* after = std::upper_bound(begin, end, address,
                                               [](uintptr_t a, const ChunkRange& r) { return a < r.begin; });
    if (after == begin) return nullptr;
    const ChunkRange& range = *(after - 1);
    if (address >= range.end) return nullptr;
    g_cache.recent[g_cache.next] = static_cast<int32_t>(&range - begin);
    g_cache.next = (g_cache.next + 1) & 3;
    return &range;
}

// The chunk of a main-thread pointer: from the copy, refreshed once when it misses.
const ChunkRange* FindChunkOnMain(const void* p) {
    if (const ChunkRange* range = FindInCopy(p)) return range;
    MutexGuard guard(TheLock());
    if (g_cache.copiedGeneration == g_chunkGeneration) return nullptr;
    if (g_cache.chunkCapacity < g_chunkCount) {
        void* grown = std::realloc(g_cache.chunks, static_cast<size_t>(g_chunkCapacity) * sizeof(ChunkRange));
        if (grown == nullptr) return nullptr;  // the shared index answers instead
        g_cache.chunks = static_cast<ChunkRange*>(grown);
        g_cache.chunkCapacity = g_chunkCapacity;
    }
    std::memcpy(g_cache.chunks, g_chunkIndex, static_cast<size_t>(g_chunkCount) * sizeof(ChunkRange));
    g_cache.chunkCount = g_chunkCount;
    g_cache.copiedGeneration = g_chunkGeneration;
    return FindInCopy(p);
}

// Moves up to kCacheBatch blocks of a pool into the cache, in the pool's order (its highest free
// block first). False when the pool has none and cannot grow.
bool RefillCache(int poolIndex) {
    MutexGuard guard(TheLock());
    Pool& pool = g_pools[poolIndex];
    if (pool.freeList == nullptr && !RefillPool(poolIndex)) return false;
    const uint32_t blockSize = kPoolClasses[poolIndex].blockSize;
    FreeBlock* first = pool.freeList;
    FreeBlock* last = first;
    int32_t taken = 1;
    MM_UNPOISON(last, sizeof(FreeBlock));
    while (taken < kCacheBatch && last->next != nullptr) {
        FreeBlock* next = last->next;
        MM_POISON(last, sizeof(FreeBlock));
        last = next;
        MM_UNPOISON(last, sizeof(FreeBlock));
        ++taken;
    }
    pool.freeList = last->next;
    last->next = nullptr;
    MM_POISON(last, blockSize);
    pool.freeCount -= taken;
    pool.handedOut += taken;
    g_cache.head[poolIndex] = first;
    g_cache.count[poolIndex] = taken;
    return true;
}

// Gives the cache's blocks of a class past half its limit back to the pool.
void TrimCache(int poolIndex) {
    MutexGuard guard(TheLock());
    Pool& pool = g_pools[poolIndex];
    const uint32_t blockSize = kPoolClasses[poolIndex].blockSize;
    while (g_cache.count[poolIndex] > kCacheLimit / 2) {
        FreeBlock* block = g_cache.head[poolIndex];
        MM_UNPOISON(block, blockSize);
        g_cache.head[poolIndex] = block->next;
        block->next = pool.freeList;
        pool.freeList = block;
        MM_POISON(block, blockSize);
        --g_cache.count[poolIndex];
        --pool.handedOut;
        ++pool.freeCount;
    }
}

void* CacheAlloc(uint32_t size, bool clear) {
    const int poolIndex = ClassFor(size);
    if (g_cache.head[poolIndex] == nullptr && !RefillCache(poolIndex)) return nullptr;
    const uint32_t blockSize = kPoolClasses[poolIndex].blockSize;
    FreeBlock* block = g_cache.head[poolIndex];
    MM_UNPOISON(block, blockSize);
    g_cache.head[poolIndex] = block->next;
    --g_cache.count[poolIndex];
    if (clear) std::memset(block, 0, blockSize);
    MM_POISON(reinterpret_cast<uint8_t*>(block) + size, blockSize - size);
    return block;
}

void CacheFree(const ChunkRange& chunk, void* p) {
    if (!IsBlockStart(chunk, p)) return;  // never handed out: left alone, as the pools do
    const uint32_t blockSize = kPoolClasses[chunk.pool].blockSize;
    auto* block = static_cast<FreeBlock*>(p);
    MM_UNPOISON(block, blockSize);
    block->next = g_cache.head[chunk.pool];
    g_cache.head[chunk.pool] = block;
    MM_POISON(block, blockSize);
    if (++g_cache.count[chunk.pool] > kCacheLimit) TrimCache(chunk.pool);
}

}  // namespace

void* MemoryManager::Alloc(uint32_t size, const char*, int32_t, bool clear) {
    if (size == 0) return nullptr;
    if (size <= kLargestPooled && OnMainThread()) return CacheAlloc(size, clear);
    void* p;
    {
        MutexGuard guard(TheLock());
        if (size <= kLargestPooled) return PoolAlloc(size, clear);
        p = HeadedAlloc(size);
    }
    if (p != nullptr && clear) std::memset(p, 0, size);
    return p;
}

void MemoryManager::Free(void* p) {
    if (p == nullptr) return;
    if (OnMainThread()) {
        if (const ChunkRange* chunk = FindChunkOnMain(p)) return CacheFree(*chunk, p);
    }
    MutexGuard guard(TheLock());
    if (const ChunkRange* chunk = FindChunk(p)) {
        PoolFree(*chunk, p);
        return;
    }
    if (g_headed.Erase(reinterpret_cast<uintptr_t>(p))) {
        uint32_t* header = HeaderOf(p);
        g_totalBytes -= header[0];
        --g_blockCount;
        std::free(header);
        return;
    }
    std::free(p);
}

void* MemoryManager::ReAlloc(void* p, uint32_t size, const char* file, int32_t line) {
    return ReAllocBlock(p, size, file, line, true);
}

void* MemoryManager::ReAllocUncleared(void* p, uint32_t size, const char* file, int32_t line) {
    return ReAllocBlock(p, size, file, line, false);
}

void* MemoryManager::ReAllocBlock(void* p, uint32_t size, const char* file, int32_t line, bool clear) {
    if (p == nullptr) return size == 0 ? nullptr : Alloc(size, file, line, clear);

    uint32_t oldSize = 0;
    bool pooled = false;
    const ChunkRange* mainChunk = OnMainThread() ? FindChunkOnMain(p) : nullptr;
    if (mainChunk != nullptr) {
        oldSize = kPoolClasses[mainChunk->pool].blockSize;
        pooled = true;
    } else {
        MutexGuard guard(TheLock());
        if (const ChunkRange* chunk = FindChunk(p)) {
            oldSize = kPoolClasses[chunk->pool].blockSize;
            pooled = true;
        } else if (g_headed.Contains(reinterpret_cast<uintptr_t>(p))) {
            oldSize = HeaderOf(p)[0];
        }
    }
    if (oldSize != 0) {
        if (pooled) MM_UNPOISON(p, size < oldSize ? size : oldSize);
        if (oldSize >= size) return p;
        void* grown;
        if (pooled) {
            // A pool block moves into a block of the new size, cleared over its whole class like
            // any cleared block: growing it later within that class hands out those bytes as zero.
            grown = Alloc(size, file, line, clear);
            if (grown == nullptr) return nullptr;
            MM_UNPOISON(p, oldSize);
            std::memcpy(grown, p, oldSize);
            Free(p);
        } else {
            MutexGuard guard(TheLock());
            grown = HeadedGrow(p, size);
            if (grown == nullptr) return nullptr;
        }
        if (clear) std::memset(static_cast<uint8_t*>(grown) + oldSize, 0, size - oldSize);
        return grown;
    }
    // Printed without the lock: the console may allocate and take locks of its own.
    RunnerConsole->Output("Why are we reallocing a block that we didn't alloc?!\n");
    std::abort();
}

void* MemoryManager::ReAllocInPlace(void** p, uint32_t size, const char* file, int32_t line) {
    void* result = ReAlloc(*p, size, file, line);
    if (result != nullptr) *p = result;
    return result;
}

bool MemoryManager::HoldsInPlace(void* p, uint32_t asked, uint32_t size) {
    const uint32_t room = asked != 0 && asked <= kLargestPooled ? kPoolClasses[ClassFor(asked)].blockSize : asked;
    if (size > room) return false;
    MM_UNPOISON(p, size);
    return true;
}

bool MemoryManager::IsAllocated(const void* p) {
    if (p == nullptr) return false;
    MutexGuard guard(TheLock());
    return g_headed.Contains(reinterpret_cast<uintptr_t>(p));
}

bool MemoryManager::Owns(const void* p) {
    if (p == nullptr) return false;
    if (OnMainThread()) {
        if (const ChunkRange* chunk = FindChunkOnMain(p)) return IsBlockStart(*chunk, p);
    }
    MutexGuard guard(TheLock());
    if (const ChunkRange* chunk = FindChunk(p)) return IsBlockStart(*chunk, p);
    return g_headed.Contains(reinterpret_cast<uintptr_t>(p));
}

void MemoryManager::DumpMemory() {
    int32_t total = TotalBytes();
    RunnerConsole->Output("Total memory used = %d(0x%08lx) bytes\n", total, static_cast<unsigned long>(static_cast<uint32_t>(total)));
}

int32_t MemoryManager::TotalBytes() {
    MutexGuard guard(TheLock());
    return g_totalBytes > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(g_totalBytes);
}

int32_t MemoryManager::BlockCount() {
    MutexGuard guard(TheLock());
    return g_blockCount;
}

MemoryPoolStats MemoryManager::PoolStats(int poolIndex) {
    if (poolIndex < 0 || poolIndex >= kPoolCount) return {0, 0, 0, 0};
    MutexGuard guard(TheLock());
    const Pool& pool = g_pools[poolIndex];
    const int32_t cached = g_cache.count[poolIndex];
    return {kPoolClasses[poolIndex].blockSize, pool.chunkCount, pool.handedOut - cached, pool.freeCount + cached};
}
