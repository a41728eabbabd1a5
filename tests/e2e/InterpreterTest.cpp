// The interpreter as a game sees it: the global initialisation code runs at start-up, calls
// scripts and prints through -output; errors end the run with their report and exit code.
#include <algorithm>
#include <fstream>

#include "GameText.h"
#include "Harness.h"
#include "packwriter/PackageText.h"

namespace fs = std::filesystem;

namespace {

using Interpreter = E2ETest;

// The report checks below compare text exactly, one of them the whole output file, so the width of
// this rule is part of the expected report format.
const std::string kHashes(92, '#');
// The stack listing under this rule is expected where an error strikes inside a called script. The
// report of an error in the global initialisation entry itself ends at the hashes.
const std::string kDashes(92, '-');

// A game whose global initialisation entry is zv_GlobalInit_init; scripts come before the
// function chunk so that calls by name resolve to them.
std::string Game(const std::string& scripts, const std::string& code, const std::string& debug = "") {
    // The debug text goes after the finished package text, so a DEBUG chunk travels in the same
    // string as the code it describes.
    return game_text::Package("VMTest", scripts, code, game_text::kGlobalInitEntry) + debug;
}

// Compares complete lines: a line that merely holds the text as a part does not count.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Returns n itself for n below 2, otherwise fib(n-1) + fib(n-2). The first call's result stays on
// the stack while the second call runs, and add.v.v then takes both, so a call that left anything
// extra behind would spoil the sum. For example, fib(2) is fib(1) + fib(0) = 1 + 0 = 1.
const char kFib[] = R"(
    entry zv_Script_fib args 1
        pushbltn.v argument0
        pushi.e 2
        set.i.v lt
        bf recurse
        pushbltn.v argument0
        ret.v
    recurse:
        pushbltn.v argument0
        pushi.e 1
        sub.i.v
        call.i fib 1
        pushbltn.v argument0
        pushi.e 2
        sub.i.v
        call.i fib 1
        add.v.v
        ret.v
    end
)";

TEST_F(Interpreter, ScriptsWithArgumentsRecursionAndReturnValues) {
    // Each script's result is left on the stack and becomes the argument of show_debug_message;
    // the popz.v after it drops what the print call returns.
    const std::string code = std::string(kFib) + R"(
    entry zv_Script_add3 args 3
        pushbltn.v argument0
        pushbltn.v argument1
        add.v.v
        pushbltn.v argument2
        add.v.v
        ret.v
    end
    entry zv_GlobalInit_init
        pushi.e 3
        conv.i.v
        pushi.e 2
        conv.i.v
        pushi.e 1
        conv.i.v
        call.i add3 3
        call.i show_debug_message 1
        popz.v
        push.i 15
        conv.i.v
        call.i fib 1
        call.i show_debug_message 1
        popz.v
        exit.i
    end
)";
    // A script line ties the name that call.i uses to the code entry holding its body, so fib
    // resolves to zv_Script_fib, also from inside its own body.
    fs::path game = WritePackage(Game("script fib zv_Script_fib\nscript add3 zv_Script_add3", code));
    RunResult r = RunUntilQuit(game);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    // add3 gives 1 + 2 + 3 = 6, and fib(15) is 610.
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"6", "610"})) << r.Describe();
}

