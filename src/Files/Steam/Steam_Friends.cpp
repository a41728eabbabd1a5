// The signed-in user, other users' names, the overlay and the application's own identity.
#include "Files/Code/Code_Function.h"
#include "Files/Support/Common.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/SteamBuiltins.h"
#include "Files/Steam/SteamCallbacks.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

// The dialogs steam_activate_overlay opens, by index.
constexpr const char* kOverlayDialogs[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup",
                                           "Achievements"};
constexpr uint32_t kOverlayDialogCount = sizeof kOverlayDialogs / sizeof kOverlayDialogs[0];

// Holds what the library reports about the overlay. It exists from Steam_Friends_Init to
// Steam_Friends_Shutdown, and its CCallback member ties the library registration to that lifetime.
class CSteamFriendsCallbacks {
public:
    // Making the object is enough to start listening, as the CCallback constructor registers it.
    // overlayActive is declared before the callback member, so it already holds false when the
    // registration happens.
    CSteamFriendsCallbacks() : m_overlayActivated(this, &CSteamFriendsCallbacks::OnOverlayActivated) {}

    bool overlayActive = false;

private:
    void OnOverlayActivated(GameOverlayActivated_t* param) {
        overlayActive = param->m_bActive != 0;
        OutputConsole->Output(overlayActive ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
    }

    CCallback<CSteamFriendsCallbacks, GameOverlayActivated_t> m_overlayActivated;
};

// Null before Init and after Shutdown; F_SteamIsOverlayActivated then answers 0.
CSteamFriendsCallbacks* s_callbacks = nullptr;

ISteamFriends* Friends() { return g_SteamContext.friends; }

}  // namespace

void Steam_Friends_Init() { s_callbacks = MM_New<CSteamFriendsCallbacks>(__FILE__, __LINE__); }

void Steam_Friends_Shutdown() {
    // Deleting the object also destroys its CCallback, which unregisters from the library, so this
    // has to run while the library can still be called.
    MM_Delete(s_callbacks);
    s_callbacks = nullptr;
}

// A plain constant is enough: the handler runs only while Steam is initialised, and the other
// answer has already been stored by the registration wrapper.
BUILTIN(F_SteamInitialised) { RValue_SetReal(result, 1.0); }

BUILTIN(F_SteamIsUserLoggedOn) {
    if (g_SteamContext.user != nullptr) RValue_SetReal(result, Steam_LoggedOn() ? 1.0 : 0.0);
}

BUILTIN(F_SteamGetPersonaName) {
    RValue_SetString(result, Friends() != nullptr ? Steam_Text(Friends()->GetPersonaName()) : "Unknown");
}

BUILTIN(F_SteamGetUserSteamId) {
    // A Steam id uses all 64 bits, and a double holds whole numbers exactly only up to 2^53, so
    // the id is returned as an int64.
    if (g_SteamContext.user != nullptr) Steam_SetInt64Result(result, g_SteamContext.user->GetSteamID());
}

BUILTIN(F_SteamGetUserAccountId) {
    // The cast keeps the low 32 bits of the Steam id, which are the account number:
    // 76561197960265729 is 0x0110000100000001 and gives 1.
    if (g_SteamContext.user != nullptr)
        RValue_SetReal(result, static_cast<uint32_t>(g_SteamContext.user->GetSteamID()));
}

BUILTIN(F_SteamGetAppId) {
    if (g_SteamContext.utils != nullptr) RValue_SetReal(result, Steam_AppId());
}

BUILTIN(F_SteamCurrentGameLanguage) {
    if (g_SteamContext.apps != nullptr) RValue_SetString(result, Steam_Text(g_SteamContext.apps->GetCurrentGameLanguage()));
}

BUILTIN(F_SteamAvailableLanguages) {
    if (g_SteamContext.apps != nullptr) RValue_SetString(result, Steam_Text(g_SteamContext.apps->GetAvailableGameLanguages()));
}

BUILTIN(F_SteamIsOverlayEnabled) {
    RValue_SetReal(result, g_SteamContext.utils != nullptr && g_SteamContext.utils->IsOverlayEnabled() ? 1.0 : 0.0);
}

BUILTIN(F_SteamIsOverlayActivated) {
    RValue_SetReal(result, s_callbacks != nullptr && s_callbacks->overlayActive ? 1.0 : 0.0);
}

// Reads its index before it asks whether Steam runs, so a wrong argument kind is reported
// either way. Negative indices compare as large unsigned ones.
void F_SteamActivateOverlay(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // With no argument the index becomes the dialog count, 6, which the range check below rejects.
    // An index of -1 becomes 4294967295 and is rejected by the same single comparison.
    const uint32_t index = argc >= 1 ? static_cast<uint32_t>(ZVGetInt32(args, 0)) : kOverlayDialogCount;
    // The answer is set in stages: -1 stays if Steam is not running, 0 if the index is out of
    // range or the friends interface is missing, and 1 once the overlay has been asked to open.
    RValue_SetReal(result, -1.0);
    if (!Steam_IsInitialised()) return;
    RValue_SetReal(result, 0.0);
    if (index >= kOverlayDialogCount || Friends() == nullptr) return;
    Friends()->ActivateGameOverlay(kOverlayDialogs[index]);
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_SteamActivateOverlayBrowser) {
    if (Friends() == nullptr) return;
    Friends()->ActivateGameOverlayToWebPage(ZVGetString(args, 0));
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_SteamActivateOverlayStore) {
    if (Friends() == nullptr) return;
    Friends()->ActivateGameOverlayToStore(static_cast<AppId_t>(ZVGetInt32(args, 0)), 0);
    RValue_SetReal(result, 1.0);
}

BUILTIN(F_SteamActivateOverlayUser) {
    if (Friends() == nullptr) return;
    const char* dialog = ZVGetString(args, 0);
    const uint64_t user = static_cast<uint64_t>(ZVGetInt64(args, 1));
    Friends()->ActivateGameOverlayToUser(dialog, user);
    RValue_SetReal(result, 1.0);
}

// A name Steam knows now is posted at once; one it must fetch first is not posted here.
BUILTIN(F_SteamGetUserPersonaName) {
    if (Friends() == nullptr) return;
    const uint64_t user = static_cast<uint64_t>(ZVGetInt64(args, 0));
    const int32_t id = Steam_TakeRequestId();
    // The library returns false when it already has the user's data, so the name can be read
    // straight away; true means a fetch has started. The second argument asks for the name only,
    // without the avatar.
    if (!Friends()->RequestUserInformation(user, true)) {
        const int32_t map = DsMap_CreateFromPairs(3, "id", static_cast<double>(id), kSteamNoText, "event_type", 0.0,
                                                  "user_persona_name", "persona_name", 0.0,
                                                  Steam_Text(Friends()->GetFriendPersonaName(user)));
        // The id is added apart from the pairs because their numbers are doubles, which would
        // round a 64-bit id.
        Steam_AddInt64(map, "steamid", user);
        Steam_PostEvent(map);
    }
    RValue_SetReal(result, id);
}
