// The pending asynchronous requests and the pass that delivers them. The pass's event runner is
// replaced by a recorder, so these tests see what would be fired and with which async_load.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DsTestSupport.h"
#include "EventFixture.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/BufferAsync.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Runner/AsyncPass.h"
#include "Files/Store/Store.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/InstanceVariables.h"
#include "ScriptErrorCatcher.h"

namespace {

constexpr const char* kNoText = nullptr;

struct Delivery {
    int32_t number;
    int32_t map;
    double n;             // the map's "n", NaN when absent
    std::string status;  // Describe() of the map's "status"
};

std::vector<Delivery>& Deliveries() {
    static std::vector<Delivery> deliveries;
    return deliveries;
}

const RValue* MapValue(int32_t index, const char* key) {
    CDsScopedLock lock;
    const CDS_Map* map = g_DsMaps.Get(index);
    if (map == nullptr) return nullptr;
    const DsMapEntry* entry = map->Find(TestValue::Str(key));
    return entry != nullptr ? &entry->value : nullptr;
}

void Record(int32_t number) {
    const RValue* n = MapValue(g_AsyncLoadMap, "n");
    Deliveries().push_back({number, g_AsyncLoadMap, n != nullptr ? n->real : NAN, Describe(MapValue(g_AsyncLoadMap, "status"))});
}

int32_t MapWithN(double n) { return DsMap_CreateFromPairs(1, "n", n, kNoText); }

bool MapExists(int32_t index) {
    CDsScopedLock lock;
    return g_DsMaps.Get(index) != nullptr;
}

std::vector<double> DeliveredNs() {
    std::vector<double> ns;
    for (const Delivery& d : Deliveries()) ns.push_back(d.n);
    return ns;
}

class AsyncPass : public ::testing::Test {
protected:
    void SetUp() override {
        Async_DiscardPending();
        Deliveries().clear();
        m_previous = Async_SetEventRunner(Record);
        DsMap_Destroy(MapWithN(0));  // the map table's own block exists before counting
        // Nor is there a buffer table before counting (an earlier test's): a test that makes
        // buffers frees the table with them.
        Buffer_FreeTable();
        m_liveBlocks = LiveMemoryBlocks();
    }
    void TearDown() override {
        Async_DiscardPending();
        Async_SetEventRunner(m_previous);
        EXPECT_EQ(g_AsyncLoadMap, -1);
        EXPECT_EQ(LiveMemoryBlocks(), m_liveBlocks) << "a node, record or map was not freed";
    }

private:
    AsyncEventRunner m_previous = nullptr;
    int64_t m_liveBlocks = 0;
};

// A request that finishes on demand: its handler hands out the map it was given.
struct TestRequest {
    int32_t map = -1;
    int32_t number = 0;
    HTTP_REQ_CONTEXT* node = nullptr;

    static int32_t Handler(HTTP_REQ_CONTEXT*, void* data, int32_t* outMap) {
        auto* self = static_cast<TestRequest*>(data);
        *outMap = self->map;
        return self->number;
    }
    void Make(double n, int32_t eventNumber, bool atTail, int32_t capacity = 0) {
        map = MapWithN(n);
        number = eventNumber;
        node = MM_New<HTTP_REQ_CONTEXT>(__FILE__, __LINE__, nullptr, capacity, Handler, nullptr, this, atTail);
    }
};

TEST_F(AsyncPass, EventsPostedFromAWorkerArriveInPostingOrderAndAreFreed) {
    constexpr int kPosts = 200;
    std::thread worker([] {
        for (int i = 0; i < kPosts; ++i) Async_PostEvent(MapWithN(i), kAsyncHttp);
    });
    // Passes run while the worker posts: each delivers what is finished by then.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Deliveries().size() < kPosts && std::chrono::steady_clock::now() < deadline) {
        HandleAsync();
        EXPECT_EQ(g_AsyncLoadMap, -1);
        std::this_thread::yield();
    }
    worker.join();
    HandleAsync();

    ASSERT_EQ(Deliveries().size(), static_cast<size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) {
        EXPECT_EQ(Deliveries()[i].n, i);
        EXPECT_EQ(Deliveries()[i].number, kAsyncHttp);
        EXPECT_FALSE(MapExists(Deliveries()[i].map));
    }
    EXPECT_EQ(Async_PendingCount(), 0);
}

