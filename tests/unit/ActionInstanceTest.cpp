// The instance, sprite, alarm and time-line actions on self, and the questions that look at the
// room's instances and self's position, in a running room without events.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Files/Function/Function_Families.h"
#include "Files/Object/Commands.h"
#include "Files/Support/Random.h"
#include "Files/Variable/BuiltinVariables.h"
#include "MotionWorldFixture.h"

namespace {

// Runs the instance, sprite, alarm and time-line actions by name on a self placed in the room,
// then reads the result from the instance's fields or from the number that Call returns. Each test
// builds its instances with Make or Solid, and the commands count or find the ones the actions
// created. The relative flag is a global that changes how the same arguments are read, so the
// fixture clears it before and after each test. Many tests run several calls on one self, so a
// later check can depend on the state an earlier call left.
constexpr int32_t kAll = -3;

class ActionInstanceTest : public MotionWorldTest {
protected:
    // The actions and object 5 are added on top of the base fixture's world. Object 5 is what the
    // create and change tests ask for.
    void SetUp() override {
        MotionWorldTest::SetUp();
        InitActionFunctions();
        Define(5, "five");
        g_ArgumentRelative = false;
    }
    // Several tests end with the flag still set. It is a global, so without this it would carry
    // over into whatever runs next.
    void TearDown() override {
        g_ArgumentRelative = false;
        MotionWorldTest::TearDown();
    }
};

// Four of the six arguments are candidate objects and the last two are the position. Only 5 exists
// here, so each call must add exactly one instance; a draw that could land on a -1 would leave the
// count short in some round.
TEST_F(ActionInstanceTest, CreateRandomChoosesOnlyAmongObjectsThatExist) {
    ScriptErrorCatcher catcher;
    Random_SetSeed(3);
    for (int i = 1; i <= 20; ++i) {
        Call("action_create_object_random", {-1, 5, -1, -1, 10, 20});
        EXPECT_EQ(Command_InstanceNumber(5), i);
    }
    // Counting instances of every object, not just 5, also catches one made from an unexpected
    // object.
    const int32_t before = Command_InstanceNumber(kAll);
    // None of the four candidates exists, so nothing is created, and unlike the plain create
    // action this one reports no error.
    Call("action_create_object_random", {-1, 40, 99999, -7, 10, 20});
    EXPECT_EQ(Command_InstanceNumber(kAll), before);
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
}

// Object 9 is not defined, so both create actions must report it with the same text, once per
// call. In relative mode the position arguments are offsets from self at (100, 50).
TEST_F(ActionInstanceTest, CreateReportsAMissingObjectAndPlacesFromSelfWhenRelative) {
    CInstance* self = Make(0, 0, 100, 50);
    {
        ScriptErrorCatcher catcher;
        Call("action_create_object", {9, 0, 0}, self);
        Call("action_create_object_motion", {9, 0, 0, 1, 1}, self);
        EXPECT_EQ(ScriptErrorCatcher::Reports(),
                  std::vector<std::string>(2, "Creating instance for non-existing object: 9"));
    }
    g_ArgumentRelative = true;
    Call("action_create_object", {2, 10, 5}, self);
    // No instance of object 2 was made before this, so the nearest one is the one just created, at
    // (100 + 10, 50 + 5).
    CInstance* made = Command_InstanceNearest(0, 0, 2);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->i_x, 110.0f);
    EXPECT_EQ(made->i_y, 55.0f);

    // The offsets cancel self's position, 100 - 100 = 0. The last two arguments are the speed and
    // then the direction.
    Call("action_create_object_motion", {5, -100, -50, 4, 90}, self);
    made = Command_InstanceNearest(0, 0, 5);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->i_x, 0.0f);
    EXPECT_FLOAT_EQ(made->i_speed, 4.0f);
    EXPECT_FLOAT_EQ(made->i_direction, 90.0f);
}

// The relative flag adds only when the alarm is counting, that is above 0: 5 + 10 gives 15. From
// -1 or 0 the value replaces the count and gives 10, not 9.
TEST_F(ActionInstanceTest, SetAlarmAddsOnlyToARunningAlarmWhenRelative) {
    CInstance* self = Make(0, 0, 0, 0);
    const struct {
        bool relative;
        int32_t current, value, alarm, expected;
    } cases[] = {
        {true, 5, 10, 0, 15}, {true, -1, 10, 0, 10}, {true, 0, 10, 3, 10}, {false, 5, 10, 11, 10},
        {true, 5, INT32_MAX, 1, INT32_MAX},  // the sum stays at the largest count
    };
    for (const auto& c : cases) {
        // The rows reuse alarm 0, so the starting count is written afresh for each one.
        self->SetAlarm(c.alarm, c.current);
        g_ArgumentRelative = c.relative;
        Call("action_set_alarm", {double(c.value), double(c.alarm)}, self);
        EXPECT_EQ(self->GetAlarm(c.alarm), c.expected) << c.current << (c.relative ? " + " : " = ") << c.value;
    }
    // No row above leaves a 7 in an alarm, so finding one afterwards would point to this call.
    Call("action_set_alarm", {7, 12}, self);  // no such alarm: nothing changes
    for (int32_t a = 0; a < kAlarmCount; ++a) EXPECT_NE(self->GetAlarm(a), 7) << a;
}

