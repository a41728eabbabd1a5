// The platform-service family: its registration, the argument checks of the service faces, the
// digests' texts, the one-step pause event, release mode and the achievement queue with its cache.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "DsTestSupport.h"
#include "FileAreaFixture.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Zarvo.h"
#include "Files/Run/Achievements.h"
#include "Files/Run/PlatformServices.h"
#include "Files/Run/ServiceBackends.h"
#include "Files/Runner/Startup.h"
#include "Files/Store/Store.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsMap.h"
#include "Files/Graphics/AppSurface.h"
#include "Files/Graphics/Display.h"
#include "Files/Graphics/GuiView.h"
#include "Files/Graphics/Surface.h"
#include "Files/IO/Input.h"
#include "Files/IO/VirtualButtons.h"
#include "ScriptErrorCatcher.h"
#include "WindowFixture.h"

namespace {

// Every test here starts with a function table that holds only what InitZarvoFunctions registers,
// so table indexes count from 0 at the first store name. Tests that need other families register
// them on top.
class ZarvoFamilyTest : public FileAreaTest {
protected:
    void SetUp() override {
        FileAreaTest::SetUp();
        // The table belongs to the process, so entries left by an earlier test have to go first.
        // Otherwise index 0 would not be this family's first name.
        Code_Function_Free();
        InitZarvoFunctions();
    }
    // The table, the store, the achievement queue and the GUI view all outlive a fixture object,
    // so each is put back here before the base fixture tears down its file areas.
    void TearDown() override {
        Code_Function_Free();
        Store_Reset();
        AchievementQueue_Reset();
        GUI_ResetView();
        FileAreaTest::TearDown();
    }

