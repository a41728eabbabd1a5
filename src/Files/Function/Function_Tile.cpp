// The legacy tile built-ins on the running room's tiles. A tile is found by id each call: its index
// in the room's array moves as tiles before it are deleted, its id never does.
#include "Files/Function/Function_Tile.h"

#include <vector>

#include "Files/Background/Background.h"
#include "Files/Code/Code_Error.h"
#include "Files/Room/Room.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// Lets scripts read, change, add, delete and list the tiles of Run_CurrentRoom. Calls that read or
// write a single field share one template, TileFieldBuiltin, driven by a small TileField constant
// per call; TileArg finds the tile and reports a missing one. Calls on a whole depth pass the work
// to a CRoom method. Handlers with a numeric result mostly store a fallback first and replace it
// on success, so an early return still leaves a defined answer.
constexpr char kNoTile[] = "Tile does not exist.";

// Releases the old value first, so it can be called twice on one result: once for the fallback,
// once for the answer.
void SetReal(RValue* result, double number) {
    RValue_Release(result);
    *result = RValue_MakeReal(number);
}

// The running room's tile of the id in args[0], or null after the report.
CTile* TileArg(const RValue* args) {
    CRoom* room = Run_CurrentRoom;
    const int32_t index = room != nullptr ? room->FindTile(ZVGetInt32(args, 0)) : -1;
    // Without a room the index is -1, so the first test ends the check before room is used.
    if (index < 0 || index >= static_cast<int32_t>(room->tiles.size())) {
        ShowError(kNoTile, false);
        return nullptr;
    }
    // Points into the room's array, so use it before any tile is added or deleted.
    return &room->tiles[static_cast<size_t>(index)];
}

// The ids as a one-row array; the row exists even when empty.
void SetIdArray(RValue* result, const std::vector<int32_t>& ids) {
    RValue_Release(result);
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    result->arr = RValueArray_Create(result);
    if (result->arr == nullptr || !RValueArray_GrowRows(result->arr, 1)) return;
    // Writes from the last index down, each id at its own place, so the order is kept: three ids
    // go to 2, 1 and 0. An empty list skips the loop.
    for (auto i = static_cast<int32_t>(ids.size()) - 1; i >= 0; --i) {
        RValue id = RValue_MakeReal(ids[static_cast<size_t>(i)]);
        Array_SetValue(result, &id, i);
    }
}

// One field of a tile, named after its built-in's handler: reading it as a number, or writing it from the arguments after the id.
struct TileField {
    // The least argument count, with the id included: 1 for a getter, 3 for a position.
    int32_t argc;
    // Exactly one of read and write is set; TileFieldBuiltin tells a getter from a setter by read
    // alone.
    double (*read)(const CTile&);
    void (*write)(CTile&, const RValue* args);
};

template <const TileField& field>
void TileFieldBuiltin(RValue* result, int32_t argc, RValue* args) {
    if (argc < field.argc) return;
    // A getter answers 0 when the tile is missing. Setters leave the result alone.
    if (field.read != nullptr) SetReal(result, 0);
    CTile* tile = TileArg(args);
    if (tile == nullptr) return;
    if (field.read != nullptr)
        SetReal(result, field.read(*tile));
    else
        field.write(*tile, args);
}

// Lambdas without captures convert to the plain function pointers that TileField holds.
#define GETTER(var, expr) constexpr TileField var{1, [](const CTile& t) -> double { return expr; }, nullptr}
GETTER(kF_TileGetX, t.x);
GETTER(kF_TileGetY, t.y);
GETTER(kF_TileGetLeft, t.left);
GETTER(kF_TileGetTop, t.top);
GETTER(kF_TileGetWidth, t.width);
GETTER(kF_TileGetHeight, t.height);
GETTER(kF_TileGetDepth, t.depth);
GETTER(kF_TileGetXScale, t.xscale);
GETTER(kF_TileGetYScale, t.yscale);
GETTER(kF_TileGetBlend, t.blend);
GETTER(kF_TileGetAlpha, t.alpha);
GETTER(kF_TileGetBackground, t.background);
GETTER(kF_TileGetVisible, t.visible ? 1 : 0);
#undef GETTER