TEST_F(Interpreter, LocalsGlobalsBranchesLoopsAndTheTextOfValues) {
    // The loop tests before it adds: i = 1 to 10 pass the le test and go into sum, and at i = 11
    // bf jumps to done with sum at 55. The total must go through a global because sum is local to
    // the script and the script ends without ret. Back in the start-up code 55 > 50 holds, so bf
    // falls through to "big", and b after skips the "small" branch.
    const std::string code = R"(
    entry zv_Script_sum_to_ten
        pushi.e 0
        pop.v.i local.sum
        pushi.e 1
        pop.v.i local.i
    top:
        pushloc.v i
        pushi.e 10
        set.i.v le
        bf done
        pushloc.v sum
        pushloc.v i
        add.v.v
        pop.v.v local.sum
        pushloc.v i
        pushi.e 1
        add.i.v
        pop.v.v local.i
        b top
    done:
        pushloc.v sum
        pop.v.v global.total
        exit.i
    end
    entry zv_GlobalInit_init
        call.i sum_to_ten 0
        call.i show_debug_message 1
        popz.v
        pushglb.v total
        call.i show_debug_message 1
        popz.v
        pushglb.v total
        pushi.e 50
        set.i.v gt
        bf small
        push.s "big"
        conv.s.v
        call.i show_debug_message 1
        popz.v
        b after
    small:
        push.s "small"
        conv.s.v
        call.i show_debug_message 1
        popz.v
    after:
        push.d 2.5
        conv.d.v
        call.i show_debug_message 1
        popz.v
        push.s "con"
        conv.s.v
        push.s "cat"
        add.s.v
        call.i show_debug_message 1
        popz.v
        exit.i
    end
)";
    fs::path game = WritePackage(Game("script sum_to_ten zv_Script_sum_to_ten", code));
    RunResult r = RunUntilQuit(game);
    // The expected text also fixes how numbers print: whole values have no decimals, while 2.5
    // gets two, as 2.50.
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    // A script that exits returns 0; the loop sums 1..10 into a global.
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"0", "55", "big", "2.50", "concat"})) << r.Describe();
}

TEST_F(Interpreter, WrongArgumentKindToABuiltinIsAFatalScriptError) {
    // debug_get_callstack gives an array, which goes straight to script_execute, where a number is
    // required. The message after it would be printed if the error let the entry carry on.
    fs::path game = WritePackage(Game("", R"(
    entry zv_GlobalInit_init
        call.i debug_get_callstack 0
        call.i script_execute 1
        popz.v
        push.s "not reached"
        conv.s.v
        call.i show_debug_message 1
        popz.v
        exit.i
    end
)"));
    RunResult r = RunGame(game, {}, 20);
    // An argument error raised by a built-in ends with exit code 1, unlike the interpreter's own
    // errors in the tests below, which end with 255.
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    // The report spans several lines, some of them blank, so it is searched in the raw file text
    // and not line by line.
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    EXPECT_NE(out.find("ERROR!!! :: " + kHashes + "\nFATAL ERROR in\naction number 1\nof Create Event\nfor object "
                       "<undefined>:\n\n\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("script_execute argument 1 incorrect type (array) expecting a Number (ZVGI32)\n"
                       "at zv_GlobalInit_init\n" +
                       kHashes + "\n"),
              std::string::npos)
        << out;
    EXPECT_FALSE(Contains(r.outputLines, "not reached"));
}

// A script whose code entry is not in the package gives 0 and takes its arguments with it, as a
// return does: inside a with-statement, whose own entry lies under them, and under an operand.
TEST_F(Interpreter, AScriptWithoutCodeConsumesItsArgumentsAndGivesZero) {
    // The entry 999 named here is not among the code entries. In the with-block the two arguments
    // lie above the with-statement's own stack entry, so any left behind would be in the way when
    // popenv closes the block.
    fs::path game = WritePackage(Game("script ghost 999", R"(
    entry zv_GlobalInit_init
        pushi.e -1
        pushenv done
    body:
        push.s "held"
        conv.s.v
        push.i 2
        conv.i.v
        call.i ghost 2
        popz.v
    done:
        popenv body
        push.i 10
        conv.i.v
        push.s "text"
        conv.s.v
        push.i 3
        conv.i.v
        call.i ghost 2
        add.v.v
        call.i show_debug_message 1
        popz.v
        exit.i
    end
)"));
    RunResult r = RunUntilQuit(game);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    // The operand 10 waits under the arguments "text" and 3. Once the call has consumed both,
    // add.v.v sees 10 + 0 = 10; had they stayed, the value under the result would be 3 and the sum
    // would be wrong.
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"10"})) << r.Describe();
}

