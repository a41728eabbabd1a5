// The physics built-ins on a world in process: their registration, their messages without a world
// or a body, fixtures, joints, overlap tests, and the particle system with its groups, deletions,
// buffers and solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "EventFixture.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Physics/PhysicsLibrary.h"
#include "Files/Physics/PhysicsParticles.h"
#include "ReportedArguments.h"

namespace {

// Drives the physics built-ins by name against a real world attached to a room, and checks their
// results, their exact messages and the state of the world behind them. The fixture gives each
// test a fresh world at 0.1 m a pixel. Built-ins take and return pixels, while particle positions
// read straight from the world are in metres, ten times smaller. Messages collect in s_errors,
// which a test clears before the calls it checks. Particles marked for deletion stay counted until
// the world is stepped.
enum : int32_t { kBoxObject = 0, kLonelyObject = 1 };

class PhysicsBuiltinsTest : public EventFixture {
protected:
    void SetUp() override {
        EventFixture::SetUp();
        LoadWorld("");
        DefineSprite(0, 32, 32);
        Define(kBoxObject, "obj_box", -1, 0);
        Define(kLonelyObject, "obj_lonely", -1, 0);
        m_room.speed = 60;
        // The built-ins find their world through the current room, so this must be set before a
        // test calls them.
        Run_CurrentRoom = &m_room;
        m_world = Physics_CreateRoomWorld(&m_room, 0.1f, 60);
    }
    void TearDown() override {
        // Also runs after a test that has already freed its world, so freeing a room without a
        // world has to be harmless.
        Physics_FreeRoomWorld(&m_room);
        Buffer_FreeTable();
        EventFixture::TearDown();
    }
    // Calls a built-in without an instance. Use Call for those that act on the calling instance or
    // accept -1 for it.
    static double N(const char* name, const std::vector<double>& args = {}) { return Builtin_Number(name, args); }
    void Step(int32_t n = 1) {
        // Steps whatever m_world points to, so a test that replaces the room's world must store
        // the new pointer before it steps.
        for (int32_t i = 0; i < n; ++i) m_world->Update(60.0f, false);
    }
    // An instance with a box of half size h pixels bound through the built-ins.
    CInstance* Box(float x, float y, float h, float density) {
        CInstance* instance = Instance_Create(x, y, kBoxObject);
        const double f = N("physics_fixture_create");
        N("physics_fixture_set_box_shape", {f, h, h});
        N("physics_fixture_set_density", {f, density});
        // Bind gives the id of the bound fixture, counted from 0, and -1 on failure, so 0 is a
        // success here.
        EXPECT_GE(N("physics_fixture_bind", {f, static_cast<double>(instance->i_id)}), 0);
        return instance;
    }
    static double Call(const char* name, CInstance* self, const std::vector<double>& numbers) {
        std::vector<RValue> args;
        for (double n : numbers) args.push_back(RValue_MakeReal(n));
        OwnedValue result(0.0);
        Builtin_CallByName(name, result.get(), args, self);
        return result.Real();
    }
    static int32_t Reports(const std::string& text) {
        return static_cast<int32_t>(std::count(s_errors.begin(), s_errors.end(), text));
    }
    CPhysicsParticleSystem& Particles() { return m_world->Particles(); }

