// The data-structure, JSON, INI and secure-map built-ins as a game sees them: start-up code
// calls them and prints through show_debug_message.
#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

// These helpers return pieces of game code as text and run nothing themselves. The order in which
// a test joins them is the order in which the runner carries them out.
std::string G(const std::string& name) { return Global(name); }
std::string Print(const std::string& value) { return Show(value); }
std::string Set(const std::string& name, const std::string& value) { return SetGlobal(name, value); }
// The name DsTest is also the folder that SaveFile looks in, so the two must stay the same.
std::string Game(const std::string& body) { return GlobalInitGame("DsTest", body); }

class DsBuiltins : public E2ETest {
protected:
    // Runs the start-up code and closes the game like a closed window.
    RunResult Run(const std::string& body) {
        // The exit check is an EXPECT, so a run that ends badly still returns its result and the
        // caller's comparisons are reported as well.
        RunResult r = RunUntilQuit(WritePackage(Game(body)));
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        return r;
    }
    // The lines that are not part of an error report (which runs from its "ERROR!!! :: " line
    // to its closing rule).
    static std::vector<std::string> Printed(const RunResult& r) {
        // A small state machine over the output: inReport drops lines up to the closing rule, and
        // skipBlank then drops at most one blank line directly after it.
        std::vector<std::string> lines;
        bool inReport = false;
        bool skipBlank = false;
        for (const std::string& line : r.outputLines) {
            // rfind with position 0 matches only at the start of the line, so a game line that
            // merely contains this text further on is kept.
            if (line.rfind("ERROR!!! :: ", 0) == 0) {
                inReport = true;
                continue;
            }
            // The closing rule is a line made of nothing but '#'. The test for an empty line is
            // needed because find_first_not_of gives npos for an empty text too, so a blank line
            // inside a report would otherwise end it early.
            if (inReport) {
                // The closing rule, and the blank line that follows it, end the report.
                if (!line.empty() && line.find_first_not_of('#') == std::string::npos) skipBlank = true, inReport = false;
                continue;
            }
            if (skipBlank && line.empty()) {
                skipBlank = false;
                continue;
            }
            // Reached when the line after a rule is not blank. Clearing the flag here keeps a
            // later blank line, printed by the game itself, from being swallowed.
            skipBlank = false;
            lines.push_back(line);
        }
        return lines;
    }
    // Counts lines, not occurrences, and looks at the whole output, error reports included, which
    // is where the messages that Printed leaves out can be found.
    static int Count(const RunResult& r, const std::string& text) {
        return static_cast<int>(std::count_if(r.outputLines.begin(), r.outputLines.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }
    fs::path SaveFile(const std::string& name) const { return saveRoot() / "DsTest" / name; }
};

TEST_F(DsBuiltins, IndicesAreReusedAndABadIndexIsReportedWithoutEndingTheGame) {
    std::string body;
    // The three maps take the indices 0, 1 and 2. Destroying 1 leaves a gap that the next create
    // fills, and the one after that goes on at 3.
    for (const char* name : {"m0", "m1", "m2"}) body += Set(name, Call("ds_map_create"));
    body += Drop(Call("ds_map_destroy", {G("m1")}));
    body += Show(Call("ds_map_create"));  // 1 again
    body += Show(Call("ds_map_create"));  // 3
    // The second argument of ds_exists is the kind of structure: 1 asks for a map here, and 2 asks
    // for a list in the tests below.
    body += Show(Call("ds_exists", {Num(1), Num(1)}));
    body += Show(Call("ds_exists", {Num(9), Num(1)}));
    body += Show(Call("ds_list_size", {Num(7)}));  // reported, result 0
    body += Drop(Call("ds_list_destroy", {Num(40)}));
    body += Show(Str("still running"));
    RunResult r = Run(body);
    EXPECT_EQ(Printed(r), (std::vector<std::string>{"1", "3", "1", "0", "0", "still running"})) << r.Describe();
    // The two reports come from the size of list 7 and the destruction of list 40. Asking
    // ds_exists about map 9 is no error and adds none.
    EXPECT_EQ(Count(r, "Data structure with index does not exist."), 2) << r.Describe();
}

TEST_F(DsBuiltins, MapWalkVisitsEveryKeyOnceThenUndefined) {
    std::string body = Set("m", Call("ds_map_create"));
    for (const char* key : {"a", "b", "c", "d"}) body += Drop(Call("ds_map_add", {G("m"), Str(key), Num(1)}));
    body += Set("k", Call("ds_map_find_first", {G("m")}));
    // Four passes print the four keys. The find_next of the last pass leaves the end marker in k,
    // which the Print after the loop shows.
    for (int i = 0; i < 4; ++i) {
        body += Show(G("k"));
        body += Set("k", Call("ds_map_find_next", {G("m"), G("k")}));
    }
    body += Print(G("k"));
    RunResult r = Run(body);
    std::vector<std::string> keys = Printed(r);
    // This has to be an ASSERT, as pop_back on an empty vector is undefined behaviour.
    ASSERT_FALSE(keys.empty());
    // Takes off the end marker so that only keys are left. They are sorted because the test does
    // not fix the order of the walk, only that each key comes once.
    keys.pop_back();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c", "d"})) << r.Describe();
    EXPECT_EQ(r.outputLines.back(), "undefined") << r.Describe();
}

// Keys that compare equal but are two keys each (0 and -0, 1 and 1.000000001), NaN, which compares
// unequal to itself, and the text "1": a walk either way visits each once and ends, and so do
// the encoders that walk the map.
TEST_F(DsBuiltins, MapWalksEndWhateverTheKeys) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::string body = Set("m", Call("ds_map_create"));
    for (const std::string& key : {Num(0.0), Num(-0.0), Num(nan), Num(1), Num(1.000000001), Str("1")})
        body += Drop(Call("ds_map_add", {G("m"), key, Str("v")}));
    body += Show(Call("ds_map_add", {G("m"), Num(nan), Str("again")}));  // NaN finds itself
    for (const bool forward : {true, false}) {
        body += Set("k", Call(forward ? "ds_map_find_first" : "ds_map_find_last", {G("m")}));
        // Seven passes for six keys: the seventh prints the undefined that ends the walk. A walk
        // that got caught on a key such as NaN would repeat it here and fail the comparison
        // instead of hanging the test.
        for (int i = 0; i < 7; ++i) {
            body += Show(G("k"));
            body += Set("k", Call(forward ? "ds_map_find_next" : "ds_map_find_previous", {G("m"), G("k")}));
        }
    }
    body += Set("w", Call("ds_map_create"));
    // The argument is the write call itself, so the text goes straight from m into w without a
    // global in between.
    body += Drop(Call("ds_map_read", {G("w"), Call("ds_map_write", {G("m")})}));
    body += Show(Call("ds_map_size", {G("w")}));
    body += Show(Call("json_encode", {G("m")}));
    body += Drop(Call("ds_map_secure_save", {G("m"), Str("walk.dat")}));
    body += Show(Call("ds_map_size", {Call("ds_map_secure_load", {Str("walk.dat")})}));
    RunResult r = Run(body);
    const std::vector<std::string> lines = Printed(r);
    // 18 lines: one for the refused NaN, seven for each of the two walks, then the size of w, the
    // JSON text and the size of the securely saved map. The fixed positions used below rely on
    // this count.
    ASSERT_EQ(lines.size(), 18u) << r.Describe();
    EXPECT_EQ(lines[0], "0") << "the second NaN is refused";
    const std::vector<std::string> forward(lines.begin() + 1, lines.begin() + 8);
    const std::vector<std::string> backward(lines.begin() + 8, lines.begin() + 15);
    std::vector<std::string> keys(forward.begin(), forward.end() - 1);
    std::sort(keys.begin(), keys.end());
    // 1.000000001 prints as 1.00 because show_debug_message gives a fraction two decimals, while
    // json_encode below writes its shortest text in full.
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "0", "1", "1", "1.00", "NaN"})) << "-0 prints as 0";
    EXPECT_EQ(forward.back(), "undefined") << r.Describe();
    // The backward walk has to be the exact reverse of the forward one. rbegin() + 1 steps over
    // the closing undefined, which comes last in both walks.
    EXPECT_EQ(std::vector<std::string>(backward.begin(), backward.end() - 1),
              std::vector<std::string>(forward.rbegin() + 1, forward.rend()))
        << r.Describe();
    EXPECT_EQ(backward.back(), "undefined") << r.Describe();
    EXPECT_EQ(lines[15], "6") << "the text form holds every entry";
    // Member names are texts and the shortest texts of numbers: 0 and -0 are both "0", as are the
    // number 1 and the text "1", and of two keys of one name the first in the walk is written.
    EXPECT_EQ(lines[16], "{ \"1\": \"v\", \"NaN\": \"v\", \"0\": \"v\", \"1.000000001\": \"v\" }") << r.Describe();
    // The six entries have only four different JSON names, so two are lost on the way through the
    // file, whereas ds_map_write above kept all six.
    EXPECT_EQ(lines[17], "4") << "the secure file is the JSON text";
}

