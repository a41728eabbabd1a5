// Steam through the real runner: a copy of corvane in a folder of its own, with or without the
// fake client library (tests/fakesteam) beside it. The fake answers from a script written by each
// test and logs every call the runner makes ("steam.txt.calls").
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"
#include "SaveAreaPaths.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

constexpr char kGameName[] = "SteamGame";

enum class Library { None, Fake, Partial };

class Steam : public E2ETest {
protected:
    fs::path Bin() const { return dir() / "bin"; }
    fs::path SaveArea() const { return saveRoot() / kGameName; }
    std::vector<std::string> Calls() const { return Harness_ReadLines(dir() / "steam.txt.calls"); }

    // Runs the package in a window on the offscreen driver, with a copy of the runner in bin/
    // and the library beside it; the fake answers from control.
    RunResult Launch(const std::string& package, Library library, const std::string& control = "",
                     const fs::path& workDir = {}) {
        fs::create_directories(Bin());
        fs::remove(Bin() / "corvane");
        fs::copy_file(CORVANE_BINARY, Bin() / "corvane");
        fs::remove(Bin() / "libsteam_api.so");
        if (library != Library::None)
            fs::copy_file(library == Library::Fake ? CORVANE_FAKE_STEAM : CORVANE_FAKE_STEAM_PARTIAL,
                          Bin() / "libsteam_api.so");
        std::ofstream(dir() / "steam.txt") << control;
        fs::remove(dir() / "steam.txt.calls");
        const fs::path game = WritePackage(package, "bin/game.win");
        fs::remove(dir() / "out.txt");
        RunOptions options;
        options.workDir = workDir.empty() ? dir() : workDir;
        options.env = {"XDG_DATA_HOME=" + saveRoot().string(), "TMPDIR=" + (dir() / "tmp").string(),
                       "SDL_VIDEODRIVER=offscreen", "MESA_SHADER_CACHE_DISABLE=true", "LP_NUM_THREADS=2",
                       "CORVANE_FAKE_STEAM=" + (dir() / "steam.txt").string()};
        RunResult r = Harness_Run((Bin() / "corvane").string(),
                                  {"-game", game.string(), "-noaudio", "-output", (dir() / "out.txt").string()},
                                  options);
        r.outputLines = GameLines(Harness_ReadOutputLines(dir() / "out.txt"));
        return r;
    }
};

// A package with the Steam application id and one room whose instance runs the object's events.
std::string SteamPackage(const std::string& appId, const std::string& object) {
    return MiniPackage(kGameName).Header("steam-app-id " + appId).Rooms("r0").Variables({"async_load"}).Text() +
           "OBJT\n object oSteam\n" + object + " end\nend\nROOM\n room r0\n  instance 0 0 oSteam\n end\nend\n";
}

// An object that runs code when it is made, then ends the game.
std::string OnceObject(const std::string& code) { return Event("create", code + Drop(Call("game_end"))); }

// An object that runs each body in the step event of its frame (1 is the first) and the Steam
// event body for every asynchronous event 69; the frame after the last body ends the game.
std::string FrameObject(const std::vector<std::pair<int, std::string>>& frames, const std::string& onSteamEvent) {
    std::string step = Increment("t");
    int last = 0;
    for (const auto& [frame, body] : frames) {
        step += When("t", frame, "frame" + std::to_string(frame), body);
        last = std::max(last, frame);
    }
    step += When("t", last + 1, "end", Drop(Call("game_end")));
    return Event("create", SetGlobal("t", Int(0))) + Event("step", step) + Event("other 69", onSteamEvent);
}

std::string Async(const char* key) { return Call("ds_map_find_value", {"pushbltn.v async_load\n", Str(key)}); }
std::string TypeOf(const std::string& value) { return Call("typeof", {value}); }
std::string Int64(int64_t v) { return Call("int64", {Str(std::to_string(v))}); }

// The lines from the first that equals first on, or none.
std::vector<std::string> From(const std::vector<std::string>& lines, const std::string& first) {
    const auto at = std::find(lines.begin(), lines.end(), first);
    return {at, lines.end()};
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The wanted lines appear in this order (others may come between them).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    auto at = lines.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, lines.end(), w);
        if (at == lines.end()) return ::testing::AssertionFailure() << "missing in order: \"" << w << "\"";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// Every run of count lines that starts with a line equal to marker.
