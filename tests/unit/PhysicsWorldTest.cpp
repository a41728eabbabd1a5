// The physics world on the library: the frame's step, bodies from fixture definitions, collision
// categories, the contact stack and its events, joints, and the inputs the library would abort on.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "DsTestSupport.h"
#include "EventFixture.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Context/Options.h"
#include "Files/Debug/DebugRecords.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Path/Path.h"
#include "Files/Physics/PhysicsLibrary.h"
#include "Files/Support/Common.h"

namespace {

// Runs the physics world with real rooms, objects and instances and checks bodies, events, joints
// and error reports. Setup gives the current room a world of 0.1 metres a pixel, with gravity 10
// downwards unless a test changes it. The usual path is to register collision pairs, bind a
// fixture definition to an instance, step with Update, then compare the body, the instance and the
// probes that handlers left. Pairs come before bodies because binding settles a body's collision
// category. Rooms own their worlds, while pairs, definitions and joint records live in global
// tables that outlast one world.
enum : int32_t { kBoxObject = 0, kGroundObject = 1, kOtherObject = 2 };

class PhysicsWorldTest : public EventFixture {
protected:
    void SetUp() override {
        EventFixture::SetUp();
        // The numbers are the tags the probes leave behind: 1 for the box's handler, 2 for the
        // ground's, 3 for the other object's.
        LoadWorld(ProbeEntry("h_box_hit", 1) + ProbeEntry("h_ground_hit", 2) + ProbeEntry("h_other_hit", 3));
        DefineSprite(0, 32, 32);
        Define(kBoxObject, "obj_box", -1, 0);
        Define(kGroundObject, "obj_ground", -1, 0);
        Define(kOtherObject, "obj_other", -1, 0);
        m_room.speed = 60;
        Run_CurrentRoom = &m_room;
        m_world = Physics_CreateRoomWorld(&m_room, 0.1f, 60);
    }
    void TearDown() override {
        // The worlds go first, then the definitions, then the pairs. Freeing a room that has no
        // world, or whose world a test already freed, is allowed: m_otherRoom is passed here in
        // either case.
        Physics_FreeRoomWorld(&m_room);
        Physics_FreeRoomWorld(&m_otherRoom);
        for (int32_t id : m_definitions) PhysicsFixture_Delete(id);
        // The pair list is global, so pairs left in it would give the next test's objects partners
        // they did not ask for.
        CollisionPairs.pairs.clear();
        CollisionPairs.count = 0;
        EventFixture::TearDown();
    }

    // A collision event between the two objects, with the box's handler (and the ground's when
    // both) probing.
    void Pair(int32_t a, int32_t b, bool bothHandlers = true) {
        CollisionPairs.pairs.push_back({a, b, Object_Get(a), Object_Get(b), true});
        // The list carries its own count beside the vector, and both must agree after a direct
        // push.
        CollisionPairs.count = static_cast<int32_t>(CollisionPairs.pairs.size());
        // A collision handler is filed under the partner's object index, so the two directions are
        // separate handlers.
        SetHandler(a, kEventCollision, b, "h_box_hit");
        if (bothHandlers) SetHandler(b, kEventCollision, a, "h_ground_hit");
    }
    CPhysicsFixture* Definition() {
        CPhysicsFixture* f = PhysicsFixture_Create();
        // The id is kept so that TearDown can delete the definition; tests do not free their own.
        m_definitions.push_back(f->id);
        return f;
    }
    // An instance at (x, y) pixels with a box of half size h pixels bound, in the given world.
    CInstance* Box(int32_t object, float x, float y, float h, float density, CPhysicsWorld* world = nullptr,
                   bool sensor = false) {
        world = world != nullptr ? world : m_world;
        CPhysicsFixture* f = Definition();
        // Shapes are set in metres: 8 pixels at scale 0.1 become a half size of 0.8. Density 0
        // makes the body static, anything above it dynamic.
        f->SetBoxShape(h * world->Scale(), h * world->Scale());
        f->SetDensity(density);
        f->SetSensor(sensor);
        CInstance* instance = Instance_Create(x, y, object);
        // The result is the fixture's index on its body, so the first one bound to a new instance
        // must give 0.
        EXPECT_EQ(world->BindFixture(*f, instance, 0, 0), 0);
        return instance;
    }
    static std::vector<int32_t> SortedTags() {
        // A contact runs handlers on both instances in an order the tests do not fix, so the tags
        // are compared sorted.
        std::vector<int32_t> tags = Tags();
        std::sort(tags.begin(), tags.end());
        return tags;
    }
    // Exactly one error report, carrying the text.
    static bool ReportedOnce(const std::string& text) {
        return s_errors.size() == 1 && s_errors[0].find(text) != std::string::npos;
    }
    // The instance must have a body: the physics object is used without a null check.
    static b2Body* Body(const CInstance* instance) { return Physics_ObjectOf(instance)->body; }
    // The ground's top at y = 100 px, 400 px wide.
    CInstance* Ground() {
        CPhysicsFixture* f = Definition();
        // Half sizes of 20 by 1 metres are 400 by 20 pixels, which around y = 110 puts the top at
        // 100. No density is set, so the body is static.
        f->SetBoxShape(20.0f, 1.0f);
        CInstance* ground = Instance_Create(200, 110, kGroundObject);
        m_world->BindFixture(*f, ground, 0, 0);
        return ground;
    }

    void OnlyPartnersCollide(bool tree);

