// The built-in variables as a running game reads and writes them: each row stores a value into a
// variable (or reads one as it is) and prints what the variable reads back, so the conversions
// of the setters (rounding, flags, floats, clamped indices) and the getters' forms show in the
// game's output.
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;

using BuiltinVariablesGame = E2ETest;

// One row: code that leaves nothing on the stack and prints one line, and the line expected.
struct Row {
    std::string code;
    std::string expected;
};

// Reads a variable (with an array index when index is given) and prints it.
std::string Read(const std::string& target, const std::string& name, int index = -1) {
    if (index < 0) return Show("push.v " + target + "." + name + "\n");
    return Show("pushi.e " + std::to_string(index) + "\npush.v " + target + "." + name + "[]\n");
}
// Stores a value (code leaving one variable entry) into a variable; an array index goes on top of
// the value.
std::string Write(const std::string& target, const std::string& name, const std::string& value, int index = -1) {
    if (index < 0) return value + "pop.v.v " + target + "." + name + "\n";
    return value + "pushi.e " + std::to_string(index) + "\npop.v.v " + target + "." + name + "[]\n";
}

Row Stores(const std::string& target, const std::string& name, const std::string& value, const std::string& expected,
           int index = -1) {
    return {Write(target, name, value, index) + Read(target, name, index), expected};
}

// A game of one room holding one oMain, whose create event runs the rows and ends the game; the
// object's other events are given too.
std::string OneRoomGame(const std::vector<std::string>& variables, const std::vector<Row>& rows,
                        const std::string& otherEvents = "", const std::string& room = "room r0") {
    std::string create;
    for (const Row& row : rows) create += row.code;
    create += Drop(Call("game_end"));
    return MiniPackage("Vars").Rooms("r0").Variables(variables).Text() + "OBJT\n object oMain\n" +
           Event("create", create) + otherEvents + " end\nend\nROOM\n " + room + "\n  instance 0 0 oMain\n end\nend\n";
}

std::vector<std::string> Expected(const std::vector<Row>& rows) {
    std::vector<std::string> lines;
    for (const Row& row : rows) lines.push_back(row.expected);
    return lines;
}

TEST_F(BuiltinVariablesGame, GlobalVariablesRoundFlagAndClampAsTheyAreStored) {
    const std::vector<std::string> variables = {
        "room_width", "room_caption", "transition_steps", "background_x", "background_visible", "view_wport",
        "view_wview", "keyboard_lastchar", "keyboard_string", "score", "show_score", "caption_score", "cursor_sprite",
        "error_occurred", "error_last", "instance_count", "instance_id", "background_width", "room_persistent"};
    const std::vector<Row> rows = {
        {Show("pushbltn.v undefined\n"), "undefined"},
        {Show("pushbltn.v secure_mode\n"), "0"},
        {Show("pushbltn.v font_texture_page_size\n"), "1024"},
        // Whole numbers are rounded, ties to even.
        Stores("builtin", "room_width", Num(320.5), "320"),
        Stores("builtin", "room_width", Num(321.5), "322"),
        Stores("builtin", "room_caption", Str("Level 1"), "Level 1"),
        Stores("builtin", "transition_steps", Int(7), "0"),
        // A slot index outside 0..7 means slot 0.
        {Write("builtin", "background_x", Num(12.5), 9) + Read("builtin", "background_x", 0), "12.50"},
        Stores("builtin", "background_visible", Num(0.6), "1"),
        Stores("builtin", "background_visible", Num(0.5), "0"),
        Stores("builtin", "background_visible", Int(-1), "0"),
        Stores("builtin", "view_wport", Num(320.5), "320", 1),
        Stores("builtin", "view_wport", Num(321.5), "322", 1),
        Stores("builtin", "view_wview", Num(320.7), "320.70", 1),
        Stores("builtin", "room_persistent", Num(1.4), "1"),
        // Only the first character of a text is taken; a number changes nothing.
        Stores("builtin", "keyboard_lastchar", Str("ab"), "a"),
        Stores("builtin", "keyboard_lastchar", Int(66), "a"),
        Stores("builtin", "keyboard_string", Str("typed"), "typed"),
        Stores("builtin", "score", Num(10.5), "10"),
        Stores("builtin", "show_score", Num(0.4), "0"),
        Stores("builtin", "caption_score", Str("Points: "), "Points: "),
        Stores("builtin", "cursor_sprite", Num(2.5), "2"),
        Stores("builtin", "error_occurred", Num(0.5), "1"),
        Stores("builtin", "error_occurred", Num(0.4), "0"),
        Stores("builtin", "error_last", Str("my error"), "my error"),
        {Read("builtin", "instance_count"), "1"},
        {Read("builtin", "instance_id", 1), "-4"},
        {Read("builtin", "background_width"), "0"},
    };
    const RunResult r = RunWindowed(WritePackage(OneRoomGame(variables, rows)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), Expected(rows)) << r.Describe();
}

