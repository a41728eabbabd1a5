// Object-mode games keep instances as values: a global, a data structure or a function's `this`
// can refer to an instance after the room deleted it (destroyed, the room left, the game ended).
// Every use of such a reference must stay safe under the sanitizers and behave as for a destroyed
// instance: its variables still read, built-in variables no longer change it, with skips it, and
// the collector frees it once nothing refers to it.
#include <string>

#include "GameText.h"
#include "Harness.h"

namespace {

using namespace game_text;

using InstanceReference = E2ETest;

// An object-mode package: scripts (script NAME ENTRY lines), code entries, then objects and rooms.
std::string ObjectModePackage(const std::string& scripts, const std::string& code, const std::string& objects,
                              const std::string& rooms) {
    return "GEN8\n name \"Refs\"\n flags 0x8000\n rooms " + rooms +
           "\nend\nOPTN\nend\nSTRG\nend\nSCPT\n" + scripts + "end\nVARI\n var x builtin\n var id builtin\nend\n"
           "FUNC\nend\nCODE\n" + code + "end\nGLOB\nend\nOBJT\n" + objects + "end\n";
}

std::string G(const std::string& name) { return "pushglb.v " + name + "\n"; }
std::string Member(const std::string& object, const std::string& name) { return object + "push.v member." + name + "\n"; }
std::string SetMember(const std::string& object, const std::string& name, const std::string& value) {
    return value + object + "pop.v.v member." + name + "\n";
}
// with (object) { body }: label names the block and must be unique in the event.
std::string With(const std::string& object, const std::string& label, const std::string& body) {
    return object + "pushenv object " + label + "_end\n" + label + ":\n" + body + "popenv " + label + "\n" + label +
           "_end:\n";
}
std::string Seq(const std::string& a, const std::string& b) { return a + b + "set.v.v seq\nconv.b.v\n"; }
// object.f(): this, then the function read from it.
std::string CallMember(const std::string& object, const std::string& name) {
    return object + "dup.v 0\npush.v member." + name + "\ncall.v 0\n";
}

// The function stored on the instance: reads this.hp.
const std::string kScripts = "script readHp zv_readHp\n";
const std::string kLibrary =
    " entry zv_lib\n  exit.i\n readHp_body:\n  call.i @@This@@ 0\n  push.v member.hp\n  ret.v\n end\n"
    " entry zv_readHp shares zv_lib at readHp_body args 0\n";
const std::string kReadHp = "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\n";

// oC's create event makes an oV, keeps it in two globals, gives it a variable and a function, then
// destroys it through with; the room deletes it at the end of the pass. In the next steps every
// path reaches the deleted instance through the reference; then the references go and the game
// ends.
TEST_F(InstanceReference, ADestroyedInstanceStaysSafeToUseThroughItsReferences) {
    const std::string create =
        SetGlobal("t", Int(0)) + SetGlobal("v", Call("instance_create", {Int(40), Int(50), Int(1)})) +
        SetGlobal("w", G("v")) + SetMember(G("v"), "hp", Int(10)) + SetMember(G("v"), "f", kReadHp) +
        With(G("v"), "kill", Drop(Call("instance_destroy"))) +
        // Destroyed but not yet removed: with skips it already, as with its id.
        With(G("v"), "again", Show(Str("with body ran")));
    const std::string step =
        Increment("t") +
        When("t", 1, "uses",
             Show(Member(G("v"), "hp")) + Show(Member(G("v"), "x")) + SetMember(G("v"), "hp", Int(99)) +
                 Show(Member(G("v"), "hp")) + SetMember(G("v"), "x", Int(7)) + Show(Member(G("v"), "x")) +
                 With(G("v"), "body", Show(Str("with body ran"))) + Show(Call("instance_exists", {G("v")})) +
                 Show(Seq(G("v"), G("w"))) + Show(Call("typeof", {G("v")})) + Show(CallMember(G("v"), "f")) +
                 Show(Call("instance_number", {Int(1)}))) +
        // A collection with the instance still referred to, then one after the last reference went.
        When("t", 2, "drop", Show(Member(G("w"), "hp")) + SetGlobal("v", Int(0))) +
        When("t", 3, "last", Show(Member(G("w"), "hp")) + Drop(Call("game_end")));
    const std::string objects = " object oC\n" + Event("create", create) + Event("step", step) + " end\n object oV\n end\n";
    const std::string text = ObjectModePackage(kScripts, kLibrary, objects, "r0") +
                             "ROOM\n room r0 speed 60\n  instance 0 0 oC\n end\nend\n";
    const RunResult r = RunWindowed(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{
                                            "10", "40",        // its variables read as they were
                                            "99", "40",        // a user variable takes the write; x does not
                                            "0",               // the value names the deleted instance
                                            "1", "object", "99",
                                            "0",               // no oV left in the room
                                            "99", "99",        // kept while a reference remains
                                        }))
        << r.Describe();
}

// The room's end deletes its non-persistent instances; a global keeps one into the next room.
TEST_F(InstanceReference, AnInstanceLeftBehindByTheRoomStaysSafeToUse) {
    const std::string create = SetGlobal("v", Call("instance_create", {Int(3), Int(4), Int(1)})) +
                               SetMember(G("v"), "hp", Int(5)) + Drop(Call("room_goto_next"));
    const std::string next = Show(Member(G("v"), "hp")) + Show(Member(G("v"), "x")) +
                             Show(Call("instance_exists", {G("v")})) + With(G("v"), "body", Show(Str("with body ran"))) +
                             Drop(Call("game_end"));
    const std::string objects = " object oC\n" + Event("create", create) + " end\n object oV\n end\n object oN\n" +
                                Event("create", next) + " end\n";
    const std::string text = ObjectModePackage(kScripts, kLibrary, objects, "r0 r1") +
                             "ROOM\n room r0 speed 60\n  instance 0 0 oC\n end\n room r1 speed 60\n"
                             "  instance 0 0 oN\n end\nend\n";
    const RunResult r = RunWindowed(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // Its variables read as they were; the value names an instance the room deleted.
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"5", "3", "0"})) << r.Describe();
}

}  // namespace
