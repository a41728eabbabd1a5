// Workshop items: creating them, filling and submitting updates, following an update, and
// queries whose results arrive as maps.
#include <cstring>
#include <string>
#include <vector>

#include "Files/Function/Function_DataStructures.h"
#include "Files/IO/FileSystem.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Common.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/SteamBuiltins.h"
#include "Files/Steam/SteamCallbacks.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

// May be null. Each built-in below tests it, directly or through CanQuery, and returns before
// touching the result.
ISteamUGC* UGC() { return g_SteamContext.ugc; }

// Handles are 64-bit and travel through the script as such; passing through a double would lose
// low bits above 2^53. The update built-ins use this too, as both handle types are 64-bit
// integers.
UGCQueryHandle_t HandleArgument(RValue* args) { return static_cast<UGCQueryHandle_t>(ZVGetInt64(args, 0)); }

// Script answers are numbers, so a yes or no from Steam becomes 1 or 0.
void SetFlag(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

// The status is the index into the table, so the names must stay in the order of Steam's status
// values. 3 gives "UploadingContent"; -1 or 6 falls outside the six entries and gives "unknown".
const char* UpdateStatusName(int32_t status) {
    static constexpr const char* kNames[] = {"Invalid", "PreparingConfig", "PreparingContent", "UploadingContent",
                                             "UploadingPreviewFile", "CommittingChanges"};
    return status >= 0 && status < static_cast<int32_t>(sizeof kNames / sizeof kNames[0]) ? kNames[status] : "unknown";
}

// The keys of one item, in this order.
void AddItemDetails(int32_t map, const SteamUGCDetails_t& d) {
    // Fixed-size texts from the library are read no further than their fields.
    const auto text = [](const char* field, size_t size) { return std::string(field, ::strnlen(field, size)); };
    // Item, owner and file ids are 64-bit and go in as integers, since a double would round large
    // ones.
    Steam_AddInt64(map, "published_file_id", d.m_nPublishedFileId);
    DsMap_AddIntViaHandler(map, "result", d.m_eResult);
    DsMap_AddIntViaHandler(map, "file_type", d.m_eFileType);
    DsMap_AddRealViaHandler(map, "creator_app_id", d.m_nCreatorAppID);
    DsMap_AddRealViaHandler(map, "consumer_app_id", d.m_nConsumerAppID);
    // The temporary string lives until the end of the full statement, so the pointer from c_str
    // stays valid throughout the call.
    DsMap_AddStringViaHandler(map, "title", text(d.m_rgchTitle, sizeof d.m_rgchTitle).c_str());
    DsMap_AddStringViaHandler(map, "description", text(d.m_rgchDescription, sizeof d.m_rgchDescription).c_str());
    Steam_AddInt64(map, "steam_id_owner", d.m_ulSteamIDOwner);
    // The three times are Steam's 32-bit counts of seconds since 1970, which a double holds
    // exactly.
    DsMap_AddRealViaHandler(map, "time_created", d.m_rtimeCreated);
    DsMap_AddRealViaHandler(map, "time_updated", d.m_rtimeUpdated);
    DsMap_AddRealViaHandler(map, "time_added_to_user_list", d.m_rtimeAddedToUserList);
    DsMap_AddIntViaHandler(map, "visibility", d.m_eVisibility);
    DsMap_AddIntViaHandler(map, "banned", d.m_bBanned != 0 ? 1 : 0);
    DsMap_AddIntViaHandler(map, "accepted_for_use", d.m_bAcceptedForUse != 0 ? 1 : 0);
    DsMap_AddIntViaHandler(map, "tags_truncated", d.m_bTagsTruncated != 0 ? 1 : 0);
    // All tags arrive as one comma-separated text; tags_truncated above tells whether Steam had to
    // cut it.
    DsMap_AddStringViaHandler(map, "tags", text(d.m_rgchTags, sizeof d.m_rgchTags).c_str());
    Steam_AddInt64(map, "handle_file", d.m_hFile);
    Steam_AddInt64(map, "handle_preview_file", d.m_hPreviewFile);
    DsMap_AddStringViaHandler(map, "filename", text(d.m_pchFileName, sizeof d.m_pchFileName).c_str());
    DsMap_AddIntViaHandler(map, "file_size", d.m_nFileSize);
    DsMap_AddIntViaHandler(map, "preview_file_size", d.m_nPreviewFileSize);
    DsMap_AddStringViaHandler(map, "url", text(d.m_rgchURL, sizeof d.m_rgchURL).c_str());
    // These counts are unsigned 32-bit values. As reals they keep their value even above
    // 2147483647, where a signed integer would turn negative.
    DsMap_AddRealViaHandler(map, "votes_up", d.m_unVotesUp);
    DsMap_AddRealViaHandler(map, "votes_down", d.m_unVotesDown);
    DsMap_AddRealViaHandler(map, "score", d.m_flScore);
    DsMap_AddRealViaHandler(map, "num_children", d.m_unNumChildren);
    // The account id is the low 32 bits of the 64-bit Steam id: 76561197960265729 gives 1.
    DsMap_AddRealViaHandler(map, "account_id_owner", static_cast<uint32_t>(d.m_ulSteamIDOwner));
}

// A holder that keeps the request id and posts one event when its answer arrives.
template <class Param, void (*Post)(int32_t requestId, Param* param, bool ioFailure)>
class CUGCRequestHandler final : public SteamRequestHolder {
public:
    // Binds to a call that has already been made. From then on the holder waits by itself and ends
    // its own life in OnAnswer.
    CUGCRequestHandler(int32_t requestId, SteamAPICall_t call) : m_requestId(requestId) {
        m_call.Set(call, this, &CUGCRequestHandler::OnAnswer);
    }

private:
    // Post is a template argument, so each request type gets its own class with its poster built
    // in. Destroy comes last because the poster needs the request id held here.
    void OnAnswer(Param* param, bool ioFailure) {
        Post(m_requestId, param, ioFailure);
        Destroy();
    }

    int32_t m_requestId;
    CCallResult<CUGCRequestHandler, Param> m_call;
};

// Gives every event the same rule: an I/O failure is reported as 0, whatever code the answer
// holds. Steam's success code is 1, so the two cannot be confused.
int32_t ResultOf(int32_t code, bool ioFailure) { return ioFailure ? 0 : code; }

// Reports the new item's id, which the script needs for F_SteamUGCStartItemUpdate, and whether the
// user still has to accept the Workshop agreement.
void PostCreated(int32_t requestId, CreateItemResult_t* param, bool ioFailure) {
    const int32_t map = DsMap_CreateFromPairs(
        4, "event_type", 0.0, "ugc_create_item", "id", static_cast<double>(requestId), kSteamNoText, "result",
        static_cast<double>(ResultOf(param->m_eResult, ioFailure)), kSteamNoText, "legal_agreement_required",
        param->m_bUserNeedsToAcceptWorkshopLegalAgreement != 0 ? 1.0 : 0.0, kSteamNoText);
    Steam_AddInt64(map, "published_file_id", param->m_nPublishedFileId);
    Steam_PostEvent(map);
}

// This event carries no item id; the script matches it by the request id that
// F_SteamUGCSubmitItemUpdate returned.
void PostSubmitted(int32_t requestId, SubmitItemUpdateResult_t* param, bool ioFailure) {
    Steam_PostEvent(DsMap_CreateFromPairs(
        4, "event_type", 0.0, "ugc_update_item", "id", static_cast<double>(requestId), kSteamNoText, "result",
        static_cast<double>(ResultOf(param->m_eResult, ioFailure)), kSteamNoText, "legal_agreement_required",
        param->m_bUserNeedsToAcceptWorkshopLegalAgreement != 0 ? 1.0 : 0.0, kSteamNoText));
}

// The query is released at Steam whatever the answer was.
void PostQueried(int32_t requestId, SteamUGCQueryCompleted_t* param, bool ioFailure) {
    const int32_t resultCode = ResultOf(param->m_eResult, ioFailure);
    // The leading 5 counts the entries that follow, each a key, a number and a text. It has to
    // change together with them.
    const int32_t map = DsMap_CreateFromPairs(
        5, "id", static_cast<double>(requestId), kSteamNoText, "event_type", 0.0, "ugc_query", "result",
        static_cast<double>(resultCode),
        kSteamNoText, "num_results", static_cast<double>(param->m_unNumResultsReturned), kSteamNoText, "total_matching",
        static_cast<double>(param->m_unTotalMatchingResults), kSteamNoText);
    Steam_AddInt64(map, "ugc_query_handle", param->m_handle);
    DsMap_AddIntViaHandler(map, "cached_data", param->m_bCachedData != 0 ? 1 : 0);
    // The results_list key exists only for a successful answer with at least one result, so a
    // script has to check for it before reading the list.
    if (resultCode == k_EResultOK && param->m_unNumResultsReturned > 0 && UGC() != nullptr) {
        const int32_t list = DsList_Create();
        // The list is attached while still empty. The map refers to it by index, so the items
        // added below still appear under this key.
        DsMap_AddListViaHandler(map, "results_list", list);
        for (uint32_t i = 0; i < param->m_unNumResultsReturned; ++i) {
            // Declared inside the loop so that each item starts from zeroed details and takes
            // nothing from the one before.
            SteamUGCDetails_t details{};
            // A result that cannot be read is left out, so the list may be shorter than
            // num_results: 50 returned with one unreadable gives 49 maps.
            if (!UGC()->GetQueryUGCResult(param->m_handle, i, &details)) continue;
            const int32_t item = DsMap_Create();
            AddItemDetails(item, details);
            DsList_AddMapIndex(list, item);
        }
    }
    // Must follow the loop, because GetQueryUGCResult reads through this handle. When the script
    // sees ugc_query_handle the query is already released, so the value only identifies it.
    if (UGC() != nullptr) UGC()->ReleaseQueryUGCRequest(param->m_handle);
    Steam_PostEvent(map);
}

// Answers a request for a single item. The details come inside the answer itself, so there is no
// list to build and no query to release.
void PostDetails(int32_t requestId, SteamUGCRequestUGCDetailsResult_t* param, bool ioFailure) {
    const int32_t resultCode = ResultOf(param->m_details.m_eResult, ioFailure);
    const int32_t map = DsMap_CreateFromPairs(
        4, "id", static_cast<double>(requestId), kSteamNoText, "event_type", 0.0, "ugc_item_details", "result",
        static_cast<double>(resultCode), kSteamNoText, "cached_data", param->m_bCachedData != 0 ? 1.0 : 0.0, kSteamNoText);
    // The item's keys go straight into the event map, and only on success. AddItemDetails writes
    // the result key again, with the same success value.
    if (resultCode == k_EResultOK) AddItemDetails(map, param->m_details);
    Steam_PostEvent(map);
}

using CCreateItemResultHandler = CUGCRequestHandler<CreateItemResult_t, PostCreated>;
using CSubmitItemUpdateResultHandler = CUGCRequestHandler<SubmitItemUpdateResult_t, PostSubmitted>;
using CQueryUGCResultHandler = CUGCRequestHandler<SteamUGCQueryCompleted_t, PostQueried>;
using CRequestUGCDetailsResultHandler = CUGCRequestHandler<SteamUGCRequestUGCDetailsResult_t, PostDetails>;

// A request built-in: the id first, then the call, then the holder bound to it.
template <class Holder, class Call>
void Request(RValue* result, Call&& call) {
    // The Steam call is passed in as a function so that it runs only after the id is taken. The
    // script gets that id at once, and the event that answers later carries the same one under
    // "id".
    const int32_t id = Steam_TakeRequestId();
    SteamRequestHolder::Make<Holder>(id, call());
    RValue_SetReal(result, id);
}

// The query-creating built-ins need the user and utils interfaces besides the Workshop one.
bool CanQuery() { return UGC() != nullptr && g_SteamContext.user != nullptr && g_SteamContext.utils != nullptr; }

}  // namespace