TEST_F(DsBuiltins, JsonEncodeAndDecodeGiveTheFixedText) {
    std::string body = Set("m", Call("ds_map_create"));
    body += Drop(Call("ds_map_add", {G("m"), Str("a"), Num(1)}));
    body += Print(Call("json_encode", {G("m")}));
    body += Set("u", Call("ds_map_create"));
    // The value argument is a piece of code that must leave exactly one value on the stack. It
    // decodes a text, drops that result with popz, then looks up a key that m lacks, so what gets
    // stored under u is undefined, which json_encode writes as { }.
    body += Drop(Call("ds_map_add", {G("u"), Str("u"), Call("json_decode", {Str("{ \"x\": null }")}) + "popz.v\n" +
                                                           Call("ds_map_find_value", {G("m"), Str("nope")})}));
    body += Print(Call("json_encode", {G("u")}));
    body += Set("n", Call("ds_map_create"));
    body += Set("l", Call("ds_list_create"));
    body += Set("l2", Call("ds_list_create"));
    body += Drop(Call("ds_list_add", {G("l2"), Str("x/\"y\"")}));
    body += Drop(Call("ds_list_add", {G("l"), Num(2), G("l2")}));
    // The list holds only the index number of l2 at position 1. Without this mark json_encode
    // would write that number and not the nested list.
    body += Drop(Call("ds_list_mark_as_list", {G("l"), Num(1)}));
    body += Drop(Call("ds_map_add_list", {G("n"), Str("list"), G("l")}));
    body += Print(Call("json_encode", {G("n")}));
    // No map has the index 99, and the result is an empty text, seen as an empty line in the
    // output.
    body += Print(Call("json_encode", {Num(99)}));
    // A number and a top-level array come back wrapped under "default".
    body += Set("d", Call("json_decode", {Num(3)}));
    body += Print(Call("json_encode", {G("d")}));
    body += Set("d", Call("json_decode", {Str("[1, true, null]")}));
    // Through decode and encode the array's true becomes 1.000000 and its null 0.000000.
    body += Print(Call("json_encode", {G("d")}));
    // Text that cannot be parsed still gives a map, with the whole input as a text under
    // "default".
    body += Set("d", Call("json_decode", {Str("{not json")}));
    body += Print(Call("ds_map_find_value", {G("d"), Str("default")}));
    // Integers are 32-bit ints; 40 objects deep is past the parser's depth.
    body += Print(Call("ds_map_find_value", {Call("json_decode", {Str("{\"a\": 12345678901}")}), Str("a")}));
    std::string deep = "1";
    // Wraps from the inside out: two passes would give {"a": {"a": 1}}. At 40 levels the parser
    // gives up and json_decode returns -1, not a map with the text under "default".
    for (int i = 0; i < 40; ++i) deep = "{\"a\": " + deep + "}";
    body += Print(Call("json_decode", {Str(deep)}));
    // A number key's name is its shortest text; of two keys with one name, the first is written.
    body += Set("k", Call("ds_map_create"));
    body += Drop(Call("ds_map_add", {G("k"), Num(1), Str("number")}));
    body += Drop(Call("ds_map_add", {G("k"), Str("1"), Str("text")}));
    body += Drop(Call("ds_map_add", {G("k"), Num(1.5), Str("half")}));
    body += Print(Call("json_encode", {G("k")}));
    RunResult r = Run(body);
    // Compares the raw output rather than Printed, so an error report from any of these calls
    // fails the test. 12345678901 is held at the largest 32-bit value, 2147483647; cutting it to
    // its low 32 bits would have given -539222987.
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{
                                 "{ \"a\": 1.000000 }",
                                 "{ \"u\": { } }",
                                 "{ \"list\": [ 2.000000, [ \"x\\/\\\"y\\\"\" ] ] }",
                                 "",
                                 "{ \"default\": \"3.00\" }",
                                 "{ \"default\": [ 1.000000, 1.000000, 0.000000 ] }",
                                 "{not json",
                                 "2147483647",
                                 "-1",
                                 "{ \"1\": \"number\", \"1.5\": \"half\" }",
                             }))
        << r.Describe();
    EXPECT_EQ(std::count(r.debugLines.begin(), r.debugLines.end(),
                         "WARNING: json_encode cannot keep 1 value(s) whose key is also written as \"1\"; the first in "
                         "the map's order is written"),
              1)
        << r.Describe();
}

