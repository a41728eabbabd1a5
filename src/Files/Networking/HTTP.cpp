#include "Files/Networking/HTTP.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>

#include "Curl/CurlHttp.h"
#include "Files/IO/Posix/PosixFiles.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsTable.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

namespace {

// Status words of a request between its start and the end of its worker.
enum : int32_t {
    kStatusOpened = 5,      // every GET and POST, and requests whose method is "GET"
    kStatusOpenedPost = 6,  // requests whose method is "POST"
    kStatusWaitingPost = 8,
    kStatusWaitingGet = 9,
    kStatusWaitingRequest = 10,
};

// Which worker a request needs; the same numbers as its waiting status.
enum class Worker : int32_t { Post = kStatusWaitingPost, Get = kStatusWaitingGet, Request = kStatusWaitingRequest };

// The error text is cut to this, its terminating zero included.
constexpr size_t kErrorTextBytes = 512;
// The largest body a request can hold: sizes travel as signed 32-bit numbers.
constexpr int64_t kMaxBodyBytes = INT32_MAX - 1;

// An address on this port is reached over TLS whatever its scheme says.
constexpr int32_t kHttpsPort = 443;

constexpr const char* kFormContentType = "Content-Type: application/x-www-form-urlencoded";

class HttpRequestNode : public HTTP_REQ_CONTEXT {
public:
    HttpRequestNode(const char* url, AsyncResultHandler handler, AsyncCleanup cleanup, void* userData)
        : HTTP_REQ_CONTEXT(url, kHttpInitialCapacity, handler, cleanup, userData, false) {}

    Worker worker = Worker::Get;
    std::string method = "GET";
    std::vector<std::string> headers;
    // The body to send, apart from the receive block: a server may answer before it has all.
    std::vector<uint8_t> body;
    bool hasBody = false;
    bool acceptAnything = false;
    std::string caFile;
    std::string noProxy;
    bool setNoProxy = false;
    // The address read when the request was made; when it could not be, the fault's text.
    HttpUrlParts parts;
    std::string addressError;
    // The worker's, read by the main thread only after joining it.
    std::string errorText;
};

struct WorkerEntry {
    std::unique_ptr<Thread> thread;
    HttpRequestNode* node = nullptr;
};

// Main thread only.
WorkerEntry s_workers[kHttpMaxWorkers];
int32_t s_workerCount = 0;
// Read by the main thread's reaper, set by any caller of the entry points.
std::atomic<bool> s_httpUsed{false};
bool s_hasNoProxy = false;
std::string s_noProxy;

void LogError(const char* operation, const std::string& text) {
    OutputConsole->Output("%s: %s\n", operation, text.c_str());
}

void SetError(HttpRequestNode* node, const char* operation, const std::string& text) {
    node->errorText = std::string(operation) + ": " + text;
    if (node->errorText.size() >= kErrorTextBytes) node->errorText.resize(kErrorTextBytes - 1);
}

// ---------------------------------------------------------------------------------------------
// The worker.

// Grows the receive block to at least newCapacity bytes, keeping what it holds.
bool GrowBlock(HttpRequestNode* node, int64_t newCapacity) {
    if (newCapacity <= node->capacity) return true;
    if (newCapacity > kMaxBodyBytes + 1) return false;
    void* grown = MemoryManager::ReAlloc(node->data, static_cast<uint32_t>(newCapacity), __FILE__, __LINE__);
    if (grown == nullptr) return false;
    node->data = static_cast<uint8_t*>(grown);
    node->capacity = static_cast<int32_t>(newCapacity);
    return true;
}

void OnResponse(void* context, int32_t httpStatus, int64_t contentLength, const std::string& headers) {
    auto* node = static_cast<HttpRequestNode*>(context);
    node->httpStatus = httpStatus;
    std::string text = headers;
    node->ParseResponseHeaders(text.data());
    // A server's announcement is not trusted with memory: the block is presized to a bound and
    // grows with what actually arrives.
    if (contentLength >= 0) GrowBlock(node, std::min<int64_t>(contentLength + 1, kHttpMaxPresize));
    {
        CDsScopedLock lock;
        node->contentLength = static_cast<int32_t>(std::min<int64_t>(contentLength, INT32_MAX));
    }
    node->status.store(kAsyncStatusInProgress, std::memory_order_release);
}

bool OnBody(void* context, const uint8_t* bytes, size_t count) {
    auto* node = static_cast<HttpRequestNode*>(context);
    const int64_t needed = static_cast<int64_t>(node->dataSize) + static_cast<int64_t>(count);
    if (needed > kMaxBodyBytes) return false;
    if (needed > node->capacity) {
        const int64_t grown = static_cast<int64_t>(node->capacity) * 3 / 2;
        if (!GrowBlock(node, std::min<int64_t>(std::max(grown, needed), kMaxBodyBytes))) return false;
    }
    std::memcpy(node->data + node->dataSize, bytes, count);
    // The progress events read the size while the body arrives.
    CDsScopedLock lock;
    node->dataSize = static_cast<int32_t>(needed);
    return true;
}

bool Cancelled(void* context) { return static_cast<Thread*>(context)->StopRequested(); }

// A method goes on the request line as it is: only an HTTP token (no blanks, line breaks or
// separators that would start another line or request) is sent.
bool IsToken(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
    });
}