    // An index past the end gives an empty string, so a short table shows up as a failed name
    // comparison instead of a string built from a null pointer.
    static std::string NameAt(int32_t index) {
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = 0;
        return Code_GetFunctionEntry(index, name, handler, argc) ? name : "";
    }
    // The lookup's answer is dropped here, so callers pass only indexes they know to be in the
    // table.
    static TRoutine HandlerAt(int32_t index) {
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = 0;
        Code_GetFunctionEntry(index, name, handler, argc);
        return handler;
    }
};

TEST_F(ZarvoFamilyTest, StoreNamesComeFirstThenTheSixteenGroupsInOrderThenTheScriptHelpers) {
    const char* const store[] = {"iap_activate",     "iap_status",         "iap_acquire",          "iap_consume",
                                 "iap_is_purchased", "iap_enumerate_products", "iap_restore_all", "iap_product_details",
                                 "iap_purchase_details", "iap_store_status", "iap_event_queue", "iap_product_status",
                                 "iap_is_downloaded", "iap_product_files", "iap_files_purchased"};
    // The running index is 15 after the loop over the store names, and that is where the first
    // group must start.
    int32_t at = 0;
    for (const char* name : store) EXPECT_EQ(NameAt(at++), name);

    // Each group: its first and last name and its size.
    const struct {
        const char* first;
        const char* last;
        int32_t size;
    } groups[] = {
        {"Zarvo_AddVirtualKey", "virtual_key_hide", 8},
        {"Zarvo_LoginAchievements", "achievement_show_challenge_notifications", 24},
        {"cloud_file_save", "cloud_synchronise", 3},
        {"Zarvo_OpenURL", "url_get_domain", 7},
        {"Zarvo_EnableAds", "ads_set_reward_callback", 16},
        {"clickable_add", "shop_leave_rating", 9},
        {"Zarvo_GetTimer", "display_set_gui_maximise", 20},
        {"Zarvo_OF_IsOnline", "openfeint_send_result", 20},
        {"Zarvo_MouseCheckButton", "device_mouse_y_to_gui", 24},
        {"facebook_init", "facebook_request_publish_permissions", 14},
        {"Zarvo_OSPauseEvent", "window_has_focus", 3},
        {"base64_encode", "sha1_file", 8},
        {"os_is_network_connected", "analytics_event_ext", 5},
        {"winphone_tile_title", "winphone_tile_cycle_images", 17},
        {"cvr_release_mode", "extension_stubfunc_string", 10},
        {"xboxone_fire_event", "psn_set_tus_data", 154},
    };
    const int32_t familyStart = at;
    // Each pass checks the ends of one group and then steps over it. The first group covers
    // indexes 15 to 22, so the second must begin at 23 and end at 46.
    for (const auto& g : groups) {
        EXPECT_EQ(NameAt(at), g.first);
        EXPECT_EQ(NameAt(at + g.size - 1), g.last) << "the group starting " << g.first;
        at += g.size;
    }
    EXPECT_EQ(at - familyStart, 342);
    // Many names share one handler. The set folds the 342 entries down to their distinct routines,
    // so both splitting a shared handler and merging two of them change the count.
    std::set<TRoutine> handlers;
    for (int32_t i = familyStart; i < at; ++i) handlers.insert(HandlerAt(i));
    EXPECT_EQ(handlers.size(), 150u);
    EXPECT_EQ(NameAt(at), "$ERROR") << "the script runtime's helpers follow";

    // The argument counts scripts see, for a sample across the groups.
    const struct {
        const char* name;
        int32_t argc;
    } counts[] = {{"virtual_key_add", 5},   {"Zarvo_DisableAds", 0},      {"ads_disable", 1},
                  {"zvg_player_run", 4},    {"analytics_event_ext", -1},  {"xboxone_fire_event", -1},
                  {"psn_set_tus_data", 4},  {"display_set_gui_maximise", 2}, {"achievement_show", 2}};
    for (const auto& c : counts) {
        int32_t index = -1;
        // The lookup is asserted, not just expected, so the -1 placed in index is never passed on
        // as an index.
        ASSERT_TRUE(Code_FindFunction(c.name, index)) << c.name;
        EXPECT_EQ(Code_GetArgCount(index), c.argc) << c.name;
    }
}

TEST_F(ZarvoFamilyTest, NoHandlerReadsAnArgumentItWasNotGiven) {
    // A null argument vector: a handler that read one would crash here. The deprecated store names
    // end the game and are left out.
    ScriptErrorCatcher errors;
    // Both consoles are captured for the whole loop, as handlers run without arguments may still
    // print their complaints.
    ConsoleCapture output(OutputConsole);
    ConsoleCapture runner(RunnerConsole);
    // These are the 15 store names and the 342 group entries counted by the registration test,
    // giving indexes 0 to 356. A new built-in in the family changes both places.
    constexpr int32_t kFamilyEntries = 15 + 342;  // the script runtime's helpers follow
    for (int32_t i = 0; i < kFamilyEntries; ++i) {
        // The comparison is by handler and not by index, so every name bound to the same routine
        // is skipped, not only entry 10.
        if (HandlerAt(i) == HandlerAt(10)) continue;  // iap_event_queue's handler
        // The result starts as a plain number, so releasing it is valid even when a handler writes
        // nothing. Some handlers answer a string, which is why it is released at all.
        RValue result = RValue_MakeReal(0.0);
        HandlerAt(i)(&result, nullptr, nullptr, 0, nullptr);
        RValue_Release(&result);
    }
}

TEST_F(ZarvoFamilyTest, OtherPlatformsServicesAnswerMinusOneWhateverTheirArguments) {
    int32_t first = -1, last = -1;
    ASSERT_TRUE(Code_FindFunction("xboxone_fire_event", first));
    ASSERT_TRUE(Code_FindFunction("psn_set_tus_data", last));
    // The two names must be the ends of one unbroken run of 154 entries, because the loop below
    // walks by index and takes everything between them to be such a service.
    ASSERT_EQ(last - first + 1, 154);
    for (int32_t i = first; i <= last; ++i) {
        // Starting from 0 makes a handler that leaves its result alone fail the check for -1.
        RValue result = RValue_MakeReal(0.0);
        HandlerAt(i)(&result, nullptr, nullptr, 0, nullptr);
        EXPECT_EQ(result.real, -1.0) << NameAt(i);
    }
    // The loop called the handlers directly with nothing. These calls go through the ordinary call
    // path with real arguments, which must not change the answer.
    EXPECT_EQ(Builtin_Call("video_open", {OwnedValue("movie.mp4")}).Real(), -1.0);
    EXPECT_EQ(Builtin_Call("psn_tick").Real(), -1.0);
    EXPECT_EQ(Builtin_Call("xboxone_fire_event", {OwnedValue(1.0), OwnedValue("a"), OwnedValue(2.0)}).Real(), -1.0);
}

// The expected bytes have the low byte first. C3 A9 decodes to U+00E9 and becomes E9 00, while E2
// 82 AC decodes to U+20AC and becomes AC 20, so three bytes of UTF-8 shrink to two.
TEST_F(ZarvoFamilyTest, UnicodeDigestsHashTwoBytesPerCodePoint) {
    const struct {
        const char* text;
        // The expected bytes contain zeros, so they are built with an explicit length and compared
        // as whole strings. A plain C string would stop at the first zero.
        std::string bytes;
    } cases[] = {
        {"abc", std::string("a\0b\0c\0", 6)},
        {"\xC3\xA9", std::string("\xE9\0", 2)},           // one two-byte character: two bytes
        {"\xE2\x82\xAC", std::string("\xAC\x20", 2)},     // U+20AC
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Digest_Utf16Bytes(c.text), c.bytes) << c.text;
    // The digests of those bytes: 61 00 62 00 63 00, and E9 00.
    EXPECT_EQ(Builtin_Call("md5_string_unicode", {OwnedValue("abc")}).Text(), "ce1473cf80c6b3fda8e3dfc006adc315");
    EXPECT_EQ(Builtin_Call("sha1_string_unicode", {OwnedValue("\xC3\xA9")}).Text(),
              "29cb44b6fba6968e58a7088a126fedc445f76645");
}

TEST_F(ZarvoFamilyTest, AnalyticsTakesStringNumberPairsAndRefusesAnythingElse) {
    std::vector<std::pair<std::string, double>> pairs;
    // The first value is the event's name and the pairs begin at index 1, so three values hold one
    // pair: "level" with 3.
    std::vector<RValue> good = {RValue_MakeString("start"), RValue_MakeString("level"), RValue_MakeReal(3)};
    ASSERT_TRUE(Analytics_ReadPairs(3, good.data(), pairs));
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, "level");
    EXPECT_EQ(pairs[0].second, 3.0);
    // The same three values with the pair turned round: a number where the key belongs makes the
    // whole read fail.
    std::vector<RValue> bad = {RValue_MakeString("start"), RValue_MakeReal(3), RValue_MakeString("level")};
    // Only the answer is checked. The vector still comes from the successful read above, so its
    // contents say nothing about this call.
    EXPECT_FALSE(Analytics_ReadPairs(3, bad.data(), pairs));
    // These are bare values without an owner, unlike the OwnedValue arguments below, so the
    // strings in them have to be released by hand.
    for (RValue& v : good) RValue_Release(&v);
    for (RValue& v : bad) RValue_Release(&v);

