/*
 * Checks the runner's constant table: the built-in and platform values, their order, the two ways
 * to read them, and the definition of user constants. Each test starts from default header and
 * options and a freshly filled table, and empties it afterwards, since these are globals that
 * would carry over to the next test. Code_Constant_Lookup matches case, sees asset names first and
 * writes into an RValue; Code_Constant_Find ignores case, sees constants alone and returns a
 * pointer to the value. Tests that expect warnings or silence read them back from the log of a
 * scratch run.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Files/Code/Code_Constant.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Options.h"
#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueString.h"
#include "ScratchRun.h"
#include "ScriptNamesFixture.h"

namespace fs = std::filesystem;

namespace {

// Added to kBuiltinConstantCount this gives the size of a fresh table; the one that newer games
// lack is os_psp.
constexpr int32_t kPlatformConstantCount = 93;  // 92 for games of the newer format

class ConstantsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The header must be reset before the table is filled, because its isVersion2 flag decides
        // whether os_psp is registered.
        g_GameHeader = GameHeader{};
        g_Options = GameOptions{};
        Code_Constant_Init();
    }
    void TearDown() override {
        Code_Constant_Free();
        g_GameHeader = GameHeader{};
        g_Options = GameOptions{};
    }
    std::string RunnerLog() { return m_scratch.RunnerLog(); }

    // The number a name looks up to; NaN when the lookup fails or gives another kind.
    static double LookupNumber(const char* name) {
        RValue out{};
        if (!Code_Constant_Lookup(name, &out) || out.Kind() != VALUE_REAL) {
            // The value found may be a string, which holds a reference to give back; the real
            // returned below holds none.
            RValue_Release(&out);
            // NaN equals nothing, not even itself, so a missing name fails any EXPECT_EQ. The -1
            // that a failed lookup writes would not do, as self and noone-like constants are
            // negative numbers too.
            return std::nan("");
        }
        return out.real;
    }
    static std::string LookupText(const char* name) {
        RValue out{};
        std::string text = "<none>";
        if (Code_Constant_Lookup(name, &out) && out.Kind() == VALUE_STRING) {
            const char* t = RValue_GetStringText(&out);
            text = t != nullptr ? t : "<null>";
        }
        RValue_Release(&out);
        return text;
    }

    ScratchRun m_scratch{"constants"};
};

// A slice of every group of the built-in constants, with their exact values.
struct Expected {
    // A constant's name in kSlice, but the value text to be parsed in the test of number forms.
    const char* name;
    double value;
};
// Colours keep red in the low byte: c_orange is 4235519, or 0x40A0FF, so red 255, green 160, blue
// 64. The value of pi is the single-precision one widened to double.
const Expected kSlice[] = {
    {"self", -1}, {"noone", -4}, {"global", -5}, {"local", -7}, {"true", 1}, {"false", 0},
    {"pi", 3.1415927410125732},
    {"pr_pointlist", 1}, {"pr_trianglefan", 6},
    {"c_aqua", 16776960}, {"c_dkgray", 4210752}, {"c_fuchsia", 16711935}, {"c_navy", 8388608},
    {"c_purple", 8388736}, {"c_white", 16777215}, {"c_orange", 4235519},
    {"bm_normal", 0}, {"bm_subtract", 3}, {"bm_inv_dest_colour", 10}, {"bm_src_alpha_sat", 11},
    {"tf_anisotropic", 2}, {"mip_markedonly", 2},
    {"se_flanger", 4}, {"se_equalizer", 64},
    {"fa_center", 1}, {"fa_bottom", 2},
    {"mb_any", -1}, {"mb_middle", 3},
    {"vk_nokey", 0}, {"vk_return", 13}, {"vk_printscreen", 44}, {"vk_f12", 123}, {"vk_numpad9", 105},
    {"vk_divide", 111}, {"vk_decimal", 110}, {"vk_rshift", 161}, {"vk_ralt", 165},
    {"gp_face1", 32769}, {"gp_padr", 32784}, {"gp_axisrv", 32788},
    {"ev_step", 3}, {"ev_alarm", 2}, {"ev_gesture", 13}, {"ev_joystick1_button8", 28}, {"ev_joystick2_left", 31},
    {"ev_global_middle_release", 58}, {"ev_mouse_wheel_down", 61}, {"ev_user15", 25}, {"ev_close_button", 30},
    {"ev_step_end", 2}, {"ev_gesture_rotate_end", 12}, {"ev_global_gesture_tap", 64}, {"ev_async", 62},
    {"ev_system_event", 75},
    {"ty_string", 1}, {"dll_stdcall", 1},
    {"fa_directory", 16}, {"fa_archive", 32},
    {"cr_none", -1}, {"cr_size_nesw", -6}, {"cr_size_all", -22},
    {"pt_shape_snow", 13}, {"ps_distr_invgaussian", 2}, {"ps_change_motion", 2}, {"ef_snow", 11},
    {"display_portrait_flipped", 3},
    {"phy_joint_angle", 8}, {"phy_joint_motor_speed", 7}, {"phy_joint_frequency", 18},
    {"phy_debug_render_collision_pairs", 64},
    {"audio_falloff_exponent_distance_clamped", 6}, {"audio_3d", 2},
    {"ov_achievements", 5}, {"lb_disp_time_ms", 3},
    {"ugc_result_success", 1}, {"ugc_query_RankedByTextSearch", 11}, {"ugc_sortorder_ForModeration", 6},
    {"ugc_list_Followed", 8}, {"ugc_match_ControllerBindings", 11},
    {"timezone_utc", 1},
    // The platform's constants.
    {"os_unknown", -1}, {"os_windows", 0}, {"os_amazon", 19}, {"os_llvm_winphone", 65543},
    {"device_emulator", 256}, {"device_tablet", 2}, {"browser_not_a_browser", -1}, {"browser_ie_mobile", 10},
    {"leaderboard_type_time_mins_secs", 1}, {"achievement_challenge_launched", 1011},
    {"achievement_type_achievement_score", 1}, {"asset_timeline", 8}, {"ds_type_priority", 6},
    {"fb_login_forcing_safari", 5},
};

TEST_F(ConstantsTest, BuiltinConstantsHaveTheirExactValues) {
    for (const Expected& e : kSlice) EXPECT_EQ(LookupNumber(e.name), e.value) << e.name;
    // The double-precision pi must not match: games see the rounded single-precision value.
    EXPECT_NE(LookupNumber("pi"), 3.141592653589793);
}

TEST_F(ConstantsTest, AliasesShareTheirValues) {
    const char* const pairs[][2] = {
        {"bm_zero", "bm_add"},   {"bm_one", "bm_max"},     {"ev_cleanup", "ev_clean_up"},
        {"c_silver", "c_ltgray"}, {"vk_enter", "vk_return"}, {"bm_src_color", "bm_src_colour"},
        {"os_win32", "os_windows"},
    };
    // A pair with both names missing fails as well, since NaN does not equal NaN.
    for (const auto& p : pairs) EXPECT_EQ(LookupNumber(p[0]), LookupNumber(p[1])) << p[0];
}

// Built-in constants come first and the platform's follow, so index kBuiltinConstantCount is the
// first platform name. The index one past the end gives null.
TEST_F(ConstantsTest, RegistrationOrderAndCount) {
    EXPECT_EQ(Code_Constant_Count(), kBuiltinConstantCount + kPlatformConstantCount);
    EXPECT_STREQ(Code_Constant_GetName(0), "self");
    EXPECT_STREQ(Code_Constant_GetName(8), "pi");
    EXPECT_STREQ(Code_Constant_GetName(9), "pr_pointlist");
    EXPECT_STREQ(Code_Constant_GetName(kBuiltinConstantCount - 1), "timezone_utc");
    EXPECT_STREQ(Code_Constant_GetName(kBuiltinConstantCount), "os_unknown");
    EXPECT_STREQ(Code_Constant_GetName(Code_Constant_Count() - 1), "fb_login_forcing_safari");
    EXPECT_EQ(Code_Constant_GetName(Code_Constant_Count()), nullptr);
    // Every built-in constant is a number.
    for (int32_t i = 0; i < Code_Constant_Count(); ++i)
        EXPECT_EQ(Code_Constant_Find(Code_Constant_GetName(i))->Kind(), VALUE_REAL) << i;
}

TEST_F(ConstantsTest, NewerFormatGamesHaveNoPspConstant) {
    EXPECT_EQ(LookupNumber("os_psp"), 2);
    g_GameHeader.isVersion2 = true;
    // A second Init without a Free rebuilds the table instead of adding to it: the count below
    // drops by one and does not double.
    Code_Constant_Init();
    EXPECT_EQ(Code_Constant_Count(), kBuiltinConstantCount + kPlatformConstantCount - 1);
    EXPECT_TRUE(std::isnan(LookupNumber("os_psp")));
    EXPECT_EQ(LookupNumber("os_llvm_psp"), 65538);
}

TEST_F(ConstantsTest, FindIgnoresCaseButLookupDoesNot) {
    const RValue* red = Code_Constant_Find("C_RED");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->real, 255);
    // The whole name has to match; a known name at its start, here c_red, is not enough.
    EXPECT_EQ(Code_Constant_Find("c_reddish"), nullptr);
    EXPECT_EQ(Code_Constant_Find(nullptr), nullptr);

    RValue out{};
    EXPECT_FALSE(Code_Constant_Lookup("C_RED", &out));
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    // A failed lookup still writes its output, as the real -1, so callers must go by the return
    // value.
    EXPECT_EQ(out.real, -1);
    EXPECT_FALSE(Code_Constant_Lookup("", &out));
    EXPECT_FALSE(Code_Constant_Lookup(nullptr, &out));
    EXPECT_EQ(out.real, -1);
}

TEST_F(ConstantsTest, AssetNamesComeBeforeConstants) {
    // The scripts take the indexes 0, 1 and 2 in this order, so c_red as an asset is 1 while the
    // colour is 255.
    ScriptNames scripts{"spawn", "c_red", "vk_f1"};
    ASSERT_TRUE(scripts.Loaded());
    EXPECT_EQ(LookupNumber("c_red"), 1);
    EXPECT_EQ(LookupNumber("vk_f1"), 2);
    EXPECT_EQ(LookupNumber("spawn"), 0);
    EXPECT_EQ(LookupNumber("c_blue"), 16711680);
    // Find sees only the constants.
    EXPECT_EQ(Code_Constant_Find("c_red")->real, 255);
    // A user constant naming an asset takes its index.
    ASSERT_TRUE(Code_Constant_Define("first_script", "spawn"));
    // The value text "spawn" is resolved through the asset names, and the index found, 0, is
    // stored as a plain number.
    EXPECT_EQ(Code_Constant_Find("first_script")->real, 0);
}

TEST_F(ConstantsTest, TheLatestDefinitionWins) {
    ASSERT_TRUE(Code_Constant_Define("c_red", "5"));
    EXPECT_EQ(LookupNumber("c_red"), 5);
    EXPECT_EQ(Code_Constant_Find("C_Red")->real, 5);
    // A name in other letter case is an entry of its own. Lookup for c_red matches case and still
    // gets 5, while Find ignores case and takes the newest match, 6.
    Code_Constant_AddReal("C_RED", 6);
    EXPECT_EQ(LookupNumber("c_red"), 5);
    EXPECT_EQ(Code_Constant_Find("c_red")->real, 6);
}

TEST_F(ConstantsTest, NamesAreTrimmedAndMustBeIdentifiers) {
    ASSERT_TRUE(Code_Constant_Define(" \t my_const\r\n", "3"));
    EXPECT_EQ(LookupNumber("my_const"), 3);
    // Bytes from 128 up are dropped at both ends of a name, leaving _tail. In the middle they are
    // not, which makes the last name in the list below invalid.
    ASSERT_TRUE(Code_Constant_Define("\xC3\xA9_tail\xC3\xA9", "4"));  // bytes from 128 up go too
    EXPECT_EQ(LookupNumber("_tail"), 4);
    ASSERT_TRUE(Code_Constant_Define("_9", "1"));

    const int32_t count = Code_Constant_Count();
    for (const char* bad : {"1abc", "a-b", "", "   ", "a b", "caf\xC3\xA9s"}) {
        EXPECT_FALSE(Code_Constant_Define(bad, "1")) << bad;
    }
    // A rejected name must leave the table as it was.
    EXPECT_EQ(Code_Constant_Count(), count);
    const std::string log = RunnerLog();
    EXPECT_NE(log.find("Constant name 1abc  is not valid.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Constant name a-b  is not valid.\n"), std::string::npos) << log;
    // The message puts two spaces after the name, so an empty name leaves three spaces in a row.
    EXPECT_NE(log.find("Constant name   is not valid.\n"), std::string::npos) << log;
}

// Signs apply to hexadecimal too: "-$10" is -(16). "0xFFFFFFFF" stays 4294967295 and does not wrap
// to -1. Names of constants are accepted as values and give the number they stand for.
TEST_F(ConstantsTest, UserConstantValuesOfEveryNumberForm) {
    const Expected cases[] = {
        {"12", 12},       {"-3.5", -3.5},  {"+2", 2},         {".25", 0.25},  {"1e3", 1000},
        {"0x1F", 31},     {"0XfF", 255},   {"$ff", 255},      {"-$10", -16},  {"  7\t", 7},
        {"", 0},          {"0", 0},        {"0xFFFFFFFF", 4294967295.0},     {"007", 7},
        {"c_red", 255},   {"vk_f1", 112},  {"pi", 3.1415927410125732},
    };
    int n = 0;
    for (const Expected& c : cases) {
        // A fresh name for each case keeps an earlier case's value from being read by mistake.
        const std::string name = "user" + std::to_string(n++);
        ASSERT_TRUE(Code_Constant_Define(name.c_str(), c.name)) << c.name;
        EXPECT_EQ(LookupNumber(name.c_str()), c.value) << "value text '" << c.name << "'";
    }
    // None of these forms warns, not even the empty text, which counts as a plain 0.
    EXPECT_EQ(RunnerLog(), "");
}

// Either kind of quote marks a text, and the quotes themselves are not part of the value.
TEST_F(ConstantsTest, UserConstantsOfTextAndOfEarlierConstants) {
    ASSERT_TRUE(Code_Constant_Define("greeting", "\"hello world\""));
    ASSERT_TRUE(Code_Constant_Define("single", "'it is'"));
    ASSERT_TRUE(Code_Constant_Define("empty", "\"\""));
    ASSERT_TRUE(Code_Constant_Define("utf8", "\"caf\xC3\xA9\""));
    EXPECT_EQ(LookupText("greeting"), "hello world");
    EXPECT_EQ(LookupText("single"), "it is");
    EXPECT_EQ(LookupText("empty"), "");
    EXPECT_EQ(LookupText("utf8"), "caf\xC3\xA9");

    // A constant may name an earlier one, including a text, which is then shared.
    ASSERT_TRUE(Code_Constant_Define("base", "40"));
    ASSERT_TRUE(Code_Constant_Define("derived", "base"));
    ASSERT_TRUE(Code_Constant_Define("again", "greeting"));
    EXPECT_EQ(LookupNumber("derived"), 40);
    EXPECT_EQ(LookupText("again"), "hello world");
}

// An unreadable value is no failure: Define returns true, stores 0 and logs a warning, unlike a
// bad name, which defines nothing. Expressions are not evaluated, so "c_red | c_blue" is 0 as
// well. Redefining the same name works here because the latest definition wins.
TEST_F(ConstantsTest, UnreadableValueTextsDefineZeroWithAWarning) {
    for (const char* text : {"c_red | c_blue", "unknown_name", "0x", "$", "--5", "\"open", "'mixed\"", "1.2.3", "inf"}) {
        ASSERT_TRUE(Code_Constant_Define("odd", text)) << text;
        EXPECT_EQ(LookupNumber("odd"), 0) << text;
    }
    const std::string log = RunnerLog();
    EXPECT_NE(log.find("Constant odd: value c_red | c_blue is not a number, text or name; it is 0\n"),
              std::string::npos)
        << log;
}

TEST_F(ConstantsTest, PrepareDefinesTheOptionsConstantsInOrderAndStopsAtABadName) {
    g_Options.constants = {{"VersionMajor", "3"}, {"Title", "\"Quest\""}, {"bad-name", "1"}, {"after", "2"}};
    const int32_t count = Code_Constant_Count();
    EXPECT_FALSE(Code_Constant_Prepare());
    // The two constants before the bad name stay defined; the one after it is never reached.
    EXPECT_EQ(Code_Constant_Count(), count + 2);
    EXPECT_EQ(LookupNumber("VersionMajor"), 3);
    EXPECT_EQ(LookupText("Title"), "Quest");
    EXPECT_TRUE(std::isnan(LookupNumber("after")));

    g_Options.constants = {{"after", "2"}};
    EXPECT_TRUE(Code_Constant_Prepare());
    EXPECT_EQ(LookupNumber("after"), 2);
}

TEST_F(ConstantsTest, StringValuesAreSharedAndReleased) {
    RValue text{};
    text.kind = VALUE_REAL;
    RValue_SetString(&text, "shared");
    Code_Constant_Add("shared_text", &text);
    // The table must hold its own reference to the string, since the caller's is given up before
    // the lookup.
    RValue_Release(&text);
    EXPECT_EQ(LookupText("shared_text"), "shared");
    // TearDown frees once more, so Free also has to work on a table that is already empty.
    Code_Constant_Free();
    EXPECT_EQ(Code_Constant_Count(), 0);
    EXPECT_EQ(Code_Constant_Find("self"), nullptr);
}

}  // namespace
