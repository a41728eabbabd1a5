// The instance built-ins over a running room: targets of every kind, counting across object
// changes, destruction inside a with-statement, deactivation round trips, creation by depth, and
// the reports of the commands behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "EventFixture.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Collision.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Instance.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Variable/RValueString.h"
#include "ReportedArguments.h"

namespace {

constexpr int32_t kSelf = -1;
constexpr int32_t kOther = -2;
constexpr int32_t kAll = -3;
constexpr int32_t kNoone = -4;

// Objects: 0 parent, 1 child of parent, 2 stranger; each event handler probes its event type.
class FunctionInstanceTest : public EventFixture {
protected:
    void SetUp() override {
        EventFixture::SetUp();
        InitInstanceFunctions();
    }
    void TearDown() override {
        // The room deletes its instances while their objects still exist.
        Run_CurrentRoom = nullptr;
        m_room.reset();
        ObjectChangeList.Clear();
        ActivationChangeList.Clear();
        DepthChangeList.Clear();
        Room_DestroyedThisStep = 0;
        EventFixture::TearDown();
    }

    // Loads the handler code (each probes its event type; extra entries as given), defines the
    // three objects with create, destroy and clean-up handlers and enters an empty room.
    void World(const std::string& extra = "") {
        LoadWorld(ProbeEntry("h_create", kEventCreate) + ProbeEntry("h_destroy", kEventDestroy) +
                  ProbeEntry("h_cleanup", kEventCleanUp) + extra);
        Define(0, "parent");
        Define(1, "child", 0);
        Define(2, "stranger");
        for (int32_t object = 0; object < 3; ++object) {
            SetHandler(object, kEventCreate, 0, "h_create");
            SetHandler(object, kEventDestroy, 0, "h_destroy");
            SetHandler(object, kEventCleanUp, 0, "h_cleanup");
        }
        m_room = std::make_unique<CRoom>();
        Run_CurrentRoom = m_room.get();
    }
    CRoom& Room() { return *m_room; }

    // An instance made as the room makes them, without events.
    static CInstance* Make(int32_t object, float x = 0, float y = 0) { return Instance_Create(x, y, object); }

    static RValue CallValue(const char* name, const std::vector<RValue>& given, CInstance* self = nullptr,
                            CInstance* other = nullptr) {
        RValue result = RValue_MakeReal(0);
        std::vector<RValue> args = given;
        Builtin_CallByName(name, &result, args, self, other);
        return result;
    }
    static double Call(const char* name, const std::vector<double>& numbers = {}, CInstance* self = nullptr,
                       CInstance* other = nullptr) {
        std::vector<RValue> args(numbers.size());
        for (size_t i = 0; i < numbers.size(); ++i) RValue_SetReal(&args[i], numbers[i]);
        return CallValue(name, args, self, other).real;
    }

