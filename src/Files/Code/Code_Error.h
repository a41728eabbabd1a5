// Run-time error reporting: every error that script code can cause ends in ShowError.
#pragma once

struct RValueString;

// Messages of built-ins and of the interpreter are cut to this many bytes (the NUL included).
constexpr int kErrorMessageBytes = 1024;

// Program-wide error state.
extern bool g_ErrorFlag;            // set by ScriptError; cleared before each run of code
extern bool g_DebuggerEvaluating;   // while set, errors only set g_ErrorFlag
extern bool g_FatalErrorShown;      // after the first fatal error nothing more is shown
extern bool g_ErrorOccurred;        // behind error_occurred
extern RValueString* g_LastErrorText;  // behind error_last; null before the first error

// Formats the message (at most kErrorMessageBytes) and reports it as fatal; then the process ends
// with exit code 1. Returns only while the debugger evaluates or when a catcher is installed.
void ScriptError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports a finished text; the framing with the place of the error and the call stack comes with
// the interpreter.
void ErrorReport(const char* text, bool fatal);

// The one error path: keeps the text as the last error, logs "ERROR!!! :: %s\n" on OutputConsole
// and, when fatal, stops the game.
void ShowError(const char* text, bool fatal);

// A catcher takes every report in place of ShowError's console line and game stop, and keeps
// ScriptError from ending the process: tests read the reports through it. Returns the previous
// catcher; null restores the normal path.
using ErrorCatcher = void (*)(const char* text, bool fatal);
ErrorCatcher Error_SetCatcher(ErrorCatcher catcher);
