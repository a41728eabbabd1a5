/*
 * Starts, pumps and stops the Steam client library and holds the state this lifecycle turns on.
 * Steam_Init takes the application id from the game header, writes the id file for a positive id,
 * loads the library and then starts the services in table order. If loading or starting fails, it
 * sets a flag that blocks another try, clears the interface pointers and unloads the library.
 * Steam_RunFrame and Steam_Shutdown do nothing until a start has succeeded. Request holders link
 * themselves into a list, so shutdown can free those still waiting.
 */
#include "Files/Steam/Steam.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Files/Function/Function_DataStructures.h"
#include "Files/IO/FileSystem.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/Posix/PosixSystem.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Steam/SteamCallbacks.h"
#include "Platform/MemoryManager.h"
#include "Steam/SteamLibrary.h"

// Cleared before the library is unloaded, so that no interface pointer outlives the code behind
// it.
SteamContext g_SteamContext;

namespace {

// Paths built here (the id file) hold at most this many bytes.
constexpr size_t kSteamPathBytes = 1024;
constexpr char kLibraryName[] = "libsteam_api.so";

const char* s_failure = nullptr;  // why the start-up failed, or null
bool s_initialised = false;       // g_bSteamInitialised
bool s_failed = false;            // never retried within the process

// Head of the doubly linked list of live holders, newest first; null when there are none.
SteamRequestHolder* s_holders = nullptr;

// The folder of the executable, without a trailing separator.
std::string ExecutableFolder() {
    // The returned block belongs to this function: its text is copied before it is freed.
    char* folder = File_GetDirectory(Win32_GetExePath().c_str());
    std::string text = folder != nullptr ? folder : "";
    MemoryManager::Free(folder);
    return text;
}

// "steam_appid.txt" beside the executable tells the client which game runs.
void WriteAppIdFile(int32_t appId) {
    const std::string path = ExecutableFolder() + "/steam_appid.txt";
    OutputConsole->Output("steamfile:%s\n", path.c_str());
    // A path of 1024 bytes or more is treated like a file that cannot be opened: it is logged and
    // the start-up goes on.
    FILE* file = path.size() < kSteamPathBytes ? LoadSave_FOpenUtf8(path.c_str(), "wb") : nullptr;
    if (file == nullptr) {
        OutputConsole->Output("Failed to open %s\n", path.c_str());
        return;
    }
    std::fprintf(file, "%d", appId);
    std::fclose(file);
}

// Passed to SteamLibrary_Load as its callback; the MissingEntryPoints case in LoadSteamLib logs
// nothing itself.
void ReportMissingEntryPoint(const char* name, int32_t errorCode) {
    OutputConsole->Output("ERROR: Failed to find function %s error %d\n", name, errorCode);
}

bool StartServices() {
    OutputConsole->Output("Steam - SteamAPI_InitSafe\n");
    if (!SteamLib_InitSafe()) {
        OutputConsole->Output("SteamAPI_InitSafe() failed\n");
        s_failure = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
        return false;
    }
    // Init stops at the first missing interface, so the later pointers must already be null rather
    // than left from an earlier start.
    g_SteamContext = SteamContext{};
    // A missing interface does not stop the start-up: the services test their pointers.
    g_SteamContext.Init();
    OutputConsole->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    if (ISteamClient* client = SteamLib_Client()) client->SetWarningMessageHook(Steam_WarningHook);

    struct Service {
        const char* line;
        void (*start)();
    };
    static constexpr Service kServices[] = {
        {"Steam - Steam_UserStats_Init()\n", Steam_UserStats_Init},
        {"Steam - Steam_RemoteStorage_Init()\n", Steam_RemoteStorage_Init},
        {"Steam - Steam_Screenshots_Init()\n", Steam_Screenshots_Init},
        {"Steam - Steam_Friends_Init()\n", Steam_Friends_Init},
        {"Steam - Steam_UGC_Init()\n", Steam_UGC_Init},
    };
    // The context is filled before this loop, so each service can look up its interface as it
    // starts.
    for (const Service& service : kServices) {
        OutputConsole->Output("%s", service.line);
        service.start();
    }
    // Set after the services have started: until then Steam_IsInitialised still gives false.
    s_initialised = true;
    // No line end: the next console line continues this one.
    OutputConsole->Output("g_bSteamInitialised being set to true");
    return true;
}

}  // namespace