std::vector<std::vector<std::string>> Records(const std::vector<std::string>& lines, const std::string& marker,
                                              size_t count) {
    std::vector<std::vector<std::string>> records;
    for (size_t i = 0; i + count <= lines.size(); ++i)
        if (lines[i] == marker) records.emplace_back(lines.begin() + static_cast<long>(i),
                                                     lines.begin() + static_cast<long>(i + count));
    return records;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// ---------------------------------------------------------------------------------------------
// Steam off

// Every name with arguments of the right kinds, and its Steam-off answer: kind and text.
struct OffCase {
    const char* name;
    std::vector<std::string> args;
    const char* kind;
    const char* text;
};

std::vector<OffCase> OffCases() {
    const std::string s = Str("x");
    const std::string n = Int(1);
    const std::string h = Int64(5);
    return {
        {"steam_activate_overlay", {Int(5)}, "number", "-1"},
        {"steam_is_overlay_enabled", {}, "number", "-1"},
        {"steam_is_overlay_activated", {}, "number", "-1"},
        {"steam_get_persona_name", {}, "string", ""},
        {"steam_initialised", {}, "number", "0"},
        {"steam_is_cloud_enabled_for_app", {}, "number", "-1"},
        {"steam_is_cloud_enabled_for_account", {}, "number", "-1"},
        {"steam_file_persisted", {s}, "number", "-1"},
        {"steam_get_quota_total", {}, "number", "-1"},
        {"steam_get_quota_free", {}, "number", "-1"},
        {"steam_file_write", {s, s, n}, "number", "-1"},
        {"steam_file_write_file", {s, s}, "number", "-1"},
        {"steam_file_read", {s}, "string", ""},
        {"steam_file_delete", {s}, "number", "-1"},
        {"steam_file_exists", {s}, "number", "-1"},
        {"steam_file_size", {s}, "number", "-1"},
        {"steam_file_share", {s}, "number", "-1"},
        {"steam_publish_workshop_file", {s, s, s, s}, "number", "-1"},
        {"steam_is_screenshot_requested", {}, "number", "-1"},
        {"steam_send_screenshot", {s, n, n}, "number", "-1"},
        {"steam_is_user_logged_on", {}, "number", "-1"},
        {"steam_get_user_steam_id", {}, "int64", "-1"},
        {"steam_current_game_language", {n}, "string", ""},
        {"steam_available_languages", {n}, "string", ""},
        {"steam_activate_overlay_browser", {s}, "number", "0"},
        {"steam_activate_overlay_user", {s, h}, "number", "0"},
        {"steam_activate_overlay_store", {n}, "number", "0"},
        {"steam_get_user_persona_name", {h}, "number", "0"},
        {"steam_set_achievement", {s}, "number", "-1"},
        {"steam_get_achievement", {s}, "number", "-1"},
        {"steam_clear_achievement", {s}, "number", "-1"},
        {"steam_set_stat_int", {s, n}, "number", "-1"},
        {"steam_set_stat_float", {s, n}, "number", "-1"},
        {"steam_set_stat_avg_rate", {s, n, n}, "number", "-1"},
        {"steam_get_stat_int", {s}, "number", "-1"},
        {"steam_get_stat_float", {s}, "number", "-1"},
        {"steam_get_stat_avg_rate", {s}, "number", "-1"},
        {"steam_reset_all_stats", {}, "number", "0"},               // untouched
        {"steam_reset_all_stats_achievements", {}, "number", "0"},  // untouched
        {"steam_stats_ready", {}, "number", "-1"},
        {"steam_create_leaderboard", {s, n, n}, "number", "-1"},
        {"steam_upload_score", {s, n}, "number", "-1"},
        {"steam_download_scores_around_user", {s, n, n}, "number", "-1"},
        {"steam_download_scores", {s, n, n}, "number", "-1"},
        {"steam_download_friends_scores", {s}, "number", "-1"},
        {"steam_upload_score_buffer", {s, n, n}, "number", "-1"},
        {"steam_upload_score_ext", {s, n, n}, "number", "-1"},
        {"steam_upload_score_buffer_ext", {s, n, n, n}, "number", "-1"},
        {"steam_get_app_id", {}, "number", "-1"},
        {"steam_get_user_account_id", {}, "number", "-1"},
        {"steam_ugc_download", {h, s}, "number", "-1"},
        {"steam_ugc_create_item", {n, n}, "number", "-1"},
        {"steam_ugc_start_item_update", {n, h}, "number", "0"},  // untouched
        {"steam_ugc_set_item_title", {h, s}, "number", "-1"},
        {"steam_ugc_set_item_description", {h, s}, "number", "-1"},
        {"steam_ugc_set_item_visibility", {h, n}, "number", "-1"},
        {"steam_ugc_set_item_tags", {h, s}, "number", "-1"},
        {"steam_ugc_set_item_content", {h, s}, "number", "-1"},
        {"steam_ugc_set_item_preview", {h, s}, "number", "-1"},
        {"steam_ugc_submit_item_update", {h, s}, "number", "-1"},
        {"steam_ugc_get_item_update_progress", {h, n}, "number", "-1"},
        {"steam_ugc_subscribe_item", {h}, "number", "-1"},
        {"steam_ugc_unsubscribe_item", {h}, "number", "-1"},
        {"steam_ugc_num_subscribed_items", {}, "number", "-1"},
        {"steam_ugc_get_subscribed_items", {n}, "number", "-1"},
        {"steam_ugc_get_item_install_info", {h, n}, "number", "-1"},
        {"steam_ugc_get_item_update_info", {h, n}, "number", "-1"},
        {"steam_ugc_request_item_details", {h, n}, "number", "-1"},
        {"steam_ugc_create_query_user", {n, n, n, n}, "int64", "-1"},
        {"steam_ugc_create_query_user_ex", {n, n, n, n, n, n, n}, "int64", "-1"},
        {"steam_ugc_create_query_all", {n, n, n}, "int64", "-1"},
        {"steam_ugc_create_query_all_ex", {n, n, n, n, n}, "int64", "-1"},
        {"steam_ugc_query_set_cloud_filename_filter", {h, s}, "number", "-1"},
        {"steam_ugc_query_set_match_any_tag", {h, n}, "number", "-1"},
        {"steam_ugc_query_set_search_text", {h, s}, "number", "-1"},
        {"steam_ugc_query_set_ranked_by_trend_days", {h, n}, "number", "-1"},
        {"steam_ugc_query_add_required_tag", {h, s}, "number", "-1"},
        {"steam_ugc_query_add_excluded_tag", {h, s}, "number", "-1"},
        {"steam_ugc_query_set_return_long_description", {h, n}, "number", "-1"},
        {"steam_ugc_query_set_return_total_only", {h, n}, "number", "-1"},
        {"steam_ugc_query_set_allow_cached_response", {h, n}, "number", "-1"},
        {"steam_ugc_send_query", {h}, "number", "-1"},
    };
}

TEST_F(Steam, WithApplicationIdZeroEveryNameGivesItsSteamOffAnswer) {
    const std::vector<OffCase> cases = OffCases();
    ASSERT_EQ(cases.size(), 82u);
    std::string code;
    std::vector<std::string> expected;
    for (const OffCase& c : cases) {
        code += SetGlobal("r", Call(c.name, c.args)) + Show(Str(c.name)) + Show(TypeOf(Global("r"))) + Show(Global("r"));
        expected.insert(expected.end(), {c.name, c.kind, c.text});
    }
    // With the library beside the runner, so that only the id keeps Steam off.
    const RunResult r = Launch(SteamPackage("0", OnceObject(code)), Library::Fake);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, expected) << r.Describe();
    EXPECT_FALSE(fs::exists(Bin() / "steam_appid.txt"));
    EXPECT_FALSE(fs::exists(dir() / "steam.txt.calls"));  // the library was never loaded
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

TEST_F(Steam, StartUpReportsEachWayItCanFailAndTheGameRunsOnWithSteamOff) {
    const std::string initialised = Show(Call("steam_initialised")) + Show(Call("steam_get_app_id"));
    struct Case {
        const char* label;
        const char* appId;
        Library library;
        const char* control;
        const char* idFile;  // null: not written
        std::vector<std::string> lines;
    };
    const std::string bin = Bin().string();
    const std::vector<Case> cases = {
        {"no library", "480", Library::None, "", "480",
         {"steamfile:" + bin + "/steam_appid.txt", "Steam_Init", "ERROR: Failed to load steam_api.dll error 2",
          "Failed LoadSteamLib() call: Error loading steam_api.dll", "SteamInit failed: Error loading steam_api.dll",
          "0", "-1"}},
        {"negative id", "0xFFFFFFFB", Library::None, "", nullptr,
         {"Steam being initialised with appId 5", "Steam_Init", "ERROR: Failed to load steam_api.dll error 2",
          "Failed LoadSteamLib() call: Error loading steam_api.dll", "SteamInit failed: Error loading steam_api.dll",
          "0", "-1"}},
        {"missing entry points", "480", Library::Partial, "", "480",
         {"steamfile:" + bin + "/steam_appid.txt", "Steam_Init",
          "ERROR: Failed to find function SteamAPI_Shutdown error 2",
          "ERROR: Failed to find function SteamAPI_GetHSteamUser error 2",
          "Failed LoadSteamLib() call: Failed to find steam api functions",
          "SteamInit failed: Failed to find steam api functions", "0", "-1"}},
        {"client not running", "480", Library::Fake, "init_fails\n", "480",
         {"steamfile:" + bin + "/steam_appid.txt", "Steam_Init", "Steam - SteamAPI_InitSafe",
          "SteamAPI_InitSafe() failed", "Steam_Init",
          "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)", "0", "-1"}},
        {"started", "480", Library::Fake, "", "480",
         {"steamfile:" + bin + "/steam_appid.txt", "Steam_Init", "Steam - SteamAPI_InitSafe",
          "Steam - SteamClient()->SetWarningMessageHook()",
          "fake steam warning %s %n",  // the library's text is printed, never used as a format
          "Steam - Steam_UserStats_Init()", "Steam - Steam_RemoteStorage_Init()", "Steam - Steam_Screenshots_Init()",
          "Steam - Steam_Friends_Init()", "Steam - Steam_UGC_Init()", "Logged in steam user id 22202",
          "Found 0 subscribed items",
          // the flag's line has no line end: the next line continues it
          "g_bSteamInitialised being set to trueSteam_Init", "LoadSteamLib and _steamInit both ok", "1", "480",
          "Steam_Shutdown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(Bin() / "steam_appid.txt");
        const RunResult r = Launch(SteamPackage(c.appId, OnceObject(initialised)), c.library, c.control);
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        EXPECT_EQ(r.outputLines, c.lines) << r.Describe();
        if (c.idFile != nullptr)
            EXPECT_EQ(Harness_ReadFile(Bin() / "steam_appid.txt"), c.idFile);
        else
            EXPECT_FALSE(fs::exists(Bin() / "steam_appid.txt"));
    }
    // The started run ended Steam and left nothing registered with the library.
    const std::vector<std::string> calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "SteamAPI_Shutdown callbacks=0 callResults=0");
}

// A start-up that stops at a missing interface leaves the later ones null: names that need one
// of those answer as with Steam off, the others work.
TEST_F(Steam, AMissingInterfaceGivesTheSteamOffAnswerOfTheNamesThatNeedIt) {
    const std::string code = Show(Call("steam_initialised")) + Show(Call("steam_get_persona_name")) +
                             Show(Call("steam_get_app_id")) + Show(Call("steam_is_overlay_enabled")) +
                             Show(Call("steam_stats_ready")) + Show(Call("steam_ugc_num_subscribed_items")) +
                             Show(Call("steam_file_read", {Str("x")})) + Show(Call("steam_set_achievement", {Str("A")}));
    const RunResult r =
        Launch(SteamPackage("480", OnceObject(code)), Library::Fake, "missing_interface SteamUtils007\n");
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_TRUE(Has(r.outputLines, "SteamUGC is NULL, stopping init")) << r.Describe();
    EXPECT_EQ(From(r.outputLines, "LoadSteamLib and _steamInit both ok"),
              (std::vector<std::string>{"LoadSteamLib and _steamInit both ok", "1", "Player One", "-1", "0", "-1", "-1",
                                        "", "-1", "Steam_Shutdown"}))
        << r.Describe();
    // The fill stopped at the missing version.
    const std::vector<std::string> calls = Calls();
    EXPECT_TRUE(Has(calls, "Get SteamUtils007"));
    EXPECT_FALSE(Has(calls, "Get SteamMatchMaking009"));
}

// ---------------------------------------------------------------------------------------------
// User, friends and overlay

TEST_F(Steam, OverlayDialogsPersonaRequestsAndAccountIds) {
    const std::string frame1 =
        Show(Call("steam_activate_overlay", {Int(5)})) + Show(Call("steam_activate_overlay", {Int(6)})) +
        Show(Call("steam_activate_overlay", {Int(-1)})) + Show(Call("steam_get_user_account_id")) +
        SetGlobal("own", Call("steam_get_user_persona_name", {Call("steam_get_user_steam_id")})) +
        SetGlobal("other", Call("steam_get_user_persona_name", {Int64(5)})) + Show(Global("own")) +
        Show(Global("other")) + Show(Str("frame 1 done"));
    const std::string onEvent = Show(Str("event")) + Show(Async("id")) + Show(Async("event_type")) +
                                Show(Async("persona_name")) + Show(TypeOf(Async("steamid"))) + Show(Async("steamid"));
    const std::string frame3 = Show(Call("steam_is_overlay_activated"));
    // A Steam id whose low word has its top bit set.
    const RunResult r = Launch(SteamPackage("480", FrameObject({{1, frame1}, {3, frame3}}, onEvent)), Library::Fake,
                               "steam_id 76561200107749377\nuser 5 Other unknown\nat 2 overlay 1\n");
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> game = From(r.outputLines, "1");
    ASSERT_GE(game.size(), 7u) << r.Describe();
    const std::string own = game[4];
    const std::string other = game[5];
    EXPECT_NE(own, other);
    EXPECT_EQ(game, (std::vector<std::string>{"1", "0", "0", "2147483649", own, other, "frame 1 done",
                                              // the known name's event, in the same frame's pass
                                              "event", own, "user_persona_name", "Player One", "int64",
                                              "76561200107749377", "Steam overlay now active", "1", "Steam_Shutdown"}))
        << r.Describe();
    EXPECT_EQ(Count(Calls(), "ActivateGameOverlay Achievements"), 1u);
    EXPECT_EQ(Count(Calls(), "RequestUserInformation 5 1"), 1u);
}

// ---------------------------------------------------------------------------------------------
// Statistics and achievements

TEST_F(Steam, StatisticsWaitForTheValuesAndChangesAreStoredOncePerFrame) {
    const std::string frame1 = Show(Call("steam_set_achievement", {Str("ACH")})) + Show(Call("steam_stats_ready")) +
                               Show(Call("steam_get_stat_int", {Str("kills")}));
    const std::string frame2 = Show(Call("steam_stats_ready"));  // an answer for another game came
    const std::string frame3 =
        Show(Call("steam_stats_ready")) + Show(Call("steam_set_achievement", {Str("ACH")})) +
        Show(Call("steam_set_stat_int", {Str("kills"), Int(4)})) +
        Show(Call("steam_set_stat_float", {Str("speed"), Num(1.75)})) + Show(Call("steam_get_stat_int", {Str("kills")})) +
        Show(Call("steam_get_stat_float", {Str("speed")})) + Show(Call("steam_get_achievement", {Str("ACH")})) +
        Show(Call("steam_reset_all_stats_achievements")) + Show(Str("frame 3 done"));
    const RunResult r = Launch(SteamPackage("480", FrameObject({{1, frame1}, {2, frame2}, {3, frame3}, {5, ""}}, "")),
                               Library::Fake,
                               "stat_int kills 3\nstat_float speed 2.5\nat 2 stats_received 481 1\n"
                               "at 3 stats_received 480 1\n");
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(From(r.outputLines, "0"),
              (std::vector<std::string>{"0", "0", "0", "0", "Received stats and achievements from Steam", "1", "1", "1",
                                        "1", "4", "1.75", "1", "0", "frame 3 done", "StoreStats called",
                                        "Steam_Shutdown"}))
        << r.Describe();
    const std::vector<std::string> calls = Calls();
    EXPECT_TRUE(InOrder(calls, {"RequestCurrentStats", "SetAchievement ACH", "SetStat int kills 4",
                                "SetStat float speed 1.75", "ResetAllStats 1", "StoreStats"}));
    EXPECT_EQ(Count(calls, "SetAchievement ACH"), 1u);  // the early one called nothing
    EXPECT_EQ(Count(calls, "StoreStats"), 1u);
}

// ---------------------------------------------------------------------------------------------
// Leaderboards

TEST_F(Steam, UploadsWaitForTheirBoardAndGoNewestFirstWithTheirDetails) {
    const std::string frame1 = Show(Call("steam_upload_score", {Str("Hi"), Int(10)})) +
                               Show(Call("steam_upload_score", {Str("Hi"), Int(20)})) +
                               Show(Call("steam_upload_score_ext", {Str("Hi"), Int(30), Int(1)}));
    // 300 bytes written, then 5: the first is cut to 256 (64 values), the second gives 2 values.
    std::string frame2 = SetGlobal("big", Call("buffer_create", {Int(300), Int(0), Int(1)})) +
                         Drop(Call("buffer_seek", {Global("big"), Int(0), Int(300)})) +
                         SetGlobal("small", Call("buffer_create", {Int(8), Int(0), Int(1)}));
    for (int byte = 1; byte <= 5; ++byte) frame2 += Drop(Call("buffer_write", {Global("small"), Int(1), Int(byte)}));
    frame2 += Show(Call("steam_upload_score_buffer", {Str("Hi"), Int(40), Global("big")})) +
              Show(Call("steam_upload_score_buffer_ext", {Str("Hi"), Int(41), Global("small"), Int(0)}));
    const std::string onEvent = Show(Async("event_type")) + Show(Async("post_id")) + Show(Async("score")) +
                                Show(Async("success")) + Show(Async("updated")) + Show(Async("lb_name"));
    // Requests still waiting for their board when the game ends are freed and unregistered.
    const std::string frame6 = Drop(Call("steam_upload_score", {Str("Late"), Int(1)})) +
                               Drop(Call("steam_download_scores", {Str("Late"), Int(1), Int(5)}));
    const RunResult r = Launch(SteamPackage("480", FrameObject({{1, frame1}, {2, frame2}, {6, frame6}}, onEvent)),
                               Library::Fake, "board Hi\ndelay find 2\n");
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string>& out = r.outputLines;
    EXPECT_TRUE(InOrder(out, {"1", "2", "3",
                              "steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of "
                              "256 bytes",
                              "4", "5", "found leaderboard: Hi", "Sending queued LB post: Hi, 41 ",
                              "Sending queued LB post: Hi, 40 ", "Sending queued LB post: Hi, 30 ",
                              "Sending queued LB post: Hi, 20 ", "Sending queued LB post: Hi, 10 "}))
        << r.Describe();
    EXPECT_EQ(Count(out, "steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of 256 bytes"), 1u);
    // Each upload has its own event with its own post id, in the order they were sent.
    EXPECT_EQ(Records(out, "leaderboard_upload", 6),
              (std::vector<std::vector<std::string>>{{"leaderboard_upload", "5", "41", "1", "1", "Hi"},
                                                     {"leaderboard_upload", "4", "40", "1", "1", "Hi"},
                                                     {"leaderboard_upload", "3", "30", "1", "1", "Hi"},
                                                     {"leaderboard_upload", "2", "20", "1", "1", "Hi"},
                                                     {"leaderboard_upload", "1", "10", "1", "1", "Hi"}}))
        << r.Describe();
    std::string zeros;
    for (int i = 0; i < 64; ++i) zeros += " 0";
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(Count(calls, "FindLeaderboard Hi"), 1u);
    EXPECT_TRUE(InOrder(calls, {"UploadLeaderboardScore Hi 1 41 2 67305985 5", "UploadLeaderboardScore Hi 1 40 64" + zeros,
                                "UploadLeaderboardScore Hi 2 30 0",  // forced, though it waited
                                "UploadLeaderboardScore Hi 1 20 0", "UploadLeaderboardScore Hi 1 10 0",
                                "FindLeaderboard Late", "SteamAPI_Shutdown callbacks=0 callResults=0"}))
        << Joined(calls);
}

TEST_F(Steam, DownloadsReportMissingAndEmptyBoardsAndEscapeOtherPlayersNames) {
    const std::string frame1 = SetGlobal("missing", Call("steam_download_scores", {Str("Missing"), Int(1), Int(10)})) +
                               SetGlobal("empty", Call("steam_download_scores", {Str("Empty"), Int(1), Int(10)})) +
                               SetGlobal("named", Call("steam_download_scores_around_user", {Str("Named"), Int(-2), Int(2)})) +
                               Show(Global("missing")) + Show(Global("empty")) + Show(Global("named"));
    // The missing board's record was dropped: asking again starts a new find.
    const std::string frame4 = Show(Call("steam_download_friends_scores", {Str("Missing")}));
    const std::string onEvent = Show(Str("event")) + Show(Async("id")) + Show(Async("event_type")) +
                                Show(Async("status")) + Show(Async("lb_name")) + Show(Async("num_entries")) +
                                Show(Async("entries"));
    const RunResult r = Launch(SteamPackage("480", FrameObject({{1, frame1}, {4, frame4}, {6, ""}}, onEvent)),
                               Library::Fake,
                               "board Empty\nboard Named\nuser 11 \"a\\\"b\\\\c\\nd\"\n"
                               "entry Named 11 1 500 7 8\nentry Named 76561197960287930 2 400\n");
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> game = From(r.outputLines, "LoadSteamLib and _steamInit both ok");
    ASSERT_GE(game.size(), 4u) << r.Describe();
    const std::string missing = game[1], empty = game[2], named = game[3];
    EXPECT_TRUE(missing != empty && empty != named && missing != named);
    const std::string text = Joined(r.outputLines);
    EXPECT_NE(text.find("event\n" + missing +
                        "\nleaderboard_download\n-1\n0\n0\n0\n"),
              std::string::npos)
        << r.Describe();
    EXPECT_NE(text.find("event\n" + empty + "\nleaderboard_download\n0\nEmpty\n0\n{\n\"entries\": [\n]}\n"),
              std::string::npos)
        << r.Describe();
    EXPECT_NE(text.find("event\n" + named + "\nleaderboard_download\n0\nNamed\n2\n{\n\"entries\": [\n"
                        "{ \"name\":\"a\\\"b\\\\c\\u000ad\" , \"score\":500 , \"rank\":1, \"data\":\"BwAAAAgAAAA=\" },\n"
                        "{ \"name\":\"Player One\" , \"score\":400 , \"rank\":2 }\n]}\n"),
              std::string::npos)
        << r.Describe();
    EXPECT_EQ(Count(r.outputLines, "Failed to find leaderboard \"Missing\""), 2u);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(Count(calls, "FindLeaderboard Missing"), 2u);
    EXPECT_TRUE(InOrder(calls, {"DownloadLeaderboardEntries Empty 0 1 10", "DownloadLeaderboardEntries Named 1 -2 2"}))
        << Joined(calls);
}

// ---------------------------------------------------------------------------------------------
// Cloud files, publishing and screenshots

TEST_F(Steam, CloudFilesSharesPublishesAndScreenshots) {
    // A length past the text writes the text; a negative one is refused and leaves the file.
    const std::string frame1 = Show(Call("steam_file_write", {Str("f.txt"), Str("abc"), Int(100)})) +
                               Show(Call("steam_file_write", {Str("f.txt"), Str("xyz"), Int(-1)})) +
                               Show(Call("steam_file_read", {Str("f.txt")})) +
                               Show(Call("steam_file_read", {Str("zero")})) +
                               Show(Call("steam_file_share", {Str("f.txt")}));
    const std::string frame2 =
        Show(Call("steam_publish_workshop_file", {Str("pub.dat"), Str(""), Str("Title"), Str("Words")})) +
        Show(Call("steam_publish_workshop_file", {Str("pub.dat"), Str(""), Str("Title"), Str("Words")}));
    // The failed share ended that publish: a new one starts at once.
    const std::string frame4 =
        Show(Call("steam_publish_workshop_file", {Str("pub.dat"), Str(""), Str("Title"), Str("Words")})) +
        Show(Call("steam_is_screenshot_requested")) + Show(Call("steam_is_screenshot_requested")) +
        Show(Call("steam_send_screenshot", {Str("nope.png"), Int(10), Int(10)})) +
        Show(Call("steam_send_screenshot", {Str("shot.png"), Int(64), Int(48)}));
    fs::create_directories(SaveArea());
    std::ofstream(SaveArea() / "shot.png") << "saved";
    fs::create_directories(Bin());
    std::ofstream(Bin() / "shot.png") << "bundled";
    const RunResult r = Launch(SteamPackage("480", FrameObject({{1, frame1}, {2, frame2}, {4, frame4}, {7, ""}}, "")),
                               Library::Fake,
                               "cloud_hex zero 616200636420\ncloud pub.dat x\nio_failure share 2\n"
                               "at 2 screenshot\nat 3 screenshot\n");
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(From(r.outputLines, "LoadSteamLib and _steamInit both ok"),
              (std::vector<std::string>{"LoadSteamLib and _steamInit both ok", "1", "0", "abc", "ab",
                                        "Uploading f.txt to cloud...", "1", "File share failed : IO Failure",
                                        "workshop publish - uploading to cloud...", "1",
                                        "Workshop publish already in progress...", "0", "File share failed: IO Failure",
                                        "workshop publish - uploading to cloud...", "1", "1", "0",
                                        "steam_send_screenshot: failed to find file nope.png", "-1", "2147483649",
                                        "File share success", "workshop publish success", "Steam_Shutdown"}))
        << r.Describe();
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(Count(calls, "SetSyncPlatforms f.txt FFFFFFFF"), 1u);  // not after the refused write
    EXPECT_TRUE(InOrder(calls, {"FileForget f.txt", "FileWrite f.txt 3", "SetSyncPlatforms f.txt FFFFFFFF",
                                "FileForget f.txt", "FileWrite f.txt -1",
                                "FileShare f.txt", "FileShare pub.dat", "FileShare pub.dat",
                                "PublishWorkshopFile pub.dat [] 480 Title Words 0 none 0"}))
        << Joined(calls);
    EXPECT_EQ(Count(calls, "FileShare pub.dat"), 2u);  // the second publish of frame 2 shared nothing
    EXPECT_EQ(Count(calls, "PublishWorkshopFile pub.dat [] 480 Title Words 0 none 0"), 1u);
    // Only the save area's copy went to Steam; the missing file called nothing.
    EXPECT_EQ(Count(calls, "AddScreenshotToLibrary " + (SaveArea() / "shot.png").string() + " (null) 64 48"), 1u)
        << Joined(calls);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("AddScreenshotToLibrary", 0) == 0; }),
              1);
}

