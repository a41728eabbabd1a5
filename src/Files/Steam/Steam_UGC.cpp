// Workshop subscriptions, installed items and downloads. Every installed item's folder is opened
// to the file built-ins as a folder of the save-location allow-list (WriteWhitelist): the file
// built-ins, which look in the save area first, then read its files by absolute path without a
// refusal on the way.
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/FileHandle.h"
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
#include "Platform/MemoryManager.h"

namespace {

// Folder buffers handed to GetItemInstallInfo: the start-up and callbacks, and the built-in.
constexpr uint32_t kWhitelistFolderBytes = 1024;
// Both users write a zero into the last byte, so a path keeps at most 511 characters here and 1023
// in the larger buffer.
constexpr uint32_t kInstallInfoFolderBytes = 512;

// Read from the context on each call and may be null, so callers test it before calling through
// it.
ISteamUGC* UGC() { return g_SteamContext.ugc; }

// The low word of a 64-bit id as the log lines print it.
long LowWord(uint64_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id)); }

// Opens an installed item's folder (the folder holding the file of a legacy item) to the file
// built-ins.
void WhitelistFolder(const char* installPath, uint32_t state) {
    // For an ordinary item the install path is already the folder. For a legacy item it names a
    // file, so the directory part replaces it; that text is allocated by File_GetDirectory and
    // freed here once copied.
    std::string folder = installPath;
    if ((state & k_EItemStateLegacyItem) != 0) {
        char* directory = File_GetDirectory(installPath);
        folder = directory != nullptr ? directory : "";
        MemoryManager::Free(directory);
    }
    // Start-up, the install callback and the install-info built-in can all bring the same folder.
    // The coverage test keeps repeats from being added or logged again, and an empty folder is
    // never added.
    if (folder.empty() || Whitelist_CoversPath(WriteWhitelist, folder.c_str())) return;
    OutputConsole->Output("Adding Workshop Item to whitelist: %s\n", folder.c_str());
    Whitelist_Add(WriteWhitelist, folder.c_str(), true);
}

// Used by the start-up sweep and by OnInstalled. The state is needed besides the path because only
// its legacy bit tells whether the path is a file or a folder.
void UGC_WhitelistItemFolder(PublishedFileId_t item) {
    if (UGC() == nullptr) return;
    const uint32_t state = UGC()->GetItemState(item);
    uint64_t size = 0;
    uint32_t timeStamp = 0;
    char folder[kWhitelistFolderBytes] = {};
    // An item that is subscribed but not yet on disk ends here with the list unchanged;
    // OnInstalled comes back for it when the download is done.
    if (!UGC()->GetItemInstallInfo(item, &size, folder, sizeof folder, &timeStamp)) return;
    folder[sizeof folder - 1] = '\0';
    WhitelistFolder(folder, state);
}

// Builds the map shared by the three item notices; the caller hands it to Steam_PostEvent. The id
// is added as a 64-bit integer because a double holds whole numbers exactly only up to 2^53.
int32_t ItemEvent(const char* type, PublishedFileId_t item) {
    const int32_t map = DsMap_CreateFromPairs(1, "event_type", 0.0, type);
    Steam_AddInt64(map, "published_file_id", item);
    return map;
}

// Turns Steam's unasked notices into script events. Each handler first drops a notice whose app id
// is not this game's, then posts a map from ItemEvent; these events carry no request id, since no
// built-in call started them.
class CUGCCallbacks {
public:
    // Registered in this order.
    CUGCCallbacks()
        : m_subscribed(this, &CUGCCallbacks::OnSubscribed),
          m_unsubscribed(this, &CUGCCallbacks::OnUnsubscribed),
          m_installed(this, &CUGCCallbacks::OnInstalled) {}

private:
    void OnSubscribed(RemoteStoragePublishedFileSubscribed_t* param) {
        if (param->m_nAppID != Steam_AppId()) return;
        OutputConsole->Output("Steam UGC - an item was subscribed (%ld)\n", LowWord(param->m_nPublishedFileId));
        Steam_PostEvent(ItemEvent("ugc_item_subscribed", param->m_nPublishedFileId));
    }
    void OnUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* param) {
        if (param->m_nAppID != Steam_AppId()) return;
        OutputConsole->Output("Steam UGC - an item was unsubscribed (%ld)\n", LowWord(param->m_nPublishedFileId));
        Steam_PostEvent(ItemEvent("ugc_item_unsubscribed", param->m_nPublishedFileId));
    }
    void OnInstalled(ItemInstalled_t* param) {
        if (param->m_unAppID != Steam_AppId()) return;
        OutputConsole->Output("SteamUGC - an item was installed (%x)\n",
                              static_cast<uint32_t>(param->m_nPublishedFileId));
        // The folder is opened before the event is posted, so a script that reacts to
        // ugc_item_installed can already read the item's files.
        UGC_WhitelistItemFolder(param->m_nPublishedFileId);
        Steam_PostEvent(ItemEvent("ugc_item_installed", param->m_nPublishedFileId));
    }

    // C++ initialises members in the order they are declared here, not in the order of the
    // constructor's list, so moving these lines changes the order of registration.
    CCallback<CUGCCallbacks, RemoteStoragePublishedFileSubscribed_t> m_subscribed;
    CCallback<CUGCCallbacks, RemoteStoragePublishedFileUnsubscribed_t> m_unsubscribed;
    CCallback<CUGCCallbacks, ItemInstalled_t> m_installed;
};

