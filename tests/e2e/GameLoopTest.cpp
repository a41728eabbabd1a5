// The main loop with a window (offscreen video driver, no audio): steps, alarms, room switches,
// persistent instances, restart and the end of the game, as a running game prints them.
#include <algorithm>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using GameLoop = E2ETest;

using namespace game_text;


// globalInit: code run once when the game is loaded (not again on a restart).
std::string Game(const std::string& rooms, const std::string& objectsAndRooms, const std::string& globalInit = "") {
    return MiniPackage("Loop")
               .Rooms(rooms)
               .Variables({"current_time", "alarm"})
               .Code(MiniPackage_Entry(kGlobalInitEntry, globalInit))
               .GlobalInit(kGlobalInitEntry)
               .Text() +
           objectsAndRooms;
}


// One instance counts steps and prints the time of each. Its alarm, set to 3 when it is made,
// fires in the third step (after two step events); the 31st step ends the game.
TEST_F(GameLoop, AlarmsFireOnTheirStepAndGameEndEndsTheRun) {
    const std::string counter =
        " object oC\n" +
        Event("create", "pushi.e 0\npush.i 3\npop.i.i self.alarm[]\n" + SetGlobal("n", Int(0))) +
        Event("step", Increment("n") + Show("pushbltn.v current_time\n") + When("n", 31, "last", Drop(Call("game_end")))) +
        Event("alarm 0", Show(Str("alarm")) + Show(Global("n"))) + Event("other 5", Show(Str("room end"))) +
        Event("other 3", Show(Str("game end"))) + " end\n";
    const RunResult r =
        RunWindowed(WritePackage(Game("r0", "OBJT\n" + counter + "end\nROOM\n room r0 speed 30\n  instance 0 0 oC\n end\nend\n")));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    std::vector<std::string> lines = GameLines(r.outputLines);
    ASSERT_EQ(lines.size(), 35u) << r.Describe();
    EXPECT_EQ(lines[2], "alarm");
    EXPECT_EQ(lines[3], "2");
    EXPECT_EQ(lines[33], "room end");
    EXPECT_EQ(lines[34], "game end");
    lines.erase(lines.begin() + 2, lines.begin() + 4);
    std::vector<double> steps;  // the milliseconds between one step event and the next
    for (size_t i = 1; i < 31; ++i) steps.push_back(std::stod(lines[i]) - std::stod(lines[i - 1]));
    // 30 steps at room speed 30: about a second, never faster.
    EXPECT_GT(std::stod(lines[30]) - std::stod(lines[0]), 850.0) << r.Describe();
    // A step waits for its frame time and no more: half the steps take at most three frame times
    // (33 ms each). The median holds on a busy machine, where a few steps come late because the
    // runner got no processor, not because it waited.
    std::nth_element(steps.begin(), steps.begin() + 15, steps.end());
    EXPECT_LT(steps[15], 100.0) << r.Describe();
}

// oP is persistent and counts steps in global.t: in step 3 it asks for the second room, in step 6
// for a restart, in step 9 for the end. oX stays in the first room; oY lives in the second.
TEST_F(GameLoop, RoomGotoCarriesPersistentInstancesAndRestartStartsAgain) {
    const std::string objects =
        "OBJT\n object oP persistent on\n" +
        Event("create", Show(Str("P create")) + "push.i 7\nconv.i.v\npop.v.v self.hp\n") +
        Event("other 4", Show(Str("P start")) + Show("push.v self.hp\n")) +
        Event("step", Increment("t") + When("t", 3, "goto", Drop(Call("room_goto", {Int(1)})) + Show(Str("asked"))) +
                          When("t", 6, "restart", Drop(Call("game_restart"))) +
                          When("t", 9, "end", Drop(Call("game_end")))) +
        " end\n object oX\n" + Event("other 5", Show(Str("X end"))) + " end\n object oY\n" +
        Event("create", Show(Str("Y create"))) + Event("other 4", Show(Str("Y start"))) + " end\nend\n";
    const std::string rooms =
        "ROOM\n room r0 speed 60\n  instance 0 0 oP\n  instance 0 0 oX\n end\n room r1 speed 60\n  instance 0 0 oY\n "
        "end\nend\n";
    const RunResult r = RunWindowed(WritePackage(Game("r0 r1", objects + rooms, SetGlobal("t", Int(0)))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{
                                 "P create", "P start", "7",
                                 // step 3: the switch follows the event that asked for it
                                 "asked", "X end", "Y create", "Y start", "P start", "7",
                                 // step 6: the restart makes the first room anew
                                 "P create", "P start", "7",
                                 // step 9: the game ends with the room's end events
                                 "X end",
                             }))
        << r.Describe();
    // Each game start, the restart's too, reports the memory in use, on standard output as well.
    const auto isDump = [](const std::string& line) { return line.rfind("Total memory used = ", 0) == 0; };
    EXPECT_EQ(std::count_if(r.debugLines.begin(), r.debugLines.end(), isDump), 2) << r.Describe();
    EXPECT_NE(r.stdoutText.find("Total memory used = "), std::string::npos) << r.Describe();
}

