// Screenshots: Steam's screenshot key is reported to the script, which saves an image and hands
// it to Steam.
#include <string>

#include "Files/IO/LoadSave.h"
#include "Files/Support/Common.h"
#include "Files/Steam/Steam.h"
#include "Files/Steam/SteamBuiltins.h"
#include "Files/Steam/SteamCallbacks.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// Holds one flag between two sides that run at different times: the Steam callback raises it, and
// F_SteamIsScreenshotRequested reads and clears it.
class ScreenshotCallbacks {
public:
    // CCallback registers with this object's address here and unregisters when destroyed, so the
    // object must stay where it is for its whole life.
    ScreenshotCallbacks() : m_requested(this, &ScreenshotCallbacks::OnRequested) {}

    // Several key presses between two questions count once.
    bool requested = false;

private:
    void OnRequested(ScreenshotRequested_t*) { requested = true; }

    CCallback<ScreenshotCallbacks, ScreenshotRequested_t> m_requested;
};

ScreenshotCallbacks* s_callbacks = nullptr;

}  // namespace

void Steam_Screenshots_Init() {
    s_callbacks = MM_New<ScreenshotCallbacks>(__FILE__, __LINE__);
    // Hooking tells Steam that the game makes the image itself; without it Steam takes its own
    // screenshot and sends no ScreenshotRequested_t.
    if (g_SteamContext.screenshots != nullptr) g_SteamContext.screenshots->HookScreenshots(true);
}

void Steam_Screenshots_Shutdown() {
    MM_Delete(s_callbacks);
    s_callbacks = nullptr;
}

BUILTIN(F_SteamIsScreenshotRequested) {
    if (s_callbacks == nullptr) return;
    RValue_SetReal(result, s_callbacks->requested ? 1.0 : 0.0);
    // Cleared once reported, so one request answers 1 a single time and the next question gives 0.
    s_callbacks->requested = false;
}

BUILTIN(F_SteamSendScreenshot) {
    if (g_SteamContext.screenshots == nullptr) return;
    const char* name = ZVGetString(args, 0);
    const int32_t width = ZVGetInt32(args, 1);
    const int32_t height = ZVGetInt32(args, 2);
    const std::string path = LoadSave_ResolveExistingFile(name);
    if (path.empty()) {
        OutputConsole->Output("steam_send_screenshot: failed to find file %s\n", Steam_Text(name));
        RValue_SetReal(result, -1.0);
        return;
    }
    // The path given to Steam is the resolved one, not the script's name. The handle it returns
    // becomes the result, while -1 above stands for a missing file.
    RValue_SetReal(result, g_SteamContext.screenshots->AddScreenshotToLibrary(path.c_str(), nullptr, width, height));
}