    static std::vector<int32_t> Ids(const CInstanceList& list) {
        std::vector<int32_t> ids;
        for (const CInstance* i = list.first; i != nullptr; i = i->i_depthnext) ids.push_back(i->i_id);
        return ids;
    }

private:
    std::unique_ptr<CRoom> m_room;
};

TEST_F(FunctionInstanceTest, RegistersTheInstanceThenTheMotionBuiltinsAndInstanceCreateOnlyForOlderPackages) {
    const struct {
        const char* name;
        int32_t argc;
    } expected[] = {
        {"instance_create", 3},          {"instance_create_depth", 4},      {"instance_create_layer", 4},
        {"instance_copy", 1},            {"instance_change", 2},            {"instance_destroy", -1},
        {"instance_exists", 1},          {"instance_number", 1},            {"instance_find", 2},
        {"instance_nearest", 3},         {"instance_furthest", 3},          {"instance_place", 3},
        {"instance_position", 3},        {"instance_id_get", 1},            {"instance_sprite", 1},
        {"instance_deactivate_all", 1},  {"instance_deactivate_object", 1}, {"instance_deactivate_region", 6},
        {"instance_activate_all", 0},    {"instance_activate_object", 1},   {"instance_activate_region", 5},
        {"position_destroy", 2},         {"position_change", 4},
        // The motion built-ins follow the instance names.
        {"move_random", 2},              {"move_snap", 2},                  {"move_towards_point", 3},
        {"move_contact", 1},             {"move_contact_solid", 2},         {"move_contact_all", 2},
        {"move_outside_solid", 2},       {"move_outside_all", 2},           {"move_bounce", 1},
        {"move_bounce_solid", 1},        {"move_bounce_all", 1},            {"move_wrap", 3},
        {"motion_set", 2},               {"motion_add", 2},                 {"distance_to_point", 2},
        {"distance_to_object", 1},       {"path_start", 4},                 {"path_end", 0},
        {"mp_linear_step", 4},           {"mp_linear_step_object", 4},      {"mp_linear_path", 5},
        {"mp_linear_path_object", 5},    {"mp_potential_settings", 4},      {"mp_potential_step", 4},
        {"mp_potential_step_object", 4}, {"mp_potential_path", 6},          {"mp_potential_path_object", 6},
        {"mp_grid_create", 6},           {"mp_grid_destroy", 1},            {"mp_grid_clear_all", 1},
        {"mp_grid_clear_cell", 3},       {"mp_grid_clear_rectangle", 5},    {"mp_grid_add_cell", 3},
        {"mp_grid_get_cell", 3},         {"mp_grid_add_rectangle", 5},      {"mp_grid_add_instances", 3},
        {"mp_grid_path", 7},             {"mp_grid_draw", 1},               {"mp_grid_to_ds_grid", 2},
        // Then the collision and position built-ins, just before the room names.
        {"place_free", 2},               {"place_empty", 2},                {"place_meeting", 3},
        {"place_snapped", 2},            {"collision_point", 5},            {"collision_rectangle", 7},
        {"collision_circle", 6},         {"collision_ellipse", 7},          {"collision_line", 7},
        {"position_empty", 2},           {"position_meeting", 3},           {"point_in_rectangle", 6},
        {"point_in_circle", 5},          {"point_in_triangle", 8},          {"rectangle_in_rectangle", 8},
        {"rectangle_in_triangle", 10},   {"rectangle_in_circle", 7},
    };
    for (int32_t major : {1, 2}) {
        SCOPED_TRACE(major);
        g_GameHeader.majorVersion = major;
        Code_Function_Free();
        InitGameFunctions();
        int32_t index = 0;
        for (const auto& e : expected) {
            if (major >= 2 && std::string(e.name) == "instance_create") continue;
            const char* name = nullptr;
            TRoutine handler = nullptr;
            int32_t argc = 0;
            ASSERT_TRUE(Code_GetFunctionEntry(index++, name, handler, argc));
            EXPECT_STREQ(name, e.name);
            EXPECT_EQ(argc, e.argc) << e.name;
        }
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Code_GetFunctionEntry(index, name, handler, argc));
        EXPECT_STREQ(name, "room_goto");
    }
}

