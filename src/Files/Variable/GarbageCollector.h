// The collector of object mode: script objects may reference each other in cycles, so they are
// reclaimed by mark and sweep instead of reference counts. A collection marks everything reachable
// from the roots and frees every other object of GCObjectTable.
//
// Roots, in marking order: the global object; the current room's active and deactivated instances
// (the room-less instance list when no room is current), then whatever the room's hook adds; the
// values of every data structure; the values native code has pinned.
#pragma once
#include <cstdint>
#include <unordered_map>

#include "Files/Variable/RValue.h"

class ZVObjectBase;

// One full collection. False, with nothing allocated or freed, outside object mode.
bool GC_Collect();

// Marks what the room keeps beyond its instance lists (the dummy instances that run layer and
// camera scripts) with GC_MarkRoot; answers false when no room is current.
using GCRoomRootsFn = bool (*)();
// Installs the room's root walker (null: no room roots).
void GC_SetRoomRoots(GCRoomRootsFn walker);
// During a collection: marks object and what it reaches. Does nothing outside a collection.
void GC_MarkRoot(ZVObjectBase* object);

// Values that native code keeps alive across a collection (a value held on the interpreter's stack
// or by a built-in while code runs). Pinned by address: unpin before the value goes away. A value
// pinned twice needs two unpins.
void GC_PinValue(const RValue* value);
void GC_UnpinValue(const RValue* value);
int32_t GC_PinnedCount();

// In object mode the room retires the instances it lets go of (Instance_Delete) and the collector
// frees them once unreachable; instances are still deleted outright at shutdown and by a few
// owners of their own, while script values may still refer to them. The collector must never
// follow such a reference into freed memory: a deleted instance's address is noted (object mode
// only) and skipped while marking until a new object takes the address; a collection drops the
// addresses no marked value met.
void GC_NoteFreedInstance(const void* address);
void GC_NoteNewObject(const void* address);
// Whether the address is that of an instance deleted outside the collector (and not taken by a new
// object since): a value that still refers to it must not be followed.
bool GC_IsFreedInstance(const void* address);

// Every object value held anywhere (every object's values, the elements of the arrays they hold,
// the data structures' values; not the keys a map or a property list is hashed by) that refers to
// an object of moves refers to what it maps to afterwards. Pinned values are not walked: they are
// held while code runs.
void GC_MoveReferences(const std::unordered_map<const ZVObjectBase*, ZVObjectBase*>& moves);

// The end of a game: frees every script object still in the table, reachable or not (the
// prototypes and whatever a game kept in a cycle would otherwise outlive it, and a game that
// starts another one would pile them up). Instances are left to the owners that delete them.
void GC_FreeAll();

// Objects the last collection freed (tests and diagnostics).
int32_t GC_LastFreedCount();