TEST_F(BuiltinVariablesGame, InstanceVariablesConvertAsTheirSettersSay) {
    const std::vector<std::string> variables = {
        "x",          "alarm",         "visible",      "solid",         "sprite_index",          "image_single",
        "image_speed", "image_index",  "sprite_width", "image_number",  "path_positionprevious", "path_position",
        "direction",  "hspeed",        "vspeed",       "speed",         "mask_index",            "image_blend",
        "path_endaction", "timeline_running", "layer", "bbox_left",     "bbox_bottom",           "depth",
        "webgl_enabled", "image_xscale", "gravity_direction"};
    const std::vector<Row> rows = {
        Stores("self", "x", Num(10.7), "10.70"),
        // A point box at the truncated position when there is no sprite.
        {Read("self", "bbox_left"), "10"},
        {Read("self", "bbox_bottom"), "0"},
        // An alarm index outside 0..11 means alarm 0; rounding is of the float, ties to even.
        {Write("self", "alarm", Num(2.5), 12) + Read("self", "alarm"), "2"},
        Stores("self", "alarm", Num(3.5), "4", 3),
        Stores("self", "visible", Int(-1), "1"),
        Stores("self", "visible", Num(0.4), "0"),
        Stores("self", "solid", Num(0.6), "1"),
        // Truncated, not rounded.
        Stores("self", "sprite_index", Num(2.9), "2"),
        {Write("self", "image_single", Int(-1)) + Read("self", "image_speed"), "1"},
        {Write("self", "image_single", Int(3)) + Read("self", "image_index"), "3"},
        {Read("self", "image_speed"), "0"},
        {Read("self", "image_single"), "3"},
        {Read("self", "sprite_width"), "0"},
        {Read("self", "image_number"), "0"},
        Stores("self", "path_positionprevious", Num(1.5), "1"),
        Stores("self", "path_position", Num(-2), "0"),
        Stores("self", "direction", Int(-30), "330"),
        {Write("self", "direction", Int(0)) + Write("self", "speed", Int(0)) + Write("self", "hspeed", Int(3)) +
             Write("self", "vspeed", Int(-4)) + Read("self", "speed"),
         "5"},
        {Read("self", "direction"), "53.13"},
        Stores("self", "mask_index", Num(2.5), "2"),
        Stores("self", "image_blend", Num(255.5), "256"),
        Stores("self", "path_endaction", Num(1.5), "2"),
        Stores("self", "timeline_running", Num(0.6), "1"),
        Stores("self", "timeline_running", Num(0.4), "0"),
        // The room has no layer of that id: the instance is on none.
        Stores("self", "layer", Int(12345), "-1"),
        Stores("self", "depth", Num(-5.5), "-5.50"),
        Stores("self", "image_xscale", Num(0.5), "0.50"),
        Stores("self", "gravity_direction", Int(90), "90"),
        {Read("self", "webgl_enabled"), "1"},
    };
    const RunResult r = RunWindowed(WritePackage(OneRoomGame(variables, rows)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), Expected(rows)) << r.Describe();
}

// Losing the last life or health performs its "other" event on every instance once, on the way
// down only. A room speed below 1 is refused with a report the game would survive, but the
// refusing setter fails the assignment, which the pop instruction reports as fatal.
TEST_F(BuiltinVariablesGame, LivesHealthAndRoomSpeedReachTheirEventsAndReports) {
    const std::vector<std::string> variables = {"lives", "health", "room_speed"};
    const std::vector<Row> rows = {
        Stores("builtin", "lives", Int(3), "3"),
        {Write("builtin", "lives", Int(0)) + Show(Str("lives 0 set")), "no more lives"},
        {"", "lives 0 set"},
        Stores("builtin", "lives", Int(-1), "-1"),
        Stores("builtin", "health", Int(10), "10"),
        {Write("builtin", "health", Int(0)) + Show(Str("health 0 set")), "no more health"},
        {"", "health 0 set"},
        Stores("builtin", "health", Int(-5), "-5"),
        Stores("builtin", "room_speed", Num(30.7), "30"),
        // 0.6 rounds to 1, so it passes the check, and is then truncated.
        Stores("builtin", "room_speed", Num(0.6), "0"),
        {Write("builtin", "room_speed", Num(0.4)) + Show(Str("not reached")), "ERROR!!! :: " + std::string(92, '#')},
    };
    const std::string events =
        Event("other 6", Show(Str("no more lives"))) + Event("other 9", Show(Str("no more health")));
    const RunResult r = RunWindowed(WritePackage(OneRoomGame(variables, rows, events)));
    EXPECT_TRUE(r.ExitedWith(255)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    const std::vector<std::string> expected = Expected(rows);
    ASSERT_GE(lines.size(), expected.size()) << r.Describe();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected) << r.Describe();
    const std::string all = Harness_ReadOutputFile(dir() / "out.txt");
    const size_t refused = all.find("\nERROR in\naction number 1\nof Create Event\nfor object oMain:\n\n\n"
                                    "Trying to set the room speed to a value <= 0.\n");
    const size_t failed = all.find("Pop :: Execution Error - Variable set failed room_speed - read only variable?");
    EXPECT_NE(refused, std::string::npos) << r.Describe();
    EXPECT_NE(failed, std::string::npos) << r.Describe();
    EXPECT_LT(refused, failed) << r.Describe();
    EXPECT_EQ(all.find("not reached"), std::string::npos) << r.Describe();
}

}  // namespace
