/*
 * Keeps the global list of pending requests and builds, posts and discards its nodes. Posting an
 * event wraps a map index and event number in a record, links a node that owns it and marks the
 * node finished. Whoever delivers the node calls its result handler to get the event number and
 * map, then its clean-up to free the record. The list and the id counter are shared between
 * threads under DsMutex, which is re-entrant, so these functions may nest their locks.
 */
#include "Files/Services/AsyncRequests.h"

#include <cstring>

#include "Files/Support/DsMap.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

HTTP_REQ_CONTEXT* PendingRequests = nullptr;
int32_t g_AsyncLoadMap = -1;

namespace {

constexpr uint8_t kFreshDataByte = 0xFF;
// A pair whose value is the real: the variadic builder reads a const char* there.
constexpr const char* kNoText = nullptr;

// Every node takes the next id, whichever thread makes it (nodes are made under DsMutex).
int32_t g_NextRequestId = 0;

// Destroys the map of an index quietly (it may be gone already). The caller holds DsMutex.
void DestroyMapIfPresent(int32_t index) {
    if (index >= 0) g_DsMaps.Free(index);
}

// Whether a separator of header lines.
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* urlText, int32_t dataCapacity, AsyncResultHandler handler,
                                   AsyncCleanup cleanupFunction, void* user, bool appendAtTail) {
    // Held to the end of the constructor, because the node is linked before its handler, url, id
    // and header map are set; a walker must not meet it in between.
    CDsScopedLock lock;
    if (dataCapacity > 0) {
        data = static_cast<uint8_t*>(MM_ALLOC(static_cast<uint32_t>(dataCapacity), false));
        if (data != nullptr) std::memset(data, kFreshDataByte, static_cast<size_t>(dataCapacity));
    }
    capacity = dataCapacity;
    if (appendAtTail && PendingRequests != nullptr) {
        HTTP_REQ_CONTEXT* tail = PendingRequests;
        while (tail->next != nullptr) tail = tail->next;
        tail->next = this;
    } else {
        // Also taken for a tail request on an empty list, where head and tail are the same place
        // and next becomes null.
        next = PendingRequests;
        PendingRequests = this;
    }
    resultHandler = handler;
    cleanup = cleanupFunction;
    userData = user;
    url = urlText != nullptr ? VM_StrDup(urlText) : nullptr;
    id = g_NextRequestId++;
    CDS_Map* headers = MM_New<CDS_Map>(__FILE__, __LINE__);
    if (headers != nullptr) {
        headerMap = DsMap_Register(headers);
        if (headerMap < 0)
            MM_Delete(headers);
        else
            headerStamp = headers->Stamp();
    }
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    MemoryManager::Free(data);
    MemoryManager::Free(url);
    if (headerMap != -1) {
        // The stamp ties the index to this node's own map, so a different map that has since taken
        // the slot is left alone.
        DsMap_DestroyIfStamped(headerMap, headerStamp);
        headerMap = -1;
    }
}

void HTTP_REQ_CONTEXT::ParseResponseHeaders(char* text) {
    if (text == nullptr) return;
    CDsScopedLock lock;
    CDS_Map* headers = g_DsMaps.Get(headerMap);
    char* cursor = text;
    while (*cursor != '\0') {
        while (IsLineBreak(*cursor)) ++cursor;
        if (*cursor == '\0') break;
        char* line = cursor;
        while (*cursor != '\0' && !IsLineBreak(*cursor)) ++cursor;
        // Ends the line in place and steps past the break. At the end of the text the cursor stays
        // on the terminator, which stops the outer loop.
        if (*cursor != '\0') *cursor++ = '\0';
        // Splits at the first colon and space: "Location: a: b" gives key "Location" and value "a:
        // b". A status line such as "HTTP/1.1 200 OK" has no separator and is skipped.
        char* separator = std::strstr(line, ": ");
        if (separator == nullptr || headers == nullptr) continue;
        *separator = '\0';
        RValue key{};
        RValue value{};
        RValue_SetString(&key, line);
        RValue_SetString(&value, separator + 2);
        headers->Add(&key, &value);
        RValue_Release(&key);
        RValue_Release(&value);
    }
}

int32_t Async_NextRequestId() {
    CDsScopedLock lock;
    return g_NextRequestId;
}

