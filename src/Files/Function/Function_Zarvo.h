// The platform-service family: virtual keys, achievements, cloud saves, addresses, advertising,
// clickable overlays, system information, device input and GUI coordinates, social login,
// digests and base64, analytics, phone tiles, the application surface, release mode and running
// another game, and the names of other platforms' services, which answer -1.
//
// Handlers live by subject: Function_ZarvoDevice (virtual keys, device input, the GUI layer, the
// application surface), Function_ZarvoAchievements, Function_ZarvoServices (digests, base64 and
// the online services), Function_ZarvoSystem (system information, pause, release mode, players).
// The table is Function_Zarvo.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Code_Function.h"

// Registers the family: the locks and the achievement queue from its cache file, the in-app
// purchase names, the platform's achievement start-up, the 342 names of the table, then the
// script runtime's helpers.
void InitZarvoFunctions();

// What cvr_release_mode calls with (value < 0.5): the runner installs the checked-mode switch.
using ZarvoCheckedModeHook = void (*)(bool checked);
void Zarvo_SetCheckedModeHook(ZarvoCheckedModeHook hook);

// analytics_event_ext's parameters after the event name: every pair must be a string key and a
// number value (kind words exactly 1 and 0); a lone key after the last pair is ignored. False
// (pairs untouched) for a malformed pair.
bool Analytics_ReadPairs(int32_t argc, const RValue* args, std::vector<std::pair<std::string, double>>& pairs);

// What a cloud back end's finished request reports as event 67: {"id", "errorString",
// "resultString", "status", "description"}. A status below 0 carries the error text, above 0 the
// result text, 0 two texts (the description, then the result); keys without a text hold 0.
// Returns the new map's index. No back end of this platform completes a request.
int32_t Cloud_BuildResultMap(int32_t id, int32_t status, const uint8_t* data, int32_t size);
class HTTP_REQ_CONTEXT;
int32_t Cloud_ResultHandler(HTTP_REQ_CONTEXT* node, void* userData, int32_t* outMap);

// The texts the string digests hash: the UTF-8 bytes, or each code point as two bytes,
// little-endian (above U+FFFF its low 16 bits).
std::string Digest_Utf16Bytes(const char* text);

// ---------------------------------------------------------------------------------------------
// Handlers, in table order.

BUILTIN(F_VirtualKeyAdd);
BUILTIN(F_VirtualKeyDelete);
BUILTIN(F_VirtualKeyShow);
BUILTIN(F_VirtualKeyHide);

BUILTIN(F_AchievementLogin);
BUILTIN(F_AchievementLogout);
BUILTIN(F_AchievementPost);
BUILTIN(F_AchievementIncrement);
BUILTIN(F_AchievementPostScore);
BUILTIN(F_AchievementAvailable);
BUILTIN(F_AchievementReset);
BUILTIN(F_AchievementShowAchievements);
BUILTIN(F_AchievementShowLeaderboards);
BUILTIN(F_AchievementLoadFriends);
BUILTIN(F_AchievementLoadLeaderboard);
BUILTIN(F_AchievementGetPic);
BUILTIN(F_AchievementLoadProgress);
BUILTIN(F_AchievementEvent);
BUILTIN(F_AchievementGetInfo);
BUILTIN(F_AchievementGetChallenges);
BUILTIN(F_AchievementSendChallenge);
BUILTIN(F_AchievementShow);
BUILTIN(F_AchievementShowChallengeNotifications);

BUILTIN(F_CloudFileSave);
BUILTIN(F_CloudStringSave);
BUILTIN(F_CloudSynchronise);

BUILTIN(F_UrlGetDomain);

BUILTIN(F_ZarvoEnableAds);
BUILTIN(F_AdsDisable);
BUILTIN(F_AdsEnable);
BUILTIN(F_AdsMove);
BUILTIN(F_AdsGetDisplayWidth);
BUILTIN(F_AdsGetDisplayHeight);
BUILTIN(F_AdsEvent);
BUILTIN(F_AdsEventPreload);
BUILTIN(F_AdsSetup);
BUILTIN(F_AdsInterstitialAvailable);
BUILTIN(F_AdsInterstitialDisplay);
BUILTIN(F_AdsEngagementAvailable);
BUILTIN(F_AdsEngagementActive);
BUILTIN(F_AdsEngagementLaunch);
BUILTIN(F_AdsSetRewardCallback);

