// The platform back ends of the service built-ins: opening an address in the user's browser, the
// video adapter's description, the machine's identity, a bounded wide-character formatter, and
// the services other platforms offer (advertising, analytics, achievements, social posting,
// power saving, orientation), present here as operations that do nothing.
//
// Addresses open through xdg-open; the focus-loss pause event is raised from here too.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------------------------
// Addresses.

// Backslashes become slashes, and every doubled slash loses one slash unless a ':' stands right
// before it (the "//" after a scheme stays).
std::string Url_Clean(const std::string& url);

// Starts the desktop's launcher with the cleaned address as its only argument (an argument
// vector, never a shell). 0 when it started; 1 after a failure, reported on RunnerConsole and as
// the non-fatal error "Could not launch openUrl". An address that begins with '-' is refused: the
// launcher would read it as an option.
double OpenURL(const char* url);

// The launcher program, searched on PATH unless it holds a '/'; null restores "xdg-open".
void Platform_SetUrlLauncher(const char* program);

// ---------------------------------------------------------------------------------------------
// Focus.

// The main window lost the focus to another program: the platform-service step reports it as
// a pause event. Taking it clears it.
void Platform_RequestPauseEvent();
bool Platform_TakePauseEvent();

// ---------------------------------------------------------------------------------------------
// Video adapter.

// What the graphics back end knows of its adapter; it sets this when its device is made.
struct VideoAdapterInfo {
    std::string description;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t subsystemId = 0;
    uint32_t revision = 0;
    uint64_t dedicatedVideoMemory = 0;
    uint64_t dedicatedSystemMemory = 0;
    uint64_t sharedSystemMemory = 0;
    void* device = nullptr;   // null: the window system's graphics context stands in
    void* context = nullptr;
};
void Platform_SetVideoAdapterInfo(const VideoAdapterInfo& info);

// A new ds_map of the adapter's description (the "video_adapter_*" keys, and the device and its
// context as pointer values), built and published under DsMutex. Returns its index.
int32_t Platform_GetVideoAdapterInfo();

// ---------------------------------------------------------------------------------------------
// Machine identity.

// *out becomes a new memory-manager text: the machine's identifier (/etc/machine-id), or
// "NOT SUPPORTED" when it cannot be read. The caller frees it.
void Platform_GetDeviceId(char** out);
// The file the identifier is read from; null restores /etc/machine-id.
void Platform_SetMachineIdPath(const char* path);

// ---------------------------------------------------------------------------------------------
// Formatting.

// Bounded wide-character print: the number of characters written, or -1 on an error (a text
// that does not fit included).
int Platform_FormatWide(wchar_t* buffer, size_t capacity, const wchar_t* format, ...);
int Platform_FormatWideV(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args);

// ---------------------------------------------------------------------------------------------
// Services this platform does not have: each ignores its arguments.

void Platform_AdsMove();
void Platform_SetOrientationAllowed(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
void Platform_PauseHook();
void Platform_AnalyticsEvent(const char* event);
void Platform_AnalyticsEventExt(const char* event, const char* const* parameters, int32_t count);
void Platform_SetPowerSave(bool enable);
void Platform_PostAchievement();
void Platform_IncrementAchievement();
void Platform_PostScore();
void Platform_MapAchievement();
void Platform_MapLeaderboard();
void Platform_SocialCall();
// A new, empty memory-manager text; the caller frees it.
char* Platform_AcceptChallenge();
int32_t Platform_GetOrientation();