BUILTIN(F_SteamUGCCreateItem) {
    if (UGC() == nullptr) return;
    const auto app = static_cast<AppId_t>(ZVGetInt32(args, 0));
    const int32_t fileType = ZVGetInt32(args, 1);
    // Capturing by reference is fine here because Request runs the function before it returns and
    // does not keep it.
    Request<CCreateItemResultHandler>(result, [&] { return UGC()->CreateItem(app, fileType); });
}

BUILTIN(F_SteamUGCStartItemUpdate) {
    if (UGC() == nullptr) return;
    const auto app = static_cast<AppId_t>(ZVGetInt32(args, 0));
    const auto item = static_cast<PublishedFileId_t>(ZVGetInt64(args, 1));
    // The handle comes back directly, with no event. An update is started here, filled with the
    // SetItem built-ins using this handle, and sent by F_SteamUGCSubmitItemUpdate.
    Steam_SetInt64Result(result, UGC()->StartItemUpdate(app, item));
}

BUILTIN(F_SteamUGCSetItemTitle) {
    if (UGC() == nullptr) return;
    const UGCUpdateHandle_t update = HandleArgument(args);
    // Steam only records the value against the update handle; nothing is published until the
    // update is submitted. A result of 0 means Steam did not accept it.
    SetFlag(result, UGC()->SetItemTitle(update, Steam_Text(ZVGetString(args, 1))));
}

