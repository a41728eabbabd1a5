// The instance commands: the one implementation behind the built-ins and actions that create,
// change, copy, destroy, count and find instances of the current room. The built-ins only read
// their arguments and turn a result into a script value.
//
// Object selectors: -3 every instance of the room, 0..99999 an object and its descendants,
// 100000 and above an instance id. Self, other and noone are resolved by the built-ins; here they
// find nothing. Destroyed (marked) and deactivated instances are invisible to every search.
//
// Create runs the create event at once; moving by probing covers contact, outside, bounce, towards
// a point, snap and wrap. Command_ScreenSave writes the window's picture as a PNG in the save area.
// Command_Unzip unpacks archives below their destination only, entries streamed with a size cap, a
// part-written entry deleted.
#pragma once
#include <cstdint>

class CInstance;

// Creation: the instance is made in the current room and its create event has run when these
// return. A missing object is reported (non-fatal) and gives null.
CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y);
// The same with speed and then direction set before the create event runs.
CInstance* Command_InstanceCreateMoving(int32_t objectIndex, float x, float y, float speed, float direction);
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
// Live instances of the selector, each under the object it has now: an object counts instances
// changed into it, and every selector those activated, during this pass (they join the lists only
// when the pass's changes are applied).
int32_t Command_InstanceNumber(int32_t target);

void Command_SetSprite(CInstance* instance, int32_t spriteIndex);
// A sprite's frames, size, origin, box or masks changed (or its index now names another sprite):
// every instance of the current room that shows it or takes its mask from it gets a new bounding
// box before its next test, and in collision-tree mode a new place in the tree and a turn in the
// collision pass.
void Command_SpriteChanged(int32_t spriteIndex);

// Movement by probing: every probe is Command_PlaceEmpty when againstAll is 1, else
// Command_PlaceFree. A step of length d in direction a (degrees, counter-clockwise, y down) is
// (d cos a, -d sin a). Step counts are the maximum rounded half to even; 1000 when it is 0 or less.
//
// Unit steps in the direction up to the last free place; nothing when it starts blocked.
void Command_MoveContact(CInstance* instance, float direction, float maximum, int32_t againstAll);
// Unit steps in the direction until the first free place; nothing when it starts free.
void Command_MoveOutside(CInstance* instance, float direction, float maximum, int32_t againstAll);
// Bounces off what blocks the next step: advanced (1) searches free directions 10 degrees apart,
// otherwise hspeed and vspeed are negated by the axes that are blocked.
void Command_MoveBounce(CInstance* instance, int32_t advanced, int32_t againstAll);
// Aims the motion at the point (hspeed and vspeed first, which fix the direction), then the speed.
void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed);
// Each coordinate with a snap above 0 goes to the nearest multiple (halves to even).
void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap);
// Moving left past the room's left edge comes in at the right, and the reverse, by the sprite's
// scaled size; likewise vertically.
void Command_MoveWrap(CInstance* instance, bool horizontal, bool vertical);

// Writes the window's picture as a PNG into the save area; an empty name is reported.
void Command_ScreenSave(const char* fileName);

// Collision queries, by scanning the instance lists (the room's active list for -3, the object's
// with-descendants list, or the one instance of an id). Marked and deactivated instances are
// never found. Instances meet through Collision_Instance with precise masks; points and shapes
// through the instance's own tests.
//
// The place tests move the instance to (x, y) for the scan and back afterwards; the instance
// never meets itself. Free: no solid instance met; empty: no instance at all.
bool Command_PlaceFree(CInstance* instance, float x, float y);
bool Command_PlaceEmpty(CInstance* instance, float x, float y);
// The first instance of the selector met with the instance moved to (x, y).
CInstance* Command_InstancePlace(CInstance* instance, float x, float y, int32_t target);
bool Command_PlaceMeeting(CInstance* instance, int32_t target, float x, float y);
// The first instance of the selector whose precise mask holds the point (the caller included).
CInstance* Command_InstancePosition(float x, float y, int32_t target);
bool Command_PositionMeeting(float x, float y, int32_t target);
// The first instance of the selector that meets the shape, precise as asked; with notMe never
// self. The ellipse is the one inscribed in the rectangle (x1, y1) - (x2, y2).
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe);

// How a query of the selector is answered: the collision tree is searched for all instances, and
// for an object with at least as many instances as the tree is high; instance ids, small objects
// and games without the tree are scanned; a missing object answers none at once.
//
// In tree mode the place tests, instance_place, collision_rectangle, collision_line and
// position_meeting search the tree; the point, ellipse and position queries always scan. Those
// that may search the tree see only instances whose object has collisions on, whichever way they
// take, so that a game answers alike in list and tree mode.
constexpr int32_t kQueryTree = 1;
constexpr int32_t kQueryList = 2;
constexpr int32_t kQueryNoObject = -1;
int32_t Collision_QueryMode(int32_t target);
// position_meeting's tree way: the one-point box (x, y) searched for a live instance of the
// selector whose precise mask holds the point.
bool Collision_TreePositionMeeting(int32_t x, int32_t y, int32_t target);
// position_meeting: the way Collision_QueryMode picks; false for a missing object.
bool Collision_PositionMeeting(float x, float y, int32_t target);