// A share the library refuses (handle 0) is never answered: the publish counts it as failed at
// once instead of staying in progress, so the next publish starts.
TEST_F(Steam, APublishWhoseShareIsRefusedEndsAtOnce) {
    const std::string publish =
        Show(Call("steam_publish_workshop_file", {Str("pub.dat"), Str(""), Str("Title"), Str("Words")}));
    const RunResult r = Launch(SteamPackage("480", FrameObject({{1, publish}, {2, publish}, {5, ""}}, "")),
                               Library::Fake, "cloud pub.dat x\nrefuse share\n");
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(From(r.outputLines, "workshop publish - uploading to cloud..."),
              (std::vector<std::string>{"workshop publish - uploading to cloud...", "File share failed: IO Failure",
                                        "1", "workshop publish - uploading to cloud...", "1", "File share success",
                                        "workshop publish success", "Steam_Shutdown"}))
        << r.Describe();
    EXPECT_EQ(Count(Calls(), "PublishWorkshopFile pub.dat [] 480 Title Words 0 none 0"), 1u);
}

// ---------------------------------------------------------------------------------------------
// Workshop

TEST_F(Steam, InstalledItemsAreReadableAndAnItemInstalledLaterBecomesReadable) {
    const fs::path ws = dir() / "workshop";
    for (const char* item : {"101", "102", "103", "104"}) {
        fs::create_directories(ws / item);
        std::ofstream(ws / item / "data.txt") << "item " << item;
    }
    const auto read = [&ws](const char* item) {
        const std::string path = (ws / item / "data.txt").string();
        return SetGlobal("b", Call("buffer_load", {Str(path)})) + Show(Call("buffer_exists", {Global("b")}));
    };
    const std::string frame1 = read("101") + read("103") + read("104") + Show(Str("frame 1 done"));
    const std::string map = Global("m");
    // The folders are save locations too: a file written there stays there.
    const std::string made = (ws / "101" / "made.txt").string();
    const std::string frame3 =
        read("104") + SetGlobal("f", Call("file_text_open_write", {Str(made)})) +
        Drop(Call("file_text_write_string", {Global("f"), Str("made")})) + Drop(Call("file_text_close", {Global("f")})) +
        SetGlobal("l", Call("ds_list_create")) + SetGlobal("m", Call("ds_map_create")) +
        Show(Call("steam_ugc_get_subscribed_items", {Global("l")})) +
        Show(TypeOf(Call("ds_list_find_value", {Global("l"), Int(0)}))) +
        Show(Call("steam_ugc_get_subscribed_items", {Int(-1)})) +
        Show(Call("steam_ugc_get_item_install_info", {Int64(103), map})) +
        Show(Call("ds_map_find_value", {map, Str("legacy_item")})) + Show(Call("ds_map_find_value", {map, Str("folder")})) +
        Show(Call("steam_ugc_get_item_install_info", {Int64(999), map})) + Show(Call("ds_map_size", {map})) +
        Show(Call("steam_ugc_get_item_update_info", {Int64(101), map})) +
        Show(Call("ds_map_find_value", {map, Str("bytes_total")})) +
        Show(Call("ds_map_find_value", {map, Str("is_installed")})) +
        Drop(Call("steam_ugc_subscribe_item", {Int64(105)}));
    const std::string onEvent = Show(Async("event_type")) + Show(TypeOf(Async("published_file_id"))) +
                                Show(Async("published_file_id"));
    const std::string control = "item 101 " + (ws / "101").string() + "\nitem 102 " + (ws / "102").string() +
                                "\nitem 103 " + (ws / "103" / "data.txt").string() + " legacy\nitem 104 " +
                                (ws / "104").string() + " later\nat 2 item_installed 480 104\n"
                                "at 2 item_installed 481 102\n";
    // The package's folder is the working directory: the items lie outside both it and the save area.
    fs::create_directories(Bin());
    const RunResult r =
        Launch(SteamPackage("480", FrameObject({{1, frame1}, {3, frame3}, {5, ""}}, onEvent)), Library::Fake, control, Bin());
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_TRUE(InOrder(r.outputLines,
                        {"Found 3 subscribed items", "Adding Workshop Item to whitelist: " + (ws / "101").string(),
                         "Adding Workshop Item to whitelist: " + (ws / "102").string(),
                         "Adding Workshop Item to whitelist: " + (ws / "103").string(), "1", "1", "0", "frame 1 done",
                         "SteamUGC - an item was installed (68)",
                         "Adding Workshop Item to whitelist: " + (ws / "104").string(), "ugc_item_installed", "int64",
                         "104", "1", "3", "int64", "0", "1", "1", (ws / "103" / "data.txt").string(), "0", "0", "1",
                         "2048", "1", "ugc_subscribe_item", "int64", "105"}))
        << r.Describe();
    // The answer for another application posted nothing.
    EXPECT_EQ(Count(r.outputLines, "ugc_item_installed"), 1u);
    // Reads ask the save area first, which takes an installed item's files without a refusal: the
    // one refusal is of item 104's file, read before the item was installed.
    const std::string refusal = "Error! not allowing save with filename '";
    const size_t first = r.stdoutText.find(refusal);
    EXPECT_EQ(r.stdoutText.find(refusal + (ws / "104" / "data.txt").string() + "'"), first) << r.stdoutText;
    EXPECT_EQ(r.stdoutText.find(refusal, first + 1), std::string::npos) << r.stdoutText;
    EXPECT_EQ(Harness_ReadFile(ws / "101" / "made.txt"), "made");
}