// Exists from Steam_UGC_Init to Steam_UGC_Shutdown; the notices are received only while it does.
CUGCCallbacks* s_callbacks = nullptr;

// The answer of a subscribe or an unsubscribe.
template <class Param>
class CSubscriptionResultHandler final : public SteamRequestHolder {
public:
    // The call has already been made when the holder is built, so the constructor can bind to its
    // handle at once. The request id is kept to let the script match the event with the number the
    // built-in returned.
    CSubscriptionResultHandler(int32_t requestId, const char* eventType, SteamAPICall_t call)
        : m_requestId(requestId), m_eventType(eventType) {
        m_call.Set(call, this, &CSubscriptionResultHandler::OnAnswer);
    }

private:
    void OnAnswer(Param* param, bool ioFailure) {
        // Each entry is a key, a number and a text, with kSteamNoText marking a numeric entry; the
        // leading 3 must equal the number of entries. An I/O failure gives result 0, distinct from
        // Steam's success code 1.
        const int32_t map = DsMap_CreateFromPairs(3, "event_type", 0.0, m_eventType, "id",
                                                  static_cast<double>(m_requestId), kSteamNoText, "result",
                                                  ioFailure ? 0.0 : static_cast<double>(param->m_eResult), kSteamNoText);
        Steam_AddInt64(map, "published_file_id", param->m_nPublishedFileId);
        Steam_PostEvent(map);
        // Ends the holder's life, so it comes after the last use of its members.
        Destroy();
    }

    int32_t m_requestId;
    // Only the pointer is kept, so the text must outlive the request; both built-ins pass string
    // literals.
    const char* m_eventType;
    CCallResult<CSubscriptionResultHandler, Param> m_call;
};
using CSubscribeItemResultHandler = CSubscriptionResultHandler<RemoteStorageSubscribePublishedFileResult_t>;
using CUnsubscribeItemResultHandler = CSubscriptionResultHandler<RemoteStorageUnsubscribePublishedFileResult_t>;

// Waits for one download. Unlike the subscription holder it is made before the Steam call and
// bound afterwards through Bind.
class CUGCDownloadResultHandler final : public SteamRequestHolder {
public:
    // The destination is copied because the answer comes long after the built-in has returned,
    // when the script's text may be gone. The destructor frees the copy with the matching VM_Free.
    CUGCDownloadResultHandler(int32_t requestId, const char* destination)
        : m_requestId(requestId), m_destination(VM_StrDup(destination)) {}
    ~CUGCDownloadResultHandler() override { VM_Free(m_destination); }

    void Bind(SteamAPICall_t call) { m_call.Set(call, this, &CUGCDownloadResultHandler::OnDownloaded); }

private:
    void OnDownloaded(RemoteStorageDownloadUGCResult_t* param, bool ioFailure) {
        // One byte longer than Steam's field and zeroed first, so the name is terminated even when
        // it fills the whole field.
        char original[sizeof param->m_pchFileName + 1] = {};
        std::memcpy(original, param->m_pchFileName, sizeof param->m_pchFileName);
        const int32_t map = DsMap_CreateFromPairs(
            4, "event_type", 0.0, "ugc_download", "id", static_cast<double>(m_requestId), kSteamNoText, "result",
            ioFailure ? 0.0 : static_cast<double>(param->m_eResult), kSteamNoText, "original_filename", 0.0, original);
        // This is the name the script passed, not the resolved path the file was written to.
        DsMap_AddStringViaHandler(map, "dest_filename", Steam_Text(m_destination));
        Steam_AddInt64(map, "ugc_handle", param->m_hFile);
        Steam_PostEvent(map);
        Destroy();
    }

