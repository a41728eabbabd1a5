// The contract between the runner and the Steam client library (libsteam_api.so), loaded at run
// time: the flat entry points the library exports, the interfaces it hands out, the listener
// objects it calls back, and the answer records it delivers.
//
// These are this runner's own declarations. A library that serves the runner is built against
// this header (the tests build one); nothing here claims to match any other layout. The header
// includes nothing of the runner, so such a library needs only this file.
//
// Lifetimes: interface objects belong to the library and stay valid until SteamAPI_Shutdown.
// Listener objects belong to the runner; the library keeps pointers to the registered ones and
// forgets each when it is unregistered. Answers reach listeners only inside
// SteamAPI_RunCallbacks, on the thread that calls it, and the record passed lives for that call.
#pragma once
#include <cstdint>

using HSteamUser = int32_t;
using HSteamPipe = int32_t;
using AppId_t = uint32_t;
using SteamAPICall_t = uint64_t;  // 0: no call was made
using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using PublishedFileId_t = uint64_t;
using UGCHandle_t = uint64_t;
using UGCQueryHandle_t = uint64_t;
using UGCUpdateHandle_t = uint64_t;
using ScreenshotHandle = uint32_t;
using SteamAPIWarningMessageHook_t = void (*)(int32_t severity, const char* text);

// Result codes of answers that the runner tells apart.
enum : int32_t {
    k_EResultOK = 1,
    k_EResultInvalidParam = 8,
};

// Largest count of detail values attached to one leaderboard score.
constexpr int32_t k_cLeaderboardDetailsMax = 64;

// ---------------------------------------------------------------------------------------------
// Listener objects. A callback listener is registered for one callback id and is run with the
// record of every such callback; a call-result listener is registered for one call handle and
// is run once with that call's record and whether the call failed for input/output reasons.
class CCallbackBase {
public:
    virtual void Run(void* param) = 0;
    virtual void Run(void* param, bool ioFailure, SteamAPICall_t call) = 0;
    virtual int32_t GetCallbackSizeBytes() = 0;

    // Set by the listener before it registers: the id of the records it takes.
    int32_t m_iCallback = 0;

protected:
    ~CCallbackBase() = default;
};

