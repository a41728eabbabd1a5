// The legacy tile built-ins: free-standing tiles of the running room, addressed by id, and the
// tile layers (all tiles of one depth). Their rows join the graphics family's table.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"

// The X-list of the built-ins that read or write one tile field: name, handler, argument count.
#define LEGACY_TILE_FIELD_BUILTINS(X)                  \
    X("tile_get_x", "id I -> real", F_TileGetX, 1)                     \
    X("tile_get_y", "id I -> real", F_TileGetY, 1)                     \
    X("tile_get_left", "id I -> real", F_TileGetLeft, 1)               \
    X("tile_get_top", "id I -> real", F_TileGetTop, 1)                 \
    X("tile_get_width", "id I -> real", F_TileGetWidth, 1)             \
    X("tile_get_height", "id I -> real", F_TileGetHeight, 1)           \
    X("tile_get_depth", "id I -> real", F_TileGetDepth, 1)             \
    X("tile_get_xscale", "id I -> real", F_TileGetXScale, 1)           \
    X("tile_get_yscale", "id I -> real", F_TileGetYScale, 1)           \
    X("tile_get_blend", "id I -> real", F_TileGetBlend, 1)             \
    X("tile_get_alpha", "id I -> real", F_TileGetAlpha, 1)             \
    X("tile_get_background", "id I -> id", F_TileGetBackground, 1)   \
    X("tile_get_visible", "id I -> bool", F_TileGetVisible, 1)         \
    X("tile_set_position", "id I, x F, y F", F_TileSetPosition, 3)       \
    X("tile_set_region", "id I, left I, top I, width I, height I", F_TileSetRegion, 5)           \
    X("tile_set_scale", "id I, xscale F, yscale F", F_TileSetScale, 3)             \
    X("tile_set_depth", "id I, depth F", F_TileSetDepth, 2)             \
    X("tile_set_blend", "id I, colour I", F_TileSetBlend, 2)             \
    X("tile_set_alpha", "id I, alpha F", F_TileSetAlpha, 2)             \
    X("tile_set_visible", "id I, visible B", F_TileSetVisible, 2)         \
    X("tile_set_background", "id I, background I", F_TileSetBackground, 2)

// The list macro calls this with all four fields of a row, but only the handler is used here, so
// the same list can feed both the declarations and the table below. The semicolon belongs to the
// macro because the list puts nothing between its entries.
#define LEGACY_TILE_DECLARE(name, signature, handler, argc) BUILTIN(handler);
// Expands to 21 declarations, 13 getters and 8 setters. They have to stand before the table, whose
// rows take the addresses of these handlers.
LEGACY_TILE_FIELD_BUILTINS(LEGACY_TILE_DECLARE)
#undef LEGACY_TILE_DECLARE

BUILTIN(F_TileAdd);
// The handlers from here on are not in the X-list, so each one is written twice by hand: once as a
// declaration here and once as a row in the table. A new one also raises the table's row count.
BUILTIN(F_TileDelete);
BUILTIN(F_TileExists);
BUILTIN(F_TileGetCount);
BUILTIN(F_TileGetId);
BUILTIN(F_TileGetIds);
BUILTIN(F_TileGetIdsAtDepth);
BUILTIN(F_TileLayerHide);
BUILTIN(F_TileLayerShow);
BUILTIN(F_TileLayerDelete);
BUILTIN(F_TileLayerDeleteAt);
BUILTIN(F_TileLayerFind);
BUILTIN(F_TileLayerShift);
BUILTIN(F_TileLayerDepth);

// The trailing comma lets the expanded list sit between hand-written rows, which is why its line
// in the table carries no comma of its own.
#define LEGACY_TILE_ROW(name, signature, handler, argc) BuiltinRow{name, signature, handler, argc},
// The size is 7 rows before the list, 21 from it and 7 after it, 35 in all. Keep it in step when a
// row comes or goes: too many rows fail to compile, but too few compile silently and leave empty
// rows at the end.
inline constexpr std::array<BuiltinRow, 35> kLegacyTileBuiltinRows{{
    {"tile_add", "background I, left I, top I, width I, height I, x F, y F, depth F -> id", F_TileAdd, 8},
    {"tile_delete", "id I", F_TileDelete, 1},
    {"tile_exists", "id I -> bool", F_TileExists, 1},
    {"tile_get_count", "-> real", F_TileGetCount, 0},
    {"tile_get_id", "index I -> id", F_TileGetId, 1},
    {"tile_get_ids", "-> array", F_TileGetIds, 0},
    {"tile_get_ids_at_depth", "depth F -> array", F_TileGetIdsAtDepth, 1},
    LEGACY_TILE_FIELD_BUILTINS(LEGACY_TILE_ROW)
    {"tile_layer_hide", "depth F", F_TileLayerHide, 1},
    {"tile_layer_show", "depth F", F_TileLayerShow, 1},
    {"tile_layer_delete", "depth F", F_TileLayerDelete, 1},
    {"tile_layer_delete_at", "depth F, x F, y F", F_TileLayerDeleteAt, 3},
    {"tile_layer_find", "depth F, x F, y F -> id", F_TileLayerFind, 3},
    {"tile_layer_shift", "depth F, x F, y F", F_TileLayerShift, 3},
    {"tile_layer_depth", "depth F, new depth F", F_TileLayerDepth, 2},
}};
#undef LEGACY_TILE_ROW