// One world, every kind of target: self, other, all, noone, an object with its descendants, ids of
// live, destroyed and deactivated instances, and objects that do not exist.
TEST_F(FunctionInstanceTest, TargetsOfEveryKindFindAndCountOnlyLiveInstances) {
    World();
    CInstance* p = Make(0);
    CInstance* c = Make(1);
    CInstance* s = Make(2);
    CInstance* destroyed = Make(0);
    CInstance* deactivated = Make(1);
    destroyed->Mark();
    deactivated->i_deactivated = true;
    const struct Case {
        const char* what;
        int32_t target;
        double exists;
        double number;
        std::vector<CInstance*> found;  // instance_find 0, 1, ... in order
    } cases[] = {
        {"self", kSelf, 1, 1, {s}},
        {"other", kOther, 1, 1, {c}},
        {"all", kAll, 1, 3, {p, c, s}},
        {"noone", kNoone, 0, 0, {}},
        {"object with descendants", 0, 1, 2, {p, c}},
        {"child object", 1, 1, 1, {c}},
        {"live id", p->i_id, 1, 1, {p}},
        {"destroyed id", destroyed->i_id, 0, 0, {}},
        {"deactivated id", deactivated->i_id, 0, 0, {}},
        {"unknown id", 199999, 0, 0, {}},
        {"missing object", 7, 0, 0, {}},
        {"negative non-target", -9, 0, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(Call("instance_exists", {double(k.target)}, s, c), k.exists);
        EXPECT_EQ(Call("instance_number", {double(k.target)}, s, c), k.number);
        for (size_t n = 0; n <= k.found.size(); ++n) {
            const double want = n < k.found.size() ? k.found[n]->i_id : kNoone;
            EXPECT_EQ(Call("instance_find", {double(k.target), double(n)}, s, c), want) << n;
        }
        EXPECT_EQ(Call("instance_find", {double(k.target), -1}, s, c), kNoone);
    }
    // Self and other that are no longer live count nothing.
    EXPECT_EQ(Call("instance_number", {kSelf}, destroyed, nullptr), 0);
    EXPECT_EQ(Call("instance_exists", {kOther}, s, nullptr), 0);
}

TEST_F(FunctionInstanceTest, NearestAndFurthestKeepTheFirstOfEqualsAndIgnoreIds) {
    World();
    CInstance* a = Make(0, 10, 0);
    CInstance* b = Make(1, 0, 10);  // as near to the origin as a, later in the list
    CInstance* far = Make(2, 100, 100);
    CInstance* gone = Make(0, 1, 1);
    gone->Mark();
    EXPECT_EQ(Call("instance_nearest", {0, 0, 0}), a->i_id);
    EXPECT_EQ(Call("instance_nearest", {0, 0, kAll}), a->i_id);
    EXPECT_EQ(Call("instance_furthest", {0, 0, 0}), a->i_id);
    EXPECT_EQ(Call("instance_furthest", {0, 0, kAll}), far->i_id);
    EXPECT_EQ(Call("instance_nearest", {0, 9, 1}), b->i_id);
    EXPECT_EQ(Call("instance_nearest", {0, 0, double(a->i_id)}), kNoone);
    EXPECT_EQ(Call("instance_nearest", {0, 0, kSelf}, a), kNoone);
    EXPECT_EQ(Call("instance_furthest", {0, 0, 7}), kNoone);
}

// Instances changed this step wait in the change list, still in their old objects' lists: every
// walk counts and finds each once, under the object it has now (and that object's ancestors), as
// it does once the lists have caught up.
TEST_F(FunctionInstanceTest, InstancesChangedThisStepCountUnderTheirNewObjectAtOnce) {
    World();
    CInstance* first = Make(0);
    CInstance* intoParent = Make(2);
    CInstance* intoChild = Make(2);
    CInstance* awayAndBack = Make(0);
    CInstance* away = Make(1);
    Call("instance_change", {0, 0}, intoParent);
    Call("instance_change", {1, 0}, intoChild);
    Call("instance_change", {2, 0}, awayAndBack);
    Call("instance_change", {0, 0}, awayAndBack);
    Call("instance_change", {2, 0}, away);
    for (const bool caughtUp : {false, true}) {
        SCOPED_TRACE(caughtUp ? "lists caught up" : "in the step");
        if (caughtUp) UpdateActiveLists();
        EXPECT_EQ(Call("instance_number", {0}), 4);
        EXPECT_EQ(Call("instance_number", {1}), 1);
        EXPECT_EQ(Call("instance_number", {2}), 1);
        EXPECT_EQ(Call("instance_exists", {1}), 1);
        EXPECT_EQ(Call("instance_find", {2, 0}), away->i_id);
        EXPECT_EQ(Call("instance_find", {2, 1}), kNoone);
        std::vector<double> found;
        for (double n = 0; n < 5; ++n) found.push_back(Call("instance_find", {0, n}));
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<double>{kNoone, double(first->i_id), double(intoParent->i_id),
                                              double(intoChild->i_id), double(awayAndBack->i_id)}));
    }
    EXPECT_TRUE(s_probes.empty());  // no events were asked for
}

