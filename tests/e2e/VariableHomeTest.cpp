// Object-mode games (header flag 0x8000) reach one variable many ways: through self, through an
// instance value or a struct, by name (variable_instance_*, variable_global_*), by key, and on the
// global object as global.x or as a member of the global scope. Whichever way wrote it, every other
// way reads it: a name that has a variable slot lives in that slot, and an ordinary assignment
// leaves it writable. These run the real runner because the member, keyed and by-name paths only
// meet in a running object-mode game (instance creation, accessors, the with-statement).
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"

namespace {

using namespace game_text;

// variables: VARI lines declared before the ones code makes (the first instance variable declared
// has slot 0); scripts and code: SCPT lines and CODE entries (script functions), when the game has
// any.
std::string ObjectModePackage(const std::string& objects, const std::string& variables = "",
                              const std::string& scripts = "", const std::string& code = "") {
    return "GEN8\n name \"Homes\"\n flags 0x8000\n rooms r0\nend\nOPTN\nend\nSTRG\nend\nSCPT\n" + scripts +
           "end\nVARI\n" + variables + " var id builtin\nend\nFUNC\nend\nCODE\n" + code + "end\nGLOB\nend\nOBJT\n" +
           objects +
           "end\nROOM\n room r0 speed 60\n  instance 0 0 oC\n end\nend\n";
}
std::string G(const std::string& name) { return "pushglb.v " + name + "\n"; }
std::string Member(const std::string& object, const std::string& name) { return object + "push.v member." + name + "\n"; }
std::string SetMember(const std::string& object, const std::string& name, const std::string& value) {
    return value + object + "pop.v.v member." + name + "\n";
}
std::string Keyed(const std::string& object, const std::string& key) { return key + object + "push.v keyed.k\n"; }
std::string SetKeyed(const std::string& object, const std::string& key, const std::string& value) {
    return value + key + object + "pop.v.v keyed.k\n";
}
// with (object) { body }: label names the block and must be unique in the event.
std::string With(const std::string& object, const std::string& label, const std::string& body) {
    return object + "pushenv object " + label + "_end\n" + label + ":\n" + body + "popenv " + label + "\n" + label +
           "_end:\n";
}
const std::string kGlobalScope = "call.i @@GlobalScope@@ 0\n";
const std::string kNewStruct = "call.i @@NewObject@@ 0\n";

class VariableHome : public E2ETest {
protected:
    // The game: oC's create event runs body, then ends the game; objects follow oC (index 1 on).
    RunResult RunGame(const std::string& objects, const std::string& body, const std::string& scripts = "",
                      const std::string& code = "") {
        const std::string text = ObjectModePackage(
            " object oC\n" + Event("create", body + Drop(Call("game_end"))) + " end\n" + objects, "", scripts, code);
        return RunWindowed(WritePackage(text));
    }
};

// An instance's variable written by its own code (self.hp = 1, or hp = 1 + R with R a number or a
// bool) and then through the value instance_create gave (e.hp = 10), or first through the value and
// then read by its own code: one variable, read alike through self, the value and a key.
TEST_F(VariableHome, AnInstanceVariableIsOneWhicheverWayCodeReachesIt) {
    const std::string objects =
        " object oSelfSet\n" + Event("create", Int(1) + "pop.v.v self.hp\n") + " end\n object oBare\n end\n" +
        " object oSum\n" + Event("create", Int(2) + "pop.v.v self.R\npush.i 1\npush.v self.R\nadd.v.i\npop.v.v self.hp\n") +
        " end\n object oSumBool\n" +
        Event("create", Int(1) + Int(1) + "set.v.v eq\nconv.b.v\npop.v.v self.R\npush.i 1\npush.v self.R\nadd.v.i\npop.v.v self.hp\n") +
        " end\n";
    std::string body;
    for (int object : {1, 2, 3, 4}) {
        const std::string label = "w" + std::to_string(object);
        body += SetGlobal("e", Call("instance_create", {Int(0), Int(0), Int(object)})) + SetMember(G("e"), "hp", Int(10)) +
                Show(Member(G("e"), "hp")) + With(G("e"), label, Show(Call("string", {"push.v self.hp\n"}))) +
                Show(Keyed(G("e"), Str("hp")));
    }
    const RunResult r = RunGame(objects, body);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), std::vector<std::string>(12, "10")) << r.Describe();
}

// The global object: global.x and a member of the global scope are one variable, and so is a
// global made by name; a struct's member and self.n inside with (struct) are one variable too.
TEST_F(VariableHome, GlobalsAndStructMembersAreOneWhicheverWayCodeReachesThem) {
    const std::string body =
        SetMember(kGlobalScope, "gx", Int(10)) + Show(G("gx")) + Show(Call("variable_global_get", {Str("gx")})) +
        SetGlobal("gy", Int(5)) + SetMember(kGlobalScope, "gy", Int(6)) + Show(G("gy")) +
        Show(Member(kGlobalScope, "gy")) + Drop(Call("variable_global_set", {Str("gy"), Int(7)})) + Show(G("gy")) +
        SetGlobal("s", kNewStruct) + SetMember(G("s"), "n", Int(42)) +
        With(G("s"), "w", Show("push.v self.n\n") + Int(43) + "pop.v.v self.m\n") + Show(Member(G("s"), "m")) +
        Show(Keyed(G("s"), Str("n")));
    const RunResult r = RunGame("", body);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"10", "10", "6", "6", "7", "42", "43", "42"}))
        << r.Describe();
}