// ---------------------------------------------------------------------------------------------
// Answer records, each with the id it is delivered under.
struct GameOverlayActivated_t {
    static constexpr int32_t k_iCallback = 331;
    uint8_t m_bActive;
};
struct ScreenshotRequested_t {
    static constexpr int32_t k_iCallback = 2302;
    uint8_t m_unused;
};
struct UserStatsReceived_t {
    static constexpr int32_t k_iCallback = 1101;
    uint64_t m_nGameID;
    int32_t m_eResult;
    uint64_t m_steamIDUser;
};
struct UserStatsStored_t {
    static constexpr int32_t k_iCallback = 1102;
    uint64_t m_nGameID;
    int32_t m_eResult;
};
struct UserAchievementStored_t {
    static constexpr int32_t k_iCallback = 1103;
    uint64_t m_nGameID;
    char m_rgchAchievementName[128];
};
struct LeaderboardFindResult_t {
    static constexpr int32_t k_iCallback = 1104;
    SteamLeaderboard_t m_hSteamLeaderboard;
    uint8_t m_bLeaderboardFound;
};
struct LeaderboardScoresDownloaded_t {
    static constexpr int32_t k_iCallback = 1105;
    SteamLeaderboard_t m_hSteamLeaderboard;
    SteamLeaderboardEntries_t m_hSteamLeaderboardEntries;
    int32_t m_cEntryCount;
};
struct LeaderboardScoreUploaded_t {
    static constexpr int32_t k_iCallback = 1106;
    uint8_t m_bSuccess;
    SteamLeaderboard_t m_hSteamLeaderboard;
    int32_t m_nScore;
    uint8_t m_bScoreChanged;
    int32_t m_nGlobalRankNew;
    int32_t m_nGlobalRankPrevious;
};
struct RemoteStorageFileShareResult_t {
    static constexpr int32_t k_iCallback = 1307;
    int32_t m_eResult;
    UGCHandle_t m_hFile;
};
struct RemoteStoragePublishFileResult_t {
    static constexpr int32_t k_iCallback = 1309;
    int32_t m_eResult;
    PublishedFileId_t m_nPublishedFileId;
    uint8_t m_bUserNeedsToAcceptWorkshopLegalAgreement;
};
struct RemoteStorageSubscribePublishedFileResult_t {
    static constexpr int32_t k_iCallback = 1313;
    int32_t m_eResult;
    PublishedFileId_t m_nPublishedFileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {
    static constexpr int32_t k_iCallback = 1315;
    int32_t m_eResult;
    PublishedFileId_t m_nPublishedFileId;
};
struct RemoteStorageDownloadUGCResult_t {
    static constexpr int32_t k_iCallback = 1317;
    int32_t m_eResult;
    UGCHandle_t m_hFile;
    AppId_t m_nAppID;
    int32_t m_nSizeInBytes;
    char m_pchFileName[260];
    uint64_t m_ulSteamIDOwner;
};
struct RemoteStoragePublishedFileSubscribed_t {
    static constexpr int32_t k_iCallback = 1321;
    PublishedFileId_t m_nPublishedFileId;
    AppId_t m_nAppID;
};
struct RemoteStoragePublishedFileUnsubscribed_t {
    static constexpr int32_t k_iCallback = 1322;
    PublishedFileId_t m_nPublishedFileId;
    AppId_t m_nAppID;
};
// One Workshop item as a query or a details request describes it.
struct SteamUGCDetails_t {
    PublishedFileId_t m_nPublishedFileId;
    int32_t m_eResult;
    int32_t m_eFileType;
    AppId_t m_nCreatorAppID;
    AppId_t m_nConsumerAppID;
    char m_rgchTitle[129];
    char m_rgchDescription[8000];
    uint64_t m_ulSteamIDOwner;
    uint32_t m_rtimeCreated;
    uint32_t m_rtimeUpdated;
    uint32_t m_rtimeAddedToUserList;
    int32_t m_eVisibility;
    uint8_t m_bBanned;
    uint8_t m_bAcceptedForUse;
    uint8_t m_bTagsTruncated;
    char m_rgchTags[1025];
    UGCHandle_t m_hFile;
    UGCHandle_t m_hPreviewFile;
    char m_pchFileName[260];
    int32_t m_nFileSize;
    int32_t m_nPreviewFileSize;
    char m_rgchURL[256];
    uint32_t m_unVotesUp;
    uint32_t m_unVotesDown;
    float m_flScore;
    uint32_t m_unNumChildren;
};
struct SteamUGCQueryCompleted_t {
    static constexpr int32_t k_iCallback = 3401;
    UGCQueryHandle_t m_handle;
    int32_t m_eResult;
    uint32_t m_unNumResultsReturned;
    uint32_t m_unTotalMatchingResults;
    uint8_t m_bCachedData;
};
struct SteamUGCRequestUGCDetailsResult_t {
    static constexpr int32_t k_iCallback = 3402;
    SteamUGCDetails_t m_details;
    uint8_t m_bCachedData;
};
struct CreateItemResult_t {
    static constexpr int32_t k_iCallback = 3403;
    int32_t m_eResult;
    PublishedFileId_t m_nPublishedFileId;
    uint8_t m_bUserNeedsToAcceptWorkshopLegalAgreement;
};
struct SubmitItemUpdateResult_t {
    static constexpr int32_t k_iCallback = 3404;
    int32_t m_eResult;
    uint8_t m_bUserNeedsToAcceptWorkshopLegalAgreement;
};
struct ItemInstalled_t {
    static constexpr int32_t k_iCallback = 3405;
    AppId_t m_unAppID;
    PublishedFileId_t m_nPublishedFileId;
};

// One downloaded leaderboard entry.
struct LeaderboardEntry_t {
    uint64_t m_steamIDUser;
    int32_t m_nGlobalRank;
    int32_t m_nScore;
    int32_t m_cDetails;
    UGCHandle_t m_hUGC;
};

// A list of texts with its count (item tags).
struct SteamParamStringArray_t {
    const char** m_ppStrings;
    int32_t m_nNumStrings;
};

// Item state bits.
enum : uint32_t {
    k_EItemStateLegacyItem = 2,
    k_EItemStateInstalled = 4,
    k_EItemStateNeedsUpdate = 8,
    k_EItemStateDownloading = 16,
    k_EItemStateDownloadPending = 32,
};

// ---------------------------------------------------------------------------------------------
// Interfaces. Methods the runner calls are listed; the others are obtained and not used.
class ISteamUser {
public:
    virtual bool BLoggedOn() = 0;
    virtual uint64_t GetSteamID() = 0;

protected:
    ~ISteamUser() = default;
};

class ISteamFriends {
public:
    virtual const char* GetPersonaName() = 0;
    virtual const char* GetFriendPersonaName(uint64_t steamID) = 0;
    // True: the user's data must be fetched first; false: it is known now.
    virtual bool RequestUserInformation(uint64_t steamID, bool requireNameOnly) = 0;
    virtual void ActivateGameOverlay(const char* dialog) = 0;
    virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
    virtual void ActivateGameOverlayToStore(AppId_t appID, int32_t flag) = 0;
    virtual void ActivateGameOverlayToUser(const char* dialog, uint64_t steamID) = 0;

protected:
    ~ISteamFriends() = default;
};

class ISteamUtils {
public:
    virtual AppId_t GetAppID() = 0;
    virtual bool IsOverlayEnabled() = 0;

protected:
    ~ISteamUtils() = default;
};

class ISteamApps {
public:
    virtual const char* GetCurrentGameLanguage() = 0;
    virtual const char* GetAvailableGameLanguages() = 0;

protected:
    ~ISteamApps() = default;
};

class ISteamUserStats {
public:
    virtual bool RequestCurrentStats() = 0;
    virtual bool GetStat(const char* name, int32_t* data) = 0;
    virtual bool GetStat(const char* name, float* data) = 0;
    virtual bool SetStat(const char* name, int32_t data) = 0;
    virtual bool SetStat(const char* name, float data) = 0;
    virtual bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    virtual bool StoreStats() = 0;
    virtual bool ResetAllStats(bool achievementsToo) = 0;
    virtual SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
    virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;
    virtual const char* GetLeaderboardName(SteamLeaderboard_t board) = 0;
    virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int32_t requestType, int32_t start,
                                                      int32_t end) = 0;
    virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                               LeaderboardEntry_t* entry, int32_t* details, int32_t detailsMax) = 0;
    virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int32_t method, int32_t score,
                                                  const int32_t* details, int32_t detailCount) = 0;