    int32_t m_requestId;
    char* m_destination;
    CCallResult<CUGCDownloadResultHandler, RemoteStorageDownloadUGCResult_t> m_call;
};

}  // namespace

void Steam_UGC_Init() {
    // Made before the interface test below, so the notices are registered even when the sweep over
    // subscribed items is skipped.
    s_callbacks = MM_New<CUGCCallbacks>(__FILE__, __LINE__);
    if (g_SteamContext.user != nullptr && Steam_LoggedOn())
        OutputConsole->Output("Logged in steam user id %ld\n", LowWord(g_SteamContext.user->GetSteamID()));
    if (UGC() == nullptr) {
        OutputConsole->Output("SteamUGC is NULL, stopping init\n");
        return;
    }
    const uint32_t count = UGC()->GetNumSubscribedItems();
    OutputConsole->Output("Found %d subscribed items\n", static_cast<int32_t>(count));
    if (count == 0) return;
    std::vector<PublishedFileId_t> items(count);
    const uint32_t got = UGC()->GetSubscribedItems(items.data(), count);
    // The count and the list come from two calls that may disagree, so the loop is held to both:
    // with a count of 5, an answer of 3 visits three items and an answer of 7 visits five.
    for (uint32_t i = 0; i < got && i < count; ++i) UGC_WhitelistItemFolder(items[i]);
}

void Steam_UGC_Shutdown() {
    // Destroying the object also destroys its CCallback members, which unregisters them from
    // Steam.
    MM_Delete(s_callbacks);
    s_callbacks = nullptr;
}

BUILTIN(F_SteamUGCNumSubscribedItems) {
    if (UGC() != nullptr) RValue_SetReal(result, UGC()->GetNumSubscribedItems());
}

BUILTIN(F_SteamUGCGetSubscribedItems) {
    if (UGC() == nullptr) return;
    const int32_t list = ZVGetInt32(args, 0);
    const uint32_t count = UGC()->GetNumSubscribedItems();
    RValue_SetReal(result, 0.0);
    // A negative list index gives 0 and touches no list.
    if (list < 0) return;
    // Cleared before the empty case returns, so a list used earlier does not keep old ids when
    // there are no subscriptions.
    DsList_Clear(list);
    if (count == 0) return;
    std::vector<PublishedFileId_t> items(count);
    uint32_t got = UGC()->GetSubscribedItems(items.data(), count);
    if (got > count) got = count;
    // The list takes each id as a low and a high 32-bit half: 0x0000000100000002 is passed as 2
    // and 1.
    for (uint32_t i = 0; i < got; ++i)
        DsList_AddInt64(list, static_cast<uint32_t>(items[i]), static_cast<uint32_t>(items[i] >> 32));
    RValue_SetReal(result, got);
}

BUILTIN(F_SteamUGCGetItemInstallInfo) {
    if (UGC() == nullptr) return;
    const auto item = static_cast<PublishedFileId_t>(ZVGetInt64(args, 0));
    const int32_t map = ZVGetInt32(args, 1);
    const uint32_t state = UGC()->GetItemState(item);
    uint64_t size = 0;
    uint32_t timeStamp = 0;
    char folder[kInstallInfoFolderBytes] = {};
    const bool installed = UGC()->GetItemInstallInfo(item, &size, folder, sizeof folder, &timeStamp);
    folder[sizeof folder - 1] = '\0';
    RValue_SetReal(result, installed ? 1.0 : 0.0);
    // A negative map index means the script wants only the yes or no; the folder is still opened
    // below.
    if (map >= 0) {
        // Cleared even for an item that is not installed, so details of an earlier item cannot be
        // mistaken for this one's.
        DsMap_ClearViaHandler(map);
        if (!installed) return;
        DsMap_AddRealViaHandler(map, "size_on_disk", static_cast<double>(size));
        DsMap_AddIntViaHandler(map, "legacy_item", (state & k_EItemStateLegacyItem) != 0 ? 1 : 0);
        DsMap_AddStringViaHandler(map, "folder", folder);
    }
    // Opens the folder on this path too, so a script that asks for the folder can go on to read
    // from it.
    if (installed) WhitelistFolder(folder, state);
}

