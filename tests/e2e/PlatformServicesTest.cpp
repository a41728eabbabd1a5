// The platform-service built-ins as a game meets them: digests and system facts printed by a
// running game, the read-only OS variables, virtual keys on the presented frame, running another
// game and coming back (the restart loop is the real process's), and the store's status report
// delivered to every object as event 66.
#include <algorithm>
#include <string>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

using PlatformServices = E2ETest;

const std::string kAsyncLoad = "pushbltn.v async_load\n";

// A game of one room (no creation code) holding one instance of each object.
std::string Game(const std::string& name, const std::string& objects, const std::vector<std::string>& instances,
                 const std::string& header = "") {
    MiniPackage package(name);
    package.Rooms("r0").Variables({"async_load", "iap_data", "os_type"});
    if (!header.empty()) package.Header(header);
    std::string room = "ROOM\n room r0 speed 60\n";
    for (const std::string& object : instances) room += "  instance 0 0 " + object + "\n";
    return package.Text() + "OBJT\n" + objects + "end\n" + room + " end\nend\n";
}

std::string Object(const std::string& name, const std::string& events) {
    return " object " + name + "\n" + events + " end\n";
}

TEST_F(PlatformServices, DigestsEncodingsAndSystemFactsArePrintedByARunningGame) {
    const std::string create =
        Show(Call("md5_string_utf8", {Str("abc")})) + Show(Call("sha1_string_utf8", {Str("abc")})) +
        Show(Call("md5_string_unicode", {Str("abc")})) +
        Show(Call("base64_decode", {Call("base64_encode", {Str("hello")})})) +
        Show(Call("md5_file", {Str("no such file.txt")})) + Show(Call("get_timer")) + Show(Call("get_timer")) +
        Show("pushbltn.v os_type\n") + Show(Call("os_get_config")) + Show(Call("zvg_player_restarted")) +
        Drop(Call("game_end"));
    const RunResult r =
        RunUntilQuit(WritePackage(Game("Facts", Object("oMain", Event("create", create)), {"oMain"}, "config \"Beta\"")));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    ASSERT_EQ(lines.size(), 10u) << r.Describe();
    EXPECT_EQ(lines[0], "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(lines[1], "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(lines[2], "ce1473cf80c6b3fda8e3dfc006adc315") << "61 00 62 00 63 00";
    EXPECT_EQ(lines[3], "hello");
    EXPECT_EQ(lines[4], "");
    EXPECT_LT(std::stod(lines[5]), std::stod(lines[6])) << "get_timer rises";
    EXPECT_EQ(lines[7], "0") << "os_type is os_windows, and os_win32";
    EXPECT_EQ(lines[8], "Beta");
    EXPECT_EQ(lines[9], "0") << "the first run was not restarted";
}

// The constants are registered before the package's header is read: the older platform's constant
// must still follow the format of the game being run.
TEST_F(PlatformServices, TheOlderPlatformConstantExistsOnlyInOlderFormatGames) {
    const struct {
        const char* header;
        const char* expected;
    } kCases[] = {{"", "2"}, {"    major 2\n", "-1"}};
    for (const auto& c : kCases) {
        std::string text = GlobalInitGame("Psp", Show(Call("asset_get_index", {Str("os_psp")})) +
                                                      Show(Call("asset_get_index", {Str("os_llvm_psp")})));
        text.insert(text.find("end\n"), c.header);
        fs::remove(dir() / "out.txt");
        const RunResult r = RunUntilQuit(WritePackage(text));
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        EXPECT_EQ(r.outputLines, (std::vector<std::string>{c.expected, "65538"})) << "header: " << c.header;
    }
}

// The names of services this platform lacks answer their fixed values, and their argument checks
// report misuse and let the game go on.
TEST_F(PlatformServices, AbsentServicesAnswerFixedValuesAndReportMisuse) {
    const struct {
        std::string value;
        const char* printed;
    } answers[] = {
        {Call("achievement_available"), "0"},
        {Call("achievement_login_status"), "0"},
        {Call("openfeint_accept_challenge"), ""},
        {Call("achievement_post", {Str("first"), Int(100)}), "0"},
        {Call("facebook_status"), "IDLE"},
        {Call("facebook_accesstoken"), ""},
        {Call("url_get_domain"), "localhost"},
        {Call("video_open", {Str("intro.mp4")}), "-1"},
        {Call("psn_tick"), "-1"},
        {Call("xboxlive_get_user", {Int(0)}), "-1"},
        {Call("extension_stubfunc_string"), ""},
        {Call("code_is_compiled"), "0"},
        {Call("os_is_paused"), "0"},
        {Call("device_mouse_raw_x", {Int(10)}), "0"},
        {Call("device_mouse_y_to_gui", {Int(-1)}), "0"},
        {Call("device_get_tilt_z"), "0"},
        {Call("device_is_keypad_open"), "0"},
        {Call("ads_interstitial_available"), "0"},
        {Call("cloud_string_save", {Str("data"), Str("about")}), "0"},
        {Call("cloud_synchronise"), "0"},
        {Call("virtual_key_add", {Int(0), Int(0), Int(8), Int(8), Int(65)}), "1"},
    };
    std::string create;
    std::string expected;
    for (const auto& a : answers) create += Show(a.value), expected += std::string(a.printed) + "\n";
    create += Drop(Call("display_set_gui_size", {Int(640), Int(480)})) + Show(Call("display_get_gui_width"));
    expected += "640\n";
    const RunResult r = RunUntilQuit(WritePackage(GlobalInitGame("Absent", create)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    std::string printed;
    for (const std::string& line : r.outputLines) printed += line + "\n";
    EXPECT_EQ(printed, expected) << r.Describe();

    // Misuse: each report or line in turn, and the game goes on to its last line.
    const struct {
        std::string code;
        const char* line;
    } misuse[] = {
        {Drop(Call("achievement_post", {Int(3), Int(1)})), "Illegal argument type"},
        {Drop(Call("ads_get_display_width", {Int(5)})), "Illegal advertising slot number"},
        {Drop(Call("virtual_key_hide", {Int(0)})), "Illegal virtual key handle"},
        {Drop(Call("virtual_key_delete", {Int(129)})), "Illegal virtual key handle"},
        {Drop(Call("analytics_event_ext", {Str("start"), Int(3), Str("level")})),
         "malformed analytics parameter must be string, number pair"},
        {Drop(Call("cloud_file_save", {Str("nowhere.txt"), Str("about")})),
         "ERROR!!! :: Failed to open file: nowhere.txt"},
        {Drop(Call("winphone_tile_title", {Str("Title")})), "Windows Phone functionality not supported on this platform"},
        {Drop(Call("winphone_tile_back_image", {Int(3)})), "incorrect arguments to winphone_tile_back_image( filename )"},
        {Drop(Call("url_open", {Str("FILE:/")})), "file URI protocol not support."},
        {Show(Str("still running")), "still running"},
    };
    std::string misuseCode;
    for (const auto& m : misuse) misuseCode += m.code;
    fs::remove(dir() / "out.txt");
    const RunResult m = RunUntilQuit(WritePackage(GlobalInitGame("Misuse", misuseCode)));
    ASSERT_TRUE(m.ExitedWith(0)) << m.Describe();
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    size_t at = 0;
    for (const auto& c : misuse) {
        const size_t found = out.find(c.line, at);
        EXPECT_NE(found, std::string::npos) << c.line << "\n" << out;
        if (found != std::string::npos) at = found + 1;
    }
}

TEST_F(PlatformServices, AssigningAnOsVariableFails) {
    const std::string create = Int(3) + "pop.v.v builtin.os_type\n" + Drop(Call("game_end"));
    const RunResult r = RunUntilQuit(WritePackage(Game("Fixed", Object("oMain", Event("create", create)), {"oMain"})));
    const std::string all = r.stdoutText + r.stderrText + Harness_ReadOutputFile(dir() / "out.txt");
    EXPECT_NE(all.find("Variable set failed"), std::string::npos) << r.Describe();
    EXPECT_NE(all.find("read only variable?"), std::string::npos) << r.Describe();
}

// Runs a game that adds a virtual key at (8, 8) of 16 x 16, shows it, and hides it again when
// asked, capturing its second frame.
class PlatformServicesCapture : public E2ETest {
protected:
    RunResult DrawVirtualKey(bool hide, const fs::path& frame) {
        std::string create = SetGlobal("k", Call("virtual_key_add", {Int(8), Int(8), Int(16), Int(16), Int(65)})) +
                             Drop(Call("virtual_key_show", {Global("k")}));
        if (hide) create += Drop(Call("virtual_key_hide", {Global("k")}));
        const std::string step = Increment("n") + When("n", 4, "done", Drop(Call("game_end")));
        const std::string object = Object("oMain", Event("create", SetGlobal("n", Int(0)) + create) + Event("step", step));
        return RunWindowed(WritePackage(Game("Keys", object, {"oMain"}, "size 64 64")), {},
                           {"CORVANE_TEST_CAPTURE=2:" + frame.string()});
    }
};

TEST_F(PlatformServicesCapture, AShownVirtualKeyIsDrawnWhiteAndAHiddenOneNotAtAll) {
    // The buttons are drawn in window pixels over the game: only a real frame shows where.
    const fs::path shown = dir() / "shown.pam";
    const fs::path hidden = dir() / "hidden.pam";
    const RunResult a = DrawVirtualKey(false, shown);
    ASSERT_TRUE(a.ExitedWith(0)) << a.Describe();
    const RunResult b = DrawVirtualKey(true, hidden);
    ASSERT_TRUE(b.ExitedWith(0)) << b.Describe();
    const PamImage on = Harness_ReadPam(shown);
    const PamImage off = Harness_ReadPam(hidden);
    EXPECT_EQ(on.At(16, 16) & 0xFFFFFF, 0xFFFFFFu) << "inside the key";
    EXPECT_EQ(on.At(40, 40), off.At(40, 40)) << "outside it both frames agree";
    EXPECT_EQ(off.At(16, 16), off.At(40, 40)) << "a hidden key draws nothing";
}

// Game a runs b from its second step; b steps twice and ends; a runs again from the start, its
// steps with it. Every pass of the restart loop runs its main loop as the first did.
TEST_F(PlatformServices, AGameRunsAnotherAndComesBackWhenItEnds) {
    const std::string a =
        Increment("n") + Show(Str("a step")) +
        When("n", 2, "second",
             When("r", 0, "first", Drop(Call("zvg_player_run", {Str("b.win"), Str("")}))) +
                 When("r", 1, "again", Drop(Call("game_end"))));
    const std::string b = Increment("n") + Show(Str("b step")) + When("n", 2, "second", Drop(Call("game_end")));
    const std::string start = SetGlobal("n", Int(0)) + SetGlobal("r", Call("zvg_player_restarted"));
    WritePackage(Game("B", Object("oMain", Event("create", start + Show(Global("r"))) + Event("step", b)), {"oMain"}),
                 "b.win");
    const fs::path game =
        WritePackage(Game("A", Object("oMain", Event("create", start) + Event("step", a)), {"oMain"}), "a.win");
    const RunResult r = RunWindowed(game);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines),
              (std::vector<std::string>{"a step", "a step", "1", "b step", "b step", "a step", "a step"}))
        << r.Describe();
    EXPECT_NE(r.stdoutText.find("-exit \"" + game.string() + "\""), std::string::npos) << "b was told where to return";
}

// Game a runs b saving in its folder "shared"; b writes there and runs c; when c ends the runner
// goes back to a, the first game, whose save area is its own again.
TEST_F(PlatformServices, AStartedGameSavesWhereItWasToldAndTheChainReturnsToTheFirst) {
    const std::string a =
        SetGlobal("r", Call("zvg_player_restarted")) +
        When("r", 0, "first", Show(Str("a first")) + Drop(Call("zvg_player_run", {Str("b.win"), Str("shared")}))) +
        When("r", 1, "again", Show(Str("a again")) + Show(Call("file_exists", {Str("note.txt")})) +
                                  Show(Call("file_exists", {Str("shared/note.txt")})) + Drop(Call("game_end")));
    const std::string b = SetGlobal("f", Call("file_text_open_write", {Str("note.txt")})) +
                          Drop(Call("file_text_write_string", {Global("f"), Str("from b")})) +
                          Drop(Call("file_text_close", {Global("f")})) +
                          Drop(Call("zvg_player_run", {Str("c.win"), Str("")}));
    const std::string c = Show(Str("c")) + Drop(Call("game_end"));
    WritePackage(Game("B", Object("oMain", Event("create", b)), {"oMain"}), "b.win");
    WritePackage(Game("C", Object("oMain", Event("create", c)), {"oMain"}), "c.win");
    const fs::path game = WritePackage(Game("A", Object("oMain", Event("create", a)), {"oMain"}), "a.win");
    const RunResult r = RunWindowed(game);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(Harness_ReadFile(saveRoot() / "A" / "shared" / "note.txt"), "from b") << r.Describe();
    EXPECT_FALSE(fs::exists(saveRoot() / "B")) << "b saved nowhere else";
    // Every pass keeps the first's -output file: c's line stands between a's two.
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    const size_t first = out.find("a first\n"), inC = out.find("\nc\n"), again = out.find("a again\n0\n1\n");
    ASSERT_TRUE(first != std::string::npos && inC != std::string::npos && again != std::string::npos) << out;
    EXPECT_LT(first, inC);
    EXPECT_LT(inC, again);
}

TEST_F(PlatformServices, TheStoreReportsItselfUnavailableToEveryObjectOnce) {
    // A product list of one map {"id": "gem"}; the status printed in the step of the activation,
    // then what event 66 carries, then the store's answers once it is unavailable.
    const std::string create =
        SetGlobal("m", Call("ds_map_create")) + Drop(Call("ds_map_add", {Global("m"), Str("id"), Str("gem")})) +
        SetGlobal("l", Call("ds_list_create")) + Drop(Call("ds_list_add", {Global("l"), Global("m")})) +
        Drop(Call("iap_activate", {Global("l")})) + Show(Call("iap_status")) +
        Drop(Call("iap_acquire", {Str("gem"), Str("")}));
    const std::string async =
        Show(Str("main 66")) + Show(Call("ds_map_find_value", {kAsyncLoad, Str("type")})) +
        Show(Call("ds_map_find_value", {kAsyncLoad, Str("status")})) +
        Show(Call("ds_map_find_value", {"pushbltn.v iap_data\n", Str("status")})) + Show(Call("iap_status")) +
        SetGlobal("p", Call("iap_acquire", {Str("gem"), Str("")})) + Show(Global("p")) +
        SetGlobal("d", Call("ds_map_create")) + Drop(Call("iap_purchase_details", {Global("p"), Global("d")})) +
        Show(Call("ds_map_find_value", {Global("d"), Str("status")})) +
        Show(Call("ds_map_find_value", {Global("d"), Str("time")})) +
        Show(Call("ds_map_find_value", {Global("d"), Str("response")})) +
        Show(Call("iap_is_purchased", {Str("gem")}));
    // The game ends in the last object's event: a room change asked for earlier would keep the
    // event from the instances that do not survive it.
    const std::string objects = Object("oMain", Event("create", create) + Event("other 66", async)) +
                                Object("oOther", Event("other 66", Show(Str("other 66")) + Drop(Call("game_end"))));
    const RunResult r = RunUntilQuit(WritePackage(Game("Shop", objects, {"oMain", "oOther"})));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines),
              (std::vector<std::string>{"0", "main 66", "0", "-1", "-1", "-1", "1", "0", "0", "0", "1", "other 66"}))
        << r.Describe();
    const std::string log = r.stdoutText + r.stderrText + Harness_ReadFile(dir() / "debug.txt");
    EXPECT_NE(log.find("BILLING: Request deferred, store isn't available right now\n"), std::string::npos)
        << r.Describe();
    EXPECT_NE(log.find("BILLING: Request ignored; Store is not available\n"), std::string::npos) << r.Describe();
}