protected:
    ~ISteamUserStats() = default;
};

class ISteamRemoteStorage {
public:
    virtual bool FileWrite(const char* name, const void* data, int32_t length) = 0;
    virtual int32_t FileRead(const char* name, void* data, int32_t length) = 0;
    virtual bool FileForget(const char* name) = 0;
    virtual bool FileDelete(const char* name) = 0;
    virtual SteamAPICall_t FileShare(const char* name) = 0;
    virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual bool FilePersisted(const char* name) = 0;
    virtual int32_t GetFileSize(const char* name) = 0;
    virtual bool GetQuota(int32_t* totalBytes, int32_t* availableBytes) = 0;
    virtual bool IsCloudEnabledForAccount() = 0;
    virtual bool IsCloudEnabledForApp() = 0;
    virtual SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location, uint32_t priority) = 0;
    virtual SteamAPICall_t PublishWorkshopFile(const char* file, const char* previewFile, AppId_t consumerAppId,
                                               const char* title, const char* description, int32_t visibility,
                                               const SteamParamStringArray_t* tags, int32_t fileType) = 0;

protected:
    ~ISteamRemoteStorage() = default;
};

class ISteamScreenshots {
public:
    virtual ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                                    int32_t height) = 0;
    virtual void HookScreenshots(bool hook) = 0;

protected:
    ~ISteamScreenshots() = default;
};