TEST_F(DsBuiltins, JsonOfAStructureThatHoldsItselfEndsAndSoDoesItsDestruction) {
    std::string body = Set("m", Call("ds_map_create"));
    body += Set("l", Call("ds_list_create"));
    body += Drop(Call("ds_map_add_list", {G("m"), Str("l"), G("l")}));
    body += Drop(Call("ds_list_add", {G("l"), G("m"), G("l")}));
    // The map and the list both have index 0, since each kind is numbered on its own, so the list
    // now holds 0 twice. Only the marks tell the encoder and the destruction that the first means
    // the map and the second the list.
    body += Drop(Call("ds_list_mark_as_map", {G("l"), Num(0)}));
    body += Drop(Call("ds_list_mark_as_list", {G("l"), Num(1)}));
    // While m is being written the encoder enters l, whose two members are m and l again. Both are
    // still open at that point, so each is written as null.
    body += Print(Call("json_encode", {G("m")}));
    body += Drop(Call("ds_map_destroy", {G("m")}));
    // Destroying m takes the nested list with it, and ends even though that list names both m and
    // itself.
    body += Show(Call("ds_exists", {G("l"), Num(2)}));
    RunResult r = Run(body);
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"{ \"l\": [ null, null ] }", "0"})) << r.Describe();
}