    CRoom m_room;
    // A second room for tests that need two worlds at once; its world is made on demand.
    CRoom m_otherRoom;
    // Borrowed: the room owns the world, and Physics_FreeRoomWorld ends it.
    CPhysicsWorld* m_world = nullptr;
    std::vector<int32_t> m_definitions;
};

// --- The step ---------------------------------------------------------------------------------------

// Semi-implicit steps under gravity g: after k steps of dt the body has fallen g dt^2 k (k + 1) / 2.
TEST_F(PhysicsWorldTest, SubStepsFollowUpdateSpeedOverRoomSpeed) {
    const struct {
        int32_t updateSpeed;
        float roomSpeed;
        int steps;
        float dt;
    } rows[] = {
        {60, 60, 1, 1.0f / 60}, {50, 60, 1, 1.0f / 60}, {60, 30, 2, 1.0f / 60}, {30, 60, 1, 1.0f / 60},
        {60, 0, 0, 0.0f},
    };
    for (const auto& row : rows) {
        m_world->SetUpdateSpeed(row.updateSpeed);
        CInstance* box = Box(kBoxObject, 50, 50, 8, 1);
        m_world->Update(row.roomSpeed, false);
        // For 60 updates in a room of speed 30, two steps of 1/60 s give 10 / 3600 * 3 = 0.0083
        // metres, or 0.083 pixels. Room speed 0 takes no step, so nothing falls.
        const float fallen = 10.0f * row.dt * row.dt * static_cast<float>(row.steps * (row.steps + 1)) / 2.0f;
        EXPECT_NEAR(Body(box)->GetPosition().y, 5.0f + fallen, 1e-5) << row.updateSpeed << " in " << row.roomSpeed;
        EXPECT_NEAR(box->i_y, 50.0f + fallen / 0.1f, 1e-3) << "the instance follows its body";
        // Takes the body out of the world before the next row makes its own at the same place.
        box->DestroyPhysicsObject();
    }
}

TEST_F(PhysicsWorldTest, PathsMoveStaticBodiesOnlyAndPauseStopsTheRest) {
    Path_InitTable();
    const int32_t line = Path_Add();
    Path_Get(line)->SetClosed(false);
    Path_Get(line)->AddPoint(0, 0, 100);
    Path_Get(line)->AddPoint(100, 0, 100);
    // Without gravity nothing but the path could move the crate, so a change in its body would be
    // the path's doing.
    m_world->SetGravity(0, 0);
    // The density alone sets the two apart: 0 makes the wall static, 1 makes the crate dynamic.
    // Both get the same path.
    CInstance* wall = Box(kBoxObject, 0, 0, 8, 0);
    CInstance* crate = Box(kBoxObject, 0, 200, 8, 1);
    for (CInstance* i : {wall, crate}) i->StartPath(line, 10, 1, 0, true, 0);

    m_world->Update(0, true);
    EXPECT_EQ(wall->i_x, 0.0f) << "room speed 0 moves nothing";

    m_world->SetPaused(true);
    m_world->Update(60, true);
    EXPECT_NEAR(Body(wall)->GetPosition().x, wall->i_x * 0.1f, 1e-5);
    EXPECT_GT(wall->i_x, 0.0f) << "a paused world still moves path bodies";
    EXPECT_EQ(Body(crate)->GetPosition().x, 0.0f) << "a path moves no dynamic body";

    m_world->SetPaused(false);
    m_world->Update(60, true);
    // The crate's body stayed at 0, and once the world runs again the body decides where the
    // instance is.
    EXPECT_EQ(crate->i_x, 0.0f) << "the sync puts the instance back at its body";
    Path_FreeAll();
}

TEST_F(PhysicsWorldTest, GravityWakesSleepingDynamicBodies) {
    CInstance* box = Box(kBoxObject, 50, 50, 8, 1);
    Body(box)->SetAwake(false);
    // Zero gravity leaves the body asleep, which gives the next call a sleeping body to wake. The
    // library does not integrate sleeping bodies, so new gravity would not move one that stayed
    // asleep.
    m_world->SetGravity(0, 0);
    EXPECT_FALSE(Body(box)->IsAwake());
    m_world->SetGravity(0, 5);
    EXPECT_TRUE(Body(box)->IsAwake());
}

// A persistent room's world ends while another room is current: its own joint records go, the
// current room's bodies and joints stay.
TEST_F(PhysicsWorldTest, AWorldTornDownElsewhereLeavesTheCurrentRoomAlone) {
    CInstance* a = Box(kBoxObject, 0, 0, 8, 1);
    CInstance* b = Box(kBoxObject, 40, 0, 8, 1);
    const int32_t here = m_world->CreateDistanceJoint(Physics_ObjectOf(a), Physics_ObjectOf(b), 0, 0, 40, 0, false);
    // Two worlds now exist, but joint records are found by id in one table, so freeing one world
    // must pick out its own records.
    CPhysicsWorld* other = Physics_CreateRoomWorld(&m_otherRoom, 0.1f, 60);
    CInstance* c = Box(kBoxObject, 0, 0, 8, 1, other);
    CInstance* d = Box(kBoxObject, 40, 0, 8, 1, other);
    const int32_t there = other->CreateDistanceJoint(Physics_ObjectOf(c), Physics_ObjectOf(d), 0, 0, 40, 0, false);

    Physics_FreeRoomWorld(&m_otherRoom);
    EXPECT_EQ(PhysicsJoint_Find(there), nullptr);
    EXPECT_EQ(Physics_ObjectOf(c), nullptr);
    ASSERT_NE(PhysicsJoint_Find(here), nullptr);
    EXPECT_NE(Physics_ObjectOf(a), nullptr);
    // The step would run into anything the other world's end had wrongly freed here. The joint
    // then still reads 40 pixels, the distance between its anchors.
    m_world->Update(60, false);
    EXPECT_NEAR(PhysicsJoint_Find(here)->GetValue(kJointLength1), 40.0, 1e-3);
}

// --- Fixtures, bodies and categories ------------------------------------------------------------------

TEST_F(PhysicsWorldTest, DensityAndKinematicFlagChooseTheBodyType) {
    const struct {
        float density;
        bool kinematic;
        b2BodyType type;
    } rows[] = {{0, false, b2_staticBody}, {0, true, b2_kinematicBody}, {0.5f, false, b2_dynamicBody},
                {0.5f, true, b2_dynamicBody}};
    for (const auto& row : rows) {
        CPhysicsFixture* f = Definition();
        f->SetCircleShape(1.0f);
        f->SetDensity(row.density);
        f->kinematic = row.kinematic;
        CInstance* instance = Instance_Create(0, 0, kBoxObject);
        m_world->BindFixture(*f, instance, 0, 0);
        EXPECT_EQ(Body(instance)->GetType(), row.type) << row.density << " " << row.kinematic;
    }
}

TEST_F(PhysicsWorldTest, BindingTwiceAddsAFixtureAndKeepsTheType) {
    CPhysicsFixture* f = Definition();
    f->SetBoxShape(1.6f, 1.6f);
    CInstance* instance = Instance_Create(0, 0, kBoxObject);
    EXPECT_EQ(m_world->BindFixture(*f, instance, 0, 0), 0);
    // The body type is chosen when the first fixture makes the body. The later density 2 goes to
    // the second fixture and leaves the body static.
    f->SetDensity(2.0f);
    EXPECT_EQ(m_world->BindFixture(*f, instance, 0, 0), 1);
    EXPECT_EQ(m_world->BodyCount(), 1);
    EXPECT_EQ(Body(instance)->GetType(), b2_staticBody);
    EXPECT_NE(Physics_ObjectOf(instance)->FindFixture(1), nullptr);

    // A box keeps its metres whatever world it is bound in.
    CPhysicsWorld* other = Physics_CreateRoomWorld(&m_otherRoom, 0.05f, 60);
    CInstance* elsewhere = Instance_Create(0, 0, kBoxObject);
    other->BindFixture(*f, elsewhere, 0, 0);
    const auto* box = static_cast<const b2PolygonShape*>(Body(elsewhere)->GetFixtureList()->GetShape());
    // Vertex 2 of a library box is its (half width, half height) corner. The definition already
    // holds metres, so the other world's scale of 0.05 must not change the 1.6.
    EXPECT_FLOAT_EQ(box->m_vertices[2].x, 1.6f);
}

TEST_F(PhysicsWorldTest, PolygonAndChainPoints) {
    CPhysicsFixture* polygon = Definition();
    polygon->SetPolygonShape();
    // Eight points in clockwise order on screen, the most a polygon takes. The ninth is refused
    // and not stored.
    const float square[][2] = {{0, 0}, {1, 0}, {2, 0.5f}, {2.5f, 1}, {2.5f, 2}, {2, 2.5f}, {1, 3}, {0, 3}};
    for (const auto& p : square) EXPECT_TRUE(polygon->AddPoint(p[0], p[1]));
    EXPECT_FALSE(polygon->AddPoint(-1, 1)) << "a ninth point";
    EXPECT_EQ(polygon->points.size(), 8u);

    CPhysicsFixture* chain = Definition();
    chain->SetChainShape(false);
    std::vector<int32_t> capacities;
    // Capacity grows by half when full: the 9th point takes it from 8 to 12, the 13th to 18 and
    // the 19th to 27. Nineteen points are just enough to see the third growth.
    for (int i = 0; i < 19; ++i) {
        EXPECT_TRUE(chain->AddPoint(static_cast<float>(i), 0));
        if (capacities.empty() || capacities.back() != chain->pointCapacity) capacities.push_back(chain->pointCapacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{8, 12, 18, 27}));
    CInstance* instance = Instance_Create(0, 0, kBoxObject);
    EXPECT_EQ(m_world->BindFixture(*chain, instance, 0, 0), 0);
    EXPECT_EQ(m_world->BindFixture(*chain, instance, 0, 0), 1) << "a chain bound again is made afresh";

    // Anticlockwise on screen: the third point lies outside the first edge.
    CPhysicsFixture* concave = Definition();
    concave->SetPolygonShape();
    concave->AddPoint(0, 0);
    concave->AddPoint(1, 0);
    // The turn from (1, 0) to (0, -1) has cross product -1, the wrong sign. False here does not
    // mean refused as it did for the ninth point: the error is reported and the point is stored.
    EXPECT_FALSE(concave->AddPoint(1, -1));
    EXPECT_TRUE(ReportedOnce("ERROR: The polygon shape for fixture " + std::to_string(concave->id) +
                                      " is concave or ordered anti-clockwise"));
    EXPECT_EQ(concave->points.size(), 3u) << "the point stays";
}

TEST_F(PhysicsWorldTest, ChildrenShareTheirAncestorsCategoryWhenTheirCountsMatch) {
    Define(3, "obj_child", kBoxObject);
    Define(4, "obj_loner", kBoxObject);
    Pair(kBoxObject, kGroundObject);
    Pair(3, kGroundObject);
    Pair(4, kGroundObject);
    // The loner now has two partners, the box object and object 3 one each. Object 3 can therefore
    // share its parent's slot and the loner cannot.
    Pair(4, kOtherObject);
    const int32_t parent = m_world->AssignCollisionCategory(kBoxObject);
    EXPECT_EQ(m_world->AssignCollisionCategory(3), parent);
    const int32_t loner = m_world->AssignCollisionCategory(4);
    EXPECT_NE(loner, parent) << "two partners against its parent's one";
    const int32_t ground = m_world->AssignCollisionCategory(kGroundObject);
    // The ground has three partner objects but two bits in its mask, because the box object and
    // its child use one slot.
    EXPECT_EQ(m_world->CategoryMask(ground), m_world->CategoryBits(parent) | m_world->CategoryBits(loner));
    EXPECT_EQ(m_world->CategoryMask(parent), m_world->CategoryBits(ground));
    EXPECT_EQ(m_world->AssignCollisionCategory(kOtherObject + 10), -1) << "no partners, no category";
}

// A box with a collision event with the ground rests on it; another object's box falls through. The
// pairs come from the list, or, in a game whose collision tree finds the pairs (not every object
// uses physics), from the handlers while the list stays empty.
void PhysicsWorldTest::OnlyPartnersCollide(bool tree) {
    const bool savedFast = g_Options.fastCollision;
    g_Options.fastCollision = tree;
    SetHandler(kBoxObject, kEventCollision, kGroundObject, "h_box_hit");
    Object_BuildCollisionPairs();
    // The option matters only while the pairs are built. It is put back at once, so the bodies and
    // steps below run under the saved setting.
    g_Options.fastCollision = savedFast;
    EXPECT_EQ(CollisionPairs.pairs.empty(), tree);
    Ground();
    CInstance* box = Box(kBoxObject, 100, 60, 8, 1);
    CInstance* ghost = Box(kOtherObject, 150, 60, 8, 1);
    // 120 steps of 1/60 s are 2 seconds, a free fall of about 200 pixels. The ghost passes the
    // ground, while the box has just 32 pixels to go before it rests at 100 - 8 = 92.
    for (int i = 0; i < 120; ++i) m_world->Update(60, false);
    EXPECT_NEAR(box->i_y, 92.0f, 1.0f) << "rests on the ground";
    EXPECT_GT(ghost->i_y, 150.0f) << "falls through it";
    EXPECT_FALSE(s_probes.empty()) << "the one-way event still dispatches";
}

TEST_F(PhysicsWorldTest, ObjectsCollideOnlyWithTheirPartners) { OnlyPartnersCollide(false); }
TEST_F(PhysicsWorldTest, PartnersComeFromTheHandlersWhenTheCollisionTreeFindsThePairs) { OnlyPartnersCollide(true); }

// The 33rd object with partners finds no slot: reported, and its body collides with nothing.
TEST_F(PhysicsWorldTest, TheThirtyThirdCategoryIsRefused) {
    for (int32_t i = 0; i < 33; ++i) {
        Define(10 + i, ("obj_" + std::to_string(i)).c_str());
        // Each object is its own partner, so 33 objects ask for 33 separate slots. One handler is
        // enough, since both sides are the same object.
        Pair(10 + i, 10 + i, false);
    }
    // Slots are given out in order from 0, and all 32 must succeed without an error before the
    // refusal is tested.
    for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(m_world->AssignCollisionCategory(10 + i), i);
    EXPECT_TRUE(s_errors.empty());
    // Object 42 is the 33rd, named obj_32 because the names count from 0. Box also checks that the
    // bind returns 0, so the body is made in spite of the report.
    CInstance* last = Box(42, 0, 0, 8, 1);
    EXPECT_TRUE(ReportedOnce("Unable to assign a collision category for object obj_32.\nConsider using "
                                      "parenting to reduce collision overheads where possible."));
    EXPECT_EQ(Body(last)->GetFixtureList()->GetUserData().pointer, 0u);
}

// A child shares its parent's slot. When the parent's first body arrives, the slot's mask widens to
// the parent's partner: a body of that partner already overlapping the child's body must be
// filtered again, for neither moves and the broad phase would not look at the pair by itself.
TEST_F(PhysicsWorldTest, MasksWidenedByANewBodyRefilterPairsAlreadyTouching) {
    Define(3, "obj_parent");
    Define(4, "obj_child", 3);
    Define(5, "obj_partner");
    Define(6, "obj_childs_partner");
    // Parent and child have one partner each, though different ones, so their counts match and
    // they share a slot.
    Pair(3, 5, false);
    Pair(4, 6, false);
    m_world->SetGravity(0, 0);
    // The centres are 4 pixels apart and the half sizes 8, so the boxes overlap by 12 pixels from
    // the start. The child has density 0 and cannot be pushed.
    CInstance* partner = Box(5, 100, 100, 8, 1);
    CInstance* child = Box(4, 104, 100, 8, 0);
    m_world->Update(60, false);
    EXPECT_NEAR(partner->i_x, 100.0f, 1e-3) << "no category pair yet";
    // The parent's box is far from both others and touches neither. Its arrival alone widens the
    // mask, so the push seen next must come from filtering the old pair again.
    Box(3, 400, 400, 8, 0);
    m_world->Update(60, false);
    EXPECT_LT(partner->i_x, 100.0f) << "pushed out of the child's box";
    EXPECT_NEAR(child->i_x, 104.0f, 1e-3) << "static";
}

TEST_F(PhysicsWorldTest, ACopiedWorldTakesSettingsOnly) {
    m_world->SetGravity(1, 2);
    m_world->SetIterations(4);
    // The source needs a body, or the copy's count of 0 would prove nothing.
    Box(kBoxObject, 0, 0, 8, 1);
    const std::unique_ptr<CPhysicsWorld> copy = CPhysicsWorld::CopyFrom(*m_world);
    EXPECT_EQ(copy->Scale(), 0.1f);
    EXPECT_EQ(copy->UpdateSpeed(), 60);
    EXPECT_EQ(copy->Iterations(), 4);
    EXPECT_EQ(copy->Gravity().y, 2.0f);
    EXPECT_EQ(copy->BodyCount(), 0);
}

// --- Contacts -----------------------------------------------------------------------------------------

// Two boxes side by side without gravity, stepped twice a frame: each sub-step's manifold joins
// the pair's one entry.
TEST_F(PhysicsWorldTest, ATouchingPairGivesOneEntryWithAManifoldPerSubStep) {
    Pair(kBoxObject, kOtherObject);
    m_world->SetGravity(0, 0);
    // 120 updates a second in a room of speed 60 make two steps in one Update.
    m_world->SetUpdateSpeed(120);
    // Centres 16 pixels apart with half sizes of 8: the edges just meet, which the library counts
    // as touching.
    CInstance* box = Box(kBoxObject, 100, 84, 8, 1);
    Box(kOtherObject, 100, 100, 8, 1);
    int32_t points = -1;
    // The point count exists only while the pair's event runs, so it is read inside the handler.
    // The start value -1 would show a handler that did not run.
    s_onProbe = [&](int32_t, CInstance* self) { points = m_world->GetCollisionPointCount(self); };
    m_world->Update(60, false);
    EXPECT_EQ(SortedTags(), (std::vector<int32_t>{1, 2})) << "one event on each";
    EXPECT_EQ(points, 4) << "two manifolds of two points";
    EXPECT_EQ(m_world->GetCollisionPointCount(box), -1) << "outside the event";
}

TEST_F(PhysicsWorldTest, ASensorIsRecordedAsItsOverlapBegins) {
    Pair(kBoxObject, kGroundObject);
    Ground();
    m_world->SetGravity(0, 0);
    Box(kBoxObject, 100, 100, 8, 1, nullptr, true);
    // The library computes no contact points for a sensor, so the begin of the overlap is the one
    // moment to record it. The later steps, with the overlap still there, must add no event.
    m_world->Update(60, false);
    EXPECT_EQ(SortedTags(), (std::vector<int32_t>{1, 2}));
    s_probes.clear();
    for (int i = 0; i < 3; ++i) m_world->Update(60, false);
    EXPECT_TRUE(s_probes.empty());
}

TEST_F(PhysicsWorldTest, PointsCountAcrossManifoldsInOrder) {
    CPhysicsContact contact;
    b2Manifold two, one;
    two.pointCount = 2;
    one.pointCount = 1;
    contact.AddManifold(two, b2WorldManifold());
    contact.AddManifold(one, b2WorldManifold());
    const struct {
        int32_t i, manifold, point;
    } rows[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, -1, -1}, {-1, -1, -1}};
    for (const auto& row : rows) {
        int32_t j = -1;
        EXPECT_EQ(contact.FindPoint(row.i, &j), row.manifold) << row.i;
        if (row.manifold >= 0) EXPECT_EQ(j, row.point) << row.i;
    }
    EXPECT_EQ(contact.PointCount(), 3);

