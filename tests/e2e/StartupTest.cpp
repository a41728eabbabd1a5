// Start-up as a log shows it, and packages that must be refused.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "Harness.h"
#include "packwriter/PackageText.h"

namespace fs = std::filesystem;

namespace {

// A package the loader accepts: every chunk start-up reads, one room in the order.
const char kMinimalGame[] = R"(
GEN8
    name "StartTest"
    rooms 0
end
OPTN
end
STRG
end
VARI
end
FUNC
end
CODE
end
SCPT
end
GLOB
end
RAW ROOM
    u32 0
end
)";

using Startup = E2ETest;

// Lines of the debug log from the first that equals `from`, up to and including `to`.
std::vector<std::string> Slice(const std::vector<std::string>& lines, const std::string& from, const std::string& to) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : lines) {
        if (l == from) in = true;
        if (in) out.push_back(l);
        if (in && l == to) break;
    }
    return out;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(Startup, LogsEveryStepInOrderAndRunsUntilQuit) {
    fs::path game = WritePackage(kMinimalGame);
    RunResult r = RunUntilQuit(game, 1500);  // no room code ends the game: quit it
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();

    const std::string saveArea = (saveRoot() / "StartTest").string() + "/";
    const std::string rule(73, '#');
    const std::vector<std::string> expected = {
        "RunnerLoadGame: " + game.string(),
        rule,
        "####!!!!$$$$$$ pwd - " + dir().string() + "/",
        rule,
        "RunnerLoadGame() - " + game.string(),
        "Checking if INIFile " + (dir() / "options.ini").string() + " Exists",
        "!!!!No INI File " + (dir() / "options.ini").string(),
        "Reading File " + game.string(),
        "Loaded File " + game.string() + "(" + std::to_string(fs::file_size(game)) + ")",
        "IFF wad found",
        "Get Resolution",
        "Get Header Information",
        "SavePrePend = " + saveArea,
        "InitCVRFunctions",
        "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS..Sound.."
        "Physics..Gamepad..Buffers..Networking..Shaders..InitPushFunctions...Zarvo..Fini",
        "ID_STRG",
        "VARI_Load()",
        "got 0 global variables",
        "got 2 instance variables",
        "got 0 local variables",
        "Code_Load()",
        "Create Window",
        "Init Graphics",
        "GR_D3D_Init()",
        "Background_InitTextures()",
        "Sprite_InitTextures()",
        "Font_InitTextures()",
        "IO Init",
        "Process Messages",
        "Splash!",
        "Start Frame",
        "Part Create Textures",
        "Debug Init Remote Interface",
        "VM Init",
        "Create Score Form",
        "Create Load Form",
        "Create Error Form",
        "Do The Work",
        "LoadGameData()",
        "initialise everything!",
        "Process Chunk: GEN8   136",
        "Process Chunk: OPTN   64",
        "Process Chunk: STRG   40",
        "Process Chunk: VARI   12",
        "Process Chunk: FUNC   8",
        "Process Chunk: CODE   4",
        "Process Chunk: SCPT   4",
        "Process Chunk: GLOB   4",
        "Process Chunk: ROOM   4",
        "PrepareGame()",
        "Extension_Prepare() ",
        "Code_Constant_Prepare() ",
        "Script_Prepare() ",
        "TimeLine_Prepare() ",
        "Object_Prepare() ",
        "Preparing 0 objects:",
        "Room_Prepare() ",
        "Sound_Prepare() ",
        "InitGraphics() ",
        "Finished PrepareGame() ",
        "Run_Start",
        "Total memory used = ...",  // the game start's report; its figure varies
        "**********************************.",
        "Entering main loop.",
        "**********************************.",
    };
    // The pads' lines at window creation carry addresses; they are left aside here. The pad
    // table's size is on the output console, not here.
    std::vector<std::string> logged = Slice(r.debugLines, expected.front(), "Entering main loop.");
    std::erase_if(logged, [](const std::string& line) { return line.starts_with("GAMEPAD: "); });
    for (std::string& line : logged)
        if (line.starts_with("Total memory used = ")) line = "Total memory used = ...";
    const std::vector<std::string> output = Harness_ReadLines(dir() / "out.txt");
    EXPECT_NE(std::find(output.begin(), output.end(), std::string(kPadTableLine) + "12"), output.end())
        << r.Describe();
    EXPECT_EQ(logged, std::vector<std::string>(expected.begin(), expected.end() - 1))
        << r.Describe();
    ASSERT_GE(r.debugLines.size(), 4u);
    EXPECT_EQ(r.debugLines[2], "*     Zarvo Games Runner v1.0(999)[r32908]    *");
}

