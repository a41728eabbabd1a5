// The steam_ family: Steam is started first, then the names are registered whether it started
// or not. While Steam is off every name gives its fixed answer without calling anything.
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/SteamBuiltins.h"
#include "Files/Variable/RValueString.h"

namespace {

// What a name answers while Steam is off (also when it is called with fewer arguments than it
// reads, or when the interface it needs is missing).
enum class SteamOff {
    MinusOne,
    Zero,
    EmptyText,
    Int64MinusOne,
    Untouched,  // the result stays as the interpreter left it
};

void SetOffResult(RValue* result, SteamOff off) {
    switch (off) {
        case SteamOff::MinusOne: RValue_SetReal(result, -1.0); break;
        case SteamOff::Zero: RValue_SetReal(result, 0.0); break;
        case SteamOff::EmptyText: RValue_SetString(result, ""); break;
        case SteamOff::Int64MinusOne: Steam_SetInt64Result(result, UINT64_MAX); break;
        case SteamOff::Untouched: break;
    }
}

// Every handler but steam_activate_overlay's runs through this: the off answer first, then the
// handler only while Steam runs and the arguments it reads are there.
template <TRoutine Handler, int32_t Reads, SteamOff Off>
void SteamBuiltin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    SetOffResult(result, Off);
    if (!Steam_IsInitialised() || argc < Reads || (Reads > 0 && args == nullptr)) return;
    Handler(result, self, other, argc, args);
}

// A row: name, handler, registered argument count, arguments the handler reads, off answer.
#define STEAM_ROW(name, handler, argc, reads, off) {name, SteamBuiltin<handler, reads, SteamOff::off>, argc}