    ScriptErrorCatcher errors;
    Builtin_Call("analytics_event_ext", {OwnedValue("start"), OwnedValue(3.0), OwnedValue("level")});
    EXPECT_TRUE(errors.ReportedOnce("malformed analytics parameter must be string, number pair"));
    // The report of the first call has to go, or the check for an empty list after the next call
    // would find it.
    errors.Clear();
    // Four values make the name, one whole pair and one key left over. Only a pair of the wrong
    // types is reported, not an odd count.
    Builtin_Call("analytics_event_ext", {OwnedValue("start"), OwnedValue("level"), OwnedValue(3.0), OwnedValue("lone")});
    EXPECT_TRUE(errors.Reports().empty()) << "a lone key after the last pair is ignored";
}

TEST_F(ZarvoFamilyTest, ServiceFacesCheckTheirArguments) {
    // Advertising slots run from 0 to 4: 5 and -1 are refused and 4 passes. ads_move takes its
    // slot as the third argument, so the 7 there is what draws the report. achievement_show gets a
    // wrong count and mixed types and still reports nothing.
    const struct {
        const char* name;
        std::vector<OwnedValue> args;
        const char* report;  // null: none
    } cases[] = {
        {"ads_get_display_width", {OwnedValue(5.0)}, "Illegal advertising slot number"},
        {"ads_get_display_width", {OwnedValue(-1.0)}, "Illegal advertising slot number"},
        {"ads_get_display_width", {OwnedValue(4.0)}, nullptr},
        {"ads_move", {OwnedValue(0.0), OwnedValue(0.0), OwnedValue(7.0)}, "Illegal advertising slot number"},
        {"achievement_post", {OwnedValue(1.0), OwnedValue(2.0)}, "Illegal argument type"},
        {"achievement_post", {OwnedValue("a"), OwnedValue(2.0), OwnedValue(3.0)}, "Illegal argument count"},
        {"achievement_post_score", {OwnedValue("a")}, "Illegal argument count"},
        {"achievement_show", {OwnedValue(1.0), OwnedValue("a"), OwnedValue(3.0)}, nullptr},
        {"cloud_string_save", {OwnedValue(1.0), OwnedValue(2.0)}, "Illegal argument type"},
        {"virtual_key_hide", {OwnedValue(0.0)}, "Illegal virtual key handle"},
        {"virtual_key_hide", {OwnedValue(129.0)}, "Illegal virtual key handle"},
    };
    for (const auto& c : cases) {
        // A new catcher for each case keeps one case's report from being counted in the next.
        ScriptErrorCatcher errors;
        Builtin_Call(c.name, c.args);
        if (c.report != nullptr)
            EXPECT_TRUE(errors.ReportedOnce(c.report)) << c.name << " " << errors.Only();
        else
            EXPECT_TRUE(errors.Reports().empty()) << c.name << " " << errors.Only();
    }
    EXPECT_EQ(Builtin_Call("achievement_available").Real(), 0.0);
    // These arguments have the right types and count, unlike the cases above, so the queue stays
    // empty because the service is not available and not because the call was refused.
    Builtin_Call("achievement_post", {OwnedValue("a"), OwnedValue(2.0)});
    EXPECT_TRUE(AchievementQueue_Snapshot().empty()) << "a post queues nothing";
    EXPECT_EQ(Builtin_Call("extension_stubfunc_string").Kind(), VALUE_STRING);
    EXPECT_EQ(Builtin_Call("facebook_status").Text(), "IDLE");
}