    ConsoleCapture output(OutputConsole);
    // Two manifolds are held already, so six of these seven fill the limit of 8. The last is
    // dropped with a single warning.
    for (int i = 0; i < 7; ++i) contact.AddManifold(one, b2WorldManifold());
    EXPECT_EQ(contact.manifoldCount, 8);
    EXPECT_EQ(output.console.text, "WARNING: Too many manifolds in collision\n");
}

TEST_F(PhysicsWorldTest, EntriesOfRemovedFixturesAreSkipped) {
    Pair(kBoxObject, kGroundObject);
    Ground();
    CInstance* box = Box(kBoxObject, 100, 92, 8, 1);
    // Steps the library directly instead of calling Update, so the contact is recorded but not yet
    // dispatched. That leaves room to remove the fixture in between.
    m_world->Library().Step(1.0f / 60, 10, 10);
    ASSERT_EQ(m_world->Contacts().Count(), 1);
    EXPECT_TRUE(Physics_ObjectOf(box)->RemoveFixture(0));
    EXPECT_FALSE(Physics_ObjectOf(box)->RemoveFixture(0));
    // The entry's fixture is gone, so it must be passed over without running a handler, and the
    // stack is still emptied.
    m_world->DispatchCollisionEvents();
    EXPECT_TRUE(s_probes.empty());
    EXPECT_EQ(m_world->Contacts().Count(), 0);
}