class ISteamUGC {
public:
    virtual UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t accountID, int32_t listType, int32_t matchingType,
                                                       int32_t sortOrder, AppId_t creatorAppID,
                                                       AppId_t consumerAppID, uint32_t page) = 0;
    virtual UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, AppId_t creatorAppID,
                                                      AppId_t consumerAppID, uint32_t page) = 0;
    virtual SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) = 0;
    virtual bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) = 0;
    virtual bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) = 0;
    virtual bool AddRequiredTag(UGCQueryHandle_t query, const char* tag) = 0;
    virtual bool AddExcludedTag(UGCQueryHandle_t query, const char* tag) = 0;
    virtual bool SetReturnLongDescription(UGCQueryHandle_t query, bool value) = 0;
    virtual bool SetReturnTotalOnly(UGCQueryHandle_t query, bool value) = 0;
    virtual bool SetAllowCachedResponse(UGCQueryHandle_t query, uint32_t maxAgeSeconds) = 0;
    virtual bool SetCloudFileNameFilter(UGCQueryHandle_t query, const char* fileName) = 0;
    virtual bool SetMatchAnyTag(UGCQueryHandle_t query, bool value) = 0;
    virtual bool SetSearchText(UGCQueryHandle_t query, const char* text) = 0;
    virtual bool SetRankedByTrendDays(UGCQueryHandle_t query, uint32_t days) = 0;
    virtual SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) = 0;
    virtual SteamAPICall_t CreateItem(AppId_t consumerAppId, int32_t fileType) = 0;
    virtual UGCUpdateHandle_t StartItemUpdate(AppId_t consumerAppId, PublishedFileId_t item) = 0;
    virtual bool SetItemTitle(UGCUpdateHandle_t update, const char* title) = 0;
    virtual bool SetItemDescription(UGCUpdateHandle_t update, const char* description) = 0;
    virtual bool SetItemVisibility(UGCUpdateHandle_t update, int32_t visibility) = 0;
    virtual bool SetItemTags(UGCUpdateHandle_t update, const SteamParamStringArray_t* tags) = 0;
    virtual bool SetItemContent(UGCUpdateHandle_t update, const char* contentFolder) = 0;
    virtual bool SetItemPreview(UGCUpdateHandle_t update, const char* previewFile) = 0;
    virtual SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char* changeNote) = 0;
    virtual int32_t GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* bytesProcessed,
                                          uint64_t* bytesTotal) = 0;
    virtual SteamAPICall_t SubscribeItem(PublishedFileId_t item) = 0;
    virtual SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) = 0;
    virtual uint32_t GetNumSubscribedItems() = 0;
    virtual uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t maxEntries) = 0;
    virtual uint32_t GetItemState(PublishedFileId_t item) = 0;
    virtual bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                    uint32_t* timeStamp) = 0;
    virtual bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* bytesDownloaded, uint64_t* bytesTotal) = 0;

protected:
    ~ISteamUGC() = default;
};

// Interfaces obtained at start-up and not used by the runner.
#define STEAM_UNUSED_INTERFACE(name) \
    class name {                     \
    public:                          \
        virtual void Unused() = 0;   \
                                     \
    protected:                       \
        ~name() = default;           \
    };
STEAM_UNUSED_INTERFACE(ISteamMatchmaking)
STEAM_UNUSED_INTERFACE(ISteamMatchmakingServers)
STEAM_UNUSED_INTERFACE(ISteamNetworking)
STEAM_UNUSED_INTERFACE(ISteamHTTP)
STEAM_UNUSED_INTERFACE(ISteamUnifiedMessages)
STEAM_UNUSED_INTERFACE(ISteamController)
STEAM_UNUSED_INTERFACE(ISteamAppList)
STEAM_UNUSED_INTERFACE(ISteamMusic)
STEAM_UNUSED_INTERFACE(ISteamMusicRemote)
STEAM_UNUSED_INTERFACE(ISteamHTMLSurface)
STEAM_UNUSED_INTERFACE(ISteamInventory)
STEAM_UNUSED_INTERFACE(ISteamVideo)
#undef STEAM_UNUSED_INTERFACE