TEST_F(ZarvoFamilyTest, ACloudAnswerPutsItsTextsUnderTheKeysItsStatusNames) {
    // The answer is two texts parted by a zero byte, 4 + 1 + 6 = 11 bytes. The length is given
    // because the literal would otherwise end after "desc".
    const std::string data("desc\0result", 11);
    const struct {
        int32_t status;
        const char* error;
        const char* result;
        // Status -1 puts the first text under errorString and status 1 puts it under resultString.
        // Status 0 uses both texts: the first becomes the description and the second the result.
        const char* description;  // null: the key holds the number 0
    } cases[] = {{-1, "desc", nullptr, nullptr}, {1, nullptr, "desc", nullptr}, {0, nullptr, "result", "desc"}};
    for (const auto& c : cases) {
        const int32_t map = Cloud_BuildResultMap(4, c.status, reinterpret_cast<const uint8_t*>(data.data()),
                                                 static_cast<int32_t>(data.size()));
        // The entries are read through a bare pointer into the map, so the lock is held for as
        // long as that pointer is in use.
        CDsScopedLock lock;
        CDS_Map* entries = DsMap_Get(map);
        ASSERT_NE(entries, nullptr);
        // A key that is absent and a key whose value has no text both read as "0" here, which lets
        // one comparison serve every column of the table.
        const auto text = [&](const char* key) -> std::string {
            const DsMapEntry* e = entries->Find(key);
            const char* t = e != nullptr ? RValue_GetStringText(&e->value) : nullptr;
            return t != nullptr ? t : "0";
        };
        EXPECT_EQ(text("errorString"), c.error ? c.error : "0") << c.status;
        EXPECT_EQ(text("resultString"), c.result ? c.result : "0") << c.status;
        EXPECT_EQ(text("description"), c.description ? c.description : "0") << c.status;
        // The id is the first argument given to Cloud_BuildResultMap, so a script can tell which
        // request the answer belongs to.
        EXPECT_EQ(entries->Find("id")->value.real, 4.0);
        // The map goes last, since the entries pointer is of no use once it is destroyed.
        DsMap_Destroy(map);
    }
}

TEST_F(ZarvoFamilyTest, PhoneTilesTellWhichArgumentTheyWanted) {
    ConsoleCapture output(OutputConsole);
    // The number 3 is not a file name, so this call prints what it wanted. The next one passes the
    // argument check and gets only the platform notice. Both land in one capture, so their order
    // matters.
    Builtin_Call("winphone_tile_back_image", {OwnedValue(3.0)});
    Builtin_Call("winphone_tile_title", {OwnedValue("t")});
    EXPECT_EQ(output.console.text,
              "incorrect arguments to winphone_tile_back_image( filename )\n"
              "Windows Phone functionality not supported on this platform\n");
}

TEST_F(ZarvoFamilyTest, ReleaseModeBindsTheUncheckedGridAccessorsAndVertexWriters) {
    // The fixture registers only the platform family. The grid and vertex built-ins must be in the
    // table as well before cvr_release_mode can switch their handlers.
    InitDsFunctions();
    InitVertexBufferFunctions();
    // The table is walked afresh on each call because the switch replaces the handler behind a
    // name. The walk ends when the lookup runs out of entries, and an absent name gives null.
    const auto writer = [] {
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = 0;
        for (int32_t i = 0; Code_GetFunctionEntry(i, name, handler, argc); ++i)
            if (std::string(name) == "vertex_position") return handler;
        return TRoutine{nullptr};
    };
    const TRoutine checkedWriter = writer();
    ASSERT_NE(checkedWriter, nullptr);
    // The grid has two columns, so the x of 5 used in both writes below is out of range. The same
    // call is made in each mode and only the report differs.
    const double grid = Builtin_Call("ds_grid_create", {OwnedValue(2.0), OwnedValue(2.0)}).Real();
    ConsoleCapture output(OutputConsole);
    Builtin_Call("cvr_release_mode", {OwnedValue(1.0)});
    EXPECT_NE(writer(), checkedWriter) << "the release-mode vertex writers";
    Builtin_Call("ds_grid_set", {OwnedValue(grid), OwnedValue(5.0), OwnedValue(0.0), OwnedValue(1.0)});
    EXPECT_EQ(output.console.text, "") << "release mode does not check";
    // Going back to checked mode is part of the test and also its clean-up, since the mode is not
    // tied to this fixture.
    Builtin_Call("cvr_release_mode", {OwnedValue(0.0)});
    EXPECT_EQ(writer(), checkedWriter);
    Builtin_Call("ds_grid_set", {OwnedValue(grid), OwnedValue(5.0), OwnedValue(0.0), OwnedValue(1.0)});
    EXPECT_NE(output.console.text.find("index out of bounds writing [5,0]"), std::string::npos);
    Builtin_Call("ds_grid_destroy", {OwnedValue(grid)});
}

