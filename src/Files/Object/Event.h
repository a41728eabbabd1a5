// Event dispatch: performing an event of an instance's object (or an ancestor's) on it.
#pragma once
#include <cstdint>

class CInstance;
class CEvent;

// Event types.
enum : int32_t {
    kEventCreate = 0,
    kEventDestroy = 1,
    kEventAlarm = 2,
    kEventStep = 3,
    kEventCollision = 4,
    kEventKeyboard = 5,
    kEventMouse = 6,
    kEventOther = 7,
    kEventDraw = 8,
    kEventKeyPress = 9,
    kEventKeyRelease = 10,
    kEventTrigger = 11,
    kEventCleanUp = 12,
    kEventGesture = 13,
    kEventTypeCount = 14,
};

// Subtypes of the other event used by the runner itself.
enum : int32_t {
    kOtherOutsideRoom = 0,
    kOtherIntersectBoundary = 1,
    kOtherGameStart = 2,
    kOtherGameEnd = 3,
    kOtherRoomStart = 4,
    kOtherRoomEnd = 5,
    kOtherNoMoreLives = 6,
    kOtherAnimationEnd = 7,
    kOtherEndOfPath = 8,
    kOtherNoMoreHealth = 9,
    kOtherUser0 = 10,
    kOtherCloseButton = 30,
};

// The event of self's own object, after the gate (room change pending, clean-up while an error is
// pending). A null self does nothing.
void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
// The same gate, the handler looked up from the given object.
void Event_PerformObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// The event on every live instance of the current room (nothing while a room change is pending).
void Event_PerformAll(int32_t type, int32_t subtype);
// Lookup and run with no gate.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// The handler of (type, subtype) for the object or its nearest ancestor that has one; supplier
// (when not null) receives the index of the object whose table holds it.
CEvent* Event_FindHandler(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* supplier);

// Names of events in reports; the texts live in static buffers overwritten by the next call.
const char* Event_GetName(int32_t type, int32_t subtype);
const char* Event_GetShortName(int32_t type, int32_t subtype);
const char* Event_GetKeyName(int32_t key);
const char* Event_GetMouseName(int32_t subtype);
const char* Event_GetOtherName(int32_t subtype);
const char* Event_GetAsyncName(int32_t subtype);
const char* Event_GetStepPrefix(int32_t subtype);