// The twenty interfaces in the order the runner obtains them:
//   X(member, interface class, getter, version text, handles)
// handles names the getter's leading parameters: UserPipe (user handle, pipe handle) or Pipe
// (the utils getter takes no user handle).
#define STEAM_INTERFACES(X)                                                                                  \
    X(user, ISteamUser, GetISteamUser, "SteamUser018", UserPipe)                                             \
    X(friends, ISteamFriends, GetISteamFriends, "SteamFriends015", UserPipe)                                 \
    X(utils, ISteamUtils, GetISteamUtils, "SteamUtils007", Pipe)                                             \
    X(matchmaking, ISteamMatchmaking, GetISteamMatchmaking, "SteamMatchMaking009", UserPipe)                 \
    X(userStats, ISteamUserStats, GetISteamUserStats, "STEAMUSERSTATS_INTERFACE_VERSION011", UserPipe)       \
    X(apps, ISteamApps, GetISteamApps, "STEAMAPPS_INTERFACE_VERSION007", UserPipe)                           \
    X(matchmakingServers, ISteamMatchmakingServers, GetISteamMatchmakingServers, "SteamMatchMakingServers002", \
      UserPipe)                                                                                              \
    X(networking, ISteamNetworking, GetISteamNetworking, "SteamNetworking005", UserPipe)                     \
    X(remoteStorage, ISteamRemoteStorage, GetISteamRemoteStorage, "STEAMREMOTESTORAGE_INTERFACE_VERSION013", \
      UserPipe)                                                                                              \
    X(screenshots, ISteamScreenshots, GetISteamScreenshots, "STEAMSCREENSHOTS_INTERFACE_VERSION002", UserPipe) \
    X(http, ISteamHTTP, GetISteamHTTP, "STEAMHTTP_INTERFACE_VERSION002", UserPipe)                           \
    X(unifiedMessages, ISteamUnifiedMessages, GetISteamUnifiedMessages,                                      \
      "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001", UserPipe)                                                 \
    X(controller, ISteamController, GetISteamController, "SteamController003", UserPipe)                     \
    X(ugc, ISteamUGC, GetISteamUGC, "STEAMUGC_INTERFACE_VERSION007", UserPipe)                               \
    X(appList, ISteamAppList, GetISteamAppList, "STEAMAPPLIST_INTERFACE_VERSION001", UserPipe)               \
    X(music, ISteamMusic, GetISteamMusic, "STEAMMUSIC_INTERFACE_VERSION001", UserPipe)                       \
    X(musicRemote, ISteamMusicRemote, GetISteamMusicRemote, "STEAMMUSICREMOTE_INTERFACE_VERSION001", UserPipe) \
    X(htmlSurface, ISteamHTMLSurface, GetISteamHTMLSurface, "STEAMHTMLSURFACE_INTERFACE_VERSION_003", UserPipe) \
    X(inventory, ISteamInventory, GetISteamInventory, "STEAMINVENTORY_INTERFACE_V001", UserPipe)             \
    X(video, ISteamVideo, GetISteamVideo, "STEAMVIDEO_INTERFACE_V001", UserPipe)

// The leading parameters of a getter, and the matching arguments, by its handles column.
#define STEAM_GETTER_PARAMS_UserPipe HSteamUser user, HSteamPipe pipe,
#define STEAM_GETTER_PARAMS_Pipe HSteamPipe pipe,
#define STEAM_GETTER_ARGS_UserPipe(user, pipe) user, pipe,
#define STEAM_GETTER_ARGS_Pipe(user, pipe) pipe,

// The client interface: the getters of the twenty interfaces (null when the version is not
// served) and the warning hook.
class ISteamClient {
public:
#define STEAM_CLIENT_GETTER(member, type, getter, version, handles) \
    virtual type* getter(STEAM_GETTER_PARAMS_##handles const char* versionText) = 0;
    STEAM_INTERFACES(STEAM_CLIENT_GETTER)
#undef STEAM_CLIENT_GETTER
    virtual void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) = 0;

protected:
    ~ISteamClient() = default;
};

// ---------------------------------------------------------------------------------------------
// The flat entry points: X(name, result, parameters). SteamAPI_Init must exist but is not
// called; SteamAPI_InitSafe answers true when the client runs and the interfaces can be had.
#define STEAM_ENTRY_POINTS(X)                                                       \
    X(SteamAPI_Init, bool, (void))                                                  \
    X(SteamAPI_InitSafe, bool, (void))                                              \
    X(SteamClient, ISteamClient*, (void))                                           \
    X(SteamAPI_RunCallbacks, void, (void))                                          \
    X(SteamAPI_Shutdown, void, (void))                                              \
    X(SteamAPI_GetHSteamUser, HSteamUser, (void))                                   \
    X(SteamAPI_GetHSteamPipe, HSteamPipe, (void))                                   \
    X(SteamAPI_RegisterCallback, void, (CCallbackBase * listener, int32_t callback)) \
    X(SteamAPI_UnregisterCallback, void, (CCallbackBase * listener))                \
    X(SteamAPI_RegisterCallResult, void, (CCallbackBase * listener, SteamAPICall_t call)) \
    X(SteamAPI_UnregisterCallResult, void, (CCallbackBase * listener, SteamAPICall_t call))
