// Maps are the one kind of data structure that worker threads touch (HTTP response headers):
// they build maps from pairs and fill them under DsMutex while the main thread walks the table.
//
// The normal suite runs this under ASan. For ThreadSanitizer, build the unit tests in a separate
// tree with the thread sanitizer instead of the address sanitizer and run just this test:
//
//   cmake -S /work/main -B /tmp/build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=OFF
//         -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
//   (one command line)
//   ninja -C /tmp/build-tsan corvane_unit_tests
//   /tmp/build-tsan/tests/corvane_unit_tests --gtest_filter='DsThread*'
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DsTestSupport.h"
#include "Files/Support/DsMap.h"

namespace {

using V = TestValue;

constexpr int kWorkers = 4;
constexpr int kMapsPerWorker = 40;
constexpr int kAddsPerMap = 12;

// One worker: maps from pairs, filled under the lock, every other one destroyed again.
void BuildMaps(int worker, std::vector<int32_t>* kept) {
    for (int m = 0; m < kMapsPerWorker; ++m) {
        const int32_t index =
            DsMap_CreateFromPairs(2, "worker", static_cast<double>(worker), (const char*)nullptr, "url", 0.0, "http://x");
        ASSERT_GE(index, 0);
        for (int a = 0; a < kAddsPerMap; ++a) {
            const std::string key = "header-" + std::to_string(a);
            CDsScopedLock lock;
            CDS_Map* map = g_DsMaps.Get(index);
            ASSERT_NE(map, nullptr);
            map->Add(V::Str(key.c_str()), V::Str("value"));
        }
        EXPECT_TRUE(DsMap_AddRealByIndex(index, "map", m));
        if (m % 2 == 1)
            DsMap_Destroy(index);
        else
            kept->push_back(index);
    }
}

TEST(DsThread, WorkersBuildMapsWhileTheMainThreadIterates) {
    std::atomic<int> finished{0};
    std::vector<std::vector<int32_t>> kept(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([w, &kept, &finished] {
            BuildMaps(w, &kept[w]);
            finished.fetch_add(1);
        });
    }

    // The walk runs at least once more after the last worker is done, so that on a loaded machine,
    // where the workers can all finish before the first walk, the maps they kept are still seen.
    int64_t entriesSeen = 0;
    for (bool last = false; !last;) {
        last = finished.load() == kWorkers;
        {
            CDsScopedLock lock;
            for (int32_t i = 0; i < g_DsMaps.count; ++i) {
                const CDS_Map* map = g_DsMaps.items[i];
                if (map == nullptr) continue;
                for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(&e->key)) ++entriesSeen;
            }
        }
        std::this_thread::yield();
    }
    for (std::thread& t : workers) t.join();
    EXPECT_GT(entriesSeen, 0);

    std::set<int32_t> indices;
    for (int w = 0; w < kWorkers; ++w) {
        for (int32_t index : kept[w]) {
            EXPECT_TRUE(indices.insert(index).second) << "index " << index << " handed out twice";
            CDS_Map* map = DsMap_Get(index);
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(map->Size(), 2 + kAddsPerMap + 1);
            DsMapEntry* owner = map->Find(V::Str("worker"));
            ASSERT_NE(owner, nullptr);
            EXPECT_EQ(owner->value.real, w);
            DsMap_Destroy(index);
        }
    }
    EXPECT_EQ(indices.size(), static_cast<size_t>(kWorkers * kMapsPerWorker / 2));
}

}  // namespace
