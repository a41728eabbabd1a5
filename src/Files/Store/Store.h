// The in-app purchase layer's state: the store's status, the product and purchase tables, the
// requests waiting for the store and the store's reports waiting for the event step.
//
// Requests and reports are ds_maps made here and entered in the map table only when a report is
// delivered. Those that wait do so as pointer values in two ds_queues, reached by index (made on
// first use, and again when a script destroyed one). This platform's store has no shop: activating it reports the status -1 (store
// unavailable), and every later request is then ignored while the tables stay the script's.
//
// Locks: "DsMutex" first, then "comsiapevents" (which guards the report queue) inside it, in the
// event step and in the activation alike.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Files/Store/IAPProduct.h"
#include "Files/Variable/RValue.h"

class CDS_Map;

enum : int32_t {
    kStoreNeverActivated = -2,
    kStoreActivating = 0,
    kStoreUnavailable = -1,
};
// The asynchronous event the store's reports are delivered as.
constexpr int32_t kStoreEventNumber = 66;

// Request "type" values.
enum : int32_t {
    kStoreRequestActivate = 0,
    kStoreRequestPurchase = 1,
    kStoreRequestConsume = 2,
    kStoreRequestDetails = 3,
    kStoreRequestRestore = 4,
};

int32_t Store_GetState();

// The tables. A slot may be empty (null), and a product without an id counts as missing.
std::vector<IAPProduct*>& Store_Products();
std::vector<IAPPurchase*>& Store_Purchases();
// The named product of a slot, null for an empty slot, an unnamed product or an index outside.
IAPProduct* Store_Product(int32_t index);
IAPPurchase* Store_Purchase(int32_t index);

// Lookups. A product argument: a real (kind word exactly 0) is its index when that names a
// product; a string is compared exactly with each product's id in table order. Any other kind
// finds nothing. -1 when none.
int32_t IAP_FindProduct(const RValue* argument);
// A real gives its 32-bit value (the caller checks the range); a string is compared with each
// purchase's order id. Any other kind gives -1.
int32_t IAP_FindPurchase(const RValue* argument);
// The first purchase of that product id in the purchased state (0), else -1.
int32_t IAP_FindPurchasedProduct(const char* productId);
// The first empty purchase slot, or a new one at the end, holding a fresh purchase.
int32_t IAP_NewPurchase();

// One key of a request or report map: the text when not null, else the number.
struct IAPPair {
    const char* key;
    double number;
    const char* text;
};
// A new map of the pairs, not in the map table.
CDS_Map* IAP_MapFromPairs(std::initializer_list<IAPPair> pairs);

// Hands a request map to the store, which takes it: executed, deferred while an activation is
// under way ("BILLING: Request deferred, store isn't available right now"), or ignored and freed
// ("BILLING: Request ignored; Store is not available").
void IAP_Submit(CDS_Map* request);
// The store back end's report of its status, from any thread.
void IAP_PostStatusEvent(int32_t status);
// The event step, once per frame in the asynchronous pass: every queued report in order becomes
// async_load and iap_data for event 66 on every instance that has it, then is destroyed. A
// status report other than 0 makes the store unavailable.
void IAP_ProcessEvents();
// This platform's store back end: no shop, so it reports -1.
void Store_Activate();

// Everything back to before the first activation: tables, queues and state (tests).
void Store_Reset();
