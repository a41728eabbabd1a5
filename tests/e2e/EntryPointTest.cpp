// The process life: the "@" file mover, the restart and main loops, exit codes, what a failed start
// says, the temp folder on every way out, and stopping by signal.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "GameText.h"
#include "Harness.h"
#include "ImageFixtures.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }

using EntryPoint = E2ETest;

// A game whose one room runs body as its creation code: a headless run ends right after it.
std::string RoomCodeGame(const std::string& body) {
    return "GEN8\n    name \"T\"\n    rooms rMain\nend\nSTRG\nend\nVARI\nend\nSCPT\nend\nFUNC\nend\nCODE\nend\n"
           "ROOM\n    room rMain\n        code\n" + body + "            exit.i\n        end\n    end\nend\n";
}

TEST_F(EntryPoint, MovesAtNamedFilesIntoFoldersOnce) {
    Touch(dir() / "levels@one@map", "map data");
    Touch(dir() / "plain.txt");
    Touch(dir() / "locked@file");
    chmod((dir() / "locked@file").c_str(), 0444);
    Touch(dir() / ".hidden@file");
    // Names whose folders would lead out of the game folder: the root, the folder above, a link.
    Touch(dir() / "@rooted");
    Touch(dir() / "..@escaped");
    fs::create_directories(dir() / "real");
    fs::create_directory_symlink("real", dir() / "linked");
    Touch(dir() / "linked@file");
    // A file already at the target is never replaced: the flat one stays beside it.
    fs::create_directories(dir() / "saves");
    Touch(dir() / "saves" / "slot1", "player's save");
    Touch(dir() / "saves@slot1", "delivered");

    RunResult r = RunRaw({"-headless", "-game", "missing.win"});
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();

    EXPECT_EQ(Harness_ReadFile(dir() / "levels" / "one" / "map"), "map data");
    EXPECT_FALSE(fs::exists(dir() / "levels@one@map"));
    EXPECT_TRUE(fs::exists(dir() / "plain.txt"));
    EXPECT_TRUE(fs::exists(dir() / "locked@file"));   // read-only files stay
    EXPECT_TRUE(fs::exists(dir() / ".hidden@file"));  // hidden files stay
    for (const char* stays : {"@rooted", "..@escaped", "linked@file"}) EXPECT_TRUE(fs::exists(dir() / stays)) << stays;
    EXPECT_FALSE(fs::exists(dir().parent_path() / "escaped"));
    EXPECT_FALSE(fs::exists(dir() / "real" / "file"));
    EXPECT_EQ(Harness_ReadFile(dir() / "saves" / "slot1"), "player's save");
    EXPECT_EQ(Harness_ReadFile(dir() / "saves@slot1"), "delivered");
}

TEST_F(EntryPoint, AtNamedFilesOutsideTheGameFolderStayWhereTheyAre) {
    Touch(dir() / "icon@2x.png", "picture");
    fs::create_directories(dir() / "game");
    RunResult r = RunRaw({"-headless", "-game", (dir() / "game" / "missing.win").string()});
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    EXPECT_EQ(Harness_ReadFile(dir() / "icon@2x.png"), "picture");
    EXPECT_FALSE(fs::exists(dir() / "icon"));
}

TEST_F(EntryPoint, MissingGameExitsWithOne) {
    RunResult r = RunRaw({"-headless", "-game", "nothing-here.win", "-output", (dir() / "out.txt").string()});
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    ASSERT_FALSE(r.outputLines.empty()) << r.Describe();
    EXPECT_EQ(r.outputLines[0].rfind("FAILED to load File ", 0), 0u) << r.Describe();
    EXPECT_EQ(r.stdoutText, "");  // headless: silent standard output
}

// A headless run ends after the creation code as any game ends: a text file the code left open
// is written out and the open INI document saved, with exit code 0.
TEST_F(EntryPoint, HeadlessEndKeepsWhatTheCreationCodeLeftOpen) {
    using namespace game_text;
    const std::string body = Drop(Call("file_text_write_string",
                                       {Call("file_text_open_write", {Str("kept.txt")}), Str("kept line")})) +
                             Drop(Call("ini_open", {Str("kept.ini")})) +
                             Drop(Call("ini_write_string", {Str("s"), Str("k"), Str("v")}));
    const RunResult r = RunGame(WritePackage(RoomCodeGame(body)));
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(Harness_ReadFile(saveRoot() / "T" / "kept.txt"), "kept line") << r.Describe();
    EXPECT_EQ(Harness_ReadFile(saveRoot() / "T" / "kept.ini"), "[s]\r\nk=\"v\"\r\n") << r.Describe();
}

