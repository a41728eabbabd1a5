/*
 * Exercises an allocator that serves requests up to 256 bytes from pools of fixed block sizes and
 * larger ones as separate blocks with a 16-byte header. The pools, the byte total and the block
 * count are shared by the whole process, so the tests take a snapshot first and check differences,
 * not absolute values. A pool that runs dry takes a chunk, which itself counts as a headed block
 * and adds to the total. Tests that compare the books therefore either allow for new chunks or use
 * sizes that bypass the pools. Each test gives back what it allocated, so that later snapshots
 * stay meaningful.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/MemoryManager.h"
#include "Platform/Sanitizers.h"

namespace {

constexpr const char* kFile = "MemoryManagerTest.cpp";

// The line passed on is the one of this helper, the same for every block allocated through it.
// Blocks come zeroed unless clear is false.
void* Alloc(uint32_t size, bool clear = true) { return MemoryManager::Alloc(size, kFile, __LINE__, clear); }

// Gives -1 when no pool has exactly this block size; it does not round a request up to its class.
int PoolIndexOf(uint32_t blockSize) {
    for (int i = 0; i < MemoryManager::kPoolCount; ++i)
        if (MemoryManager::PoolStats(i).blockSize == blockSize) return i;
    return -1;
}

// What a chunk of each pool costs and holds, on a 64-bit build.
struct PoolFacts {
    uint32_t blockSize;
    // The bytes one chunk adds to TotalBytes. For each pool here this is blockSize *
    // (blocksPerChunk + 2) + 8, for example 8 * 16385 + 8 = 131088.
    uint32_t chunkRequest;
    int32_t blocksPerChunk;
};
// The entries must stand in the manager's own pool order, because the thread test pairs kPools[i]
// with PoolStats(i).
constexpr PoolFacts kPools[MemoryManager::kPoolCount] = {
    {8, 131088, 16383}, {16, 262168, 16383}, {32, 262184, 8191}, {64, 524360, 8191}, {128, 524424, 4095}, {256, 1048840, 4095},
};

// The header is the four 32-bit words, 16 bytes, just before the caller's pointer. Use it only on
// headed blocks: before a pool block lie bytes that belong to something else.
const uint32_t* HeaderWords(void* p) { return static_cast<const uint32_t*>(p) - 4; }

// The sizes sit on both sides of the class limits: 16 still fits the 16-byte class, while 17 goes
// to the 32-byte one.
TEST(MemoryManager, SmallRequestsComeFromTheSmallestClassThatHoldsThem) {
    struct Case {
        uint32_t size;
        uint32_t blockSize;
    } cases[] = {{1, 8},   {8, 8},    {9, 16},   {16, 16},  {17, 32},
                 {33, 64}, {64, 64},  {65, 128}, {129, 256}, {256, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const int pool = PoolIndexOf(c.blockSize);
        ASSERT_GE(pool, 0);
        const int32_t before = MemoryManager::PoolStats(pool).handedOut;
        const int32_t chunksBefore = MemoryManager::PoolStats(pool).chunks;
        const int32_t headedBefore = MemoryManager::BlockCount();
        void* p = Alloc(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MemoryManager::PoolStats(pool).handedOut, before + 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.blockSize, 0u) << "pool blocks sit on class-size boundaries";
        // IsAllocated answers for headed blocks alone, while Owns also recognises blocks from a
        // pool.
        EXPECT_FALSE(MemoryManager::IsAllocated(p));
        EXPECT_TRUE(MemoryManager::Owns(p));
        // If the pool happened to be empty, this allocation took a chunk and the block count rose
        // by one. Subtracting the new chunks makes the check hold in both cases.
        EXPECT_EQ(MemoryManager::BlockCount() - headedBefore, MemoryManager::PoolStats(pool).chunks - chunksBefore)
            << "no headed block but the pool's chunk";
        MemoryManager::Free(p);
        EXPECT_EQ(MemoryManager::PoolStats(pool).handedOut, before);
    }
}

TEST(MemoryManager, ZeroAndImpossibleSizesGiveNull) {
    EXPECT_EQ(Alloc(0), nullptr);
    EXPECT_EQ(MemoryManager::ReAlloc(nullptr, 0, kFile, __LINE__), nullptr);
    const int32_t total = MemoryManager::TotalBytes();
    // The header needs 16 more bytes. 0xFFFFFFEF + 16 is 0xFFFFFFFF and still fits 32 bits, while
    // 0xFFFFFFF0 + 16 wraps to 0, so the sizes cover both sides of the overflow.
    for (uint32_t size : {0xFFFFFFEFu, 0xFFFFFFF0u, 0xFFFFFFFFu}) EXPECT_EQ(Alloc(size), nullptr) << size;
    EXPECT_EQ(MemoryManager::TotalBytes(), total);
}

TEST(MemoryManager, ClearZeroesTheWholeBlockEvenWhenItWasUsedBefore) {
    // 24 and 256 are served by pools, 300 by a headed block.
    for (uint32_t size : {24u, 256u, 300u}) {
        SCOPED_TRACE(size);
        auto* dirty = static_cast<uint8_t*>(Alloc(size, false));
        std::memset(dirty, 0xAB, size);
        MemoryManager::Free(dirty);
        auto* clean = static_cast<uint8_t*>(Alloc(size, true));
        // Only a pool promises to hand the same address back. For 300 bytes the C heap decides, so
        // there the zeros are checked without knowing whether the memory was reused.
        if (size <= MemoryManager::kLargestPooled) {
            EXPECT_EQ(clean, dirty) << "a freed pool block is handed out next";
        }
        std::vector<uint8_t> zeros(size, 0);
        EXPECT_EQ(std::memcmp(clean, zeros.data(), size), 0);
        MemoryManager::Free(clean);
    }
}

TEST(MemoryManager, LargeBlocksCarryTheHeaderAndCountInTheTotal) {
    const int32_t total = MemoryManager::TotalBytes();
    const int32_t blocks = MemoryManager::BlockCount();
    // 257 is the smallest size that no pool takes. The total grows by 257 exactly, so the header's
    // 16 bytes are not counted.
    void* p = Alloc(257);
    ASSERT_NE(p, nullptr);
    const uint32_t* header = HeaderWords(p);
    EXPECT_EQ(header[0], 257u);
    EXPECT_EQ(header[1], 0xDEADC0DEu);
    EXPECT_EQ(header[2], 0xBAADB00Bu);
    EXPECT_EQ(header[3], 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(MemoryManager::TotalBytes(), total + 257);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks + 1);
    EXPECT_TRUE(MemoryManager::IsAllocated(p));

    MemoryManager::Free(p);
    EXPECT_EQ(MemoryManager::TotalBytes(), total);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
    EXPECT_FALSE(MemoryManager::IsAllocated(p));
}

TEST(MemoryManager, ForeignPointersAreNeitherRecognisedNorReadAround) {
    int onStack = 0;
    void* fromMalloc = std::malloc(40);
    EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));
    EXPECT_FALSE(MemoryManager::IsAllocated(&onStack));
    EXPECT_FALSE(MemoryManager::IsAllocated(fromMalloc));
    EXPECT_FALSE(MemoryManager::Owns(fromMalloc));
    MemoryManager::Free(nullptr);
    MemoryManager::Free(fromMalloc);  // goes to the C heap; the sanitizer reports a leak otherwise
}

// An exhausted pool takes one more chunk: the chunk's request joins the total, and the block
// handed out first is the chunk's highest, holding the link to the block below it, then 0x78.
TEST(MemoryManager, AnExhaustedPoolTakesAFreshChunk) {
    for (const PoolFacts& c : kPools) {
        SCOPED_TRACE(c.blockSize);
        const int pool = PoolIndexOf(c.blockSize);
        const int32_t handedOut = MemoryManager::PoolStats(pool).handedOut;
        // Emptying the pool first forces the next request to take a chunk. The blocks are kept in
        // held, since freeing one would refill the pool.
        std::vector<void*> held;
        while (MemoryManager::PoolStats(pool).free > 0) held.push_back(Alloc(c.blockSize, false));
        // Read after the pool is drained, so that the differences below come from the one
        // allocation that follows.
        const int32_t chunks = MemoryManager::PoolStats(pool).chunks;
        const int32_t total = MemoryManager::TotalBytes();

        // Not cleared, because the test looks at the bytes the fresh chunk left in the block.
        auto* fresh = static_cast<uint8_t*>(Alloc(c.blockSize, false));
        ASSERT_NE(fresh, nullptr);
        held.push_back(fresh);
        EXPECT_EQ(MemoryManager::PoolStats(pool).chunks, chunks + 1);
        EXPECT_EQ(MemoryManager::PoolStats(pool).free, c.blocksPerChunk - 1);
        EXPECT_EQ(MemoryManager::TotalBytes(), total + static_cast<int32_t>(c.chunkRequest));

        void* link;
        std::memcpy(&link, fresh, sizeof link);
        EXPECT_EQ(link, fresh - c.blockSize);
        // In the 8-byte class the link fills the whole block of a 64-bit build, so this loop has
        // nothing to check there.
        for (uint32_t i = sizeof link; i < c.blockSize; ++i) ASSERT_EQ(fresh[i], 0x78) << i;

        // The blocks go back but the chunk count is not expected to fall, only the number handed
        // out.
        for (void* p : held) MemoryManager::Free(p);
        EXPECT_EQ(MemoryManager::PoolStats(pool).handedOut, handedOut);
    }
}

TEST(MemoryManager, ReAllocNeverShrinksAndGrowsIntoAZeroFilledCopy) {
    auto* p = static_cast<uint8_t*>(Alloc(10));
    std::memset(p, 0x5A, 10);
    // Size 0 does not free the block: the same pointer comes back and stays valid.
    EXPECT_EQ(MemoryManager::ReAlloc(p, 0, kFile, __LINE__), p);
    EXPECT_EQ(MemoryManager::ReAlloc(p, 16, kFile, __LINE__), p) << "the 16-byte class already holds 16";
    // Bytes 10 to 15 became the caller's with the growth to 16. Marking them shows below that the
    // move copies all 16 bytes, not only the 10 first asked for.
    std::memset(p + 10, 0x6B, 6);

    const int pool16 = PoolIndexOf(16);
    const int32_t handed16 = MemoryManager::PoolStats(pool16).handedOut;
    // The block it moves into last held other bytes over its whole class.
    auto* used = static_cast<uint8_t*>(Alloc(32, false));
    // Without these bytes the zero check below could pass merely because the block had never been
    // used.
    std::memset(used, 0xEE, 32);
    MemoryManager::Free(used);
    // 17 bytes exceed the 16-byte class, so the contents must move to a block of the 32-byte
    // class.
    auto* q = static_cast<uint8_t*>(MemoryManager::ReAlloc(p, 17, kFile, __LINE__));
    ASSERT_NE(q, p);
    EXPECT_EQ(MemoryManager::PoolStats(pool16).handedOut, handed16 - 1) << "the old block went back";
    for (int i = 0; i < 10; ++i) EXPECT_EQ(q[i], 0x5A);
    for (int i = 10; i < 16; ++i) EXPECT_EQ(q[i], 0x6B);
    // Zero behind the old bytes over the whole class: growing within it later finds zeros too.
    ASSERT_EQ(MemoryManager::ReAlloc(q, 32, kFile, __LINE__), q);
    for (int i = 16; i < 32; ++i) EXPECT_EQ(q[i], 0) << i;

    // Into and between headed blocks.
    auto* big = static_cast<uint8_t*>(MemoryManager::ReAlloc(q, 300, kFile, __LINE__));
    ASSERT_TRUE(MemoryManager::IsAllocated(big));
    EXPECT_EQ(big[0], 0x5A);
    // The old block held 32 bytes, so the zeros run from 32 to 300, which is 268 bytes.
    EXPECT_EQ(std::memcmp(big + 32, std::vector<uint8_t>(268, 0).data(), 268), 0);
    // A smaller size leaves the block at its 300 bytes, as the next growth shows by taking 300,
    // not 200, off the total.
    EXPECT_EQ(MemoryManager::ReAlloc(big, 200, kFile, __LINE__), big);
    const int32_t total = MemoryManager::TotalBytes();
    auto* bigger = static_cast<uint8_t*>(MemoryManager::ReAlloc(big, 4000, kFile, __LINE__));
    EXPECT_EQ(MemoryManager::TotalBytes(), total - 300 + 4000);
    EXPECT_EQ(bigger[15], 0x6B);
    EXPECT_EQ(bigger[3999], 0);
    MemoryManager::Free(bigger);
}

// A headed block grows through the C heap, in place where it can: across the heap's own blocks and
// into a mapped one past 32 MB, the contents, the header's size, the counts and the manager's
// record of the block follow it (the old address is no longer the manager's when it moved).
TEST(MemoryManager, AHeadedBlockGrowsWithItsContentsHeaderAndCounts) {
    // Left uncleared, as the loop writes each byte. The pattern i * 7, cut to 8 bits, repeats only
    // after 256 bytes, so contents shifted by a few bytes would be noticed.
    auto* p = static_cast<uint8_t*>(Alloc(4000, false));
    for (uint32_t i = 0; i < 4000; ++i) p[i] = static_cast<uint8_t>(i * 7);
    const int32_t blocks = MemoryManager::BlockCount();
    for (const uint32_t size : {64u * 1024, 1024u * 1024, 33u * 1024 * 1024, 40u * 1024 * 1024}) {
        SCOPED_TRACE(size);
        // Must be read before the growth, since p may no longer be valid afterwards.
        const uint32_t before = HeaderWords(p)[0];
        const int32_t total = MemoryManager::TotalBytes();
        auto* q = static_cast<uint8_t*>(size == 1024u * 1024 ? MemoryManager::ReAllocUncleared(p, size, kFile, __LINE__)
                                                             : MemoryManager::ReAlloc(p, size, kFile, __LINE__));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(HeaderWords(q)[0], size);
        EXPECT_EQ(HeaderWords(q)[1], 0xDEADC0DEu);
        EXPECT_EQ(HeaderWords(q)[2], 0xBAADB00Bu);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 16, 0u);
        EXPECT_TRUE(MemoryManager::IsAllocated(q));
        // The old pointer is only looked up here, never read through.
        if (q != p) EXPECT_FALSE(MemoryManager::IsAllocated(p));
        EXPECT_EQ(MemoryManager::BlockCount(), blocks);
        EXPECT_EQ(MemoryManager::TotalBytes(), total + static_cast<int32_t>(size - before));
        for (uint32_t i = 0; i < 4000; ++i) ASSERT_EQ(q[i], static_cast<uint8_t>(i * 7)) << i;
        // The 1 MB step goes through ReAllocUncleared, which promises nothing about the new bytes.
        if (size != 1024u * 1024) {
            EXPECT_EQ(q[before], 0);
            EXPECT_EQ(q[size - 1], 0);
        }
        // Starts at the old size, which is at least 4000, so the pattern checked in each round
        // stays intact.
        std::memset(q + before, 0x3C, size - before);  // the whole new part is the caller's
        p = q;
    }
    MemoryManager::Free(p);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks - 1);
}

// A caller that knows what a block was asked for learns whether it holds more as it is: a pool
// block up to its class's size, a headed one up to what was asked. The bytes it then holds are
// usable (the sanitizer would stop a write into a fenced-off tail).
TEST(MemoryManager, ABlockHoldsInPlaceWhatItsClassHolds) {
    struct Case {
        // The size of the original request. 20 falls in the 32-byte class, so 32 fits and 33 does
        // not; 300 is headed and holds exactly 300.
        uint32_t asked;
        uint32_t size;
        bool holds;
    } cases[] = {
        {1, 8, true},    {1, 9, false},    {20, 32, true},   {20, 33, false},  {33, 64, true},
        {200, 256, true}, {256, 257, false}, {300, 300, true}, {300, 301, false}, {24, 10, true},
    };
    for (const Case& c : cases) {
        auto* p = static_cast<uint8_t*>(Alloc(c.asked));
        EXPECT_EQ(MemoryManager::HoldsInPlace(p, c.asked, c.size), c.holds) << c.asked << " asked, " << c.size;
        if (c.holds) std::memset(p, 0x5A, c.size);
        MemoryManager::Free(p);
    }
}

TEST(MemoryManager, AFailedGrowthKeepsTheOldBlock) {
    void* p = Alloc(500);
    // A second copy of the pointer, so that the slot can be compared with the original address
    // after the failure.
    void* slot = p;
    EXPECT_EQ(MemoryManager::ReAlloc(p, 0xFFFFFFF0u, kFile, __LINE__), nullptr);
    EXPECT_EQ(MemoryManager::ReAllocInPlace(&slot, 0xFFFFFFF0u, kFile, __LINE__), nullptr);
    EXPECT_EQ(slot, p) << "the caller's pointer survives a failed growth";
    EXPECT_TRUE(MemoryManager::IsAllocated(p));

    // On success the slot is updated to the address that is also returned.
    void* grown = MemoryManager::ReAllocInPlace(&slot, 600, kFile, __LINE__);
    EXPECT_EQ(slot, grown);
    // A slot holding null acts as a plain allocation. Byte 11 is the last of the 12 and must be
    // zero.
    void* fresh = nullptr;
    EXPECT_NE(MemoryManager::ReAllocInPlace(&fresh, 12, kFile, __LINE__), nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(fresh)[11], 0);
    MemoryManager::Free(fresh);
    MemoryManager::Free(slot);
}

TEST(MemoryManagerDeathTest, ReAllocOfAForeignPointerStops) {
    // This style runs the dying statement in a freshly started process, which matters because
    // other tests in this binary start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static int notOurs[8];
    EXPECT_DEATH(MemoryManager::ReAlloc(notOurs, 64, kFile, __LINE__), "");
}

#if defined(CORVANE_ASAN)
TEST(MemoryManagerDeathTest, WritingPastARequestedPoolSizeIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Volatile keeps the compiler from dropping a write whose result nobody reads. Offset 24 lies
    // inside the 32-byte class block but past the 20 bytes asked for.
    auto* p = static_cast<volatile uint8_t*>(Alloc(20));
    EXPECT_DEATH(p[24] = 1, "use-after-poison");
    // The write happened in the child process, so the block is still allocated here.
    MemoryManager::Free(const_cast<uint8_t*>(p));
}
#endif

TEST(MemoryManager, DumpMemoryPrintsTheTotal) {
    // These settings are global. They are put back before the comparison, so a mismatch cannot
    // leave them changed for later tests.
    const RunnerCommandLine savedLine = g_CommandLine;
    const bool savedVersion2 = g_GameHeader.isVersion2;
    g_CommandLine.headless = false;
    g_CommandLine.debugOutputFile.clear();
    g_GameHeader.isVersion2 = false;
    testing::internal::CaptureStdout();
    MemoryManager::DumpMemory();
    const std::string printed = testing::internal::GetCapturedStdout();
    g_CommandLine = savedLine;
    g_GameHeader.isVersion2 = savedVersion2;

    char expected[96];
    const int32_t total = MemoryManager::TotalBytes();
    std::snprintf(expected, sizeof expected, "Total memory used = %d(0x%08x) bytes\n", total, static_cast<unsigned>(total));
    EXPECT_EQ(printed, expected);
}

// Four threads allocate, grow and free at once; afterwards every pool block is back and the
// headed-block books differ only by the chunks the pools took meanwhile.
TEST(MemoryManager, ThreadsShareThePoolsSafely) {
    MemoryPoolStats before[MemoryManager::kPoolCount];
    for (int i = 0; i < MemoryManager::kPoolCount; ++i) before[i] = MemoryManager::PoolStats(i);
    const int32_t total = MemoryManager::TotalBytes();
    const int32_t blocks = MemoryManager::BlockCount();

    auto churn = [](uint32_t seed) {
        std::vector<uint8_t*> live;
        for (int i = 0; i < 4000; ++i) {
            // Unsigned arithmetic wraps by definition, so each seed yields the same sequence of
            // sizes on every run; only the interleaving of the threads varies.
            seed = seed * 1664525u + 1013904223u;
            // Sizes 1 to 600 reach every pool as well as headed blocks.
            const uint32_t size = 1 + (seed >> 8) % 600;
            auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(size, kFile, __LINE__, true));
            ASSERT_NE(p, nullptr);
            p[size - 1] = 1;
            live.push_back(p);
            if (live.size() > 64) {
                // A reference into the vector, so the address ReAlloc returns replaces the old one
                // before the swap. The swap then lets the freed entry leave from the back.
                uint8_t*& victim = live[(seed >> 4) % live.size()];
                // The new size may be 0 or below the old one; ReAlloc then returns the block
                // unchanged, so the result is not null.
                victim = static_cast<uint8_t*>(MemoryManager::ReAlloc(victim, (seed >> 12) % 700, kFile, __LINE__));
                std::swap(victim, live.back());
                MemoryManager::Free(live.back());
                live.pop_back();
            }
        }
        for (uint8_t* p : live) MemoryManager::Free(p);
    };
    std::vector<std::thread> workers;
    for (uint32_t t = 0; t < 4; ++t) workers.emplace_back(churn, t + 1);
    // The counts below are settled only once all workers have finished.
    for (std::thread& w : workers) w.join();

    int32_t newChunks = 0;
    int64_t chunkBytes = 0;
    for (int i = 0; i < MemoryManager::kPoolCount; ++i) {
        const MemoryPoolStats now = MemoryManager::PoolStats(i);
        EXPECT_EQ(now.handedOut, before[i].handedOut) << now.blockSize;
        newChunks += now.chunks - before[i].chunks;
        // Widened to 64 bits before the multiplication, so the byte sum cannot overflow.
        chunkBytes += int64_t{now.chunks - before[i].chunks} * kPools[i].chunkRequest;
    }
    EXPECT_EQ(MemoryManager::BlockCount(), blocks + newChunks);
    EXPECT_EQ(MemoryManager::TotalBytes(), total + chunkBytes);
}

// Has one member without an initialiser and one with, to tell zero-filled memory from the
// constructor's work. The static counter is shared by all objects, so a test must reset it first.
struct Tracked {
    static inline int destroyed = 0;
    int32_t untouched;
    int32_t set = 7;
    ~Tracked() { ++destroyed; }
};

TEST(MemoryManager, MMNewZeroFillsAndMMDeleteReturnsEitherAllocatorsObjects) {
    Tracked::destroyed = 0;
    Tracked* ours = MM_New<Tracked>(kFile, __LINE__);
    ASSERT_NE(ours, nullptr);
    // No constructor sets this member, so the 0 can only come from the memory.
    EXPECT_EQ(ours->untouched, 0);
    EXPECT_EQ(ours->set, 7);
    EXPECT_TRUE(MemoryManager::Owns(ours));
    Tracked* plain = new Tracked;
    MM_Delete(ours);
    MM_Delete(plain);
    MM_Delete<Tracked>(nullptr);
    // One for each real object: deleting null runs no destructor.
    EXPECT_EQ(Tracked::destroyed, 2);
}

}  // namespace