// Two boxes on the ground; the first event's handler changes the other box to an object without a
// body, which frees its fixture while its entry waits: that entry runs no event (the new object's
// handler for the ground would show it).
TEST_F(PhysicsWorldTest, ABodyGoneDuringTheDispatchTakesItsEntriesWithIt) {
    Pair(kBoxObject, kGroundObject, false);
    SetHandler(kOtherObject, kEventCollision, kGroundObject, "h_other_hit");
    Ground();
    CInstance* a = Box(kBoxObject, 60, 92, 8, 1);
    CInstance* b = Box(kBoxObject, 140, 92, 8, 1);
    CInstance* changed = nullptr;
    s_onProbe = [&](int32_t, CInstance* self) {
        // Either box may come first, so the handler changes whichever one it was not called for,
        // whose entry is still waiting.
        changed = self == a ? b : a;
        changed->ChangeObject(kOtherObject);
    };
    m_world->Update(60, false);
    // One tag 1 means the second entry ran neither the old object's handler, which would add
    // another 1, nor the new object's, which would add a 3.
    EXPECT_EQ(Tags(), (std::vector<int32_t>{1}));
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(Physics_ObjectOf(changed), nullptr);
}

// --- Joints -------------------------------------------------------------------------------------------

float Separation(const CInstance* a, const CInstance* b) {
    // Measured in metres between the body origins; it equals a joint's length when the anchors sit
    // on those origins.
    return b2Distance(Physics_ObjectOf(a)->body->GetPosition(), Physics_ObjectOf(b)->body->GetPosition());
}