// Values start at index 1 because index 0 is the tile id.
constexpr TileField kF_TileSetPosition{3, nullptr, [](CTile& t, const RValue* a) {
                                     t.x = ZVGetFloat(a, 1);
                                     t.y = ZVGetFloat(a, 2);
                                 }};
constexpr TileField kF_TileSetRegion{5, nullptr, [](CTile& t, const RValue* a) {
                                   t.left = ZVGetInt32(a, 1);
                                   t.top = ZVGetInt32(a, 2);
                                   t.width = ZVGetInt32(a, 3);
                                   t.height = ZVGetInt32(a, 4);
                               }};
constexpr TileField kF_TileSetScale{3, nullptr, [](CTile& t, const RValue* a) {
                                  t.xscale = ZVGetFloat(a, 1);
                                  t.yscale = ZVGetFloat(a, 2);
                              }};
constexpr TileField kF_TileSetDepth{2, nullptr, [](CTile& t, const RValue* a) { t.depth = ZVGetFloat(a, 1); }};
constexpr TileField kF_TileSetBlend{2, nullptr, [](CTile& t, const RValue* a) { t.blend = ZVGetInt32(a, 1); }};
constexpr TileField kF_TileSetAlpha{2, nullptr, [](CTile& t, const RValue* a) { t.alpha = ZVGetFloat(a, 1); }};
constexpr TileField kF_TileSetVisible{2, nullptr, [](CTile& t, const RValue* a) { t.visible = ZVGetBool(a, 1); }};
// Any index is stored; a missing background simply draws nothing.
constexpr TileField kF_TileSetBackground{2, nullptr, [](CTile& t, const RValue* a) { t.background = ZVGetInt32(a, 1); }};

// One operation on every tile of a depth (args[0]).
template <void (CRoom::*Op)(float)>
void OnDepth(int32_t argc, RValue* args) {
    // The room method is a template argument, so hide, show and delete share this one check.
    if (argc >= 1 && Run_CurrentRoom != nullptr) (Run_CurrentRoom->*Op)(ZVGetFloat(args, 0));
}

}  // namespace

