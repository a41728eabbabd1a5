// An instance following a path, and an instance's physics body seen through the phy_* variables.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Path/Path.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/BuiltinVariables.h"
#include "InstanceFixture.h"
#include "ScriptErrorCatcher.h"

namespace {

class InstanceMotionTest : public InstanceFixture {
protected:
    void SetUp() override {
        InstanceFixture::SetUp();
        Path_InitTable();
        Define(0, "obj_walker");
        m_line = Path_Add();
        CPath* line = Path_Get(m_line);
        line->SetClosed(false);
        line->AddPoint(0, 0, 100);
        line->AddPoint(100, 0, 100);
        m_inst = Instance_Create(300, 300, 0);
    }
    void TearDown() override {
        Path_FreeAll();
        InstanceFixture::TearDown();
    }
    int32_t m_line = -1;
    CInstance* m_inst = nullptr;
};

TEST_F(InstanceMotionTest, AbsolutePathsStartAtTheirFirstPointAndMoveBySpeed) {
    m_inst->StartPath(m_line, 10, 1, 0, false, 0);
    EXPECT_EQ(m_inst->i_pathindex, m_line);
    EXPECT_EQ(m_inst->i_x, 0.0f);
    EXPECT_EQ(m_inst->i_y, 0.0f);
    EXPECT_FALSE(m_inst->AdvancePath());
    EXPECT_FLOAT_EQ(m_inst->i_pathposition, 0.1f);
    EXPECT_FLOAT_EQ(m_inst->i_x, 10.0f);
    // The path moved it: the motion fields end still, facing the way it went.
    EXPECT_EQ(m_inst->i_speed, 0.0f);
    EXPECT_EQ(m_inst->i_hspeed, 0.0f);
    EXPECT_EQ(m_inst->i_direction, 0.0f);

    // Twice the scale: half the fraction per step, twice the distance from the start.
    m_inst->StartPath(m_line, 10, 2, 90, false, 0);
    m_inst->AdvancePath();
    EXPECT_FLOAT_EQ(m_inst->i_pathposition, 0.05f);
    EXPECT_NEAR(m_inst->i_x, 0.0f, 1e-4);
    EXPECT_NEAR(m_inst->i_y, -10.0f, 1e-4);  // turned by 90 degrees: up the screen
}

TEST_F(InstanceMotionTest, RelativePathsStartWhereTheInstanceIs) {
    m_inst->StartPath(m_line, 10, 1, 0, true, 0);
    EXPECT_EQ(m_inst->i_x, 300.0f);
    m_inst->AdvancePath();
    EXPECT_FLOAT_EQ(m_inst->i_x, 310.0f);
    EXPECT_EQ(m_inst->i_y, 300.0f);
}

TEST_F(InstanceMotionTest, PathsThatCannotBeFollowedAreNotStarted) {
    const int32_t empty = Path_Add();
    for (auto [path, scale] : {std::pair{empty, 1.0f}, {m_line + 40, 1.0f}, {m_line, -1.0f}}) {
        m_inst->StartPath(path, 10, scale, 0, false, 0);
        EXPECT_EQ(m_inst->i_pathindex, -1);
        EXPECT_FALSE(m_inst->AdvancePath());
    }
}

// path_scale is a plain variable: set to 0 (or below) while following, it ends the path rather
// than dividing the step by 0.
TEST_F(InstanceMotionTest, AScaleOfZeroSetWhileFollowingEndsThePath) {
    for (float scale : {0.0f, -2.0f}) {
        m_inst->StartPath(m_line, 10, 1, 0, false, 0);
        m_inst->AdvancePath();
        m_inst->i_pathscale = scale;
        EXPECT_FALSE(m_inst->AdvancePath());
        EXPECT_EQ(m_inst->i_pathindex, -1);
        EXPECT_EQ(m_inst->i_x, 10.0f);
        EXPECT_FALSE(std::isnan(m_inst->i_y));
    }
}

struct EndCase {
    int32_t action;
    float speed;
    float position;  // before the step of 0.1
    bool onPath;
    float positionAfter;
    float speedAfter;
    float x;
};

TEST_F(InstanceMotionTest, EndActionsAtBothEnds) {
    const EndCase cases[] = {
        {0, 10, 0.95f, false, 1.0f, 10, 100},     // stop
        {0, -10, 0.05f, false, 0.0f, -10, 0},
        {1, 10, 0.95f, true, 0.05f, 10, 5},       // restart
        {1, -10, 0.05f, true, 0.95f, -10, 95},
        {2, 10, 0.95f, true, 0.05f, 10, 105},     // continue: the start moves by the path's span
        {2, -10, 0.05f, true, 0.95f, -10, -5},
        {3, 10, 0.95f, true, 0.95f, -10, 95},     // reverse: bounces back
        {3, -10, 0.05f, true, 0.05f, 10, 5},
        {9, 10, 0.95f, false, 1.0f, 10, 100},     // unknown: stop at the end
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "action " << c.action << " speed " << c.speed);
        m_inst->StartPath(m_line, c.speed, 1, 0, false, c.action);
        m_inst->i_pathposition = c.position;
        EXPECT_TRUE(m_inst->AdvancePath());
        EXPECT_EQ(m_inst->i_pathindex >= 0, c.onPath);
        EXPECT_NEAR(m_inst->i_pathposition, c.positionAfter, 1e-5);
        EXPECT_EQ(m_inst->i_pathspeed, c.speedAfter);
        EXPECT_NEAR(m_inst->i_x, c.x, 1e-3);
    }
    // 1.25 with reverse becomes 0.75 going back.
    m_inst->StartPath(m_line, 20, 1, 0, false, 3);
    m_inst->i_pathposition = 1.05f;
    m_inst->AdvancePath();
    EXPECT_NEAR(m_inst->i_pathposition, 0.75f, 1e-5);
    EXPECT_LT(m_inst->i_pathspeed, 0.0f);
}

