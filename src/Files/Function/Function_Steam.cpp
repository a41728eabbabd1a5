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
    // A real -1, the answer of most rows. Rows that return an id use it too, such as
    // steam_upload_score, so a script can test for a negative number there without knowing whether
    // Steam was off or the call was short of arguments.
    MinusOne,
    // A real 0, which reads as false. It serves steam_initialised and the browser, user and store
    // overlay calls, whose signatures give a bool, and also steam_get_user_persona_name, whose
    // signature gives an id.
    Zero,
    // Used by the rows whose signature gives a string, such as steam_file_read, so a script can go
    // on treating the result as text.
    EmptyText,
    // The same number as MinusOne but stored as a 64-bit integer. It is for
    // steam_get_user_steam_id and the four steam_ugc_create_query_ calls, so their result has that
    // kind even while Steam is off.
    Int64MinusOne,
    // Used by the two steam_reset_all_stats calls, which have no result in their signature, and by
    // steam_ugc_start_item_update. For these rows the wrapper writes nothing before the handler
    // runs.
    Untouched,  // the result stays as the interpreter left it
};

// Turns a row's off answer into a value in result. The answer is a template argument of
// SteamBuiltin, so it is fixed per row when the table is built. Every enumerator has its own case
// and there is no default, so a new one needs a case here or it would act like Untouched.
void SetOffResult(RValue* result, SteamOff off) {
    switch (off) {
        case SteamOff::MinusOne: RValue_SetReal(result, -1.0); break;
        case SteamOff::Zero: RValue_SetReal(result, 0.0); break;
        case SteamOff::EmptyText: RValue_SetString(result, ""); break;
        // All 64 bits set become -1 once Steam_SetInt64Result casts them to a signed number.
        case SteamOff::Int64MinusOne: Steam_SetInt64Result(result, UINT64_MAX); break;
        // Not even a release takes place here, so whatever the caller put in result is still there
        // afterwards.
        case SteamOff::Untouched: break;
    }
}

// Every handler but steam_activate_overlay's runs through this: the off answer first, then the
// handler only while Steam runs and the arguments it reads are there.
template <TRoutine Handler, int32_t Reads, SteamOff Off>
void SteamBuiltin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    // Written before any test, so each early return below already has its answer. A handler that
    // returns without setting a result leaves this answer standing as well; one that succeeds
    // overwrites it.
    SetOffResult(result, Off);
    // Reads may be lower than the registered argument count. steam_current_game_language registers
    // one argument but reads none, so it runs even when args is null. steam_file_write reads
    // three, so a call with two stops here and answers -1. The state of Steam is asked on each
    // call, not remembered from registration.
    if (!Steam_IsInitialised() || argc < Reads || (Reads > 0 && args == nullptr)) return;
    // From here the handler may rely on Steam running and on the first Reads arguments being
    // present. Raising the number of arguments a handler uses therefore means raising Reads in its
    // row too, or it could index past the end of args. steam_activate_overlay has no such
    // guarantee, because its row names the handler directly.
    Handler(result, self, other, argc, args);
}

// A row: name, signature, handler, registered argument count, arguments the handler reads, off answer.
#define STEAM_ROW(name, signature, handler, argc, reads, off) {name, signature, SteamBuiltin<handler, reads, SteamOff::off>, argc}

