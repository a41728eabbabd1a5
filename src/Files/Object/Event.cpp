#include "Files/Object/Event.h"

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Runner/RunState.h"
#include "Files/TimeLine/TimeLine.h"
#include "Files/Variable/Instance.h"

namespace {

// Nested events deeper than this are refused: past it the game is almost surely looping.
constexpr int32_t kMaxEventDepth = 32;
constexpr char kRecursionMessage[] =
    "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting";

int32_t s_eventDepth = 0;

bool CurrentRoomPersistent() { return Run_CurrentRoom != nullptr && Run_CurrentRoom->persistent; }

// While a room change is pending only the events that belong to leaving and entering rooms still
// run, and only for instances that survive the change.
bool RunsDuringRoomChange(int32_t type) {
    switch (type) {
        case kEventCreate:
        case kEventDestroy:
        case kEventAlarm:
        case kEventOther: return true;
        default: return false;
    }
}

bool GateAllows(const CInstance* self, int32_t type) {
    if (type == kEventCleanUp) return !g_ErrorFlag;
    if (Run_NewRoom == kRoomNone) return true;
    if (!self->i_persistent && !CurrentRoomPersistent()) return false;
    return RunsDuringRoomChange(type);
}

bool ValidEventArgument(int32_t type, int32_t subtype) {
    return type >= 0 && type < kEventTypeCount && subtype >= 0;
}

// Parent links come from package data; a walk longer than the table has met a cycle.
int32_t ChainLimit() { return Object_Count() + 1; }

CObjectType* ParentOf(const CObjectType* object) {
    return object->parentIndex >= 0 ? Object_Get(object->parentIndex) : nullptr;
}

// The object's own handler, then its ancestors'; supplier follows the walk.
CEvent* FindAlongChain(int32_t objectIndex, int32_t type, int32_t subtype, int32_t& supplier) {
    supplier = objectIndex;
    int32_t steps = 0;
    for (CObjectType* object = Object_Get(objectIndex); object != nullptr && steps <= ChainLimit();
         object = ParentOf(object), ++steps) {
        supplier = object->index;
        if (CEvent* event = object->GetEvent(type, subtype); event != nullptr) return event;
    }
    return nullptr;
}

// A collision with an object counts as one with each of its ancestors, nearest first.
CEvent* FindCollisionViaAncestors(int32_t objectIndex, int32_t otherIndex, int32_t& supplier) {
    const CObjectType* other = Object_Get(otherIndex);
    if (other == nullptr) return nullptr;
    int32_t steps = 0;
    for (const CObjectType* ancestor = ParentOf(other); ancestor != nullptr && steps <= ChainLimit();
         ancestor = ParentOf(ancestor), ++steps) {
        if (CEvent* event = FindAlongChain(objectIndex, kEventCollision, ancestor->index, supplier)) return event;
    }
    return nullptr;
}

}  // namespace

void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
    if (self == nullptr || !GateAllows(self, type)) return;
    PerformEvent(self, other, self->i_objindex, type, subtype);
}

void Event_PerformObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    if (self == nullptr || !GateAllows(self, type)) return;
    PerformEvent(self, other, objectIndex, type, subtype);
}

void Event_PerformAll(int32_t type, int32_t subtype) {
    if (Run_NewRoom != kRoomNone) return;
    CInstance* next = nullptr;
    // The successor is read first: the event may take its instance out of the list.
    for (CInstance* instance = Instance_RoomList()->first; instance != nullptr; instance = next) {
        next = instance->i_depthnext;
        if (!instance->IsLive() || !GateAllows(instance, type)) continue;
        PerformEvent(instance, instance, instance->i_objindex, type, subtype);
    }
}

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    int32_t supplier = objectIndex;
    CEvent* event = Event_FindHandler(objectIndex, type, subtype, &supplier);
    if (event == nullptr) return;
    if (++s_eventDepth > kMaxEventDepth) {
        ErrorReport(kRecursionMessage, true);
        --s_eventDepth;
        return;
    }
    const int32_t savedObject = CurrentEvent.object;
    const int32_t savedType = CurrentEvent.type;
    const int32_t savedNumber = CurrentEvent.number;
    CurrentEvent.object = supplier;
    CurrentEvent.type = type;
    CurrentEvent.number = subtype;
    event->Execute(self, other);
    --s_eventDepth;
    CurrentEvent.object = savedObject;
    CurrentEvent.type = savedType;
    CurrentEvent.number = savedNumber;
}

CEvent* Event_FindHandler(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* supplier) {
    int32_t found = objectIndex;
    CEvent* event = nullptr;
    if (!ValidEventArgument(type, subtype)) {
        // The object's own lookup reports the bad argument, once.
        if (CObjectType* object = Object_Get(objectIndex); object != nullptr) object->GetEvent(type, subtype);
    } else {
        event = FindAlongChain(objectIndex, type, subtype, found);
        if (event == nullptr && type == kEventCollision)
            event = FindCollisionViaAncestors(objectIndex, subtype, found);
    }
    if (supplier != nullptr) *supplier = event != nullptr ? found : objectIndex;
    return event;
}

void Event_InstallErrorNames() { Error_SetNameLookups({Event_GetName, Object_GetName, TimeLine_GetName}); }
