// The legacy tile built-ins: free-standing tiles of the running room, addressed by id, and the
// tile layers (all tiles of one depth). Their rows join the graphics family's table.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"

// The X-list of the built-ins that read or write one tile field: name, handler, argument count.
#define LEGACY_TILE_FIELD_BUILTINS(X)                  \
    X("tile_get_x", F_TileGetX, 1)                     \
    X("tile_get_y", F_TileGetY, 1)                     \
    X("tile_get_left", F_TileGetLeft, 1)               \
    X("tile_get_top", F_TileGetTop, 1)                 \
    X("tile_get_width", F_TileGetWidth, 1)             \
    X("tile_get_height", F_TileGetHeight, 1)           \
    X("tile_get_depth", F_TileGetDepth, 1)             \
    X("tile_get_xscale", F_TileGetXScale, 1)           \
    X("tile_get_yscale", F_TileGetYScale, 1)           \
    X("tile_get_blend", F_TileGetBlend, 1)             \
    X("tile_get_alpha", F_TileGetAlpha, 1)             \
    X("tile_get_background", F_TileGetBackground, 1)   \
    X("tile_get_visible", F_TileGetVisible, 1)         \
    X("tile_set_position", F_TileSetPosition, 3)       \
    X("tile_set_region", F_TileSetRegion, 5)           \
    X("tile_set_scale", F_TileSetScale, 3)             \
    X("tile_set_depth", F_TileSetDepth, 2)             \
    X("tile_set_blend", F_TileSetBlend, 2)             \
    X("tile_set_alpha", F_TileSetAlpha, 2)             \
    X("tile_set_visible", F_TileSetVisible, 2)         \
    X("tile_set_background", F_TileSetBackground, 2)

#define LEGACY_TILE_DECLARE(name, handler, argc) BUILTIN(handler);
LEGACY_TILE_FIELD_BUILTINS(LEGACY_TILE_DECLARE)
#undef LEGACY_TILE_DECLARE

BUILTIN(F_TileAdd);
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

#define LEGACY_TILE_ROW(name, handler, argc) BuiltinRow{name, handler, argc},
inline constexpr std::array<BuiltinRow, 35> kLegacyTileBuiltinRows{{
    {"tile_add", F_TileAdd, 8},
    {"tile_delete", F_TileDelete, 1},
    {"tile_exists", F_TileExists, 1},
    {"tile_get_count", F_TileGetCount, 0},
    {"tile_get_id", F_TileGetId, 1},
    {"tile_get_ids", F_TileGetIds, 0},
    {"tile_get_ids_at_depth", F_TileGetIdsAtDepth, 1},
    LEGACY_TILE_FIELD_BUILTINS(LEGACY_TILE_ROW)
    {"tile_layer_hide", F_TileLayerHide, 1},
    {"tile_layer_show", F_TileLayerShow, 1},
    {"tile_layer_delete", F_TileLayerDelete, 1},
    {"tile_layer_delete_at", F_TileLayerDeleteAt, 3},
    {"tile_layer_find", F_TileLayerFind, 3},
    {"tile_layer_shift", F_TileLayerShift, 3},
    {"tile_layer_depth", F_TileLayerDepth, 2},
}};
#undef LEGACY_TILE_ROW
