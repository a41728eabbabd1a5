// Saved games through the real runner: a step saves the game, changes it and loads it back; a
// saved game of another version changes nothing; the virtual buttons of options.ini travel in the
// saved game and come back with it.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"
#include "ObjectGame.h"

namespace {

using SaveGames = E2ETest;
using namespace game_text;
namespace fs = std::filesystem;

constexpr char kHealth[] = "12.345678901234";

// Runs then when the call leaves a true value, otherwise otherwise; label names the jumps.
std::string IfElse(const std::string& test, const std::string& label, const std::string& then,
                   const std::string& otherwise) {
    return test + "pushi.e 1\nset.i.v eq\nbf " + label + "_else\n" + then + "b " + label + "_end\n" + label +
           "_else:\n" + otherwise + label + "_end:\n";
}

std::string SavesGame() {
    const std::string health = "push.v self.health\n";
    // Step 1, in r0: the values, the save, the changes, the load (and a second load refused).
    const std::string first = SetGlobal("phase", Int(1)) + Num(12.345678901234) + "pop.v.v self.health\n" +
                              SetGlobal("g", Int(5)) + Int(7) + "pop.v.v self.v\n" +
                              Drop(Call("game_save", {Str("a.sav")})) + Int(1) + "pop.v.v self.health\n" +
                              SetGlobal("g", Int(0)) + Int(0) + "pop.v.v self.v\n" +
                              Drop(Call("keyboard_key_press", {Int(32)})) + Drop(Call("game_load", {Str("a.sav")})) +
                              Drop(Call("game_load_buffer", {Call("buffer_create", {Int(16), Int(1), Int(1)})}));
    // Step 2, the saved values back; a copy of the file with another version word is queued in r1.
    const std::string loaded = Show(health + Num(12.345678901234) + "set.v.v eq\nconv.b.v\n") + Show(Global("g")) +
                               Show("push.v self.v\n") + Show("push.v self.room\n") +
                               Show(Call("keyboard_check", {Int(32)})) +
                               SetGlobal("b", Call("buffer_load", {Str("a.sav")})) +
                               Drop(Call("buffer_poke", {Global("b"), Int(0), Int(6), Int(850)})) +
                               SetGlobal("phase", Int(2)) + Drop(Call("room_goto", {Int(1)}));
    // Once back from r1 through the saved game: the buttons are saved again, and the game ends.
    const std::string restored = Drop(Call("game_save", {Str("restored.sav")})) + Show(Str("restored")) +
                                 Drop(Call("game_end"));
    // Latest phase first: a phase a block moves to is not run again in the same step.
    const std::string step =
        When("phase", 3, "p3",
             Show("push.v self.room\n") + Show(Global("phase")) + SetGlobal("phase", Int(4)) +
                 Drop(Call("game_load", {Str("a.sav")}))) +
        When("phase", 2, "p2",
             Drop(Call("game_save", {Str("cleared.sav")})) + Drop(Call("game_load_buffer", {Global("b")})) +
                 SetGlobal("phase", Int(3))) +
        When("phase", 1, "p1", IfElse(Call("file_exists", {Str("cleared.sav")}), "back", restored, loaded)) +
        When("phase", 0, "p0", first);
    return MiniPackage("Saves")
               .Rooms("r0 r1")
               .Variables({"health", "room"})
               .Code(MiniPackage_Entry("init", SetGlobal("phase", Int(0))))
               .GlobalInit("init")
               .Text() +
           "OBJT\n object oSaver\n" + Event("step", step) + " end\nend\n"
           "ROOM\n room r0\n  instance 0 0 oSaver\n end\n room r1\n  instance 0 0 oSaver\n end\nend\n";
}

std::vector<uint8_t> Bytes(const fs::path& file) {
    const std::string text = Harness_ReadFile(file);
    return {text.begin(), text.end()};
}

int32_t S32At(const std::vector<uint8_t>& bytes, size_t at) {
    int32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, &bytes[at], 4);
    return v;
}

// The virtual-button block ends the five blocks: 851, the count, then 44 bytes a record. The
// trailing block follows it, starting with its tag.
std::vector<uint8_t> ButtonBlock(const std::vector<uint8_t>& saved) {
    constexpr size_t kBlock = 8 + 44 * 128;
    constexpr int32_t kTrailingTag = 0x31545845;
    for (size_t at = kBlock; at + 4 <= saved.size(); ++at)
        if (S32At(saved, at) == kTrailingTag && S32At(saved, at - kBlock) == 851)
            return {saved.begin() + static_cast<std::ptrdiff_t>(at - kBlock),
                    saved.begin() + static_cast<std::ptrdiff_t>(at)};
    return {};
}

