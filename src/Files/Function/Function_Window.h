// What the window and service built-ins ask of the desktop: display facts, the window's handles
// and focus, the clipboard, and fixed answers for the services this platform does not offer
// (stores, advertising, social networks, achievements). The operating system's facts, the process
// priority and the file search live in the POSIX door (PosixSystem).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/IO/Posix/PosixSystem.h"

// ---------------------------------------------------------------------------------------------
// Display and window.

// Display_GetDeviceWidth and the other display facts: Files/Graphics/Display.h.
void Window_SetTitleAnsi(const char* text);
void* Window_GetDevice();
void* Window_GetHandle();
bool Window_HasFocus();

// ---------------------------------------------------------------------------------------------
// Clipboard.

std::string Clipboard_GetText();
bool Clipboard_HasText();
// An empty text empties the clipboard.
void Clipboard_SetText(const char* text);

// ---------------------------------------------------------------------------------------------
// Services this platform does not offer.

const char* Achievement_GetPlayerId();
// Marks the achievement service unavailable (Achievement_SetAvailable): this platform has none.
void Achievement_InitPlatform();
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
BUILTIN(F_UrlOpen);
// url_open_ext (url, target) and url_open_full (url, target, options): the url only.
BUILTIN(F_UrlOpenExt);
BUILTIN(F_UrlOpenFull);
