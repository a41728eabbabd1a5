// The movement actions on self and the relative flag they honour: moving in one of eight
// directions, moving to a random free place, wrapping, reversing and the relative speed setters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Files/Context/RunState.h"
#include "Files/Function/Function_Families.h"
#include "Files/Object/Commands.h"
#include "Files/Support/Random.h"
#include "Files/Variable/BuiltinVariables.h"
#include "MotionWorldFixture.h"

namespace {

// Runs the movement actions by name on a self placed in the room and checks its position, speed,
// direction, gravity and path fields. Later tests turn to the action table itself: its names,
// order and argument counts, calls without arguments, and the old names that share one handler.
// The relative flag is a global, set directly or through action_set_relative, and decides whether
// a value is added or replaces the old one. The fixture registers the actions and clears the flag
// before each test; tests that need a table holding just the actions free it and register them
// again.
class ActionMovementTest : public MotionWorldTest {
protected:
    void SetUp() override {
        MotionWorldTest::SetUp();
        InitActionFunctions();
        g_ArgumentRelative = false;
    }
    // Some tests finish with the flag on, and being global it would change how the next test's
    // arguments are read.
    void TearDown() override {
        g_ArgumentRelative = false;
        MotionWorldTest::TearDown();
    }
    // action_move with a direction text and a speed, on self.
    static void Move(CInstance* self, const char* directions, double speed) {
        // The other calls pass plain numbers through Call. action_move also needs a text, so its
        // argument list is built by hand here.
        OwnedValue text(directions);
        OwnedValue number(speed);
        // The list holds retained values, each of which needs its own release after the call. The
        // two owners are declared earlier and so outlive the list.
        std::vector<RValue> args{RValue_Retained(text.get()), RValue_Retained(number.get())};
        OwnedValue result(0.0);
        // The result is dropped, since the tests judge the move by the instance's fields.
        Builtin_CallByName("action_move", result.get(), args, self, nullptr);
        for (RValue& a : args) RValue_Release(&a);
    }
};

// The same actions run first with the flag on and then off, switched through action_set_relative
// itself so that the action is covered too.
TEST_F(ActionMovementTest, RelativeFlagAddsPositionOrCurrentValue) {
    CInstance* self = Make(0, 0, 100, 50);
    self->SetHSpeed(2);
    self->SetVSpeed(3);
    self->i_friction = 0.5f;
    self->i_gravity = 1;
    self->i_gravitydir = 270;
    Call("action_set_relative", {1}, self);
    EXPECT_TRUE(g_ArgumentRelative);
    // Relative: 100 + 10 = 110 and 50 + 0 = 50.
    Call("action_move_to", {10, 0}, self);
    EXPECT_EQ(self->i_x, 110.0f);
    EXPECT_EQ(self->i_y, 50.0f);
    Call("action_set_hspeed", {1}, self);
    Call("action_set_vspeed", {-1}, self);
    Call("action_set_friction", {0.25}, self);
    // The direction comes first and the strength second, and both are added: 270 - 90 = 180 and 1
    // + 2 = 3.
    Call("action_set_gravity", {-90, 2}, self);
    EXPECT_EQ(self->i_hspeed, 3.0f);
    EXPECT_EQ(self->i_vspeed, 2.0f);
    EXPECT_EQ(self->i_friction, 0.75f);
    EXPECT_EQ(self->i_gravitydir, 180.0f);
    EXPECT_EQ(self->i_gravity, 3.0f);

    // With the flag off the same actions overwrite, so gravity becomes 90 and 2 whatever it was,
    // and y goes to 0 instead of staying at 50.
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

// The nine characters are a 3 x 3 grid read from the bottom row up, left to right, as on a numeric
// keypad. The first is down-left (225), the sixth is right (0), the ninth is up-right (45), and
// the fifth is the middle, which means stop.
TEST_F(ActionMovementTest, MoveChoosesAmongTheMarkedDirections) {
    CInstance* self = Make(0, 0, 0, 0);
    const struct {
        const char* text;
        float direction;
    } single[] = {{"100000000", 225}, {"010000000", 270}, {"001000000", 315}, {"000100000", 180},
                  {"000001000", 0},   {"000000100", 135}, {"000000010", 90},  {"000000001", 45}};
    for (const auto& c : single) {
        // Direction 12 and speed 1 match no expected result, so a call that did nothing could not
        // pass.
        self->SetDirection(12);
        self->SetSpeed(1);
        Move(self, c.text, 4);
        EXPECT_FLOAT_EQ(self->i_direction, c.direction) << c.text;
        EXPECT_FLOAT_EQ(self->i_speed, 4.0f) << c.text;
    }
    // The middle alone stops; nine zeros leave everything.
    self->SetDirection(30);
    self->SetSpeed(5);
    // Stopping ignores the speed argument of 4 and also resets the direction to 0.
    Move(self, "000010000", 4);
    EXPECT_EQ(self->i_speed, 0.0f);
    EXPECT_EQ(self->i_direction, 0.0f);
    // The stop above zeroed both values, so they are set again; only then does finding 5 and 30
    // show that nothing was touched.
    self->SetDirection(30);
    self->SetSpeed(5);
    Move(self, "000000000", 4);
    EXPECT_FLOAT_EQ(self->i_speed, 5.0f);
    EXPECT_FLOAT_EQ(self->i_direction, 30.0f);

    // Two marks: both are drawn over many tries, nothing else is.
    Random_SetSeed(7);
    // With an even choice between two marks, 60 draws that all fall on one side are practically
    // impossible. The fixed seed keeps the outcome repeatable.
    bool left = false, right = false;
    for (int i = 0; i < 60; ++i) {
        Move(self, "000101000", 1);
        const float d = self->i_direction;
        // Exact comparison is meant here: the direction must be one of the two marked angles, not
        // something near or between them.
        EXPECT_TRUE(d == 0.0f || d == 180.0f) << d;
        left = left || d == 180.0f;
        right = right || d == 0.0f;
    }
    EXPECT_TRUE(left && right);
}

// The texts have ten, eight and no characters. Each must be refused before anything changes, so
// speed 2 and direction 90 survive all three calls.
TEST_F(ActionMovementTest, MoveReportsATextThatIsNotNineLongAndAddsSpeedWhenRelative) {
    CInstance* self = Make(0, 0, 0, 0);
    self->SetDirection(90);
    self->SetSpeed(2);
    for (const char* text : {"0000010000", "00000100", ""}) {
        // A new catcher for each text makes the check for a single report count that text's call
        // alone.
        ScriptErrorCatcher catcher;
        Move(self, text, 7);
        EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Wrong argument to action_move().")) << '"' << text << '"';
        EXPECT_FLOAT_EQ(self->i_speed, 2.0f);
        EXPECT_FLOAT_EQ(self->i_direction, 90.0f);
    }
    // Only the speed is added, 2 + 3 = 5, which relies on the refused calls having left it at 2.
    // The direction is replaced, so the result is 0 and not 90.
    g_ArgumentRelative = true;
    Move(self, "000001000", 3);
    EXPECT_FLOAT_EQ(self->i_speed, 5.0f);
    EXPECT_FLOAT_EQ(self->i_direction, 0.0f);
}

// Direction 0 wraps sideways, 1 up and down, and 2 both. Any other value, here 3 and -1, leaves
// self where it is.
TEST_F(ActionMovementTest, WrapOnlyForItsThreeDirections) {
    CInstance* self = Make(0, 0, 0, 0);
    const struct {
        int direction;
        float x, y;
    } cases[] = {{0, 640, -1}, {1, -1, 480}, {2, 640, 480}, {3, -1, -1}, {-1, -1, -1}};  // shifted by the 1 x 1 sprite
    for (const auto& c : cases) {
        // Self starts just past the left and top edges and heads further out, so wrapping takes it
        // to the far side: x goes from -1 to 640 and y from -1 to 480. The start is restored for
        // each row because a wrap moves self.
        self->SetPosition(-1, -1);
        self->SetHSpeed(-1);
        self->SetVSpeed(-1);
        Call("action_wrap", {static_cast<double>(c.direction)}, self);
        EXPECT_EQ(self->i_x, c.x) << c.direction;
        EXPECT_EQ(self->i_y, c.y) << c.direction;
    }
}

// A snap of 32 puts x on a multiple of 32, while a snap of 0 leaves y free. The second half checks
// that the action gives up without moving self when no place is free.
TEST_F(ActionMovementTest, MoveRandomSnapsOnlyTheGivenAxisAndStaysWhenNothingIsFree) {
    CInstance* self = Make(0, 1, 3, 3);
    bool offGrid = false;
    for (int i = 0; i < 30; ++i) {
        Call("action_move_random", {32, 0}, self);
        EXPECT_EQ(std::fmod(self->i_x, 32.0f), 0.0f);
        // A free y may still land on a multiple of 32 by chance, so one miss among the 30 moves is
        // enough.
        offGrid = offGrid || std::fmod(self->i_y, 32.0f) != 0.0f;
    }
    EXPECT_TRUE(offGrid);

    // A solid wall over the whole room: 99 tries fail and the instance stays.
    Room().width = 16;
    Room().height = 64;
    // The room is made this small so that a single solid can cover it.
    Solid(3, 0, 0);
    // A known start away from the corner makes any move visible in the checks below.
    self->SetPosition(5, 6);
    Call("action_move_random", {0, 0}, self);
    EXPECT_EQ(self->i_x, 5.0f);
    EXPECT_EQ(self->i_y, 6.0f);
}

// Down is positive, so a vertical speed of 2 points down (270). Negated to -2 it points up,
// direction 90, with the speed still 2.
TEST_F(ActionMovementTest, ReverseFlipsTheSignAndZeroBecomesNegativeZero) {
    CInstance* self = Make(0, 0, 0, 0);
    self->SetHSpeed(0);
    self->SetVSpeed(2);
    Call("action_reverse_xdir", {}, self);
    Call("action_reverse_ydir", {}, self);
    // Negative zero compares equal to zero, so only the sign bit shows that the flip really
    // happened.
    EXPECT_TRUE(std::signbit(self->i_hspeed));
    EXPECT_EQ(self->i_hspeed, 0.0f);
    EXPECT_EQ(self->i_speed, 2.0f);
    EXPECT_EQ(self->i_direction, 90.0f);
    EXPECT_EQ(self->i_vspeed, -2.0f);
}

// Covers going back to the start position, setting a motion, the path setters and moving towards a
// point. The flag is switched on partway and stays on to the end.
TEST_F(ActionMovementTest, MotionStartAndPathActions) {
    CInstance* self = Make(0, 0, 40, 30);
    // Make recorded (40, 30) as the start position, so self is first moved away to give
    // action_move_start something to undo.
    self->SetPosition(1, 2);
    Call("action_move_start", {}, self);
    EXPECT_EQ(self->i_x, 40.0f);
    EXPECT_EQ(self->i_y, 30.0f);

    Call("action_set_motion", {0, 3}, self);
    EXPECT_FLOAT_EQ(self->i_hspeed, 3.0f);
    g_ArgumentRelative = true;
    // The arguments are direction and speed. Adding 4 upwards to (3, 0) gives (3, -4), since y
    // grows downwards; the tolerance allows for rounding in the sine and cosine.
    Call("action_set_motion", {90, 4}, self);  // adds a vector upwards
    EXPECT_FLOAT_EQ(self->i_hspeed, 3.0f);
    EXPECT_NEAR(self->i_vspeed, -4.0f, 1e-5);

    self->i_pathposition = 0.5f;
    self->i_pathspeed = 2;
    // 0.5 + 0.75 = 1.25 goes past the end of the path and is held at 1.
    Call("action_path_position", {0.75}, self);
    Call("action_path_speed", {1}, self);
    EXPECT_EQ(self->i_pathposition, 1.0f);  // clamped
    EXPECT_EQ(self->i_pathspeed, 3.0f);

    // Towards a point given from the instance: 10 to the right.
    self->SetPosition(100, 100);
    // The flag is still on, so the point is (110, 100), straight to the right. The speed is not
    // added: the earlier motion had speed 5, and the result is 2, not 7.
    Call("action_move_point", {10, 0, 2}, self);
    EXPECT_FLOAT_EQ(self->i_direction, 0.0f);
    EXPECT_FLOAT_EQ(self->i_speed, 2.0f);
}

// Each of the named actions needs at least one argument. Called with none, they must return
// without reading the missing values or touching self.
TEST_F(ActionMovementTest, CallsWithTooFewArgumentsChangeNothing) {
    CInstance* self = Make(0, 0, 7, 8);
    for (const char* name : {"action_move_to", "action_move", "action_set_gravity", "action_path", "action_wrap"}) {
        Call(name, {}, self);
        EXPECT_EQ(self->i_x, 7.0f) << name;
        EXPECT_EQ(self->i_gravity, 0.0f) << name;
    }
    // The rows that read nothing run for real: the room request the game rows leave is put back.
    Code_Function_Free();
    // The table now holds just the actions, so the sweep below calls nothing else.
    InitActionFunctions();
    // Saved before the sweep, because the room actions that take no arguments really do write this
    // global, and later tests would see the request.
    const int32_t newRoom = Run_NewRoom;
    Builtin_CallEveryWithNoArguments();
    Run_NewRoom = newRoom;
}

// Every action in its order with the count the compiled actions pass: movement and paths,
// instances, questions, drawing, the game and system, particles and CD audio.
TEST_F(ActionMovementTest, EveryRowRegistersInOrderWithItsCount) {
    // The comparison covers the whole table, so it is emptied first and then holds only what
    // InitActionFunctions adds.
    Code_Function_Free();
    InitActionFunctions();
    // Each pair is a name and its argument count. The color and colour spellings are separate rows
    // and both must be present. Adding, removing or moving a row in InitActionFunctions, or
    // changing a count, needs the same change here.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"action_set_relative", 1}, {"action_move", 2},          {"action_set_motion", 2},
        {"action_set_hspeed", 1},   {"action_set_vspeed", 1},    {"action_set_gravity", 2},
        {"action_set_friction", 1}, {"action_move_point", 3},    {"action_move_to", 2},
        {"action_move_start", 0},   {"action_move_random", 2},   {"action_snap", 2},
        {"action_wrap", 1},         {"action_reverse_xdir", 0},  {"action_reverse_ydir", 0},
        {"action_move_contact", 3}, {"action_bounce", 2},        {"action_path", 4},
        {"action_path_end", 0},     {"action_path_position", 1}, {"action_path_speed", 1},
        {"action_linear_step", 4},  {"action_potential_step", 4}, {"action_path_old", 3},

        {"action_kill_object", 0}, {"action_create_object", 3}, {"action_create_object_motion", 5},
        {"action_create_object_random", 6}, {"action_change_object", 2}, {"action_kill_position", 2},
        {"action_set_sprite", 2}, {"action_sprite_set", 3}, {"action_sprite_transform", 4},
        {"action_sprite_color", 2}, {"action_sprite_colour", 2}, {"action_set_alarm", 2},
        {"action_set_timeline", 2}, {"action_set_timeline_position", 1}, {"action_set_timeline_speed", 1},
        {"action_timeline_set", 4}, {"action_timeline_start", 0}, {"action_timeline_pause", 0},
        {"action_timeline_stop", 0},

        {"action_if", 1}, {"action_if_empty", 3}, {"action_if_collision", 3}, {"action_if_object", 3},
        {"action_if_number", 3}, {"action_if_dice", 1}, {"action_if_question", 1}, {"action_if_mouse", 1},
        {"action_if_aligned", 2}, {"action_execute_script", 6}, {"action_inherited", 0},
        {"action_if_variable", 3}, {"action_if_sound", 1}, {"action_if_previous_room", 0},
        {"action_if_next_room", 0}, {"action_if_score", 2}, {"action_if_life", 2}, {"action_if_health", 2},

        {"action_draw_sprite", 4}, {"action_draw_background", 4}, {"action_draw_text", 3},
        {"action_draw_text_transformed", 6}, {"action_draw_rectangle", 5}, {"action_draw_gradient_hor", 6},
        {"action_draw_gradient_vert", 6}, {"action_draw_ellipse", 5}, {"action_draw_ellipse_gradient", 6},
        {"action_draw_line", 4}, {"action_draw_arrow", 5}, {"action_color", 1}, {"action_colour", 1},
        {"action_font", 2}, {"action_draw_variable", 3}, {"action_draw_score", 3}, {"action_draw_life", 3},
        {"action_draw_life_images", 3}, {"action_draw_health", 6}, {"action_effect", 6},
        {"action_draw_font", 1}, {"action_draw_font_old", 6}, {"action_fill_color", 1},
        {"action_fill_colour", 1}, {"action_line_color", 1}, {"action_line_colour", 1},

        {"action_set_score", 1}, {"action_set_life", 1}, {"action_set_health", 1}, {"action_set_caption", 6},
        {"action_highscore_show", 11}, {"action_highscore_clear", 0}, {"action_highscore", 0},
        {"action_sound", 2}, {"action_end_sound", 1}, {"action_another_room", 1}, {"action_current_room", 0},
        {"action_previous_room", 0}, {"action_next_room", 0}, {"action_sleep", 2}, {"action_message", 1},
        {"action_show_info", 0}, {"action_show_video", 3}, {"action_end_game", 0}, {"action_restart_game", 0},
        {"action_save_game", 1}, {"action_load_game", 1}, {"action_replace_sprite", 3},
        {"action_replace_sound", 2}, {"action_replace_background", 2}, {"action_set_cursor", 2},
        {"action_webpage", 1}, {"action_fullscreen", 1}, {"action_snapshot", 1},

        {"action_partsyst_create", 1}, {"action_partsyst_destroy", 0}, {"action_partsyst_clear", 0},
        {"action_parttype_create", 6}, {"action_parttype_create_old", 6}, {"action_parttype_color", 6},
        {"action_parttype_colour", 6}, {"action_parttype_life", 3}, {"action_parttype_speed", 6},
        {"action_parttype_gravity", 3}, {"action_parttype_secondary", 5}, {"action_partemit_create", 6},
        {"action_partemit_destroy", 1}, {"action_partemit_burst", 3}, {"action_partemit_stream", 3},
        {"action_cd_play", 2}, {"action_cd_stop", 0}, {"action_cd_pause", 0}, {"action_cd_resume", 0},
        {"action_cd_present", 0}, {"action_cd_playing", 0}};
    // Comparing the vectors checks length, order, names and counts together, so a row in the wrong
    // place fails just like a missing one.
    EXPECT_EQ(Builtin_Registered(), expected);
}

// The eight old names share one handler that changes nothing, whatever they are given.
TEST_F(ActionMovementTest, OldNamesShareOneHandlerThatDoesNothing) {
    Code_Function_Free();
    InitActionFunctions();
    const char* const names[] = {"action_path_old", "action_draw_font",  "action_draw_font_old", "action_fill_color",
                                 "action_fill_colour", "action_line_color", "action_line_colour", "action_highscore"};
    // Takes the handler of the first name; each later name is then compared with it.
    TRoutine shared = nullptr;
    CInstance* self = Make(0, 0, 7, 8);
    for (const char* name : names) {
        int32_t index = -1;
        // Stops the test when a name is not registered, since the index would be of no use for the
        // lookup that follows.
        ASSERT_TRUE(Code_FindFunction(name, index)) << name;
        TRoutine handler = Code_GetFunction(index)->handler;
        if (shared == nullptr) shared = handler;
        EXPECT_EQ(handler, shared) << name;
        // Six arguments are more than most of these rows declare; action_highscore declares none.
        // The handler must return 0 even then.
        EXPECT_EQ(Call(name, {1, 2, 3, 4, 5, 6}, self), 0.0) << name;
    }
    // The calls passed 1 and 2 first, so an action that still moved self would show up here.
    EXPECT_EQ(self->i_x, 7.0f);
    EXPECT_EQ(self->i_y, 8.0f);
}

}  // namespace