TEST_F(Steam, DownloadsLandInsideTheSaveAreaAndRepeatTheGivenName) {
    SaveAreaPaths_Prepare(SaveArea(), dir() / "elsewhere");
    std::string frame1;
    for (const SaveAreaPathCase& c : kSaveAreaPathCases)
        frame1 += SetGlobal("r", Call("steam_ugc_download", {Int64(7), Str(c.name)})) + Show(Str(c.name)) +
                  Show(Global("r"));
    const std::string onEvent = Show(Async("event_type")) + Show(Async("dest_filename")) +
                                Show(Async("original_filename")) + Show(TypeOf(Async("ugc_handle"))) +
                                Show(Async("result"));
    const RunResult r = Launch(SteamPackage("480", FrameObject({{1, frame1}, {3, ""}}, onEvent)), Library::Fake,
                               "ugc_file 7 original.dat\n");
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::vector<std::string>> events = Records(r.outputLines, "ugc_download", 5);
    for (const SaveAreaPathCase& c : kSaveAreaPathCases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> answer = From(r.outputLines, c.name);
        ASSERT_GE(answer.size(), 2u) << r.Describe();
        if (c.landsAt == nullptr) {
            EXPECT_EQ(answer[1], "-1") << r.Describe();
            continue;
        }
        EXPECT_NE(answer[1], "-1") << r.Describe();
        EXPECT_EQ(Harness_ReadFile(SaveArea() / c.landsAt), "ugc 7");
        // The event repeats the name as the script gave it.
        EXPECT_EQ(std::count(events.begin(), events.end(),
                             std::vector<std::string>{"ugc_download", c.name, "original.dat", "int64", "1"}),
                  1)
            << r.Describe();
    }
    EXPECT_FALSE(fs::exists(dir() / ".." / "escape.dat"));
    EXPECT_FALSE(fs::exists(dir() / "elsewhere" / "linked.dat"));
    EXPECT_FALSE(fs::exists("/etc/corvane-escape.dat"));
}

