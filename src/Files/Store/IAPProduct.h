// The in-app purchase records: the products a game offers (described by the script when it
// activates the store) and the purchases it asked for, with their conversions to and from script
// ds_maps. An absent text field is empty (std::nullopt), never an empty string.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct IAPProduct {
    std::optional<std::string> id, title, description, price, type;
    bool verified = false;  // nothing on this platform verifies a product

    // Fills the fields from a script map, key by key through ds_map_find_value: "id", "title",
    // "description" from strings; "price" from a number ("%.2f") or a string; "type" from a
    // string, else "itemType". Other keys and kinds are ignored.
    void FromMap(int32_t map);
    // Empties the map, then adds "id" (always), "title", "description", "price", "type" (when
    // present) and "verified" (1 or 0).
    void ToMap(int32_t map) const;
    // A product without an id cannot be named: it counts as missing everywhere.
    bool Named() const { return id.has_value(); }
};

struct IAPPurchase {
    std::optional<std::string> orderId, productId, receipt, token, payload;
    int32_t response = 0;
    int32_t purchaseTime = 0;
    int32_t purchaseState = 0;  // 0: purchased

    // Empties the map, then adds "product", "order", "receipt", "payload", "token" (absent texts as
    // empty strings), "status", "time" and "response".
    void ToMap(int32_t map) const;
};
