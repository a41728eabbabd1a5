/*
 * Converts product and purchase records to and from script ds_maps, going through the map handlers
 * for each access. Reading takes only values of the expected kind and leaves the other fields
 * untouched, while writing clears the map before filling it. Looked-up values are held by a small
 * owner that releases them at the end of its scope.
 */
#include "Files/Store/IAPProduct.h"

#include <cstdio>

#include "Files/Function/Function_DataStructures.h"
#include "Files/Variable/RValueString.h"

namespace {

// Ample for "%.2f": the largest double prints 309 digits, plus sign, point, two decimals and the
// terminator, 314 bytes in all.
constexpr size_t kPriceTextBytes = 512;

// The map's value of a key, owned by the caller.
struct FoundValue {
    RValue value;
    FoundValue(int32_t map, const char* key) { DsMap_FindValueViaHandler(map, key, &value); }
    ~FoundValue() { RValue_Release(&value); }
    // A copy would release the same value twice.
    FoundValue(const FoundValue&) = delete;
    FoundValue& operator=(const FoundValue&) = delete;
    bool IsString() const { return value.Kind() == VALUE_STRING; }
    std::string Text() const {
        const char* text = RValue_GetStringText(&value);
        return text != nullptr ? text : "";
    }
};

void TakeString(int32_t map, const char* key, std::optional<std::string>& field) {
    const FoundValue found(map, key);
    // A missing key or another kind keeps what the field held before.
    if (found.IsString()) field = found.Text();
}

void AddIfPresent(int32_t map, const char* key, const std::optional<std::string>& field) {
    if (field) DsMap_AddStringViaHandler(map, key, field->c_str());
}

}  // namespace

void IAPProduct::FromMap(int32_t map) {
    TakeString(map, "id", id);
    TakeString(map, "title", title);
    TakeString(map, "description", description);
    {
        const FoundValue found(map, "price");
        if (found.value.Kind() == VALUE_REAL) {
            char text[kPriceTextBytes];
            // A number becomes text with two decimals, so 1.5 is kept as "1.50".
            std::snprintf(text, sizeof text, "%.2f", found.value.real);
            price = text;
        } else if (found.IsString()) {
            price = found.Text();
        }
    }
    const FoundValue found(map, "type");
    // A "type" that isn't a string, such as a number, also falls through to "itemType". ToMap
    // writes either one back as "type".
    if (found.IsString())
        type = found.Text();
    else
        TakeString(map, "itemType", type);
}

void IAPProduct::ToMap(int32_t map) const {
    DsMap_ClearViaHandler(map);
    DsMap_AddStringViaHandler(map, "id", id ? id->c_str() : "");
    AddIfPresent(map, "title", title);
    AddIfPresent(map, "description", description);
    AddIfPresent(map, "price", price);
    AddIfPresent(map, "type", type);
    DsMap_AddRealViaHandler(map, "verified", verified ? 1.0 : 0.0);
}

void IAPPurchase::ToMap(int32_t map) const {
    DsMap_ClearViaHandler(map);
    const struct {
        const char* key;
        // References avoid copying the texts; they stay valid because the table lives only within
        // this call.
        const std::optional<std::string>& text;
    } texts[] = {{"product", productId}, {"order", orderId}, {"receipt", receipt}, {"payload", payload}, {"token", token}};
    for (const auto& t : texts) DsMap_AddStringViaHandler(map, t.key, t.text ? t.text->c_str() : "");
    DsMap_AddRealViaHandler(map, "status", purchaseState);
    DsMap_AddRealViaHandler(map, "time", purchaseTime);
    DsMap_AddRealViaHandler(map, "response", response);
}