TEST_F(Startup, UnknownChunkIsListedAndTheGameDoesNotStart) {
    fs::path game = WritePackage(std::string(kMinimalGame) + "RAW ABCD\n    u32 7\nend\nRAW LANG\n    u32 0\nend\n");
    RunResult r = RunGame(game);
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    EXPECT_TRUE(Contains(r.debugLines, "unknown Chunk ABCD:1145258561")) << r.Describe();
    EXPECT_TRUE(Contains(r.debugLines, "Process Chunk: LANG   4")) << "the walk goes on past the unknown chunk";
    EXPECT_TRUE(Contains(r.debugLines, "Failed to load the game"));
    EXPECT_FALSE(Contains(r.debugLines, "Run_Start"));
}

TEST_F(Startup, ZeroLengthChunkIsListedAndSkipped) {
    fs::path game = WritePackage(std::string(kMinimalGame) + "RAW DAFL\nend\n");
    RunResult r = RunUntilQuit(game, 1000);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_TRUE(Contains(r.debugLines, "Process Chunk: DAFL   0")) << r.Describe();
}

// The package with its chunk of that tag renamed to one the runner passes over (every offset of
// the package stays where it was).
std::vector<uint8_t> WithoutChunk(std::vector<uint8_t> bytes, const char* tag) {
    for (size_t at = 8; at + 8 <= bytes.size();) {
        uint32_t length;
        std::memcpy(&length, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, tag, 4) == 0) std::memcpy(bytes.data() + at, "STAT", 4);
        at += 8 + length;
    }
    return bytes;
}

// Damaged packages: refused with a message, exit code 1 and one standard-error line naming the file
// and the reason, never a crash or a hang.
TEST_F(Startup, DamagedPackagesAreRefused) {
    std::string error;
    const std::vector<uint8_t> good = Pack_FromText(kMinimalGame, &error);
    ASSERT_TRUE(error.empty()) << error;
    const std::string size = std::to_string(good.size());
    const std::string formLength = std::to_string(good.size() - 8);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string reason;  // the standard-error line is "<path>: <reason>"
    };
    std::vector<Case> cases;
    std::vector<uint8_t> notForm = good;
    notForm[0] = 'X';
    cases.push_back({"not a FORM", notForm, "not a game package (no FORM header)"});
    std::vector<uint8_t> longForm = good;
    longForm[4] += 1;
    cases.push_back({"FORM length one too long", longForm,
                     "FORM length " + std::to_string(good.size() - 7) + " does not match the file size " + size +
                         " - 8"});
    cases.push_back({"file cut short", std::vector<uint8_t>(good.begin(), good.end() - 2),
                     "FORM length " + formLength + " does not match the file size " +
                         std::to_string(good.size() - 2) + " - 8"});
    std::vector<uint8_t> pastEnd(good.begin(), good.end() - 2);
    pastEnd[4] -= 2;  // the FORM length agrees; the last chunk (ROOM) does not fit
    cases.push_back({"chunk runs past the end", pastEnd, "chunk ROOM runs past the end of the file"});
    cases.push_back({"only the FORM header", std::vector<uint8_t>(good.begin(), good.begin() + 8),
                     "FORM length " + formLength + " does not match the file size 8 - 8"});
    cases.push_back({"empty file", {}, "not a game package (no FORM header)"});
    const std::string shortHeader = "RAW GEN8\n    u8 1 15\nend\nRAW ROOM\n    u32 0\nend\n";
    cases.push_back({"header body shorter than its fields", Pack_FromText(shortHeader, &error),
                     "chunk GEN8 could not be loaded: damaged: its configuration name is cut short or lies outside "
                     "the package"});
    cases.push_back({"options body too short",
                     Pack_FromText("GEN8\n rooms 0\nend\nSTRG\nend\nRAW OPTN\n    u32 0x80000000\nend\n", &error),
                     "chunk OPTN could not be loaded: damaged: its body is shorter than its layout's fields"});
    std::vector<uint8_t> farName = good;
    const uint32_t outside = 0xFFFFFFF0u;
    std::memcpy(farName.data() + 16 + 40, &outside, 4);  // the game name's offset in the GEN8 body
    cases.push_back({"header string offset outside the file", farName,
                     "chunk GEN8 could not be loaded: damaged: its game name is cut short or lies outside the package"});
    cases.push_back({"no rooms in the room order", Pack_FromText("GEN8\nend\nSTRG\nend\nOPTN\nend\n", &error),
                     "the game has no rooms to run"});
    cases.push_back({"an unknown chunk", Pack_FromText(std::string(kMinimalGame) + "RAW ABCD\n    u32 7\nend\n", &error),
                     "unknown chunk ABCD"});
    // The reason a loader gives reaches standard error, under the chunk that has it.
    const std::string code = "CODE\n entry main\n  push.v self.hp\n  call.i show_debug_message 1\n  popz.v\n  exit.i\n end\nend\n";
    const std::string room = "ROOM\n room r0\n  code main\n end\nend\n";
    cases.push_back({"TXTR before TPAG",
                     Pack_FromText("GEN8\n rooms r0\nend\nSTRG\nend\nTXTR\n texture 0\n  hex 00\nend\n"
                                   "TPAG\n page 0 0 8 8 0 0 8 8 8 8 0\nend\nROOM\n room r0\n end\nend\n",
                                   &error),
                     "chunk TXTR could not be loaded: damaged: it comes before the texture pages (TPAG)"});
    const std::vector<uint8_t> withCode =
        Pack_FromText("GEN8\n rooms r0\nend\nSTRG\nend\nVARI\nend\nFUNC\nend\n" + code + room, &error);
    cases.push_back({"no header chunk", WithoutChunk(withCode, "GEN8"),
                     "no header chunk: a game package holds GEN8 (or GEN7, GENL)"});
    cases.push_back({"no CODE chunk", WithoutChunk(withCode, "CODE"),
                     "chunk VARI could not be loaded: the package has no code (its CODE chunk is missing or empty), "
                     "where the references to hp lie"});
    // Code that calls a function, or names a variable, in a package without the chunk that links
    // those names: its references would run as indices of other built-ins and variables.
    const std::string named =
        "GEN8\n name \"StartTest\"\n rooms r0\nend\nOPTN\nend\nSTRG\nend\nVARI\nend\nFUNC\nend\n"
        "CODE\n entry go\n  pushi.e 1\n  pop.v.i global.g\n  push.s \"x\"\n  conv.s.v\n"
        "  call.i show_debug_message 1\n  popz.v\n  exit.i\n end\nend\n"
        "ROOM\n room r0\n  code go\n end\nend\n";
    const std::vector<uint8_t> linked = Pack_FromText(named, &error);
    cases.push_back({"code calls functions, no FUNC", WithoutChunk(linked, "FUNC"),
                     "the code calls functions but the package has no FUNC chunk"});
    cases.push_back({"code names variables, no VARI", WithoutChunk(linked, "VARI"),
                     "the code names variables but the package has no VARI chunk"});
    ASSERT_TRUE(error.empty()) << error;

    for (const Case& c : cases) {
        fs::path game = dir() / "damaged.win";
        std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    static_cast<std::streamsize>(c.bytes.size()));
        fs::remove(dir() / "debug.txt");
        RunResult r = RunGame(game, {}, 20);
        EXPECT_TRUE(r.ExitedWith(1)) << c.what << "\n" << r.Describe();
        EXPECT_TRUE(Contains(r.debugLines, "Failed to load the game")) << c.what << "\n" << r.Describe();
        EXPECT_EQ(r.stderrText, game.string() + ": " + c.reason + "\n") << c.what;
    }
}