    CRoom m_room;
    CPhysicsWorld* m_world = nullptr;
};

// The family's names in order with the counts scripts pass; a call with fewer arguments than a
// handler reads does nothing, and the unused arguments are not needed.
TEST_F(PhysicsBuiltinsTest, TheFamilyRegistersItsNamesInOrder) {
    std::vector<std::pair<std::string, int32_t>> physics;
    std::vector<TRoutine> handlers;
    // Walks the function table by index, so the list keeps the order of registration. The
    // positions 43, 62 and 67 and the total of 98 below all shift when a physics built-in is added
    // or removed before them.
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = 0;
        if (Code_GetFunctionEntry(i, name, handler, argc) && std::strncmp(name, "physics_", 8) == 0) {
            physics.emplace_back(name, argc);
            handlers.push_back(handler);
        }
    }
    ASSERT_EQ(physics.size(), 98u);
    EXPECT_EQ(physics.front(), std::make_pair(std::string("physics_world_create"), 1));
    EXPECT_EQ(physics[43], std::make_pair(std::string("physics_joint_revolute_create"), 11));
    EXPECT_EQ(physics[67], std::make_pair(std::string("physics_particle_group_circle"), 2));
    EXPECT_EQ(physics[62], std::make_pair(std::string("physics_particle_draw_ext"), 9));
    EXPECT_EQ(physics.back(), std::make_pair(std::string("physics_particle_set_gravity_scale"), 1));
    for (TRoutine handler : handlers) {
        RValue result = RValue_MakeReal(0.0);
        // Calls each handler with no instances, a null argument array and a count of 0: one that
        // reads an argument before checking the count would go through a null pointer.
        handler(&result, nullptr, nullptr, 0, nullptr);
        // The result began as a real, so releasing it is valid even when the handler left it
        // untouched.
        RValue_Release(&result);
    }
    // Shows that the create and group handlers among those calls made no particles.
    EXPECT_EQ(Particles().Count(), 0);
    N("physics_particle_group_circle", {10});  // the second argument is never read
    // The inner call ends the group and gives its index, which the outer call then counts.
    EXPECT_GT(N("physics_particle_group_count", {N("physics_particle_group_end")}), 0);
}

