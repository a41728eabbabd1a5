#include "Files/Code/Code_Error.h"

#include <cstdarg>
#include <cstdio>

#include "Files/Runner/Console.h"
#include "Files/Runner/Exit.h"
#include "Files/Runner/Options.h"
#include "Files/Runner/RunState.h"
#include "Files/Variable/RValueString.h"
#include "SDL/Window.h"

bool g_ErrorFlag = false;
bool g_DebuggerEvaluating = false;
bool g_FatalErrorShown = false;
bool g_ErrorOccurred = false;
RValueString* g_LastErrorText = nullptr;

namespace {
ErrorCatcher s_catcher = nullptr;

void KeepLastError(const char* text) {
    RValue holder;
    holder.str = g_LastErrorText;
    holder.flags = 0;
    holder.kind = VALUE_STRING;
    RValue_SetString(&holder, text);
    g_LastErrorText = holder.str;
}
}  // namespace

ErrorCatcher Error_SetCatcher(ErrorCatcher catcher) {
    ErrorCatcher previous = s_catcher;
    s_catcher = catcher;
    return previous;
}

void ShowError(const char* text, bool fatal) {
    if (text == nullptr) text = "";
    if (s_catcher != nullptr) {
        s_catcher(text, fatal);
        return;
    }
    if (g_FatalErrorShown) return;
    fatal = fatal || g_Options.errorsFatal;
    KeepLastError(text);
    if (!g_DebuggerEvaluating) OutputConsole->Output("ERROR!!! :: %s\n", text);
    g_ErrorOccurred = true;
    if (fatal) {
        g_FatalErrorShown = true;
        Run_NewRoom = kRoomStop;
        Win32_PostQuit();
    }
}

void ErrorReport(const char* text, bool fatal) {
    if (g_FatalErrorShown && s_catcher == nullptr) return;
    ShowError(text, fatal);
}

void ScriptError(const char* format, ...) {
    g_ErrorFlag = true;
    if (g_DebuggerEvaluating) return;
    char message[kErrorMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ErrorReport(message, true);
    if (s_catcher != nullptr) return;
    Runner_Exit(kExitFailure);
}
