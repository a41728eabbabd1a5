// The two ways code below the interpreter reports a script's mistake. The floor only formats the
// text; what happens next (the framed report, the dialog, error_last, the end of the game) belongs
// to the interpreter's error code, which installs itself here at start-up (Error_InstallHooks).
// Until it does, a report is logged on OutputConsole and a fatal script error ends the process
// with exit code 1.
#pragma once
#include <cstdarg>

// Messages of built-ins and of the interpreter are cut to this many bytes (the NUL included).
constexpr int kErrorMessageBytes = 1024;

// A fatal error of a built-in or a value helper (a wrong argument kind, an unset argument).
// With the interpreter's hook installed it returns when the process goes on (a catcher, the
// debugger evaluating, a game that returns to the game that started it).
void ScriptError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A finished text reported with the place of the error; non-fatal reports let the game go on.
void ErrorReport(const char* text, bool fatal);

struct ErrorReportHooks {
    void (*scriptError)(const char* message);  // the message already formatted and cut
    void (*report)(const char* text, bool fatal);
};
// Installs the paths above; null members restore the floor's defaults.
void Error_SetReportHooks(const ErrorReportHooks& hooks);
