// The HTTP request layer in process, against a loopback server: requests run on workers, the
// asynchronous pass delivers progress and results, at most 8 workers run, and failures keep the
// runner's own results. These tests also run under ThreadSanitizer (./build.sh tsan).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../support/HttpTestServer.h"
#include "DsTestSupport.h"
#include "Files/Networking/HTTP.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Runner/AsyncPass.h"
#include "Files/Runner/Console.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/InstanceVariables.h"
#include "Platform/Mutex.h"

namespace {

constexpr const char* kNoText = nullptr;

// One delivered event: its number and its map's entries as "key" -> Describe(value).
struct Delivery {
    int32_t number;
    std::map<std::string, std::string> values;
    std::string Get(const char* key) const {
        auto it = values.find(key);
        return it == values.end() ? "absent" : it->second;
    }
};

std::vector<Delivery>& Deliveries() {
    static std::vector<Delivery> deliveries;
    return deliveries;
}

std::map<std::string, std::string> MapEntries(int32_t index) {
    std::map<std::string, std::string> entries;
    CDsScopedLock lock;
    const CDS_Map* map = DsMap_Get(index);
    if (map == nullptr) return entries;
    for (const DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(&e->key))
        entries[RValue_GetStringText(&e->key) != nullptr ? RValue_GetStringText(&e->key) : "?"] = Describe(&e->value);
    return entries;
}

void Record(int32_t number) { Deliveries().push_back({number, MapEntries(g_AsyncLoadMap)}); }

// The result map of the tests: what the node holds when it is handed over.
int32_t OnDone(HTTP_REQ_CONTEXT* node, void*, int32_t* outMap) {
    const std::string body(reinterpret_cast<const char*>(node->data), static_cast<size_t>(node->dataSize));
    const std::map<std::string, std::string> headers = MapEntries(node->headerMap);
    auto dup = headers.find("X-Dup");  // "string <value>"
    *outMap = DsMap_CreateFromPairs(
        6, "id", static_cast<double>(node->id), kNoText, "http_status", static_cast<double>(node->httpStatus), kNoText,
        "size", static_cast<double>(node->dataSize), kNoText, "body", 0.0, body.size() <= 200 ? body.c_str() : "<long>",
        "reserved", node->capacity <= kHttpMaxPresize ? 0.0 : 1.0, kNoText, "x-dup", 0.0,
        dup != headers.end() ? dup->second.substr(7).c_str() : "none");
    return kAsyncHttp;
}

int s_cleanups = 0;
void CountCleanup(HTTP_REQ_CONTEXT*) { ++s_cleanups; }

std::vector<Delivery> Finished() {
    std::vector<Delivery> done;
    for (const Delivery& d : Deliveries())
        if (d.values.count("size") != 0) done.push_back(d);
    return done;
}

class HttpRequests : public ::testing::Test {
protected:
    void SetUp() override {
        Thread_MarkMainThread();
        Async_DiscardPending();
        Deliveries().clear();
        s_cleanups = 0;
        m_previousRunner = Async_SetEventRunner(Record);
        m_previousConsole = OutputConsole;
        OutputConsole = &m_console;
        HTTP_SetNoProxy("*");
        HTTP_SetUsed();
    }
    void TearDown() override {
        HTTP_Shutdown();
        Async_DiscardPending();
        Async_SetEventRunner(m_previousRunner);
        OutputConsole = m_previousConsole;
        HTTP_SetNoProxy(nullptr);
    }

    // Runs the asynchronous pass every 10 ms until done() holds (false after 20 s).
    bool PumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            HandleAsync();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    bool PumpUntilFinished(size_t count) {
        return PumpUntil([count] { return Finished().size() >= count; });
    }

