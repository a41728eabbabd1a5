#include "Files/Store/Store.h"

#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "Files/Object/Event.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsQueue.h"
#include "Files/Variable/InstanceVariables.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

namespace {

struct StoreState {
    int32_t state = kStoreNeverActivated;
    std::vector<IAPProduct*> products;
    std::vector<IAPPurchase*> purchases;
    // ds_queue indices (-1 until first used) of pointer values naming request and report maps.
    int32_t deferredQueue = -1;
    int32_t eventQueue = -1;  // guarded by EventMutex
    // The maps waiting in the queues, which the store owns. The queues live in the scripts'
    // table, so a value taken out of one counts only when it names a map of this set.
    std::unordered_set<CDS_Map*> queued;  // guarded by EventMutex
};
StoreState s_store;

// Made once for the process: registration runs again on every restart pass.
Mutex& EventMutex() {
    static Mutex mutex("comsiapevents");
    return mutex;
}

int32_t RequestType(CDS_Map* request) {
    const DsMapEntry* entry = request->Find("type");
    return entry != nullptr && entry->value.Kind() == VALUE_REAL ? static_cast<int32_t>(entry->value.real) : -1;
}

// Appends a map to a queue, making the queue first when it has none yet (or a script destroyed
// it). Under EventMutex.
void Enqueue(int32_t& queue, CDS_Map* map) {
    if (queue < 0 || Ds_Exists(queue, ds_type_queue) == 0) queue = DsQueue_Create();
    if (queue < 0) {
        MM_Delete(map);
        return;
    }
    s_store.queued.insert(map);
    DsQueue_EnqueueRealsOrPointers(queue, 1, 0.0, static_cast<void*>(map));
}

// Takes every map out of a queue in order and clears it. Under EventMutex.
std::vector<CDS_Map*> TakeAll(int32_t queue) {
    std::vector<CDS_Map*> maps;
    if (queue < 0 || Ds_Exists(queue, ds_type_queue) == 0) return maps;
    for (int32_t n = DsQueue_Size(queue); n > 0; --n) {
        RValue taken = RValue_MakeReal(0.0);
        DsQueue_Dequeue(queue, &taken);
        auto* map = taken.Kind() == VALUE_PTR ? static_cast<CDS_Map*>(taken.ptr) : nullptr;
        if (map != nullptr && s_store.queued.erase(map) != 0) maps.push_back(map);
        RValue_Release(&taken);
    }
    DsQueue_Clear(queue);
    return maps;
}

void Defer(CDS_Map* request) {
    RunnerConsole->Output("BILLING: Request deferred, store isn't available right now\n");
    MutexGuard guard(EventMutex());
    Enqueue(s_store.deferredQueue, request);
}

void ExecuteActivation(CDS_Map* request) {
    CDsScopedLock lock;
    s_store.state = kStoreActivating;
    Store_Activate();
    MM_Delete(request);
}

// A real argument's 32-bit value; -1 when it has none (NaN, or outside the range).
int32_t IndexOfReal(double real) {
    return real >= INT32_MIN && real <= INT32_MAX ? static_cast<int32_t>(real) : -1;
}

void FreeQueue(int32_t& queue) {
    for (CDS_Map* map : TakeAll(queue)) MM_Delete(map);
    if (queue >= 0 && Ds_Exists(queue, ds_type_queue) != 0) g_DsQueues.Free(queue);
    queue = -1;
}

}  // namespace

int32_t Store_GetState() { return s_store.state; }

std::vector<IAPProduct*>& Store_Products() { return s_store.products; }
std::vector<IAPPurchase*>& Store_Purchases() { return s_store.purchases; }

IAPProduct* Store_Product(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_store.products.size()) return nullptr;
    IAPProduct* product = s_store.products[static_cast<size_t>(index)];
    return product != nullptr && product->Named() ? product : nullptr;
}

IAPPurchase* Store_Purchase(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_store.purchases.size()) return nullptr;
    return s_store.purchases[static_cast<size_t>(index)];
}

