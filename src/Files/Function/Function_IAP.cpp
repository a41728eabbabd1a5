// The iap_ built-ins: the product list the store is activated with, purchases, consumption,
// product and purchase details, restoration and the store's status. Requests go to the store
// (Files/Store/Store.h); its reports arrive as asynchronous event 66.
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_DataStructures.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Json.h"
#include "Files/Store/Store.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kDsTypeList = 2;  // ds_exists's kind of a list

// The text form of a product argument for the error line: a number as the text form scripts see,
// a string as itself, anything else by its kind.
std::string ProductText(const RValue* argument) {
    if (argument->kind == VALUE_STRING) {
        const char* text = RValue_GetStringText(argument);
        return text != nullptr ? text : "";
    }
    if (argument->Kind() != VALUE_REAL) return std::string("<") + RValue_KindName(argument) + ">";
    char* start = nullptr;
    char* cursor = nullptr;
    int32_t capacity = 0;
    RValue_AppendText(cursor, start, capacity, argument);
    std::string text = start != nullptr ? start : "";
    MemoryManager::Free(start);
    return text;
}

void FreeProducts() {
    for (IAPProduct*& product : Store_Products()) {
        delete product;
        product = nullptr;
    }
}

// A number: a ds_list of product map indices. Every product goes; the table keeps its length
// (slots past the new list stay empty) and grows to the list's.
void ActivateFromList(int32_t list) {
    const int32_t count = DsList_SizeViaHandler(list);
    FreeProducts();
    std::vector<IAPProduct*>& products = Store_Products();
    if (count > static_cast<int32_t>(products.size())) products.resize(static_cast<size_t>(count), nullptr);
    for (int32_t i = 0; i < count; ++i) {
        RValue value;
        DsList_FindValueViaHandler(list, i, &value);
        const int32_t map = RValue_ToInt32(&value);
        RValue_Release(&value);
        if (map < 0) continue;
        auto* product = new IAPProduct();
        product->FromMap(map);
        products[static_cast<size_t>(i)] = product;
    }
}

// A string: JSON whose object maps product ids to product maps. Each key appends a product; a
// number value names the map that describes it: a nested object (the map json_decode makes for
// it) or the index of a map the script wrote into the text. Other values describe nothing.
void ActivateFromJson(RValue* result, CInstance* self, CInstance* other, RValue* args) {
    // Decoded into a value of its own: the map is destroyed below, so the built-in's result must
    // not name it (a later map would take its index).
    RValue decoded = RValue_MakeReal(-1.0);
    F_JsonDecode(&decoded, self, other, 1, args);
    const int32_t map = RValue_ToInt32(&decoded);
    RValue_Release(&decoded);
    (void)result;
    if (map < 0) return;
    {
        CDsScopedLock lock;
        if (const CDS_Map* entries = DsMap_Get(map)) {
            entries->ForEach([](const DsMapEntry& entry) {
                auto* product = new IAPProduct();
                if (entry.key.kind == VALUE_STRING) {
                    const char* key = RValue_GetStringText(&entry.key);
                    product->id = key != nullptr ? key : "";
                }
                if (Function_IsNumber(entry.value)) {
                    const int32_t described = ZVGetInt32(&entry.value, 0);
                    if (described >= 0) product->FromMap(described);
                }
                Store_Products().push_back(product);
            });
        }
    }
    DsMap_ClearViaHandler(map);
    DsMap_DestroyViaHandler(map);
}

void SubmitProductRequest(int32_t type, const IAPProduct& product) {
    IAP_Submit(IAP_MapFromPairs({{"type", static_cast<double>(type), nullptr}, {"product", 0.0, product.id->c_str()}}));
}

BUILTIN(F_IapActivate) {
    if (argc < 1) return;
    if (args[0].Kind() == VALUE_STRING)
        ActivateFromJson(result, self, other, args);
    else if (args[0].Kind() == VALUE_REAL)
        ActivateFromList(ZVGetInt32(args, 0));
    IAP_Submit(IAP_MapFromPairs({{"type", kStoreRequestActivate, nullptr}}));
}

BUILTIN(F_IapStatus) { RValue_SetReal(result, Store_GetState()); }