// An instance held on a path with speed 0 sits at its start: no end is reached, nothing jumps.
TEST_F(InstanceMotionTest, AStillInstanceStaysPut) {
    for (int32_t action : {1, 2, 3}) {
        m_inst->StartPath(m_line, 0, 1, 0, false, action);
        EXPECT_FALSE(m_inst->AdvancePath());
        EXPECT_EQ(m_inst->i_pathposition, 0.0f);
        EXPECT_EQ(m_inst->i_x, 0.0f);
        EXPECT_EQ(m_inst->i_pathxstart, 0.0f);
    }
}

// --- Physics ---------------------------------------------------------------------------------------

class PhysicsBodyTest : public InstanceFixture {
protected:
    void SetUp() override {
        InstanceFixture::SetUp();
        Variable_BuiltIn_Init();
        m_savedRoom = Run_CurrentRoom;
        m_savedVersion2 = g_GameHeader.isVersion2;
        g_GameHeader.isVersion2 = false;
        DefineSprite(0, 32, 32, 16, 16);
        CObjectType* ball = Define(0, "obj_ball", -1, 0, kObjectFlagVisible, 0);
        ball->usesPhysics = true;
        ball->physicsShape = 0;  // circle: centre, then radius
        ball->physicsPointCount = 2;
        ball->physicsPoints = {16, 16, 16, 0};
        ball->physicsDensity = 0.5f;
        CObjectType* wall = Define(1, "obj_wall", -1, 0, kObjectFlagVisible, 0);
        wall->usesPhysics = true;
        wall->physicsShape = 1;
        wall->physicsPointCount = 4;
        wall->physicsPoints = {0, 0, 32, 0, 32, 32, 0, 32};
        m_ball = Instance_Create(50, 60, 0);
        m_wall = Instance_Create(0, 0, 1);
        m_room.speed = 60;
        Run_CurrentRoom = &m_room;
        m_world = Physics_CreateRoomWorld(&m_room, 0.1f, 60);
    }
    void TearDown() override {
        Physics_FreeRoomWorld(&m_room);
        Run_CurrentRoom = m_savedRoom;
        g_GameHeader.isVersion2 = m_savedVersion2;
        Variable_BuiltIn_Clear();
        InstanceFixture::TearDown();
    }
    static double Read(const char* name, CInstance* self, bool* ok = nullptr) {
        RValue out{};
        const bool read = Variable_BuiltIn_Read(Variable_BuiltIn_Find(name), self, kBuiltinNoArrayIndex, &out);
        if (ok != nullptr) *ok = read;
        return read ? out.real : NAN;
    }
    static bool Write(const char* name, CInstance* self, double v) {
        RValue value{};
        RValue_SetReal(&value, v);
        return Variable_BuiltIn_Write(Variable_BuiltIn_Find(name), self, kBuiltinNoArrayIndex, &value);
    }
    b2Body* Body(CInstance* instance) { return Physics_ObjectOf(instance)->body; }

    CRoom m_room;
    CRoom* m_savedRoom = nullptr;
    bool m_savedVersion2 = false;
    CPhysicsWorld* m_world = nullptr;
    CInstance* m_ball = nullptr;
    CInstance* m_wall = nullptr;
    ScriptErrorCatcher m_errors;
};

TEST_F(PhysicsBodyTest, BodiesAreMadeFromTheObjectsShape) {
    m_ball->CreatePhysicsObject(m_world);
    m_wall->CreatePhysicsObject(m_world);
    ASSERT_NE(Physics_ObjectOf(m_ball), nullptr);
    EXPECT_EQ(Body(m_ball)->GetType(), b2_dynamicBody);
    EXPECT_EQ(Body(m_wall)->GetType(), b2_staticBody);  // density 0
    // Radius 16 px = 1.6 m; the body sits at the instance less its (negative) offset: (50 + 16) x 0.1.
    EXPECT_NEAR(Body(m_ball)->GetMass(), 0.5 * 3.1415927 * 1.6 * 1.6, 1e-4);
    EXPECT_NEAR(Body(m_ball)->GetPosition().x, 6.6f, 1e-5);
    EXPECT_EQ(m_world->BodyCount(), 2);
    EXPECT_EQ(PhysicsFixture_Count(), 0);  // the fixture made for a body is let go

    m_ball->SetImageXScale(2.0f);  // circles want one scale: reported, and scale 1 used
    m_ball->RecreatePhysicsObject(&m_room);
    EXPECT_TRUE(m_errors.ReportedOnce(
        "Image scale for physics object using circle collision should not vary across axes: obj_ball\n"));
    EXPECT_EQ(m_world->BodyCount(), 2);

    // A circle without its radius point is reported and still gets a body.
    m_errors.Clear();
    Object_Get(0)->physicsPointCount = 1;
    Object_Get(0)->physicsPoints = {16, 16};
    m_ball->SetImageXScale(1.0f);
    m_ball->RecreatePhysicsObject(&m_room);
    EXPECT_TRUE(m_errors.ReportedOnce("Corrupt shape data for obj_ball\n"));
    EXPECT_NE(Physics_ObjectOf(m_ball), nullptr);
}