int32_t IAP_FindProduct(const RValue* argument) {
    if (argument->kind == VALUE_REAL) {
        const int32_t index = IndexOfReal(argument->real);
        return Store_Product(index) != nullptr ? index : -1;
    }
    if (argument->kind != VALUE_STRING) return -1;
    const char* text = RValue_GetStringText(argument);
    for (size_t i = 0; i < s_store.products.size(); ++i) {
        const IAPProduct* product = Store_Product(static_cast<int32_t>(i));
        if (product != nullptr && text != nullptr && *product->id == text) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t IAP_FindPurchase(const RValue* argument) {
    if (argument->kind == VALUE_REAL) return IndexOfReal(argument->real);
    if (argument->kind != VALUE_STRING) return -1;
    const char* text = RValue_GetStringText(argument);
    for (size_t i = 0; i < s_store.purchases.size(); ++i) {
        const IAPPurchase* purchase = s_store.purchases[i];
        if (purchase != nullptr && purchase->orderId && text != nullptr && *purchase->orderId == text)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t IAP_FindPurchasedProduct(const char* productId) {
    if (productId == nullptr) return -1;
    for (size_t i = 0; i < s_store.purchases.size(); ++i) {
        const IAPPurchase* purchase = s_store.purchases[i];
        if (purchase != nullptr && purchase->productId && *purchase->productId == productId &&
            purchase->purchaseState == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t IAP_NewPurchase() {
    std::vector<IAPPurchase*>& purchases = s_store.purchases;
    size_t slot = 0;
    while (slot < purchases.size() && purchases[slot] != nullptr) ++slot;
    if (slot == purchases.size()) purchases.push_back(nullptr);
    purchases[slot] = new IAPPurchase();
    return static_cast<int32_t>(slot);
}

CDS_Map* IAP_MapFromPairs(std::initializer_list<IAPPair> pairs) {
    auto* map = new CDS_Map();
    for (const IAPPair& pair : pairs) map->AddRealOrString(pair.key, pair.number, pair.text);
    return map;
}

void IAP_Submit(CDS_Map* request) {
    if (request == nullptr) return;
    const bool activate = RequestType(request) == kStoreRequestActivate;
    if (s_store.state == kStoreActivating) {
        Defer(request);
    } else if (activate) {
        ExecuteActivation(request);
    } else {
        RunnerConsole->Output("BILLING: Request ignored; Store is not available\n");
        MM_Delete(request);
    }
}

void IAP_PostStatusEvent(int32_t status) {
    CDS_Map* report = IAP_MapFromPairs({{"type", 0.0, nullptr}, {"status", static_cast<double>(status), nullptr}});
    CDsScopedLock lock;
    MutexGuard guard(EventMutex());
    Enqueue(s_store.eventQueue, report);
}

void IAP_ProcessEvents() {
    CDsScopedLock lock;
    std::vector<CDS_Map*> reports;
    {
        MutexGuard guard(EventMutex());
        reports = TakeAll(s_store.eventQueue);
    }
    for (CDS_Map* report : reports) {
        const int32_t index = DsMap_Register(report);
        if (index < 0) {
            MM_Delete(report);
            continue;
        }
        if (RequestType(report) == 0) {
            DsMapEntry* status = report->Find("status");
            if (status != nullptr && RValue_ToReal(&status->value) != 0.0) s_store.state = kStoreUnavailable;
        }
        const uint64_t stamp = report->Stamp();
        g_AsyncLoadMap = index;
        g_IapDataMap = index;
        // Through the event gate, unlike the other asynchronous events: once an event has asked
        // for a room change, only the instances that survive it hear the rest.
        Event_PerformListed(kEventOther, kStoreEventNumber, true);
        // The map belongs to the step whatever the event did with it, unless the event destroyed it
        // and made a map of its own in the slot.
        DsMap_DestroyIfStamped(index, stamp);
        g_AsyncLoadMap = -1;
        g_IapDataMap = -1;
    }
}

void Store_Activate() { IAP_PostStatusEvent(kStoreUnavailable); }

void Store_Reset() {
    CDsScopedLock lock;
    for (IAPProduct* product : s_store.products) delete product;
    for (IAPPurchase* purchase : s_store.purchases) delete purchase;
    {
        MutexGuard guard(EventMutex());
        FreeQueue(s_store.deferredQueue);
        FreeQueue(s_store.eventQueue);
        // Maps whose queue a script destroyed or emptied.
        for (CDS_Map* map : s_store.queued) MM_Delete(map);
    }
    s_store = StoreState{};
}
