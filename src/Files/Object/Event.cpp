#include "Files/Object/Event.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Context/RunState.h"
#include "Files/Services/Profiler.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/TimeLine/TimeLine.h"
#include "Files/Variable/BuiltinVariables.h"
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

void Event_PerformListed(int32_t type, int32_t subtype, bool gated) {
    const uint64_t passStamp = EventPassCounter++;
    Object_ForEachListedInstance(
        type, subtype,
        [passStamp](const CInstance* instance) { return Event_PassTakes(instance, passStamp); },
        [type, subtype, gated](CInstance* instance) {
            if (gated)
                Event_Perform(instance, instance, type, subtype);
            else
                PerformEvent(instance, instance, instance->i_objindex, type, subtype);
        });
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

EventRuns::EventRuns(int32_t type, int32_t subtype)
    : m_type(type),
      m_subtype(subtype),
      m_nested(s_eventDepth < kMaxEventDepth),
      m_relative(g_ArgumentRelative),
      m_savedEvent{CurrentEvent.object, CurrentEvent.type, CurrentEvent.number} {
    if (m_nested) ++s_eventDepth;
}

EventRuns::~EventRuns() {
    Mark(nullptr);
    if (m_nested) --s_eventDepth;
    g_ArgumentRelative = m_relative;
    CurrentEvent.object = m_savedEvent[0];
    CurrentEvent.type = m_savedEvent[1];
    CurrentEvent.number = m_savedEvent[2];
}

void EventRuns::Resolve(int32_t objectIndex) {
    m_object = objectIndex;
    m_generation = g_ObjectEventGeneration;
    m_event = Event_FindHandler(objectIndex, m_type, m_subtype, &m_supplier);
}

void EventRuns::Mark(CCode* code) {
    if (m_running != nullptr) CEvent::UnmarkRunning(m_running);
    m_running = code;
    m_plain = Code_EventRunsPlain(code);
    if (code != nullptr) CEvent::MarkRunning(code);
}

void EventRuns::Perform(CInstance* instance) {
    if (instance == nullptr || !GateAllows(instance, m_type)) return;
    if (!m_nested) return PerformEvent(instance, instance, instance->i_objindex, m_type, m_subtype);
    if (instance->i_objindex != m_object || g_ObjectEventGeneration != m_generation) Resolve(instance->i_objindex);
    if (m_event == nullptr) return;
    // Each run may leave its own values of what BeginRun sets.
    CCode* const code = m_event->code;
    if (code != m_running) Mark(code);
    BeginRun();
    RValue result = RValue_MakeUnset();
    // The profiler's zone around the run, when it is on, is Code_ExecuteEvent's.
    if (__builtin_expect(m_plain & !g_ProfilerActive, 1)) {
        g_ErrorFlag = false;
        m_frame.Run(code, instance, &result, m_walk != nullptr ? &m_more : nullptr);
    } else {
        Code_ExecuteEvent(&m_frame, instance, code, &result);
    }
    RValue_Release(&result);
}

void EventRuns::PerformWalk(ObjectListedWalk* walk, uint64_t pass) {
    m_walk = walk;
    m_pass = pass;
    m_more = {Continue, this};
    while (CInstance* instance = walk->Next([pass](const CInstance* i) { return Event_PassTakes(i, pass); })) Perform(instance);
    m_walk = nullptr;
}

// The walk's next instance in the same object's list (ObjectListedWalk::NextInList), when Perform
// would run it as the run that just ended ran: the same object through the gate. Its bookkeeping is
// Perform's; any other goes back to the walk. What Perform would find again holds already: the
// walk's step gives an instance only at the generation the walk began at, which Perform's last
// resolve (during the walk, the generation only growing) saw too, so the handler is the one
// resolved, marked running and found plain then (an event's code is set at load); the profiler
// coming on ends the run before this (VM_ContinuePass reads g_ProfilerActive).
ZVObjectBase* EventRuns::Continue(void* runs) {
    auto* const self = static_cast<EventRuns*>(runs);
    const uint64_t pass = self->m_pass;
    CInstance* const next = self->m_walk->NextInList([pass](const CInstance* i) { return Event_PassTakes(i, pass); });
    if (next == nullptr) return nullptr;
    if (!GateAllows(next, self->m_type) || next->i_objindex != self->m_object) {
        self->m_walk->Hold();
        return nullptr;
    }
    self->BeginRun();
    g_ErrorFlag = false;
    return next;
}

void EventRuns::BeginRun() const {
    CurrentEvent.object = m_supplier;
    CurrentEvent.type = m_type;
    CurrentEvent.number = m_subtype;
    g_ArgumentRelative = false;
}

CEvent* Event_FindHandler(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* supplier) {
    // The object's lookup reports a bad argument, once, and remembers what it resolved.
    const CObjectType* object = Object_Get(objectIndex);
    int32_t found = objectIndex;
    CEvent* event = object != nullptr ? object->FindEvent(type, subtype, &found) : nullptr;
    if (supplier != nullptr) *supplier = event != nullptr ? found : objectIndex;
    return event;
}

void Event_InstallErrorNames() { Error_SetNameLookups({Event_GetName, Object_GetName, TimeLine_GetName}); }