bool SteamContext::Init() {
    ISteamClient* client = SteamLib_Client();
    if (client == nullptr) return false;
    [[maybe_unused]] const HSteamUser hUser = SteamLib_GetHSteamUser();
    [[maybe_unused]] const HSteamPipe hPipe = SteamLib_GetHSteamPipe();
// One fetch and test per interface. The handles argument selects, by token pasting, which handles
// the getter receives; no comma stands before version here, so the pasted macro has to supply it.
#define STEAM_GET_INTERFACE(member, type, getter, version, handles)               \
    member = client->getter(STEAM_GETTER_ARGS_##handles(hUser, hPipe) version); \
    if (member == nullptr) return false;
    STEAM_INTERFACES(STEAM_GET_INTERFACE)
#undef STEAM_GET_INTERFACE
    return true;
}

bool LoadSteamLib() {
    const std::string path = ExecutableFolder() + "/" + kLibraryName;
    int32_t errorCode = 0;
    switch (SteamLibrary_Load(path.c_str(), &errorCode, ReportMissingEntryPoint)) {
        case SteamLoad::Loaded:
            return true;
        case SteamLoad::NotLoaded:
            OutputConsole->Output("ERROR: Failed to load steam_api.dll error %d\n", errorCode);
            s_failure = "Error loading steam_api.dll";
            return false;
        case SteamLoad::MissingEntryPoints:
            s_failure = "Failed to find steam api functions";
            return false;
    }
    // Each case above returns, so this is reached only for a value outside them.
    return false;
}

void Steam_Init() {
    // A failed start also ends here, so a second call neither rewrites the id file nor loads the
    // library again.
    if (s_initialised || s_failed) {
        OutputConsole->Output("Steam already initialised\n");
        return;
    }
    // The header field is signed: a negative id enables Steam with its magnitude and writes no
    // id file.
    const int32_t appId = static_cast<int32_t>(g_GameHeader.steamAppId);
    // No flag is set for a zero id, so a later call with another id can still start Steam.
    if (appId == 0) return;
    // The sign is changed in 64 bits because -2147483648 has no positive int32 counterpart; -1234
    // is logged as 1234.
    if (appId < 0)
        OutputConsole->Output("Steam being initialised with appId %d\n", static_cast<int32_t>(-static_cast<int64_t>(appId)));
    else
        WriteAppIdFile(appId);

    OutputConsole->Output("Steam_Init\n");
    if (LoadSteamLib()) {
        const bool started = StartServices();
        OutputConsole->Output("Steam_Init\n");
        if (started) {
            OutputConsole->Output("LoadSteamLib and _steamInit both ok\n");
            return;
        }
    } else {
        OutputConsole->Output("Failed LoadSteamLib() call: %s\n", s_failure != nullptr ? s_failure : "");
    }
    // StartServices gives false only when SteamLib_InitSafe fails, before any service starts, so
    // no service has to be shut down here.
    s_failed = true;
    if (s_failure != nullptr)
        OutputConsole->Output("SteamInit failed: %s\n", s_failure);
    else
        OutputConsole->Output("SteamInit failed with no msg\n");
    g_SteamContext = SteamContext{};
    SteamLibrary_Unload();
}

bool Steam_IsInitialised() { return s_initialised; }

void Steam_RunFrame() {
    if (!s_initialised) return;
    SteamLib_RunCallbacks();
    Steam_UserStats_StoreStep();
}

void Steam_Shutdown() {
    if (!s_initialised) return;
    OutputConsole->Output("Steam_Shutdown\n");
    // The services end while the library is loaded and the context still holds its pointers.
    Steam_UserStats_Shutdown();
    Steam_RemoteStorage_Shutdown();
    Steam_Screenshots_Shutdown();
    Steam_Friends_Shutdown();
    Steam_UGC_Shutdown();
    // Requests whose answers never came: their holders unregister while the library is there.
    SteamRequestHolder::DestroyAll();
    SteamLib_Shutdown();
    s_initialised = false;
    g_SteamContext = SteamContext{};
    SteamLibrary_Unload();
}

void Steam_ForgetFailedStart() { s_failed = false; }

void Steam_WarningHook(int32_t, const char* text) {
    // Printed through "%s" so that a percent sign in the library's text is not read as a format.
    if (text != nullptr) OutputConsole->Output("%s", text);
}

AppId_t Steam_AppId() { return g_SteamContext.utils != nullptr ? g_SteamContext.utils->GetAppID() : 0; }

bool Steam_LoggedOn() { return g_SteamContext.user != nullptr && g_SteamContext.user->BLoggedOn(); }

int32_t Steam_TakeRequestId() { return Async_TakeRequestId(); }

void Steam_PostEvent(int32_t map) { Async_PostEvent(map, kAsyncSteam); }

void Steam_AddInt64(int32_t map, const char* key, uint64_t value) {
    // The low word goes first: 0x0000000100000002 is passed as 2, then 1.
    DsMap_AddInt64ViaHandler(map, key, static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
}

// ---------------------------------------------------------------------------------------------
// Self-owned request holders

SteamRequestHolder::SteamRequestHolder() {
    m_next = s_holders;
    if (s_holders != nullptr) s_holders->m_previous = this;
    s_holders = this;
}

// Unlinks without a search. A null m_previous marks the head, so s_holders moves on to the next
// holder.
SteamRequestHolder::~SteamRequestHolder() {
    if (m_previous != nullptr)
        m_previous->m_next = m_next;
    else
        s_holders = m_next;
    if (m_next != nullptr) m_next->m_previous = m_previous;
}

// The holder is gone after this call, so the caller must not touch it again.
void SteamRequestHolder::Destroy() { MM_Delete(this); }

// Ends because each destructor takes its holder off the head of the list.
void SteamRequestHolder::DestroyAll() {
    while (s_holders != nullptr) s_holders->Destroy();
}
