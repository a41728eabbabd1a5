/*
 * Connects script built-ins to the desktop window, the clipboard and the system's opener for
 * addresses. Window and clipboard calls pass straight to the window layer, with null texts turned
 * into empty ones, while the store, advertising and social calls give constant answers. The url
 * built-ins all end in OpenUrlArgument, which uses the first colon to tell a file name from an
 * address and has FileAddress build the address of a file. Nothing here keeps state between calls.
 */
#include "Files/Function/Function_Window.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/Posix/PosixFiles.h"
#include "Files/Run/Achievements.h"
#include "Files/Run/ServiceBackends.h"
#include "Files/Variable/RValueString.h"
#include "Files/Graphics/Device.h"
#include "SDL/Window.h"
#include "SDL/WindowServices.h"

// ---------------------------------------------------------------------------------------------
// Display and window.

// The window system takes UTF-8 titles; there is no other code page to pass through. Only the
// window's title changes: the caption, which window_get_caption and the dialogs read, stays.
void Window_SetTitleAnsi(const char* text) { Window_SetTitle(text != nullptr ? text : ""); }

// Both pointers are passed on untyped, so the caller must know what they really point to.
void* Window_GetDevice() { return MainWindow_GraphicsContext(); }
void* Window_GetHandle() { return MainWindow_NativeHandle(); }
bool Window_HasFocus() { return MainWindow_HasKeyboardFocus(); }

// ---------------------------------------------------------------------------------------------
// Clipboard.

std::string Clipboard_GetText() { return Clipboard_HasSystemText() ? Clipboard_GetSystemText() : std::string(); }
bool Clipboard_HasText() { return Clipboard_HasSystemText(); }
void Clipboard_SetText(const char* text) { Clipboard_SetSystemText(text != nullptr ? text : ""); }

// ---------------------------------------------------------------------------------------------
// Services this platform does not offer.

const char* Achievement_GetPlayerId() { return "player"; }
void Achievement_InitPlatform() { Achievement_SetAvailable(false); }
bool Achievement_PostAchievement() { return false; }
bool Achievement_PostScore() { return false; }
double Achievement_LoginStatus() { return 0.0; }
double Ads_GetDisplayHeight() { return 0.0; }
double Ads_GetDisplayWidth() { return 0.0; }
double Ads_Disable() { return 0.0; }
double Ads_Enable() { return 0.0; }
void Cloud_SaveData() {}
void Cloud_Synchronise() {}
std::string Facebook_AccessToken() { return {}; }
std::string Facebook_UserId() { return {}; }
std::string Facebook_Status() { return "IDLE"; }
double Shop_LeaveRating() { return 0.0; }
void OS_RegisterPlatformConstants() {}

// ---------------------------------------------------------------------------------------------
// Built-ins that open addresses.

namespace {

constexpr char kFilePrefix[] = "file:/";
constexpr size_t kFilePrefixCompare = sizeof kFilePrefix;  // its six characters and the end
constexpr size_t kUrlPathBytes = 1024;

// The address of a file of the save area, else the game's folder; empty when neither holds it.
// Paths here begin with their root slash, which the prefix's slash stands for.
std::string FileAddress(const char* name) {
    const std::string path = LoadSave_ResolveExistingFile(name);
    if (path.empty()) return {};
    // Dropping the root slash avoids a double one: "/home/a.txt" becomes "file:/home/a.txt". A
    // path without a root slash is appended whole.
    std::string address = kFilePrefix + (path[0] == '/' ? path.substr(1) : path);
    // Leaves at most 1023 bytes, which with the terminator make 1024; an address of 1030 bytes
    // loses its last 7.
    if (address.size() >= kUrlPathBytes) address.resize(kUrlPathBytes - 1);
    return address;
}

void OpenUrlArgument(RValue* result, int32_t argc, RValue* args) {
    // Written first, so that the early returns below still leave a number in result.
    RValue_SetReal(result, 0.0);
    if (argc != 1) {
        ErrorReport("Illegal argument count", false);
        return;
    }
    if (args[0].Kind() != VALUE_STRING) {
        ErrorReport("Illegal argument type", false);
        return;
    }
    const char* text = RValue_GetStringText(&args[0]);
    // strchr must not be given null. An empty text has no colon and so takes the file branch.
    if (text == nullptr) text = "";
    const char* colon = std::strchr(text, ':');
    // A single character before the colon is taken as a drive letter, not a scheme: "C:/a.txt" has
    // its colon at index 1 and is looked up as a file, while "mailto:" has it at index 6 and
    // counts as an address.
    if (colon == nullptr || colon - text == 1) {
        const std::string address = FileAddress(text);
        if (address.empty())
            ErrorReport("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                        "included file.",
                        false);
        else {
            RValue_SetReal(result, OpenURL(address.c_str()));
            // Leaves at once, so that the raw text is not opened as well after the file's address.
            return;
        }
    }
    if (strncasecmp(text, kFilePrefix, kFilePrefixCompare) == 0) {
        ErrorReport("file URI protocol not support.", false);
        return;
    }
    RValue_SetReal(result, OpenURL(text));
}

}  // namespace

void F_UrlOpen(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    OpenUrlArgument(result, argc, args);
}

void F_UrlOpenExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Any further arguments are hidden from the strict count check by passing 1, while 0 stays 0
    // so that a call without a url is still reported.
    OpenUrlArgument(result, argc > 0 ? 1 : 0, args);
}

void F_UrlOpenFull(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    F_UrlOpenExt(result, self, other, argc, args);
}
