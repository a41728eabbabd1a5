// Pending asynchronous requests: work that finishes outside the script's own call (a download on
// a worker thread, a dialog answered later, a buffer save done in the next frame) is a node in one
// global list. Sound, Steam, input, extensions, HTTP and the dialogs post to it, so it sits below
// them all and calls nothing above it: posting links a node and returns. Delivering is the world's
// frame step: each step the runner's asynchronous pass (Runner/AsyncPass.h) delivers every
// finished node as an asynchronous event (type other, subtype 60 and up) while async_load
// (g_AsyncLoadMap) names the node's result map.
//
// Locking: node creation and the pass hold DsMutex while they link, unlink and walk; the pass
// holds it for the whole walk, event code included (the lock is re-entrant, so ds_* built-ins
// called by the events still work, and a worker posting a result waits for the pass to end).
// Worker threads change only their own node's status and data; the status word is the hand-off.
#pragma once
#include <atomic>
#include <cstdint>

// Asynchronous event numbers (subtypes of the other event).
enum AsyncEventNumber : int32_t {
    kAsyncImageLoaded = 60,
    kAsyncHttp = 62,
    kAsyncDialog = 63,
    kAsyncInAppPurchase = 66,
    kAsyncCloud = 67,
    kAsyncNetworking = 68,
    kAsyncSteam = 69,
    kAsyncSaveLoad = 72,
    kAsyncAudioRecording = 73,
    kAsyncAudioPlayback = 74,
    kAsyncSystem = 75,
};

// Numbers below this fire nothing (the node is still consumed).
constexpr int32_t kAsyncFirstEvent = 60;

// Node status words.
enum AsyncStatus : int32_t {
    kAsyncStatusCreated = 1,
    kAsyncStatusInProgress = 3,  // a body is arriving: a progress event every pass
    kAsyncStatusFinished = 7,    // the next pass delivers it
    kAsyncStatusHttpWaiting = 8,  // 8 to 10: requests waiting for a worker thread
};

class HTTP_REQ_CONTEXT;

// Returns the event number and stores the index of the result map (or -1) through outMap.
using AsyncResultHandler = int32_t (*)(HTTP_REQ_CONTEXT* node, void* userData, int32_t* outMap);
using AsyncCleanup = void (*)(HTTP_REQ_CONTEXT* node);
using AsyncProcess = void (*)(HTTP_REQ_CONTEXT* node);

class HTTP_REQ_CONTEXT {
public:
    // Links the node into PendingRequests under DsMutex: at the tail when appendAtTail is set and
    // the list has nodes, else at the head. capacity > 0 gives a data block filled with 0xFF.
    HTTP_REQ_CONTEXT(const char* url, int32_t capacity, AsyncResultHandler resultHandler, AsyncCleanup cleanup,
                     void* userData, bool appendAtTail);
    // Frees the data block, the url and the header map. Does not unlink: the pass unlinks first.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    // Adds every "key: value" line of a response header text to the header map (the first value
    // of a repeated key stays). The text is split in place; null does nothing.
    void ParseResponseHeaders(char* text);

    HTTP_REQ_CONTEXT* next = nullptr;
    bool active = true;
    std::atomic<int32_t> status{kAsyncStatusCreated};
    AsyncResultHandler resultHandler = nullptr;
    AsyncCleanup cleanup = nullptr;
    AsyncProcess process = nullptr;
    void* userData = nullptr;
    char* url = nullptr;
    int32_t id = 0;
    int32_t httpStatus = 200;
    int32_t headerMap = -1;
    uint64_t headerStamp = 0;  // a result names the map: a script may destroy it and reuse its slot
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    int32_t dataSize = 0;
    int32_t contentLength = -1;
};

// The id the next node will take. Hold DsMutex across this and the node's creation to be sure
// that no other thread's node takes it first.
int32_t Async_NextRequestId();

// The head of the list (guarded by DsMutex).
extern HTTP_REQ_CONTEXT* PendingRequests;

// async_load: the map of the asynchronous event being run, -1 outside one. The asynchronous pass
// and the networking events set it around the events they perform.
extern int32_t g_AsyncLoadMap;

// What a posted event carries.
struct ASYNC_EVENT_DATA {
    int32_t mapIndex;
    int32_t eventNumber;
    int32_t bufferIndex;  // -1 none; deleted by its poster's clean-up (Async_PostEventWithBuffer)
};

// Queues an already finished event at the tail; the next pass delivers it and destroys the map.
// Safe from any thread: the node is linked and finished in one hold of DsMutex, so events posted
// from several threads are delivered in posting order. From a worker thread the returned node
// must not be touched (the pass may already have deleted it).
HTTP_REQ_CONTEXT* Async_PostEvent(int32_t mapIndex, int32_t eventNumber);
// The same with a clean-up of the poster's, which calls Async_PostedEventCleanup and frees what
// else the event carried (Async_PostEventWithBuffer, Buffer/BufferAsync.h, deletes its buffer).
HTTP_REQ_CONTEXT* Async_PostEventWithCleanup(int32_t mapIndex, int32_t bufferIndex, int32_t eventNumber,
                                             AsyncCleanup cleanup);
int32_t Async_PostedEventHandler(HTTP_REQ_CONTEXT* node, void* data, int32_t* outMap);
// Destroys the event's map and its record.
void Async_PostedEventCleanup(HTTP_REQ_CONTEXT* node);

// The progress map of a request whose body is arriving; returns 62.
int32_t HTTP_BuildProgressMap(HTTP_REQ_CONTEXT* node, void* data, int32_t* outMap);

// Empties the list without delivering: each node's clean-up runs and the node is deleted, so a
// restarted game starts with an empty list. Producers with worker threads stop them first.
void Async_DiscardPending();
// Nodes in the list (tests and diagnostics).
int32_t Async_PendingCount();

// Takes an id from the counter that numbers the nodes, for a request whose answer is posted
// later as an event of its own (the counter advances, so no node gets the same id).
int32_t Async_TakeRequestId();
// The node of an id, or null. The caller holds DsMutex.
HTTP_REQ_CONTEXT* Async_FindPending(int32_t id);
