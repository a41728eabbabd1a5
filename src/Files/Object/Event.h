// Event dispatch: performing an event of an instance's object (or an ancestor's) on it.
//
// Objects come from OBJT; their event tables hold one CEvent (a code object) per (type, subtype).
// Object_BuildEventLists lists, per (type, subtype), every object that has a handler of its own or
// inherited, in ascending index; the passes walk those lists and each object's own instances, so an
// object without a handler costs nothing. Event_Perform is the gate: nothing but create, destroy,
// alarm and other events while a room change is pending, clean-up unless an error is pending.
// PerformEvent looks the handler up through the parents, saves and restores
// event_object/event_type/event_number, and allows at most 32 nested.
#pragma once
#include <cstdint>

#include "Files/Code/VM.h"
#include "Files/Variable/Instance.h"

class CCode;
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
    kOtherAnimationUpdate = 58,  // a skeleton was posed: its bones may be adjusted
    kOtherAnimationEvent = 59,   // a skeleton animation's event, with event_data
};

// Subtypes of the mouse event; buttons run left, right, middle from each first one.
enum : int32_t {
    kMouseEventButton = 0,
    kMouseEventNoButton = 3,
    kMouseEventPressed = 4,
    kMouseEventReleased = 7,
    kMouseEventEnter = 10,
    kMouseEventLeave = 11,
    kMouseEventAnyPressed = 12,  // after every press, without a position test
    kMouseEventAnyReleased = 13,
    kMouseEventGlobalButton = 50,
    kMouseEventGlobalPressed = 53,
    kMouseEventGlobalReleased = 56,
    kMouseEventWheelUp = 60,
    kMouseEventWheelDown = 61,
};

// Keyboard subtypes besides key codes.
enum : int32_t {
    kKeyEventNone = 0,
    kKeyEventAny = 1,
};

// The event of self's own object, after the gate (room change pending, clean-up while an error is
// pending). A null self does nothing.
void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
// The same gate, the handler looked up from the given object (null self: nothing).
void Event_PerformObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// The event on every live instance of the current room (nothing while a room change is pending).
void Event_PerformAll(int32_t type, int32_t subtype);
// The event on every live instance of every object listed for it, object by object, leaving out
// instances created while it runs (the asynchronous events' walk): performed directly, or through
// the event gate (Event_Perform) when gated (a networking connection event).
void Event_PerformListed(int32_t type, int32_t subtype, bool gated = false);
// One event performed on many instances in turn (an event pass), each as Event_Perform(instance,
// instance, type, subtype) would, with the work all runs of one handler share done once: the
// handler is resolved once per object (again after events change), and the nesting level, the
// running mark of the handler's code and argument_relative's saved value are taken once for the
// pass and given back at its end. Between two runs nothing but the pass itself runs, so nothing
// sees the difference.
class ObjectListedWalk;
class EventRuns {
public:
    EventRuns(int32_t type, int32_t subtype);
    ~EventRuns();
    EventRuns(const EventRuns&) = delete;
    EventRuns& operator=(const EventRuns&) = delete;

    void Perform(CInstance* instance);
    // Performs the event on every instance walk gives that the pass takes (live, made before the
    // pass began: Event_PassTakes): a run that ends plainly goes on in the interpreter's frame to
    // the next instance of the same object and handler, as Perform would run it, the rest each
    // through Perform.
    void PerformWalk(ObjectListedWalk* walk, uint64_t pass);

private:
    void Resolve(int32_t objectIndex);
    void Mark(CCode* code);
    static ZVObjectBase* Continue(void* runs);
    // What a run sees of the event as Execute and PerformEvent set it up.
    void BeginRun() const;

    const int32_t m_type;
    const int32_t m_subtype;
    int32_t m_object = -1;  // the object m_event was resolved for, at m_generation
    uint64_t m_generation = 0;
    CEvent* m_event = nullptr;
    int32_t m_supplier = -1;
    CCode* m_running = nullptr;  // the code marked running, if any
    bool m_plain = false;        // m_running's runs need only the frame's run (Code_EventRunsPlain)
    bool m_nested;               // the pass holds a nesting level (false: each run goes the long way)
    bool m_relative;
    int32_t m_savedEvent[3];
    VMEventFrame m_frame;
    // PerformWalk's walk and pass, and the frame's way to the walk's next instance.
    ObjectListedWalk* m_walk = nullptr;
    uint64_t m_pass = 0;
    VMPassContinuation m_more{};
};

// Whether an event pass that began at pass (its EventPassCounter) runs the instance: live, and
// made before the pass began.
inline bool Event_PassTakes(const CInstance* instance, uint64_t pass) {
    return instance->IsLive() && instance->i_createcounter <= pass;
}

// Lookup and run with no gate; 32 nested events run, a 33rd is refused with a fatal report.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// The handler of (type, subtype) for the object or its nearest ancestor that has one; a collision
// event with none also tries each ancestor of the other object, nearest first. supplier (when not
// null) receives the index of the object whose table holds it (objectIndex when there is none).
CEvent* Event_FindHandler(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* supplier);

// Makes error reports name events, objects and time lines through the game world's tables.
void Event_InstallErrorNames();

// Names of events in reports; the texts live in static buffers overwritten by the next call.
const char* Event_GetName(int32_t type, int32_t subtype);
const char* Event_GetShortName(int32_t type, int32_t subtype);
const char* Event_GetKeyName(int32_t key);
const char* Event_GetMouseName(int32_t subtype);
const char* Event_GetOtherName(int32_t subtype);
const char* Event_GetAsyncName(int32_t subtype);
const char* Event_GetStepPrefix(int32_t subtype);
