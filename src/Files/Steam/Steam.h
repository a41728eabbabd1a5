// Steam: start-up, the per-frame pump and shutdown of the Steam services, and what the Steam
// built-ins share. Steam runs only when the package carries a non-zero application id and the
// client library (libsteam_api.so beside the executable) loads and starts; otherwise every
// steam_ built-in gives its fixed answer for Steam being off.
//
// Everything here runs on the main thread; the library delivers its answers only inside
// Steam_RunFrame.
//
// Steam_Init, called by InitSteamFunctions before the names are registered, needs all 11 entry
// points. The runner talks to the library only through the interface classes of
// src/Steam/SteamApi.h; answers arrive inside Steam_RunFrame (right after the network poll in the
// frame step) and reach scripts as asynchronous event 69, posted with Async_PostEvent, or, for
// leaderboard downloads, through a pending request of their own. Request ids come from the counter
// that numbers the pending requests (Async_TakeRequestId). Every built-in goes through one wrapper
// that first gives the name's Steam-off answer; a handler whose interface is missing returns and
// leaves it. SteamContext holds 20 interfaces; request holders own themselves and are freed at
// shutdown. Listener templates are in SteamCallbacks.h; the services and their built-ins are by
// file (user, friends and overlay; cloud files and publish; screenshots; statistics; leaderboards;
// Workshop items and downloads; Workshop updates and queries); the family's table with each name's
// Steam-off answer is Function/Function_Steam.cpp.
#pragma once
#include <cstdint>

#include "Steam/SteamApi.h"

// The interfaces found at start-up, in the order they are obtained. A start-up that stops at a
// missing interface leaves it and every later one null: every user tests its pointer.
struct SteamContext {
#define STEAM_CONTEXT_MEMBER(member, type, getter, version, handles) type* member = nullptr;
    STEAM_INTERFACES(STEAM_CONTEXT_MEMBER)
#undef STEAM_CONTEXT_MEMBER

    // Fills the pointers in order; false when the client or an interface is missing.
    bool Init();
};

extern SteamContext g_SteamContext;

// Start-up, once per run, before the steam_ built-ins are registered.
void Steam_Init();
bool Steam_IsInitialised();
// Delivers the library's pending answers, then stores changed statistics.
void Steam_RunFrame();
// Ends every Steam service and unloads the library; nothing while Steam is off.
void Steam_Shutdown();
// A failed start is not retried by the runner within its process; a harness that starts many
// games in one process forgets it so that the next start tries again.
void Steam_ForgetFailedStart();

// Loads the library beside the executable and resolves its entry points, logging each failure.
bool LoadSteamLib();
// The library's warning texts go to the output console unchanged.
void Steam_WarningHook(int32_t severity, const char* text);

// The running application's id, or 0 without a utils interface.
AppId_t Steam_AppId();
// The user is signed in (false without a user interface).
bool Steam_LoggedOn();

// A request id for an answer that comes later: the current value of the counter that numbers
// the pending asynchronous requests, which then advances.
int32_t Steam_TakeRequestId();

// Posts a Steam event map to the next asynchronous pass.
void Steam_PostEvent(int32_t map);
// Adds an unsigned 64-bit id to an event map as an int64 value.
void Steam_AddInt64(int32_t map, const char* key, uint64_t value);

// Services of the Steam parts, started and ended by the lifecycle in this order.
void Steam_UserStats_Init();
void Steam_UserStats_Shutdown();
void Steam_UserStats_StoreStep();
void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();
void Steam_Friends_Init();
void Steam_Friends_Shutdown();
void Steam_UGC_Init();
void Steam_UGC_Shutdown();
// The leaderboard table and its queued requests, set up and freed with the statistics.
void Steam_Leaderboards_Init();
void Steam_Leaderboards_Shutdown();