// Without a world every family reports once per call and gives its default.
TEST_F(PhysicsBuiltinsTest, WithoutAWorldEachFamilyReportsAndGivesItsDefault) {
    Physics_FreeRoomWorld(&m_room);
    struct Case {
        const char* name;
        std::vector<double> args;
        double result;
        const char* message;
    };
    // Messages are compared whole, and some name a built-in differently from the one called:
    // physics_particle_get_radius reports as physics_particle_radius. The default differs too, -1
    // for some and 0 for others. The fixture for the bind case is created while this table is
    // built, with the world already gone, so creating one needs no world.
    const Case cases[] = {
        {"physics_particle_count",
         {},
         -1,
         "physics_particle_count() The current room does not have a physics world representation"},
        {"physics_particle_get_radius",
         {},
         -1,
         "physics_particle_radius() The current room does not have a physics world representation"},
        {"physics_particle_draw",
         {0, 0, 0, 0},
         0,
         "physics_particles_draw() The current room does not have a physics world representation"},
        {"physics_particle_get_data",
         {0, 1},
         -1,
         "physics_particle_data() The current room does not have a physics world representation"},
        {"physics_pause_enable",
         {1},
         0,
         "physics_pause_enable() The current room does not have a physics world representation"},
        {"physics_world_gravity", {0, 1}, 0, "The current room does not have a physics world representation"},
        {"physics_joint_delete", {0}, 0, "The current room does not have a physics world representation"},
        {"physics_fixture_bind",
         {N("physics_fixture_create"), -3},
         -1,
         "Cannot bind a fixture if no physics world exists for the current room"},
        {"physics_remove_fixture",
         {-3, 0},
         -1,
         "Cannot bind a fixture if no physics world exists for the current room"},
        {"physics_fixture_set_density", {9999, 1}, 0, "The physics fixture does not exist"},
        {"physics_joint_get_value", {9999, 0}, 0, "A joint does not exist"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison below also proves that there was one message
        // and no more.
        s_errors.clear();
        EXPECT_EQ(N(c.name, c.args), c.result) << c.name;
        EXPECT_EQ(s_errors, std::vector<std::string>{c.message}) << c.name;
    }
    // Having no room at all is a separate case from a room without a world, with its own message.
    Run_CurrentRoom = nullptr;
    s_errors.clear();
    N("physics_world_gravity", {0, 1});
    EXPECT_EQ(s_errors, std::vector<std::string>{"No room is available to create a physics world for"});
}

TEST_F(PhysicsBuiltinsTest, WorldCreateMakesOneWorldAndThenOnlyChangesIt) {
    // Frees the fixture's world so that the first create has to make one. From here until the end
    // of the test m_world dangles.
    Physics_FreeRoomWorld(&m_room);
    N("physics_world_create", {0.5});
    CPhysicsWorld* world = Physics_RoomWorld(&m_room);
    ASSERT_NE(world, nullptr);
    EXPECT_FLOAT_EQ(world->Scale(), 0.5f);
    EXPECT_EQ(world->UpdateSpeed(), 60);
    // This gravity is a marker: it still reads 2 after the second create, so the world was changed
    // in place and not rebuilt.
    world->SetGravity(1, 2);
    m_room.speed = 30;
    N("physics_world_create", {0.25});
    EXPECT_EQ(Physics_RoomWorld(&m_room), world);
    EXPECT_FLOAT_EQ(world->Scale(), 0.25f);
    EXPECT_EQ(world->UpdateSpeed(), 30);
    EXPECT_FLOAT_EQ(world->Gravity().y, 2.0f);
    // The frame pacing runs a room of speed 0 or less at speed 1: so does its world.
    for (const int32_t speed : {0, -5}) {
        m_room.speed = speed;
        N("physics_world_create", {0.25});
        EXPECT_EQ(world->UpdateSpeed(), 1) << speed;
    }
    // Hands the new world to the fixture, whose own pointer refers to the one freed at the start.
    m_world = world;
}

// Bodies: the no-body message, fixture values by bound id, removal and the overlap test.
TEST_F(PhysicsBuiltinsTest, BodiesReadTheirFixturesAndTestOverlaps) {
    CInstance* bare = Instance_Create(0, 0, kLonelyObject);
    s_errors.clear();
    EXPECT_EQ(Call("physics_get_density", bare, {0}), -1);
    EXPECT_EQ(s_errors, std::vector<std::string>{"The instance does not have an associated physics representation"});
    // An instance without a body gives -1, unlike the 0 that a body gives below for a fixture id
    // it no longer has.
    EXPECT_EQ(Call("physics_remove_fixture", bare, {static_cast<double>(kLonelyObject), 0}), -1);

    CInstance* box = Box(100, 100, 16, 2);
    EXPECT_FLOAT_EQ(static_cast<float>(Call("physics_get_density", box, {0})), 2.0f);
    EXPECT_EQ(Call("physics_get_density", box, {7}), 0) << "an unknown bound id";
    // The target -1 is the box itself, so its shape at the new place is tested against where it
    // stands. The box is 32 pixels wide: moved by 10 it still overlaps by 22, moved by 40 it
    // leaves a gap of 8.
    EXPECT_EQ(Call("physics_test_overlap", box, {110, 100, 0, -1}), 1) << "moved less than its size";
    EXPECT_EQ(Call("physics_test_overlap", box, {140, 100, 0, -1}), 0) << "moved clear";
    EXPECT_EQ(Call("physics_remove_fixture", box, {-1, 0}), 1);
    // The id went with the first removal, so the same call now finds nothing and gives 0.
    EXPECT_EQ(Call("physics_remove_fixture", box, {-1, 0}), 0);
}

// An object index binds every live instance of it, skipping deactivated ones, and gives the last id.
TEST_F(PhysicsBuiltinsTest, BindingToAnObjectBindsItsLiveInstances) {
    CInstance* a = Instance_Create(0, 0, kBoxObject);
    CInstance* off = Instance_Create(50, 0, kBoxObject);
    CInstance* c = Instance_Create(100, 0, kBoxObject);
    off->i_deactivated = true;
    CInstance* stranger = Instance_Create(200, 0, kLonelyObject);
    const double f = N("physics_fixture_create");
    N("physics_fixture_set_circle_shape", {f, 8});
    // Fixture ids count per body: two instances are bound here, yet the last id is 0 because it is
    // the first fixture on its own body.
    EXPECT_EQ(N("physics_fixture_bind", {f, kBoxObject}), 0);
    EXPECT_NE(Physics_ObjectOf(a), nullptr);
    EXPECT_NE(Physics_ObjectOf(c), nullptr);
    EXPECT_EQ(Physics_ObjectOf(off), nullptr);
    std::vector<RValue> args = {RValue_MakeReal(f), RValue_MakeReal(-2)};
    OwnedValue result(0.0);
    // Called directly because the Call helper passes no other instance, which -2 needs.
    Builtin_CallByName("physics_fixture_bind", result.get(), args, a, stranger);
    EXPECT_EQ(result.Real(), 0) << "-2 binds the other instance";
    EXPECT_NE(Physics_ObjectOf(stranger), nullptr);
}

TEST_F(PhysicsBuiltinsTest, JointsReportMissingInstancesAndBodies) {
    CInstance* a = Box(100, 100, 8, 1);
    CInstance* b = Box(200, 100, 8, 1);
    CInstance* c = Box(300, 100, 8, 1);
    s_errors.clear();
    // No instance of this object exists yet, so the lookup itself fails, and the 1 in the message
    // is the object index.
    EXPECT_EQ(Call("physics_joint_revolute_create", a, {-1, kLonelyObject, 0, 0, 0, 0, 0, 0, 0, 0, 0}), -1);
    EXPECT_EQ(s_errors, std::vector<std::string>{"Unable to find instance: 1"});
    CInstance* bare = Instance_Create(0, 0, kLonelyObject);
    s_errors.clear();
    // Now the instance exists but has no body, which is a later check with a different message.
    // The text names another function than the one called and is compared as it stands.
    EXPECT_EQ(Call("physics_joint_rope_create", a, {-1, static_cast<double>(bare->i_id), 0, 0, 0, 0, 10, 0}), -1);
    EXPECT_EQ(s_errors,
              std::vector<std::string>{
                  "physics_rope_distance_create: An instance does not have an associated physics representation"});

    const double ida = a->i_id, idb = b->i_id;
    const double revolute = N("physics_joint_revolute_create", {ida, idb, 150, 100, -30, 30, 1, 0, 0, 0, 0});
    ASSERT_GE(revolute, 0);
    // The limit goes in and comes out in degrees; the tolerance covers the conversion to the
    // radians Box2D works in and back.
    EXPECT_NEAR(N("physics_joint_get_value", {revolute, kJointUpperAngleLimit}), 30.0, 1e-3);
    const double prismatic =
        N("physics_joint_prismatic_create", {ida, static_cast<double>(c->i_id), 250, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    const double distance = N("physics_joint_distance_create", {ida, idb, 100, 100, 200, 100, 0});
    EXPECT_GE(N("physics_joint_gear_create", {ida, idb, revolute, prismatic, 1}), 0);
    // A gear can only couple revolute and prismatic joints, so offering a distance joint as the
    // second one gives -1.
    EXPECT_EQ(N("physics_joint_gear_create", {ida, idb, revolute, distance, 1}), -1);
}

// A wrong kind is reported for the first bad argument on every compiler. With the arguments
// undefined past the ones given, the reports name each in order; bind_ext reads the fixture and
// its offsets before the missing fixture ends it, and never the target.
TEST_F(PhysicsBuiltinsTest, HandlersReadTheirArgumentsInOrder) {
    CInstance* a = Box(100, 100, 8, 1);
    CInstance* b = Box(200, 100, 8, 1);
    // The joint handlers get two instances with real bodies. Without them the lookup would end the
    // call before the later arguments are read.
    const std::vector<double> bodies = {static_cast<double>(a->i_id), static_cast<double>(b->i_id)};
    // Argument numbers count from 1 and the ranges include both ends. With two given out of 11,
    // the revolute joint should name 3 to 11; a handler that reads out of order, twice or not at
    // all changes the list.
    const struct {
        const char* name;
        int32_t count;
        std::vector<double> given;
        std::vector<int> named;
    } cases[] = {
        {"physics_joint_revolute_create", 11, bodies, ArgumentRange(3, 11)},
        {"physics_joint_prismatic_create", 13, bodies, ArgumentRange(3, 13)},
        {"physics_joint_wheel_create", 12, bodies, ArgumentRange(3, 12)},
        {"physics_fixture_bind_ext", 4, {}, {1, 3, 4}},
        {"physics_fixture_set_edge_shape", 5, {Call("physics_fixture_create", a, {})}, ArgumentRange(2, 5)},
        {"physics_apply_force", 4, {}, ArgumentRange(1, 4)},
        {"physics_mass_properties", 4, {}, ArgumentRange(1, 4)},
        {"physics_set_friction", 2, {}, ArgumentRange(1, 2)},
        {"physics_remove_fixture", 2, {}, ArgumentRange(1, 2)},
        {"physics_particle_create", 8, {}, ArgumentRange(1, 8)},
        {"physics_particle_group_begin", 12, {}, ArgumentRange(1, 12)},
        {"physics_particle_set_group_flags", 2, {}, ArgumentRange(1, 2)},
        {"physics_particle_delete_region_box", 4, {}, ArgumentRange(1, 4)},
    };
    for (const auto& c : cases) {
        s_errors.clear();
        // The instance passed has a body, so the handlers that work on the caller's body have one
        // to act on.
        Builtin_CallWithUndefined(c.name, c.count, c.given, a);
        EXPECT_EQ(ReportedArguments(s_errors), c.named) << c.name;
    }
}

// --- Particles --------------------------------------------------------------------------------------

// Group table: defaults without a begin, the kept shape, slot reuse and growth.
TEST_F(PhysicsBuiltinsTest, GroupsTakeFreeSlotsAndTheTableGrows) {
    // No begin comes first, so the group takes its settings from the defaults, which the zeros
    // read back below confirm.
    N("physics_particle_group_box", {20, 20});
    EXPECT_EQ(N("physics_particle_group_end"), 0);
    EXPECT_EQ(m_world->ParticleGroupSlots(), 1);
    EXPECT_EQ(N("physics_particle_group_get_x", {0}), 0);
    EXPECT_EQ(N("physics_particle_get_group_flags", {0}), 0);
    // No new shape is given, so this end repeats the box of the first group; the equal counts and
    // masses below depend on that.
    EXPECT_EQ(N("physics_particle_group_end"), 1);
    // The sizes fit one and a half times the slots needed, rounded down: needing 1 gives 1,
    // needing 2 gives 3, needing 4 gives 6 and needing 7 gives 10.
    EXPECT_EQ(m_world->ParticleGroupSlots(), 3);
    const double count = N("physics_particle_group_count", {0});
    EXPECT_GT(count, 0);
    EXPECT_EQ(N("physics_particle_group_count", {1}), count);
    EXPECT_EQ(N("physics_particle_group_get_mass", {1}), N("physics_particle_group_get_mass", {0}));
    N("physics_particle_group_delete", {0});
    // Deleting a whole group takes effect at once, without the step that region deletion needs.
    EXPECT_EQ(N("physics_particle_group_count", {0}), 0);
    EXPECT_EQ(N("physics_particle_group_end"), 0) << "the freed slot is reused";
    std::vector<int32_t> sizes;
    // Slots 0 and 1 are in use, so the first end fills slot 2 of 3, the second grows the table to
    // 6, and the last two fill it.
    for (int32_t i = 0; i < 4; ++i) {
        N("physics_particle_group_end");
        sizes.push_back(m_world->ParticleGroupSlots());
    }
    EXPECT_EQ(sizes, (std::vector<int32_t>{3, 6, 6, 6}));
    N("physics_particle_group_end");
    EXPECT_EQ(m_world->ParticleGroupSlots(), 10);
}

TEST_F(PhysicsBuiltinsTest, PolygonsTakeEightPointsAndJoinsKeepRangesContiguous) {
    // A radius of 2 pixels packs the particles about 3 apart, so the 40-pixel square holds roughly
    // 13 by 13, under the limit of 200 checked below.
    N("physics_particle_set_radius", {2});
    N("physics_particle_group_polygon", {0});
    const double square[][2] = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}};
    for (const auto& p : square) N("physics_particle_group_add_point", {p[0], p[1], 0});
    // These four lie on the square's top edge, so they use up the remaining places without
    // changing its outline.
    for (int i = 0; i < 4; ++i) N("physics_particle_group_add_point", {0, -20, 0});  // eight in all
    N("physics_particle_group_add_point", {0, -400, 0});                             // a ninth: ignored
    const double a = N("physics_particle_group_end");
    const double inSquare = N("physics_particle_group_count", {a});
    EXPECT_GT(inSquare, 0);
    EXPECT_LT(inSquare, 200) << "the far ninth point would have stretched the polygon";

    N("physics_particle_group_box", {10, 10});
    const double b = N("physics_particle_group_end");
    N("physics_particle_group_box", {5, 5});
    const double c = N("physics_particle_group_end");
    const double nb = N("physics_particle_group_count", {b}), nc = N("physics_particle_group_count", {c});
    N("physics_particle_group_join", {c, c});
    EXPECT_EQ(N("physics_particle_group_count", {c}), nc) << "a group joined with itself lives on";
    // The particles lie in the order a, b, c, and a group is one unbroken range. For a to absorb
    // c, c's particles have to move in front of b's.
    N("physics_particle_group_join", {a, c});
    EXPECT_EQ(N("physics_particle_group_count", {a}), inSquare + nc);
    EXPECT_EQ(N("physics_particle_group_count", {c}), 0) << "slot c is free";
    int32_t first = 0, end = 0;
    ASSERT_TRUE(m_world->ParticleGroupRange(static_cast<int32_t>(b), &first, &end));
    EXPECT_EQ(first, inSquare + nc) << "b moved up behind the joined group";
    EXPECT_EQ(end - first, nb);
    // Slot c was freed by the join, so the next group takes it, still with the last box shape.
    EXPECT_EQ(N("physics_particle_group_end"), c);
}

// A group emptied by region deletion is destroyed by the system and its slot reads as free.
TEST_F(PhysicsBuiltinsTest, AnEmptiedGroupFreesItsSlot) {
    N("physics_particle_group_begin", {0, 0, 500, 500, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 3});
    N("physics_particle_group_box", {30, 30});
    const double g = N("physics_particle_group_end");
    ASSERT_GT(N("physics_particle_group_count", {g}), 0);
    // Centred on the group and far larger: the corners of the box are about 42 pixels out, well
    // inside the radius of 200.
    N("physics_particle_delete_region_circle", {500, 500, 200});
    // The step removes the marked particles, and with its last particle the group goes too.
    // Without it the checks below would still see the group.
    Step();
    EXPECT_EQ(N("physics_particle_count"), 0);
    // A freed slot reads 0 here, where the living group had its centre at 500.
    EXPECT_EQ(N("physics_particle_group_get_centre_x", {g}), 0);
    EXPECT_EQ(N("physics_particle_group_end"), g);
}

TEST_F(PhysicsBuiltinsTest, ZombiesAndRegionsGoAtTheNextStep) {
    // Without gravity, and with particles 30 pixels apart against a diameter of 20, nothing moves,
    // so each particle can still be found by its starting y.
    m_world->SetGravity(0, 0);
    for (int32_t i = 0; i < 10; ++i) N("physics_particle_create", {0, 0, i * 30.0, 0, 0, 0, 1, 0});
    // Particles are addressed by index, so this marks the fourth, at y = 90.
    N("physics_particle_set_flags", {3, kParticleZombie});
    EXPECT_EQ(N("physics_particle_count"), 10) << "until the step";
    Step();
    EXPECT_EQ(N("physics_particle_count"), 9);
    N("physics_particle_delete_region_box", {0, 100, 50, 45});  // y 55 .. 145: 60 and 120 (90 is gone)
    EXPECT_EQ(N("physics_particle_count"), 9);
    Step();
    EXPECT_EQ(N("physics_particle_count"), 7);
    // The bounds are the region's 55 and 145 pixels in metres.
    for (const b2Vec2& p : Particles().positions) EXPECT_FALSE(p.y > 5.5f && p.y < 14.5f) << p.y;
}

TEST_F(PhysicsBuiltinsTest, DataGoesToBuffersInOrderWithoutMovingThem) {
    m_world->SetGravity(0, 0);
    N("physics_particle_create", {1, 10, 20, 3, 4, 0x332211, 0.5, 7});
    const double buffer = Buffer_Create(64, 0, 1);
    // Moves the position off 0, so that data written at the start of the buffer, or a moved
    // position, would show.
    Buffer_Get(static_cast<int32_t>(buffer))->Seek(0, 4);
    // The call gives -1 on success too, so the contents of the buffer are the real check here, and
    // the message is for the bad index below.
    EXPECT_EQ(N("physics_particle_get_data", {buffer, 31}), -1);
    IBuffer* b = Buffer_Get(static_cast<int32_t>(buffer));
    // Seeking by 0 from the current position moves nothing and gives the position back.
    EXPECT_EQ(b->Seek(1, 0), 4) << "the position stays";
    struct Field {
        int32_t type;
        double value;
    };
    // All five kinds of data, in the order they are written: flags, position, velocity, colour and
    // the last creation argument. The colour 0x332211 has its outer bytes swapped, giving
    // 0x112233, under an alpha of 0.5 * 255 = 127.5 cut to 127.
    const Field fields[] = {
        {5, 1}, {8, 10}, {8, 20}, {8, 3}, {8, 4}, {5, double(127u << 24 | 0x11 << 16 | 0x22 << 8 | 0x33)}, {6, 7}};
    int32_t offset = 4;
    for (const Field& f : fields) {
        OwnedValue v(0.0);
        b->Peek(offset, f.type, v.get());
        EXPECT_NEAR(v.Real(), f.value, 1e-4) << offset;
        offset += 4;
    }
    // Seven values of 4 bytes were read, so the offset has moved 28 past the start at 4.
    EXPECT_EQ(offset - 4, 28);
    s_errors.clear();
    EXPECT_EQ(N("physics_particle_get_data", {99, 31}), -1);
    EXPECT_EQ(s_errors, std::vector<std::string>{"Illegal Buffer Index"});
}

TEST_F(PhysicsBuiltinsTest, SettingsKeepSaneValuesAndCapsHold) {
    // Radii of 0 and below are ignored, so the default is still there to be read.
    N("physics_particle_set_radius", {0});
    N("physics_particle_set_radius", {-3});
    EXPECT_FLOAT_EQ(static_cast<float>(N("physics_particle_get_radius")), 10.0f) << "1 m at 0.1 m a pixel";
    N("physics_particle_set_max_count", {3});
    // Create gives the index of the new particle: 0, 1 and 2 fit under the maximum of 3, and the
    // next gives -1.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(N("physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}), i);
    EXPECT_EQ(N("physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}), -1);
    N("physics_particle_set_max_count", {1});
    EXPECT_EQ(N("physics_particle_count"), 3) << "a lower maximum keeps them";
    // A maximum of 0 means no limit. It has to be lifted here, or the group below would stop at it
    // and not at the cap of the world.
    N("physics_particle_set_max_count", {0});
    N("physics_particle_set_radius", {0.01});
    // Asks for far more than the cap: at a radius of 0.01 the spacing is about 0.015 pixels across
    // a box 20000 pixels wide. The fill has to stop on the way and keep the particles already
    // made.
    N("physics_particle_group_box", {1e4, 1e4});
    N("physics_particle_group_end");
    EXPECT_EQ(N("physics_particle_count"), kParticleWorldCap);
    EXPECT_EQ(Reports("The physics world holds its most particles (1000000); no more are made"), 1);
    N("physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0});
    // The cap is still reached, but the message is not repeated with each further refusal.
    EXPECT_EQ(Reports("The physics world holds its most particles (1000000); no more are made"), 1) << "once";
}

// Water poured as a box above a static ground spreads into a pool and stays above it.
TEST_F(PhysicsBuiltinsTest, WaterSettlesIntoAPoolAboveTheGround) {
    CInstance* ground = Instance_Create(500, 600, kBoxObject);
    const double f = N("physics_fixture_create");
    N("physics_fixture_set_box_shape", {f, 500, 20});
    N("physics_fixture_bind", {f, static_cast<double>(ground->i_id)});
    // Y grows downwards, so the top of the ground is 600 - 20 = 580 pixels, or 58 m, and water
    // above it has a smaller y.
    const float groundTop = 580.0f * 0.1f;
    N("physics_particle_set_radius", {5});
    N("physics_particle_group_begin", {0, 0, 500, 400, 0, 0, 0, 0, 0xFF0000, 1, 1, 0});
    N("physics_particle_group_box", {75, 75});  // 20 x 20 particles 7.5 px apart
    N("physics_particle_group_end");
    ASSERT_EQ(N("physics_particle_count"), 400);
    const auto width = [this] {
        float lo = 1e9f, hi = -1e9f;
        for (const b2Vec2& p : Particles().positions) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
        return hi - lo;
    };
    const float before = width();
    // Two seconds at 60 steps a second, time for the water to fall from 475 pixels to 580 and
    // spread.
    Step(120);
    EXPECT_EQ(N("physics_particle_count"), 400);
    // An ASSERT ends the test at the first stray particle, where an EXPECT could report hundreds.
    for (const b2Vec2& p : Particles().positions) ASSERT_LT(p.y, groundTop) << "below the ground";
    EXPECT_GT(width(), before) << "the pool spreads";
    double sum = 0;
    const auto& ps = Particles().positions;
    for (size_t i = 0; i < ps.size(); ++i) {
        // Finds the distance to the nearest neighbour of each particle. Its average shows whether
        // the solver keeps the water from collapsing into itself; the radius of 5 pixels makes a
        // diameter of 1 m.
        float best = 1e9f;
        for (size_t j = 0; j < ps.size(); ++j)
            if (i != j) best = std::min(best, (ps[i] - ps[j]).Length());
        sum += best;
    }
    EXPECT_GT(sum / static_cast<double>(ps.size()), 0.5 * 1.0) << "above half a diameter (1 m)";
}

// Water thrown at a wall standing on the floor stays out of both, the corner included (some
// splashes over the wall).
TEST_F(PhysicsBuiltinsTest, WaterStaysOutOfAWallAndItsCorner) {
    // Gives no density, as with the ground in the test before, so that the slab stays where it is
    // put.
    const auto slab = [this](float x, float y, float hw, float hh) {
        CInstance* instance = Instance_Create(x, y, kLonelyObject);
        const double f = N("physics_fixture_create");
        N("physics_fixture_set_box_shape", {f, hw, hh});
        N("physics_fixture_bind", {f, static_cast<double>(instance->i_id)});
    };
    slab(300, 520, 300, 20);  // the floor's top at y = 500 px
    // The wall reaches from y = 100 to 500, where it meets the floor, so the two make an inner
    // corner at (380, 500).
    slab(400, 300, 20, 200);  // a wall from x = 380 px, standing on it
    N("physics_particle_set_radius", {3});
    // Starts clear of both: the block ends at x = 340, 40 pixels short of the wall, and at y =
    // 480, 20 above the floor, and it moves right at 300.
    N("physics_particle_group_begin", {0, 0, 300, 440, 0, 300, 0, 0, 0xFF, 1, 1, 0});
    N("physics_particle_group_box", {40, 40});
    N("physics_particle_group_end");
    Step(240);
    for (const b2Vec2& p : Particles().positions) {
        ASSERT_FALSE(p.x > 0.0f && p.x < 60.0f && p.y > 50.0f && p.y < 54.0f)
            << "in the floor at " << p.x << ", " << p.y;
        // Only the top of the wall, at 10 m, bounds the check, since below the wall lies the
        // floor. The strict comparisons let a particle touch a surface.
        ASSERT_FALSE(p.x > 38.0f && p.x < 42.0f && p.y > 10.0f) << "in the wall at " << p.x << ", " << p.y;
    }
}

}  // namespace