// Activated this step, an instance still waits in the room's deactivated list: the flag decides.
TEST_F(FunctionInstanceTest, InstancesActivatedThisStepAreCountedAndFoundAtOnce) {
    World();
    CInstance* a = Make(0, 10, 0);
    CInstance* b = Make(1, 20, 0);
    Make(2, 30, 0);
    Call("instance_deactivate_object", {0});
    UpdateActiveLists();
    ASSERT_EQ(Room().deactivated.count, 2);
    Call("instance_activate_all");
    for (const bool caughtUp : {false, true}) {
        SCOPED_TRACE(caughtUp ? "lists caught up" : "in the step");
        if (caughtUp) UpdateActiveLists();
        EXPECT_EQ(Call("instance_number", {0}), 2);
        EXPECT_EQ(Call("instance_number", {kAll}), 3);
        EXPECT_EQ(Call("instance_exists", {kAll}), 1);
        EXPECT_EQ(Call("instance_nearest", {0, 0, 0}), a->i_id);
        EXPECT_EQ(Call("instance_furthest", {0, 0, 1}), b->i_id);
        EXPECT_EQ(Call("instance_find", {0, 1}) + Call("instance_find", {0, 0}), a->i_id + b->i_id);
    }
    // Deactivated and activated again in one step, they never left the lists: each counts once.
    Call("instance_deactivate_all", {0});
    Call("instance_activate_all");
    EXPECT_EQ(Call("instance_number", {0}), 2);
    EXPECT_EQ(Call("instance_number", {kAll}), 3);
}

// An object change waits for the end of the pass like an activation change; made together, each
// in either order, they leave the instance listed once, under its new object, and only while it is
// active.
TEST_F(FunctionInstanceTest, AChangedInstanceDeactivatedOrActivatedInTheSameStepIsListedOnce) {
    World();
    CInstance* i = Make(2);
    const auto listed = [i](int32_t object) {
        const std::vector<CInstance*>& list = Object_Get(object)->instancesRecursive;
        return std::count(list.begin(), list.end(), i);
    };
    Call("instance_change", {0, 0}, i);
    Call("instance_deactivate_object", {kSelf}, i);
    UpdateActiveLists();
    EXPECT_EQ(listed(0) + listed(2), 0);
    Call("instance_activate_all");
    UpdateActiveLists();
    EXPECT_EQ(listed(0), 1);
    EXPECT_EQ(listed(2), 0);

    Call("instance_deactivate_all", {0});
    UpdateActiveLists();
    Call("instance_activate_all");
    Call("instance_change", {1, 0}, i);
    UpdateActiveLists();
    EXPECT_EQ(listed(1), 1);
    EXPECT_EQ(listed(0), 1);  // as the parent's descendant
    EXPECT_EQ(Call("instance_number", {0}), 1);
    EXPECT_EQ(Call("instance_number", {kAll}), 1);
}

TEST_F(FunctionInstanceTest, ChangeRunsTheOldObjectsDestroyAndTheNewObjectsCreate) {
    World();
    CInstance* i = Make(0);
    Call("instance_change", {0, 1}, i);
    EXPECT_TRUE(s_probes.empty()) << "into its own object";
    Call("instance_change", {2, 1}, i);
    EXPECT_EQ(Tags(), (std::vector<int32_t>{kEventDestroy, kEventCleanUp, kEventCreate}));
    EXPECT_EQ(i->i_objindex, 2);
    Call("instance_change", {9, 1}, i);
    EXPECT_EQ(i->i_objindex, 2);
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_NE(s_errors[0].find("Asking to change into non-existing object: 9"), std::string::npos);
}