// game_end in the global initialisation code ends the game before its first room: no instance is
// made, no event runs, and the process exits with 0 (it runs on, unended, if the request is lost).
TEST_F(GameLoop, GameEndInTheGlobalInitialisationEndsBeforeTheFirstRoom) {
    const std::string objects = "OBJT\n object oA\n" + Event("create", Show(Str("create"))) +
                                Event("other 3", Show(Str("game end"))) + " end\nend\n";
    const std::string rooms =
        "ROOM\n room r0\n  instance 0 0 oA\n  code\n" + Show(Str("room code")) + "exit.i\n  end\n end\nend\n";
    const RunResult r =
        RunWindowed(WritePackage(Game("r0", objects + rooms, Show(Str("init")) + Drop(Call("game_end")))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"init"})) << r.Describe();
}

// The options' draw colour is the drawing colour from the load on: the global initialisation code
// and the first room's creation code see it (a headless run ends after that code). Without the
// option both see the default of the game's format: white in the newer one, black in the older.
// The options chunk, its loader and the code that runs at load and at game start meet only in the
// real runner.
TEST_F(GameLoop, OptionDrawColourIsTheDrawingColourFromTheStart) {
    const struct {
        const char* header;
        const char* options;
        const char* expected;
    } cases[] = {
        {"major 2", " constant @@DrawColour 0xFF0000\n", "16711680"},
        {"major 2", "", "16777215"},
        {"major 1", " constant @@DrawColour 0xFF0000\n", "16711680"},
        {"major 1", "", "0"},
    };
    for (const auto& c : cases) {
        const std::string text = MiniPackage("Colour")
                                     .Rooms("r0")
                                     .Header(c.header)
                                     .Options(c.options)
                                     .Code(MiniPackage_Entry(kGlobalInitEntry, Show(Call("draw_get_colour"))))
                                     .GlobalInit(kGlobalInitEntry)
                                     .Text() +
                                 "ROOM\n room r0\n  code\n" + Show(Call("draw_get_colour")) +
                                 "exit.i\n  end\n end\nend\n";
        fs::remove(dir() / "out.txt");  // the headless run adds to it
        const RunResult r = RunGame(WritePackage(text));
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        EXPECT_EQ(r.outputLines, (std::vector<std::string>{c.expected, c.expected}))
            << c.header << c.options << r.Describe();
    }
}

// The first step changes the draw colour, the cursor and texture interpolation, switches the draw
// events off, then restarts: the room start after the restart reads the start values again (the
// options' draw colour, the default cursor), and the restarted game draws (its frames are
// presented: without them no frame would be captured). The restart goes through the main loop,
// which only the real runner has.
TEST_F(GameLoop, RestartStartsFromTheSameDrawingAndCursorState) {
    const std::string printStart = Show(Call("draw_get_colour")) + Show(Call("window_get_cursor"));
    const std::string objects =
        "OBJT\n object oR\n" + Event("other 4", printStart) +
        Event("step", Increment("t") +
                          When("t", 1, "restart",
                               Drop(Call("draw_set_colour", {Int(255)})) + Drop(Call("window_set_cursor", {Int(-1)})) +
                                   Drop(Call("texture_set_interpolation", {Int(1)})) + printStart +
                                   Drop(Call("draw_enable_drawevent", {Int(0)})) + Drop(Call("game_restart"))) +
                          When("t", 4, "end", Drop(Call("game_end")))) +
        Event("draw", Drop(Call("draw_rectangle", {Int(10), Int(10), Int(50), Int(50), Int(0)}))) +
        " end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oR\n end\nend\n";
    const std::string text = MiniPackage("Restart")
                                 .Rooms("r0")
                                 .Header("major 2")
                                 .Options(" constant @@DrawColour 0xFF0000\n")
                                 .Variables({"alarm"})
                                 .Code(MiniPackage_Entry(kGlobalInitEntry, SetGlobal("t", Int(0))))
                                 .GlobalInit(kGlobalInitEntry)
                                 .Text() +
                             objects;
    const fs::path frame = dir() / "frame.pam";
    const RunResult r = RunWindowed(WritePackage(text), {}, {"CORVANE_TEST_CAPTURE=1:" + frame.string()});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"16711680", "0", "255", "-1", "16711680", "0"}))
        << r.Describe();
    const PamImage image = Harness_ReadPam(frame);
    ASSERT_TRUE(image.ok) << "the restarted game presents its frames\n" << r.Describe();
    EXPECT_EQ(image.At(30, 30), 0xFFFF0000u) << "the rectangle in the options' draw colour";
}