// The phase of the request a failed transfer stopped in, named as the request layer's errors
// are: no response at all, or a body cut short.
const char* FailedPhase(Curl_FailedStage stage) {
    return stage == Curl_FailedStage::Body ? "InternetReadFile" : "HttpSendRequest";
}

int32_t RunWorker(Thread* thread) {
    auto* node = static_cast<HttpRequestNode*>(thread->UserData());
    // An address that could not be read leaves nothing to connect to.
    if (!node->addressError.empty()) {
        SetError(node, "InternetConnect", node->addressError);
        return -1;
    }
    if (node->worker == Worker::Request) {
        if (node->method == "POST") node->status.store(kStatusOpenedPost, std::memory_order_release);
        if (node->method == "GET") node->status.store(kStatusOpened, std::memory_order_release);
    }
    if (!IsToken(node->method)) {
        SetError(node, "HttpOpenRequest", "the method is not an HTTP token");
        return -1;
    }
    if (node->worker != Worker::Request) node->status.store(kStatusOpened, std::memory_order_release);

    std::vector<const char*> lines;
    for (const std::string& line : node->headers) lines.push_back(line.c_str());
    Curl_Transfer transfer;
    transfer.url = node->parts.url.c_str();
    transfer.secure = node->parts.secure;
    transfer.method = node->method.c_str();
    transfer.headers = lines.data();
    transfer.headerCount = lines.size();
    transfer.body = node->body.data();
    transfer.bodyLength = node->body.size();
    transfer.hasBody = node->hasBody;
    transfer.acceptAnything = node->acceptAnything;
    transfer.caFile = node->caFile.c_str();
    transfer.noProxy = node->setNoProxy ? node->noProxy.c_str() : nullptr;

    // The callbacks' context is the node; cancellation asks the thread.
    struct Contexts {
        HttpRequestNode* node;
        Thread* thread;
    } contexts{node, thread};
    Curl_Callbacks callbacks;
    callbacks.context = &contexts;
    callbacks.onResponse = [](void* c, int32_t s, int64_t l, const std::string& h) {
        OnResponse(static_cast<Contexts*>(c)->node, s, l, h);
    };
    callbacks.onBody = [](void* c, const uint8_t* b, size_t n) { return OnBody(static_cast<Contexts*>(c)->node, b, n); };
    callbacks.cancelled = [](void* c) { return Cancelled(static_cast<Contexts*>(c)->thread); };

    const Curl_Result result = Curl_Perform(transfer, callbacks);
    if (result.failedStage == Curl_FailedStage::None) return 0;
    SetError(node, FailedPhase(result.failedStage), result.error);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// The thread table and the list (main thread).

// Unlinks the node and deletes it with its clean-up (nothing else will ever see it).
void RemoveRequest(HttpRequestNode* node) {
    {
        CDsScopedLock lock;
        HTTP_REQ_CONTEXT* previous = nullptr;
        HTTP_REQ_CONTEXT* at = PendingRequests;
        while (at != nullptr && at != node) {
            previous = at;
            at = at->next;
        }
        if (at == nullptr) return;
        if (previous == nullptr)
            PendingRequests = node->next;
        else
            previous->next = node->next;
        node->next = nullptr;
    }
    // The clean-up frees the caller's user data, which would otherwise be lost with the node.
    if (node->cleanup != nullptr) node->cleanup(node);
    MM_Delete(node);
}

// True when a worker runs the node now, or when none could be made (the node is then gone);
// false when the table is full.
bool StartThread(HttpRequestNode* node) {
    if (s_workerCount >= kHttpMaxWorkers) return false;
    auto thread = std::make_unique<Thread>();
    if (!thread->Start(RunWorker, node)) {
        LogError("Create Http Thread", std::strerror(static_cast<int>(thread->LastError())));
        RemoveRequest(node);
        return true;
    }
    s_workers[s_workerCount].thread = std::move(thread);
    s_workers[s_workerCount].node = node;
    ++s_workerCount;
    return true;
}

// Starts the oldest waiting request (new nodes go to the head, so the last one found).
void StartWaiting() {
    HttpRequestNode* oldest = nullptr;
    {
        CDsScopedLock lock;
        for (HTTP_REQ_CONTEXT* node = PendingRequests; node != nullptr; node = node->next) {
            const int32_t status = node->status.load(std::memory_order_acquire);
            if (node->active && status >= kStatusWaitingPost && status <= kStatusWaitingRequest)
                oldest = static_cast<HttpRequestNode*>(node);
        }
    }
    if (oldest == nullptr) return;
    oldest->status.store(kAsyncStatusCreated, std::memory_order_release);
    StartThread(oldest);
}

bool EnsureSession() {
    std::string error;
    if (Curl_Init(&error)) return true;
    LogError("InternetOpen", error);
    return false;
}

HttpRequestNode* NewNode(const char* url, Worker worker, AsyncResultHandler handler, AsyncCleanup cleanup,
                         void* userData) {
    auto* node = MM_New<HttpRequestNode>(__FILE__, __LINE__, url, handler, cleanup, userData);
    if (node == nullptr) return nullptr;
    node->worker = worker;
    // libcurl does not read SSL_CERT_FILE by itself; a set bundle replaces the system's store.
    node->caFile = Posix_GetEnv("SSL_CERT_FILE").value_or("");
    node->setNoProxy = s_hasNoProxy;
    node->noProxy = s_noProxy;
    if (!HTTP_CrackUrl(url, &node->parts, &node->addressError)) LogError("InternetCanonicalizeUrl", node->addressError);
    return node;
}

void StoreBody(HttpRequestNode* node, const void* body, int32_t length) {
    if (body == nullptr) return;
    const size_t size = length < 0 ? std::strlen(static_cast<const char*>(body)) : static_cast<size_t>(length);
    const auto* bytes = static_cast<const uint8_t*>(body);
    node->body.assign(bytes, bytes + size);
    node->hasBody = true;
}

bool Start(HttpRequestNode* node) {
    if (StartThread(node)) return true;
    node->status.store(static_cast<int32_t>(node->worker), std::memory_order_release);
    return false;
}

}  // namespace

