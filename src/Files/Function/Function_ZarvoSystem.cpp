// System information, the one-step pause event, release mode, and running another game and
// coming back.
#include <cstring>
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Context/Clock.h"
#include "Files/Context/CommandLine.h"
#include "Files/Context/Options.h"
#include "Files/Context/RunState.h"
#include "Files/Function/Function_Zarvo.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/Posix/PosixSystem.h"
#include "Files/Run/PlatformServices.h"
#include "Files/Run/ServiceBackends.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

ZarvoCheckedModeHook s_checkedModeHook = nullptr;

}  // namespace

void Zarvo_SetCheckedModeHook(ZarvoCheckedModeHook hook) { s_checkedModeHook = hook; }

BUILTIN(F_GetTimer) { RValue_SetReal(result, static_cast<double>(Timer_Now())); }
BUILTIN(F_ZarvoGetPlatform) { RValue_SetReal(result, 0.0); }
BUILTIN(F_ZarvoGetDevice) { RValue_SetReal(result, OS_GetDevice()); }
BUILTIN(F_ZarvoGetCPUDetails) { RValue_SetReal(result, OS_GetCPUDetails()); }
BUILTIN(F_ZarvoGetSessionKey) { RValue_SetReal(result, 0.0); }
BUILTIN(F_OsGetConfig) { RValue_SetString(result, g_GameHeader.configName.c_str()); }
BUILTIN(F_OsGetInfo) { RValue_SetReal(result, Platform_GetVideoAdapterInfo()); }
BUILTIN(F_OsGetLanguage) { RValue_SetString(result, OS_GetLanguage()); }
BUILTIN(F_OsGetRegion) { RValue_SetString(result, OS_GetRegion().c_str()); }
BUILTIN(F_OsRequestPermission) {}
BUILTIN(F_OsCheckPermission) {}
BUILTIN(F_CodeIsCompiled) {}
BUILTIN(F_OsIsNetworkConnected) { RValue_SetReal(result, OS_IsNetworkConnected() ? 1.0 : 0.0); }
BUILTIN(F_OsIsPaused) { RValue_SetReal(result, PlatformServices_IsPaused() ? 1.0 : 0.0); }
BUILTIN(F_OsPowersaveEnable) { Platform_SetPowerSave(ZVGetBool(args, 0)); }

// 0 or less: the orientations the game's options allow; else only the current one.
BUILTIN(F_OsLockOrientation) {
    if (ZVGetInt32(args, 0) <= 0) {
        Platform_SetOrientationAllowed(g_Options.orientLandscape != 0, g_Options.orientPortrait != 0,
                                       g_Options.orientLandscapeFlipped != 0, g_Options.orientPortraitFlipped != 0);
        return;
    }
    const int32_t current = Platform_GetOrientation();
    Platform_SetOrientationAllowed(current == 0, current == 2, current == 1, current == 3);
}

BUILTIN(F_ExtensionStubfuncReal) {}
BUILTIN(F_ExtensionStubfuncString) { RValue_SetString(result, ""); }

// Release mode on (0.5 or more) drops the index checks of the switched handlers.
BUILTIN(F_CvrReleaseMode) {
    if (s_checkedModeHook != nullptr) s_checkedModeHook(ZVGetReal(args, 0) < 0.5);
}

// (game, path, ...): this game ends at the end of the frame, the other one runs, saving in path, and
// the first game of the process runs again when that ends.
BUILTIN(F_ZvgPlayerRun) {
    if (argc < 2) return;
    const char* game = ZVGetString(args, 0);
    const char* path = ZVGetString(args, 1);
    const bool fromSaveArea = LoadSave_SaveFileExists(game) || !LoadSave_BundleFileExists(game);
    RequestedGame request;
    request.game = fromSaveArea ? LoadSave_ResolveSavePath(game) : LoadSave_ResolveBundlePath(game);
    request.saveFolder = LoadSave_ResolveSavePath(path);
    request.exitGame = g_FirstGameFile.empty() ? LoadSave_GameFile() : g_FirstGameFile;
    if (request.game.empty()) return;
    g_RequestedGame = std::move(request);
}

BUILTIN(F_ZvgPlayerRestarted) { RValue_SetReal(result, Runner_FirstPass ? 0.0 : 1.0); }
BUILTIN(F_ZvgPlayerLaunchArgs) { RValue_SetString(result, g_CommandLine.launchToken.c_str()); }