// A nested index with a fraction is stored as given (0.7 reads back 0.7) while the mark still
// names the structure its truncation gives: destroying the holder destroys lists and maps 0 and 1.
TEST_F(DsBuiltins, FractionalNestedIndicesAreStoredAsGiven) {
    std::string body;
    // Makes lists 0 and 1 and maps 0 and 1 as targets for the rows below, so the holder m becomes
    // map 2 and is not one of its own targets.
    for (int i = 0; i < 2; ++i) body += Drop(Call("ds_list_create")) + Drop(Call("ds_map_create"));
    body += Set("m", Call("ds_map_create"));
    const struct {
        const char* builtin;
        double index;
    } rows[] = {{"ds_map_add_list", 0.7}, {"ds_map_add_map", 0.7}, {"ds_map_replace_list", 1.7}, {"ds_map_replace_map", 1.7}};
    for (const auto& row : rows) {
        body += Drop(Call(row.builtin, {G("m"), Str(row.builtin), Num(row.index)}));
        // Multiplying by 10 brings the fraction into view: a stored 0.7 prints 7 and 1.7 prints
        // 17, where truncated indices would print 0 and 10.
        body += Print(Call("ds_map_find_value", {G("m"), Str(row.builtin)}) + Num(10) + "mul.v.v\n");
    }
    body += Drop(Call("ds_map_destroy", {G("m")}));
    for (int i = 0; i < 2; ++i) body += Print(Call("ds_exists", {Num(i), Num(2)})) + Print(Call("ds_exists", {Num(i), Num(1)}));
    RunResult r = Run(body);
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"7", "7", "17", "17", "0", "0", "0", "0"})) << r.Describe();
}

