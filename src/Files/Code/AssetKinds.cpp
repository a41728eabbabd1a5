/*
 * Keeps one static row per asset kind, in enumerator order, so a kind casts straight to its row's
 * index; registration fills in the functions that name lookups then call.
 */
#include "Files/Code/AssetKinds.h"

namespace {

// Expands to 0 +1 +1 and so on, 11 for the present list.
constexpr int32_t kKindCount = 0
#define ASSET_KIND_ONE(kind, type) +1
    ASSET_KINDS(ASSET_KIND_ONE)
#undef ASSET_KIND_ONE
    ;

// Constant-initialised, so the tables' rows may be filled while other files are being initialised.
constinit AssetKindRow s_rows[kKindCount] = {
#define ASSET_KIND_ROW(kind, type) {AssetKind::kind, type, nullptr, nullptr, nullptr, nullptr},
    ASSET_KINDS(ASSET_KIND_ROW)
#undef ASSET_KIND_ROW
};

}  // namespace

bool AssetKind_Register(const AssetTable& table) {
    AssetKindRow& row = s_rows[static_cast<int32_t>(table.kind)];
    // The row's kind and type stay as listed; registering a kind again replaces its functions.
    row.count = table.count;
    row.exists = table.exists;
    row.name = table.name;
    row.find = table.find;
    return true;
}

const AssetKindRow& AssetKind_Get(AssetKind kind) { return s_rows[static_cast<int32_t>(kind)]; }

AssetFound AssetKind_Find(const char* name, std::span<const AssetKind> order) {
    if (name == nullptr) return {};
    for (AssetKind kind : order) {
        const AssetKindRow& row = AssetKind_Get(kind);
        // A kind not yet registered is passed over.
        if (row.find == nullptr) continue;
        const int32_t index = row.find(name);
        // Index 0 is a valid asset.
        if (index >= 0) return {index, &row};
    }
    return {};
}