TEST_F(SaveGames, TheGameComesBackAsSavedAndAnotherVersionChangesNothing) {
    std::ofstream(dir() / "options.ini") << "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1\n[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\n"
                                            "KEY=A\n";
    const RunResult r = RunUntilQuit(WritePackage(SavesGame()), 20000);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // The saved values (health as the whole double), in r0, with the key pressed before the load
    // still held (a load leaves input alone); then in r1 after the other version's load was
    // applied: still r1, still phase 3; then back through the saved game.
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"1", "5", "7", "0", "1", "1", "3", "restored"})) << r.Describe();
    EXPECT_NE(std::find(r.debugLines.begin(), r.debugLines.end(),
                        "WARNING: Load game being ignored due to load game already queued"),
              r.debugLines.end())
        << r.Describe();

    const fs::path area = saveRoot() / "Saves";
    const std::vector<uint8_t> saved = Bytes(area / "a.sav");
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(S32At(saved, 0), 851);
    // The button of options.ini is in the saved game, is gone once r0 was left, and is back after
    // the load.
    const std::vector<uint8_t> buttons = ButtonBlock(saved);
    ASSERT_FALSE(buttons.empty());
    EXPECT_EQ(S32At(buttons, 0), 851);
    EXPECT_EQ(S32At(buttons, 8), 1);  // flags 1 (in use), index 0
    EXPECT_EQ(S32At(buttons, 12), 10);
    EXPECT_EQ(S32At(buttons, 8 + 36), 'A');
    EXPECT_EQ(S32At(ButtonBlock(Bytes(area / "cleared.sav")), 8), 0);
    EXPECT_EQ(ButtonBlock(Bytes(area / "restored.sav")), buttons);
}

// An object-mode game that declares no variable at all (its globals too are made by name) gives an
// instance a property by name: its own saved game loads back with the property, and a copy of the
// instance keeps it too.
TEST_F(SaveGames, PropertiesMadeByNameInObjectModeComeBackAndAreCopied) {
    const std::string thing = Int(100002);  // the room's second instance
    const auto prop = [](const std::string& instance) { return Call("variable_instance_get", {instance, Str("prop")}); };
    const auto setProp = [&thing](int value) {
        return Drop(Call("variable_instance_set", {thing, Str("prop"), Int(value)}));
    };
    const std::string saveAndLoad = Drop(Call("variable_global_set", {Str("saved"), Int(1)})) + setProp(7) +
                                    Drop(Call("game_save", {Str("o.sav")})) + setProp(1) +
                                    Drop(Call("game_load", {Str("o.sav")}));
    const std::string afterLoad = Show(prop(thing)) + "push.i 1\npushenv w_end\nw:\n" +
                                  Show(prop(Call("instance_copy", {Int(0)}))) + "w_end:\npopenv w\n" +
                                  Drop(Call("game_end"));
    const std::string step =
        IfElse(Call("variable_global_exists", {Str("saved")}), "loaded", afterLoad, saveAndLoad);
    const std::string game = MiniPackage("ObjectSaves").Header("flags 0x8000").Rooms("r0").Text() +
                             "OBJT\n object oSaver\n" + Event("step", step) +
                             " end\n object oThing\n end\nend\n"
                             "ROOM\n room r0\n  instance 0 0 oSaver\n  instance 0 0 oThing\n end\nend\n";
    const RunResult r = RunUntilQuit(WritePackage(game), 20000);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"7", "7"})) << r.Describe();
    const auto mentions = [](const std::vector<std::string>& lines, const char* text) {
        return std::any_of(lines.begin(), lines.end(), [text](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_FALSE(mentions(r.debugLines, "mismatch") || mentions(r.outputLines, "mismatch")) << r.Describe();
}

// A game of the old bytecode layout (one list names globals and instance variables alike): its
// saved game brings back a global and an instance variable changed after the save.
TEST_F(SaveGames, OldLayoutGamesSaveTheirGlobalsAndInstanceVariables) {
    // The old format has neither popz nor immediate pushes: results go to a global nobody reads.
    const auto call = [](const std::string& args, const std::string& name, int count) {
        return args + "call.i " + name + " " + std::to_string(count) + "\npop.v.v global.junk\n";
    };
    const auto set = [](const std::string& variable, int value) {
        return "push.i " + std::to_string(value) + "\nconv.i.v\npop.v.v " + variable + "\n";
    };
    const std::string file = "push.s \"o.sav\"\nconv.s.v\n";
    const std::string step =
        "push.v global.phase\npush.i 1\nset.i.v eq\nbf p0\n" + call("push.v global.g\n", "show_debug_message", 1) +
        call("push.v self.v\n", "show_debug_message", 1) + call("", "game_end", 0) + "b done\np0:\n" +
        set("global.phase", 1) + set("global.g", 7) + set("self.v", 7) + call(file, "game_save", 1) + set("global.g", 0) +
        set("self.v", 0) + call(file, "game_load", 1) + "done:\n";
    const std::string game = "GEN8\n name \"OldSaves\"\n version 14\n rooms r0\nend\nOPTN\nend\nSTRG\nend\nVARI\nend\n"
                             "FUNC\nend\nCODE\n entry init\n" + set("global.phase", 0) + "exit.i\n end\nend\n"
                             "SCPT\nend\nGLOB\n init init\nend\nOBJT\n object oSaver\n" + Event("step", step) +
                             " end\nend\nROOM\n room r0\n  instance 0 0 oSaver\n end\nend\n";
    const RunResult r = RunUntilQuit(WritePackage(game), 20000);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"7", "7"})) << r.Describe();
}

}  // namespace