TEST_F(DsBuiltins, GridOutOfBoundsAndTheUncheckedAccessors) {
    std::string body;
    // Four grids are made so that the one under test has index 3, which lets the messages show
    // that they name the grid that was asked for.
    for (int i = 0; i < 4; ++i) body += Set("g" + std::to_string(i), Call("ds_grid_create", {Num(4), Num(2)}));
    // Columns run from 0 to 3 in a grid of width 4, so 4 is the first one outside. The last cell,
    // [3,1], is used further down as the valid counterpart.
    body += Print(Call("ds_grid_get", {G("g3"), Num(4), Num(0)}));
    body += Drop(Call("ds_grid_set", {G("g3"), Num(4), Num(0), Num(5)}));
    body += Drop(Call("ds_grid_set", {G("g3"), Num(3), Num(1), Str("corner")}));
    body += Show(Call("ds_grid_get", {G("g3"), Num(3), Num(1)}));
    RunResult r = Run(body);
    // A bad access prints one plain line, not an "ERROR!!!" block, and the game goes on: the read
    // gives undefined and the write changes nothing.
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{
                                 "Grid 3, index out of bounds reading [4,0] - size is [4,2]",
                                 "undefined",
                                 "Grid 3, index out of bounds writing [4,0] - size is [4,2]",
                                 "corner",
                             }))
        << r.Describe();
}

TEST_F(DsBuiltins, WriteAndReadRoundTripsOfEveryKind) {
    // fill and probe are game code, not values. fill puts entries into global a, and probe reads
    // one back from global b after the round trip, so both globals must be set before either runs.
    struct Kind {
        const char* prefix;
        std::string fill;
        std::string probe;
    };
    const std::vector<Kind> kinds = {
        {"ds_list", Call("ds_list_add", {G("a"), Num(1.5), Str("two")}), Call("ds_list_find_value", {G("b"), Num(1)})},
        // A marked text is written as its kind word alone and reads back as undefined.
        {"ds_list",
         Call("ds_list_add", {G("a"), Str("one"), Str("two")}) + "popz.v\n" +
             Call("ds_list_mark_as_map", {G("a"), Num(1)}),
         Call("ds_list_find_value", {G("b"), Num(1)})},
        {"ds_map", Call("ds_map_add", {G("a"), Str("k"), Str("v")}), Call("ds_map_find_value", {G("b"), Str("k")})},
        {"ds_stack", Call("ds_stack_push", {G("a"), Num(1), Str("top")}), Call("ds_stack_top", {G("b")})},
        {"ds_queue", Call("ds_queue_enqueue", {G("a"), Str("head"), Num(2)}), Call("ds_queue_head", {G("b")})},
        {"ds_priority", Call("ds_priority_add", {G("a"), Str("max"), Num(9)}), Call("ds_priority_find_max", {G("b")})},
    };
    std::string body;
    std::vector<std::string> expected;
    for (const Kind& kind : kinds) {
        const std::string p = kind.prefix;
        body += Set("a", Call(p + "_create")) + Set("b", Call(p + "_create"));
        body += Drop(kind.fill);
        body += Drop(Call(p + "_read", {G("b"), Call(p + "_write", {G("a")})}));
        // The size goes into a global first, so that the probe's result is the only value left on
        // the stack for Show to print.
        body += Show(Call(p + "_size", {G("b")}) + "pop.v.v global.s\n" + kind.probe);
    }
    // b starts as a 1 by 1 grid, so finding a value at [1,1] afterwards also shows that
    // ds_grid_read took over the size of a.
    body += Set("a", Call("ds_grid_create", {Num(2), Num(2)})) + Set("b", Call("ds_grid_create", {Num(1), Num(1)}));
    body += Drop(Call("ds_grid_set", {G("a"), Num(1), Num(1), Str("cell")}));
    body += Drop(Call("ds_grid_read", {G("b"), Call("ds_grid_write", {G("a")})}));
    body += Show(Call("ds_grid_get", {G("b"), Num(1), Num(1)}));
    RunResult r = Run(body);
    EXPECT_EQ(Printed(r), (std::vector<std::string>{"two", "undefined", "v", "top", "head", "max", "cell"}))
        << r.Describe();
}

