// The steam_ built-in handlers and what they share. Each handler (defined with BUILTIN) reads its
// arguments by position: it runs only while Steam is initialised and it was given the arguments it
// reads. The registration wrapper (Function_Steam.cpp) first gives the result its Steam-off
// answer, so a handler that finds its interface missing simply returns.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Function.h"

// A pair of DsMap_CreateFromPairs whose value is the number: the builder reads a text there.
constexpr const char* kSteamNoText = nullptr;

// Texts from the library may be null: they are taken as empty.
inline const char* Steam_Text(const char* text) { return text != nullptr ? text : ""; }

// Makes the result an int64 value holding the 64 bits of an id or handle.
void Steam_SetInt64Result(RValue* result, uint64_t value);

// User, friends, overlay and application.
BUILTIN(F_SteamActivateOverlay);
BUILTIN(F_SteamIsOverlayEnabled);
BUILTIN(F_SteamIsOverlayActivated);
BUILTIN(F_SteamGetPersonaName);
BUILTIN(F_SteamInitialised);
BUILTIN(F_SteamIsUserLoggedOn);
BUILTIN(F_SteamGetUserSteamId);
BUILTIN(F_SteamCurrentGameLanguage);
BUILTIN(F_SteamAvailableLanguages);
BUILTIN(F_SteamActivateOverlayBrowser);
BUILTIN(F_SteamActivateOverlayUser);
BUILTIN(F_SteamActivateOverlayStore);
BUILTIN(F_SteamGetUserPersonaName);
BUILTIN(F_SteamGetAppId);
BUILTIN(F_SteamGetUserAccountId);

// Cloud files, file share and Workshop publish.
BUILTIN(F_SteamIsCloudEnabledForApp);
BUILTIN(F_SteamIsCloudEnabledForAccount);
BUILTIN(F_SteamFilePersisted);
BUILTIN(F_SteamGetQuotaTotal);
BUILTIN(F_SteamGetQuotaFree);
BUILTIN(F_SteamFileWrite);
BUILTIN(F_SteamFileWriteFile);
BUILTIN(F_SteamFileRead);
BUILTIN(F_SteamFileDelete);
BUILTIN(F_SteamFileExists);
BUILTIN(F_SteamFileSize);
BUILTIN(F_SteamFileShare);
BUILTIN(F_SteamPublishWorkshopFile);

// Screenshots.
BUILTIN(F_SteamIsScreenshotRequested);
BUILTIN(F_SteamSendScreenshot);

// Statistics and achievements.
BUILTIN(F_SteamSetAchievement);
BUILTIN(F_SteamGetAchievement);
BUILTIN(F_SteamClearAchievement);
BUILTIN(F_SteamSetStatInt);
BUILTIN(F_SteamSetStatFloat);
BUILTIN(F_SteamSetStatAvgRate);
BUILTIN(F_SteamGetStatInt);
BUILTIN(F_SteamGetStatFloat);
BUILTIN(F_SteamGetStatAvgRate);
BUILTIN(F_SteamResetAllStats);
BUILTIN(F_SteamResetAllStatsAchievements);
BUILTIN(F_SteamStatsReady);

// Leaderboards.
BUILTIN(F_SteamCreateLeaderboard);
BUILTIN(F_SteamUploadScore);
BUILTIN(F_SteamDownloadScoresAroundUser);
BUILTIN(F_SteamDownloadScores);
BUILTIN(F_SteamDownloadFriendsScores);
BUILTIN(F_SteamUploadScoreBuffer);
BUILTIN(F_SteamUploadScoreExt);
BUILTIN(F_SteamUploadScoreBufferExt);

// Workshop subscriptions, installed items and downloads.
BUILTIN(F_SteamUGCDownload);
BUILTIN(F_SteamUGCSubscribeItem);
BUILTIN(F_SteamUGCUnsubscribeItem);
BUILTIN(F_SteamUGCNumSubscribedItems);
BUILTIN(F_SteamUGCGetSubscribedItems);
BUILTIN(F_SteamUGCGetItemInstallInfo);
BUILTIN(F_SteamUGCGetItemUpdateInfo);

// Workshop item publishing and queries.
BUILTIN(F_SteamUGCCreateItem);
BUILTIN(F_SteamUGCStartItemUpdate);
BUILTIN(F_SteamUGCSetItemTitle);
BUILTIN(F_SteamUGCSetItemDescription);
BUILTIN(F_SteamUGCSetItemVisibility);
BUILTIN(F_SteamUGCSetItemTags);
BUILTIN(F_SteamUGCSetItemContent);
BUILTIN(F_SteamUGCSetItemPreview);
BUILTIN(F_SteamUGCSubmitItemUpdate);
BUILTIN(F_SteamUGCGetItemUpdateProgress);
BUILTIN(F_SteamUGCRequestItemDetails);
BUILTIN(F_SteamUGCCreateQueryUser);
BUILTIN(F_SteamUGCCreateQueryUserEx);
BUILTIN(F_SteamUGCCreateQueryAll);
BUILTIN(F_SteamUGCCreateQueryAllEx);
BUILTIN(F_SteamUGCQuerySetCloudFilenameFilter);
BUILTIN(F_SteamUGCQuerySetMatchAnyTag);
BUILTIN(F_SteamUGCQuerySetSearchText);
BUILTIN(F_SteamUGCQuerySetRankedByTrendDays);
BUILTIN(F_SteamUGCQueryAddRequiredTag);
BUILTIN(F_SteamUGCQueryAddExcludedTag);
BUILTIN(F_SteamUGCQuerySetReturnLongDescription);
BUILTIN(F_SteamUGCQuerySetReturnTotalOnly);
BUILTIN(F_SteamUGCQuerySetAllowCachedResponse);
BUILTIN(F_SteamUGCSendQuery);