BUILTIN(F_IapAcquire) {
    RValue_SetReal(result, -1.0);
    if (argc < 1) return;
    const int32_t found = IAP_FindProduct(&args[0]);
    const IAPProduct* product = Store_Product(found);
    if (product == nullptr) {
        RunnerConsole->Output("BILLING(R): Error, product %s does not exist\n", ProductText(&args[0]).c_str());
        return;
    }
    const char* payload = argc >= 2 ? ZVGetString(args, 1) : "";
    const int32_t index = IAP_NewPurchase();
    Store_Purchase(index)->productId = *product->id;
    IAP_Submit(IAP_MapFromPairs({{"type", kStoreRequestPurchase, nullptr},
                                 {"product", 0.0, product->id->c_str()},
                                 {"payload", 0.0, payload != nullptr ? payload : ""},
                                 {"purchaseIndex", static_cast<double>(index), nullptr}}));
    RValue_SetReal(result, index);
}

BUILTIN(F_IapConsume) {
    if (argc < 1) return;
    const int32_t found = IAP_FindProduct(&args[0]);
    const IAPProduct* product = Store_Product(found);
    if (product == nullptr) {
        RunnerConsole->Output("BILLING(R): Error, product %d does not exist\n", found);
        return;
    }
    SubmitProductRequest(kStoreRequestConsume, *product);
}

BUILTIN(F_IapIsPurchased) {
    const bool purchased = argc >= 1 && args[0].Kind() == VALUE_STRING &&
                           IAP_FindPurchasedProduct(RValue_GetStringText(&args[0])) >= 0;
    RValue_SetReal(result, purchased ? 1.0 : 0.0);
}

BUILTIN(F_IapEnumerateProducts) {
    const int32_t list = ZVGetInt32(args, 0);
    if (Ds_Exists(list, kDsTypeList) == 0) {
        ErrorReport(kDsNoSuchIndex, false);
        return;
    }
    for (size_t i = 0; i < Store_Products().size(); ++i)
        if (const IAPProduct* product = Store_Product(static_cast<int32_t>(i)))
            DsList_AddString(list, product->id->c_str());
}

BUILTIN(F_IapRestoreAll) { IAP_Submit(IAP_MapFromPairs({{"type", kStoreRequestRestore, nullptr}})); }

BUILTIN(F_IapProductDetails) {
    RValue_SetReal(result, 0.0);
    IAPProduct* product = Store_Product(IAP_FindProduct(&args[0]));
    if (product == nullptr) return;
    if (!product->verified) SubmitProductRequest(kStoreRequestDetails, *product);
    product->ToMap(ZVGetInt32(args, 1));
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_IapPurchaseDetails) {
    RValue_SetReal(result, 0.0);
    const IAPPurchase* purchase = Store_Purchase(IAP_FindPurchase(&args[0]));
    if (purchase == nullptr) return;
    purchase->ToMap(ZVGetInt32(args, 1));
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_IapDeprecated) { ShowError("IAP routine has been deprecated", true); }

const BuiltinRow kIAPRows[] = {
    {"iap_activate", "products V", F_IapActivate, 1},
    {"iap_status", "-> real", F_IapStatus, 0},
    {"iap_acquire", "product V, [payload S] -> id", F_IapAcquire, 2, ArgCounts({1, 2})},
    {"iap_consume", "product V", F_IapConsume, 1},
    {"iap_is_purchased", "product id S -> bool", F_IapIsPurchased, 1},
    CheckedRow<F_IapEnumerateProducts, 1>("iap_enumerate_products", "list I"),
    {"iap_restore_all", "", F_IapRestoreAll, 0},
    CheckedRow<F_IapProductDetails, 2>("iap_product_details", "product V, map I -> bool"),
    CheckedRow<F_IapPurchaseDetails, 2>("iap_purchase_details", "purchase V, map I -> bool"),
    {"iap_store_status", "-> real", F_IapStatus, 0},
    {"iap_event_queue", "", F_IapDeprecated, 0},
    {"iap_product_status", "product V", F_IapDeprecated, 1},
    {"iap_is_downloaded", "product V", F_IapDeprecated, 1},
    {"iap_product_files", "product V, list V", F_IapDeprecated, 2},
    {"iap_files_purchased", "", F_IapDeprecated, 0},
};

}  // namespace

void InitIAPFunctions() { Code_AddFunctions(kIAPRows); }
