/*
 * Checks how a command line turns into the two globals read back here: g_CommandLine with the
 * option values and g_Parameters with the list of tokens. Cases mostly go through Parse, which
 * starts from default option values, so one case does not colour the next. The tests that need
 * leftovers from an earlier pass, or arguments that are split already, call
 * Runner_ParseCommandLine or Runner_ParseArguments directly. Both globals outlive a test, so code
 * that bypasses Parse has to put g_CommandLine into a known state first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Files/Runner/CommandLine.h"
#include "Files/Runner/EntryPoint.h"
#include "Files/Runner/Console.h"

namespace {

// The fresh RunnerCommandLine is needed because a pass keeps some values, trace among them, from
// the pass before. The result is a copy, so it stays as it was when a later call overwrites the
// global. g_Parameters is not cleared here; callers read it straight after the call.
RunnerCommandLine Parse(const std::string& line, const std::string& defaultGame = "") {
    g_CommandLine = RunnerCommandLine{};
    Runner_ParseCommandLine(line.c_str(), defaultGame);
    Console_ResetDebugConsole();
    return g_CommandLine;
}

// A double quote joins rather than splits: ab"c d"e is one token, abc de. An empty pair of quotes
// still makes a token, while an empty line makes none.
TEST(CommandLine, TokensSplitOnControlBytesAndSpacesOnly) {
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a b\tc", {"a", "b", "c"}},
        {"  lead   trail  ", {"lead", "trail"}},
        {"\"quoted path\" x", {"quoted path", "x"}},
        {"ab\"c d\"e", {"abc de"}},
        {"\"\"", {""}},
        {"caf\xC3\xA9 \xE2\x82\xAC", {"caf\xC3\xA9", "\xE2\x82\xAC"}},  // UTF-8 stays inside tokens
        {"x\x01y", {"x", "y"}},
        {"", {}},
    };
    // The rows share one g_Parameters, so the last row also shows that an empty line empties the
    // list: the row before it left x and y there.
    for (const Case& c : cases) {
        Parse(c.line);
        EXPECT_EQ(g_Parameters, c.tokens) << "line: " << c.line;
    }
}

TEST(CommandLine, GamePathWithSpaceAndParameterList) {
    RunnerCommandLine o = Parse("-game \"/tmp/my games/x.win\" -noaudio");
    EXPECT_EQ(o.gameFile, "/tmp/my games/x.win");
    EXPECT_TRUE(o.audioOff);
    EXPECT_EQ(g_Parameters, (std::vector<std::string>{"-game", "/tmp/my games/x.win", "-noaudio"}));
}

// Options that take a value use up the token after them, so the order within the line matters.
// -profiledump takes two, the file p.txt and the frame count 12.
TEST(CommandLine, EveryOption) {
    RunnerCommandLine o = Parse(
        "-trace -ext -noerrors -oldexec -noaudio -inawindow -game g.win -exit e.win -dir d -steam -software -intel "
        "-audiodebug -networkdebug -vanillaGFX -output o.txt -debugoutput dbg.txt -headless -profiledump p.txt 12 "
        "-sleepmargin 4 -compresstextures -manualvsync -nodirectinput -multivb");
    EXPECT_TRUE(o.trace);
    EXPECT_TRUE(o.noDllCalls);
    // -noerrors and -oldexec work by clearing their field, so false is the sign that they were
    // seen.
    EXPECT_FALSE(o.showErrors);
    EXPECT_FALSE(o.newInterpreter);
    EXPECT_TRUE(o.audioOff);
    EXPECT_TRUE(o.neverFullscreen);
    EXPECT_EQ(o.gameFile, "g.win");
    EXPECT_EQ(o.exitFile, "e.win");
    EXPECT_EQ(o.directory, "d");
    EXPECT_TRUE(o.steam);
    EXPECT_EQ(o.debugOverlayFlags, 0x10);
    EXPECT_TRUE(o.networkDebug);
    EXPECT_TRUE(o.output);
    EXPECT_EQ(o.outputFile, "o.txt");
    EXPECT_TRUE(o.debugOutput);
    EXPECT_EQ(o.debugOutputFile, "dbg.txt");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.profileDumpFile, "p.txt");
    EXPECT_EQ(o.profileDumpFrames, 12);
    EXPECT_EQ(o.sleepMargin, 4);
    EXPECT_TRUE(o.sleepMarginSet);
    EXPECT_TRUE(o.manualSync);
    EXPECT_TRUE(o.noDirectInput);
    EXPECT_TRUE(o.vertexBufferOverride);
    EXPECT_EQ(o.vertexBufferMethod, 1);
    // -multivb and -novb write the same vertexBufferMethod, 1 and 2, so the second needs a parse
    // of its own.
    EXPECT_EQ(Parse("-novb").vertexBufferMethod, 2);
}

// The place of -debug on the line counts: ahead of -game it takes effect, after it there is a game
// file and it does nothing. A default game handed in counts as present from the start, so it
// blocks -debug even on a line without -game.
TEST(CommandLine, DebugOnlyBeforeAnyGameFile) {
    EXPECT_TRUE(Parse("-debug -game x.win").debugMode);
    EXPECT_EQ(Parse("-debug").debugOverlayFlags, 2);
    EXPECT_FALSE(Parse("-game x.win -debug").debugMode);
    EXPECT_FALSE(Parse("-debug", "/opt/game/data.win").debugMode);  // data.win beside the executable
    EXPECT_FALSE(Parse("-Debug").debugMode);                        // options are case-sensitive
}

// The command line keeps the game file as typed; the pass runs it made absolute, or the default.
TEST(CommandLine, TheGameFileStaysAsTypedAndThePassRunsItMadeAbsolute) {
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        const char* line;
        const char* defaultGame;
        std::string typed, runs;
    } cases[] = {
        {"-game games/../x.win", "/opt/data.win", "games/../x.win", cwd + "/x.win"},
        {"-game /abs/y.win", "", "/abs/y.win", "/abs/y.win"},
        {"-noaudio", "/opt/data.win", "", "/opt/data.win"},
        {"-game", "/opt/data.win", "", ""},  // -game without a name: no game, not the default
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        Parse(c.line, c.defaultGame);
        EXPECT_EQ(g_CommandLine.gameFile, c.typed) << c.line;
        // Runner_NamedGameFile is given only the default; the typed name comes from the
        // g_CommandLine that the Parse above has just filled, so the two calls must stay in this
        // order.
        EXPECT_EQ(Runner_NamedGameFile(c.defaultGame), c.runs) << c.line;
    }
}

// Two slashes after the colon are dropped when present, and at most one slash is taken off the
// end, so abc// keeps one and becomes abc/.
TEST(CommandLine, LaunchTokenPrefixes) {
    struct Case {
        const char* token;
        const char* expected;
    } cases[] = {
        {"vozivira://abc/", "abc"},
        {"vozivira:abc", "abc"},
        {"vozivira://abc", "abc"},
        {"vozivira:abc//", "abc/"},
        {"vozivira:", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.token).launchToken, c.expected) << c.token;
}

// Both options store their name in recordFile, so the later one on the line wins, while both flags
// stay set.
TEST(CommandLine, RecordAndPlaybackShareOneFile) {
    RunnerCommandLine o = Parse("-record a.rec -playback b.rec");
    EXPECT_TRUE(o.record);
    EXPECT_TRUE(o.playback);
    EXPECT_EQ(o.recordFile, "b.rec");
}

// An option whose value is missing at the end still counts as given. Its value is empty, and no
// empty token is added to the list for it.
TEST(CommandLine, ArgumentMissingAtEndIsEmptyAndNotListed) {
    RunnerCommandLine o = Parse("-output");
    EXPECT_TRUE(o.output);
    EXPECT_EQ(o.outputFile, "");
    EXPECT_EQ(g_Parameters, std::vector<std::string>{"-output"});
    EXPECT_EQ(Parse("-sleepmargin abc").sleepMargin, 0);
    EXPECT_EQ(Parse("-profiledump f.txt 7frames").profileDumpFrames, 7);
}

// A quoted empty name is the same as no name, and the default data.win passed to each row does not
// lift the mark.
TEST(CommandLine, GameOptionWithoutAFileIsMarked) {
    struct Case {
        const char* line;
        bool withoutFile;
    } cases[] = {{"-game", true}, {"-game \"\"", true}, {"-game a.win", false}, {"-game -game a.win", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(Parse(c.line, "data.win").gameOptionWithoutFile, c.withoutFile) << c.line;
}

TEST(CommandLine, LongTokensAndManyTokensAreKeptWhole) {
    std::string big(5000, 'x');
    std::string line = "-game \"" + big + "\"";
    for (int i = 0; i < 150; ++i) line += " t" + std::to_string(i);
    RunnerCommandLine o = Parse(line);
    EXPECT_EQ(o.gameFile, big);
    // 152 is -game, its name and the 150 tokens t0 to t149. The check is an ASSERT because back()
    // on an empty vector is undefined.
    ASSERT_EQ(g_Parameters.size(), 152u);
    EXPECT_EQ(g_Parameters.back(), "t149");
}

TEST(CommandLine, ResetsPerPassButKeepsOtherValues) {
    Parse("-noaudio -trace -game a.win");
    // Called without Parse, so that the values of the first pass are still there to be kept or
    // reset.
    Runner_ParseCommandLine("-inawindow");
    EXPECT_FALSE(g_CommandLine.audioOff);      // reset every pass
    EXPECT_TRUE(g_CommandLine.trace);          // kept from the earlier pass
    EXPECT_EQ(g_CommandLine.gameFile, "");     // the game file is what this pass typed
    EXPECT_TRUE(g_CommandLine.neverFullscreen);
    // A marker that no pass here would produce, so that a null line leaving the list alone can be
    // told from one that rebuilds it.
    g_Parameters = {"kept"};
    Runner_ParseCommandLine(nullptr);          // null: resets only
    EXPECT_EQ(g_Parameters, std::vector<std::string>{"kept"});
    EXPECT_FALSE(g_CommandLine.neverFullscreen);
}

// The process's arguments come split already: each is one token whatever it holds, so the game's
// parameter list is argv itself, and a double quote swallows nothing.
TEST(CommandLine, ArgumentsAreTokensAsTheyStand) {
    struct Case {
        std::vector<std::string> argv;
        std::string gameFile;
        bool audioOff;
    } cases[] = {
        {{"corvane", "-game", "x.win", "x\"y", "-noaudio"}, "x.win", true},
        {{"corvane", "-game", "my \"best\" game.win", "-noaudio"}, "my \"best\" game.win", true},
        {{"corvane", "-game", "/tmp/a b/c.win", "", "caf\xC3\xA9"}, "/tmp/a b/c.win", false},
        {{"corvane", "-noaudio -trace", "\t"}, "", false},      // one token each: no option
        {{"corvane", "\"-noaudio\""}, "", false},               // the quotes are the argument's own
        {{"corvane", "-game"}, "", false},                       // no argument left: empty, not listed
        {{}, "", false},
    };
    for (const Case& c : cases) {
        g_CommandLine = RunnerCommandLine{};
        Runner_ParseArguments(c.argv);
        // The last row has no arguments at all, and back() may not be called on an empty vector.
        const std::string label = c.argv.empty() ? "(none)" : c.argv.back();
        EXPECT_EQ(g_CommandLine.gameFile, c.gameFile) << label;
        EXPECT_EQ(g_CommandLine.audioOff, c.audioOff) << label;
        EXPECT_FALSE(g_CommandLine.trace) << label;
        // The program name in front is listed too. The empty argv must replace the list that the
        // row before it left behind.
        EXPECT_EQ(g_Parameters, c.argv) << label;
    }
    g_CommandLine = RunnerCommandLine{};
    Runner_ParseArguments({"corvane", "vozivira://a\"b/", "-output"});
    EXPECT_EQ(g_CommandLine.launchToken, "a\"b");
    EXPECT_TRUE(g_CommandLine.output);
    EXPECT_EQ(g_Parameters, (std::vector<std::string>{"corvane", "vozivira://a\"b/", "-output"}));
}

// Leading spaces and a sign are accepted and reading stops at the first other character, so "
// -7x" gives -7. A number too large for 32 bits is held at INT32_MAX, where atoi itself promises
// nothing.
TEST(CommandLine, DecimalArgumentsReadLikeAtoi) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"12", 12}, {"  -7x", -7}, {"+3", 3}, {"", 0}, {"abc", 0}, {"99999999999", INT32_MAX}};
    for (const Case& c : cases) EXPECT_EQ(Runner_ParseDecimal(c.text), c.value) << c.text;
}

}  // namespace