TEST_F(PhysicsWorldTest, JointValuesByKind) {
    m_world->SetGravity(0, 0);
    CInstance* a = Box(kBoxObject, 0, 0, 8, 1);
    CInstance* b = Box(kBoxObject, 100, 0, 8, 1);
    CPhysicsObject* oa = Physics_ObjectOf(a);
    CPhysicsObject* ob = Physics_ObjectOf(b);
    CPhysicsJoint* distance = PhysicsJoint_Find(m_world->CreateDistanceJoint(oa, ob, 0, 0, 100, 0, false));
    CPhysicsJoint* revolute =
        PhysicsJoint_Find(m_world->CreateRevoluteJoint(oa, ob, 50, 0, 0, kPhysicsPi / 2, true, 0, 0, false, false));
    ASSERT_TRUE(distance != nullptr && revolute != nullptr);
    const struct {
        const char* label;
        CPhysicsJoint* joint;
        int32_t value;
        double written, read;
    } rows[] = {
        {"distance has no motor", distance, kJointMotorSpeed, 5, 0},
        {"length in metres, read in pixels", distance, kJointLength1, 2, 20},
        {"damping ratio kept", distance, kJointDampingRatio, 0.5, 0.5},
        {"lower limit in degrees", revolute, kJointLowerAngleLimit, 30, 30},
        {"an upper limit below the lower is written as given", revolute, kJointUpperAngleLimit, 10, 10},
        {"limit switched off", revolute, kJointAngleLimits, 0, 0},
        {"revolute has no spring", revolute, kJointFrequency, 2, 0},
        {"motor speed", revolute, kJointMotorSpeed, 3, 3},
        {"no such value", revolute, 25, 1, 0},
    };
    // Rows run in order on the same two joints, so each sees what earlier rows wrote. A value the
    // joint's kind lacks reads 0 after the write. The length 2 is written in metres and read as 2
    // / 0.1 = 20 pixels.
    for (const auto& row : rows) {
        row.joint->SetValue(row.value, row.written);
        EXPECT_NEAR(row.joint->GetValue(row.value), row.read, 1e-4) << row.label;
    }
    EXPECT_NEAR(distance->GetValue(kJointAnchor2X), 100.0, 1e-4);
    // The table left the motor speed at 3; it is cleared before the bodies are stepped.
    revolute->SetValue(kJointMotorSpeed, 0);
    // 180 steps are 3 seconds for the distance joint to bring the bodies together. The table
    // switched the hinge's angle limit off, so it does not hold them apart.
    for (int i = 0; i < 180; ++i) m_world->Update(60, false);
    EXPECT_NEAR(Separation(a, b), 2.0f, 0.02f) << "the bodies end the new length apart";

    // Made with limits 0 and 0, a lower limit of 30 is taken; made crossed, the limits stand.
    CInstance* c = Box(kBoxObject, 200, 0, 8, 1);
    CPhysicsJoint* closed =
        PhysicsJoint_Find(m_world->CreateRevoluteJoint(oa, Physics_ObjectOf(c), 200, 0, 0, 0, true, 0, 0, false, false));
    ASSERT_NE(closed, nullptr);
    // The new lower limit lies above the upper one, which stays 0. Neither is clamped or swapped.
    closed->SetValue(kJointLowerAngleLimit, 30);
    EXPECT_NEAR(closed->GetValue(kJointLowerAngleLimit), 30, 1e-4);
    EXPECT_NEAR(closed->GetValue(kJointUpperAngleLimit), 0, 1e-4);
    CPhysicsJoint* crossed =
        PhysicsJoint_Find(m_world->CreateRevoluteJoint(oa, ob, 50, 0, 1, -1, true, 0, 0, false, false));
    ASSERT_NE(crossed, nullptr);
    EXPECT_NEAR(crossed->GetValue(kJointLowerAngleLimit), 1 * 180 / kPhysicsPi, 1e-3);
    ASSERT_NE(PhysicsJoint_Find(m_world->CreatePrismaticJoint(oa, ob, 50, 0, 1, 0, 1, -1, true, 0, 0, false, false)),
              nullptr);
    // The table left this joint with a lower limit of 30 and an upper one of 10, so switching
    // limits on adds another crossed joint to the ones just made.
    revolute->SetValue(kJointAngleLimits, 1);
    for (int i = 0; i < 60; ++i) m_world->Update(60, false);
    for (const CInstance* body : {a, b, c})
        EXPECT_TRUE(std::isfinite(Body(body)->GetAngle()) && std::isfinite(Body(body)->GetPosition().x))
            << "crossed limits hold the bodies between them";

    // Lengths read at the current room's world scale, the joint's own world elsewhere.
    CPhysicsWorld* other = Physics_CreateRoomWorld(&m_otherRoom, 0.05f, 30);
    ASSERT_NE(other, nullptr);
    Run_CurrentRoom = &m_otherRoom;
    // The joint still belongs to the first world; just the scale used for reading has changed with
    // the current room.
    EXPECT_NEAR(distance->GetValue(kJointLength1), 40, 1e-3) << "2 metres at 0.05 metres a pixel";
    Run_CurrentRoom = nullptr;
    EXPECT_NEAR(distance->GetValue(kJointLength1), 20, 1e-3) << "no world in the current room: the joint's own";
    Run_CurrentRoom = &m_room;
}

