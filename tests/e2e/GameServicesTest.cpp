// What a running game leaves behind and what it refuses: damaged world chunks end the run with
// exit code 1 before anything runs, the high-score table is written at shutdown, and an
// asynchronous buffer save writes its file and reports through the asynchronous event.
#include <string>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

using GameServices = E2ETest;

// A game of one room holding one instance of oMain with the given events.
std::string OneRoomGame(const std::string& name, const std::string& events) {
    return MiniPackage(name).Rooms("r0").Variables({"async_load"}).Text() + "OBJT\n object oMain\n" + events + " end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oMain\n end\nend\n";
}


TEST_F(GameServices, DamagedWorldChunksAreRefusedWithExitCodeOne) {
    const std::string head = MiniPackage("Bad").Code(MiniPackage_Entry("c", "")).Text();
    const std::string room = "ROOM\n room r0\n end\nend\n";
    const struct {
        const char* what;
        std::string chunks;
        const char* message;
    } cases[] = {
        {"parents in a loop", "OBJT\n object oA parent oB\n end\n object oB parent oA\n end\nend\n" + room,
         "form a cycle"},
        {"an event with no actions", "OBJT\n object oA\n  event create empty\n end\nend\n" + room,
         "an event has no actions"},
        {"an object count past the chunk", "RAW OBJT\n u32 1000\nend\n" + room, "OBJT chunk is damaged"},
        {"a room count past the chunk", "RAW ROOM\n u32 1000\nend\n", "ROOM chunk is damaged"},
        {"a time-line count past the chunk", "RAW TMLN\n u32 1000\nend\n" + room, "TMLN chunk is damaged"},
    };
    const struct {
        const char* what;
        std::string order;
        const char* message;
    } orders[] = {
        {"a room order past the table", "1073741824", "room order entry 0 names room 1073741824 of 1"},
        {"a negative room order entry", "r0 -2", "room order entry 1 names room -2 of 1"},
    };
    for (const auto& c : orders) {
        const std::string text = MiniPackage("Bad").Rooms(c.order).Code(MiniPackage_Entry("c", "")).Text() + room;
        const RunResult r = RunGame(WritePackage(text));
        EXPECT_TRUE(r.ExitedWith(1)) << c.what << "\n" << r.Describe();
        const std::string all = r.stdoutText + r.stderrText + Harness_ReadOutputFile(dir() / "out.txt") +
                                Harness_ReadFile(dir() / "debug.txt");
        EXPECT_NE(all.find(c.message), std::string::npos) << c.what << "\n" << r.Describe();
    }
    for (const auto& c : cases) {
        const RunResult r = RunGame(WritePackage(head + c.chunks));
        EXPECT_TRUE(r.ExitedWith(1)) << c.what << "\n" << r.Describe();
        const std::string all = r.stdoutText + r.stderrText + Harness_ReadOutputFile(dir() / "out.txt") +
                                Harness_ReadFile(dir() / "debug.txt");
        EXPECT_NE(all.find(c.message), std::string::npos) << c.what << "\n" << r.Describe();
    }
}

// Entries a game never filled hold the cleared name; a name longer than 256 bytes is saved cut to
// 256, the longest a loader takes, so the table always loads again.
TEST_F(GameServices, HighScoresAreWrittenAtShutdown) {
    const RunResult r = RunWindowed(WritePackage(OneRoomGame(
        "Scores", Event("create", Drop(Call("highscore_add", {Str("Ada"), Int(50)})) +
                                      Drop(Call("highscore_add", {Str(std::string(300, 'x')), Int(40)})) +
                                      Show(Call("highscore_name", {Int(3)}))) +
                      Event("step", Drop(Call("game_end"))))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"<nobody>"}));
    const std::string file = Harness_ReadFile(saveRoot() / "Scores" / "hiscore.dat");
    ASSERT_GE(file.size(), 8u + 12 + 4 + 256 + 4) << r.Describe();
    EXPECT_EQ(file.substr(0, 4), "HISC");
    // The first entry: the name's length, its bytes padded with 0xF0 to four, then the score.
    EXPECT_EQ(file.substr(8, 12), std::string("\x03\0\0\0Ada\xF0\x32\0\0\0", 12));
    EXPECT_EQ(file.substr(20, 4 + 256 + 4), std::string("\0\x01\0\0", 4) + std::string(256, 'x') + std::string("\x28\0\0\0", 4));
    const uint32_t length = uint8_t(file[4]) | uint8_t(file[5]) << 8 | uint8_t(file[6]) << 16 | uint32_t(uint8_t(file[7])) << 24;
    EXPECT_EQ(length, file.size());
}