BUILTIN(F_SteamUGCGetItemUpdateInfo) {
    if (UGC() == nullptr) return;
    const auto item = static_cast<PublishedFileId_t>(ZVGetInt64(args, 0));
    const int32_t map = ZVGetInt32(args, 1);
    uint64_t downloaded = 0;
    uint64_t total = 0;
    // False means Steam has no download information for the item; the script then gets 0 and an
    // emptied map.
    const bool known = UGC()->GetItemDownloadInfo(item, &downloaded, &total);
    const uint32_t state = UGC()->GetItemState(item);
    RValue_SetReal(result, known ? 1.0 : 0.0);
    if (map < 0) return;
    DsMap_ClearViaHandler(map);
    if (!known) return;
    // Turns one state flag into 0 or 1. A state of 12, which is installed (4) plus needs update
    // (8), gives 1 for those two keys and 0 for the others.
    const auto bit = [state](uint32_t flag) { return (state & flag) != 0 ? 1 : 0; };
    DsMap_AddIntViaHandler(map, "needs_update", bit(k_EItemStateNeedsUpdate));
    DsMap_AddIntViaHandler(map, "is_downloading", bit(k_EItemStateDownloading));
    DsMap_AddRealViaHandler(map, "bytes_downloaded", static_cast<double>(downloaded));
    DsMap_AddRealViaHandler(map, "bytes_total", static_cast<double>(total));
    DsMap_AddIntViaHandler(map, "is_legacy", bit(k_EItemStateLegacyItem));
    DsMap_AddIntViaHandler(map, "is_download_pending", bit(k_EItemStateDownloadPending));
    DsMap_AddIntViaHandler(map, "is_installed", bit(k_EItemStateInstalled));
}

namespace {

// Subscribing and unsubscribing: the id first, then the call, answered by an event of the type.
template <class Holder>
void ChangeSubscription(RValue* result, RValue* args, const char* eventType,
                        SteamAPICall_t (ISteamUGC::*change)(PublishedFileId_t)) {
    const auto item = static_cast<PublishedFileId_t>(ZVGetInt64(args, 0));
    const int32_t id = Steam_TakeRequestId();
    // The Steam call runs while the arguments are evaluated, and its handle goes straight into the
    // holder's constructor. The member pointer is what lets both built-ins share this body.
    SteamRequestHolder::Make<Holder>(id, eventType, (UGC()->*change)(item));
    RValue_SetReal(result, id);
}

}  // namespace

BUILTIN(F_SteamUGCSubscribeItem) {
    // The test belongs here because ChangeSubscription calls through the interface without testing
    // it.
    if (UGC() != nullptr)
        ChangeSubscription<CSubscribeItemResultHandler>(result, args, "ugc_subscribe_item", &ISteamUGC::SubscribeItem);
}

BUILTIN(F_SteamUGCUnsubscribeItem) {
    if (UGC() != nullptr)
        ChangeSubscription<CUnsubscribeItemResultHandler>(result, args, "ugc_unsubscribe_item",
                                                          &ISteamUGC::UnsubscribeItem);
}

// The destination goes through the save-area rules like every other write: a name that would
// leave the save area is refused (-1, nothing requested). Missing folders of the destination are
// made inside the save area.
BUILTIN(F_SteamUGCDownload) {
    // Downloads by content handle go through the remote storage interface, not the Workshop one,
    // so that is the pointer tested.
    if (g_SteamContext.remoteStorage == nullptr) return;
    const auto content = static_cast<UGCHandle_t>(ZVGetInt64(args, 0));
    const char* destination = Steam_Text(ZVGetString(args, 1));
    const std::string path = LoadSave_ResolveSavePath(destination);
    if (path.empty()) return;
    // Keeps everything up to and including the last slash: "save/a/b.png" gives "save/a/". With no
    // slash, rfind returns npos, adding 1 wraps to 0, and the empty folder skips the creation.
    std::string folder = path.substr(0, path.rfind('/') + 1);
    if (!folder.empty()) File_CreateDirectoryPath(folder.data());
    const int32_t id = Steam_TakeRequestId();
    auto* holder = SteamRequestHolder::Make<CUGCDownloadResultHandler>(id, destination);
    const SteamAPICall_t call = g_SteamContext.remoteStorage->UGCDownloadToLocation(content, path.c_str(), 0);
    // Binding after the call is early enough, because Steam delivers call results only when
    // callbacks are run, not from inside the call.
    if (holder != nullptr) holder->Bind(call);
    RValue_SetReal(result, id);
}