TEST_F(Steam, ItemUpdatesAndQueries) {
    const std::string frame1 =
        SetGlobal("h", Call("steam_ugc_start_item_update", {Int(480), Int64(9)})) + Show(TypeOf(Global("h"))) +
        // tags: a string, a number, a string
        Str("alpha") + "pushi.e 0\npop.v.v global.tags[]\n" + Int(3) + "pushi.e 1\npop.v.v global.tags[]\n" +
        Str("beta") + "pushi.e 2\npop.v.v global.tags[]\n" +
        Show(Call("steam_ugc_set_item_tags", {Global("h"), Global("tags")})) +
        Show(Call("steam_ugc_set_item_tags", {Global("h"), Str("alpha")})) +  // not an array: nothing called
        SetGlobal("m", Call("ds_map_create")) +
        Show(Call("steam_ugc_get_item_update_progress", {Global("h"), Global("m")})) +
        Show(Call("ds_map_find_value", {Global("m"), Str("status_string")})) +
        Show(Call("steam_ugc_set_item_content", {Global("h"), Str("content")})) +
        Show(Call("steam_ugc_set_item_preview", {Global("h"), Str("missing.png")})) +
        SetGlobal("q1", Call("steam_ugc_create_query_all", {Int(0), Int(0), Int(1)})) +
        SetGlobal("q2", Call("steam_ugc_create_query_user", {Int(0), Int(0), Int(0), Int(1)})) +
        SetGlobal("q3", Call("steam_ugc_create_query_all_ex", {Int(0), Int(0), Int(1), Int(7), Int(8)})) +
        Show(Call("steam_ugc_send_query", {Global("q1")})) + Show(Call("steam_ugc_send_query", {Global("q2")})) +
        Show(Call("steam_ugc_send_query", {Global("q3")})) +
        Show(Call("steam_ugc_create_item", {Int(480), Int(0)})) +
        Show(Call("steam_ugc_request_item_details", {Int64(42), Int(0)})) + Show(Str("frame 1 done"));
    const std::string firstResult = Call("ds_list_find_value", {Async("results_list"), Int(0)});
    const std::string onEvent =
        Show(Async("event_type")) + Show(Async("result")) +
        SetGlobal("listed", Call("ds_map_exists", {"pushbltn.v async_load\n", Str("results_list")})) +
        Show(Global("listed")) + Show(TypeOf(Async("ugc_query_handle"))) + Show(TypeOf(Async("published_file_id"))) +
        Show(Async("title")) +
        When("listed", 1, "listed", Show(Call("ds_list_size", {Async("results_list")})) +
                                        Show(Call("ds_map_find_value", {firstResult, Str("title")})));
    fs::create_directories(SaveArea() / "content");
    fs::create_directories(Bin() / "content");
    const RunResult r = Launch(SteamPackage("480", FrameObject({{1, frame1}, {3, ""}}, onEvent)), Library::Fake,
                               "io_failure query 1\nquery_results 4\nquery_results 0\nquery_results 2\n");
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> game = From(r.outputLines, "int64");
    ASSERT_GE(game.size(), 10u) << r.Describe();
    // The content folder is the save area's; the preview file is missing.
    EXPECT_EQ(std::vector<std::string>(game.begin(), game.begin() + 10),
              (std::vector<std::string>{"int64", "1", "0", "1", "UploadingContent",
                                        "Found content directory: " + (SaveArea() / "content").string(),
                                        "SetItemContent result=1", "1", "ERROR:failed to find preview file missing.png",
                                        "0"}))
        << r.Describe();
    EXPECT_TRUE(InOrder(game, {"frame 1 done",
                               // an input/output failure: result 0, nothing listed
                               "ugc_query", "0", "0", "int64", "undefined", "undefined",
                               // no results: no list
                               "ugc_query", "1", "0", "int64", "undefined", "undefined",
                               // two results in a list of maps
                               "ugc_query", "1", "1", "int64", "undefined", "undefined", "2", "Item 9000",
                               "ugc_create_item", "1", "0", "undefined", "int64", "undefined",
                               "ugc_item_details", "1", "0", "undefined", "int64", "Item 42"}))
        << r.Describe();
    const std::vector<std::string> calls = Calls();
    EXPECT_TRUE(InOrder(calls, {"StartItemUpdate 480 9", "SetItemTags 21474836489 2 alpha beta"})) << Joined(calls);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("SetItemTags", 0) == 0; }),
              1);
    EXPECT_TRUE(Has(calls, "CreateQueryAllUGCRequest 0 0 0 480 1"));
    EXPECT_TRUE(Has(calls, "CreateQueryUserUGCRequest 22202 0 0 0 0 480 1"));
    EXPECT_TRUE(Has(calls, "CreateQueryAllUGCRequest 0 0 7 8 1"));
    // Every query is released, the failed one included.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("ReleaseQueryUGCRequest", 0) == 0; }),
              3);
}

}  // namespace
