// Statistics and achievements. Until Steam has sent the player's values every getter and setter
// answers 0; changes collect at Steam and are stored once per frame when something changed.
#include "Files/Support/Common.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/SteamBuiltins.h"
#include "Files/Steam/SteamCallbacks.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// Set only by a successful UserStatsReceived_t for this game and cleared by Init. The getters,
// setters, resets and the store step all depend on it.
bool s_statsReceived = false;
// Set by an accepted setter or a reset. It stays set until StoreStats returns true or Init runs
// again.
bool s_storePending = false;

ISteamUserStats* Stats() { return g_SteamContext.userStats; }

// Answers name a game; only those of the running one (upper 32 bits zero) count.
bool ForThisGame(uint64_t gameId) { return gameId == static_cast<uint64_t>(Steam_AppId()); }

// Each CCallback member registers itself when constructed and unregisters when destroyed, so the
// handlers can run only while this object lives.
class UserStatCallbacks {
public:
    // Registered in this order.
    UserStatCallbacks()
        : m_stored(this, &UserStatCallbacks::OnStored),
          m_achievementStored(this, &UserStatCallbacks::OnAchievementStored),
          m_received(this, &UserStatCallbacks::OnReceived) {}

private:
    void OnStored(UserStatsStored_t* param) {
        if (!ForThisGame(param->m_nGameID)) return;
        // The outcome is only logged here; s_storePending was already settled by the return value
        // of StoreStats in the store step.
        if (param->m_eResult == k_EResultOK)
            OutputConsole->Output("StoreStats - success\n");
        else if (param->m_eResult == k_EResultInvalidParam)
            OutputConsole->Output("StoreStats - some failed to validate\n");
        else
            OutputConsole->Output("Error storing stats\n");
    }
    void OnAchievementStored(UserAchievementStored_t* param) {
        if (ForThisGame(param->m_nGameID)) OutputConsole->Output("achievement store SUCCESS\n");
    }
    void OnReceived(UserStatsReceived_t* param) {
        if (!ForThisGame(param->m_nGameID)) return;
        // A failed answer leaves s_statsReceived as it was, so after Init the getters go on
        // answering 0.
        if (param->m_eResult != k_EResultOK) {
            OutputConsole->Output("RequestStats - failed: %d\n", param->m_eResult);
            return;
        }
        OutputConsole->Output("Received stats and achievements from Steam\n");
        s_statsReceived = true;
    }

    CCallback<UserStatCallbacks, UserStatsStored_t> m_stored;
    CCallback<UserStatCallbacks, UserAchievementStored_t> m_achievementStored;
    CCallback<UserStatCallbacks, UserStatsReceived_t> m_received;
};

UserStatCallbacks* s_callbacks = nullptr;

// The handlers below answer 0 until the values are there, without calling Steam.
bool Ready(RValue* result) {
    // Without the Steam interface the result is not written at all. Otherwise 0 is put in first,
    // and callers overwrite it only when their Steam call succeeds.
    if (Stats() == nullptr) return false;
    RValue_SetReal(result, 0.0);
    return s_statsReceived;
}

// A setter's answer: an accepted change is stored in the next store step.
void Changed(RValue* result, bool accepted) {
    // The flag is only ever raised here: if one setter is accepted and the next is refused in the
    // same frame, the second answers 0 but the first change is still stored.
    if (accepted) s_storePending = true;
    RValue_SetReal(result, accepted ? 1.0 : 0.0);
}

void ReadFloatStat(RValue* result, RValue* args) {
    float value = 0.0f;
    // The float pointer selects the float overload of GetStat. When Steam refuses the name, the 0
    // written by Ready stands.
    if (Stats()->GetStat(ZVGetString(args, 0), &value)) RValue_SetReal(result, value);
}

void ResetAll(bool achievementsToo) {
    // A reset asked for before the values arrive is dropped, not queued.
    if (Stats() == nullptr || !s_statsReceived) return;
    Stats()->ResetAllStats(achievementsToo);
    s_storePending = true;
}

}  // namespace

void Steam_UserStats_Init() {
    // The handlers must exist before RequestCurrentStats below, or its answer would find nobody
    // listening.
    s_callbacks = MM_New<UserStatCallbacks>(__FILE__, __LINE__);
    Steam_Leaderboards_Init();
    // Clearing both flags before the new request makes a repeated Init start from "not received"
    // with nothing to store.
    s_statsReceived = false;
    s_storePending = false;
    if (Stats() != nullptr) Stats()->RequestCurrentStats();
}

void Steam_UserStats_Shutdown() {
    MM_Delete(s_callbacks);
    s_callbacks = nullptr;
    Steam_Leaderboards_Shutdown();
}

void Steam_UserStats_StoreStep() {
    if (Stats() == nullptr || !s_statsReceived || !s_storePending) return;
    OutputConsole->Output("StoreStats called\n");
    // A refused store is tried again next frame.
    if (Stats()->StoreStats()) s_storePending = false;
}

BUILTIN(F_SteamStatsReady) {
    if (Stats() != nullptr) RValue_SetReal(result, s_statsReceived ? 1.0 : 0.0);
}

BUILTIN(F_SteamGetAchievement) {
    if (!Ready(result)) return;
    bool achieved = false;
    // A locked achievement and a name Steam doesn't know both answer 0.
    if (Stats()->GetAchievement(ZVGetString(args, 0), &achieved) && achieved) RValue_SetReal(result, 1.0);
}

BUILTIN(F_SteamSetAchievement) {
    if (Ready(result)) Changed(result, Stats()->SetAchievement(ZVGetString(args, 0)));
}

BUILTIN(F_SteamClearAchievement) {
    if (Ready(result)) Changed(result, Stats()->ClearAchievement(ZVGetString(args, 0)));
}

BUILTIN(F_SteamGetStatInt) {
    if (!Ready(result)) return;
    // The integer type selects the int32 overload of GetStat; a float stat needs ReadFloatStat
    // instead.
    int32_t value = 0;
    if (Stats()->GetStat(ZVGetString(args, 0), &value)) RValue_SetReal(result, value);
}

BUILTIN(F_SteamGetStatFloat) {
    if (Ready(result)) ReadFloatStat(result, args);
}

BUILTIN(F_SteamGetStatAvgRate) {
    if (Ready(result)) ReadFloatStat(result, args);
}

BUILTIN(F_SteamSetStatInt) {
    if (!Ready(result)) return;
    const char* name = ZVGetString(args, 0);
    Changed(result, Stats()->SetStat(name, ZVGetInt32(args, 1)));
}

BUILTIN(F_SteamSetStatFloat) {
    if (!Ready(result)) return;
    const char* name = ZVGetString(args, 0);
    // The cast selects the float overload of SetStat, so a script's double is rounded to float
    // precision.
    Changed(result, Stats()->SetStat(name, static_cast<float>(ZVGetReal(args, 1))));
}

BUILTIN(F_SteamSetStatAvgRate) {
    if (!Ready(result)) return;
    const char* name = ZVGetString(args, 0);
    const auto count = static_cast<float>(ZVGetReal(args, 1));
    const double duration = ZVGetReal(args, 2);
    // Steam works out the average itself from the count and the duration; ReadFloatStat later
    // reads it back as a plain float.
    Changed(result, Stats()->UpdateAvgRateStat(name, count, duration));
}

// The two resets leave the result as it was.
BUILTIN(F_SteamResetAllStats) { ResetAll(false); }
BUILTIN(F_SteamResetAllStatsAchievements) { ResetAll(true); }
