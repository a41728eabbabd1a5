#include "Files/Run/ServiceBackends.h"

#include <atomic>
#include <cwchar>

#include "Files/Code/Code_Error.h"
#include "Files/IO/Posix/PosixFiles.h"
#include "Files/IO/Posix/PosixSystem.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsTable.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"
#include "SDL/WindowServices.h"

namespace {

constexpr char kDefaultLauncher[] = "xdg-open";
constexpr char kLaunchFailed[] = "OpenURL: ShellExecute failed.";
constexpr char kOptionRefused[] = "OpenURL: Refused an address that begins with '-'.";
constexpr char kCouldNotLaunch[] = "Could not launch openUrl";

std::string s_launcher = kDefaultLauncher;
VideoAdapterInfo s_adapter;

// Logs the specific reason but raises the same general error each time, then returns 1 so that
// OpenURL can return the result directly.
double LaunchFailed(const char* why) {
    RunnerConsole->Output("%s\n", why);
    ErrorReport(kCouldNotLaunch, false);
    return 1.0;
}

// Allocates one byte more than the text for the terminator. std::string::copy writes none, so that
// last byte is left as MM_ALLOC delivered it. A failed allocation gives null.
char* CopyText(const std::string& text) {
    char* copy = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(text.size() + 1), true));
    if (copy != nullptr) text.copy(copy, text.size());
    return copy;
}

void AddPointer(CDS_Map* map, const char* keyText, void* pointer) {
    RValue key{};
    RValue_SetString(&key, keyText);
    const RValue value = RValue_MakePtr(pointer);
    map->Add(&key, &value);
    // The key's string has to outlive the Add call that reads it, so it is released only here.
    RValue_Release(&key);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Addresses.

std::string Url_Clean(const std::string& url) {
    std::string text = url;
    for (char& c : text)
        if (c == '\\') c = '/';
    size_t at = text.find("//");
    while (at != std::string::npos) {
        // Testing for position 0 first keeps text[at - 1] inside the string when the address
        // starts with "//".
        if (at == 0 || text[at - 1] != ':') {
            text.erase(at, 1);  // and look again at the same place
        } else {
            // Steps one place past a kept pair; without it find would return the same position
            // forever.
            ++at;
        }
        at = text.find("//", at);
    }
    return text;
}

double OpenURL(const char* url) {
    // A null address is treated as empty, since a std::string cannot be built from null.
    const std::string address = Url_Clean(url != nullptr ? url : "");
    // The launcher takes words that begin with '-' as its options; an address never does.
    if (!address.empty() && address[0] == '-') return LaunchFailed(kOptionRefused);
    // Started directly with an argument vector: nothing in the address reaches a shell.
    if (!Posix_StartProcess({s_launcher, address}, std::string(), nullptr))
        return LaunchFailed(kLaunchFailed);
    return 0.0;
}

void Platform_SetUrlLauncher(const char* program) { s_launcher = program != nullptr ? program : kDefaultLauncher; }

namespace {
std::atomic<bool> s_pauseEvent{false};
}  // namespace

void Platform_RequestPauseEvent() { s_pauseEvent = true; }
// Reads and clears in one atomic step, so a request arriving from another thread meanwhile is not
// lost. Several requests before one take count as a single event.
bool Platform_TakePauseEvent() { return s_pauseEvent.exchange(false); }

// ---------------------------------------------------------------------------------------------
// Video adapter.

void Platform_SetVideoAdapterInfo(const VideoAdapterInfo& info) { s_adapter = info; }

int32_t Platform_GetVideoAdapterInfo() {
    // Held until return, so the map is filled and registered under one lock.
    CDsScopedLock lock;
    CDS_Map* map = MM_New<CDS_Map>(__FILE__, __LINE__);
    if (map == nullptr) return -1;
    const VideoAdapterInfo& a = s_adapter;
    const struct {
        const char* key;
        // The 64-bit memory sizes become doubles, which are exact up to 2^53 bytes.
        double value;
    } numbers[] = {
        {"video_adapter_vendorid", static_cast<double>(a.vendorId)},
        {"video_adapter_deviceid", static_cast<double>(a.deviceId)},
        {"video_adapter_subsysid", static_cast<double>(a.subsystemId)},
        {"video_adapter_revision", static_cast<double>(a.revision)},
        {"video_adapter_dedicatedvideomemory", static_cast<double>(a.dedicatedVideoMemory)},
        {"video_adapter_dedicatedsystemmemory", static_cast<double>(a.dedicatedSystemMemory)},
        {"video_adapter_sharedsystemmemory", static_cast<double>(a.sharedSystemMemory)},
    };
    map->AddRealOrString("video_adapter_description", 0.0, a.description.c_str());
    for (const auto& n : numbers) map->AddRealOrString(n.key, n.value, nullptr);
    // With neither pointer set, both keys receive the same window graphics context.
    AddPointer(map, "video_d3d11_device", a.device != nullptr ? a.device : MainWindow_GraphicsContext());
    AddPointer(map, "video_d3d11_context", a.context != nullptr ? a.context : MainWindow_GraphicsContext());
    const int32_t index = DsMap_Register(map);
    // A negative index means the map was not registered, so it is still owned here and must be
    // deleted.
    if (index < 0) MM_Delete(map);
    return index;
}

// ---------------------------------------------------------------------------------------------
// Machine identity.

void Platform_GetDeviceId(char** out) { *out = CopyText(Win32_GetMachineGuid()); }

void Platform_SetMachineIdPath(const char* path) { Win32_SetMachineGuidPath(path); }

// ---------------------------------------------------------------------------------------------
// Formatting.

int Platform_FormatWideV(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args) {
    if (buffer == nullptr || format == nullptr || capacity == 0) return -1;
    // Unlike vsnprintf, vswprintf returns a negative value when the text does not fit, not the
    // length needed.
    return std::vswprintf(buffer, capacity, format, args);
}

int Platform_FormatWide(wchar_t* buffer, size_t capacity, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int count = Platform_FormatWideV(buffer, capacity, format, args);
    va_end(args);
    return count;
}

// ---------------------------------------------------------------------------------------------
// Services this platform does not have.

void Platform_AdsMove() {}
void Platform_SetOrientationAllowed(bool, bool, bool, bool) {}
void Platform_PauseHook() {}
void Platform_AnalyticsEvent(const char*) {}
void Platform_AnalyticsEventExt(const char*, const char* const*, int32_t) {}
void Platform_SetPowerSave(bool) {}
void Platform_PostAchievement() {}
void Platform_IncrementAchievement() {}
void Platform_PostScore() {}
void Platform_MapAchievement() {}
void Platform_MapLeaderboard() {}
void Platform_SocialCall() {}
// Allocates even for an empty text, so the caller frees it like any other result.
char* Platform_AcceptChallenge() { return CopyText(std::string()); }
int32_t Platform_GetOrientation() { return 0; }