// In registration order.
constexpr BuiltinRow kSteamBuiltins[] = {
    {"steam_activate_overlay", "dialog index I -> real", F_SteamActivateOverlay, 1},  // reads its argument before the Steam test
    STEAM_ROW("steam_is_overlay_enabled", "-> real", F_SteamIsOverlayEnabled, 0, 0, MinusOne),
    STEAM_ROW("steam_is_overlay_activated", "-> real", F_SteamIsOverlayActivated, 0, 0, MinusOne),
    STEAM_ROW("steam_get_persona_name", "-> string", F_SteamGetPersonaName, 0, 0, EmptyText),
    STEAM_ROW("steam_initialised", "-> bool", F_SteamInitialised, 0, 0, Zero),

    STEAM_ROW("steam_is_cloud_enabled_for_app", "-> real", F_SteamIsCloudEnabledForApp, 0, 0, MinusOne),
    STEAM_ROW("steam_is_cloud_enabled_for_account", "-> real", F_SteamIsCloudEnabledForAccount, 0, 0, MinusOne),
    STEAM_ROW("steam_file_persisted", "cloud name S -> real", F_SteamFilePersisted, 1, 1, MinusOne),
    STEAM_ROW("steam_get_quota_total", "-> real", F_SteamGetQuotaTotal, 0, 0, MinusOne),
    STEAM_ROW("steam_get_quota_free", "-> real", F_SteamGetQuotaFree, 0, 0, MinusOne),
    STEAM_ROW("steam_file_write", "cloud name S, data text S, length I -> real", F_SteamFileWrite, 3, 3, MinusOne),
    STEAM_ROW("steam_file_write_file", "cloud name S, local file name S -> real", F_SteamFileWriteFile, 2, 2, MinusOne),
    STEAM_ROW("steam_file_read", "cloud name S -> string", F_SteamFileRead, 1, 1, EmptyText),
    STEAM_ROW("steam_file_delete", "cloud name S -> real", F_SteamFileDelete, 1, 1, MinusOne),
    STEAM_ROW("steam_file_exists", "cloud name S -> real", F_SteamFileExists, 1, 1, MinusOne),
    STEAM_ROW("steam_file_size", "cloud name S -> real", F_SteamFileSize, 1, 1, MinusOne),
    STEAM_ROW("steam_file_share", "cloud name S -> real", F_SteamFileShare, 1, 1, MinusOne),
    STEAM_ROW("steam_publish_workshop_file", "cloud file name S, cloud preview name S, title S, description S -> real", F_SteamPublishWorkshopFile, 4, 4, MinusOne),

    STEAM_ROW("steam_is_screenshot_requested", "-> real", F_SteamIsScreenshotRequested, 0, 0, MinusOne),
    STEAM_ROW("steam_send_screenshot", "file name S, width I, height I -> id", F_SteamSendScreenshot, 3, 3, MinusOne),

    STEAM_ROW("steam_is_user_logged_on", "-> real", F_SteamIsUserLoggedOn, 0, 0, MinusOne),
    STEAM_ROW("steam_get_user_steam_id", "-> id", F_SteamGetUserSteamId, 0, 0, Int64MinusOne),
    STEAM_ROW("steam_current_game_language", "ignored V -> string", F_SteamCurrentGameLanguage, 1, 0, EmptyText),  // argument not read
    STEAM_ROW("steam_available_languages", "ignored V -> string", F_SteamAvailableLanguages, 1, 0, EmptyText),      // argument not read
    STEAM_ROW("steam_activate_overlay_browser", "address text S -> bool", F_SteamActivateOverlayBrowser, 1, 1, Zero),
    STEAM_ROW("steam_activate_overlay_user", "dialog text S, 64-bit user id I -> bool", F_SteamActivateOverlayUser, 2, 2, Zero),
    STEAM_ROW("steam_activate_overlay_store", "application id I -> bool", F_SteamActivateOverlayStore, 1, 1, Zero),
    STEAM_ROW("steam_get_user_persona_name", "64-bit user id I -> id", F_SteamGetUserPersonaName, 1, 1, Zero),

    STEAM_ROW("steam_set_achievement", "name S -> real", F_SteamSetAchievement, 1, 1, MinusOne),
    STEAM_ROW("steam_get_achievement", "name S -> real", F_SteamGetAchievement, 1, 1, MinusOne),
    STEAM_ROW("steam_clear_achievement", "name S -> real", F_SteamClearAchievement, 1, 1, MinusOne),
    STEAM_ROW("steam_set_stat_int", "name S, value I -> real", F_SteamSetStatInt, 2, 2, MinusOne),
    STEAM_ROW("steam_set_stat_float", "name S, value F -> real", F_SteamSetStatFloat, 2, 2, MinusOne),
    STEAM_ROW("steam_set_stat_avg_rate", "name S, count F, duration F -> real", F_SteamSetStatAvgRate, 3, 3, MinusOne),
    STEAM_ROW("steam_get_stat_int", "name S -> real", F_SteamGetStatInt, 1, 1, MinusOne),
    STEAM_ROW("steam_get_stat_float", "name S -> real", F_SteamGetStatFloat, 1, 1, MinusOne),
    STEAM_ROW("steam_get_stat_avg_rate", "name S -> real", F_SteamGetStatAvgRate, 1, 1, MinusOne),
    STEAM_ROW("steam_reset_all_stats", "", F_SteamResetAllStats, 0, 0, Untouched),
    STEAM_ROW("steam_reset_all_stats_achievements", "", F_SteamResetAllStatsAchievements, 0, 0, Untouched),
    STEAM_ROW("steam_stats_ready", "-> real", F_SteamStatsReady, 0, 0, MinusOne),

    STEAM_ROW("steam_create_leaderboard", "name S, sort method I, display type I -> real", F_SteamCreateLeaderboard, 3, 3, MinusOne),
    STEAM_ROW("steam_upload_score", "name S, score I -> id", F_SteamUploadScore, 2, 2, MinusOne),
    STEAM_ROW("steam_download_scores_around_user", "name S, range start I, range end I -> id", F_SteamDownloadScoresAroundUser, 3, 3, MinusOne),
    STEAM_ROW("steam_download_scores", "name S, range start I, range end I -> id", F_SteamDownloadScores, 3, 3, MinusOne),
    STEAM_ROW("steam_download_friends_scores", "name S -> id", F_SteamDownloadFriendsScores, 1, 1, MinusOne),
    STEAM_ROW("steam_upload_score_buffer", "name S, score I, buffer index I -> id", F_SteamUploadScoreBuffer, 3, 3, MinusOne),
    STEAM_ROW("steam_upload_score_ext", "name S, score I, force update B -> id", F_SteamUploadScoreExt, 3, 3, MinusOne),
    STEAM_ROW("steam_upload_score_buffer_ext", "name S, score I, buffer index I, force update B -> id", F_SteamUploadScoreBufferExt, 4, 4, MinusOne),

    STEAM_ROW("steam_get_app_id", "-> id", F_SteamGetAppId, 0, 0, MinusOne),
    STEAM_ROW("steam_get_user_account_id", "-> id", F_SteamGetUserAccountId, 0, 0, MinusOne),

    STEAM_ROW("steam_ugc_download", "UGC handle I, destination file name S -> id", F_SteamUGCDownload, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_create_item", "consumer application id I, file type I -> id", F_SteamUGCCreateItem, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_start_item_update", "consumer application id I, item id I -> id", F_SteamUGCStartItemUpdate, 2, 2, Untouched),
    STEAM_ROW("steam_ugc_set_item_title", "update handle I, text S -> real", F_SteamUGCSetItemTitle, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_set_item_description", "update handle I, text S -> real", F_SteamUGCSetItemDescription, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_set_item_visibility", "update handle I, visibility I -> real", F_SteamUGCSetItemVisibility, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_set_item_tags", "update handle I, tags A -> real", F_SteamUGCSetItemTags, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_set_item_content", "update handle I, folder name S -> real", F_SteamUGCSetItemContent, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_set_item_preview", "update handle I, file name S -> real", F_SteamUGCSetItemPreview, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_submit_item_update", "update handle I, change note S -> id", F_SteamUGCSubmitItemUpdate, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_get_item_update_progress", "update handle I, ds_map index I -> real", F_SteamUGCGetItemUpdateProgress, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_subscribe_item", "item id I -> id", F_SteamUGCSubscribeItem, 1, 1, MinusOne),
    STEAM_ROW("steam_ugc_unsubscribe_item", "item id I -> id", F_SteamUGCUnsubscribeItem, 1, 1, MinusOne),
    STEAM_ROW("steam_ugc_num_subscribed_items", "-> real", F_SteamUGCNumSubscribedItems, 0, 0, MinusOne),
    STEAM_ROW("steam_ugc_get_subscribed_items", "ds_list index I -> real", F_SteamUGCGetSubscribedItems, 1, 1, MinusOne),
    STEAM_ROW("steam_ugc_get_item_install_info", "item id I, ds_map index I -> real", F_SteamUGCGetItemInstallInfo, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_get_item_update_info", "item id I, ds_map index I -> real", F_SteamUGCGetItemUpdateInfo, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_request_item_details", "item id I, maximum age I -> id", F_SteamUGCRequestItemDetails, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_create_query_user", "list type I, matching type I, sort order I, page I -> id", F_SteamUGCCreateQueryUser, 4, 4, Int64MinusOne),
    STEAM_ROW("steam_ugc_create_query_user_ex", "list type I, matching type I, sort order I, page I, account id I, creator application id I, consumer application id I -> id", F_SteamUGCCreateQueryUserEx, 7, 7, Int64MinusOne),
    STEAM_ROW("steam_ugc_create_query_all", "query type I, matching type I, page I -> id", F_SteamUGCCreateQueryAll, 3, 3, Int64MinusOne),
    STEAM_ROW("steam_ugc_create_query_all_ex", "query type I, matching type I, page I, creator application id I, consumer application id I -> id", F_SteamUGCCreateQueryAllEx, 5, 5, Int64MinusOne),
    STEAM_ROW("steam_ugc_query_set_cloud_filename_filter", "query handle I, text S -> real", F_SteamUGCQuerySetCloudFilenameFilter, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_set_match_any_tag", "query handle I, flag B -> real", F_SteamUGCQuerySetMatchAnyTag, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_set_search_text", "query handle I, text S -> real", F_SteamUGCQuerySetSearchText, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_set_ranked_by_trend_days", "query handle I, days I -> real", F_SteamUGCQuerySetRankedByTrendDays, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_add_required_tag", "query handle I, tag S -> real", F_SteamUGCQueryAddRequiredTag, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_add_excluded_tag", "query handle I, tag S -> real", F_SteamUGCQueryAddExcludedTag, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_set_return_long_description", "query handle I, flag B -> real", F_SteamUGCQuerySetReturnLongDescription, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_set_return_total_only", "query handle I, flag B -> real", F_SteamUGCQuerySetReturnTotalOnly, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_query_set_allow_cached_response", "query handle I, maximum age I -> real", F_SteamUGCQuerySetAllowCachedResponse, 2, 2, MinusOne),
    STEAM_ROW("steam_ugc_send_query", "query handle I -> id", F_SteamUGCSendQuery, 1, 1, MinusOne),
};

#undef STEAM_ROW

}  // namespace

// Gives a script a full 64-bit number, as user ids and query handles need. A real holds whole
// numbers exactly only up to 2 to the power 53, so a larger id stored that way could come back as
// a different one.
void Steam_SetInt64Result(RValue* result, uint64_t value) {
    // The old value has to be let go while kind still tells what it is. Once the fields below are
    // overwritten, a string or array held there could no longer be released.
    RValue_Release(result);
    // The cast keeps the bit pattern: UINT64_MAX is stored as -1, and an id with the top bit set
    // shows as negative. Casting back to uint64_t gives the first value again.
    result->v64 = static_cast<int64_t>(value);
    // Clears flags left from the previous value, which would otherwise be read as belonging to the
    // new number.
    result->flags = 0;
    // The kind must match the field written above, since readers choose the field by it.
    result->kind = VALUE_INT64;
}

// Meant to run at start-up, before scripts call any of the steam_ names.
void InitSteamFunctions() {
    // No outcome is tested here. SteamBuiltin asks Steam_IsInitialised at each call, so a failed
    // start needs no second table or other branch: the same rows simply give their off answers.
    Steam_Init();
    // The table has static storage, so its rows and the texts they point to stay valid for the
    // whole run of the program.
    Code_AddFunctions(kSteamBuiltins);
}