TEST_F(EntryPoint, NoGameAndHeadlessExitsWithOne) {
    // A copy of the runner with no data.win beside it.
    fs::create_directories(dir() / "bin");
    fs::copy_file(CORVANE_BINARY, dir() / "bin" / "corvane");
    RunOptions options;
    options.workDir = dir();
    options.env = {"XDG_DATA_HOME=" + saveRoot().string(), "TMPDIR=" + (dir() / "tmp").string()};
    RunResult r = Harness_Run((dir() / "bin" / "corvane").string(), {"-headless"}, options);
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    EXPECT_EQ(r.stderrText, "no game file: data.win not found beside " + (dir() / "bin" / "corvane").string() +
                                "; pass -game FILE\n");
}

// With no game file and a display, the player picks the game in the open-file dialog; a cancelled
// dialog ends the run as a headless one does.
TEST_F(EntryPoint, NoGameAsksForOneInTheOpenDialog) {
    using namespace game_text;
    const fs::path game = WritePackage(RoomCodeGame(Show(Str("picked")) + Drop(Call("game_end"))));
    const fs::path script = dir() / "answers.txt";
    for (const bool pick : {true, false}) {
        std::ofstream(script) << (pick ? "ok " + game.string() : std::string("cancel")) << "\n";
        fs::remove(dir() / "out.txt");
        RunOptions options;
        options.env = {"SDL_VIDEODRIVER=offscreen", "CORVANE_DIALOG_SCRIPT=" + script.string()};
        const RunResult r = RunLoneRunner({"-noaudio", "-output", (dir() / "out.txt").string()}, options);
        EXPECT_TRUE(r.ExitedWith(pick ? 0 : 1)) << r.Describe();
        const auto shows = [&r](const char* line) {
            return std::find(r.outputLines.begin(), r.outputLines.end(), line) != r.outputLines.end();
        };
        EXPECT_TRUE(shows("dialog: open \"\" \"\"")) << r.Describe();
        EXPECT_EQ(shows("picked"), pick) << r.Describe();
    }
}

// A start that fails on the file itself says so in one standard-error line, headless or not.
TEST_F(EntryPoint, UnusableGameFileIsNamedOnStandardError) {
    fs::create_directories(dir() / "folder.win");
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"-headless", "-game", "nothing-here.win"}, (dir() / "nothing-here.win").string() + ": no such file"},
        {{"-headless", "-game", "folder.win"}, (dir() / "folder.win").string() + ": is a directory"},
        {{"-headless", "-game"}, "no game file: -game was given no file name; pass -game FILE"},
        {{"-game", "nothing-here.win"}, (dir() / "nothing-here.win").string() + ": no such file"},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.env = {"SDL_VIDEODRIVER=offscreen"};
        RunResult r = RunRaw(c.args, options);
        EXPECT_TRUE(r.ExitedWith(1)) << c.line << "\n" << r.Describe();
        EXPECT_EQ(r.stderrText, c.line + "\n") << r.Describe();
    }
}

// A game whose global initialisation prints "stuck", then loops for ever.
std::string StuckGame() {
    using namespace game_text;
    return Package("Stuck", "", std::string("    entry ") + kGlobalInitEntry + "\n" + Show(Str("stuck")) +
                                    "    top:\n        pushi.e 1\n        popz.i\n        b top\n    end\n",
                   kGlobalInitEntry);
}

