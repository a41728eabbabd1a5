// Performing events: the gate, the walk over the room, the nesting limit, the handler lookup with
// its supplying object, the event built-ins and the names of events.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "EventFixture.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_With.h"
#include "Files/Code/VM_Engine.h"
#include "Files/Debug/DebugServer.h"
#include "Files/Services/Profiler.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Object/Event.h"
#include "Files/Runner/EventPasses.h"
#include "Files/Variable/BuiltinVariables.h"

namespace {

class EventDispatchTest : public EventFixture {};

// --- The gate ---------------------------------------------------------------------------------------

TEST_F(EventDispatchTest, GateLetsThroughOnlyWhatARoomChangeAndAnErrorAllow) {
    const int32_t kTypes[] = {kEventCreate, kEventDestroy, kEventAlarm, kEventStep,
                              kEventOther,  kEventDraw,    kEventCleanUp};
    std::string entries;
    for (int32_t type : kTypes) entries += ProbeEntry("h" + std::to_string(type), type);
    LoadWorld(entries);
    Define(0, "obj");
    for (int32_t type : kTypes) SetHandler(0, type, 0, ("h" + std::to_string(type)).c_str());
    CInstance* self = Instance_Create(0, 0, 0);
    ASSERT_NE(self, nullptr);
    CRoom room;
    Run_CurrentRoom = &room;

    struct Case {
        const char* what;
        bool changePending;
        bool selfPersistent;
        bool roomPersistent;
        bool errorPending;
        std::vector<int32_t> runs;  // the types of kTypes that run
    };
    const Case cases[] = {
        {"no change pending: everything", false, false, false, false, {0, 1, 2, 3, 7, 8, 12}},
        {"change pending, nothing persistent: clean-up only", true, false, false, false, {12}},
        {"change pending, persistent instance", true, true, false, false, {0, 1, 2, 7, 12}},
        {"change pending, persistent room", true, false, true, false, {0, 1, 2, 7, 12}},
        {"error pending: no clean-up", false, false, false, true, {0, 1, 2, 3, 7, 8}},
        {"error and change pending, persistent", true, true, false, true, {0, 1, 2, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run_NewRoom = c.changePending ? 3 : kRoomNone;
        self->i_persistent = c.selfPersistent;
        room.persistent = c.roomPersistent;
        s_probes.clear();
        for (int32_t type : kTypes) {
            g_ErrorFlag = c.errorPending;
            Event_Perform(self, self, type, 0);
        }
        EXPECT_EQ(Tags(), c.runs);
    }
    g_ErrorFlag = false;
    Run_NewRoom = kRoomNone;
    s_probes.clear();
    Event_Perform(nullptr, self, kEventCreate, 0);
    Event_PerformObject(nullptr, self, 0, kEventCreate, 0);
    EXPECT_TRUE(s_probes.empty());
}

TEST_F(EventDispatchTest, PerformAllWalksTheRoomPastInstancesLeavingIt) {
    LoadWorld(ProbeEntry("h_other", 1));
    Define(0, "obj");
    SetHandler(0, kEventOther, kOtherUser0, "h_other");
    CInstance* a = Instance_Create(0, 0, 0);
    CInstance* b = Instance_Create(0, 0, 0);
    CInstance* c = Instance_Create(0, 0, 0);
    CInstance* d = Instance_Create(0, 0, 0);
    CInstance* e = Instance_Create(0, 0, 0);
    ASSERT_TRUE(a && b && c && d && e);
    ASSERT_EQ(Instance_RoomList()->first, a);
    e->SetDeactivated(true);
    d->i_persistent = true;
    // a destroys itself and b; the pass goes on without b. c asks for a room change: the
    // non-persistent rest of the room gets nothing more, the persistent d still runs.
    s_onProbe = [&](int32_t, CInstance* self) {
        if (self == a) a->Mark(), b->Mark();
        if (self == c) Run_NewRoom = 2;
    };
    Event_PerformAll(kEventOther, kOtherUser0);
    std::vector<int32_t> selves;
    for (const ProbeCall& p : s_probes) selves.push_back(p.self);
    EXPECT_EQ(selves, (std::vector<int32_t>{a->i_id, c->i_id, d->i_id}));

    s_probes.clear();
    Event_PerformAll(kEventOther, kOtherUser0);  // a room change is pending
    EXPECT_TRUE(s_probes.empty());
}

// --- Nesting --------------------------------------------------------------------------------------

TEST_F(EventDispatchTest, ThirtyTwoNestedEventsRunAndTheThirtyThirdIsRefused) {
    // The create event performs itself again until the limit stops it.
    LoadWorld(ProbeEntry("h_again", 1, CallLines("event_perform", {kEventCreate, 0})));
    Define(0, "obj");
    SetHandler(0, kEventCreate, 0, "h_again");
    CInstance* self = Instance_Create(0, 0, 0);
    CurrentEvent.type = 8;
    CurrentEvent.number = 64;
    CurrentEvent.object = 77;
    s_errors.clear();

    Event_Perform(self, self, kEventCreate, 0);
    EXPECT_EQ(s_probes.size(), 32u);
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0],
              "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    EXPECT_EQ(CurrentEvent.type, 8);
    EXPECT_EQ(CurrentEvent.number, 64);
    EXPECT_EQ(CurrentEvent.object, 77);

    // The counter came back down: a fresh chain gets its full 32 again.
    s_probes.clear();
    s_errors.clear();
    Event_Perform(self, self, kEventCreate, 0);
    EXPECT_EQ(s_probes.size(), 32u);
    EXPECT_EQ(s_errors.size(), 1u);
}

// --- Event passes ----------------------------------------------------------------------------------

// A pass performs the event on each instance as Event_Perform would: the handler the instance's
// object has at that moment (one replaced by an earlier run of the pass counts from the next
// instance on; the replaced code, still running, is freed after), the supplying object as
// event_object, argument_relative cleared for every run, and what the runs changed put back at the
// end.
TEST_F(EventDispatchTest, APassRunsEachInstanceAsPerformingItsEventAlone) {
    LoadWorld(ProbeEntry("h_old", 1) + ProbeEntry("h_new", 2) + ProbeEntry("h_own", 3));
    Define(0, "base");
    Define(1, "child", 0);
    Define(2, "own");
    SetHandler(0, kEventStep, 0, "h_old");
    SetHandler(2, kEventStep, 0, "h_own");
    CInstance* a = Instance_Create(0, 0, 0);
    CInstance* b = Instance_Create(0, 0, 1);
    CInstance* c = Instance_Create(0, 0, 0);
    CInstance* d = Instance_Create(0, 0, 2);
    ASSERT_TRUE(a && b && c && d);
    std::vector<bool> relative;
    s_onProbe = [&](int32_t, CInstance* self) {
        relative.push_back(g_ArgumentRelative);
        g_ArgumentRelative = true;
        if (self == a) SetHandler(0, kEventStep, 0, "h_new");
    };
    g_ArgumentRelative = true;
    CurrentEvent.type = 8;
    CurrentEvent.number = 64;
    CurrentEvent.object = 77;
    {
        EventRuns pass(kEventStep, 0);
        for (CInstance* instance : {a, b, c, d, static_cast<CInstance*>(nullptr)}) pass.Perform(instance);
    }
    EXPECT_EQ(s_probes, (std::vector<ProbeCall>{{1, a->i_id, kEventStep, 0, 0},
                                                {2, b->i_id, kEventStep, 0, 0},
                                                {2, c->i_id, kEventStep, 0, 0},
                                                {3, d->i_id, kEventStep, 0, 2}}));
    EXPECT_EQ(relative, (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(g_ArgumentRelative);
    EXPECT_EQ(CurrentEvent.type, 8);
    EXPECT_EQ(CurrentEvent.number, 64);
    EXPECT_EQ(CurrentEvent.object, 77);
    g_ArgumentRelative = false;
}

// A step pass goes on from one instance's run to the next inside the interpreter where the long way
// would change nothing: it must visit the same instances with the same handlers as the general
// loop's pass (which always goes the long way), with instances destroyed, changed to another
// object and made by an earlier run of the pass.
TEST_F(EventDispatchTest, APassGoingOnInsideTheInterpreterVisitsAsTheLongWay) {
    LoadWorld(ProbeEntry("h_obj", 1) + ProbeEntry("h_alt", 2));
    Define(0, "obj");
    Define(1, "alt");
    SetHandler(0, kEventStep, kStepNormal, "h_obj");
    SetHandler(1, kEventStep, kStepNormal, "h_alt");
    Object_BuildEventLists();
    auto visits = [&](bool predecoded) {
        std::vector<CInstance*> made;
        for (int i = 0; i < 6; ++i) made.push_back(Instance_Create(0, 0, i == 4 ? 1 : 0));
        s_onProbe = [&](int32_t, CInstance* self) {
            if (self != made[0]) return;
            made[2]->Mark();
            made[3]->ChangeObject(1);
            Instance_Create(0, 0, 0);
        };
        s_probes.clear();
        VM_UsePredecoded = predecoded;
        HandleStep(kStepNormal);
        VM_UsePredecoded = true;
        s_onProbe = nullptr;
        std::vector<std::pair<int32_t, int32_t>> seen;  // handler tag, instance's place in made
        for (const ProbeCall& p : s_probes)
            for (size_t i = 0; i < made.size(); ++i)
                if (made[i]->i_id == p.self) seen.emplace_back(p.tag, static_cast<int32_t>(i));
        for (CInstance* instance : made) instance->Mark();
        return seen;
    };
    const auto fast = visits(true);
    EXPECT_EQ(fast, visits(false));
    EXPECT_EQ(fast.size(), 5u) << "the destroyed instance and the one made in the pass are left out";
}

// A step pass's runs read and write self's variables at the place the last instance had them: each
// instance must still get its own, whatever its map looks like (none yet, the same variables pushed
// further along by others made first, a grown map), on the instances of two objects sharing the
// handler; and the variables in the way must keep their values.
TEST_F(EventDispatchTest, APassFindsEachInstancesOwnSelfVariablesWhereverItsMapHoldsThem) {
    // w = 5; x = w + 1; y = x * w over self's variables of slots 0, 1 and 2 (index 100000 on)
    LoadWorld(R"(entry h_fill
 pushi.e 5
 pop.v.i self.100000
 push.v self.100000
 pushi.e 1
 add.i.v
 pop.v.v self.100001
 push.v self.100001
 push.v self.100000
 mul.v.v
 pop.v.v self.100002
 exit.i
end
)");
    Define(0, "base");
    Define(1, "child", 0);
    SetHandler(0, kEventStep, kStepNormal, "h_fill");
    Object_BuildEventLists();
    const int32_t w = 0, x = 1, y = 2;
    auto set = [](CInstance* instance, int32_t slot, double value) { *instance->FindOrAddVar(slot) = RValue_MakeReal(value); };
    CInstance* none = Instance_Create(0, 0, 0);
    CInstance* plain = Instance_Create(0, 0, 0);
    CInstance* pushed = Instance_Create(0, 0, 0);
    CInstance* grown = Instance_Create(0, 0, 1);
    ASSERT_TRUE(none && plain && pushed && grown);
    std::vector<std::pair<CInstance*, int32_t>> others;  // variables that must keep their values
    for (int32_t slot : {w, x, y}) set(plain, slot, 100 + slot);
    for (int32_t slot : {w, x, y}) {  // the same place in the map each would take, taken first
        set(pushed, slot + 8, 908 + slot);
        others.emplace_back(pushed, slot + 8);
    }
    for (int32_t slot : {y, x, w}) set(pushed, slot, 200 + slot);
    for (int32_t slot = 60; slot < 75; ++slot) {
        set(grown, slot, 900 + slot);
        others.emplace_back(grown, slot);
    }
    for (int32_t slot : {x, y, w}) set(grown, slot, 300 + slot);

    HandleStep(kStepNormal);
    for (CInstance* instance : {none, plain, pushed, grown}) {
        SCOPED_TRACE(instance == none ? "no variables" : instance == plain ? "plain" : instance == pushed ? "pushed" : "grown");
        EXPECT_EQ(RValue_ToReal(instance->FindOrAddVar(w)), 5.0);
        EXPECT_EQ(RValue_ToReal(instance->FindOrAddVar(x)), 6.0);
        EXPECT_EQ(RValue_ToReal(instance->FindOrAddVar(y)), 30.0);
    }
    for (const auto& [instance, slot] : others) EXPECT_EQ(RValue_ToReal(instance->FindOrAddVar(slot)), 900.0 + slot) << slot;
    for (CInstance* instance : {none, plain, pushed, grown}) instance->Mark();
}

// A step pass's run goes on to the next instance in its frame only while nothing happened that the
// run's plain end would undo or that sends runs another way; a single word (VM_PassBreaks) stands for
// all of it, set by what happens. Each case does one such thing (in every run, or in the first
// instance's alone) and must see the next run begin the long way, on a bottom record of its own, and
// the pass visit as the general loop's does; a plain pass hands over from each instance to the next.
// Whether a run was handed over shows in a mark left on the bottom record, which only a new run clears;
// a run handed over still begins with a locals object of its own, every local unset.
TEST_F(EventDispatchTest, APassGoesOnInItsFrameOnlyAfterRunsWithNothingToUndo) {
    struct Case {
        const char* name;
        std::string more;                     // the handler's code after probe(1)
        std::function<void()> firstDoes;      // in the first instance's probe
        std::vector<bool> handedOver;
    };
    auto hookTry = [] {
        RValue none[2] = {RValue_MakeReal(-1), RValue_MakeReal(-1)};
        RValue result = RValue_MakeUnset();
        F_JS_TryHook(&result, nullptr, nullptr, 2, none);  // left hooked as the run ends
    };
    auto throwUncaught = [] {
        RValue value = RValue_MakeReal(7);
        RValue result = RValue_MakeUnset();
        F_JS_Throw(&result, nullptr, nullptr, 1, &value);
    };
    const std::vector<Case> cases = {
        {"plain", "", nullptr, {false, true, true}},
        {"with (self) in each", " push.i -1\n pushenv w_end\nw_body:\nw_end:\n popenv w_body\n", nullptr, {false, true, true}},
        {"exit inside with (self)", " push.i -1\n pushenv x_end\nx_body:\n exit.i\nx_end:\n popenv x_body\n", nullptr,
         {false, false, false}},
        {"a local set in each", " pushi.e 1\n pop.v.i local.x\n", nullptr, {false, true, true}},
        {"a try left hooked", "", hookTry, {false, false, true}},
        {"the stack grown in each", " push.i 3000\n conv.i.v\n call.i down 1\n popz.v\n", nullptr, {false, true, true}},
        {"an uncaught throw", "", throwUncaught, {false, false, true}},
        {"the profiler on", "", [] { CProfiler_Init("/dev/null", 0); CProfiler_BeginFrame(); }, {false, false, false}},
        {"the debugger started", "", [] { ASSERT_TRUE(Debug_StartServer(0)); }, {false, false, false}},
    };
    constexpr int32_t kMark = 0x5eed;
    std::string entries;
    for (size_t i = 0; i < cases.size(); ++i) entries += ProbeEntry("h_case" + std::to_string(i), 1, cases[i].more);
    // down(n): down(n - 1) until n is 0, deep enough to grow the stack
    LoadWorld(entries + R"(entry down
 pushbltn.v argument0
 pushi.e 0
 set.i.v gt
 bf bottom
 pushbltn.v argument0
 pushi.e 1
 sub.i.v
 call.i down 1
 ret.v
bottom:
 pushbltn.v argument0
 ret.v
end
)",
              "script down\n");
    Define(0, "obj");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        SetHandler(0, kEventStep, kStepNormal, ("h_case" + std::to_string(i)).c_str());
        Object_BuildEventLists();
        auto pass = [&](bool predecoded, std::vector<bool>* handedOver) {
            std::vector<CInstance*> made;
            for (int i = 0; i < 3; ++i) made.push_back(Instance_Create(0, 0, 0));
            // The instance's place in made, a try record seen, a locals object of the run's own seen.
            std::vector<std::tuple<size_t, bool, bool>> seen;
            s_onProbe = [&](int32_t, CInstance* self) {
                VMCallRecord* const bottom = VM_CurrentFrame->callRecord;
                handedOver->push_back(bottom->savedPc == kMark);
                bottom->savedPc = kMark;
                const ZVObjectBase* const locals = VM_CurrentFrame->locals;
                bool fresh = locals != nullptr;
                for (int32_t i = 0; fresh && locals->slots != nullptr && i < locals->slotCount; ++i)
                    fresh = locals->slots[i].kind == VALUE_UNSET;
                for (size_t i = 0; i < made.size(); ++i)
                    if (made[i] == self) seen.emplace_back(i, bottom->tryRecord != nullptr, fresh);
                if (self == made[0] && c.firstDoes) c.firstDoes();
            };
            VM_UsePredecoded = predecoded;
            HandleStep(kStepNormal);
            VM_UsePredecoded = true;
            s_onProbe = nullptr;
            if (Debug_ServerRunning()) Debug_StopServer();
            CProfiler_Shutdown();
            for (CInstance* instance : made) instance->Mark();
            EXPECT_EQ(VM_WithOpenTotal, 0);
            EXPECT_FALSE(VM_PendingThrow.pending);
            return seen;
        };
        std::vector<bool> handedOver, general;
        pass(true, &handedOver);  // the code's first run predecodes it, and goes the long way
        handedOver.clear();
        const auto fast = pass(true, &handedOver);
        EXPECT_EQ(handedOver, c.handedOver);
        EXPECT_EQ(fast, pass(false, &general));
        EXPECT_EQ(fast, (std::vector<std::tuple<size_t, bool, bool>>{{0, false, true}, {1, false, true}, {2, false, true}}));
    }
}

// --- Lookup and the event built-ins ------------------------------------------------------------------

TEST_F(EventDispatchTest, InheritedRunsTheParentOfTheSupplyingObject) {
    // base (0) <- middle (1) <- leaf (2, no handler of its own); apart (3) has no parent.
    LoadWorld(ProbeEntry("h_base", 10) + ProbeEntry("h_middle", 11, CallLines("event_inherited", {})) +
              ProbeEntry("h_apart", 13, CallLines("event_inherited", {})));
    Define(0, "base");
    Define(1, "middle", 0);
    Define(2, "leaf", 1);
    Define(3, "apart");
    SetHandler(0, kEventAlarm, 4, "h_base");
    SetHandler(1, kEventAlarm, 4, "h_middle");
    SetHandler(3, kEventAlarm, 4, "h_apart");
    CInstance* leaf = Instance_Create(0, 0, 2);
    CInstance* apart = Instance_Create(0, 0, 3);

    Event_Perform(leaf, leaf, kEventAlarm, 4);
    const int32_t id = leaf->i_id;
    EXPECT_EQ(s_probes, (std::vector<ProbeCall>{{11, id, kEventAlarm, 4, 1}, {10, id, kEventAlarm, 4, 0}}));

    s_probes.clear();
    Event_Perform(apart, apart, kEventAlarm, 4);
    EXPECT_EQ(s_probes, (std::vector<ProbeCall>{{13, apart->i_id, kEventAlarm, 4, 3}}));
}

TEST_F(EventDispatchTest, UserEventsAndAnotherObjectsEventRunAtOnceOnSelf) {
    LoadWorld(ProbeEntry("h_step", 1, CallLines("event_user", {2}) + CallLines("event_perform_object", {1, 3, 0})) +
              ProbeEntry("h_user2", 2) + ProbeEntry("h_foreign", 3));
    Define(0, "obj");
    Define(1, "foreign");
    SetHandler(0, kEventStep, 0, "h_step");
    SetHandler(0, kEventOther, kOtherUser0 + 2, "h_user2");
    SetHandler(1, kEventStep, 0, "h_foreign");
    CInstance* self = Instance_Create(0, 0, 0);
    const int32_t id = self->i_id;
    Event_Perform(self, self, kEventStep, 0);
    EXPECT_EQ(s_probes, (std::vector<ProbeCall>{{1, id, kEventStep, 0, 0},
                                                {2, id, kEventOther, kOtherUser0 + 2, 0},
                                                {3, id, kEventStep, 0, 1}}));
}

TEST_F(EventDispatchTest, CollisionHandlerIsFoundThroughTheOtherObjectsAncestors) {
    // a (0) <- aChild (1); b (2) <- bChild (3) <- bGrandchild (4); c (5) unrelated.
    LoadWorld(ProbeEntry("h_a_b", 1) + ProbeEntry("h_child_grandchild", 2));
    Define(0, "a");
    Define(1, "aChild", 0);
    Define(2, "b");
    Define(3, "bChild", 2);
    Define(4, "bGrandchild", 3);
    Define(5, "c");
    SetHandler(0, kEventCollision, 2, "h_a_b");
    CObjectType* aChild = Object_Get(1);

    struct Case {
        const char* what;
        int32_t object;
        int32_t subtype;
        CEvent* handler;
        int32_t supplier;
    };
    CEvent* forB = Object_Get(0)->events[kEventCollision][2];
    const Case before[] = {
        {"own handler", 0, 2, forB, 0},
        {"for the other's parent", 0, 3, forB, 0},
        {"for the other's grandparent, through our parent", 1, 4, forB, 0},
        {"unrelated other", 1, 5, nullptr, 1},
        {"other is no object", 1, 40, nullptr, 1},
        {"no such object", 9, 2, nullptr, 9},
    };
    for (const Case& c : before) {
        SCOPED_TRACE(c.what);
        int32_t supplier = -7;
        EXPECT_EQ(Event_FindHandler(c.object, kEventCollision, c.subtype, &supplier), c.handler);
        EXPECT_EQ(supplier, c.supplier);
    }

    // Our own chain is searched for the other's object first, its ancestors only after that.
    SetHandler(1, kEventCollision, 4, "h_child_grandchild");
    int32_t supplier = -7;
    EXPECT_EQ(Event_FindHandler(1, kEventCollision, 4, &supplier), aChild->events[kEventCollision][4]);
    EXPECT_EQ(supplier, 1);

    // Performed: event_object is the object holding the handler, event_number the asked subtype.
    CInstance* self = Instance_Create(0, 0, 1);
    CInstance* other = Instance_Create(0, 0, 3);
    PerformEvent(self, other, 1, kEventCollision, 3);
    EXPECT_EQ(s_probes, (std::vector<ProbeCall>{{1, self->i_id, kEventCollision, 3, 0}}));
}

// --- Names ------------------------------------------------------------------------------------------

class EventNamesTest : public InstanceFixture {
protected:
    void TearDown() override {
        Error_ResetNameLookups();
        InstanceFixture::TearDown();
    }
};

TEST_F(EventNamesTest, NamesFollowTheirTables) {
    Define(3, "obj_wall");
    struct Key {
        int32_t code;
        const char* name;
    };
    const Key keys[] = {
        {0, "<no key>"},  {1, "<any key>"}, {8, "<Backspace>"},  {13, "<Enter>"},    {46, "<Delete>"},
        {48, "0-key"},    {57, "9-key"},    {65, "A-key"},       {90, "Z-key"},      {96, "Keypad-0"},
        {97, "Keypad-1"}, {100, "Keypad-4"}, {105, "Keypad-9"},  {106, "Keypad *"},  {108, "<unknown>"},
        {111, "Keypad /"}, {112, "F1"},     {123, "F12"},        {124, "<unknown>"}, {2, "<unknown>"},
        {-1, "<unknown>"}, {255, "<unknown>"},
    };
    for (const Key& k : keys) EXPECT_STREQ(Event_GetKeyName(k.code), k.name) << k.code;

    struct Event {
        int32_t type;
        int32_t subtype;
        const char* name;
        const char* shortName;
    };
    const Event events[] = {
        {0, 0, "Create Event", "Create"},
        {1, 0, "Destroy Event", "Destroy"},
        {2, 11, "Alarm Event for alarm 11", "Alarm 11"},
        {3, 0, " Step Event0", "Step"},
        {3, 1, " Step Event1", "BeginStep"},
        {3, 2, " Step Event2", "EndStep"},
        {4, 3, " Step Eventobj_wall", "obj_wall"},
        {4, 9, " Step Event<undefined>", "<undefined>"},
        {5, 13, "Keyboard Event for <Enter> Key", "<Enter>"},
        {6, 3, "Mouse Event for No Button", "No Button"},
        {6, 11, "Mouse Event for Mouse Leave", "Mouse Leave"},
        {6, 12, "Mouse Event for <unknown>", "<unknown>"},
        {6, 16, "Mouse Event for Joystick 1 Left", "Joystick 1 Left"},
        {6, 21, "Mouse Event for Joystick 1 Button 1", "Joystick 1 Button 1"},
        {6, 34, "Mouse Event for Joystick 2 Down", "Joystick 2 Down"},
        {6, 43, "Mouse Event for Joystick 2 Button 8", "Joystick 2 Button 8"},
        {6, 50, "Mouse Event for Glob Left Button", "Glob Left Button"},
        {6, 53, "Mouse Event for Glob Left Pressed", "Glob Left Pressed"},
        {6, 58, "Mouse Event for Glob Middle Released", "Glob Middle Released"},
        {6, 59, "Mouse Event for <unknown>", "<unknown>"},
        {6, 61, "Mouse Event for Mouse Wheel Down", "Mouse Wheel Down"},
        {7, 9, "Other Event: No More Health", "No More Health"},
        {7, 10, "Other Event: User Defined 0", "User Defined 0"},
        {7, 25, "Other Event: User Defined 15", "User Defined 15"},
        {7, 30, "Other Event: Close Button", "Close Button"},
        {7, 47, "Other Event: Outside View 7", "Outside View 7"},
        {7, 50, "Other Event: Boundary View 0", "Boundary View 0"},
        {7, 58, "Other Event: Animation Update", "Animation Update"},
        {7, 59, "Other Event: <unknown>", "<unknown>"},
        {7, 62, "Async Event: HTTP", "HTTP"},
        {7, 64, "Async Event: <unknown>", "<unknown>"},
        {7, 72, "Async Event: Save-Load", "Save-Load"},
        {7, 75, "Async Event: System Event", "System Event"},
        {8, 64, "Draw Event", "Draw"},
        {9, 112, "Key Press Event for F1 Key", "press F1"},
        {10, 32, "Key Release Event for <Space> Key", "release <Space>"},
        {11, 0, "<Unknown Event>", "<Unknown Event>"},
        {12, 0, "<Unknown Event>", "<Unknown Event>"},
        {-1, 0, "<Unknown Event>", "<Unknown Event>"},
    };
    for (const Event& e : events) {
        SCOPED_TRACE(std::to_string(e.type) + "/" + std::to_string(e.subtype));
        EXPECT_STREQ(Event_GetName(e.type, e.subtype), e.name);
        EXPECT_STREQ(Event_GetShortName(e.type, e.subtype), e.shortName);
    }

    // Error reports name the event and its object through these tables once installed.
    Event_InstallErrorNames();
    CurrentEvent = CurrentEventState{};
    CurrentEvent.type = kEventKeyboard;
    CurrentEvent.number = 13;
    CurrentEvent.object = 3;
    const std::string report = Error_BuildReport("boom", true);
    CurrentEvent = CurrentEventState{};
    EXPECT_NE(report.find("of Keyboard Event for <Enter> Key\nfor object obj_wall:"), std::string::npos) << report;
}

}  // namespace