// Pads that do not answer and services of other targets give neutral results: a missing pad
// reads 0 or "", a dead zone outside 0..1 is refused with its error, and the Windows 8, push and
// GPIO names answer 0, -1 or nothing, the first two with their line on the error console.
TEST_F(PlatformServices, MissingPadsAndOtherTargetsAnswerNeutrally) {
    const std::string create =
        Show(Call("gamepad_get_description", {Int(99)})) + Show(Call("gamepad_axis_value", {Int(-1), Int(32785)})) +
        Show(Call("gamepad_button_check", {Int(99), Int(32769)})) + Show(Call("gamepad_get_button_threshold", {Int(0)})) +
        Drop(Call("gamepad_set_axis_deadzone", {Int(0), Num(1.5)})) + Show(Call("gamepad_get_axis_deadzone", {Int(0)})) +
        Drop(Call("gamepad_set_axis_deadzone", {Int(0), Int(1)})) + Show(Call("gamepad_get_axis_deadzone", {Int(0)})) +
        Show(Call("win8_share_url", {Str("a"), Str("b"), Str("c")})) +
        Show(Call("push_local_notification", {Int(0), Str("t"), Str("m"), Int(-1)})) +
        Show(Call("push_get_first_local_notification", {Int(0)})) + Show(Call("gpio_get", {Int(1)})) +
        Drop(Call("game_end"));
    const RunResult r = RunUntilQuit(WritePackage(Game("Neutral", Object("oMain", Event("create", create)), {"oMain"})));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines),
              (std::vector<std::string>{"", "0", "0", "0.50", "ERROR!!! :: Axis dead zone is outside the accepted range",
                                        "0", "1", "0", "0", "-1", "0"}))
        << r.Describe();
    const auto logged = [&](const std::string& line) {
        return std::find(r.debugLines.begin(), r.debugLines.end(), line) != r.debugLines.end();
    };
    EXPECT_TRUE(logged("Windows8 functionality not supported")) << r.Describe();
    EXPECT_TRUE(logged("Push notification functionality not supported on this platform")) << r.Describe();
}

// Once an object's store event has asked for a room change, the event goes on only to the
// instances that survive it.
TEST_F(PlatformServices, AStoreEventAfterARoomChangeReachesOnlyPersistentInstances) {
    const std::string create = SetGlobal("l", Call("ds_list_create")) + Drop(Call("iap_activate", {Global("l")}));
    const std::string objects =
        Object("oMain", Event("create", create) + Event("other 66", Show(Str("main 66")) + Drop(Call("game_end")))) +
        Object("oOther", Event("other 66", Show(Str("other 66")))) +
        " object oKeep persistent on\n" + Event("other 66", Show(Str("keep 66"))) + " end\n";
    const RunResult r = RunUntilQuit(WritePackage(Game("Gate", objects, {"oMain", "oOther", "oKeep"})));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"main 66", "keep 66"})) << r.Describe();
}

}  // namespace