BUILTIN(F_SteamUGCSetItemDescription) {
    if (UGC() == nullptr) return;
    const UGCUpdateHandle_t update = HandleArgument(args);
    SetFlag(result, UGC()->SetItemDescription(update, Steam_Text(ZVGetString(args, 1))));
}

BUILTIN(F_SteamUGCSetItemVisibility) {
    if (UGC() == nullptr) return;
    const UGCUpdateHandle_t update = HandleArgument(args);
    // The number is handed to Steam unchanged, with no range check here; Steam's answer decides
    // the result.
    SetFlag(result, UGC()->SetItemVisibility(update, ZVGetInt32(args, 1)));
}

// The strings of the array's first row, in order; other elements are skipped. A second argument
// that is no array, or holds no strings, gives 0 and calls nothing.
BUILTIN(F_SteamUGCSetItemTags) {
    if (UGC() == nullptr) return;
    const UGCUpdateHandle_t update = HandleArgument(args);
    // Set first, so that each early return below leaves 0.
    RValue_SetReal(result, 0.0);
    // Read directly from the arguments because an array has to be examined by kind and rows, not
    // converted to a number or text.
    const RValue& tags = args[1];
    if (tags.Kind() != VALUE_ARRAY || tags.arr == nullptr || tags.arr->rowCount < 1 || tags.arr->rows == nullptr) return;
    const RValueArrayRow& row = tags.arr->rows[0];
    // Holds pointers, not copies, so the array's strings have to stay alive until SetItemTags has
    // returned.
    std::vector<const char*> texts;
    // A row of "rpg", 7 and "coop" yields two tags, in that order.
    for (int32_t i = 0; i < row.length; ++i)
        if (row.items[i].Kind() == VALUE_STRING) texts.push_back(Steam_Text(RValue_GetStringText(&row.items[i])));
    if (texts.empty()) return;
    const SteamParamStringArray_t list{texts.data(), static_cast<int32_t>(texts.size())};
    SetFlag(result, UGC()->SetItemTags(update, &list));
}