TEST_F(Startup, OptionsIniBesideThePackageIsRead) {
    fs::path game = WritePackage(kMinimalGame);
    std::ofstream(dir() / "options.ini") << "[DEFAULT]\ndebugIP=10.1.2.3:6510\n";
    RunResult r = RunUntilQuit(game, 1000);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_TRUE(Contains(r.debugLines, "Checking if INIFile " + (dir() / "options.ini").string() + " Exists"));
    EXPECT_TRUE(Contains(r.debugLines, "debugIP=10.1.2.3 Port=6510")) << r.Describe();
}

TEST_F(Startup, DebugSymbolFileBesideThePackageIsIndexed) {
    const std::string text = std::string(kMinimalGame) + "DEBUG\n    chunks DBGI SCPT INST\nend\n";
    fs::path game = WritePackage(text, "name.win");
    std::string error;
    std::vector<uint8_t> debug;
    ASSERT_TRUE(Pack_DebugFromText(text, &debug, &error)) << error;
    ASSERT_TRUE(Pack_WriteFile((dir() / "name.zvdebug").string(), debug, &error)) << error;
    RunResult r = RunGame(game, {}, 5);
    EXPECT_TRUE(Contains(r.debugLines, "Process Chunk: DBGI   4")) << r.Describe();
    EXPECT_TRUE(Contains(r.debugLines, "Process Chunk: SCPT   4")) << r.Describe();
    EXPECT_TRUE(Contains(r.debugLines, "Process Chunk: INST   4")) << r.Describe();
}

}  // namespace

namespace {

TEST_F(Startup, ExitGameRunsInASecondPassOfTheRestartLoop) {
    fs::path first = dir() / "first.win";
    std::ofstream(first, std::ios::binary) << "not a package";
    fs::path second = WritePackage(kMinimalGame, "second.win");
    RunOptions options;
    options.signalAfterMs = 1000;
    options.signalAfterFile = dir() / "debug.txt";
    options.signalAfterText = "Entering main loop.";
    RunResult r = RunRaw({"-game", first.string(), "-exit", second.string(), "-headless", "-debugoutput",
                          (dir() / "debug.txt").string()},
                         options);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_TRUE(Contains(r.debugLines, "RunnerLoadGame: " + first.string())) << r.Describe();
    EXPECT_TRUE(Contains(r.debugLines, "RunnerLoadGame: " + second.string())) << r.Describe();
    EXPECT_TRUE(Contains(r.debugLines, "Entering main loop.")) << r.Describe();
}

}  // namespace