    CaptureConsole m_console;

private:
    AsyncEventRunner m_previousRunner = nullptr;
    tagIConsole* m_previousConsole = nullptr;
};

TEST_F(HttpRequests, AGetDeliversProgressThenItsBodyAndFirstHeaderValues) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start({"--requests", "2"}));
    const std::string gated = "string " + server.Url("/gate");
    HTTP_Get(server.Url("/gate").c_str(), -1, OnDone, nullptr, nullptr);
    HTTP_Get(server.Url("/text").c_str(), -1, OnDone, nullptr, nullptr);
    const auto progress = [&gated] {
        std::vector<Delivery> found;
        for (const Delivery& d : Deliveries())
            if (d.Get("status") == "real 1" && d.Get("url") == gated) found.push_back(d);
        return found;
    };
    // Progress comes every pass while a body arrives: the server holds the second half of the
    // gated body until a pass has reported the first, however long the machine takes to get there.
    ASSERT_TRUE(PumpUntil([&progress] {
        const std::vector<Delivery> seen = progress();
        return std::any_of(seen.begin(), seen.end(), [](const Delivery& d) { return d.Get("sizeDownloaded") == "real 5"; });
    }));
    server.OpenGate();
    ASSERT_TRUE(PumpUntilFinished(2));

    const std::vector<Delivery> reported = progress();
    EXPECT_EQ(reported[0].number, kAsyncHttp);
    EXPECT_EQ(reported[0].Get("contentLength"), "real 10");

    for (const Delivery& d : Finished()) {
        EXPECT_EQ(d.Get("http_status"), "real 200");
        if (d.Get("body") == "string hello") {
            EXPECT_EQ(d.Get("x-dup"), "string first");  // the first of a repeated header stays
        } else {
            EXPECT_EQ(d.Get("body"), "string aaaaabbbbb");
        }
    }
    EXPECT_EQ(m_console.text, "");
}

TEST_F(HttpRequests, EightWorkersRunAndTheNinthStartsWhenOneEnds) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start({"--requests", "9"}));
    for (int i = 0; i < 9; ++i) HTTP_Get(server.Url("/hold/" + std::to_string(i)).c_str(), -1, OnDone, nullptr, nullptr);
    EXPECT_EQ(HTTP_WorkerCount(), 8);
    EXPECT_EQ(Async_PendingCount(), 9);
    ASSERT_TRUE(PumpUntilFinished(9));

    int late = 0;
    for (const Delivery& d : Finished()) {
        // "<most held at once> <late>": never more than 8 at once, and one came after a release.
        EXPECT_EQ(d.Get("body").substr(0, 9), "string 8 ") << d.Get("body");
        if (d.Get("body") == "string 8 1") ++late;
    }
    EXPECT_EQ(late, 1);
    EXPECT_EQ(HTTP_WorkerCount(), 0);
}

TEST_F(HttpRequests, BodiesArriveWhole) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start({"--requests", "2"}));
    const std::string big(200000, 'x');  // over the 131072 bytes a request starts with
    HTTP_Post(server.Url("/echo").c_str(), big.c_str(), OnDone, nullptr, nullptr);
    const uint8_t binary[] = {1, 0, 2, 0, 3};
    HTTP_Request(server.Url("/echo").c_str(), "PUT", {"Content-Type: application/octet-stream"}, binary, OnDone,
                 nullptr, nullptr, sizeof binary);
    ASSERT_TRUE(PumpUntilFinished(2));
    std::vector<std::string> bodies;
    for (const Delivery& d : Finished()) bodies.push_back(d.Get("body"));
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{
                          "string POST 200000 62951f943c41cdd326e5ce2b53a779e7916a820d application/x-www-form-urlencoded",
                          "string PUT 5 0dac8644edfd85dd4189df33455d12738d68fdf7 application/octet-stream"}));
}

TEST_F(HttpRequests, FailuresKeepTheRunnersResultsAndPrintOneLineWhenReaped) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start({"--requests", "4"}));  // the followed redirect is a request of its own
    int closedPort = 0;
    {
        HttpTestServer gone;
        ASSERT_TRUE(gone.Start());
        closedPort = gone.Port();
    }
    HTTP_Get(("http://127.0.0.1:" + std::to_string(closedPort) + "/x").c_str(), -1, OnDone, CountCleanup, nullptr);
    ASSERT_TRUE(PumpUntilFinished(1));
    Delivery failed = Finished()[0];
    EXPECT_EQ(failed.Get("http_status"), "real 200");  // no answer: the status stays as it started
    EXPECT_EQ(failed.Get("size"), "real 0");
    EXPECT_EQ(s_cleanups, 1);
    EXPECT_EQ(m_console.text.rfind("HttpError:HttpSendRequest: ", 0), 0u) << m_console.text;
    EXPECT_EQ(std::count(m_console.text.begin(), m_console.text.end(), '\n'), 1) << m_console.text;

    // A server announcing 2 GiB reserves no more than the bound, and the cut body is reported.
    m_console.text.clear();
    HTTP_Get(server.Url("/huge").c_str(), -1, OnDone, nullptr, nullptr);
    ASSERT_TRUE(PumpUntilFinished(2));
    const Delivery huge = Finished()[1];
    EXPECT_EQ(huge.Get("body"), "string 0123456789");
    EXPECT_EQ(huge.Get("reserved"), "real 0");  // within the bound
    EXPECT_EQ(m_console.text.rfind("HttpError:InternetReadFile: ", 0), 0u) << m_console.text;

    // Redirects go to http and https only.
    m_console.text.clear();
    HTTP_Get(server.Url("/redirect-ftp").c_str(), -1, OnDone, nullptr, nullptr);
    HTTP_Get(server.Url("/redirect").c_str(), -1, OnDone, nullptr, nullptr);
    ASSERT_TRUE(PumpUntilFinished(4));
    std::vector<std::string> bodies{Finished()[2].Get("body"), Finished()[3].Get("body")};
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"string ", "string hello"}));
    EXPECT_NE(m_console.text.find("HttpError:"), std::string::npos);
    EXPECT_NE(m_console.text.find("ftp"), std::string::npos) << m_console.text;
}