// Every argument reaches the game whole, as one parameter: a mistyped option (with no message), a
// double quote, a space.
TEST_F(EntryPoint, EveryArgumentIsOneParameterAndUnknownOptionsAreSilent) {
    using namespace game_text;
    const std::vector<std::string> args = {"-heedless", "x\"y", "-headless", "--game", "a b", "\"q"};
    std::string body = Show(Call("parameter_count"));
    for (int i = 1; i <= 9; ++i) body += Show(Call("parameter_string", {Int(i)}));
    fs::path game = WritePackage(RoomCodeGame(body));
    std::vector<std::string> argv = {"-game", game.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"-output", (dir() / "out.txt").string()});
    RunResult r = RunRaw(argv);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.stderrText, "");
    std::vector<std::string> expected = {"11", "-game", game.string()};
    expected.insert(expected.end(), args.begin(), args.end());
    expected.push_back("-output");
    EXPECT_EQ(r.outputLines, expected) << r.Describe();
}

// Every way out that runs our code removes the private temp folder.
TEST_F(EntryPoint, TempFolderIsRemovedOnEveryWayOut) {
    using namespace game_text;
    struct Case {
        const char* what;
        std::string package;  // empty: no package is written
        bool untilQuit;       // SIGTERM once the main loop runs, else a plain headless run
        int exitCode;
    };
    const Case cases[] = {
        {"normal end", GlobalInitGame("T", ""), true, 0},
        {"headless end", RoomCodeGame(""), false, 0},
        {"missing game", "", false, 1},
        {"damaged package", "not a package", false, 1},
        {"fatal script error", GlobalInitGame("T", Drop(Call("script_execute", {Call("debug_get_callstack")}))), false, 1},
        {"interpreter error", GlobalInitGame("T", "call.i 100099 0\npopz.v\n"), false, 255},
        {"SIGTERM twice to a stuck game", StuckGame(), false, 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir() / "tmp");
        fs::create_directories(dir() / "tmp");
        fs::remove(dir() / "out.txt");
        fs::path game = dir() / "game.win";
        fs::remove(game);
        if (c.package == "not a package") std::ofstream(game) << c.package;
        else if (!c.package.empty()) game = WritePackage(c.package);
        RunResult r;
        if (c.untilQuit) {
            r = RunUntilQuit(game, 300);
        } else {
            RunOptions options;
            if (c.exitCode == 128 + SIGTERM) {
                options.signalAfterMs = 200;
                options.signalAfterFile = dir() / "out.txt";
                options.signalAfterText = "stuck";
                options.secondSignal = SIGTERM;  // a second request, past the same-request window
                options.secondSignalAfterMs = 600;
            }
            r = RunRaw({"-game", game.string(), "-headless", "-output", (dir() / "out.txt").string()}, options);
        }
        EXPECT_TRUE(r.ExitedWith(c.exitCode)) << c.what << "\n" << r.Describe();
        for (const auto& entry : fs::directory_iterator(dir() / "tmp"))
            ADD_FAILURE() << c.what << ": left " << entry.path();
    }
}

// A game stuck in a loop: the first signal asks it to quit (and the runner says so); a second
// request, 0.5 s or more after it, ends the process at once with the shell's code for that signal.
TEST_F(EntryPoint, StuckGameEndsOnASecondRequest) {
    using namespace game_text;
    fs::path game = WritePackage(StuckGame());
    struct Case {
        const char* what;
        int first, second;
        int exitCode;
    };
    const Case cases[] = {
        {"SIGINT, then SIGINT", SIGINT, SIGINT, 128 + SIGINT},
        {"SIGTERM, then SIGINT", SIGTERM, SIGINT, 128 + SIGINT},
    };
    for (const Case& c : cases) {
        fs::remove(dir() / "out.txt");
        RunOptions options;
        options.signalAfterMs = 100;
        options.signalAfterFile = dir() / "out.txt";
        options.signalAfterText = "stuck";
        options.signalNumber = c.first;
        options.secondSignal = c.second;
        options.secondSignalAfterMs = 600;
        options.env = {"SDL_VIDEODRIVER=offscreen"};
        RunResult r = RunRaw({"-game", game.string(), "-noaudio", "-output", (dir() / "out.txt").string()}, options);
        EXPECT_TRUE(r.ExitedWith(c.exitCode)) << c.what << "\n" << r.Describe();
        EXPECT_EQ(r.stderrText, "Quit requested (signal " + std::to_string(c.first) +
                                    "): the game is ending. Another request from 0.5 s on ends it at once.\n")
            << c.what;
        for (const auto& entry : fs::directory_iterator(dir() / "tmp"))
            ADD_FAILURE() << c.what << ": left " << entry.path();
    }
}