// Names made at run time by variable_instance_set and variable_global_set: a keyed read finds
// them, a keyed store writes them (no second copy), and variable_instance_get_names lists each
// variable once, without the built-in variables' accessors.
TEST_F(VariableHome, NamesMadeByNameMeetKeyedAccessAndAreListedOnce) {
    const std::string id = Member(G("e"), "id");
    const std::string body =
        SetGlobal("e", Call("instance_create", {Int(0), Int(0), Int(1)})) + SetMember(G("e"), "hp", Int(1)) +
        Drop(Call("variable_instance_set", {id, Str("rt_i"), Int(3)})) + Show(Keyed(G("e"), Str("rt_i"))) +
        SetKeyed(G("e"), Str("rt_i"), Int(4)) + Show(Call("variable_instance_get", {id, Str("rt_i")})) +
        Show(Call("variable_instance_get_names", {id})) +
        Drop(Call("variable_global_set", {Str("rt_g"), Int(5)})) + Show(Keyed(kGlobalScope, Str("rt_g"))) +
        SetKeyed(kGlobalScope, Str("rt_g"), Int(6)) + Show(Call("variable_global_get", {Str("rt_g")})) +
        SetGlobal("s", kNewStruct) + Drop(Call("variable_instance_set", {G("s"), Str("rt_s"), Int(8)})) +
        Show(Keyed(G("s"), Str("rt_s"))) + SetKeyed(G("s"), Str("rt_s"), Int(9)) +
        Show(Call("variable_instance_get", {G("s"), Str("rt_s")})) + Show(Call("variable_instance_get_names", {G("s")}));
    const RunResult r = RunGame(" object oE\n end\n", body);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines),
              (std::vector<std::string>{"3", "4", "{ { hp,rt_i },  }", "5", "6", "8", "9", "{ { rt_s },  }"}))
        << r.Describe();
}

// A built-in function's name read as a global is its callable whichever instruction reads it:
// pushglb (push.g) finds what push.v global finds; a name that neither finds is still reported.
TEST_F(VariableHome, ABuiltInFunctionsNameIsOneCallableThroughEitherGlobalRead) {
    const std::string self = "call.i @@This@@ 0\n";
    std::string body;
    for (const char* name : {"max", "script_execute"})
        body += Show(Call("@@typeof@@", {G(name)})) + Show(Call("@@typeof@@", {std::string("push.v global.") + name + "\n"}));
    body += Show(Int(9) + Int(3) + self + G("max") + "call.v 2\n") +
            Show(Int(9) + Int(3) + self + "push.v global.max\ncall.v 2\n") + Show(G("never_set")) + Show(Str("not reached"));
    const RunResult r = RunGame("", body);
    EXPECT_TRUE(r.ExitedWith(255)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    ASSERT_GE(lines.size(), 6u) << r.Describe();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"function", "function", "function", "function", "9", "9"}))
        << r.Describe();
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    EXPECT_NE(out.find("global variable name 'never_set' index ("), std::string::npos) << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos) << out;
}

