// The achievement and leaderboard built-ins and the older social service's names. This platform
// has no game service: the built-ins check their arguments and hand them to empty back ends.
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Window.h"
#include "Files/Function/Function_Zarvo.h"
#include "Files/Run/Achievements.h"
#include "Files/Run/ServiceBackends.h"
#include "Files/Support/Common.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

// (name, value): exactly two arguments, a string and a real (kind words 1 and 0). Only an
// available service gets them; nothing is queued here.
template <void (*Backend)(), bool ScoreAsInteger>
void PostArguments(int32_t argc, RValue* args) {
    if (argc != 2) {
        ErrorReport("Illegal argument count", false);
        return;
    }
    if (args[0].kind != VALUE_STRING || args[1].kind != VALUE_REAL) {
        ErrorReport("Illegal argument type", false);
        return;
    }
    if (!Achievement_IsAvailable()) return;
    if constexpr (ScoreAsInteger)
        (void)ZVGetInt32(args, 1);
    else
        (void)ZVGetFloat(args, 1);
    (void)ZVGetString(args, 0);
    Backend();
}

}  // namespace

BUILTIN(F_AchievementPost) { PostArguments<Platform_PostAchievement, false>(argc, args); }
BUILTIN(F_AchievementIncrement) { PostArguments<Platform_IncrementAchievement, false>(argc, args); }
BUILTIN(F_AchievementPostScore) { PostArguments<Platform_PostScore, true>(argc, args); }
BUILTIN(F_AchievementAvailable) { RValue_SetReal(result, Achievement_IsAvailable() ? 1.0 : 0.0); }

// Nothing to log in to, show or load.
BUILTIN(F_AchievementLogin) {}
BUILTIN(F_AchievementLogout) {}
BUILTIN(F_AchievementReset) {}
BUILTIN(F_AchievementShowAchievements) {}
BUILTIN(F_AchievementShowLeaderboards) {}
BUILTIN(F_AchievementLoadFriends) {}
BUILTIN(F_AchievementGetChallenges) {}
BUILTIN(F_AchievementLoadProgress) {}

BUILTIN(F_AchievementEvent) {
    RunnerConsole->Output("Calling F_Zarvo_AchievementEvent\n");
    (void)ZVGetString(args, 0);
    Platform_SocialCall();
}

// (kind, text): a third argument is read only when passed, and has no use here.
BUILTIN(F_AchievementShow) {
    (void)ZVGetInt32(args, 0);
    (void)ZVGetString(args, 1);
    if (argc >= 3) (void)ZVGetInt32(args, 2);
    Platform_SocialCall();
}

BUILTIN(F_AchievementLoadLeaderboard) {
    (void)ZVGetString(args, 0);
    for (int32_t i = 1; i < 4; ++i) (void)ZVGetInt32(args, i);
    Platform_SocialCall();
}

BUILTIN(F_AchievementGetPic) {
    (void)ZVGetString(args, 0);
    Platform_SocialCall();
}

BUILTIN(F_AchievementGetInfo) {
    (void)ZVGetString(args, 0);
    Platform_SocialCall();
}

BUILTIN(F_AchievementSendChallenge) {
    (void)ZVGetString(args, 0);
    (void)ZVGetString(args, 1);
    (void)ZVGetInt32(args, 2);
    (void)ZVGetInt32(args, 3);
    (void)ZVGetString(args, 4);
    Platform_SocialCall();
}

BUILTIN(F_AchievementShowChallengeNotifications) {
    (void)ZVGetInt32(args, 0);
    (void)ZVGetInt32(args, 2);
    Platform_SocialCall();
}

// ---------------------------------------------------------------------------------------------
// The older social service.

BUILTIN(F_AchievementLoginStatus) { RValue_SetReal(result, Achievement_LoginStatus()); }
BUILTIN(F_OpenfeintStart) {}

BUILTIN(F_AchievementMapAchievement) {
    (void)ZVGetString(args, 0);
    (void)ZVGetString(args, 1);
    Platform_MapAchievement();
}

BUILTIN(F_AchievementMapLeaderboard) {
    (void)ZVGetString(args, 0);
    (void)ZVGetString(args, 1);
    (void)ZVGetInt32(args, 2);
    Platform_MapLeaderboard();
}

BUILTIN(F_OpenfeintSendChallenge) {
    for (int32_t i = 0; i < 3; ++i) (void)ZVGetString(args, i);
    Platform_SocialCall();
}

BUILTIN(F_OpenfeintSendInvite) {
    (void)ZVGetString(args, 0);
    Platform_SocialCall();
}

BUILTIN(F_OpenfeintSendSocial) {
    for (int32_t i = 0; i < 3; ++i) (void)ZVGetString(args, i);
    Platform_SocialCall();
}

BUILTIN(F_OpenfeintSetUrl) {
    (void)ZVGetString(args, 0);
    Platform_SocialCall();
}

BUILTIN(F_OpenfeintAcceptChallenge) {
    char* text = Platform_AcceptChallenge();
    RValue_SetString(result, text != nullptr ? text : "");
    MemoryManager::Free(text);
}

BUILTIN(F_OpenfeintSendResult) {
    (void)ZVGetInt32(args, 0);
    (void)ZVGetString(args, 1);
    Platform_SocialCall();
}