// The trace flag, from the command line or from options.ini, names every code entry the
// interpreter runs and every script it calls, on the runner's console; with the old execution
// switched on no code runs at all.
TEST_F(Interpreter, TraceNamesRunsAndScriptCallsAndOldExecRunsNothing) {
    const fs::path game = WritePackage(Game("script greet zv_Script_greet", R"(
    entry zv_Script_greet
        push.s "hello"
        conv.s.v
        call.i show_debug_message 1
        popz.v
        exit.i
    end
    entry zv_GlobalInit_init
        call.i greet 0
        popz.v
        exit.i
    end
)"));
    // Each run writes logs of its own (the runner appends to them) and is quit as a closed window.
    const auto run = [&](const std::string& option) {
        fs::remove(dir() / "out.txt");
        // A leftover log would already hold the "Entering main loop." text that the quit signal is
        // tied to, and trace lines of an earlier run that would upset the untraced check.
        fs::remove(dir() / "debug.txt");
        std::vector<std::string> args{"-game", game.string(), "-headless", "-output", (dir() / "out.txt").string(),
                                      "-debugoutput", (dir() / "debug.txt").string()};
        if (!option.empty()) args.push_back(option);
        RunOptions quit;
        quit.signalAfterMs = 300;
        quit.signalAfterFile = dir() / "debug.txt";
        quit.signalAfterText = "Entering main loop.";
        quit.timeoutSeconds = 90;
        return RunRaw(args, quit);
    };
    const std::string entryRun = "script = zv_GlobalInit_init";
    const std::string scriptCall = "script call = greet";
    // Checks one run: the game's own output is "hello" with or without tracing, because the trace
    // goes to the debug log and not to the -output file.
    const auto traced = [&](const RunResult& r, bool expected) {
        const std::vector<std::string> lines = Harness_ReadLines(dir() / "debug.txt");
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        EXPECT_EQ(r.outputLines, (std::vector<std::string>{"hello"})) << r.Describe();
        const auto at = std::find(lines.begin(), lines.end(), entryRun);
        EXPECT_EQ(at != lines.end(), expected) << r.Describe();
        // The search starts at the entry's line, so the script call has to be logged after the
        // entry that makes it. Without an entry line the range is empty and the result is the
        // expected false.
        EXPECT_EQ(std::find(at, lines.end(), scriptCall) != lines.end(), expected) << r.Describe();
    };
    traced(run(""), false);
    traced(run("-trace"), true);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next run starts. That run gets no option, which leaves the ini file as the sole source of
    // the flag.
    std::ofstream(dir() / "options.ini") << "[DEFAULT]\nTrace=1\n";
    traced(run(""), true);
    // Removed so that the next run differs from the first by its option alone.
    fs::remove(dir() / "options.ini");

    // The traced helper does not fit here, as it demands the "hello" line; this run has to print
    // nothing and still exit normally.
    const RunResult old = run("-oldexec");
    EXPECT_TRUE(old.ExitedWith(0)) << old.Describe();
    EXPECT_TRUE(old.outputLines.empty()) << old.Describe();
}

TEST_F(Interpreter, InterpreterErrorIsFramedAndExitsWith255) {
    // The number 100099 names no script of this package, which has none, so the call itself fails
    // inside the interpreter.
    fs::path game = WritePackage(Game("", R"(
    entry zv_GlobalInit_init
        call.i 100099 0
        popz.v
        exit.i
    end
)"));
    RunResult r = RunGame(game, {}, 20);
    EXPECT_TRUE(r.ExitedWith(255)) << r.Describe();
    const std::string report = "ERROR!!! :: " + kHashes +
                               "\nFATAL ERROR in\naction number 1\nof Create Event\nfor object <undefined>:" +
                               "\n\n\ncall to non-existent script\n\nat zv_GlobalInit_init\n" + kHashes + "\n\n";
    // The whole file must equal the report: it appears once, with nothing before it and no stack
    // listing after it.
    EXPECT_EQ(Harness_ReadOutputFile(dir() / "out.txt"), report) << r.Describe();
    EXPECT_EQ(r.stderrText, report) << "a fatal report goes to standard error too";
}

// The global initialisation code shares a library's words from a label; the body there pops more
// than it pushed. It is refused before anything of it runs, once, and the game ends.
TEST_F(Interpreter, DamagedCodeReachedThroughASharingEntryIsRefusedBeforeItRuns) {
    // From body, the first popz.v drops the result of the print call and the second finds an empty
    // stack. The byte in the refusal counts from the start of zv_lib: exit.i takes 4 bytes, push.s
    // 8, conv 4, call.i 8 and the first popz.v 4, which puts the second at 28. Editing any
    // instruction before it moves that number.
    fs::path game = WritePackage(Game("", R"(
    entry zv_lib
        exit.i
    body:
        push.s "body"
        conv.s.v
        call.i show_debug_message 1
        popz.v
        popz.v
        exit.i
    end
    entry zv_GlobalInit_init shares zv_lib at body
)"));
    RunResult r = RunGame(game, {}, 20);
    EXPECT_TRUE(r.ExitedWith(255)) << r.Describe();
    // The print comes before the bad pop, so a check made while executing would let "body" out
    // first. Its absence shows that the code was refused as a whole.
    EXPECT_FALSE(Contains(r.outputLines, "body")) << r.Describe();
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    const std::string refusal = "Damaged code in zv_GlobalInit_init: instruction pops more than the stack holds at byte 28";
    EXPECT_NE(out.find(refusal), std::string::npos) << out;
    // The first and the last occurrence are at the same place, so there is exactly one.
    EXPECT_EQ(out.find(refusal), out.rfind(refusal)) << "reported once\n" << out;
}

// Reading an unset variable of self names the object of the instance that reads it.
TEST_F(Interpreter, UnsetSelfVariableIsReportedWithTheObjectOfSelf) {
    // Written out in full because the read needs a real instance: the room places an oPlayer, and
    // its create event reads hp before anything sets it.
    fs::path game = WritePackage(R"(
GEN8
    name "Unset"
    rooms rMain
end
STRG
end
VARI
end
SCPT
end
FUNC
end
CODE
end
OBJT
    object oPlayer
        event create
            push.v self.hp
            popz.v
            exit.i
        end
    end
end
ROOM
    room rMain
        instance 0 0 oPlayer
    end
end
)");
    RunResult r = RunGame(game, {}, 20);
    EXPECT_TRUE(r.ExitedWith(255)) << r.Describe();
    // Together with the next check this leaves open the digits that follow 100 in the variable's
    // number.
    EXPECT_NE(r.stderrText.find("\nVariable oPlayer.hp(100"), std::string::npos) << r.Describe();
    EXPECT_NE(r.stderrText.find(", -2147483648) not set before reading it."), std::string::npos) << r.Describe();
}

const char kDebugScripts[] = "script inner zv_Script_inner\nscript middle zv_Script_middle";
const char kDebugCode[] = R"(
    entry zv_Script_inner
        .line 1
        push.s "in inner"
        conv.s.v
        call.i show_debug_message 1
        popz.v
        .line 2
        call.i debug_get_callstack 0
        call.i show_debug_message 1
        popz.v
        .line 3
        call.i 100099 0
        popz.v
        exit.i
    end
    entry zv_Script_middle
        .line 1
        call.i inner 0
        popz.v
        exit.i
    end
    entry zv_GlobalInit_init
        .line 1
        push.s "start"
        conv.s.v
        call.i show_debug_message 1
        popz.v
        .line 2
        call.i middle 0
        popz.v
        exit.i
    end
)";
const char kDebugSources[] = R"(
DEBUG
    source zv_Script_inner
        show_debug_message("in inner");
        show_debug_message(debug_get_callstack());
        no_such_script();
    end
    source zv_Script_middle
        inner();
    end
    source zv_GlobalInit_init
        show_debug_message("start");
        middle();
    end
end
)";

TEST_F(Interpreter, WithDebugSymbolsReportsAndTheCallStackNameSourceLines) {
    // The package and the debug file are both made from this one text, which keeps their entries
    // and line marks in step.
    const std::string text = Game(kDebugScripts, kDebugCode, kDebugSources);
    fs::path game = WritePackage(text);
    std::string error;
    std::vector<uint8_t> debug;
    ASSERT_TRUE(Pack_DebugFromText(text, &debug, &error)) << error;
    // The run gets no option that names this file, so its name and folder are what lead the runner
    // to it.
    ASSERT_TRUE(Pack_WriteFile((dir() / "game.zvdebug").string(), debug, &error)) << error;

    RunResult r = RunGame(game, {}, 20);
    EXPECT_TRUE(r.ExitedWith(255)) << r.Describe();
    const std::string expected =
        "start\n"
        "in inner\n"
        "{ { zv_Script_inner:2,zv_Script_middle:1,zv_GlobalInit_init:2 },  }\n"
        "ERROR!!! :: " +
        kHashes +
        "\nFATAL ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\n"
        "call to non-existent script\n\n"
        " at zv_Script_inner (line 3) - no_such_script();\n" +
        kHashes + "\n" + kDashes +
        "\n"
        "stack frame is\nzv_Script_inner (line 3)\n"
        "called from - zv_Script_middle (line 1) - inner();\n"
        "called from - zv_GlobalInit_init (line 2) - middle();\n\n";
    EXPECT_EQ(Harness_ReadOutputFile(dir() / "out.txt"), expected) << r.Describe();
}

TEST_F(Interpreter, WithoutDebugSymbolsTheCallStackNamesCodeOnly) {
    fs::path game = WritePackage(Game(kDebugScripts, kDebugCode));
    RunResult r = RunGame(game, {}, 20);
    EXPECT_TRUE(r.ExitedWith(255)) << r.Describe();
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    EXPECT_TRUE(Contains(r.outputLines, "{ { zv_Script_inner,zv_Script_middle,zv_GlobalInit_init },  }")) << out;
    EXPECT_NE(out.find("\nat zv_Script_inner\n" + kHashes + "\n" + kDashes +
                       "\nstack frame is\nzv_Script_inner (line 0)\nzv_Script_middle\nzv_GlobalInit_init\n"),
              std::string::npos)
        << out;
}

TEST_F(Interpreter, RecursionBeyondTheLimitReportsAStackOverflowAndEndsCleanly) {
    // The script calls itself with no condition to stop it, so the calls go on until the
    // interpreter's limit ends them.
    fs::path game = WritePackage(Game("script deep zv_Script_deep", R"(
    entry zv_Script_deep
        push.s "x"
        conv.s.v
        call.i deep 1
        popz.v
        exit.i
    end
    entry zv_GlobalInit_init
        push.s "before"
        conv.s.v
        call.i show_debug_message 1
        popz.v
        call.i deep 0
        popz.v
        exit.i
    end
)"));
    RunResult r = RunUntilQuit(game);
    // The overflow is not fatal: the start-up code ends there and the game runs on until it is quit.
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_TRUE(Contains(r.outputLines, "before")) << r.Describe();
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    // The match stops after the second frame, so neither the depth of the limit nor the length of
    // the listing is fixed here. The heading reads ERROR and not FATAL ERROR, in keeping with the
    // normal exit.
    EXPECT_NE(out.find("ERROR!!! :: " + kHashes + "\nERROR in\naction number 1\nof Create Event\nfor object <undefined>:" +
                       "\n\n\nStack overflow...\nat zv_Script_deep\n" + kHashes + "\n" + kDashes +
                       "\nstack frame is\nzv_Script_deep (line 0)\nzv_Script_deep\n"),
              std::string::npos)
        << out.substr(0, 2000);
}

}  // namespace
