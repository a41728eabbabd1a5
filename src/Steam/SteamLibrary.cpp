/*
 * Keeps one process-wide library handle and a table of function pointers looked up by name in it.
 * A load fills the table completely or leaves it empty, and an unload clears it. Each forwarder
 * tests its own pointer before calling through it, so callers need no loaded check of their own.
 * Handle and table have no lock here.
 */
#include "Steam/SteamLibrary.h"

#include "Files/IO/Posix/PosixLibrary.h"

namespace {

// One pointer per entry point, named as the library exports it.
struct EntryPoints {
#define STEAM_ENTRY_POINTER(name, result, params) result(*name) params = nullptr;
    // The same list declares the pointers here and resolves them in SteamLibrary_Load, so the two
    // cannot drift apart; a forwarder is still written by hand.
    STEAM_ENTRY_POINTS(STEAM_ENTRY_POINTER)
#undef STEAM_ENTRY_POINTER
};

PosixLibrary* s_library = nullptr;
EntryPoints s_api;

}  // namespace

SteamLoad SteamLibrary_Load(const char* path, int32_t* errorCode, SteamLibrary_MissingHook onMissing) {
    // Drops any earlier library first, so a failed reload leaves nothing loaded, not the old one.
    SteamLibrary_Unload();
    s_library = Posix_OpenLibrary(path, errorCode);
    if (s_library == nullptr) return SteamLoad::NotLoaded;
    bool missing = false;
    // Every name is tried, so that each missing one is reported.
#define STEAM_RESOLVE(name, result, params)                                               \
    {                                                                                     \
        int32_t code = 0;                                                                 \
        s_api.name = reinterpret_cast<result(*) params>(Posix_FindSymbol(s_library, #name, &code)); \
        if (s_api.name == nullptr) {                                                      \
            missing = true;                                                               \
            if (onMissing != nullptr) onMissing(#name, code);                             \
        }                                                                                 \
    }
    // Lookup codes go to onMissing alone; errorCode is passed only to the open above.
    STEAM_ENTRY_POINTS(STEAM_RESOLVE)
#undef STEAM_RESOLVE
    if (missing) {
        // One absent name discards the names that did resolve, so no forwarder works on a partial
        // table.
        SteamLibrary_Unload();
        return SteamLoad::MissingEntryPoints;
    }
    return SteamLoad::Loaded;
}

void SteamLibrary_Unload() {
    // Cleared before the close, so no pointer into the unloaded library stays behind.
    s_api = EntryPoints{};
    Posix_CloseLibrary(s_library);
    s_library = nullptr;
}

bool SteamLibrary_IsLoaded() { return s_library != nullptr; }

bool SteamLib_InitSafe() { return s_api.SteamAPI_InitSafe != nullptr && s_api.SteamAPI_InitSafe(); }
ISteamClient* SteamLib_Client() { return s_api.SteamClient != nullptr ? s_api.SteamClient() : nullptr; }
void SteamLib_RunCallbacks() {
    if (s_api.SteamAPI_RunCallbacks != nullptr) s_api.SteamAPI_RunCallbacks();
}
// Does not unload. Call it before SteamLibrary_Unload, since afterwards the pointer is null and
// this does nothing.
void SteamLib_Shutdown() {
    if (s_api.SteamAPI_Shutdown != nullptr) s_api.SteamAPI_Shutdown();
}
HSteamUser SteamLib_GetHSteamUser() { return s_api.SteamAPI_GetHSteamUser != nullptr ? s_api.SteamAPI_GetHSteamUser() : 0; }
HSteamPipe SteamLib_GetHSteamPipe() { return s_api.SteamAPI_GetHSteamPipe != nullptr ? s_api.SteamAPI_GetHSteamPipe() : 0; }
void SteamLib_RegisterCallback(CCallbackBase* listener, int32_t callback) {
    if (s_api.SteamAPI_RegisterCallback != nullptr) s_api.SteamAPI_RegisterCallback(listener, callback);
}
void SteamLib_UnregisterCallback(CCallbackBase* listener) {
    if (s_api.SteamAPI_UnregisterCallback != nullptr) s_api.SteamAPI_UnregisterCallback(listener);
}
void SteamLib_RegisterCallResult(CCallbackBase* listener, SteamAPICall_t call) {
    if (s_api.SteamAPI_RegisterCallResult != nullptr) s_api.SteamAPI_RegisterCallResult(listener, call);
}
void SteamLib_UnregisterCallResult(CCallbackBase* listener, SteamAPICall_t call) {
    if (s_api.SteamAPI_UnregisterCallResult != nullptr) s_api.SteamAPI_UnregisterCallResult(listener, call);
}
