// corvane-pack from the command line: the mistakes it refuses or warns about, with the file and
// line, and its exit codes.
#include <fstream>

#include "Harness.h"

namespace fs = std::filesystem;

namespace {

// A header, the string and variable chunks, and a room whose creation code is given.
std::string Game(const std::string& code, const std::string& tail = "") {
    return "GEN8\n name \"P\"\n rooms r0\nend\nSTRG\nend\nVARI\nend\nSCPT\n script scr_hello\nend\nFUNC\nend\n"
           "CODE\n entry scr_hello\n  exit.i\n end\nend\n"
           "ROOM\n room r0\n  code\n" +
           code + "\n   exit.i\n  end\n end\nend\n" + tail;
}

class PackTool : public E2ETest {
protected:
    RunResult Pack(const std::string& text, const std::vector<std::string>& extra = {}) {
        const fs::path in = dir() / "in.cvp";
        std::ofstream(in, std::ios::binary) << text;
        std::vector<std::string> args{in.string(), (dir() / "out.win").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        RunOptions options;
        options.workDir = dir();
        return Harness_Run(CORVANE_PACK_BINARY, args, options);
    }
};

// One texture whose bytes the pack tool does not look into.
const std::string kOneTexture = "TXTR\n texture 0\n  hex 00\nend\n";

struct BadInput {
    const char* label;
    std::string text;
    int exitCode;
    const char* message;  // expected on standard error, after "corvane-pack: <dir>/in.cvp"
};

TEST_F(PackTool, RefusesOrWarnsAboutAuthoringMistakesWithTheLine) {
    const BadInput cases[] = {
        {"empty input", "", 1, ": nothing to pack: no GEN8 header"},
        {"only comments", "; nothing here\n", 1, ": nothing to pack: no GEN8 header"},
        {"object defined twice",
         Game("", "OBJT\n object oMover\n end\n object oWall\n end\n object oMover\n end\nend\n"), 1,
         ":32: object 'oMover' is defined twice (first at line 28)"},
        {"code entry defined twice",
         "GEN8\nend\nCODE\n entry a\n  exit.i\n end\n entry a\n  exit.i\n end\nend\n", 1,
         ":7: code entry 'a' is defined twice (first at line 4)"},
        {"script defined twice", "GEN8\nend\nCODE\n entry a\n  exit.i\n end\nend\nSCPT\n script s a\n script s a\nend\n", 1,
         ":10: script 's' is defined twice (first at line 9)"},
        {"FUNC before SCPT with a script called",
         "GEN8\n rooms r0\nend\nSTRG\nend\nVARI\nend\nFUNC\nend\nCODE\n entry scr_a\n  exit.i\n end\n"
         " entry main\n  call.i scr_a 0\n  popz.v\n  exit.i\n end\nend\nSCPT\n script scr_a\nend\n"
         "ROOM\n room r0\n  code main\n end\nend\n",
         1,
         ":8: the FUNC block comes before SCPT, so the runner cannot find script 'scr_a' that the code calls: "
         "move the SCPT block above the FUNC block"},
        {"unknown call.i name", Game("   call.i shwo_debug_message 0\n   popz.v"), 0,
         ":22: warning: 'shwo_debug_message' is neither a script nor a built-in function"},
        // What the runner would get wrong without a word.
        {"sprite without a bbox", Game("", kOneTexture + "SPRT\n sprite sBox size 16 8 frames 1\nend\n"), 0,
         ":32: warning: sprite 'sBox' has no bbox, so its collision box is the whole 16 x 8 frame (bbox 0 0 15 7): "
         "give 'bbox LEFT TOP RIGHT BOTTOM' for another"},
        {"bbox outside the frame", Game("", kOneTexture + "SPRT\n sprite sBox size 16 8 bbox 0 0 15 8 frames 1\nend\n"), 1,
         ":32: sprite 'sBox': bbox 0 0 15 8 lies outside its 16 x 8 frame: the box runs from 0 0 to 15 7 at most"},
        {"a second file of one name beside the package", "beside font.dat /dev/null\nbeside font.dat /dev/null\n" + Game(""), 1,
         ":2: a second file 'font.dat' beside the package (first at line 1): give each file its own name"},
        {"built-in called with another argument count", Game("   push.i 1\n   conv.i.v\n   push.i 2\n   conv.i.v\n"
                                                                "   call.i string 2\n   popz.v"),
         1, ":26: 'string' takes 1 argument, not 2: corvane-pack --builtins lists every built-in with its count"},
        {"pushenv of a variable", Game("   push.v self.target\n   pushenv done\n   popenv leave\n  done:"), 1,
         ":23: pushenv takes its target as a number, but the instruction before it leaves a variable: "
         "convert it with conv.v.i, or write 'pushenv object LABEL'"},
        {"object sprite out of range",
         Game("", kOneTexture + "SPRT\n sprite s size 8 8 bbox 0 0 7 7 frames 1\nend\nOBJT\n object o\n  sprite 5\n end\nend\n"), 1,
         ":36: object 'o': sprite 5 is out of range: there is 1 sprite (-1 for none)"},
        {"page on a missing texture", Game("", "TPAG\n page 0 0 8 8 0 0 8 8 8 8 7\nend\n" + kOneTexture), 1,
         ":28: page on texture 7 is out of range: there is 1 texture"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.label);
        const RunResult r = Pack(c.text);
        EXPECT_TRUE(r.ExitedWith(c.exitCode)) << r.Describe();
        EXPECT_NE(r.stderrText.find("corvane-pack: " + (dir() / "in.cvp").string() + c.message), std::string::npos)
            << r.stderrText;
        EXPECT_EQ(fs::exists(dir() / "out.win"), c.exitCode == 0);
        fs::remove(dir() / "out.win");
    }
}

TEST_F(PackTool, FilesBesideThePackageAreWrittenThereAndPathsAreReadBesideTheText) {
    // Run from another folder: relative paths in the text name files beside the text. Writing the
    // files beside the package is the command-line tool's own work, which the writer leaves to it.
    std::ofstream(dir() / "font.src", std::ios::binary) << "FONT BYTES";
    std::ofstream(dir() / "in.cvp", std::ios::binary)
        << "beside font.dat font.src\nAUDIOGROUP 1\n tone 440 0.01 8000 1 8\nend\n" + Game("");
    fs::create_directory(dir() / "elsewhere");
    RunOptions options;
    options.workDir = dir() / "elsewhere";
    const RunResult r = Harness_Run(CORVANE_PACK_BINARY, {(dir() / "in.cvp").string(), (dir() / "out.win").string()}, options);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(Harness_ReadFile(dir() / "font.dat"), "FONT BYTES");
    EXPECT_TRUE(fs::exists(dir() / "audiogroup1.dat"));
}

TEST_F(PackTool, KnownNamesByteOrderMarkAndEveryKindApartPackCleanly) {
    // A sprite-like name shared between kinds is fine; built-ins and scripts are known names.
    const std::string text = "\xEF\xBB\xBF" + Game("   call.i scr_hello 0\n   popz.v\n   push.s \"hi\"\n   conv.s.v\n"
                                                   "   call.i show_debug_message 1\n   popz.v",
                                                   "OBJT\n object r0\n end\nend\n");
    const RunResult r = Pack(text);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.stderrText, "");
    EXPECT_TRUE(fs::exists(dir() / "out.win"));
}

TEST_F(PackTool, HelpBuiltinsAndDirectories) {
    RunOptions options;
    options.workDir = dir();
    const RunResult help = Harness_Run(CORVANE_PACK_BINARY, {"--help"}, options);
    EXPECT_TRUE(help.ExitedWith(0));
    EXPECT_EQ(help.stdoutText.rfind("usage: corvane-pack", 0), 0u) << help.stdoutText;

    const RunResult noArgs = Harness_Run(CORVANE_PACK_BINARY, {}, options);
    EXPECT_TRUE(noArgs.ExitedWith(2));
    EXPECT_NE(noArgs.stderrText.find("usage:"), std::string::npos);

    const RunResult list = Harness_Run(CORVANE_PACK_BINARY, {"--builtins"}, options);
    EXPECT_TRUE(list.ExitedWith(0));
    EXPECT_NE(list.stdoutText.find("\nshow_debug_message 1\n"), std::string::npos);
    EXPECT_NE(list.stdoutText.find("\nds_map_create 0\n"), std::string::npos);

    const RunResult folder = Harness_Run(CORVANE_PACK_BINARY, {dir().string(), (dir() / "o.win").string()}, options);
    EXPECT_TRUE(folder.ExitedWith(1));
    EXPECT_NE(folder.stderrText.find(": is a directory"), std::string::npos) << folder.stderrText;
}

// The worked example of the README, taken from the README itself so the two cannot drift apart.
std::string ReadmeExample() {
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/README.md");
    std::string line, text;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside) {
            inside = line.find("Save this as `first.cvp`:") != std::string::npos;
            continue;
        }
        if (line.empty()) {
            text += "\n";
            continue;
        }
        if (line.rfind("    ", 0) != 0) break;  // the first unindented line ends the block
        text += line.substr(4) + "\n";
    }
    return text;
}

TEST_F(PackTool, TheReadmeFirstGamePacksAndRunsToItsEnd) {
    const std::string text = ReadmeExample();
    ASSERT_NE(text.find("GEN8"), std::string::npos) << "the example was not found in README.md";
    const RunResult packed = Pack(text);
    ASSERT_TRUE(packed.ExitedWith(0)) << packed.Describe();
    EXPECT_EQ(packed.stderrText, "");
    const RunResult run = RunWindowed(dir() / "out.win");
    EXPECT_TRUE(run.ExitedWith(0)) << run.Describe();
    std::vector<std::string> ticks;  // the game's own lines, among the runner's
    for (const std::string& line : run.outputLines)
        if (line.rfind("tick", 0) == 0) ticks.push_back(line);
    EXPECT_EQ(ticks, (std::vector<std::string>{"tick 1", "tick 2", "tick 3"})) << run.Describe();
}

}  // namespace
