// Games with extension packages, run by the real runner with the test library (tests/extlib)
// copied beside the package as "zvtestext.so": the packages name it "zvtestext.dll". The library
// appends one line per entry point that runs to the file ZVEXT_LOG names.
#include <filesystem>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

class ExtensionGame : public E2ETest {
protected:
    void SetUp() override {
        E2ETest::SetUp();
        fs::copy_file(CORVANE_TEST_EXTENSION, dir() / "zvtestext.so");
    }

    // A game of one room r0. The EXTN block comes before FUNC: the runner finds extension
    // functions by name while it reads FUNC.
    static std::string Game(const std::string& extn, const std::string& code, const std::string& objects,
                            const std::string& room, const std::string& scripts = "") {
        return "GEN8\n name \"ExtGame\"\n rooms r0\nend\nOPTN\nend\nSTRG\nend\nVARI\n var async_load builtin\nend\n"
               "EXTN\n" +
               extn + "end\nSCPT\n" + scripts + "end\nFUNC\nend\nCODE\n" + code + "end\nGLOB\nend\nOBJT\n" + objects +
               "end\nROOM\n room r0 speed 60\n" + room + " end\nend\n";
    }

    std::vector<std::string> Env() const { return {"ZVEXT_LOG=" + (dir() / "calls.txt").string()}; }
    RunResult RunHeadless(const fs::path& package) {
        RunOptions options;
        options.env = Env();
        return RunRaw({"-game", package.string(), "-headless", "-output", (dir() / "out.txt").string()}, options);
    }
    std::string Calls() const { return Harness_ReadFile(dir() / "calls.txt"); }
};

// The initialization function runs before the first room: the room's creation code reads the
// mark it set. Id 0 is an ordinary extension id; external_define and external_call reach the
// same library, a text result copied before the library's buffer is reused.
TEST_F(ExtensionGame, InitializationRunsBeforeTheFirstRoomAndCallsReachTheLibrary) {
    const std::string extn = R"(    package Marks
    file zvtestext.dll init ext_init final ext_final
    function ext_add id 0 external zvext_add args 0 0
    function ext_init id 1 external zvext_init
    function ext_final id 2 external zvext_final
    function ext_mark id 3 external zvext_mark
)";
    const std::string defineAdd =
        Call("external_define", {Str("zvtestext.dll"), Str("zvext_add"), Int(0), Int(0), Int(2), Int(0), Int(0)});
    const std::string defineRepeat =
        Call("external_define", {Str("zvtestext.dll"), Str("zvext_repeat"), Int(0), Int(1), Int(2), Int(1), Int(0)});
    const std::string creation =
        Show(Call("ext_mark")) + Show(Call("ext_add", {Num(2), Num(5)})) + SetGlobal("add", defineAdd) +
        SetGlobal("repeat", defineRepeat) + Show(Call("external_call", {Global("add"), Num(3), Num(4)})) +
        SetGlobal("text", Call("external_call", {Global("repeat"), Str("ab"), Num(3)})) +
        Drop(Call("external_call", {Global("repeat"), Str("zz"), Num(1)})) + Show(Global("text"));
    const RunResult r = RunHeadless(WritePackage(Game(extn, "", "", "  code\n" + creation + "exit.i\n  end\n")));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"42", "7", "7", "ababab"})) << r.Describe();
    EXPECT_EQ(Calls(), "init\nmark\nadd 2 5\nadd 3 4\nrepeat ab 3\nrepeat zz 1\n");
}