// Frequency 0 holds the length; above 0 the joint springs. A rope only stops the body going farther.
TEST_F(PhysicsWorldTest, SpringsAndRopes) {
    CInstance* hook = Box(kGroundObject, 0, 0, 8, 0);
    CInstance* weight = Box(kBoxObject, 0, 50, 8, 1);
    CPhysicsJoint* spring =
        PhysicsJoint_Find(m_world->CreateDistanceJoint(Physics_ObjectOf(hook), Physics_ObjectOf(weight), 0, 0, 0, 50, false));
    spring->SetValue(kJointFrequency, 1);
    spring->SetValue(kJointDampingRatio, 0.1);
    // The joint keeps floats and GetValue returns a double, so the values are compared as floats:
    // 0.1 has no exact form in either.
    EXPECT_FLOAT_EQ(static_cast<float>(spring->GetValue(kJointFrequency)), 1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(spring->GetValue(kJointDampingRatio)), 0.1f);
    float longest = 0;
    // 60 steps cover one full period at 1 Hz. The weight would hang about 10 / (2 pi)^2 = 0.25
    // metres lower at rest, so passing 5.3 needs the swing beyond that point.
    for (int i = 0; i < 60; ++i) {
        m_world->Update(60, false);
        longest = std::max(longest, Separation(hook, weight));
    }
    EXPECT_GT(longest, 5.3f) << "a 1 Hz spring stretches under gravity";

    CInstance* anchor = Box(kGroundObject, 200, 0, 8, 0);
    CInstance* load = Box(kBoxObject, 200, 50, 8, 1);
    // The anchors start 5 metres apart on a rope of 10. Falling the other 5 takes about a second,
    // so half of the 120 steps run after the rope goes taut.
    m_world->CreateRopeJoint(Physics_ObjectOf(anchor), Physics_ObjectOf(load), 200, 0, 200, 50, 100, false);
    longest = 0;
    for (int i = 0; i < 120; ++i) {
        m_world->Update(60, false);
        longest = std::max(longest, Separation(anchor, load));
    }
    EXPECT_GT(longest, 9.9f) << "slack until taut";
    EXPECT_LT(longest, 10.05f) << "never past its length";
}