// Object mode: what a game keeps in its structures as values. An instance value is written as its
// id, the number a legacy game keeps there, by ds_*_write and json_encode alike (the null of a
// search's miss as noone); a struct or an array cannot be written, and each write says how many it
// left out, once.
TEST_F(DsBuiltins, ObjectModeWritesAnInstanceAsItsIdAndSaysWhatItCannotKeep) {
    const std::string e = G("e");
    // crate and the fragments around it are code that is run wherever it is inserted, so the map
    // and the list each get a struct of their own.
    const std::string crate = Int(1) + Str("a") + "call.i @@NewObject@@ 2\n";
    const std::string pair = Int(2) + Int(1) + "call.i @@NewArray@@ 2\n";
    const std::string miss = Call("instance_position", {Num(500), Num(500), Num(1)});
    // The body runs as a create event under plain RunGame, so it has to end with game_end itself.
    const std::string body =
        Set("e", Call("instance_create", {Num(0), Num(0), Num(1)})) + Set("m", Call("ds_map_create")) +
        Drop(Call("ds_map_add", {G("m"), Str("who"), e})) + Drop(Call("ds_map_add", {G("m"), Str("box"), crate})) +
        Set("d", Call("json_decode", {Call("json_encode", {G("m")})})) +
        Print(Call("ds_map_find_value", {G("d"), Str("who")})) + Print(Call("ds_map_exists", {G("d"), Str("box")})) +
        Set("m2", Call("ds_map_create")) + Drop(Call("ds_map_read", {G("m2"), Call("ds_map_write", {G("m")})})) +
        Print(Call("ds_map_find_value", {G("m2"), Str("who")})) + Set("l", Call("ds_list_create")) +
        Drop(Call("ds_list_add", {G("l"), e, crate, pair, miss})) + Set("l2", Call("ds_list_create")) +
        Drop(Call("ds_list_read", {G("l2"), Call("ds_list_write", {G("l")})})) +
        Print(Call("instance_exists", {Call("ds_list_find_value", {G("l2"), Num(0)})})) +
        Print(Call("ds_list_find_value", {G("l2"), Num(1)})) + Print(Call("ds_list_find_value", {G("l2"), Num(2)})) +
        Print(Call("ds_list_find_value", {G("l2"), Num(3)})) + Drop(Call("game_end"));
    // oC is object 0 and oE object 1, which makes the instance_create call above create an oE and
    // not a second oC, whose create event would run this body again.
    const std::string game = MiniPackage("DsObjects").Header("flags 0x8000").Rooms("r0").Text() + "OBJT\n object oC\n" +
                             Event("create", body) + " end\n object oE\n end\nend\n" +
                             "ROOM\n room r0\n  instance 0 0 oC\n end\nend\n";
    const RunResult r = RunGame(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // The 0 is the ds_map_exists answer for box: json_encode wrote it as null, and the decoded map
    // has no such key.
    EXPECT_EQ(Printed(r), (std::vector<std::string>{"100002", "0", "100002", "1", "undefined", "undefined", "-4"}))
        << r.Describe();
    // count is the number of values a single warning has to name, while the result is how often
    // that exact line was said. The list write must therefore give one warning for its struct and
    // array together, not two.
    const auto said = [&r](const std::string& builtin, int count, const std::string& outcome) {
        const std::string line = "WARNING: " + builtin + " cannot keep " + std::to_string(count) +
                                 " script object(s) (structures, arrays, functions); " + outcome;
        return std::count(r.debugLines.begin(), r.debugLines.end(), line);
    };
    EXPECT_EQ(said("json_encode", 1, "they are written as null"), 1) << r.Describe();
    EXPECT_EQ(said("ds_map_write", 1, "they read back as undefined"), 1) << r.Describe();
    EXPECT_EQ(said("ds_list_write", 2, "they read back as undefined"), 1) << r.Describe();
}

// A priority queue's text: its tag, the count, every priority, then every value (each value as a
// kind word and the real's bytes).
TEST_F(DsBuiltins, APriorityQueueWritesItsPrioritiesBeforeItsValues) {
    // ds_priority_add takes the value before its priority: 3 goes in with priority 100 and 4 with
    // priority -2.
    const std::string body = Set("a", Call("ds_priority_create")) +
                             Drop(Call("ds_priority_add", {G("a"), Num(3), Num(100)})) +
                             Drop(Call("ds_priority_add", {G("a"), Num(4), Num(-2)})) +
                             Print(Call("ds_priority_write", {G("a")}));
    RunResult r = Run(body);
    const std::string real = "00000000";  // the kind word of a real
    // Numbers are written low byte first: F6010000 is 0x1F6, or 502, and the eight bytes of the
    // real 100 are 0x4059000000000000 turned round. The pairs stand in the order they were added.
    const std::string expected = "F6010000" "02000000" +                             // 502, two pairs
                                 real + "0000000000005940" + real + "00000000000000C0" +  // priorities 100, -2
                                 real + "0000000000000840" + real + "0000000000001040";   // values 3, 4
    EXPECT_EQ(Printed(r), std::vector<std::string>{expected}) << r.Describe();
}

TEST_F(DsBuiltins, SecureMapLoadsBackAndIsRefusedAfterAHeaderEdit) {
    std::string body = Set("m", Call("ds_map_create"));
    body += Drop(Call("ds_map_add", {G("m"), Str("a"), Num(1)}));
    body += Drop(Call("ds_map_add", {G("m"), Str("b"), Str("text")}));
    body += Drop(Call("ds_map_secure_save", {G("m"), Str("secure.dat")}));
    body += Set("n", Call("ds_map_secure_load", {Str("secure.dat")}));
    body += Show(G("n"));
    body += Show(Call("ds_map_find_value", {G("n"), Str("b")}));
    body += Show(Call("ds_map_secure_load", {Str("missing.dat")}));
    RunResult r = Run(body);
    EXPECT_EQ(Printed(r), (std::vector<std::string>{"1", "text", "-1"})) << r.Describe();

    std::string bytes = Harness_ReadFile(SaveFile("secure.dat"));
    // Guards the substr and the write to bytes[5] below, which need a file that long.
    ASSERT_GT(bytes.size(), 80u);
    EXPECT_EQ(bytes.substr(0, 80).find_first_not_of("0123456789abcdef"), std::string::npos);
    // Swaps one hex digit for another, so the header keeps its form and only its value is wrong.
    bytes[5] = bytes[5] == '0' ? '1' : '0';
    // The stream is a temporary that closes at the end of this statement, so the edited file is
    // complete on disk before the next run reads it.
    std::ofstream(SaveFile("secure.dat"), std::ios::binary) << bytes;
    RunResult edited = Run(Show(Call("ds_map_secure_load", {Str("secure.dat")})));
    // The output file still holds the three lines of the first run and the second run adds one.
    // That is why the last line is checked here and the total below is 4.
    EXPECT_EQ(Printed(edited).back(), "-1") << edited.Describe();
    EXPECT_EQ(Printed(edited).size(), 4u) << edited.Describe();
}

// The buffer forms hold the same bytes as the file form: a file read into a buffer loads too. A
// damaged header in the buffer gives -1 and makes no map (the next map takes the next index).
TEST_F(DsBuiltins, SecureMapBufferFormsRoundTripAndMatchTheFileForm) {
    std::string body = Set("m", Call("ds_map_create"));
    body += Drop(Call("ds_map_add", {G("m"), Str("a"), Num(1)}));
    body += Drop(Call("ds_map_add", {G("m"), Str("b"), Str("text")}));
    // The buffer starts at a size of 1 byte, so the save has to enlarge it to hold the header and
    // the text.
    body += Set("buf", Call("buffer_create", {Num(1), Num(1), Num(1)}));
    body += Show(Call("ds_map_secure_save_buffer", {G("m"), G("buf")}));
    // Loading starts at the buffer's current position, so the position goes back to 0, where the
    // saved bytes begin.
    body += Drop(Call("buffer_seek", {G("buf"), Num(0), Num(0)}));
    body += Set("n", Call("ds_map_secure_load_buffer", {G("buf")}));
    body += Show(Call("ds_map_find_value", {G("n"), Str("a")}));
    body += Show(Call("ds_map_find_value", {G("n"), Str("b")}));
    body += Drop(Call("ds_map_secure_save", {G("m"), Str("secure.dat")}));
    body += Set("f", Call("buffer_load", {Str("secure.dat")}));
    body += Set("k", Call("ds_map_secure_load_buffer", {G("f")}));
    body += Show(Call("ds_map_find_value", {G("k"), Str("b")}));
    // 'g' is not a hex digit, so this header is malformed, unlike the file test above, where the
    // edited header still reads as hex.
    body += Drop(Call("buffer_poke", {G("buf"), Num(3), Num(1), Num('g')}));
    body += Drop(Call("buffer_seek", {G("buf"), Num(0), Num(0)}));
    body += Show(Call("ds_map_secure_load_buffer", {G("buf")}));
    body += Show(Call("ds_map_secure_load_buffer", {Num(99)}));
    body += Show(Call("ds_map_create"));
    RunResult r = Run(body);
    // m, n and k are maps 0, 1 and 2. The two failed loads use up no index, so the last create
    // gives 3. The leading 0 is what the save into the buffer returned.
    EXPECT_EQ(Printed(r), (std::vector<std::string>{"0", "1", "text", "text", "-1", "-1", "3"})) << r.Describe();
}

TEST_F(DsBuiltins, IniCloseWritesCrLfOnlyWhenChanged) {
    std::string body = Drop(Call("ini_open", {Str("cfg.ini")}));
    body += Show(Call("ini_read_string", {Str("s"), Str("k"), Num(3)}));
    body += Drop(Call("ini_write_real", {Str("s"), Str("r"), Num(1.5)}));
    body += Drop(Call("ini_write_string", {Str("s"), Str("k"), Str("v")}));
    body += Drop(Call("ini_close"));
    body += Drop(Call("ini_open", {Str("untouched.ini")}));
    body += Drop(Call("ini_close"));
    // No INI document is open at this point, so the default 7 comes back along with the one report
    // counted at the end.
    body += Show(Call("ini_read_real", {Str("s"), Str("r"), Num(7)}));
    body += Drop(Call("ini_open_from_string", {Str("[a]\nb=\"2.5\"\n")}));
    body += Show(Call("ini_read_real", {Str("a"), Str("b"), Num(0)}));
    body += Show(Call("ini_close"));
    RunResult r = Run(body);
    // ini_close returns the document as one text. Printing it gives three output lines, because
    // the text is split at each line feed: the carriage returns stay on the first two, and the
    // final line end leaves an empty third.
    EXPECT_EQ(Printed(r), (std::vector<std::string>{"3", "7", "2.50", "[a]\r", "b=\"2.5\"\r", ""})) << r.Describe();
    // r stands before k because keys keep the order in which they were written. The earlier read
    // of the absent k returned its default and did not add the key.
    EXPECT_EQ(Harness_ReadFile(SaveFile("cfg.ini")), "[s]\r\nr=\"1.500000\"\r\nk=\"v\"\r\n");
    EXPECT_FALSE(fs::exists(SaveFile("untouched.ini")));
    EXPECT_EQ(Count(r, "Trying to read from undefined INI file"), 1) << r.Describe();
}

}  // namespace