HTTP_REQ_CONTEXT* Async_PostEvent(int32_t mapIndex, int32_t eventNumber) {
    return Async_PostEventWithCleanup(mapIndex, -1, eventNumber, Async_PostedEventCleanup);
}

HTTP_REQ_CONTEXT* Async_PostEventWithCleanup(int32_t mapIndex, int32_t bufferIndex, int32_t eventNumber,
                                             AsyncCleanup cleanup) {
    // One hold for linking and finishing, so that no pass sees the node half posted.
    CDsScopedLock lock;
    auto* record = MM_New<ASYNC_EVENT_DATA>(__FILE__, __LINE__, ASYNC_EVENT_DATA{mapIndex, eventNumber, bufferIndex});
    auto* node = MM_New<HTTP_REQ_CONTEXT>(__FILE__, __LINE__, nullptr, 0, Async_PostedEventHandler, cleanup, record, true);
    if (node == nullptr) {
        // No node took the record over, so it is freed here.
        MM_Delete(record);
        return nullptr;
    }
    // Release order makes the node's earlier writes visible to a thread that reads this status
    // with acquire.
    node->status.store(kAsyncStatusFinished, std::memory_order_release);
    return node;
}

int32_t Async_PostedEventHandler(HTTP_REQ_CONTEXT*, void* data, int32_t* outMap) {
    auto* record = static_cast<ASYNC_EVENT_DATA*>(data);
    // Without a record the answer is -1, below kAsyncFirstEvent, so nothing fires.
    if (record == nullptr) return -1;
    *outMap = record->mapIndex;
    // Handed to the pass, which destroys it while its slot still holds it; the clean-up after the
    // event must not destroy by index a map the event made in that slot.
    record->mapIndex = -1;
    return record->eventNumber;
}

// After delivery the record's map index is -1 and only the record is freed. An event discarded
// undelivered still has its index, so its map is destroyed here. Clearing userData makes a second
// call harmless.
void Async_PostedEventCleanup(HTTP_REQ_CONTEXT* node) {
    auto* record = static_cast<ASYNC_EVENT_DATA*>(node->userData);
    if (record == nullptr) return;
    {
        CDsScopedLock lock;
        DestroyMapIfPresent(record->mapIndex);
    }
    MM_Delete(record);
    node->userData = nullptr;
}

// Each pair passes a key, a real and a text. The casts matter because variadic arguments are not
// converted: an int32_t would be misread as a double.
int32_t HTTP_BuildProgressMap(HTTP_REQ_CONTEXT* node, void*, int32_t* outMap) {
    *outMap = DsMap_CreateFromPairs(5, "id", static_cast<double>(node->id), kNoText, "status", 1.0, kNoText, "url", 0.0,
                                    node->url, "contentLength", static_cast<double>(node->contentLength), kNoText,
                                    "sizeDownloaded", static_cast<double>(node->dataSize), kNoText);
    return kAsyncHttp;
}

void Async_DiscardPending() {
    CDsScopedLock lock;
    // The head is read afresh each turn and unlinked before its clean-up, so nodes a clean-up adds
    // are discarded too. The clean-up precedes the delete because it reads the node.
    while (HTTP_REQ_CONTEXT* node = PendingRequests) {
        PendingRequests = node->next;
        node->next = nullptr;
        if (node->cleanup != nullptr) node->cleanup(node);
        MM_Delete(node);
    }
}

int32_t Async_PendingCount() {
    CDsScopedLock lock;
    int32_t count = 0;
    for (const HTTP_REQ_CONTEXT* node = PendingRequests; node != nullptr; node = node->next) ++count;
    return count;
}

int32_t Async_TakeRequestId() {
    CDsScopedLock lock;
    // With the counter at 7 this returns 7 and the next node gets 8; Async_NextRequestId would
    // leave it at 7.
    return g_NextRequestId++;
}

// Takes no lock itself, since the returned node could be deleted as soon as a lock taken here
// ended.
HTTP_REQ_CONTEXT* Async_FindPending(int32_t id) {
    for (HTTP_REQ_CONTEXT* node = PendingRequests; node != nullptr; node = node->next)
        if (node->id == id) return node;
    return nullptr;
}
