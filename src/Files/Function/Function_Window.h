// The platform layer beneath the built-ins: system facts, the window's handles and focus, the
// process priority, the clipboard, the file search, and fixed answers for the services this
// platform does not offer (stores, advertising, social networks, achievements).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Variable/RValue.h"

// ---------------------------------------------------------------------------------------------
// System and window.

constexpr double kOsTypeThisPlatform = 0.0;  // the platform number of the desktop runner
double OS_GetType();
double OS_GetDevice();
// The kernel's version as major * 65536 + minor; -1 when it cannot be read.
double OS_GetVersion();
// The language code of the user's locale (LC_ALL, LC_MESSAGES, LANG), "--" when it is none of
// the known codes.
const char* OS_GetLanguage();
// The language code of a locale name such as "da_DK.UTF-8"; "--" when unknown.
const char* OS_LanguageOfLocale(const char* locale);
// The user's country (the locale's territory, upper case); empty when the locale names none.
std::string OS_GetRegion();
std::string OS_RegionOfLocale(const char* locale);
// An interface other than loopback is up with an address.
bool OS_IsNetworkConnected();
double OS_GetCPUDetails();

// The back buffer's size.
double Display_GetDeviceWidth();
double Display_GetDeviceHeight();
// Pixels per logical inch: 96 scaled by the display's pixel density.
double Display_GetDpiX();
double Display_GetDpiY();

void Window_SetTitleAnsi(const char* text);
// The nice level set_program_priority's values stand for (priority class and thread priority
// together); any unlisted value is normal.
int32_t Program_NiceFor(int32_t priority);
// Applies it to the calling thread; a level the process may not take is left alone.
void Program_SetPriority(int32_t priority);
void* Window_GetDevice();
void* Window_GetHandle();
bool Window_HasFocus();

// The main window lost the focus to another program: the platform-service step reports it as
// a pause event. Taking it clears it.
void Platform_RequestPauseEvent();
bool Platform_TakePauseEvent();

// ---------------------------------------------------------------------------------------------
// Clipboard.

std::string Clipboard_GetText();
bool Clipboard_HasText();
// An empty text empties the clipboard.
void Clipboard_SetText(const char* text);

// ---------------------------------------------------------------------------------------------
// File search.

enum : uint32_t {
    kFileReadOnly = 0x1,
    kFileHidden = 0x2,
    kFileSystem = 0x4,
    kFileDirectory = 0x10,
    kFileArchive = 0x20,
    kFileAttributeMask = 0x37,
};
// The attribute bits of the first entry matching the path (its last part may hold * and ?):
// folders 16, plain files 32 (archive), names beginning with '.' hidden, entries the user may
// not write read-only. 0 when nothing matches.
uint32_t File_GetAttributes(const char* path);
// Appends the names (without folder) of the entries of each pattern that pass the attribute
// test, the first pattern's first; "." and ".." are never listed. Null patterns are skipped.
void File_FindAll(std::vector<std::string>& names, const char* first, const char* second, uint32_t mask);
// A folder passes only when the mask asks for folders; any other entry when the mask asks for
// nothing but folders, or shares one of the bits 0x37 with it.
bool File_MatchAttributes(uint32_t attributes, uint32_t mask);

// ---------------------------------------------------------------------------------------------
// Services this platform does not offer.

const char* Achievement_GetPlayerId();
void Achievement_InitPlatform();
bool Achievement_PlatformAvailable();
bool Achievement_PostAchievement();
bool Achievement_PostScore();
double Achievement_LoginStatus();
double Ads_GetDisplayHeight();
double Ads_GetDisplayWidth();
double Ads_Disable();
double Ads_Enable();
void Cloud_SaveData();
void Cloud_Synchronise();
std::string Facebook_AccessToken();
std::string Facebook_UserId();
std::string Facebook_Status();
double Shop_LeaveRating();
void OS_RegisterPlatformConstants();

// ---------------------------------------------------------------------------------------------
// Built-ins that open addresses.

// url_open (url): a text without a scheme names a file of the save area or the game's folder,
// opened as a "file:/" address; anything else goes to the browser (OpenURL). 0 when started,
// 1 after a failure.
void F_UrlOpen(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// url_open_ext (url, target) and url_open_full (url, target, options): the url only.
void F_UrlOpenExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Registers Zarvo_OpenURL, Zarvo_OpenURL_ext, Zarvo_OpenURL_full, url_open, url_open_ext and
// url_open_full, in that order, for the platform-service family.
void Url_RegisterOpenFunctions();
