// Linking the package's functions and variables, as the real runner does it at start-up.
#include <algorithm>

#include "GameText.h"
#include "Harness.h"

namespace fs = std::filesystem;

namespace {

using CodeLink = E2ETest;

// A loadable game around a code chunk: one room, the scripts given. Scripts come before the
// function chunk, as in the packages the runner is made for: function names resolve to them.
std::string Game(const std::string& code, const std::string& scripts) {
    return game_text::Package("LinkTest", scripts, code, "");
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(CodeLink, AFunctionNoOneDefinesRefusesTheGame) {
    fs::path game = WritePackage(Game(R"(
    entry zv_main
        call.i no_such_function 0
        popz.v
        exit.i
    end
)",
                                      "script main zv_main"));
    RunResult r = RunGame(game);
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    EXPECT_TRUE(Contains(r.outputLines, "ERROR!!! :: Error on load")) << r.Describe();
    EXPECT_TRUE(Contains(r.outputLines, "Unable to find function no_such_function")) << r.Describe();
    EXPECT_FALSE(Contains(r.debugLines, "Run_Start")) << r.Describe();
}

TEST_F(CodeLink, KnownScriptsAndVariablesLinkAndTheGameRuns) {
    fs::path game = WritePackage(Game(R"(
    entry zv_main
        push.v self.hp
        pop.v.v global.score
        call.i helper 0
        popz.v
        pushloc.v i
        exit.i
    end
    entry zv_helper
        exit.i
    end
)",
                                      "script helper zv_helper\nscript main zv_main"));
    RunResult r = RunUntilQuit(game);  // nothing in the game ends it
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    for (const char* line : {"got 1 global variables", "got 1 instance variables", "got 1 local variables", "Run_Start"})
        EXPECT_TRUE(Contains(r.debugLines, line)) << line << "\n" << r.Describe();
    EXPECT_FALSE(Contains(r.outputLines, "ERROR!!! :: Error on load")) << r.Describe();
}

TEST_F(CodeLink, AVariableChainThatLeavesTheCodeRefusesTheGame) {
    std::string text = Game("    entry zv_main\n        exit.i\n    end\n", "");
    text.replace(text.find("VARI\nend\n"), 9, "RAW VARI\n    u32 0 1 0\n    str hp\n    i32 -1 0\n    u32 1 0x10\nend\n");
    fs::path game = WritePackage(text);
    RunResult r = RunGame(game, {}, 20);
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    EXPECT_TRUE(Contains(r.debugLines, "The references to hp in the VARI chunk do not lie in the code")) << r.Describe();
    EXPECT_TRUE(Contains(r.debugLines, "Failed to load the game")) << r.Describe();
}

}  // namespace