// A step handler of object 3 runs with (parent) instance_destroy(); every parent and child is
// destroyed once, stays listed until the pass ends, and is found by nothing meanwhile.
TEST_F(FunctionInstanceTest, DestroyInsideAWithOverTheSameObjectDestroysEachOnce) {
    World("entry h_with\n push.i 0\n pushenv end_w\n body_w: call.i instance_destroy 0\n popz.v\n"
          " push.i 0\n conv.i.v\n call.i instance_destroy 1\n popz.v\n end_w: popenv body_w\n exit.i\nend\n");
    Define(3, "runner");
    SetHandler(3, kEventStep, 0, "h_with");
    CInstance* runner = Make(3);
    std::vector<int32_t> ids{Make(0)->i_id, Make(1)->i_id, Make(0)->i_id};
    Event_Perform(runner, runner, kEventStep, 0);
    std::vector<int32_t> destroyedIds;
    for (const ProbeCall& p : s_probes) {
        if (p.type == kEventDestroy) destroyedIds.push_back(p.self);
    }
    std::sort(destroyedIds.begin(), destroyedIds.end());
    EXPECT_EQ(destroyedIds, ids);
    EXPECT_EQ(s_probes.size(), 6u);  // destroy and clean-up, once each
    EXPECT_EQ(Room_DestroyedThisStep, 3);
    EXPECT_EQ(Call("instance_number", {0}), 0);
    EXPECT_EQ(Call("instance_exists", {double(ids[1])}), 0);
    EXPECT_EQ(Room().active.count, 4);
    Room().RemoveMarked();
    EXPECT_EQ(Ids(Room().active), std::vector<int32_t>{runner->i_id});
    EXPECT_EQ(Room_DestroyedThisStep, 0);
}

TEST_F(FunctionInstanceTest, DestroyFormsChooseTheTargetAndTheEvents) {
    World();
    CInstance* a = Make(0);
    CInstance* b = Make(2);
    CInstance* c = Make(2);
    Call("instance_destroy", {}, a);
    EXPECT_EQ(Tags(), (std::vector<int32_t>{kEventDestroy, kEventCleanUp}));
    s_probes.clear();
    Call("instance_destroy", {kSelf, 0}, b);
    EXPECT_EQ(Tags(), std::vector<int32_t>{kEventCleanUp});
    s_probes.clear();
    Call("instance_destroy", {2}, a);  // b is already gone: only c
    ASSERT_EQ(s_probes.size(), 2u);
    EXPECT_EQ(s_probes[0].self, c->i_id);
    s_probes.clear();
    Call("instance_destroy", {double(c->i_id), 0});
    EXPECT_TRUE(s_probes.empty());
    EXPECT_TRUE(a->i_marked && b->i_marked && c->i_marked);
    EXPECT_EQ(Room_DestroyedThisStep, 3);
}

// The deactivated instances leave the active list when the pass's changes are applied and come
// back into it by depth, so the order survives the round trip.
TEST_F(FunctionInstanceTest, DeactivateAndActivateRoundTripKeepsTheDepthOrder) {
    World();
    std::vector<int32_t> made;
    for (double depth : {5.0, -3.0, 5.0, 0.0, 10.0})
        made.push_back(static_cast<int32_t>(Call("instance_create_depth", {0, 0, depth, 2})));
    const std::vector<int32_t> order = Ids(Room().active);
    EXPECT_EQ(order, (std::vector<int32_t>{made[1], made[3], made[0], made[2], made[4]}));
    CInstance* caller = Instance_FindById(made[0]);

    Call("instance_deactivate_all", {1}, caller);
    EXPECT_EQ(Call("instance_number", {kAll}), 1);
    EXPECT_EQ(Room().active.count, 5) << "the lists wait for the end of the pass";
    UpdateActiveLists();
    EXPECT_EQ(Ids(Room().active), std::vector<int32_t>{made[0]});
    EXPECT_EQ(Room().deactivated.count, 4);

    Call("instance_activate_object", {double(made[4])});
    Call("instance_activate_object", {2});
    UpdateActiveLists();
    EXPECT_EQ(Ids(Room().active), order);
    EXPECT_EQ(Room().deactivated.count, 0);

    Call("instance_deactivate_all", {0}, caller);
    Call("instance_deactivate_object", {kAll});  // nothing live is left to find
    EXPECT_EQ(Call("instance_number", {kAll}), 0);
    UpdateActiveLists();
    EXPECT_EQ(Room().active.count, 0);
    Call("instance_activate_all");
    UpdateActiveLists();
    EXPECT_EQ(Ids(Room().active), order);
}