TEST_F(ActionInstanceTest, SpriteActionsKeepWhatTheirArgumentsLeaveOut) {
    CInstance* self = Make(0, 0, 0, 0);
    // Mirror 1 negates the x scale, 2 the y scale and 3 both. The unknown value 4 acts like 0.
    // That last row leaves the scales at 2 and 3, which the scale 0 check below relies on.
    const struct {
        int32_t mirror;
        float xscale, yscale;
    } mirrors[] = {{0, 2, 3}, {1, -2, 3}, {2, 2, -3}, {3, -2, -3}, {4, 2, 3}};
    for (const auto& m : mirrors) {
        Call("action_sprite_transform", {2, 3, 45, double(m.mirror)}, self);
        EXPECT_EQ(self->i_imagescalex, m.xscale) << "mirror " << m.mirror;
        EXPECT_EQ(self->i_imagescaley, m.yscale) << "mirror " << m.mirror;
        EXPECT_EQ(self->i_imageangle, 45.0f);
    }

    // Scale 0 keeps the scales; above 0 sets both.
    Call("action_set_sprite", {2, 0}, self);
    EXPECT_EQ(self->i_spriteindex, 2);
    EXPECT_EQ(self->i_imagescalex, 2.0f);
    EXPECT_EQ(self->i_imagescaley, 3.0f);
    Call("action_set_sprite", {1, 1.5}, self);
    EXPECT_EQ(self->i_spriteindex, 1);
    EXPECT_EQ(self->i_imagescalex, 1.5f);
    EXPECT_EQ(self->i_imagescaley, 1.5f);

    // Subimage -1 keeps the frame; the speed is always set.
    CSprite frames;
    // Four frames make image index 2 a valid frame of this sprite.
    frames.width = frames.height = 4;
    frames.frameCount = 4;
    Sprite_Define(4, frames);
    // Frame 2 differs from both subimage arguments used below, so keeping the frame and setting it
    // give different results.
    self->i_imageindex = 2;
    Call("action_sprite_set", {4, -1, 0.25}, self);
    EXPECT_EQ(self->i_spriteindex, 4);
    EXPECT_EQ(self->i_imageindex, 2.0f);
    EXPECT_EQ(self->i_imagespeed, 0.25f);
    Call("action_sprite_set", {4, 0, 1}, self);
    EXPECT_EQ(self->i_imageindex, 0.0f);

    Call("action_sprite_colour", {0x00FF00, 0.5}, self);
    EXPECT_EQ(self->i_imageblend, 0x00FF00u);
    EXPECT_EQ(self->i_imagealpha, 0.5f);
}

TEST_F(ActionInstanceTest, TimeLineActionsSelectStartStopAndStepTheLine) {
    CInstance* self = Make(0, 0, 0, 0);
    // Start 1 selects the line and its position but leaves it stopped; loop 1 loops.
    Call("action_timeline_set", {3, 7, 1, 1}, self);
    EXPECT_EQ(self->i_timelineindex, 3);
    EXPECT_EQ(self->i_timelineposition, 7.0f);
    EXPECT_FALSE(self->i_timelinerunning);
    EXPECT_TRUE(self->i_timelineloop);
    // The opposite codes: start 0 runs the line at once, and loop 2 turns off the looping that the
    // first call turned on.
    Call("action_timeline_set", {4, 0, 0, 2}, self);
    EXPECT_TRUE(self->i_timelinerunning);
    EXPECT_FALSE(self->i_timelineloop);

    Call("action_timeline_pause", {}, self);
    EXPECT_FALSE(self->i_timelinerunning);
    Call("action_timeline_start", {}, self);
    EXPECT_TRUE(self->i_timelinerunning);

    // Position goes from 0 to 0 + 5. The speed ends at 2 because a new instance starts with a
    // time-line speed of 1.
    g_ArgumentRelative = true;
    Call("action_set_timeline_position", {5}, self);
    Call("action_set_timeline_speed", {1}, self);
    EXPECT_EQ(self->i_timelineposition, 5.0f);
    EXPECT_EQ(self->i_timelinespeed, 2.0f);
    // Stopping also rewinds, here from 5 to 0.
    Call("action_timeline_stop", {}, self);
    EXPECT_EQ(self->i_timelineposition, 0.0f);
    EXPECT_FALSE(self->i_timelinerunning);

    g_ArgumentRelative = false;
    // The line was stopped just above, so a running line afterwards shows that this action starts
    // it as well as selecting it.
    Call("action_set_timeline", {6, 12}, self);
    EXPECT_EQ(self->i_timelineindex, 6);
    EXPECT_EQ(self->i_timelineposition, 12.0f);
    EXPECT_TRUE(self->i_timelinerunning);
}