// In registration order.
constexpr BuiltinRow kSteamBuiltins[] = {
    {"steam_activate_overlay", F_SteamActivateOverlay, 1},  // reads its argument before the Steam test
    STEAM_ROW("steam_is_overlay_enabled", F_SteamIsOverlayEnabled, 0, 0, MinusOne),
    STEAM_ROW("steam_is_overlay_activated", F_SteamIsOverlayActivated, 0, 0, MinusOne),
    STEAM_ROW("steam_get_persona_name", F_SteamGetPersonaName, 0, 0, EmptyText),
    STEAM_ROW("steam_initialised", F_SteamInitialised, 0, 0, Zero),

    STEAM_ROW("steam_is_cloud_enabled_for_app", F_SteamIsCloudEnabledForApp, 0, 0, MinusOne),
    STEAM_ROW("steam_is_cloud_enabled_for_account", F_SteamIsCloudEnabledForAccount, 0, 0, MinusOne),
    STEAM_ROW("steam_file_persisted", F_SteamFilePersisted, 1, 1, MinusOne),
    STEAM_ROW("steam_get_quota_total", F_SteamGetQuotaTotal, 0, 0, MinusOne),
    STEAM_ROW("steam_get_quota_free", F_SteamGetQuotaFree, 0, 0, MinusOne),
    STEAM_ROW("steam_file_write", F_SteamFileWrite, 3, 3, MinusOne),
    STEAM_ROW("steam_file_write_file", F_SteamFileWriteFile, 2, 2, MinusOne),
    STEAM_ROW("steam_file_read", F_SteamFileRead, 1, 1, EmptyText),
    STEAM_ROW("steam_file_delete", F_SteamFileDelete, 1, 1, MinusOne),
    STEAM_ROW("steam_file_exists", F_SteamFileExists, 1, 1, MinusOne),
    STEAM_ROW("steam_file_size", F_SteamFileSize, 1, 1, MinusOne),
    STEAM_ROW("steam_file_share", F_SteamFileShare, 1, 1, MinusOne),
    STEAM_ROW("steam_publish_workshop_file", F_SteamPublishWorkshopFile, 4, 4, MinusOne),

    STEAM_ROW("steam_is_screenshot_requested", F_SteamIsScreenshotRequested, 0, 0, MinusOne),
    STEAM_ROW("steam_send_screenshot", F_SteamSendScreenshot, 3, 3, MinusOne),

    STEAM_ROW("steam_is_user_logged_on", F_SteamIsUserLoggedOn, 0, 0, MinusOne),
    STEAM_ROW("steam_get_user_steam_id", F_SteamGetUserSteamId, 0, 0, Int64MinusOne),
    STEAM_ROW("steam_current_game_language", F_SteamCurrentGameLanguage, 1, 0, EmptyText),  // argument not read
    STEAM_ROW("steam_available_languages", F_SteamAvailableLanguages, 1, 0, EmptyText),      // argument not read
    STEAM_ROW("steam_activate_overlay_browser", F_SteamActivateOverlayBrowser, 1, 1, Zero),
    STEAM_ROW("steam_activate_overlay_user", F_SteamActivateOverlayUser, 2, 2, Zero),
    STEAM_ROW("steam_activate_overlay_store", F_SteamActivateOverlayStore, 1, 1, Zero),
    STEAM_ROW("steam_get_user_persona_name", F_SteamGetUserPersonaName, 1, 1, Zero),

    STEAM_ROW("steam_set_achievement", F_SteamSetAchievement, 1, 1, MinusOne),
    STEAM_ROW("steam_get_achievement", F_SteamGetAchievement, 1, 1, MinusOne),
    STEAM_ROW("steam_clear_achievement", F_SteamClearAchievement, 1, 1, MinusOne),
    STEAM_ROW("steam_set_stat_int", F_SteamSetStatInt, 2, 2, MinusOne),
    STEAM_ROW("steam_set_stat_float", F_SteamSetStatFloat, 2, 2, MinusOne),
    STEAM_ROW("steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3, 3, MinusOne),
    STEAM_ROW("steam_get_stat_int", F_SteamGetStatInt, 1, 1, MinusOne),
    STEAM_ROW("steam_get_stat_float", F_SteamGetStatFloat, 1, 1, MinusOne),
    STEAM_ROW("steam_get_stat_avg_rate", F_SteamGetStatAvgRate, 1, 1, MinusOne),
    STEAM_ROW("steam_reset_all_stats", F_SteamResetAllStats, 0, 0, Untouched),
    STEAM_ROW("steam_reset_all_stats_achievements", F_SteamResetAllStatsAchievements, 0, 0, Untouched),
    STEAM_ROW("steam_stats_ready", F_SteamStatsReady, 0, 0, MinusOne),

    STEAM_ROW("steam_create_leaderboard", F_SteamCreateLeaderboard, 3, 3, MinusOne),
    STEAM_ROW("steam_upload_score", F_SteamUploadScore, 2, 2, MinusOne),
    STEAM_ROW("steam_download_scores_around_user", F_SteamDownloadScoresAroundUser, 3, 3, MinusOne),
    STEAM_ROW("steam_download_scores", F_SteamDownloadScores, 3, 3, MinusOne),
    STEAM_ROW("steam_download_friends_scores", F_SteamDownloadFriendsScores, 1, 1, MinusOne),
    STEAM_ROW("steam_upload_score_buffer", F_SteamUploadScoreBuffer, 3, 3, MinusOne),
    STEAM_ROW("steam_upload_score_ext", F_SteamUploadScoreExt, 3, 3, MinusOne),
    STEAM_ROW("steam_upload_score_buffer_ext", F_SteamUploadScoreBufferExt, 4, 4, MinusOne),

    STEAM_ROW("steam_get_app_id", F_SteamGetAppId, 0, 0, MinusOne),
    STEAM_ROW("steam_get_user_account_id", F_SteamGetUserAccountId, 0, 0, MinusOne),

    STEAM_ROW("steam_ugc_download", F_SteamUGCDownload, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_create_item", F_SteamUGCCreateItem, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_start_item_update", F_SteamUGCStartItemUpdate, 2, 2, Untouched),
    STEAM_ROW("steam_ugc_set_item_title", F_SteamUGCSetItemTitle, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_set_item_description", F_SteamUGCSetItemDescription, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_set_item_visibility", F_SteamUGCSetItemVisibility, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_set_item_tags", F_SteamUGCSetItemTags, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_set_item_content", F_SteamUGCSetItemContent, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_set_item_preview", F_SteamUGCSetItemPreview, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_submit_item_update", F_SteamUGCSubmitItemUpdate, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_get_item_update_progress", F_SteamUGCGetItemUpdateProgress, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_subscribe_item", F_SteamUGCSubscribeItem, 1, 1, MinusOne),
    STEAM_ROW("steam_ugc_unsubscribe_item", F_SteamUGCUnsubscribeItem, 1, 1, MinusOne),
    STEAM_ROW("steam_ugc_num_subscribed_items", F_SteamUGCNumSubscribedItems, 0, 0, MinusOne),
    STEAM_ROW("steam_ugc_get_subscribed_items", F_SteamUGCGetSubscribedItems, 1, 1, MinusOne),
    STEAM_ROW("steam_ugc_get_item_install_info", F_SteamUGCGetItemInstallInfo, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_get_item_update_info", F_SteamUGCGetItemUpdateInfo, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_request_item_details", F_SteamUGCRequestItemDetails, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_create_query_user", F_SteamUGCCreateQueryUser, 4, 4, Int64MinusOne),
    STEAM_ROW("steam_ugc_create_query_user_ex", F_SteamUGCCreateQueryUserEx, 7, 7, Int64MinusOne),
    STEAM_ROW("steam_ugc_create_query_all", F_SteamUGCCreateQueryAll, 3, 3, Int64MinusOne),
    STEAM_ROW("steam_ugc_create_query_all_ex", F_SteamUGCCreateQueryAllEx, 5, 5, Int64MinusOne),
    STEAM_ROW("steam_ugc_query_set_cloud_filename_filter", F_SteamUGCQuerySetCloudFilenameFilter, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_set_match_any_tag", F_SteamUGCQuerySetMatchAnyTag, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_set_search_text", F_SteamUGCQuerySetSearchText, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_set_ranked_by_trend_days", F_SteamUGCQuerySetRankedByTrendDays, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_add_required_tag", F_SteamUGCQueryAddRequiredTag, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_add_excluded_tag", F_SteamUGCQueryAddExcludedTag, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_set_return_long_description", F_SteamUGCQuerySetReturnLongDescription, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_set_return_total_only", F_SteamUGCQuerySetReturnTotalOnly, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_set_allow_cached_response", F_SteamUGCQuerySetAllowCachedResponse, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_send_query", F_SteamUGCSendQuery, 1, 1, MinusOne),
};

#undef STEAM_ROW

}  // namespace

void Steam_SetInt64Result(RValue* result, uint64_t value) {
    RValue_Release(result);
    result->v64 = static_cast<int64_t>(value);
    result->flags = 0;
    result->kind = VALUE_INT64;
}

void InitSteamFunctions() {
    Steam_Init();
    Code_AddFunctions(kSteamBuiltins);
}
