// The instance commands: the one implementation behind the built-ins and actions that create,
// change, copy, destroy, count and find instances of the current room. The built-ins only read
// their arguments and turn a result into a script value.
//
// Object selectors: -3 every instance of the room, 0..99999 an object and its descendants,
// 100000 and above an instance id. Self, other and noone are resolved by the built-ins; here they
// find nothing. Destroyed (marked) and deactivated instances are invisible to every search.
#pragma once
#include <cstdint>

class CInstance;

// Creation: the instance is made in the current room and its create event has run when these
// return. A missing object is reported (non-fatal) and gives null.
CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y);
CInstance* Command_InstanceCreateDepth(int32_t objectIndex, float x, float y, float depth);
// A layer id the room does not have writes a console line and gives null.
CInstance* Command_InstanceCreateLayer(int32_t objectIndex, float x, float y, int32_t layerId);
// A layer name the room does not have is a fatal script error and gives null.
CInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, float x, float y, const char* layerName);

// Changes the instance into another object; with events, destroy and clean-up of the old object
// run first and the create event of the new one after. Changing into its own object does nothing.
void Command_InstanceChange(CInstance* instance, int32_t objectIndex, bool performEvents);
// Command_InstanceChange on every instance of the room whose mask holds the point.
void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents);

// Destroy and clean-up events, then marked for removal at the end of the event pass; an instance
// whose destruction has started is left alone.
void Command_InstanceDestroy(CInstance* instance);
// Destroys every instance of the room whose mask holds the point.
void Command_PositionDestroy(float x, float y);

// The live instance whose position is nearest to (furthest from) the point; ties keep the first
// in list order. An instance id finds nothing.
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
// Live instances of the selector; an object also counts instances changed into exactly it during
// this pass (they join its lists only when the pass's changes are applied).
int32_t Command_InstanceNumber(int32_t target);

void Command_SetSprite(CInstance* instance, int32_t spriteIndex);

// Collision queries by scanning the instance lists and comparing bounding boxes (the collision
// tree and per-pixel masks are not part of these scans).
// The first live instance of the selector, other than the instance, that its box meets with the
// instance moved to (x, y).
CInstance* Command_InstancePlace(CInstance* instance, float x, float y, int32_t target);
// The first live instance of the selector whose mask holds the point.
CInstance* Command_InstancePosition(float x, float y, int32_t target);