// The next game of the process (a restart pass) registers the built-ins afresh: the switched
// handlers follow the release mode as it stands, which lasts for the process.
TEST_F(ZarvoFamilyTest, ReleaseModeOutlivesTheRegistrationForTheNextGame) {
    InitDsFunctions();
    InitVertexBufferFunctions();
    // HandlerAt is a static member, so this lambda can call it without capturing the test object.
    const auto handlerOf = [](const char* name) {
        int32_t index = -1;
        return Code_FindFunction(name, index) ? HandlerAt(index) : nullptr;
    };
    const char* const switched[] = {"ds_grid_get", "ds_grid_set", "vertex_position"};
    Builtin_Call("cvr_release_mode", {OwnedValue(1.0)});
    // The destructor restores checked mode however the test ends, an early return included.
    // Without it the tests that run later in the process would find the unchecked handlers.
    struct CheckedAgain {
        ~CheckedAgain() { Runner_SetCheckedMode(true); }
    } checkedAgain;
    // The release-mode handlers are noted before the table is emptied, as they cannot be looked up
    // afterwards.
    std::vector<TRoutine> release;
    for (const char* name : switched) release.push_back(handlerOf(name));
    // Emptying the table and registering everything again is what a restart pass does. The mode
    // itself is not touched between the two calls.
    Code_Function_Free();
    Runner_RegisterBuiltins();
    EXPECT_FALSE(DsCheckedAccess);
    for (size_t i = 0; i < std::size(switched); ++i)
        EXPECT_EQ(handlerOf(switched[i]), release[i]) << switched[i] << " keeps its release-mode handler";
}

TEST_F(ZarvoFamilyTest, APauseRequestIsAnnouncedForExactlyOneStep) {
    ConsoleCapture output(OutputConsole);
    // A pause request left over from an earlier test would be announced in the first step and
    // shift the whole sequence.
    PlatformServices_Reset();
    std::vector<double> paused;
    // One game step: the services advance first and the script asks afterwards, so the flag is
    // read as it stands within that step.
    const auto step = [&] {
        PlatformServices_Step();
        paused.push_back(Builtin_Call("os_is_paused").Real());
    };
    step();
    // The request falls between two steps. The first step has already answered 0, the second
    // announces the pause and answers 1, and the third withdraws it, giving 0, 1, 0, 0.
    Platform_RequestPauseEvent();
    step();
    EXPECT_EQ(output.console.text, "Pause event has been registered for this frame\n");
    step();
    EXPECT_EQ(output.console.text,
              "Pause event has been registered for this frame\nPause event has been unregistered\n");
    step();
    EXPECT_EQ(paused, (std::vector<double>{0, 1, 0, 0}));
}

// The next pass takes each path as one argument, so a double quote in one is only a character.
TEST_F(ZarvoFamilyTest, AQuotedPathIsHandedToTheNextPassWhole) {
    // zvg_player_run writes its request into a global, so the earlier value is kept and put back
    // at the end. The checks in between are EXPECTs, which let the test run on to that line.
    const RequestedGame before = g_RequestedGame;
    ScriptErrorCatcher errors;
    // The file has to exist in the game's folder, since a name found nowhere is answered with a
    // path in the save area.
    Write(game / "b\" -output \"x.win", "FORM");
    Builtin_Call("zvg_player_run", {OwnedValue("b\" -output \"x.win"), OwnedValue("")});
    EXPECT_EQ(g_RequestedGame.game, (game / "b\" -output \"x.win").string());
    EXPECT_TRUE(errors.Reports().empty());
    Write(game / "b.win", "FORM");
    Builtin_Call("zvg_player_run", {OwnedValue("b.win"), OwnedValue("")});
    EXPECT_EQ(g_RequestedGame.game, (game / "b.win").string());
    EXPECT_EQ(g_RequestedGame.exitGame, (game / "data.win").string());
    g_RequestedGame = before;
}

// The game asked for is looked for in the save area first: there when it is there or is not in the
// game's folder either, else in the game's folder.
TEST_F(ZarvoFamilyTest, TheGameAskedForIsTakenFromTheSaveAreaFirst) {
    const RequestedGame before = g_RequestedGame;
    // The lambda returns a copy of the path, so a later call that overwrites the global cannot
    // change an answer already given.
    const auto run = [](const char* name) {
        Builtin_Call("zvg_player_run", {OwnedValue(name), OwnedValue("")});
        return g_RequestedGame.game;
    };
    Write(game / "both.win", "FORM");
    Write(save / "both.win", "FORM");
    Write(game / "folder.win", "FORM");
    EXPECT_EQ(run("both.win"), (save / "both.win").string());
    EXPECT_EQ(run("folder.win"), (game / "folder.win").string());
    // No file of this name was written anywhere. The request is still recorded, with the save
    // area's path.
    EXPECT_EQ(run("nowhere.win"), (save / "nowhere.win").string());
    g_RequestedGame = before;
}

// ---------------------------------------------------------------------------------------------
// The achievement queue and its cache file.