// Boxes that touch the region count as inside; instances without a sprite are points.
TEST_F(FunctionInstanceTest, RegionsTakeBoxesTouchingTheEdgeAsInside) {
    World();
    DefineSprite(0, 10, 10);
    CInstance* touching = Make(2, 20, 0);  // box 20..29
    touching->SetSpriteIndex(0);
    CInstance* clear = Make(2, 31, 0);  // box 31..40
    clear->SetSpriteIndex(0);
    CInstance* pointIn = Make(2, 15, 5);
    CInstance* pointOut = Make(2, 20.5f, 5);
    Call("instance_deactivate_region", {0, 0, 20, 20, 1, 0});
    EXPECT_TRUE(touching->i_deactivated);
    EXPECT_FALSE(clear->i_deactivated);
    EXPECT_TRUE(pointIn->i_deactivated);
    EXPECT_FALSE(pointOut->i_deactivated);
    Call("instance_activate_region", {0, 0, 20, 20, 0});  // outside only: nothing deactivated there
    EXPECT_TRUE(touching->i_deactivated && pointIn->i_deactivated);
    Call("instance_deactivate_region", {0, 0, 20, 20, 0, 1}, clear);  // outside, but not the caller
    EXPECT_FALSE(clear->i_deactivated);
    EXPECT_TRUE(pointOut->i_deactivated);
}

TEST_F(FunctionInstanceTest, CreationRunsTheCreateEventBeforeReturningAndReportsMissingObjects) {
    World();
    s_onProbe = [](int32_t, CInstance* self) { EXPECT_FALSE(self->i_created); };
    const double id = Call("instance_create", {4, 5, 1});
    s_onProbe = nullptr;
    ASSERT_EQ(s_probes.size(), 1u);
    EXPECT_EQ(s_probes[0].self, id);
    CInstance* made = Instance_FindById(static_cast<int32_t>(id));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->i_created);
    EXPECT_EQ(made->i_x, 4.0f);

    EXPECT_EQ(Call("instance_create", {0, 0, 9}), -1);
    EXPECT_EQ(Call("instance_create_depth", {0, 0, 0, 9}), -1);
    EXPECT_EQ(Call("instance_create_layer", {0, 0, 3, 9}), kNoone);
    ASSERT_EQ(s_errors.size(), 3u);
    for (const std::string& e : s_errors)
        EXPECT_NE(e.find("Creating instance for non-existing object: 9"), std::string::npos) << e;
}

// Rooms have no layers: a layer id writes a console line, a layer name is a fatal error.
TEST_F(FunctionInstanceTest, CreateLayerWithoutTheLayerCreatesNothing) {
    World();
    const int32_t before = Room().active.count;
    EXPECT_EQ(Call("instance_create_layer", {0, 0, 77, 0}), kNoone);
    RValue name{};
    RValue_SetString(&name, "fg");
    std::vector<RValue> args(4);
    RValue_SetReal(&args[0], 0);
    RValue_SetReal(&args[1], 0);
    args[2] = name;
    RValue_SetReal(&args[3], 0);
    EXPECT_EQ(CallValue("instance_create_layer", args).real, kNoone);
    RValue_Release(&args[2]);
    EXPECT_EQ(Room().active.count, before);
    EXPECT_TRUE(s_probes.empty());
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_NE(s_errors[0].find("instance_create_layer :: specified layer \"fg\" does not exist"), std::string::npos);
    EXPECT_EQ(OutputLines(), std::vector<std::string>{"Specified layer does not exist"});
}

TEST_F(FunctionInstanceTest, CopyTakesTheStateButKeepsItsOwnId) {
    World();
    CInstance* source = Make(0, 7, 8);
    source->i_imagescalex = 3.0f;
    source->SetDepth(-5);
    UpdateActiveLists();
    const double copyId = Call("instance_copy", {0}, source);
    EXPECT_TRUE(s_probes.empty());
    CInstance* copy = Instance_FindById(static_cast<int32_t>(copyId));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(Instance_FindById(source->i_id), source);
    EXPECT_EQ(copy->i_x, 7.0f);
    EXPECT_EQ(copy->i_imagescalex, 3.0f);
    EXPECT_EQ(Call("instance_number", {0}), 2);
    UpdateActiveLists();
    EXPECT_EQ(Room().active.first, source) << "sorted by its copied depth";
    Call("instance_copy", {1}, source);
    EXPECT_EQ(Tags(), std::vector<int32_t>{kEventCreate});
}