TEST_F(ActionInstanceTest, KillAndChangeGoThroughTheInstanceCommands) {
    CInstance* self = Make(0, 1, 0, 0);
    CInstance* target = Make(2, 1, 50, 50);
    g_ArgumentRelative = true;
    Call("action_kill_position", {51, 51}, self);  // the point is (51, 51) from self at (0, 0)
    // Killing marks the instance but leaves it readable through the pointer, so the test can still
    // look at it.
    EXPECT_TRUE(target->i_marked);
    Call("action_change_object", {5, 0}, self);
    EXPECT_EQ(self->i_objindex, 5);
    Call("action_kill_object", {}, self);
    EXPECT_TRUE(self->i_marked);
}

// Operation 1 asks for fewer than the number, 2 for more and 0 for equal. An unknown operation
// such as 7 acts like equal.
TEST_F(ActionInstanceTest, IfNumberComparesTheCountWithTheNumber) {
    const struct {
        int32_t operation;
        bool expected[5];  // for 0..4 instances, against 3
    } cases[] = {{1, {true, true, true, false, false}},
                 {0, {false, false, false, true, false}},
                 {2, {false, false, false, false, true}},
                 {7, {false, false, false, true, false}}};
    for (int n = 0; n <= 4; ++n) {
        // Instances pile up over the rounds, so round n sees exactly n of object 2, and round 0
        // covers having none.
        if (n > 0) Make(2, 0, 0, 0);
        for (const auto& c : cases)
            EXPECT_EQ(Call("action_if_number", {2, 3, double(c.operation)}), c.expected[n] ? 1.0 : 0.0)
                << n << " instances, operation " << c.operation;
    }
}

TEST_F(ActionInstanceTest, IfAlignedAllowsAThousandthOfAPixel) {
    CInstance* self = Make(0, 0, 0, 0);
    // The offset counts to either side of a grid line: 64.0005 and 63.9995 both pass on 32, while
    // 64.002 fails. A snap that is zero, negative, NaN or infinite leaves its axis unchecked, so
    // 64.002 passes with NaN. Both axes must pass: (64, 33) on 32 x 32 fails because of y alone.
    const struct {
        float x, y;
        double hsnap, vsnap;
        bool aligned;
    } cases[] = {
        {64.0005f, 3, 32, 0, true}, {64.002f, 3, 32, 0, false}, {63.9995f, 3, 32, 0, true},
        {7, 3, 0, 0, true},         {7, 3, -32, -1, true},      {64, 33, 32, 32, false},
        {64, 32, 32, 16, true},     {64.002f, 3, NAN, 0, true}, {64.002f, 3, INFINITY, 0, true},
    };
    for (const auto& c : cases) {
        self->i_x = c.x;
        self->i_y = c.y;
        EXPECT_EQ(Call("action_if_aligned", {c.hsnap, c.vsnap}, self), c.aligned ? 1.0 : 0.0)
            << "(" << c.x << ", " << c.y << ") on " << c.hsnap << " x " << c.vsnap;
    }
}

// With objects 0 only solids block the place, with 1 any instance does. So x = 100 is empty for 0
// and taken for 1, while the solid at 200 blocks even for 0. The two questions give opposite
// answers.
TEST_F(ActionInstanceTest, PlaceQuestionsTestSolidsOrEveryInstanceFromSelf) {
    CInstance* self = Make(0, 2, 0, 0);
    Make(2, 2, 100, 0);  // not solid
    Solid(2, 200, 0);
    const struct {
        const char* name;
        double x, objects;
        bool relative;
        double expected;
    } cases[] = {
        {"action_if_empty", 100, 0, false, 1},     {"action_if_empty", 100, 1, false, 0},
        {"action_if_empty", 200, 0, false, 0},     {"action_if_collision", 100, 0, false, 0},
        {"action_if_collision", 100, 1, false, 1}, {"action_if_collision", 300, 1, false, 0},
        {"action_if_empty", 50, 0, true, 1},       {"action_if_collision", 50, 1, true, 1},
    };
    for (const auto& c : cases) {
        // Relative rows start self at 50 and pass 50, which must reach the instance at 100.
        self->SetPosition(c.relative ? 50 : 0, 0);
        g_ArgumentRelative = c.relative;
        EXPECT_EQ(Call(c.name, {c.x, 0, c.objects}, self), c.expected)
            << c.name << " at " << c.x << (c.relative ? " from 50" : "") << ", objects " << c.objects;
    }
    // The last row left the flag set and self at 50; both are reset so that 100 and 150 are plain
    // room positions.
    g_ArgumentRelative = false;
    self->SetPosition(0, 0);
    EXPECT_EQ(Call("action_if_object", {2, 100, 0}, self), 1.0);
    EXPECT_EQ(Call("action_if_object", {2, 150, 0}, self), 0.0);
}

}  // namespace