namespace {

using object_game::CallMethod;
using object_game::Get;

// The runtime's own objects (JSON, Math, their methods) are found again after a load, in the
// process that saved and in a new one, though the game names them as globals (which gives them
// variable slots that the saved game holds) and keeps Math in a struct: the saved game names them
// and copies none.
TEST_F(SaveGames, TheStandardLibraryIsTheRuntimesOwnAfterALoad) {
    const std::string json = "push.v global.JSON\n";
    const std::string math = "push.v global.Math\n";
    const std::string reads = Show(CallMethod(json, "stringify", {Int(1) + Str("a") + "call.i @@NewObject@@ 2\n"})) +
                              Show(Get(CallMethod(json, "parse", {Str("{\"b\": 2}")}), "b")) +
                              Show(CallMethod(math, "max", {Int(3), Int(9)})) +
                              Show(CallMethod(math, "floor", {Num(2.5)})) +
                              Show(Get("push.v global.s\n", "m") + math + "set.v.v seq\nconv.b.v\n") +
                              Show(Global("n")) + Drop(Call("game_end"));
    const std::string save = SetGlobal("loaded", Int(1)) + SetGlobal("n", Int(5)) +
                             SetGlobal("s", math + Str("m") + "call.i @@NewObject@@ 2\n") +
                             Drop(Call("game_save", {Str("lib.sav")})) + Drop(Call("game_load", {Str("lib.sav")}));
    const std::string step =
        IfElse(Call("variable_global_exists", {Str("loaded")}), "read", reads,
               IfElse(Call("file_exists", {Str("lib.sav")}), "load", Drop(Call("game_load", {Str("lib.sav")})), save));
    const std::string game = MiniPackage("LibrarySaves").Header("flags 0x8000").Rooms("r0").Text() +
                             "OBJT\n object oSaver\n" + Event("step", step) +
                             " end\nend\nROOM\n room r0\n  instance 0 0 oSaver\n end\nend\n";
    const fs::path package = WritePackage(game);
    const std::vector<std::string> expected = {"{ \"a\": 1.000000 }", "2", "9", "2", "1", "5"};
    for (const char* run : {"the saving process", "a new process"}) {
        for (const char* log : {"out.txt", "debug.txt"}) fs::remove(dir() / log);
        const RunResult r = RunUntilQuit(package, 20000);
        ASSERT_TRUE(r.ExitedWith(0)) << run << "\n" << r.Describe();
        EXPECT_EQ(r.outputLines, expected) << run << "\n" << r.Describe();
        EXPECT_TRUE(std::none_of(r.debugLines.begin(), r.debugLines.end(),
                                 [](const std::string& line) { return line.find("cannot keep") != std::string::npos; }))
            << run << "\n"
            << r.Describe();
    }
}

}  // namespace