// The sprites are not precise, so their boxes decide: a 10 x 10 sprite covers x .. x + 9.
TEST_F(FunctionInstanceTest, PlaceAndPositionQueriesAndThePointCommands) {
    World();
    DefineSprite(0, 10, 10);
    CInstance* mover = Make(2, 0, 0);
    CInstance* wall = Make(0, 50, 0);
    CInstance* bare = Make(1, 5, 5);  // no sprite: never met
    for (CInstance* i : {mover, wall}) i->SetSpriteIndex(0);
    EXPECT_EQ(Call("instance_place", {41, 0, 0}, mover), wall->i_id);
    EXPECT_EQ(Call("instance_place", {40, 0, 0}, mover), kNoone);
    EXPECT_EQ(Call("instance_place", {0, 0, kAll}, mover), kNoone) << "itself is never met";
    EXPECT_EQ(mover->i_x, 0.0f);
    EXPECT_EQ(Call("instance_position", {59, 9, kAll}), wall->i_id);
    EXPECT_EQ(Call("instance_position", {60, 9, kAll}), kNoone);
    EXPECT_EQ(Call("instance_position", {5, 5, 1}), kNoone);
    EXPECT_EQ(Call("instance_id_get", {1}), wall->i_id);
    EXPECT_EQ(Call("instance_id_get", {3}), kNoone);

    Call("position_change", {55, 5, 2, 1});
    EXPECT_EQ(wall->i_objindex, 2);
    EXPECT_EQ(Tags(), (std::vector<int32_t>{kEventDestroy, kEventCleanUp, kEventCreate}));
    s_probes.clear();
    Call("position_destroy", {5, 5});
    EXPECT_TRUE(mover->i_marked);
    EXPECT_FALSE(bare->i_marked);
    EXPECT_EQ(Call("instance_id_get", {0}), mover->i_id) << "destroyed entries stay until the pass ends";

    Call("instance_sprite", {0}, bare);
    EXPECT_EQ(bare->i_spriteindex, 0);
    Call("instance_sprite", {6}, bare);
    EXPECT_EQ(bare->i_spriteindex, 0);
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_NE(s_errors[0].find("Setting instance to non-existing sprite: 6"), std::string::npos);
}

// A wrong kind is reported for the first bad argument on every compiler. With every argument
// undefined, the reports name each in order; the meeting tests read their target first, since a
// target of none answers without reading the point.
TEST_F(FunctionInstanceTest, InstanceAndCollisionHandlersReadTheirArgumentsInOrder) {
    World();
    InitCollisionFunctions();
    CInstance* self = Make(2);
    const struct {
        const char* name;
        int32_t count;
        std::vector<int> named;
    } cases[] = {
        {"instance_create", 3, ArgumentRange(1, 3)},
        {"instance_create_depth", 4, ArgumentRange(1, 4)},
        {"instance_create_layer", 4, ArgumentRange(1, 4)},
        {"instance_change", 2, ArgumentRange(1, 2)},
        {"instance_nearest", 3, ArgumentRange(1, 3)},
        {"instance_place", 3, ArgumentRange(1, 3)},
        {"position_change", 4, ArgumentRange(1, 4)},
        {"place_free", 2, ArgumentRange(1, 2)},
        {"collision_point", 5, ArgumentRange(1, 5)},
        {"collision_line", 7, ArgumentRange(1, 7)},
        {"collision_circle", 6, ArgumentRange(1, 6)},
        {"point_in_circle", 5, ArgumentRange(1, 5)},
        {"place_meeting", 3, ArgumentRange(1, 3)},
        {"position_meeting", 3, ArgumentRange(1, 3)},
    };
    for (const auto& c : cases) {
        s_errors.clear();
        Builtin_CallWithUndefined(c.name, c.count, {}, self);
        EXPECT_EQ(ReportedArguments(s_errors), c.named) << c.name;
    }
}

}  // namespace
