// Variables a game makes by name while it runs (variable_instance_set, variable_global_set) in a
// saved game that another process of the package loads. Two processes are the point: within one,
// every name keeps the slot it was given, so only a fresh process shows whether the saved game
// carries what it needs to put each value back under its name.
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;
using RunTimeNames = E2ETest;

std::string IfElse(const std::string& test, const std::string& label, const std::string& then,
                   const std::string& otherwise) {
    return test + "pushi.e 1\nset.i.v eq\nbf " + label + "_else\n" + then + "b " + label + "_end\n" + label +
           "_else:\n" + otherwise + label + "_end:\n";
}

// The room's one instance (its id is the same in both processes: the load brings it back).
const std::string kMe = Int(100001);

std::string SetOn(const std::string& name, int value) {
    return Drop(Call("variable_instance_set", {kMe, Str(name), Int(value)}));
}
std::string SetGlobalNamed(const std::string& name, int value) {
    return Drop(Call("variable_global_set", {Str(name), Int(value)}));
}

// The first process makes gold on its instance and gx on the global object, saves and ends. The
// second makes other names first, in another order (so gold's and gx's slots there hold them),
// and loads; its next step reads every name back.
std::string Game(bool objectMode) {
    const std::string first = SetOn("gold", 50) + SetGlobalNamed("gx", 7) + Drop(Call("game_save", {Str("n.sav")})) +
                              Drop(Call("game_end"));
    const std::string second = SetGlobalNamed("mine", 1) + SetOn("zz", 2) + SetOn("yy", 3) + SetGlobalNamed("other", 4) +
                               Drop(Call("game_load", {Str("n.sav")}));
    const std::string create = IfElse(Call("file_exists", {Str("n.sav")}), "proc", second, first);
    const std::string read = Show(Call("variable_instance_get", {kMe, Str("gold")})) +
                             Show(Call("variable_global_get", {Str("gx")})) +
                             Show(Call("variable_instance_get", {kMe, Str("zz")})) +
                             Show(Call("variable_global_get", {Str("mine")})) + Drop(Call("game_end"));
    MiniPackage package("Names");
    package.Rooms("r0");
    if (objectMode) package.Header("flags 0x8000");
    return package.Text() + "OBJT\n object oP\n" + Event("create", create) + Event("step", read) +
           " end\nend\nROOM\n room r0\n  instance 0 0 oP\n end\nend\n";
}

TEST_F(RunTimeNames, ANewProcessGivesEachSavedValueBackToItsName) {
    for (const bool objectMode : {false, true}) {
        SCOPED_TRACE(objectMode ? "object mode" : "legacy");
        const auto package = WritePackage(Game(objectMode), objectMode ? "object.win" : "legacy.win");
        const auto [saving, loading] = RunSavingThenLoading(package, 20000);
        ASSERT_TRUE(saving.ExitedWith(0)) << saving.Describe();
        ASSERT_TRUE(loading.ExitedWith(0)) << loading.Describe();
        // gold and gx as saved. The instance is the saved one, without the zz its predecessor had;
        // a global the second process made, which the saved game does not name, keeps its value.
        EXPECT_EQ(loading.outputLines, (std::vector<std::string>{"50", "7", "undefined", "1"})) << loading.Describe();
        for (const std::string& line : loading.debugLines) EXPECT_EQ(line.find("mismatch"), std::string::npos) << line;
    }
}

}  // namespace