// A signal while the splash shows ends the game before its first room, through the runner's
// ordinary end: at once, not after the splash with a forced end (exit 128 + signal), and with none of the game's code
// run (no create or room-start event, so no game end either). Only a run in a window has a splash.
TEST_F(EntryPoint, ASignalDuringTheSplashEndsTheGameBeforeItStarts) {
    using namespace game_text;
    const std::vector<uint8_t> png = image_fixtures::EncodeRgbaPng(2, 2, std::vector<uint8_t>(16, 255));
    std::ofstream(dir() / "splash.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    MiniPackage package("Splash");
    package.Rooms("r0");
    const fs::path game =
        WritePackage(package.Text() + "OBJT\n object oMain\n" + Event("create", Show(Str("created"))) +
                     Event("other 4", Show(Str("room start"))) + Event("other 3", Show(Str("game end"))) +
                     " end\nend\nROOM\n room r0\n  instance 0 0 oMain\n end\nend\n");
    // Timed from the first splash frame on the screen (its capture's header), as that frame builds
    // the device's shaders, which can take longer than a quit's grace on a busy machine; the
    // splash's other frames are half-second pauses.
    const fs::path capture = dir() / "first.pam";
    const struct {
        int signal;
        int afterMs;
    } cases[] = {{SIGTERM, 0}, {SIGINT, 300}, {SIGTERM, 1100}};
    for (const auto& c : cases) {
        fs::remove(dir() / "out.txt");
        fs::remove(dir() / "debug.txt");
        fs::remove(capture);
        RunOptions options;
        options.env = {"SDL_VIDEODRIVER=offscreen", "CORVANE_TEST_CAPTURE=1:" + capture.string()};
        options.signalNumber = c.signal;
        options.signalAfterMs = c.afterMs;
        options.signalAfterFile = capture;
        options.signalAfterText = "ENDHDR";
        const RunResult r = RunRaw({"-game", game.string(), "-noaudio", "-output", (dir() / "out.txt").string(),
                                    "-debugoutput", (dir() / "debug.txt").string()},
                                   options);
        const std::string what = std::to_string(c.signal) + " after " + std::to_string(c.afterMs) + " ms";
        EXPECT_TRUE(r.ExitedWith(0)) << what << "\n" << r.Describe();
        const auto has = [](const std::vector<std::string>& lines, const char* line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        for (const char* line : {"created", "room start", "game end"})
            EXPECT_FALSE(has(r.outputLines, line)) << what << ": " << line << "\n" << r.Describe();
        EXPECT_TRUE(fs::exists(capture)) << what;
        for (const auto& entry : fs::directory_iterator(dir() / "tmp"))
            ADD_FAILURE() << what << ": left " << entry.path();
    }
}

// A game of one room holding oMain, with the header lines given; create, game-end and step code.
std::string ChainGame(const std::string& name, const std::string& header, const std::string& create,
                      const std::string& gameEnd, std::vector<std::string> builtins = {}, const std::string& step = "") {
    MiniPackage package(name);
    package.Rooms("r0").Variables(std::move(builtins));
    if (!header.empty()) package.Header(header);
    using game_text::Event;
    return package.Text() + "OBJT\n object oMain\n" + Event("create", create) + Event("other 3", gameEnd) +
           Event("step", step) + " end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oMain\n end\nend\n";
}

// Game a runs b, an older package whose header has no display name, window size or debugger port:
// b shows its own defaults, not a's values, and runs c, which waits for its debugger on the
// default port, not on a's. A signal ends c, which returns to a; the next signal asks a to quit
// as the first asked c, so a runs its game end and the process ends with 0.
TEST_F(EntryPoint, EachChainedGameReadsOnlyItsOwnHeaderAndIsAskedToQuitBySignal) {
    using namespace game_text;
    // The older bytecode has no popz: what a call leaves goes to a global.
    const auto oldShow = [](const std::string& value) {
        return value + "call.i show_debug_message 1\npop.v.v global.z\n";
    };
    const auto then = [](const std::string& value) { return value + "add.v.v\n"; };
    const std::string b = oldShow(Str("b ") + then("push.v self.game_display_name\n") + then(Str(" ")) +
                                  then(Call("string", {Call("window_get_width")})) + then(Str(" x ")) +
                                  then(Call("string", {Call("window_get_height")}))) +
                          Call("zvg_player_run", {Str("c.win"), Str("")}) + "pop.v.v global.z\n";
    WritePackage(ChainGame("B", "version 7", b, "", {"game_display_name"}), "b.win");
    WritePackage(ChainGame("C", "version 13\n debugger-disabled 0", "", ""), "c.win");
    const std::string a = SetGlobal("r", Call("zvg_player_restarted")) + SetGlobal("n", Int(0)) +
                          When("r", 0, "first", Show(Str("a first")) + Drop(Call("zvg_player_run", {Str("b.win"), Str("")})));
    // Said once the main loop runs: its first frame, which builds the device's shaders, can take
    // longer than a quit's grace on a loaded machine.
    const std::string aStep = Increment("n") + When("n", 3, "third", When("r", 1, "again", Show(Str("a again"))));
    const fs::path game = WritePackage(ChainGame("A", "display \"Alpha\"\n size 200 120\n debugger-port 7311", a,
                                                 Show(Str("a game end")), {}, aStep),
                                       "a.win");
    RunOptions options;
    options.env = {"SDL_VIDEODRIVER=offscreen"};
    options.timeoutSeconds = 120;
    options.signalAfterMs = 100;
    options.signalAfterFile = dir() / "debug.txt";
    options.signalAfterText = "Creating Debugger server port:";
    options.secondSignal = SIGTERM;
    options.secondSignalAfterMs = 600;  // a second request, past the first one's same-request window
    options.secondSignalAfterFile = dir() / "out.txt";
    options.secondSignalAfterText = "a again";
    const RunResult r = RunRaw({"-game", game.string(), "-noaudio", "-output", (dir() / "out.txt").string(),
                                "-debugoutput", (dir() / "debug.txt").string()},
                               options);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    std::vector<std::string> aLines, bLines;
    for (const std::string& line : Harness_ReadOutputLines(dir() / "out.txt")) {
        if (line.rfind("a ", 0) == 0) aLines.push_back(line);
        if (line.rfind("b ", 0) == 0) bLines.push_back(line);
    }
    EXPECT_EQ(aLines, (std::vector<std::string>{"a first", "a game end", "a again", "a game end"})) << r.Describe();
    // b's header has no display name and no window size: none of a's.
    ASSERT_EQ(bLines.size(), 1u) << r.Describe();
    const std::string own = "b Made with Corvane: Vellum ";
    EXPECT_EQ(bLines[0].substr(0, own.size()), own) << r.Describe();
    EXPECT_NE(bLines[0].substr(std::min(own.size(), bLines[0].size())), "200 x 120") << r.Describe();
    const std::string debug = Harness_ReadFile(dir() / "debug.txt");
    EXPECT_NE(debug.find("Creating Debugger server port:6502\n"), std::string::npos) << debug;
    EXPECT_EQ(debug.find("port:7311"), std::string::npos) << debug;
}

TEST_F(EntryPoint, DataWinBesideTheExecutableIsTheDefaultGame) {
    fs::create_directories(dir() / "bin");
    fs::copy_file(CORVANE_BINARY, dir() / "bin" / "corvane");
    std::ofstream(dir() / "bin" / "data.win") << "not a package";
    RunOptions options;
    options.workDir = dir();
    options.env = {"XDG_DATA_HOME=" + saveRoot().string(), "TMPDIR=" + (dir() / "tmp").string()};
    RunResult r = Harness_Run((dir() / "bin" / "corvane").string(),
                              {"-headless", "-debugoutput", (dir() / "debug.txt").string()}, options);
    r.debugLines = Harness_ReadLines(dir() / "debug.txt");
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    ASSERT_GE(r.debugLines.size(), 5u) << r.Describe();
    EXPECT_EQ(r.debugLines[4], "RunnerLoadGame: " + (dir() / "bin" / "data.win").string());
}

}  // namespace
