// The steam_ family as start-up registers it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Steam/Steam.h"
#include "ScriptErrorCatcher.h"

namespace {

// Equality covers the name and the argument count together, so a right name with a wrong count
// still fails the list comparison.
struct Registered {
    std::string name;
    int32_t argc;
    bool operator==(const Registered&) const = default;
};

// Each test starts with a table that holds the steam_ family alone, and the game header is put
// back afterwards because it is shared by the whole test program.
class SteamFamily : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied before the app id is changed, otherwise TearDown would restore the changed value.
        m_header = g_GameHeader;
        g_GameHeader.steamAppId = 0;  // Steam stays off
        // Emptied first, so that index 0 is the first steam_ name and the table can be compared
        // from its start.
        Code_Function_Free();
        InitSteamFunctions();
    }
    void TearDown() override {
        // Leaves no steam_ entries behind for tests that register other families.
        Code_Function_Free();
        g_GameHeader = m_header;
    }

private:
    GameHeader m_header;
};

// With app id 0 Steam is not initialised, yet all 82 names must be in the table. Scripts can
// therefore call them on a machine without Steam and get an answer instead of an unknown function.
TEST_F(SteamFamily, RegistersItsNamesInOrderWhetherSteamStartedOrNot) {
    const std::vector<Registered> expected = {
        {"steam_activate_overlay", 1}, {"steam_is_overlay_enabled", 0}, {"steam_is_overlay_activated", 0},
        {"steam_get_persona_name", 0}, {"steam_initialised", 0},
        {"steam_is_cloud_enabled_for_app", 0}, {"steam_is_cloud_enabled_for_account", 0}, {"steam_file_persisted", 1},
        {"steam_get_quota_total", 0}, {"steam_get_quota_free", 0}, {"steam_file_write", 3}, {"steam_file_write_file", 2},
        {"steam_file_read", 1}, {"steam_file_delete", 1}, {"steam_file_exists", 1}, {"steam_file_size", 1},
        {"steam_file_share", 1}, {"steam_publish_workshop_file", 4},
        {"steam_is_screenshot_requested", 0}, {"steam_send_screenshot", 3},
        {"steam_is_user_logged_on", 0}, {"steam_get_user_steam_id", 0}, {"steam_current_game_language", 1},
        {"steam_available_languages", 1}, {"steam_activate_overlay_browser", 1}, {"steam_activate_overlay_user", 2},
        {"steam_activate_overlay_store", 1}, {"steam_get_user_persona_name", 1},
        {"steam_set_achievement", 1}, {"steam_get_achievement", 1}, {"steam_clear_achievement", 1},
        {"steam_set_stat_int", 2}, {"steam_set_stat_float", 2}, {"steam_set_stat_avg_rate", 3},
        {"steam_get_stat_int", 1}, {"steam_get_stat_float", 1}, {"steam_get_stat_avg_rate", 1},
        {"steam_reset_all_stats", 0}, {"steam_reset_all_stats_achievements", 0}, {"steam_stats_ready", 0},
        {"steam_create_leaderboard", 3}, {"steam_upload_score", 2}, {"steam_download_scores_around_user", 3},
        {"steam_download_scores", 3}, {"steam_download_friends_scores", 1}, {"steam_upload_score_buffer", 3},
        {"steam_upload_score_ext", 3}, {"steam_upload_score_buffer_ext", 4},
        {"steam_get_app_id", 0}, {"steam_get_user_account_id", 0},
        {"steam_ugc_download", 2}, {"steam_ugc_create_item", 2}, {"steam_ugc_start_item_update", 2},
        {"steam_ugc_set_item_title", 2}, {"steam_ugc_set_item_description", 2}, {"steam_ugc_set_item_visibility", 2},
        {"steam_ugc_set_item_tags", 2}, {"steam_ugc_set_item_content", 2}, {"steam_ugc_set_item_preview", 2},
        {"steam_ugc_submit_item_update", 2}, {"steam_ugc_get_item_update_progress", 2},
        {"steam_ugc_subscribe_item", 1}, {"steam_ugc_unsubscribe_item", 1}, {"steam_ugc_num_subscribed_items", 0},
        {"steam_ugc_get_subscribed_items", 1}, {"steam_ugc_get_item_install_info", 2},
        {"steam_ugc_get_item_update_info", 2}, {"steam_ugc_request_item_details", 2},
        {"steam_ugc_create_query_user", 4}, {"steam_ugc_create_query_user_ex", 7}, {"steam_ugc_create_query_all", 3},
        {"steam_ugc_create_query_all_ex", 5}, {"steam_ugc_query_set_cloud_filename_filter", 2},
        {"steam_ugc_query_set_match_any_tag", 2}, {"steam_ugc_query_set_search_text", 2},
        {"steam_ugc_query_set_ranked_by_trend_days", 2}, {"steam_ugc_query_add_required_tag", 2},
        {"steam_ugc_query_add_excluded_tag", 2}, {"steam_ugc_query_set_return_long_description", 2},
        {"steam_ugc_query_set_return_total_only", 2}, {"steam_ugc_query_set_allow_cached_response", 2},
        {"steam_ugc_send_query", 1},
    };
    // Read back by index, which keeps registration order. A missing, extra or moved name shifts
    // the entries after it and fails the comparison.
    std::vector<Registered> all;
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = 0;
        if (Code_GetFunctionEntry(i, name, handler, argc)) all.push_back({name, argc});
    }
    // Guards the list above: an entry dropped from both the list and the registration would still
    // compare equal, but not give 82.
    EXPECT_EQ(expected.size(), 82u);
    EXPECT_EQ(all, expected);
    // Confirms the condition the test depends on, that the names were registered while Steam was
    // off.
    EXPECT_FALSE(Steam_IsInitialised());
}

// The interpreter does not hold calls to the registered count: a call with no arguments reads
// none, whether or not Steam runs.
TEST_F(SteamFamily, NoBuiltinReadsArgumentsItWasNotGiven) {
    // Must exist before the calls, since it collects the script errors they raise.
    ScriptErrorCatcher catcher;
    Builtin_CallEveryWithNoArguments();
    // No report at all is accepted here, unlike the miscellaneous family, where external_define
    // complains about its missing arguments.
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
}

}  // namespace