std::string Record(uint32_t kind, const std::string& name, uint32_t value) {
    std::string bytes;
    for (int s = 0; s < 32; s += 8) bytes += static_cast<char>(kind >> s);
    bytes += name;
    bytes += '\0';
    for (int s = 0; s < 32; s += 8) bytes += static_cast<char>(value >> s);
    return bytes;
}

// The queue and the availability flag belong to the process, while the cache file lives in the
// fixture's save area. Each test therefore starts with an empty queue and chooses its own file.
class AchievementQueueTest : public FileAreaTest {
protected:
    void SetUp() override {
        FileAreaTest::SetUp();
        AchievementQueue_Reset();
    }
    void TearDown() override {
        // Availability must be switched off again, because the argument-check test expects
        // achievement_available to answer 0.
        Achievement_SetAvailable(false);
        AchievementQueue_Reset();
        FileAreaTest::TearDown();
    }
    fs::path CacheFile() const { return save / "playerachievementcache.dat"; }
    // The kinds alone, in queue order, are enough to tell the posts apart, as each test gives its
    // posts different kinds.
    static std::vector<int32_t> Kinds() {
        std::vector<int32_t> kinds;
        for (const AchievementPost& p : AchievementQueue_Snapshot()) kinds.push_back(p.kind);
        return kinds;
    }
};

TEST_F(AchievementQueueTest, ACacheLoadsWholeRecordsAndIsRewrittenByteForByte) {
    // The kind 7 record must survive loading and saving, as only the poster drops odd kinds. The
    // values hold zero bytes of their own: 300 is 2C 01 00 00, so a reader must not take those for
    // the end of a name.
    const std::string file = Record(1, "score", 300) + Record(2, "gold", 0x3F800000) + Record(7, "odd", 9);
    Write(CacheFile(), file);
    AchievementCacheLoad();
    ASSERT_EQ(Kinds(), (std::vector<int32_t>{1, 2, 7}));
    EXPECT_EQ(AchievementQueue_Snapshot()[1].name, "gold");
    // The file is removed so that the bytes read below can only come from the save.
    fs::remove(CacheFile());
    AchievementCacheSave();
    EXPECT_EQ(Read(CacheFile()), file);
}