// Game a, in its first pass, leaves a global, a score, a map, a buffer held by a buffer sound, an
// emitter, the random seed and a queued load of its saved game behind, then runs b. What b finds:
// its own globals and game values, and what lives for the whole process (the data structures, the
// buffer table, the emitters, the generator), the buffer free to delete since the sound that held
// it ended with a's run; a's load is not applied in b's first step (b's score stays 0).
TEST_F(GameLoop, AChainedGameFindsWhatLivesForTheProcessAndNothingElse) {
    const auto chainGame = [](const std::string& name, const std::string& create, const std::string& step) {
        return MiniPackage(name).Rooms("r0").Options(" new-audio on\n").Variables({"score"}).Text() +
               "OBJT\n object oMain\n" + Event("create", create) + Event("step", step) +
               " end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oMain\n end\nend\n";
    };
    const std::string leave =
        SetGlobal("g", Int(5)) + Int(10) + "pop.v.v self.score\n" + SetGlobal("m", Call("ds_map_create")) +
        SetGlobal("b", Call("buffer_create", {Int(16), Int(1), Int(1)})) +
        Drop(Call("buffer_fill", {Global("b"), Int(0), Int(1), Int(0), Int(16)})) +
        Show(Call("audio_create_buffer_sound", {Global("b"), Int(1), Int(22050), Int(0), Int(16), Int(0)})) +
        SetGlobal("e", Call("audio_emitter_create")) + Drop(Call("audio_emitter_gain", {Global("e"), Num(0.25)})) +
        Drop(Call("random_set_seed", {Int(1234)})) + Drop(Call("game_save", {Str("a.sav")}));
    const std::string a = SetGlobal("r", Call("zvg_player_restarted")) + When("r", 0, "first", leave) +
                          When("r", 1, "again", Drop(Call("game_end")));
    // Asked for in a step, after the step's queued load was applied: the load still waits as the
    // pass ends.
    const std::string aStep = When("r", 0, "leave", Drop(Call("game_load", {Str("a.sav")})) +
                                                        Drop(Call("zvg_player_run", {Str("b.win"), Str("")})));
    const std::string b = Show(Call("variable_global_exists", {Str("g")})) + Show("push.v self.score\n") +
                          Show(Call("ds_exists", {Int(0), Int(1)})) + Show(Call("buffer_exists", {Int(0)})) +
                          Drop(Call("buffer_delete", {Int(0)})) + Show(Call("buffer_exists", {Int(0)})) +
                          Show(Call("audio_emitter_exists", {Int(0)})) +
                          Show(Call("audio_emitter_get_gain", {Int(0)})) + Show(Call("random_get_seed"));
    WritePackage(chainGame("B", b, Show("push.v self.score\n") + Drop(Call("game_end"))), "b.win");
    const RunResult r = RunWithAudio(WritePackage(chainGame("A", a, aStep), "a.win"));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines),
              (std::vector<std::string>{"100000", "0", "0", "1", "1", "0", "1", "0.25", "1234", "0"}))
        << r.Describe();
}

// The room built-ins answer by the room order, not by room index: with the order r1, r0 the last
// room is r0. A request for a room that does not exist ends the game with the fatal error.
TEST_F(GameLoop, RoomQueriesFollowTheOrderAndAnUnknownRoomEndsTheGame) {
    const std::string create = Show(Call("room_next", {Int(1)})) + Show(Call("room_next", {Int(0)})) +
                               Show(Call("room_previous", {Int(0)})) + Show(Call("room_previous", {Int(1)})) +
                               Show(Call("room_next", {Int(7)})) + Show(Call("transition_exists", {Int(3)})) +
                               Drop(Call("room_goto", {Int(5)}));
    const std::string objects = "OBJT\n object oQ\n" + Event("create", create) + " end\nend\n";
    const std::string rooms = "ROOM\n room r0\n end\n room r1\n  instance 0 0 oQ\n end\nend\n";
    const RunResult r = RunUntilQuit(WritePackage(Game("r1 r0", objects + rooms)), 3000);
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    const std::vector<std::string> answers = {"0", "-1", "1", "-1", "-1", "-1"};
    ASSERT_GE(r.outputLines.size(), answers.size()) << r.Describe();
    EXPECT_EQ(std::vector<std::string>(r.outputLines.begin(), r.outputLines.begin() + answers.size()), answers);
    EXPECT_NE(Harness_ReadOutputFile(dir() / "out.txt").find("Unexisting room number: 5"), std::string::npos)
        << r.Describe();
}

}  // namespace