// The finalization function runs at the game's end (a step calls game_end: a headless run stops
// after the creation code). A thread of the library posts an asynchronous event with a map it
// made and filled through the callbacks; the event brings that map as async_load.
TEST_F(ExtensionGame, ALibraryThreadPostsAnEventAndFinalizationRunsAtTheEnd) {
    const std::string extn = R"(    package Posting
    file zvtestext.dll init ext_init final ext_final
    function ext_register id 1 external RegisterCallbacks
    function ext_init id 2 external zvext_init
    function ext_final id 3 external zvext_final
    function ext_post id 4 external zvext_post args 0 0
)";
    const auto value = [](const char* key) { return Call("ds_map_find_value", {"pushbltn.v async_load\n", Str(key)}); };
    const std::string objects =
        " object oMain\n" + Event("create", SetGlobal("steps", Int(0)) + Drop(Call("ext_post", {Int(-1), Int(70)}))) +
        // Bounds the run should the event never come.
        Event("step", Increment("steps") + When("steps", 600, "late", Show(Str("no event")) + Drop(Call("game_end")))) +
        Event("other 70", Show(value("origin")) + Show(value("status")) + Show(value("value")) +
                              Drop(Call("game_end"))) +
        " end\n";
    const RunResult r = RunWindowed(WritePackage(Game(extn, "", objects, "  instance 0 0 oMain\n")), {}, Env());
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"thread", "posted", "42"})) << r.Describe();
    EXPECT_EQ(Calls(), "register 4\ninit\npost\nfinal\n");
}

// A finalization name that names nothing ends the game end there, as a failure.
TEST_F(ExtensionGame, AMissingFinalizationFunctionFailsTheEnd) {
    const std::string extn = "    package P\n    file zvtestext.dll final ext_gone\n"
                             "    function ext_mark id 1 external zvext_mark\n";
    const std::string objects = " object oMain\n" + Event("step", Drop(Call("game_end"))) + " end\n";
    const RunResult r = RunWindowed(WritePackage(Game(extn, "", objects, "  instance 0 0 oMain\n")), {}, Env());
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    EXPECT_EQ(r.stderrText.find("Sanitizer"), std::string::npos) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines),
              (std::vector<std::string>{"ERROR!!! :: Could not locate finalization function ext_gone"}))
        << r.Describe();
}

// Which function a file's initialization name runs: a script before an extension function of
// the same name, only functions of the file's own package, once per file that names it. A name
// that is none of these stops the game before its first room.
TEST_F(ExtensionGame, InitializationNamesFindScriptsThenTheirOwnPackage) {
    const std::string mark = "  code\n" + Show(Call("ext_mark")) + "exit.i\n  end\n";
    const struct Case {
        const char* label;
        std::string extn;
        std::vector<std::string> lines;
        const char* calls;
        int exitCode;
    } cases[] = {
        {"a script of that name runs instead",
         "    package P\n    file zvtestext.dll init setup\n    function setup id 1 external zvext_init\n"
         "    function ext_mark id 2 external zvext_mark\n",
         {"script setup", "0"}, "mark\n", 0},
        {"two files naming one function run it twice",
         "    package P\n    file zvtestext.dll init ext_init\n    function ext_init id 1 external zvext_init\n"
         "    function ext_mark id 2 external zvext_mark\n    file other.dll kind 4 init ext_init\n",
         {"42"}, "init\ninit\nmark\n", 0},
        {"another package's function is not found",
         "    package P\n    file zvtestext.dll\n    function ext_init id 1 external zvext_init\n"
         "    function ext_mark id 2 external zvext_mark\n    package Q\n    file other.dll kind 4 init ext_init\n",
         {"ERROR!!! :: Could not locate initialization function ext_init"}, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(dir() / "calls.txt");
        fs::remove(dir() / "out.txt");
        // The script "setup" prints a line; the room's creation code prints the extension's mark.
        const std::string script = " entry setup_code\n" + Show(Str("script setup")) + "exit.i\n end\n";
        const RunResult r =
            RunHeadless(WritePackage(Game(c.extn, script, "", mark, "    script setup setup_code\n")));
        EXPECT_TRUE(r.ExitedWith(c.exitCode)) << r.Describe();
        // The sanitizers also exit with 1: the refused start must not hide one of their reports.
        EXPECT_EQ(r.stderrText.find("Sanitizer"), std::string::npos) << r.Describe();
        EXPECT_EQ(r.outputLines, c.lines) << r.Describe();
        EXPECT_EQ(Calls(), c.calls);
    }
}

}  // namespace