bool HTTP_Get(const char* url, int32_t, AsyncResultHandler handler, AsyncCleanup cleanup, void* userData) {
    if (!EnsureSession()) return false;
    HttpRequestNode* node = NewNode(url, Worker::Get, handler, cleanup, userData);
    return node != nullptr && Start(node);
}

bool HTTP_Post(const char* url, const char* body, AsyncResultHandler handler, AsyncCleanup cleanup, void* userData) {
    if (!EnsureSession()) return false;
    HttpRequestNode* node = NewNode(url, Worker::Post, handler, cleanup, userData);
    if (node == nullptr) return false;
    node->method = "POST";
    node->acceptAnything = true;
    node->headers.emplace_back(kFormContentType);
    StoreBody(node, body != nullptr ? body : "", -1);
    return Start(node);
}

void HTTP_Request(const char* url, const char* method, const std::vector<std::string>& headers, const void* body,
                  AsyncResultHandler handler, AsyncCleanup cleanup, void* userData, int32_t bodyLength) {
    if (!EnsureSession()) return;
    HttpRequestNode* node = NewNode(url, Worker::Request, handler, cleanup, userData);
    if (node == nullptr) return;
    node->method = method != nullptr ? method : "";
    node->acceptAnything = node->method != "GET";
    node->headers = headers;
    StoreBody(node, body, bodyLength);
    Start(node);
}

void HTTP_ReapThreads() {
    for (int32_t i = 0; i < s_workerCount; ++i) {
        WorkerEntry& entry = s_workers[i];
        if (entry.thread->IsRunning()) continue;
        entry.thread->Join();
        HttpRequestNode* node = entry.node;
        if (!node->errorText.empty() && s_httpUsed) OutputConsole->Output("HttpError:%s\n", node->errorText.c_str());
        node->status.store(kAsyncStatusFinished, std::memory_order_release);
        // The last entry moves into this slot and is looked at in the next frame.
        entry = std::move(s_workers[s_workerCount - 1]);
        s_workers[s_workerCount - 1] = WorkerEntry{};
        --s_workerCount;
        if (s_workerCount == kHttpMaxWorkers - 1) StartWaiting();
    }
}

bool HTTP_CrackUrl(const char* url, HttpUrlParts* parts, std::string* error) {
    Curl_Address address;
    std::string fault;
    if (!Curl_CanonicalizeUrl(url, &address, &fault)) {
        // The text the request layer keeps for the fault is never empty.
        if (error != nullptr) *error = fault.empty() ? "the address cannot be read" : fault;
        return false;
    }
    parts->url = std::move(address.url);
    parts->port = address.port;
    parts->secure = address.scheme == "https" || address.port == kHttpsPort;
    return true;
}

void HTTP_SetUsed() { s_httpUsed = true; }

std::string HTTP_UrlForLog(const char* url) {
    if (url == nullptr) return {};
    std::string text(url);
    const size_t cut = text.find_first_of("?#");
    if (cut != std::string::npos) text.erase(cut);
    // User-info sits between the scheme's "//" and the last '@' before the path.
    const size_t scheme = text.find("://");
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t pathStart = text.find('/', hostStart);
    const size_t at = text.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
    if (at != std::string::npos && at >= hostStart && (pathStart == std::string::npos || at < pathStart))
        text.erase(hostStart, at + 1 - hostStart);
    return text;
}

void HTTP_SetNoProxy(const char* hosts) {
    s_hasNoProxy = hosts != nullptr;
    s_noProxy = hosts != nullptr ? hosts : "";
}

void HTTP_Shutdown() {
    for (int32_t i = 0; i < s_workerCount; ++i) s_workers[i].thread->RequestStop();
    for (int32_t i = 0; i < s_workerCount; ++i) {
        s_workers[i].thread->Join();
        s_workers[i] = WorkerEntry{};
    }
    s_workerCount = 0;
}

int32_t HTTP_WorkerCount() { return s_workerCount; }
