// Object-mode games (header flag 0x8000) get instances as values from the instance built-ins, and a
// null object where a legacy game gets noone: a search that finds nothing. The idioms a game writes
// around a search (`== noone`, `!= noone`, `if (m)`) must answer for a hit, a miss and a destroyed
// instance's value as they answer for ids in the same game in legacy mode; the script-object
// comparisons take the miss as null. These run the real runner, where the search built-ins give
// their values.
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"

namespace {

using namespace game_text;

using InstanceMiss = E2ETest;

std::string Package(bool objectMode, const std::string& create) {
    return std::string("GEN8\n name \"Miss\"\n") + (objectMode ? " flags 0x8000\n" : "") +
           " rooms r0\nend\nOPTN\nend\nSTRG\nend\nSCPT\nend\nVARI\n var x builtin\nend\nFUNC\nend\nCODE\nend\n"
           "GLOB\nend\nOBJT\n object oC\n" +
           Event("create", create + Drop(Call("game_end"))) +
           " end\n object oWall\n end\n object oNone\n end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oC\n "
           "end\nend\n";
}

// A comparison's result as a number to print.
std::string Compared(const std::string& left, const std::string& right, const std::string& kind) {
    return left + right + "set." + (right == "pushi.e -4\n" ? "i" : "v") + ".v " + kind + "\nconv.b.v\n";
}
const std::string kNoone = "pushi.e -4\n";

// h a hit, m a miss, d a destroyed instance's value; each as a search or instance_create gives it.
const std::string kValues = Drop(Call("instance_create", {Int(0), Int(0), Int(1)})) +
                            SetGlobal("h", Call("instance_nearest", {Int(0), Int(0), Int(1)})) +
                            SetGlobal("m", Call("instance_nearest", {Int(0), Int(0), Int(2)})) +
                            SetGlobal("d", Call("instance_create", {Int(0), Int(0), Int(1)})) +
                            Drop(Call("instance_destroy", {Global("d")}));

// The idioms: == noone, != noone, if (v), == another value of the same search, then a platformer's
// step: if (instance_place(x + 4, y, oWall) == noone) x += 4 (oC has no mask: the place is free).
std::string Idioms() {
    std::string code = kValues;
    for (const char* v : {"h", "m", "d"})
        code += Show(Compared(Global(v), kNoone, "eq")) + Show(Compared(Global(v), kNoone, "ne")) +
                Show(Global(v) + "conv.v.b\nconv.b.v\n") +
                Show(Compared(Global(v), Call("instance_find", {Int(1), Int(0)}), "eq"));
    const std::string place = Call("instance_place", {"push.v self.x\n" + Int(4) + "add.v.v\n", Int(0), Int(1)});
    return code + place + kNoone + "set.i.v eq\nbf blocked\npush.v self.x\n" + Int(4) +
           "add.v.v\npop.v.v self.x\nblocked:\n" + Show("push.v self.x\n");
}
const std::vector<std::string> kIdiomLines = {
    "0", "1", "1", "1",  // a hit is no noone, is true and is the instance instance_find gives
    "1", "0", "0", "0",  // a miss is noone and false
    "0", "1", "1", "0",  // a destroyed instance's value is its id: no noone, true
    "4",                 // the player moved
};

// The script-object comparisons (seq and jseq: === and ==) take a miss as null: equal to null (and,
// for ==, to undefined), to no number; an instance value equals no null.
std::string ScriptObjectComparisons() {
    std::string code;
    for (const char* v : {"h", "m", "d"})
        code += Show(Compared(Global(v), "call.i @@Null@@ 0\n", "seq")) +
                Show(Compared(Global(v), "call.i @@Null@@ 0\n", "jseq")) + Show(Call("@@typeof@@", {Global(v)}));
    return code + Show(Compared(Global("m"), "call.i @@NewObject@@ 0\npush.v member.none\n", "jseq")) +
           Show(Compared(Global("m"), Int(-4), "jseq")) + Show(Compared(Global("m"), Int(0), "jseq"));
}
const std::vector<std::string> kScriptObjectLines = {
    "0", "0", "object",  // a hit
    "1", "1", "object",  // a miss: null
    "0", "0", "object",  // a destroyed instance's value
    "1", "0", "0",       // a miss == undefined, and no number
};

TEST_F(InstanceMiss, AMissIsNooneToTheIdiomsAsInLegacyModeAndNullToScriptObjects) {
    for (const bool objectMode : {true, false}) {
        SCOPED_TRACE(objectMode ? "object mode" : "legacy mode");
        std::filesystem::remove(dir() / "out.txt");  // each run's lines alone
        const RunResult r =
            RunGame(WritePackage(Package(objectMode, Idioms() + (objectMode ? ScriptObjectComparisons() : ""))));
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        std::vector<std::string> expected = kIdiomLines;
        if (objectMode) expected.insert(expected.end(), kScriptObjectLines.begin(), kScriptObjectLines.end());
        EXPECT_EQ(r.outputLines, expected) << r.Describe();
    }
}

}  // namespace