TEST_F(PhysicsWorldTest, ABodyTakesItsJointsAndGearsOverThemWithIt) {
    m_world->SetGravity(0, 0);
    CInstance* ground = Box(kGroundObject, 0, 0, 8, 0);
    CInstance* a = Box(kBoxObject, 50, 0, 8, 1);
    CInstance* b = Box(kBoxObject, 100, 0, 8, 1);
    CPhysicsObject* og = Physics_ObjectOf(ground);
    const int32_t r1 = m_world->CreateRevoluteJoint(og, Physics_ObjectOf(a), 50, 0, 0, 0, false, 0, 0, false, false);
    const int32_t r2 = m_world->CreateRevoluteJoint(og, Physics_ObjectOf(b), 100, 0, 0, 0, false, 0, 0, false, false);
    const int32_t d = m_world->CreateDistanceJoint(Physics_ObjectOf(a), Physics_ObjectOf(b), 50, 0, 100, 0, false);
    EXPECT_EQ(m_world->CreateGearJoint(PhysicsJoint_Find(r1), PhysicsJoint_Find(d), 1), -1) << "a gear over a distance joint";
    // Both revolute joints name the ground as their first body, the order in which a gear over
    // them is accepted.
    const int32_t gear = m_world->CreateGearJoint(PhysicsJoint_Find(r1), PhysicsJoint_Find(r2), 2);
    ASSERT_GT(gear, 0);

    // Destroying the ground ends r1 and r2, which are attached to it, and the gear, which is
    // attached to those. The distance joint links just the two boxes and must survive.
    ground->DestroyPhysicsObject();
    for (int32_t id : {r1, r2, gear}) {
        EXPECT_EQ(PhysicsJoint_Find(id), nullptr) << id;
        // Deleting an id that is already gone returns false, so a game that still holds it cannot
        // free the joint twice.
        EXPECT_FALSE(PhysicsJoint_Delete(m_world, id)) << id;
    }
    ASSERT_NE(PhysicsJoint_Find(d), nullptr);
    m_world->Update(60, false);  // a gear left over the destroyed joints would be stepped here
    EXPECT_EQ(PhysicsJoint_Count(), 1);
}

// --- What the library would abort on ----------------------------------------------------------------

// Shapes the library cannot take are not handed to it: a polygon of two points or fewer is the fatal
// error that names it, any other such shape a non-fatal shape report after which the game goes on
// without the fixture. Joints the library would abort on are refused; crossed limits are not among
// them (they are made as given).
TEST_F(PhysicsWorldTest, InputsTheLibraryCannotTakeAreRefused) {
    using Reports = std::vector<std::pair<std::string, bool>>;
    static Reports reports;
    // The catcher captures nothing, which is why the report list is static. The destructor puts
    // the old catcher back even when a failed ASSERT leaves the test early.
    struct Restore {
        ErrorCatcher previous;
        ~Restore() { Error_SetCatcher(previous); }
    } restore{Error_SetCatcher([](const char* text, bool fatal) { reports.emplace_back(text, fatal); })};
    m_world->SetGravity(0, 0);
    CInstance* a = Box(kBoxObject, 0, 0, 8, 1);
    CInstance* b = Box(kBoxObject, 50, 0, 8, 1);
    CPhysicsObject* oa = Physics_ObjectOf(a);
    CPhysicsObject* ob = Physics_ObjectOf(b);
    const auto bind = [&](const std::vector<PhysicsVec>& points, int shape, float density = 1, bool loop = false) {
        CPhysicsFixture* f = Definition();
        if (shape == kShapePolygon) f->SetPolygonShape();
        else if (shape == kShapeChain) f->SetChainShape(loop);
        else f->SetBoxShape(0, 1);
        f->SetDensity(density);
        // The result of AddPoint is ignored on purpose of the rows: a badly turned point is still
        // stored, and it is the bind that has to refuse the shape.
        for (const PhysicsVec& p : points) f->AddPoint(p.x, p.y);
        return m_world->BindFixture(*f, Instance_Create(0, 0, kBoxObject), 0, 0);
    };
    const std::string corrupt = "Corrupt shape data for obj_box\n";
    // The calls are stored as functions so that each runs after the reports are cleared. The
    // distance 0.001 in two rows lies below the library's slop of 0.005 metres, so such points
    // count as one. Refused joints expect an empty list: they return -1 without a report.
    const struct {
        const char* label;
        std::function<int32_t()> make;
        Reports reported;
    } rows[] = {
        {"two polygon points", [&] { return bind({{0, 0}, {1, 0}}, kShapePolygon); },
         {{"Too few vertices in polygon shape fixture for obj_box", true}}},
        {"collinear polygon", [&] { return bind({{0, 0}, {1, 0}, {2, 0}}, kShapePolygon); }, {{corrupt, false}}},
        {"welded polygon", [&] { return bind({{0, 0}, {1, 0}, {1, 0.001f}}, kShapePolygon); }, {{corrupt, false}}},
        {"a point that is not a number", [&] { return bind({{0, 0}, {NAN, 0}, {1, 0}, {0, 1}}, kShapePolygon); },
         {{corrupt, false}}},
        {"loop of two", [&] { return bind({{0, 0}, {1, 0}}, kShapeChain, 1, true); }, {{corrupt, false}}},
        {"chain of one point", [&] { return bind({{0, 0}}, kShapeChain); }, {{corrupt, false}}},
        {"chain with a repeated point", [&] { return bind({{0, 0}, {1, 1}, {1, 1}, {2, 0}}, kShapeChain); },
         {{corrupt, false}}},
        {"chain neighbours within the slop", [&] { return bind({{0, 0}, {0.001f, 0}, {1, 1}}, kShapeChain); },
         {{corrupt, false}}},
        {"empty box with density", [&] { return bind({}, kShapeNone); }, {{corrupt, false}}},
        {"pulley ratio 0",
         [&] { return m_world->CreatePulleyJoint(oa, ob, 0, -50, 50, -50, 0, 0, 0, 0, 0, false); }, {}},
        {"a body joined to itself", [&] { return m_world->CreateDistanceJoint(oa, oa, 0, 0, 1, 1, false); }, {}},
        {"no body", [&] { return m_world->CreateWeldJoint(oa, nullptr, 0, 0, 0, 0, 0, false); }, {}},
        {"negative friction", [&] { return m_world->CreateFrictionJoint(oa, ob, 0, 0, -1, 0, false); }, {}},
        {"a gear moving a static body",
         [&] {
             CPhysicsObject* og = Physics_ObjectOf(Box(kGroundObject, 100, 100, 8, 0));
             // Here the static ground is the joint's second body, unlike in the gear that is
             // accepted in the test above.
             const int32_t toGround = m_world->CreateRevoluteJoint(oa, og, 100, 100, 0, 0, false, 0, 0, false, false);
             const int32_t toBox = m_world->CreateRevoluteJoint(og, ob, 50, 0, 0, 0, false, 0, 0, false, false);
             return m_world->CreateGearJoint(PhysicsJoint_Find(toGround), PhysicsJoint_Find(toBox), 1);
         },
         {}},
    };
    for (const auto& row : rows) {
        reports.clear();
        EXPECT_EQ(row.make(), -1) << row.label;
        EXPECT_EQ(reports, row.reported) << row.label;
    }
    const size_t bodies = size_t(m_world->Library().GetBodyCount());
    m_world->Update(60, false);
    EXPECT_EQ(size_t(m_world->Library().GetBodyCount()), bodies) << "the world steps on";
    reports.clear();

    // The empty box without density is a body the library can keep.
    EXPECT_EQ(bind({}, kShapeNone, 0), 0);
    EXPECT_TRUE(reports.empty());

    CPhysicsJoint* friction = PhysicsJoint_Find(m_world->CreateFrictionJoint(oa, ob, 0, 0, 1, 1, false));
    friction->SetValue(kJointMaxForce, -2);
    // A negative force is ignored and the value stays 1; the negative density below is treated the
    // same way.
    EXPECT_EQ(friction->GetValue(kJointMaxForce), 1.0);
    oa->SetDensity(0, -1);
    EXPECT_EQ(oa->GetDensity(0), 1.0f);
    // A mass of 1 at (5, 5) alone accounts for 1 * (25 + 25) = 50 of the inertia about the origin.
    // With 1 given, the inertia about the centre would be negative, which the library asserts
    // against.
    EXPECT_FALSE(oa->SetMassData(1, 5, 5, 1)) << "inertia about a far centre";

    // An object's own polygon at image scale 0.
    CObjectType* flat = Define(5, "obj_flat", -1, 0);
    // The shape must be on the object before the instance is made, for the body is created with
    // it. The points are flat x, y pairs, so 8 numbers are 4 corners of a 32 pixel square.
    flat->usesPhysics = true;
    flat->physicsShape = 1;
    flat->physicsPointCount = 4;
    flat->physicsPoints = {0, 0, 32, 0, 32, 32, 0, 32};
    CInstance* squashed = Instance_Create(0, 0, 5);
    ASSERT_NE(Physics_ObjectOf(squashed), nullptr) << "made with the instance";
    // Scale 0 puts all four corners on one line, leaving a polygon without area.
    squashed->SetImageYScale(0);
    reports.clear();
    squashed->RecreatePhysicsObject(&m_room);
    EXPECT_EQ(reports, (Reports{{"Corrupt shape data for obj_flat\n", false}}));
    // Recreating drops the old body before the new shape is refused, so the instance ends up
    // without one.
    EXPECT_EQ(Physics_ObjectOf(squashed), nullptr);
}