// A name defined as an accessor property (Object.defineProperty with a getter and a setter) is met
// through its getter and setter however code reaches it: on the global object as global.NAME,
// pushglb, a member, a key and variable_global_get/set; on a struct as self.NAME inside with, a
// member and variable_instance_get/set. The getter gives raw + 1000 and the setter stores twice the
// value in raw, both on this.
TEST_F(VariableHome, AnAccessorPropertyIsMetHoweverCodeReachesItsName) {
    const std::string scripts = "script getter zv_getter\nscript setter zv_setter\n";
    const std::string code =
        " entry zv_lib\n  exit.i\n getter_body:\n" + Member("call.i @@This@@ 0\n", "raw") + Int(1000) +
        "add.v.v\nret.v\n setter_body:\n" + "pushbltn.v argument0\n" + Int(2) + "mul.v.v\n" +
        "call.i @@This@@ 0\npop.v.v member.raw\nexit.i\n end\n"
        " entry zv_getter shares zv_lib at getter_body args 0\n entry zv_setter shares zv_lib at setter_body args 1\n";
    const auto script = [](int n) { return Int(100000 + n) + "call.i @@script_ref@@ 1\n"; };
    // Object.defineProperty(object, name, {get: getter, set: setter})
    const auto define = [&](const std::string& object, const std::string& name) {
        return Drop(script(1) + Str("set") + script(0) + Str("get") + "call.i @@NewObject@@ 4\n" + Str(name) + object +
                    Member(kGlobalScope, "Object") + "dup.v 0\npush.v member.defineProperty\ncall.v 3\n");
    };
    const std::string raw = Show(G("raw"));
    const std::string onGlobal =
        SetGlobal("raw", Int(5)) + define(kGlobalScope, "score2") + Show("push.v global.score2\n") + Show(G("score2")) +
        Show(Member(kGlobalScope, "score2")) + Show(Keyed(kGlobalScope, Str("score2"))) +
        Show(Call("variable_global_get", {Str("score2")})) + SetGlobal("score2", Int(1)) + raw +
        SetMember(kGlobalScope, "score2", Int(2)) + raw + SetKeyed(kGlobalScope, Str("score2"), Int(3)) + raw +
        Drop(Call("variable_global_set", {Str("score2"), Int(4)})) + raw + Show(G("score2"));
    const std::string onStruct = SetGlobal("s", kNewStruct) + SetMember(G("s"), "raw", Int(1)) + define(G("s"), "hp") +
                                 With(G("s"), "w", Show("push.v self.hp\n") + Int(7) + "pop.v.v self.hp\n") +
                                 Show(Member(G("s"), "raw")) +
                                 Drop(Call("variable_instance_set", {G("s"), Str("hp"), Int(3)})) +
                                 Show(Member(G("s"), "raw")) + Show(Call("variable_instance_get", {G("s"), Str("hp")}));
    const RunResult r = RunGame("", onGlobal + onStruct, scripts, code);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{
                                            "1005", "1005", "1005", "1005", "1005",  // the five reads
                                            "2", "4", "6", "8",                      // each store reaches the setter
                                            "1008",                                  // and the getter reads its work
                                            "1001", "14", "6", "1006",               // the struct's
                                        }))
        << r.Describe();
}

// A saved game keeps no attributes: a variable or property it brings back is an ordinary one, which
// a member store writes again (it came back with no writable flag and every store was refused).
TEST_F(VariableHome, VariablesASavedGameBringsBackStayWritable) {
    const std::string create = SetGlobal("e", Call("instance_create", {Int(0), Int(0), Int(1)})) +
                               SetMember(G("e"), "hp", Int(1)) + SetMember(kGlobalScope, "gx", Int(1)) +
                               SetKeyed(G("e"), Str("prop"), Int(1)) + Drop(Call("game_save", {Str("h.sav")})) +
                               Drop(Call("game_load", {Str("h.sav")}));
    const std::string found = Call("instance_find", {Int(1), Int(0)});
    const std::string step = SetMember(found, "hp", Int(5)) + Show(Member(found, "hp")) +
                             SetKeyed(found, Str("prop"), Int(6)) + Show(Keyed(found, Str("prop"))) +
                             SetMember(kGlobalScope, "gx", Int(7)) + Show(G("gx")) + Drop(Call("game_end"));
    const std::string text = ObjectModePackage(" object oC\n" + Event("create", create) + Event("step", step) +
                                               " end\n object oE\n end\n");
    const RunResult r = RunWindowed(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"5", "6", "7"})) << r.Describe();
}

// A struct whose members are named like the game's instance variables 0 and 1 (hp, name), made
// before any instance exists and made after one was created (from the objects the create event's
// code gave back): inside with (s), self.hp reads the member, hp = 50 and hp = hp + 1 write it,
// and the member, keyed and by-name reads all see the one member.
TEST_F(VariableHome, AStructsFirstMembersAreOneHoweverTheStructWasMade) {
    const std::string withStruct = Show("push.v self.hp\n") + Int(50) + "pop.v.v self.hp\n" +
                                   "push.v self.hp\npush.i 1\nadd.i.v\npop.v.v self.hp\n" + Show("push.v self.name\n");
    const auto reads = [&](const std::string& s, const std::string& label) {
        return With(G(s), label, withStruct) + Show(Member(G(s), "hp")) + Show(Keyed(G(s), Str("hp"))) +
               Show(Call("variable_instance_get", {G(s), Str("hp")}));
    };
    const std::string crate = Str("crate") + Str("name") + Int(3) + Str("hp") + "call.i @@NewObject@@ 4\n";
    const std::string body = SetGlobal("fresh", crate) + Drop(Call("instance_create", {Int(0), Int(0), Int(1)})) +
                             SetGlobal("pooled", crate) + reads("fresh", "wf") + reads("pooled", "wp") +
                             Drop(Call("game_end"));
    const std::string text = ObjectModePackage(
        " object oC\n" + Event("create", body) + " end\n object oE\n" +
            Event("create", Int(1) + "pop.v.v self.hp\n" + Str("e") + "pop.v.v self.name\n") + " end\n",
        " var hp instance\n var name instance\n");
    const RunResult r = E2ETest::RunGame(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> each = {"3", "crate", "51", "51", "51"};
    std::vector<std::string> expected = each;
    expected.insert(expected.end(), each.begin(), each.end());
    EXPECT_EQ(r.outputLines, expected) << r.Describe();
}

}  // namespace
