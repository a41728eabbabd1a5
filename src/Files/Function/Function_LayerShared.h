// What the layer, tilemap and element built-ins share: results, the argument-count reports, layer
// and element arguments, and the segments of the family's registration table.
//
// Every layer built-in acts on the target room (Layer_GetTargetRoom). A layer argument is a name
// when the value is a string (any case) and otherwise a layer id; a value of another kind is read
// as an id, so its reader reports the kind first and the layer is then not found.
#pragma once
#include <cstdint>
#include <span>

#include "Files/Code/Code_Function.h"
#include "Files/Room/Layer.h"

// The result as a real, or as a boolean.
void LayerFn_SetReal(RValue* result, double number);
void LayerFn_SetBool(RValue* result, bool flag);
// A new one-row array of the numbers.
void LayerFn_SetRealArray(RValue* result, std::span<const double> numbers);

// Reports "<name>() - <what>" through ShowError (not fatal) unless argc is expected; false then.
bool LayerFn_Count(int32_t argc, int32_t expected, const char* name, const char* what = "wrong number of arguments");
// Prints text on the output console (not an error).
void LayerFn_Console(const char* text);

// The layer named by args[index] in room, or null.
CLayer* LayerFn_LayerArg(CRoom* room, const RValue* args, int32_t index);
// The element of the id in args[index] in room and, when asked, its layer; null without a room.
CLayerElement* LayerFn_ElementArg(CRoom* room, const RValue* args, int32_t index, CLayer** layerOut = nullptr);
// The element of that id and kind, or null.
CLayerElement* LayerFn_ElementOfKind(CRoom* room, const RValue* args, int32_t index, int32_t kind,
                                     CLayer** layerOut = nullptr);
// True when the first element of the layer with that id is of the kind.
bool LayerFn_LayerHoldsKind(CLayer* layer, int32_t id, int32_t kind);
// The id of the layer's first element called name (any case) when it is of the kind, else -1.
int32_t LayerFn_NamedElementOfKind(CLayer* layer, const char* name, int32_t kind);
// Takes the element out of the room whatever its kind (an instance is not destroyed) and drops its
// layer when that was made automatically and is now empty.
void LayerFn_DestroyElement(CRoom* room, int32_t id);

// The family's rows, in their registered order, from the files that hold their handlers.
std::span<const BuiltinRow> LayerFn_LayerRowsFirst();      // layer_get_id .. layer_get_forced_depth
std::span<const BuiltinRow> LayerFn_BackgroundSpriteRows(); // layer_background_get_id .. layer_sprite_get_y
std::span<const BuiltinRow> LayerFn_ActivationRows();      // instance_activate_layer, instance_deactivate_layer
std::span<const BuiltinRow> LayerFn_TilemapRows();         // layer_tilemap_get_id .. tile_get_rotate
std::span<const BuiltinRow> LayerFn_TileElementRows();     // layer_tile_exists .. layer_tile_get_visible
std::span<const BuiltinRow> LayerFn_LayerRowsLast();       // layer_instance_get_instance

// Registers all of them in order.
void Layer_RegisterBuiltins();
