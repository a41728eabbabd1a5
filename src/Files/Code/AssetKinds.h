// The kinds of asset a game names, in one registry: for each kind the number scripts compare
// against (asset_get_type's result, as the asset_* constants name it), and how its table is
// counted, tested, named and searched. Each asset table fills its own row at start-up
// (AssetKind_Register, from a constant of its file); the readers (the constant lookup, the
// resource object, asset_get_type) keep only the order in which they try the kinds.
#pragma once
#include <cstdint>
#include <span>

// ASSET_KINDS(X) calls X(kind, type) once per kind: the kind's name and its type number.
// clang-format off
#define ASSET_KINDS(X) \
    X(Object,     0)   \
    X(Sprite,     1)   \
    X(Sound,      2)   /* legacy sounds */ \
    X(Audio,      2)   /* the audio system's sounds */ \
    X(Room,       3)   \
    X(Background, 4)   \
    X(Path,       5)   \
    X(Script,     6)   \
    X(Font,       7)   \
    X(TimeLine,   8)   \
    X(Shader,     10)
// clang-format on

enum class AssetKind : uint8_t {
#define ASSET_KIND_ENUMERATOR(kind, type) kind,
    ASSET_KINDS(ASSET_KIND_ENUMERATOR)
#undef ASSET_KIND_ENUMERATOR
};

struct AssetKindRow {
    AssetKind kind;
    int32_t type;  // from ASSET_KINDS
    int32_t (*count)();
    bool (*exists)(int32_t index);
    const char* (*name)(int32_t index);
    int32_t (*find)(const char* name);  // the index of that name, or -1
};

// What an asset table fills in for its kind.
struct AssetTable {
    AssetKind kind;
    int32_t (*count)();
    bool (*exists)(int32_t index);
    const char* (*name)(int32_t index);
    int32_t (*find)(const char* name);
};
// Fills the kind's row; answers true, so a table can keep the call's result as a constant.
bool AssetKind_Register(const AssetTable& table);
// The kind's row; a kind whose table is not linked in has no functions and finds nothing.
const AssetKindRow& AssetKind_Get(AssetKind kind);

struct AssetFound {
    int32_t index = -1;  // -1: no kind in the order has an asset of that name
    const AssetKindRow* row = nullptr;
};
// The asset of that name of the first kind in order that has one.
AssetFound AssetKind_Find(const char* name, std::span<const AssetKind> order);