// The save area's folder of that name first, else the game folder's.
BUILTIN(F_SteamUGCSetItemContent) {
    if (UGC() == nullptr) return;
    const UGCUpdateHandle_t update = HandleArgument(args);
    const char* name = Steam_Text(ZVGetString(args, 1));
    RValue_SetReal(result, 0.0);
    // An empty path means the name did not resolve, so both lookups test for it before asking
    // whether the folder exists.
    std::string path = LoadSave_ResolveSavePath(name);
    if (path.empty() || !File_DirectoryExists(path.c_str())) {
        // Reached when the save area has no such folder, which lets content shipped with the game
        // be published without copying it first.
        path = LoadSave_ResolveBundlePath(name);
        if (path.empty() || !File_DirectoryExists(path.c_str())) {
            OutputConsole->Output("ERROR:failed to find content directory %s\n", name);
            return;
        }
    }
    OutputConsole->Output("Found content directory: %s\n", path.c_str());
    // Success means only that Steam took the path for this update. The files are uploaded after
    // the submit, so the folder must still be there then.
    const bool accepted = UGC()->SetItemContent(update, path.c_str());
    OutputConsole->Output("SetItemContent result=%d\n", accepted ? 1 : 0);
    SetFlag(result, accepted);
}

BUILTIN(F_SteamUGCSetItemPreview) {
    if (UGC() == nullptr) return;
    const UGCUpdateHandle_t update = HandleArgument(args);
    const char* name = Steam_Text(ZVGetString(args, 1));
    RValue_SetReal(result, 0.0);
    // The preview is a single file, so the general file lookup is enough; it gives an empty path
    // when nothing is found. Content needs the two-step folder search instead.
    const std::string path = LoadSave_ResolveExistingFile(name);
    if (path.empty()) {
        OutputConsole->Output("ERROR:failed to find preview file %s\n", name);
        return;
    }
    OutputConsole->Output("found preview file: %s\n", path.c_str());
    // As with the content folder, the upload belongs to the submit, so the file has to remain in
    // place until then.
    const bool accepted = UGC()->SetItemPreview(update, path.c_str());
    OutputConsole->Output("SetItemPreview result=%d\n", accepted ? 1 : 0);
    SetFlag(result, accepted);
}