BUILTIN(F_ClickableAdd);
BUILTIN(F_ClickableAddExt);
BUILTIN(F_ClickableChange);
BUILTIN(F_ClickableChangeExt);
BUILTIN(F_ClickableDelete);
BUILTIN(F_ClickableExists);
BUILTIN(F_ClickableSetStyle);
BUILTIN(F_ShopLeaveRating);

BUILTIN(F_GetTimer);
BUILTIN(F_ZarvoGetPlatform);
BUILTIN(F_ZarvoGetDevice);
BUILTIN(F_ZarvoGetCPUDetails);
BUILTIN(F_ZarvoGetSessionKey);
BUILTIN(F_OsGetConfig);
BUILTIN(F_OsGetInfo);
BUILTIN(F_OsGetLanguage);
BUILTIN(F_OsGetRegion);
BUILTIN(F_OsRequestPermission);
BUILTIN(F_OsCheckPermission);
BUILTIN(F_CodeIsCompiled);
BUILTIN(F_DisplayGetDpiX);
BUILTIN(F_DisplayGetDpiY);
BUILTIN(F_DisplayGetGuiWidth);
BUILTIN(F_DisplayGetGuiHeight);
BUILTIN(F_DisplaySetGuiSize);
BUILTIN(F_DisplaySetGuiMaximise);

BUILTIN(F_AchievementLoginStatus);
BUILTIN(F_OpenfeintStart);
BUILTIN(F_AchievementMapAchievement);
BUILTIN(F_AchievementMapLeaderboard);
BUILTIN(F_OpenfeintSendChallenge);
BUILTIN(F_OpenfeintSendInvite);
BUILTIN(F_OpenfeintSendSocial);
BUILTIN(F_OpenfeintSetUrl);
BUILTIN(F_OpenfeintAcceptChallenge);
BUILTIN(F_OpenfeintSendResult);

BUILTIN(F_DeviceMouseRawX);
BUILTIN(F_DeviceMouseRawY);
BUILTIN(F_DeviceGetTiltX);
BUILTIN(F_DeviceGetTiltY);
BUILTIN(F_DeviceGetTiltZ);
BUILTIN(F_DeviceIsKeypadOpen);
BUILTIN(F_DeviceMouseXToGui);
BUILTIN(F_DeviceMouseYToGui);

BUILTIN(F_FacebookInit);
BUILTIN(F_FacebookLogin);
BUILTIN(F_FacebookLogout);
BUILTIN(F_FacebookStatus);
BUILTIN(F_FacebookGraphRequest);
BUILTIN(F_FacebookDialog);
BUILTIN(F_FacebookPostMessage);
BUILTIN(F_FacebookSendInvite);
BUILTIN(F_FacebookUserId);
BUILTIN(F_FacebookAccessToken);
BUILTIN(F_FacebookLaunchOfferwall);
BUILTIN(F_FacebookCheckPermission);
BUILTIN(F_FacebookRequestReadPermissions);
BUILTIN(F_FacebookRequestPublishPermissions);

BUILTIN(F_OsIsPaused);
BUILTIN(F_WindowHasFocus);

BUILTIN(F_Base64Encode);
BUILTIN(F_Base64Decode);
BUILTIN(F_Md5StringUnicode);
BUILTIN(F_Md5StringUtf8);
BUILTIN(F_Md5File);
BUILTIN(F_Sha1StringUnicode);
BUILTIN(F_Sha1StringUtf8);
BUILTIN(F_Sha1File);

BUILTIN(F_OsIsNetworkConnected);
BUILTIN(F_OsPowersaveEnable);
BUILTIN(F_OsLockOrientation);
BUILTIN(F_AnalyticsEvent);
BUILTIN(F_AnalyticsEventExt);

// The phone-tile names: N picks the built-in's name and parameter word.
template <int N>
void F_WinphoneTile(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
BUILTIN(F_WinphoneTileNotSupported);
BUILTIN(F_WinphoneTileBackgroundColour);
BUILTIN(F_WinphoneTileWideContent);
BUILTIN(F_WinphoneTileCycleImages);

BUILTIN(F_CvrReleaseMode);
BUILTIN(F_ApplicationSurfaceDrawEnable);
BUILTIN(F_ApplicationGetPosition);
BUILTIN(F_ApplicationSurfaceEnable);
BUILTIN(F_ApplicationSurfaceIsEnabled);
BUILTIN(F_ZvgPlayerRun);
BUILTIN(F_ZvgPlayerRestarted);
BUILTIN(F_ZvgPlayerLaunchArgs);
BUILTIN(F_ExtensionStubfuncReal);
BUILTIN(F_ExtensionStubfuncString);

// Every name of another platform's service: the number -1.
BUILTIN(F_NotSupportedStub);