// Pastes a k before the handler name, so F_TileGetX uses kF_TileGetX. Each handler in the list
// needs a constant with exactly that name, or the build fails.
#define DEFINE_FIELD_BUILTIN(name, signature, handler, argc) \
    BUILTIN(handler) { TileFieldBuiltin<k##handler>(result, argc, args); }
LEGACY_TILE_FIELD_BUILTINS(DEFINE_FIELD_BUILTIN)
#undef DEFINE_FIELD_BUILTIN

BUILTIN(F_TileAdd) {
    // Stays the answer for too few arguments, no room, a missing background or a failed AddTile.
    SetReal(result, -1);
    if (argc < 8 || Run_CurrentRoom == nullptr) return;
    const int32_t background = ZVGetInt32(args, 0);
    if (!Background_Exists(background)) {
        ShowError("Background does not exist.", false);
        return;
    }
    CTile tile;
    tile.background = background;
    tile.left = ZVGetInt32(args, 1);
    tile.top = ZVGetInt32(args, 2);
    tile.width = ZVGetInt32(args, 3);
    tile.height = ZVGetInt32(args, 4);
    tile.x = ZVGetFloat(args, 5);
    tile.y = ZVGetFloat(args, 6);
    tile.depth = ZVGetFloat(args, 7);
    const int32_t index = Run_CurrentRoom->AddTile(tile);
    // Returns the id, not the index, because later deletions can move the index.
    if (index >= 0) SetReal(result, Run_CurrentRoom->tiles[static_cast<size_t>(index)].id);
}

BUILTIN(F_TileDelete) {
    // A tile found here also proves that there is a current room, which the next line relies on.
    if (argc < 1 || TileArg(args) == nullptr) return;
    Run_CurrentRoom->DeleteTileAt(Run_CurrentRoom->FindTile(ZVGetInt32(args, 0)));
}

BUILTIN(F_TileExists) {
    SetReal(result, 0);
    // Asks FindTile directly instead of TileArg, so a missing tile is an answer and not an error.
    if (argc >= 1 && Run_CurrentRoom != nullptr && Run_CurrentRoom->FindTile(ZVGetInt32(args, 0)) >= 0)
        SetReal(result, 1);
}

BUILTIN(F_TileGetCount) {
    SetReal(result, Run_CurrentRoom != nullptr ? static_cast<double>(Run_CurrentRoom->tiles.size()) : 0);
}

BUILTIN(F_TileGetId) {
    SetReal(result, -1);
    if (argc < 1 || Run_CurrentRoom == nullptr) return;
    const int32_t index = ZVGetInt32(args, 0);
    // This argument is a position from 0 to the count less one, not an id.
    if (index >= 0 && index < static_cast<int32_t>(Run_CurrentRoom->tiles.size()))
        SetReal(result, Run_CurrentRoom->tiles[static_cast<size_t>(index)].id);
}

// A room without tiles leaves the result as it was (a number), not an empty array.
BUILTIN(F_TileGetIds) {
    if (Run_CurrentRoom == nullptr || Run_CurrentRoom->tiles.empty()) return;
    // Tested after the empty-room return, so a wrong count is reported only when the room has
    // tiles.
    if (argc != 0) {
        ShowError("Incorrect argument count", false);
        return;
    }
    std::vector<int32_t> ids;
    for (const CTile& t : Run_CurrentRoom->tiles) ids.push_back(t.id);
    SetIdArray(result, ids);
}

// No tile at the depth gives an empty row, not a row holding 0 (which reads as a tile id).
BUILTIN(F_TileGetIdsAtDepth) {
    if (argc < 1 || Run_CurrentRoom == nullptr || Run_CurrentRoom->tiles.empty()) return;
    // Read as a float like the stored depth, so the exact comparison below works for a value such
    // as 0.1, which differs between float and double.
    const float depth = ZVGetFloat(args, 0);
    std::vector<int32_t> ids;
    for (const CTile& t : Run_CurrentRoom->tiles)
        if (t.depth == depth) ids.push_back(t.id);
    SetIdArray(result, ids);
}

BUILTIN(F_TileLayerHide) { OnDepth<&CRoom::HideTilesAtDepth>(argc, args); }
BUILTIN(F_TileLayerShow) { OnDepth<&CRoom::ShowTilesAtDepth>(argc, args); }
BUILTIN(F_TileLayerDelete) { OnDepth<&CRoom::DeleteTilesAtDepth>(argc, args); }

BUILTIN(F_TileLayerDeleteAt) {
    if (argc < 3 || Run_CurrentRoom == nullptr) return;
    const float depth = ZVGetFloat(args, 0), x = ZVGetFloat(args, 1), y = ZVGetFloat(args, 2);
    Run_CurrentRoom->DeleteTilesAtPoint(depth, x, y);
}

BUILTIN(F_TileLayerFind) {
    SetReal(result, -1);
    if (argc < 3 || Run_CurrentRoom == nullptr) return;
    const float depth = ZVGetFloat(args, 0), x = ZVGetFloat(args, 1), y = ZVGetFloat(args, 2);
    const int32_t index = Run_CurrentRoom->FindTileAt(depth, x, y);
    // A negative index means no tile was found at that point, and the -1 from above stays.
    if (index >= 0) SetReal(result, Run_CurrentRoom->tiles[static_cast<size_t>(index)].id);
}

BUILTIN(F_TileLayerShift) {
    if (argc < 3 || Run_CurrentRoom == nullptr) return;
    const float depth = ZVGetFloat(args, 0), dx = ZVGetFloat(args, 1), dy = ZVGetFloat(args, 2);
    Run_CurrentRoom->ShiftTilesAtDepth(depth, dx, dy);
}

BUILTIN(F_TileLayerDepth) {
    if (argc < 2 || Run_CurrentRoom == nullptr) return;
    const float oldDepth = ZVGetFloat(args, 0);
    Run_CurrentRoom->ChangeTilesDepth(oldDepth, ZVGetFloat(args, 1));
}
