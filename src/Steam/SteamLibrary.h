// The door to the Steam client library: loads it, resolves its flat entry points and forwards to
// them. Nothing else calls an entry point; the interfaces it hands out are declared in SteamApi.h.
// Every forwarder answers neutrally (false, null, 0) while the library is not loaded.
#pragma once
#include <cstdint>

#include "Steam/SteamApi.h"

// What a load reports for each entry point it cannot find: its name and the system error code.
using SteamLibrary_MissingHook = void (*)(const char* name, int32_t errorCode);

enum class SteamLoad {
    Loaded,
    NotLoaded,           // the library did not open; errorCode holds the system code
    MissingEntryPoints,  // opened, but at least one entry point is absent; it is unloaded again
};

// Opens the library at the absolute path and resolves every entry point, reporting each missing
// one through onMissing (null: none reported).
SteamLoad SteamLibrary_Load(const char* path, int32_t* errorCode, SteamLibrary_MissingHook onMissing);
// Unloads the library and forgets the entry points; nothing when it is not loaded.
void SteamLibrary_Unload();
bool SteamLibrary_IsLoaded();

bool SteamLib_InitSafe();
ISteamClient* SteamLib_Client();
void SteamLib_RunCallbacks();
void SteamLib_Shutdown();
HSteamUser SteamLib_GetHSteamUser();
HSteamPipe SteamLib_GetHSteamPipe();
void SteamLib_RegisterCallback(CCallbackBase* listener, int32_t callback);
void SteamLib_UnregisterCallback(CCallbackBase* listener);
void SteamLib_RegisterCallResult(CCallbackBase* listener, SteamAPICall_t call);
void SteamLib_UnregisterCallResult(CCallbackBase* listener, SteamAPICall_t call);