TEST_F(AsyncPass, OnePassDeliversEveryFinishedNodeFromTheHead) {
    Async_PostEvent(MapWithN(1), kAsyncDialog);
    Async_PostEvent(MapWithN(2), kAsyncSaveLoad);
    const int32_t quiet = MapWithN(3);
    Async_PostEvent(quiet, 50);  // below 60: consumed without an event
    TestRequest head;            // pushed at the head after the others
    head.Make(0, kAsyncHttp, false);
    head.node->status = kAsyncStatusFinished;
    TestRequest idle;  // inactive: passed over even when finished
    idle.Make(9, kAsyncHttp, true);
    idle.node->active = false;
    idle.node->status = kAsyncStatusFinished;
    TestRequest waiting;  // not finished: stays
    waiting.Make(8, kAsyncHttp, true);

    EXPECT_EQ(g_AsyncLoadMap, -1);
    HandleAsync();
    EXPECT_EQ(DeliveredNs(), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(Deliveries()[1].number, kAsyncDialog);
    EXPECT_FALSE(MapExists(quiet));
    EXPECT_EQ(Async_PendingCount(), 2);

    // The map belongs to the pass: it is gone after the event whatever the event did.
    for (const Delivery& d : Deliveries()) EXPECT_FALSE(MapExists(d.map));
    HandleAsync();
    EXPECT_EQ(Deliveries().size(), 3u);
    DsMap_Destroy(idle.map);
    DsMap_Destroy(waiting.map);
}

TEST_F(AsyncPass, ABodyInProgressRaisesAProgressEventOncePerPassUntilItFinishes) {
    TestRequest download;
    download.Make(5, kAsyncHttp, false, 16);
    download.node->status = kAsyncStatusInProgress;
    download.node->dataSize = 4;
    download.node->contentLength = 10;
    EXPECT_EQ(download.node->data[0], 0xFF);
    EXPECT_EQ(download.node->data[15], 0xFF);

    for (int pass = 0; pass < 2; ++pass) {
        Deliveries().clear();
        HandleAsync();
        ASSERT_EQ(Deliveries().size(), 1u);
        EXPECT_EQ(Deliveries()[0].number, kAsyncHttp);
        EXPECT_EQ(Deliveries()[0].status, "real 1");
        EXPECT_FALSE(MapExists(Deliveries()[0].map));
        EXPECT_EQ(Async_PendingCount(), 1);
    }
    // Once per pass, also when a node after it is delivered in that pass (the walk then starts
    // again from the head).
    Async_PostEvent(MapWithN(6), kAsyncDialog);
    Async_PostEvent(MapWithN(7), kAsyncDialog);
    Deliveries().clear();
    HandleAsync();
    ASSERT_EQ(Deliveries().size(), 3u);
    EXPECT_EQ(Deliveries()[0].status, "real 1");
    EXPECT_EQ(Deliveries()[1].n, 6);
    EXPECT_EQ(Deliveries()[2].n, 7);

    download.node->status = kAsyncStatusFinished;
    Deliveries().clear();
    HandleAsync();
    ASSERT_EQ(Deliveries().size(), 1u);
    EXPECT_EQ(Deliveries()[0].n, 5);
    EXPECT_EQ(Async_PendingCount(), 0);
}

// A node's process function finishing a later node: delivered in the same pass, after which the
// walk starts again at the head and the earlier process function runs once more.
TEST_F(AsyncPass, ANodeFinishedByAnEarlierProcessFunctionIsDeliveredInTheSamePass) {
    static HTTP_REQ_CONTEXT* target = nullptr;
    static int processRuns = 0;
    processRuns = 0;
    TestRequest later;
    later.Make(7, kAsyncSteam, false);
    TestRequest driver;
    driver.Make(6, kAsyncHttp, false);  // at the head, before later
    target = later.node;
    driver.node->process = [](HTTP_REQ_CONTEXT*) {
        ++processRuns;
        if (target != nullptr) target->status = kAsyncStatusFinished;
        target = nullptr;
    };
    HandleAsync();
    EXPECT_EQ(DeliveredNs(), (std::vector<double>{7}));
    EXPECT_EQ(processRuns, 2);
    DsMap_Destroy(driver.map);
}

// What the pass's own events make waits for the next pass, posted at the tail or made at the head
// already finished (a buffer save is done by its process function in the pass): an event that
// always makes another still lets the pass, and the frame, end.
struct Chaining {
    static inline void (*make)() = nullptr;
    static void Runner(int32_t number) {
        Record(number);
        make();
    }
    static int32_t FinishedResult(HTTP_REQ_CONTEXT*, void*, int32_t* outMap) {
        *outMap = MapWithN(static_cast<double>(Deliveries().size()));
        return kAsyncSaveLoad;
    }
};

TEST_F(AsyncPass, NodesMadeByThePassesOwnEventsWaitForTheNextPass) {
    Async_SetEventRunner(Chaining::Runner);
    const struct {
        const char* label;
        void (*make)();
    } cases[] = {
        {"posted at the tail", [] { Async_PostEvent(MapWithN(static_cast<double>(Deliveries().size())), kAsyncDialog); }},
        {"finished at the head",
         [] {
             auto* node = MM_New<HTTP_REQ_CONTEXT>(__FILE__, __LINE__, nullptr, 0, Chaining::FinishedResult, nullptr,
                                                   nullptr, false);
             node->status = kAsyncStatusFinished;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Deliveries().clear();
        Chaining::make = c.make;
        c.make();
        for (size_t pass = 1; pass <= 3; ++pass) {
            HandleAsync();
            EXPECT_EQ(Deliveries().size(), pass);
            EXPECT_EQ(Async_PendingCount(), 1);
        }
        EXPECT_EQ(DeliveredNs(), (std::vector<double>{0, 1, 2}));
        Async_DiscardPending();
    }
}

TEST_F(AsyncPass, APostedBufferGoesWithItsNode) {
    const int32_t buffer = Buffer_Create(8, buffer_grow, 1);
    Async_PostEventWithBuffer(MapWithN(1), buffer, kAsyncAudioRecording);
    HandleAsync();
    EXPECT_EQ(DeliveredNs(), (std::vector<double>{1}));
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
    Buffer_FreeTable();
}

TEST_F(AsyncPass, DiscardingRunsCleanUpsWithoutDelivering) {
    const int32_t map = MapWithN(1);
    Async_PostEvent(map, kAsyncHttp);
    Async_DiscardPending();
    HandleAsync();
    EXPECT_TRUE(Deliveries().empty());
    EXPECT_FALSE(MapExists(map));
}

// An event may destroy a map the pass published and make one of its own, which takes the freed
// slot; neither the pass nor the node's clean-up then destroys the script's map, whether the one
// destroyed was a posted event's, a request's own or the header map its result names.
struct Replacing {
    static inline const char* key = nullptr;  // null: async_load itself; else the map this key names
    static inline int32_t freed = -1, made = -1;
    static void Runner(int32_t number) {
        Record(number);
        const RValue* named = key != nullptr ? MapValue(g_AsyncLoadMap, key) : nullptr;
        freed = named != nullptr ? static_cast<int32_t>(named->real) : g_AsyncLoadMap;
        DsMap_Destroy(freed);
        made = DsMap_Create();
    }
    static int32_t HeadersResult(HTTP_REQ_CONTEXT* node, void*, int32_t* outMap) {
        *outMap = DsMap_CreateFromPairs(1, "response_headers", static_cast<double>(node->headerMap), kNoText);
        return kAsyncHttp;
    }
};

TEST_F(AsyncPass, AMapAnEventMadeInTheSlotOfOneItDestroyedOutlivesIt) {
    Async_SetEventRunner(Replacing::Runner);
    TestRequest request;
    const struct {
        const char* label;
        const char* key;
        std::function<void()> post;
    } cases[] = {
        {"a posted event's map", nullptr, [] { Async_PostEvent(MapWithN(1), kAsyncDialog); }},
        {"a request's result map", nullptr,
         [&request] {
             request.Make(2, kAsyncHttp, true);
             request.node->status = kAsyncStatusFinished;
         }},
        {"a request's header map", "response_headers",
         [] {
             auto* node = MM_New<HTTP_REQ_CONTEXT>(__FILE__, __LINE__, "http://x", 0, Replacing::HeadersResult, nullptr,
                                                   nullptr, true);
             node->status = kAsyncStatusFinished;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Replacing::key = c.key;
        Replacing::freed = Replacing::made = -1;
        c.post();
        HandleAsync();
        ASSERT_EQ(Async_PendingCount(), 0);
        ASSERT_NE(Replacing::freed, -1) << "the event ran";
        ASSERT_EQ(Replacing::made, Replacing::freed) << "the freed slot is handed out again";
        EXPECT_TRUE(MapExists(Replacing::made)) << "the script's map stays";
        DsMap_Destroy(Replacing::made);
    }
}

// Through the real dispatcher: the event runs on every live instance whose object has it (own or
// inherited), with async_load naming the map, but not on instances its own code creates.
class AsyncDispatch : public EventFixture {
protected:
    void SetUp() override {
        EventFixture::SetUp();
        Async_DiscardPending();
        Async_SetEventRunner(nullptr);
    }
    void TearDown() override {
        Async_DiscardPending();
        EventFixture::TearDown();
    }
};

TEST_F(AsyncDispatch, TheEventReachesInstancesThatHaveItWithTheMapInAsyncLoad) {
    LoadWorld(ProbeEntry("h_http", 1) + ProbeEntry("h_iap", 2));
    Define(0, "parent");
    Define(1, "child", 0);
    Define(2, "bystander");
    SetHandler(0, kEventOther, kAsyncHttp, "h_http");
    SetHandler(0, kEventOther, kAsyncInAppPurchase, "h_iap");
    Object_BuildEventLists();
    CInstance* a = Instance_Create(0, 0, 0);
    CInstance* b = Instance_Create(0, 0, 1);
    Instance_Create(0, 0, 2);
    std::vector<int32_t> seenMaps;
    s_onProbe = [&](int32_t, CInstance*) {
        seenMaps.push_back(g_AsyncLoadMap);
        // A child made while the parent's instances run: its object's list is walked later.
        if (s_probes.size() == 1) Instance_Create(0, 0, 1);
    };
    const int32_t map = MapWithN(1);
    const int32_t iapMap = MapWithN(2);
    Async_PostEvent(map, kAsyncHttp);
    Async_PostEvent(iapMap, kAsyncInAppPurchase);  // has a loop of its own: not run from here

    HandleAsync();
    ASSERT_EQ(s_probes.size(), 2u);
    EXPECT_EQ(s_probes[0].self, a->i_id);
    EXPECT_EQ(s_probes[1].self, b->i_id);
    EXPECT_EQ(s_probes[0].type, kEventOther);
    EXPECT_EQ(s_probes[0].number, kAsyncHttp);
    EXPECT_EQ(seenMaps, (std::vector<int32_t>{map, map}));
    EXPECT_EQ(g_AsyncLoadMap, -1);
    EXPECT_FALSE(MapExists(map));
    EXPECT_FALSE(MapExists(iapMap));
    EXPECT_EQ(Async_PendingCount(), 0);
}

// The store's reports run event 66 from a loop of their own, before the pass's walk.
TEST_F(AsyncDispatch, AMapTheStoresEventMadeInTheSlotOfTheReportItDestroyedOutlivesIt) {
    LoadWorld(ProbeEntry("h_iap", 1));
    Define(0, "buyer");
    SetHandler(0, kEventOther, kAsyncInAppPurchase, "h_iap");
    Object_BuildEventLists();
    Instance_Create(0, 0, 0);
    int32_t freed = -1, made = -1;
    s_onProbe = [&](int32_t, CInstance*) {
        freed = g_AsyncLoadMap;
        DsMap_Destroy(freed);
        made = DsMap_Create();
    };
    IAP_PostStatusEvent(0);
    HandleAsync();
    ASSERT_NE(freed, -1) << "the event ran";
    ASSERT_EQ(made, freed) << "the freed slot is handed out again";
    EXPECT_TRUE(MapExists(made)) << "the script's map stays";
    DsMap_Destroy(made);
}

TEST(AsyncRequest, ResponseHeadersKeepTheFirstValueOfAKey) {
    auto* node = MM_New<HTTP_REQ_CONTEXT>(__FILE__, __LINE__, "http://x", 0, nullptr, nullptr, nullptr, false);
    char text[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nX-Count: 1\nX-Count: 2\nbroken:line\n";
    node->ParseResponseHeaders(text);
    node->ParseResponseHeaders(nullptr);
    EXPECT_EQ(Describe(MapValue(node->headerMap, "Content-Type")), "string text/plain");
    EXPECT_EQ(Describe(MapValue(node->headerMap, "X-Count")), "string 1");
    EXPECT_EQ(MapValue(node->headerMap, "broken:line"), nullptr);
    EXPECT_EQ(g_DsMaps.Get(node->headerMap)->Size(), 2);
    Async_DiscardPending();
}

}  // namespace