TEST_F(AchievementQueueTest, AFileCutInsideARecordKeepsTheWholeRecordsBeforeIt) {
    const std::string whole = Record(1, "first", 5);
    const std::string next = Record(2, "second", 6);
    const struct {
        const char* where;
        size_t keep;  // bytes of the second record left
    } cuts[] = {{"the kind", 2}, {"the name", 7}, {"the value", next.size() - 1}};
    // The second record is 4 + 6 + 1 + 4 = 15 bytes long. Keeping 2 stops within the kind, 7 stops
    // after "sec" with no closing zero, and 14 lacks the last byte of the value. Each time only
    // the first record may come back.
    for (const auto& c : cuts) {
        AchievementQueue_Reset();
        const std::string file = whole + next.substr(0, c.keep);
        const std::vector<AchievementPost> posts =
            Achievement_ParseCache(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        ASSERT_EQ(posts.size(), 1u) << c.where;
        EXPECT_EQ(posts[0].name, "first") << c.where;
        EXPECT_EQ(posts[0].value, 5u) << c.where;
    }
}

TEST_F(AchievementQueueTest, ThePosterDropsOddKindsRetriesFailuresAtTheTailAndLeavesAnEmptiedFile) {
    // The odd kind stands at the head, so it is the first thing the poster meets. The three kinds
    // differ, which lets Kinds() show the order after each move.
    const std::string file = Record(7, "odd", 1) + Record(1, "a", 2) + Record(2, "b", 3);
    Write(CacheFile(), file);
    AchievementCacheLoad();
    Achievement_SetAvailable(true);

    AchievementPostStep();  // kind 7 goes at once and the poster waits
    EXPECT_EQ(Kinds(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Achievement_PosterState(), AchievementPosterState::Pausing);
    EXPECT_EQ(Achievement_PosterCountdown(), kAchievementRetrySteps);
    // The loop runs one step more than the countdown's starting value, and after that last step
    // the poster is idle again.
    for (int i = 0; i <= kAchievementRetrySteps; ++i) AchievementPostStep();
    EXPECT_EQ(Achievement_PosterState(), AchievementPosterState::Idle);

    AchievementPostStep();  // "a" is handed over
    EXPECT_EQ(Achievement_PosterState(), AchievementPosterState::Waiting);
    // The answer is only noted here. The queue and the file change in the next step, when the
    // poster acts on it.
    Achievement_AnswerPost(false);
    AchievementPostStep();
    EXPECT_EQ(Kinds(), (std::vector<int32_t>{2, 1})) << "a failed post moves to the tail";
    EXPECT_EQ(Read(CacheFile()), Record(2, "b", 3) + Record(1, "a", 2));
    // A failed post brings the same pause as a dropped one, so it has to be waited out before the
    // next post can be handed over.
    for (int i = 0; i <= kAchievementRetrySteps; ++i) AchievementPostStep();

    // Each pass hands over the head, answers it and lets the poster take it off. No waiting is
    // needed between the two, as a success brings no pause. "b" goes first, because "a" was moved
    // behind it.
    for (int post = 0; post < 2; ++post) {
        AchievementPostStep();
        Achievement_AnswerPost(true);
        AchievementPostStep();
    }
    EXPECT_TRUE(Kinds().empty());
    // The file was last written when "b" had gone and "a" was still queued, so that one record is
    // what remains on disk.
    EXPECT_EQ(Read(CacheFile()), Record(1, "a", 2)) << "the emptied queue writes nothing";
}

// ---------------------------------------------------------------------------------------------
// Devices, virtual keys, the GUI layer and the application surface, on a real window.

class ZarvoDeviceTest : public OffscreenWindowTest {
protected:
    // The window must be open before the device, the GUI view and the application surface are put
    // into their starting state. The surface gets the same 320 by 240 size as the device.
    void SetUp() override {
        OffscreenWindowTest::SetUp();
        OpenDevice(320, 240);
        Code_Function_Free();
        InitZarvoFunctions();
        IO_Reset();
        IO_FreeVirtualButtons();
        GUI_ResetView();
        AppSurface_Reset(320, 240, false);
    }
    void TearDown() override {
        IO_ForgetTouches();
        IO_Reset();
        IO_FreeVirtualButtons();
        GUI_ResetView();
        Code_Function_Free();
        Store_Reset();
        AchievementQueue_Reset();
        OffscreenWindowTest::TearDown();
    }
    // Calls a built-in with numbers only and returns its answer as a number. It also serves calls
    // made just for their effect, where the answer is ignored.
    static double Number(const char* name, std::initializer_list<double> args = {}) {
        std::vector<OwnedValue> values;
        for (double a : args) values.emplace_back(a);
        return Builtin_Call(name, values).Real();
    }
};

TEST_F(ZarvoDeviceTest, DevicePositionsAreReadForDevicesZeroToNineOnly) {
    // Each finger gets its own position, so reading the wrong device would give a different
    // number.
    for (int finger = 1; finger <= 9; ++finger) IO_OnTouchDown(finger, 10 * finger, 20 + finger);
    IO_Update();
    // The expected position is read from the input layer and not written as 90, so the test holds
    // whatever mapping lies between touch and window coordinates.
    const double ninthX = IO_GetDeviceX(9);
    // 0 is also the answer for a device out of range, so a ninth finger at 0 would make the cases
    // below prove nothing.
    ASSERT_NE(ninthX, 0.0) << "the ninth finger is device 9";
    const struct {
        double device;
        double x;
    } cases[] = {{9, ninthX}, {10, 0}, {-1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Number("device_mouse_raw_x", {c.device}), c.x) << c.device;
        EXPECT_EQ(Number("Zarvo_MouseXRaw", {c.device}), c.x) << c.device;
    }
    EXPECT_EQ(Number("device_mouse_raw_y", {9}), IO_GetDeviceY(9));
    EXPECT_EQ(Number("device_mouse_x_to_gui", {10}), 0.0);
    EXPECT_EQ(Number("device_mouse_y_to_gui", {-1}), 0.0);
    // The x scale is the first element and the x offset the thirteenth, so a device at x becomes 2
    // * x + 5. An x of 90, for example, would give 185.
    const float scaleTwo[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    GUI_SetInverseMatrix(scaleTwo);
    EXPECT_EQ(Number("device_mouse_x_to_gui", {9}), 2 * ninthX + 5);
}

TEST_F(ZarvoDeviceTest, VirtualKeysAreHandedOutHiddenUntilShownAndRunOut) {
    // The arguments are left, top, width, height and key, while the button keeps its edges: 10 +
    // 30 = 40 on the right and 20 + 40 = 60 at the bottom. Handles count from 1, so handle 1 is
    // table slot 0.
    EXPECT_EQ(Number("virtual_key_add", {10, 20, 30, 40, 65}), 1.0);
    const VirtualButton* first = IO_GetVirtualButton(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->flags, kVirtualButtonInUse);
    EXPECT_EQ(first->right, 40);
    EXPECT_EQ(first->bottom, 60);
    EXPECT_EQ(first->key, 65);
    Number("virtual_key_show", {1});
    EXPECT_EQ(first->flags, kVirtualButtonInUse | kVirtualButtonShown);
    {
        ScriptErrorCatcher errors;
        Number("virtual_key_hide", {0});
        Number("virtual_key_hide", {129});
        EXPECT_EQ(errors.Reports().size(), 2u);
        EXPECT_EQ(first->flags, kVirtualButtonInUse | kVirtualButtonShown) << "a bad handle changes nothing";
    }
    // Handle 1 is already taken, so the loop fills the other slots and each call must answer the
    // next handle in turn.
    for (int i = 2; i <= kVirtualButtonCount; ++i) EXPECT_EQ(Number("virtual_key_add", {0, 0, 1, 1, 0}), i);
    EXPECT_EQ(Number("virtual_key_add", {0, 0, 1, 1, 0}), -1.0) << "the table is full";
    // Deleting frees slot 0 in an otherwise full table, so the next add has just that one to give
    // and answers 1 again.
    Number("virtual_key_delete", {1});
    EXPECT_EQ(Number("virtual_key_add", {0, 0, 1, 1, 0}), 1.0);
    // Edges past the 32-bit range wrap as 32-bit sums do; a handle below it is only a bad handle.
    Number("virtual_key_delete", {1});
    // The right edge is 2147483647 + 2, which wraps to INT32_MIN + 1. The bottom edge is
    // -2147483648 - 2, which wraps to INT32_MAX - 1.
    EXPECT_EQ(Number("virtual_key_add", {2147483647, -2147483648.0, 2, -2, 0}), 1.0);
    EXPECT_EQ(first->right, INT32_MIN + 1);
    EXPECT_EQ(first->bottom, INT32_MAX - 1);
    ScriptErrorCatcher errors;
    // A slot is the handle less one, and the lowest 32-bit number has no room for that
    // subtraction. It must be refused like any other bad handle.
    Number("virtual_key_delete", {-2147483648.0});
    EXPECT_EQ(errors.Reports().size(), 1u);
}

TEST_F(ZarvoDeviceTest, TheGuiSizeIsTheScriptsOrTheDevicesAndTheSurfaceSwitchIsStrict) {
    Number("display_set_gui_size", {640, 480});
    EXPECT_EQ(Number("display_get_gui_width"), 640.0);
    EXPECT_EQ(Number("display_get_gui_height"), 480.0);
    // This drops the 640 by 480 set above, after which both sides answer the device's size.
    Number("display_set_gui_maximise");
    EXPECT_EQ(Number("display_get_gui_width"), Display_GetDeviceWidth());
    EXPECT_EQ(Number("display_get_gui_height"), Display_GetDeviceHeight());
    EXPECT_TRUE(GUI_IsMaximised());
    // Each side answers its own setting when it is 0 or more.
    Number("display_set_gui_size", {640, 0});
    EXPECT_EQ(Number("display_get_gui_width"), 640.0);
    EXPECT_EQ(Number("display_get_gui_height"), 0.0);
    // A negative side counts as not set, so the width falls back to the device's while the height
    // keeps the script's 300.
    Number("display_set_gui_size", {-1, 300});
    EXPECT_EQ(Number("display_get_gui_width"), Display_GetDeviceWidth());
    EXPECT_EQ(Number("display_get_gui_height"), 300.0);

    EXPECT_EQ(Number("application_surface_is_enabled"), 1.0);
    // The switch turns on only for values strictly above 0.5, so the boundary itself turns the
    // surface off and 0.51 turns it on again.
    Number("application_surface_enable", {0.5});
    EXPECT_EQ(Number("application_surface_is_enabled"), 0.0) << "0.5 is not above 0.5";
    Number("application_surface_enable", {0.51});
    EXPECT_EQ(Number("application_surface_is_enabled"), 1.0);
    Number("application_surface_draw_enable", {0});
    EXPECT_FALSE(g_AppSurface.autoDraw);
    // The flag sits in a global, so it is put back for whatever test runs next.
    g_AppSurface.autoDraw = true;
}

// A call made while the surface is on keeps the size it has, whatever the call switches to; a
// call made while it is off keeps nothing.
TEST_F(ZarvoDeviceTest, EveryCallWhileTheSurfaceIsOnKeepsItsSize) {
    // The remembered size depends on the state at the time of the call and not on the value
    // passed. The two cases that begin with the surface on both keep 200 by 100, and the two that
    // begin with it off leave -1.
    const struct {
        bool onAtCall;
        double value;
        int32_t remembered;
    } kCases[] = {{true, 0, 200}, {true, 1, 200}, {false, 1, -1}, {false, 0, -1}};
    for (const auto& c : kCases) {
        // The state is written straight into the globals, because switching through the built-in
        // would itself record a size before the call under test.
        g_AppSurface.enabled = c.onAtCall;
        g_AppSurface.rememberedWidth = g_AppSurface.rememberedHeight = -1;
        g_ApplicationSurface.width = 200;
        g_ApplicationSurface.height = 100;
        Number("application_surface_enable", {c.value});
        EXPECT_EQ(g_AppSurface.rememberedWidth, c.remembered) << c.onAtCall << " " << c.value;
        // Width and height are remembered together, so the height is either the surface's 100 or
        // still the -1 set above.
        EXPECT_EQ(g_AppSurface.rememberedHeight, c.remembered < 0 ? -1 : 100) << c.onAtCall << " " << c.value;
        EXPECT_EQ(g_AppSurface.enabled, c.value > 0.5);
    }
    // The loop leaves hand-set sizes and the surface off, so the ordinary state is restored here.
    AppSurface_Reset(320, 240, false);
}

}  // namespace