// A body with a negative damping fails one of the library's assertions and is made all the same:
// through the hook (debug mode) one non-fatal report names the expression; without it nothing is
// said. The hook itself reports only a condition whose low byte is 0.
TEST_F(PhysicsWorldTest, TheLibrarysFailedAssertionsAreReportedThroughTheHookOnly) {
    using Reports = std::vector<std::pair<std::string, bool>>;
    static Reports reports;
    struct Restore {
        ErrorCatcher previous;
        ~Restore() {
            // The hook outlives the test unless it is reset, and it goes first, before the old
            // catcher returns.
            Physics_ResetAssertHook();
            Error_SetCatcher(previous);
        }
    } restore{Error_SetCatcher([](const char* text, bool fatal) { reports.emplace_back(text, fatal); })};
    const Reports dampingReport = {{"b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f ", false}};
    for (const bool hooked : {true, false}) {
        SCOPED_TRACE(hooked ? "hooked" : "default handler");
        reports.clear();
        if (hooked) {
            Physics_SetAssertHook();
        } else {
            Physics_ResetAssertHook();
        }
        b2BodyDef d;
        d.type = b2_dynamicBody;
        d.linearDamping = -1;
        // Calls the library itself, so no check of the world's own can stop the negative damping
        // before the assertion sees it.
        b2Body* body = m_world->Library().CreateBody(&d);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->GetLinearDamping(), -1.0f) << "the library went on with the value";
        m_world->Library().DestroyBody(body);
        EXPECT_EQ(reports, hooked ? dampingReport : Reports{});
    }

    reports.clear();
    // The condition is judged by its low byte: 1 counts as true and says nothing, while 0x100 is
    // not zero but has a low byte of 0 and is reported.
    Physics_AssertHook(1, L"held");
    Physics_AssertHook(0x100, L"low byte 0");
    EXPECT_EQ(reports, (Reports{{"low byte 0 ", false}}));
}

// The debugger's record of an instance with a body carries the body's physics words (a record
// without one has 18 zero words: DebuggerTest).
TEST_F(PhysicsWorldTest, TheDebuggersInstanceRecordCarriesItsBodysPhysicsWords) {
    CInstance* box = Box(kBoxObject, 50, 60, 8, 0.5f);
    // Starts at 16 bytes, far less than the record, so it has to grow as the record is written.
    Buffer_Standard buffer(16, buffer_grow, 1);
    DebugWriter out(&buffer);
    Debug_WriteInstance(out, box);
    // Word 73 is the last one read, so the record must hold 74 words of 4 bytes. The ASSERT stops
    // the test before any read past the end.
    ASSERT_GE(buffer.position, 74 * 4);
    auto word = [&](int i) { return Wire_GetU32(buffer.data + 4 * i); };
    auto number = [&](int i) {
        float f;
        std::memcpy(&f, buffer.data + 4 * i, 4);
        return f;
    };
    EXPECT_EQ(word(56), 1u) << "phy_active";
    EXPECT_EQ(word(57), 0u) << "phy_fixed_rotation";
    // The body sits at (5, 6) metres, so 50 and 60 show that the record gives positions in pixels.
    EXPECT_FLOAT_EQ(number(63), 50.0f) << "phy_position_x";
    EXPECT_FLOAT_EQ(number(64), 60.0f) << "phy_position_y";
    EXPECT_EQ(word(69), 1u) << "phy_dynamic";
    EXPECT_EQ(word(70), 0u) << "phy_kinematic";
    // The body's mass is 1.6 * 1.6 * 0.5 = 1.28; the test asks just for a positive number.
    EXPECT_GT(number(72), 0.0f) << "phy_mass";
    EXPECT_EQ(word(73), 0u) << "phy_sleeping: a new body is awake";
}

}  // namespace
