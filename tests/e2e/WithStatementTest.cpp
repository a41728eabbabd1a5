// The with-statement in running games: after the instances it would take changed earlier in the
// same event, and over object-mode values that are no instances. These run the real runner: what
// is checked is the walk a game's own event makes while the step's changes wait for the end of its
// pass, and the interpreter's fast variable paths inside the body, which unit fixtures set up only
// in part.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"

namespace {

using namespace game_text;

// A one-room package of the given objects (the first, oC, stands in the room).
std::string WithPackage(const std::string& header, const std::string& variables, const std::string& objects) {
    return "GEN8\n name \"With\"\n" + header + " rooms r0\nend\nOPTN\nend\nSTRG\nend\nSCPT\n script noop zv_noop\nend\n"
           "VARI\n" + variables + " var id builtin\nend\nFUNC\nend\nCODE\n entry zv_noop\n  push.i 1\n  conv.i.v\n"
           "  ret.v\n end\nend\nGLOB\nend\nOBJT\n" + objects + "end\nROOM\n room r0 speed 60\n  instance 0 0 oC\n end\nend\n";
}

// with (TARGET) { global.seen += " " + string(id - 100000) }: the code that pushes the target as a
// number is given; label names the block and must be unique in the event.
std::string WithEach(const std::string& target, const std::string& label) {
    return SetGlobal("seen", Str("")) + target + "pushenv " + label + "_end\n" + label + ":\n" + Global("seen") + Str(" ") +
           "add.v.v\npush.v self.id\n" + Int(100000) + "sub.v.v\ncall.i string 1\nadd.v.v\npop.v.v global.seen\n" +
           "popenv " + label + "\n" + label + "_end:\n";
}

// "NAME with IDS number N": the instances with (target) visits, by id less 100000, and what
// instance_number answers for the same target.
std::string Census(const std::string& name, int target, const std::string& label) {
    const std::string number = Call("string", {Call("instance_number", {Int(target)})});
    return WithEach("pushi.e " + std::to_string(target) + "\n", label) +
           Show(Str(name + " with") + Global("seen") + "add.v.v\n" + Str(" number ") + "add.v.v\n" + number + "add.v.v\n");
}

// A census line with its visits sorted: the order of a with-statement over three or more is the
// list's, backwards, which is not what is checked here.
std::string Sorted(const std::string& line) {
    std::istringstream in(line);
    std::string name, word;
    in >> name >> word;
    std::vector<int> ids;
    std::string rest;
    while (in >> word && word != "number") ids.push_back(std::stoi(word));
    std::getline(in, rest);
    std::sort(ids.begin(), ids.end());
    std::string out = name + " with";
    for (int id : ids) out += " " + std::to_string(id);
    return out + " number" + rest;
}

using WithStatement = E2ETest;

// oC (id 1) makes a1 and a2 of oA (a child of oP) and b1 of oB, and deactivates a2. In one step
// event it changes a1 into oB and b1 into oA and activates everything; the with-statement over each
// object and over all then takes the instances by their own object and flag, as instance_number
// counts them, in that event (before the lists catch up) and in the next step alike.
TEST_F(WithStatement, AChangeEarlierInTheEventHoldsForTheWalk) {
    enum { oC, oP, oA, oB };
    const std::string create = SetGlobal("a1", Call("instance_create", {Int(0), Int(0), Int(oA)})) +
                               SetGlobal("a2", Call("instance_create", {Int(0), Int(0), Int(oA)})) +
                               SetGlobal("b1", Call("instance_create", {Int(0), Int(0), Int(oB)})) +
                               Drop(Call("instance_deactivate_object", {Global("a2")})) + SetGlobal("step", Int(0));
    auto census = [](const std::string& when) {
        return Show(Str(when)) + Census("oA", oA, when + "_a") + Census("oP", oP, when + "_p") +
               Census("oB", oB, when + "_b") + Census("all", -3, when + "_all");
    };
    auto change = [](const std::string& instance, int into, const std::string& label) {
        return Global(instance) + "conv.v.i\npushenv " + label + "_end\n" + label + ":\n" +
               Drop(Call("instance_change", {Int(into), Int(0)})) + "popenv " + label + "\n" + label + "_end:\n";
    };
    const std::string step =
        Increment("step") +
        When("step", 1, "first",
             change("a1", oB, "ca") + change("b1", oA, "cb") + Drop(Call("instance_activate_all")) + census("same")) +
        When("step", 2, "second", census("next") + Drop(Call("game_end")));
    const std::string objects = " object oC\n" + Event("create", create) + Event("step", step) +
                                " end\n object oP\n end\n object oA parent oP\n end\n object oB\n end\n";
    const RunResult r = RunWindowed(WritePackage(WithPackage("", "", objects)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    std::vector<std::string> lines;
    for (const std::string& line : GameLines(r.outputLines))
        lines.push_back(line.find(" with") != std::string::npos ? Sorted(line) : line);
    // a1 is 2, a2 3, b1 4.
    const std::vector<std::string> counted = {"oA with 3 4 number 2", "oP with 3 4 number 2", "oB with 2 number 1",
                                             "all with 1 2 3 4 number 4"};
    std::vector<std::string> expected = {"same"};
    expected.insert(expected.end(), counted.begin(), counted.end());
    expected.push_back("next");
    expected.insert(expected.end(), counted.begin(), counted.end());
    EXPECT_EQ(lines, expected) << r.Describe();
}

// with over an Array or a function value makes it self; a variable numbered 0 or 1 written and read
// inside the body is the object's own property, as a member access finds it, and never the
// runtime's slot of that number (a function's prototype, an Array's element store).
TEST_F(WithStatement, VariablesOfTheRuntimesOwnSlotNumbersLeaveArraysAndFunctionsWhole) {
    const std::string body = Int(7) + "pop.v.v self.v0\n" + Int(8) + "pop.v.v self.v1\n" +
                             Show("push.v self.v0\n") + Show("push.v self.v1\n");
    auto with = [&body](const std::string& value, const std::string& label) {
        return value + "pushenv object " + label + "_end\n" + label + ":\n" + body + "popenv " + label + "\n" + label +
               "_end:\n";
    };
    auto member = [](const std::string& object, const std::string& name) {
        return object + "push.v member." + name + "\n";
    };
    auto keyed = [](const std::string& object, int key) { return Int(key) + object + "push.v keyed.k\n"; };
    const std::string function = "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\n";
    const std::string create =
        SetGlobal("arr", Call("@@NewArray@@", {Int(1), Int(2), Int(3)})) + with(Global("arr"), "wa") +
        Show(member(Global("arr"), "length")) + Show(keyed(Global("arr"), 1)) + Show(member(Global("arr"), "v0")) +
        Show(member(Global("arr"), "v1")) + SetGlobal("f", function) + with(Global("f"), "wf") +
        Show(Call("@@typeof@@", {member(Global("f"), "prototype")})) + Show(member(Global("f"), "v0")) +
        Show("call.i @@This@@ 0\n" + Global("f") + "call.v 0\n") + Drop(Call("game_end"));
    const std::string text =
        WithPackage(" flags 0x8000\n", " var v0 instance 0\n var v1 instance 1\n", " object oC\n" + Event("create", create) + " end\n");
    const RunResult r = RunWindowed(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines),
              (std::vector<std::string>{"7", "8", "3", "2", "7", "8", "7", "8", "object", "7", "1"}))
        << r.Describe();
}

}  // namespace
