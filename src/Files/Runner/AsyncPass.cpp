#include "Files/Runner/AsyncPass.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "Files/Function/Function_OtherTargets.h"
#include "Files/Networking/HTTP.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Run/PlatformServices.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Store/Store.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/InstanceVariables.h"
#include "Platform/MemoryManager.h"

namespace {

AsyncEventRunner g_EventRunner = Event_PerformAsync;

// Which asynchronous numbers the pass's event runner runs, by number - 60.
constexpr bool kRunsFromPass[] = {
    true,   // 60 image loaded
    true,   // 61
    true,   // 62 HTTP
    true,   // 63 dialog
    true,   // 64
    false,  // 65
    false,  // 66 in-app purchase: its own loop
    true,   // 67 cloud
    false,  // 68 networking: fired while the sockets are polled
    true,   // 69 Steam
    true,   // 70
    true,   // 71
    true,   // 72 save and load
    true,   // 73 audio recording
    true,   // 74 audio playback
    true,   // 75 system event
};
constexpr int32_t kLastAsyncEvent = kAsyncFirstEvent + static_cast<int32_t>(std::size(kRunsFromPass)) - 1;

bool RunsFromPass(int32_t number) {
    return number >= kAsyncFirstEvent && number <= kLastAsyncEvent && kRunsFromPass[number - kAsyncFirstEvent];
}

void Unlink(HTTP_REQ_CONTEXT* node, HTTP_REQ_CONTEXT* previous) {
    if (previous == nullptr)
        PendingRequests = node->next;
    else
        previous->next = node->next;
    node->next = nullptr;
}

// Publishes the map a handler names as async_load for the event, then destroys it: the map
// belongs to the pass whatever the event did with it, but only while its slot still holds it (the
// event may have destroyed it and made a map of its own there).
template <class Handler>
void DeliverWith(Handler&& handler) {
    g_AsyncLoadMap = -1;
    const int32_t number = handler(&g_AsyncLoadMap);
    const int32_t map = g_AsyncLoadMap;
    const uint64_t stamp = DsMap_Stamp(map);
    if (number >= kAsyncFirstEvent) g_EventRunner(number);
    DsMap_DestroyIfStamped(map, stamp);
    g_AsyncLoadMap = -1;
}

void DeliverProgress(HTTP_REQ_CONTEXT* node) {
    DeliverWith([node](int32_t* out) { return HTTP_BuildProgressMap(node, node->userData, out); });
}

void DeliverFinished(HTTP_REQ_CONTEXT* node) {
    if (node->resultHandler != nullptr)
        DeliverWith([node](int32_t* out) { return node->resultHandler(node, node->userData, out); });
    g_AsyncLoadMap = -1;
    if (node->cleanup != nullptr) node->cleanup(node);
    MM_Delete(node);
}

// One walk from the head. Returns true when a node was delivered (the caller walks again from
// the head, so nodes before it get their process functions run once more). Nodes whose id is
// firstNew or above were made by the events this pass fired: they wait for the next pass, as
// instances made by those events do. Otherwise a request that finishes at once (a buffer save, a
// posted event) made by the event of the one before it would be delivered in the same pass, and
// an event that always makes another would never let the frame end.
//
// A request still downloading raises its progress event once per pass: progressed holds the ids
// that have had theirs, so the walks that follow a delivery pass them over.
bool WalkOnce(int32_t firstNew, std::vector<int32_t>& progressed) {
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* node = PendingRequests; node != nullptr;) {
        HTTP_REQ_CONTEXT* following = node->next;
        if (!node->active || node->id >= firstNew) {
            previous = node;
            node = following;
            continue;
        }
        if (node->process != nullptr) node->process(node);
        const int32_t status = node->status.load(std::memory_order_acquire);
        if (status == kAsyncStatusInProgress && node->resultHandler != nullptr) {
            if (std::find(progressed.begin(), progressed.end(), node->id) == progressed.end()) {
                progressed.push_back(node->id);
                DeliverProgress(node);
            }
        } else if (status == kAsyncStatusFinished) {
            Unlink(node, previous);
            DeliverFinished(node);
            return true;
        }
        previous = node;
        node = following;
    }
    return false;
}

}  // namespace

void HandleAsync() {
    // The store's and the push module's reports, then the script calls other threads queued,
    // before the walk.
    IAP_ProcessEvents();
    Push_ProcessEvents();
    RunQueuedScriptCallbacks();
    HTTP_ReapThreads();
    CDsScopedLock lock;
    const int32_t firstNew = Async_NextRequestId();
    std::vector<int32_t> progressed;
    while (WalkOnce(firstNew, progressed)) {}
}

void Event_PerformAsync(int32_t number) {
    if (RunsFromPass(number)) Event_PerformListed(kEventOther, number);
}

AsyncEventRunner Async_SetEventRunner(AsyncEventRunner runner) {
    const AsyncEventRunner previous = g_EventRunner;
    g_EventRunner = runner != nullptr ? runner : Event_PerformAsync;
    return previous;
}