BUILTIN(F_SteamUGCSubmitItemUpdate) {
    if (UGC() == nullptr) return;
    const UGCUpdateHandle_t update = HandleArgument(args);
    const char* note = Steam_Text(ZVGetString(args, 1));
    // Sends all that was set on the handle, with the script's text as the change note. The outcome
    // comes as a ugc_update_item event, and F_SteamUGCGetItemUpdateProgress can follow the same
    // handle meanwhile.
    Request<CSubmitItemUpdateResultHandler>(result, [&] { return UGC()->SubmitItemUpdate(update, note); });
}

BUILTIN(F_SteamUGCGetItemUpdateProgress) {
    if (UGC() == nullptr) return;
    const UGCUpdateHandle_t update = HandleArgument(args);
    const int32_t map = ZVGetInt32(args, 1);
    uint64_t processed = 0;
    uint64_t total = 0;
    const int32_t status = UGC()->GetItemUpdateProgress(update, &processed, &total);
    // The result is 1 whatever the status is; the state of the update is found only in the map, so
    // a negative map index learns nothing more.
    RValue_SetReal(result, 1.0);
    if (map < 0) return;
    DsMap_ClearViaHandler(map);
    DsMap_AddIntViaHandler(map, "status_code", status);
    // Code and name are both given, so a status the table does not know still reaches the script
    // as a number beside "unknown".
    DsMap_AddStringViaHandler(map, "status_string", UpdateStatusName(status));
    DsMap_AddRealViaHandler(map, "bytes_processed", static_cast<double>(processed));
    DsMap_AddRealViaHandler(map, "bytes_total", static_cast<double>(total));
}

BUILTIN(F_SteamUGCCreateQueryUser) {
    if (!CanQuery()) return;
    const int32_t listType = ZVGetInt32(args, 0);
    const int32_t matchingType = ZVGetInt32(args, 1);
    const int32_t sortOrder = ZVGetInt32(args, 2);
    const auto page = static_cast<uint32_t>(ZVGetInt32(args, 3));
    // Steam wants the 32-bit account id here, which is the low half of the signed-in user's 64-bit
    // id.
    const auto account = static_cast<uint32_t>(g_SteamContext.user->GetSteamID());
    // The creator app is passed as 0 and the consumer app is this game. Only the query handle is
    // returned; nothing is asked of Steam until F_SteamUGCSendQuery.
    Steam_SetInt64Result(result, UGC()->CreateQueryUserUGCRequest(account, listType, matchingType, sortOrder, 0,
                                                                  Steam_AppId(), page));
}

BUILTIN(F_SteamUGCCreateQueryUserEx) {
    // The account and both app ids come from the script, so the signed-in user is not needed and
    // the Workshop interface alone is tested.
    if (UGC() == nullptr) return;
    const int32_t listType = ZVGetInt32(args, 0);
    const int32_t matchingType = ZVGetInt32(args, 1);
    const int32_t sortOrder = ZVGetInt32(args, 2);
    // Steam counts pages from 1. The number is not checked here, and a negative one wraps: -1
    // becomes 4294967295.
    const auto page = static_cast<uint32_t>(ZVGetInt32(args, 3));
    const auto account = static_cast<uint32_t>(ZVGetInt32(args, 4));
    const auto creator = static_cast<AppId_t>(ZVGetInt32(args, 5));
    const auto consumer = static_cast<AppId_t>(ZVGetInt32(args, 6));
    Steam_SetInt64Result(result, UGC()->CreateQueryUserUGCRequest(account, listType, matchingType, sortOrder, creator,
                                                                  consumer, page));
}

BUILTIN(F_SteamUGCCreateQueryAll) {
    if (!CanQuery()) return;
    const int32_t queryType = ZVGetInt32(args, 0);
    const int32_t matchingType = ZVGetInt32(args, 1);
    const auto page = static_cast<uint32_t>(ZVGetInt32(args, 2));
    // Needs no account, as it searches the items of all users. The app ids follow the plain user
    // query: 0 for the creator, this game for the consumer.
    Steam_SetInt64Result(result, UGC()->CreateQueryAllUGCRequest(queryType, matchingType, 0, Steam_AppId(), page));
}

BUILTIN(F_SteamUGCCreateQueryAllEx) {
    if (UGC() == nullptr) return;
    const int32_t queryType = ZVGetInt32(args, 0);
    const int32_t matchingType = ZVGetInt32(args, 1);
    const auto page = static_cast<uint32_t>(ZVGetInt32(args, 2));
    const auto creator = static_cast<AppId_t>(ZVGetInt32(args, 3));
    const auto consumer = static_cast<AppId_t>(ZVGetInt32(args, 4));
    // Differs from the plain form only in taking both app ids from the script, which allows
    // queries about items made by or for another app.
    Steam_SetInt64Result(result, UGC()->CreateQueryAllUGCRequest(queryType, matchingType, creator, consumer, page));
}