TEST_F(PhysicsBodyTest, VariablesReadAndWriteTheBodyInRoomUnits) {
    m_ball->CreatePhysicsObject(m_world);
    CPhysicsObject* object = Physics_ObjectOf(m_ball);
    object->SetPosition(5.0f, 3.0f);
    object->SetLinearVelocity(6.0f, 0.0f);
    object->SetAngle(90.0f);
    EXPECT_NEAR(Read("phy_position_x", m_ball), 50.0, 1e-4);
    EXPECT_NEAR(Read("phy_linear_velocity_x", m_ball), 60.0, 1e-4);
    EXPECT_NEAR(Read("phy_speed_x", m_ball), 1.0, 1e-6);  // the room's 60 steps per second
    EXPECT_NEAR(Read("phy_speed", m_ball), 1.0, 1e-6);
    EXPECT_NEAR(Read("phy_rotation", m_ball), 90.0, 1e-4);
    EXPECT_EQ(Read("phy_sleeping", m_ball), 0.0);
    EXPECT_EQ(Read("phy_dynamic", m_ball), 1.0);

    ASSERT_TRUE(Write("phy_position_x", m_ball, 20));
    EXPECT_NEAR(Body(m_ball)->GetPosition().x, 2.0f, 1e-6);
    EXPECT_EQ(Body(m_ball)->GetPosition().y, 3.0f);

    struct RoundTrip {
        const char* name;
        double value;
    };
    const RoundTrip trips[] = {
        {"phy_rotation", 45}, {"phy_position_y", 70}, {"phy_angular_velocity", 30},
        {"phy_linear_velocity_y", -30}, {"phy_speed_y", 2}, {"phy_angular_damping", 0.5},
        {"phy_linear_damping", 0.25}, {"phy_bullet", 1}, {"phy_fixed_rotation", 1}, {"phy_active", 0},
    };
    for (const RoundTrip& t : trips) {
        EXPECT_TRUE(Write(t.name, m_ball, t.value)) << t.name;
        EXPECT_NEAR(Read(t.name, m_ball), t.value, 1e-4) << t.name;
    }
    EXPECT_FALSE(Write("phy_mass", m_ball, 3));
    EXPECT_EQ(Read("phy_inertia", m_ball), 0.0);  // fixed rotation
    bool ok = true;
    Read("phy_collision_x", m_ball, &ok);
    EXPECT_FALSE(ok);  // no contact
}

// A static body is not turned, but a setter wakes it (the library keeps no awake flag for static
// bodies, so the runner keeps it); a velocity makes it kinematic.
TEST_F(PhysicsBodyTest, AStaticBodyIsNotTurnedAndAVelocityMakesItKinematic) {
    Object_Get(1)->physicsAwake = false;
    m_wall->CreatePhysicsObject(m_world);
    EXPECT_EQ(Read("phy_sleeping", m_wall), 1.0);
    ASSERT_TRUE(Write("phy_angular_velocity", m_wall, 90));
    EXPECT_EQ(Read("phy_angular_velocity", m_wall), 0.0);
    EXPECT_EQ(Read("phy_sleeping", m_wall), 0.0);
    ASSERT_TRUE(Write("phy_linear_velocity_x", m_wall, 10));
    EXPECT_EQ(Read("phy_kinematic", m_wall), 1.0);
    EXPECT_EQ(Read("phy_sleeping", m_wall), 0.0);
    EXPECT_NEAR(Read("phy_linear_velocity_x", m_wall), 10.0, 1e-4);
}

TEST_F(PhysicsBodyTest, WithoutABodyOrAWorldTheAccessFails) {
    bool ok = true;
    Read("phy_mass", m_ball, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(Write("phy_rotation", m_ball, 3));

    m_ball->CreatePhysicsObject(m_world);
    Run_CurrentRoom = nullptr;
    Read("phy_mass", m_ball, &ok);
    EXPECT_TRUE(ok);  // the body alone answers
    Read("phy_position_x", m_ball, &ok);
    EXPECT_FALSE(ok);  // room units need the world
    Run_CurrentRoom = &m_room;

    // The world going away leaves the instance without a body, not with a dangling one.
    Physics_FreeRoomWorld(&m_room);
    EXPECT_EQ(m_ball->i_physicsobject, nullptr);
}

}  // namespace