TEST(HttpCrackUrl, AddressesAreReadAsABrowserReadsThem) {
    struct Case {
        const char* url;
        const char* canonical;  // null: refused
        int32_t port;
        bool secure;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/a b?q=x y#part two", "http://127.0.0.1:8080/a%20b?q=x%20y", 8080, false},
        {"  http://h/%41\"<>  ", "http://h/%41%22%3C%3E", 80, false},
        {"http://user:pw@h/p", "http://user:pw@h/p", 80, false},
        {"http://h:443/x", "http://h:443/x", 443, true},  // the port alone makes it secure
        {"https://h/x", "https://h/x", 443, true},
        {"https://h:8443/", "https://h:8443/", 8443, true},
        {"http://", nullptr, 0, false},
        {"http://h:99999/", nullptr, 0, false},
        {"ftp://h/x", nullptr, 0, false},
    };
    for (const Case& c : cases) {
        HttpUrlParts parts;
        std::string error;
        const bool read = HTTP_CrackUrl(c.url, &parts, &error);
        ASSERT_EQ(read, c.canonical != nullptr) << c.url << " " << error;
        if (!read) {
            EXPECT_FALSE(error.empty()) << c.url;
            continue;
        }
        EXPECT_EQ(parts.url, c.canonical) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_EQ(parts.secure, c.secure) << c.url;
    }
}

TEST_F(HttpRequests, FailuresAreNamedByThePhaseTheyStoppedIn) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start({"--requests", "1"}));
    // An address that cannot be read is reported as the request is made, and fails to connect.
    HTTP_Get("http://", -1, OnDone, nullptr, nullptr);
    EXPECT_EQ(m_console.text.rfind("InternetCanonicalizeUrl: ", 0), 0u) << m_console.text;
    ASSERT_TRUE(PumpUntilFinished(1));
    EXPECT_NE(m_console.text.find("\nHttpError:InternetConnect: "), std::string::npos) << m_console.text;
    EXPECT_EQ(Finished()[0].Get("size"), "real 0");

    // A method that is not a token never goes on a request line.
    m_console.text.clear();
    HTTP_Request(server.Url("/target/x").c_str(), "GET /smuggled HTTP/1.1\r\nX:", {}, nullptr, OnDone, nullptr, nullptr,
                 -1);
    ASSERT_TRUE(PumpUntilFinished(2));
    EXPECT_EQ(m_console.text.rfind("HttpError:HttpOpenRequest: ", 0), 0u) << m_console.text;

    // The canonical address is what the server is asked for.
    m_console.text.clear();
    HTTP_Get(server.Url("/target/a b?q=1 2#frag").c_str(), -1, OnDone, nullptr, nullptr);
    ASSERT_TRUE(PumpUntilFinished(3));
    EXPECT_EQ(Finished()[2].Get("body"), "string /target/a%20b?q=1%202");
    EXPECT_EQ(m_console.text, "");
}

TEST_F(HttpRequests, ShutdownStopsRunningWorkersAndAFailedStartDropsTheRequest) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start({"--requests", "1", "--lifetime", "20"}));
    HTTP_Get(server.Url("/hold/0").c_str(), -1, OnDone, CountCleanup, nullptr);  // held 15 s
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    HTTP_Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(HTTP_WorkerCount(), 0);
    Async_DiscardPending();
    EXPECT_EQ(s_cleanups, 1);

    Thread_FailNextStart(EAGAIN);
    EXPECT_TRUE(HTTP_Get(server.Url("/text").c_str(), -1, OnDone, CountCleanup, nullptr));
    EXPECT_EQ(Async_PendingCount(), 0);
    EXPECT_EQ(s_cleanups, 2);  // the user data is not lost with the node
    EXPECT_EQ(m_console.text.rfind("Create Http Thread: ", 0), 0u) << m_console.text;
}

}  // namespace