TEST_F(GameServices, AsynchronousBufferSaveWritesTheFileAndReportsThroughItsEvent) {
    // buffer_create(4, fixed, 1), four bytes "ABCD", saved asynchronously.
    const std::string create =
        SetGlobal("b", Call("buffer_create", {Int(4), Int(0), Int(1)})) +
        [] {
            std::string writes;
            for (int c : {'A', 'B', 'C', 'D'}) writes += Drop(Call("buffer_write", {Global("b"), Int(1), Int(c)}));
            return writes;
        }() +
        SetGlobal("req", Call("buffer_save_async", {Global("b"), Str("out.bin"), Int(0), Int(4)})) +
        Show("pushbltn.v async_load\n");
    const std::string asyncEvent =
        Show(Call("ds_map_find_value", {"pushbltn.v async_load\n", Str("id")})) + Show(Global("req")) +
        Show(Call("ds_map_find_value", {"pushbltn.v async_load\n", Str("status")})) + Drop(Call("game_end"));
    const RunResult r = RunWindowed(
        WritePackage(OneRoomGame("Saver", Event("create", create) + Event("other 72", asyncEvent))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    ASSERT_EQ(lines.size(), 4u) << r.Describe();
    EXPECT_EQ(lines[0], "-1") << "async_load outside the asynchronous event";
    EXPECT_EQ(lines[1], lines[2]) << "the event names the request";
    EXPECT_EQ(lines[3], "1") << "status";
    // Outside a group the file goes to the save area's "default" folder.
    EXPECT_EQ(Harness_ReadFile(saveRoot() / "Saver" / "default" / "out.bin"), "ABCD");
}

// An asynchronous event that destroys async_load and makes a map of its own gets the freed slot;
// the pass's clean-up after the event leaves that map alone, so the next step still reads it.
TEST_F(GameServices, AMapMadeInTheSlotOfADestroyedAsyncLoadIsKept) {
    const std::string create = SetGlobal("done", Int(0)) + SetGlobal("b", Call("buffer_create", {Int(4), Int(0), Int(1)})) +
                               Drop(Call("buffer_save_async", {Global("b"), Str("out.bin"), Int(0), Int(4)}));
    const std::string asyncEvent = Show("pushbltn.v async_load\n") + Drop(Call("ds_map_destroy", {"pushbltn.v async_load\n"})) +
                                   SetGlobal("m", Call("ds_map_create")) + Show(Global("m")) +
                                   Drop(Call("ds_map_add", {Global("m"), Str("k"), Int(5)})) + SetGlobal("done", Int(1));
    const std::string step =
        When("done", 1, "later", Show(Call("ds_map_find_value", {Global("m"), Str("k")})) + Drop(Call("game_end")));
    const RunResult r = RunWindowed(
        WritePackage(OneRoomGame("Keeper", Event("create", create) + Event("other 72", asyncEvent) + Event("step", step))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    ASSERT_EQ(lines.size(), 3u) << r.Describe();
    EXPECT_EQ(lines[0], lines[1]) << "the new map takes the freed slot";
    EXPECT_EQ(lines[2], "5") << r.Describe();
}

TEST_F(GameServices, BuiltInVariablesAnswerScripts) {
    const std::string game =
        "GEN8\n name \"Vars\"\n rooms r0\nend\nOPTN\nend\nSTRG\nend\n"
        "VARI\n var argument_count builtin\n var room_speed builtin\n var transition_kind builtin\n var alarm "
        "builtin\nend\nSCPT\n script count_args\nend\nFUNC\nend\nCODE\n entry count_args\n  pushbltn.v "
        "argument_count\n  ret.v\n end\nend\nGLOB\nend\n"
        "OBJT\n object oMain\n" +
        Event("create", Show(Call("count_args", {Int(1), Int(2), Int(3)})) + Show("pushbltn.v room_speed\n") +
                            Int(5) + "pop.v.v builtin.transition_kind\n" + Show("pushbltn.v transition_kind\n") +
                            "pushi.e 2\npush.i 4\npop.i.i self.alarm[]\n" +
                            Show("pushi.e 2\npush.v self.alarm[]\n") + Drop(Call("game_end"))) +
        " end\nend\nROOM\n room r0 speed 45\n  instance 0 0 oMain\n end\nend\n";
    const RunResult r = RunWindowed(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"3", "45", "0", "4"})) << r.Describe();
    const std::string console = r.stdoutText + Harness_ReadFile(dir() / "debug.txt");
    EXPECT_NE(console.find("BUG: Room transitions don't function well - setting to 0"), std::string::npos)
        << r.Describe();
}

}  // namespace