BUILTIN(F_SteamUGCQueryAddRequiredTag) {
    if (UGC() == nullptr) return;
    const UGCQueryHandle_t query = HandleArgument(args);
    // This and the setters below work on a query that has been created but not yet sent; Steam
    // accepts no changes afterwards. The result is 0 when Steam refuses the setting.
    SetFlag(result, UGC()->AddRequiredTag(query, Steam_Text(ZVGetString(args, 1))));
}

BUILTIN(F_SteamUGCQueryAddExcludedTag) {
    if (UGC() == nullptr) return;
    const UGCQueryHandle_t query = HandleArgument(args);
    SetFlag(result, UGC()->AddExcludedTag(query, Steam_Text(ZVGetString(args, 1))));
}

BUILTIN(F_SteamUGCQuerySetCloudFilenameFilter) {
    if (UGC() == nullptr) return;
    const UGCQueryHandle_t query = HandleArgument(args);
    SetFlag(result, UGC()->SetCloudFileNameFilter(query, Steam_Text(ZVGetString(args, 1))));
}

BUILTIN(F_SteamUGCQuerySetSearchText) {
    if (UGC() == nullptr) return;
    const UGCQueryHandle_t query = HandleArgument(args);
    SetFlag(result, UGC()->SetSearchText(query, Steam_Text(ZVGetString(args, 1))));
}

BUILTIN(F_SteamUGCQuerySetMatchAnyTag) {
    if (UGC() == nullptr) return;
    const UGCQueryHandle_t query = HandleArgument(args);
    // Any number but 0 counts as true. With it on, an item carrying one of the required tags is
    // enough; otherwise it must carry them all.
    SetFlag(result, UGC()->SetMatchAnyTag(query, ZVGetInt32(args, 1) != 0));
}

BUILTIN(F_SteamUGCQuerySetReturnLongDescription) {
    if (UGC() == nullptr) return;
    const UGCQueryHandle_t query = HandleArgument(args);
    SetFlag(result, UGC()->SetReturnLongDescription(query, ZVGetInt32(args, 1) != 0));
}

BUILTIN(F_SteamUGCQuerySetReturnTotalOnly) {
    if (UGC() == nullptr) return;
    const UGCQueryHandle_t query = HandleArgument(args);
    // Meant for counting: the figure to read in the ugc_query event is then total_matching.
    SetFlag(result, UGC()->SetReturnTotalOnly(query, ZVGetInt32(args, 1) != 0));
}

BUILTIN(F_SteamUGCQuerySetAllowCachedResponse) {
    if (UGC() == nullptr) return;
    const UGCQueryHandle_t query = HandleArgument(args);
    // The argument is the greatest age in seconds that a cached answer may have; cached_data in
    // the event tells whether one was used.
    SetFlag(result, UGC()->SetAllowCachedResponse(query, static_cast<uint32_t>(ZVGetInt32(args, 1))));
}

BUILTIN(F_SteamUGCQuerySetRankedByTrendDays) {
    if (UGC() == nullptr) return;
    const UGCQueryHandle_t query = HandleArgument(args);
    // The number of days over which votes are weighed; it matters only to queries ranked by trend.
    SetFlag(result, UGC()->SetRankedByTrendDays(query, static_cast<uint32_t>(ZVGetInt32(args, 1))));
}

BUILTIN(F_SteamUGCSendQuery) {
    if (UGC() == nullptr) return;
    const UGCQueryHandle_t query = HandleArgument(args);
    // PostQueried releases the query once the answer arrives, so a handle serves for one send and
    // a further page needs a newly created query.
    Request<CQueryUGCResultHandler>(result, [&] { return UGC()->SendQueryUGCRequest(query); });
}

BUILTIN(F_SteamUGCRequestItemDetails) {
    if (UGC() == nullptr) return;
    const auto item = static_cast<PublishedFileId_t>(ZVGetInt64(args, 0));
    const auto maxAge = static_cast<uint32_t>(ZVGetInt32(args, 1));
    // Looks up one known item without creating a query. The age limit is in seconds, as for cached
    // queries, and the answer is a ugc_item_details event.
    Request<CRequestUGCDetailsResultHandler>(result, [&] { return UGC()->RequestUGCDetails(item, maxAge); });
}
