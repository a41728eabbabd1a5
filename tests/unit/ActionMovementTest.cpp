// The movement actions on self and the relative flag they honour: moving in one of eight
// directions, moving to a random free place, wrapping, reversing and the relative speed setters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Files/Function/Function_Families.h"
#include "Files/Object/Commands.h"
#include "Files/Support/Random.h"
#include "Files/Variable/BuiltinVariables.h"
#include "MotionWorldFixture.h"

namespace {

class ActionMovementTest : public MotionWorldTest {
protected:
    void SetUp() override {
        MotionWorldTest::SetUp();
        InitActionFunctions();
        g_ArgumentRelative = false;
    }
    void TearDown() override {
        g_ArgumentRelative = false;
        MotionWorldTest::TearDown();
    }
    // action_move with a direction text and a speed, on self.
    static void Move(CInstance* self, const char* directions, double speed) {
        OwnedValue text(directions);
        OwnedValue number(speed);
        std::vector<RValue> args{RValue_Retained(text.get()), RValue_Retained(number.get())};
        OwnedValue result(0.0);
        Builtin_CallByName("action_move", result.get(), args, self, nullptr);
        for (RValue& a : args) RValue_Release(&a);
    }
};

TEST_F(ActionMovementTest, RelativeFlagAddsPositionOrCurrentValue) {
    CInstance* self = Make(0, 0, 100, 50);
    self->SetHSpeed(2);
    self->SetVSpeed(3);
    self->i_friction = 0.5f;
    self->i_gravity = 1;
    self->i_gravitydir = 270;
    Call("action_set_relative", {1}, self);
    EXPECT_TRUE(g_ArgumentRelative);
    Call("action_move_to", {10, 0}, self);
    EXPECT_EQ(self->i_x, 110.0f);
    EXPECT_EQ(self->i_y, 50.0f);
    Call("action_set_hspeed", {1}, self);
    Call("action_set_vspeed", {-1}, self);
    Call("action_set_friction", {0.25}, self);
    Call("action_set_gravity", {-90, 2}, self);
    EXPECT_EQ(self->i_hspeed, 3.0f);
    EXPECT_EQ(self->i_vspeed, 2.0f);
    EXPECT_EQ(self->i_friction, 0.75f);
    EXPECT_EQ(self->i_gravitydir, 180.0f);
    EXPECT_EQ(self->i_gravity, 3.0f);

    Call("action_set_relative", {0}, self);
    Call("action_move_to", {10, 0}, self);
    Call("action_set_hspeed", {1}, self);
    Call("action_set_gravity", {90, 2}, self);
    EXPECT_EQ(self->i_x, 10.0f);
    EXPECT_EQ(self->i_y, 0.0f);
    EXPECT_EQ(self->i_hspeed, 1.0f);
    EXPECT_EQ(self->i_gravitydir, 90.0f);
    EXPECT_EQ(self->i_gravity, 2.0f);
}

TEST_F(ActionMovementTest, MoveChoosesAmongTheMarkedDirections) {
    CInstance* self = Make(0, 0, 0, 0);
    const struct {
        const char* text;
        float direction;
    } single[] = {{"100000000", 225}, {"010000000", 270}, {"001000000", 315}, {"000100000", 180},
                  {"000001000", 0},   {"000000100", 135}, {"000000010", 90},  {"000000001", 45}};
    for (const auto& c : single) {
        self->SetDirection(12);
        self->SetSpeed(1);
        Move(self, c.text, 4);
        EXPECT_FLOAT_EQ(self->i_direction, c.direction) << c.text;
        EXPECT_FLOAT_EQ(self->i_speed, 4.0f) << c.text;
    }
    // The middle alone stops; nine zeros leave everything.
    self->SetDirection(30);
    self->SetSpeed(5);
    Move(self, "000010000", 4);
    EXPECT_EQ(self->i_speed, 0.0f);
    EXPECT_EQ(self->i_direction, 0.0f);
    self->SetDirection(30);
    self->SetSpeed(5);
    Move(self, "000000000", 4);
    EXPECT_FLOAT_EQ(self->i_speed, 5.0f);
    EXPECT_FLOAT_EQ(self->i_direction, 30.0f);

    // Two marks: both are drawn over many tries, nothing else is.
    Random_SetSeed(7);
    bool left = false, right = false;
    for (int i = 0; i < 60; ++i) {
        Move(self, "000101000", 1);
        const float d = self->i_direction;
        EXPECT_TRUE(d == 0.0f || d == 180.0f) << d;
        left = left || d == 180.0f;
        right = right || d == 0.0f;
    }
    EXPECT_TRUE(left && right);
}

TEST_F(ActionMovementTest, MoveReportsATextThatIsNotNineLongAndAddsSpeedWhenRelative) {
    CInstance* self = Make(0, 0, 0, 0);
    self->SetDirection(90);
    self->SetSpeed(2);
    for (const char* text : {"0000010000", "00000100", ""}) {
        ScriptErrorCatcher catcher;
        Move(self, text, 7);
        EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Wrong argument to action_move().")) << '"' << text << '"';
        EXPECT_FLOAT_EQ(self->i_speed, 2.0f);
        EXPECT_FLOAT_EQ(self->i_direction, 90.0f);
    }
    g_ArgumentRelative = true;
    Move(self, "000001000", 3);
    EXPECT_FLOAT_EQ(self->i_speed, 5.0f);
    EXPECT_FLOAT_EQ(self->i_direction, 0.0f);
}

TEST_F(ActionMovementTest, WrapOnlyForItsThreeDirections) {
    CInstance* self = Make(0, 0, 0, 0);
    const struct {
        int direction;
        float x, y;
    } cases[] = {{0, 640, -1}, {1, -1, 480}, {2, 640, 480}, {3, -1, -1}, {-1, -1, -1}};  // shifted by the 1 x 1 sprite
    for (const auto& c : cases) {
        self->SetPosition(-1, -1);
        self->SetHSpeed(-1);
        self->SetVSpeed(-1);
        Call("action_wrap", {static_cast<double>(c.direction)}, self);
        EXPECT_EQ(self->i_x, c.x) << c.direction;
        EXPECT_EQ(self->i_y, c.y) << c.direction;
    }
}

TEST_F(ActionMovementTest, MoveRandomSnapsOnlyTheGivenAxisAndStaysWhenNothingIsFree) {
    CInstance* self = Make(0, 1, 3, 3);
    bool offGrid = false;
    for (int i = 0; i < 30; ++i) {
        Call("action_move_random", {32, 0}, self);
        EXPECT_EQ(std::fmod(self->i_x, 32.0f), 0.0f);
        offGrid = offGrid || std::fmod(self->i_y, 32.0f) != 0.0f;
    }
    EXPECT_TRUE(offGrid);

    // A solid wall over the whole room: 99 tries fail and the instance stays.
    Room().width = 16;
    Room().height = 64;
    Solid(3, 0, 0);
    self->SetPosition(5, 6);
    Call("action_move_random", {0, 0}, self);
    EXPECT_EQ(self->i_x, 5.0f);
    EXPECT_EQ(self->i_y, 6.0f);
}

TEST_F(ActionMovementTest, ReverseFlipsTheSignAndZeroBecomesNegativeZero) {
    CInstance* self = Make(0, 0, 0, 0);
    self->SetHSpeed(0);
    self->SetVSpeed(2);
    Call("action_reverse_xdir", {}, self);
    Call("action_reverse_ydir", {}, self);
    EXPECT_TRUE(std::signbit(self->i_hspeed));
    EXPECT_EQ(self->i_hspeed, 0.0f);
    EXPECT_EQ(self->i_speed, 2.0f);
    EXPECT_EQ(self->i_direction, 90.0f);
    EXPECT_EQ(self->i_vspeed, -2.0f);
}

TEST_F(ActionMovementTest, MotionStartAndPathActions) {
    CInstance* self = Make(0, 0, 40, 30);
    self->SetPosition(1, 2);
    Call("action_move_start", {}, self);
    EXPECT_EQ(self->i_x, 40.0f);
    EXPECT_EQ(self->i_y, 30.0f);

    Call("action_set_motion", {0, 3}, self);
    EXPECT_FLOAT_EQ(self->i_hspeed, 3.0f);
    g_ArgumentRelative = true;
    Call("action_set_motion", {90, 4}, self);  // adds a vector upwards
    EXPECT_FLOAT_EQ(self->i_hspeed, 3.0f);
    EXPECT_NEAR(self->i_vspeed, -4.0f, 1e-5);

    self->i_pathposition = 0.5f;
    self->i_pathspeed = 2;
    Call("action_path_position", {0.75}, self);
    Call("action_path_speed", {1}, self);
    EXPECT_EQ(self->i_pathposition, 1.0f);  // clamped
    EXPECT_EQ(self->i_pathspeed, 3.0f);

    // Towards a point given from the instance: 10 to the right.
    self->SetPosition(100, 100);
    Call("action_move_point", {10, 0, 2}, self);
    EXPECT_FLOAT_EQ(self->i_direction, 0.0f);
    EXPECT_FLOAT_EQ(self->i_speed, 2.0f);
}

TEST_F(ActionMovementTest, CallsWithTooFewArgumentsChangeNothing) {
    CInstance* self = Make(0, 0, 7, 8);
    for (const char* name : {"action_move_to", "action_move", "action_set_gravity", "action_path", "action_wrap"}) {
        Call(name, {}, self);
        EXPECT_EQ(self->i_x, 7.0f) << name;
        EXPECT_EQ(self->i_gravity, 0.0f) << name;
    }
    Code_Function_Free();
    InitActionFunctions();
    Builtin_CallEveryWithNoArguments();
}

// The movement rows in their order with the counts the compiled actions pass.
TEST_F(ActionMovementTest, MovementRowsRegisterInOrderWithTheirCounts) {
    Code_Function_Free();
    InitActionFunctions();
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"action_set_relative", 1}, {"action_move", 2},          {"action_set_motion", 2},
        {"action_set_hspeed", 1},   {"action_set_vspeed", 1},    {"action_set_gravity", 2},
        {"action_set_friction", 1}, {"action_move_point", 3},    {"action_move_to", 2},
        {"action_move_start", 0},   {"action_move_random", 2},   {"action_snap", 2},
        {"action_wrap", 1},         {"action_reverse_xdir", 0},  {"action_reverse_ydir", 0},
        {"action_move_contact", 3}, {"action_bounce", 2},        {"action_path", 4},
        {"action_path_end", 0},     {"action_path_position", 1}, {"action_path_speed", 1},
        {"action_linear_step", 4},  {"action_potential_step", 4}, {"action_path_old", 3}};
    EXPECT_EQ(Builtin_Registered(), expected);
}

}  // namespace
