// Run-time error reporting: every error that script code can cause ends in ShowError.
//
// ScriptError (built-ins, value helpers) and VM_Error (instructions) are fatal; ErrorReport frames
// a finished text with the place of the error and the script call stack; ShowError logs it, shows
// the error dialog, keeps it as error_last and stops the game when the error is fatal.
#pragma once
#include <cstdint>
#include <string>

#include "Files/Context/RunState.h"
#include "Files/Support/ErrorReport.h"

struct RValueString;
struct VMExecFrame;

// The report's header (the place of the error and the message) is cut to this many bytes.
constexpr int kErrorHeaderBytes = 32767;

// Program-wide error state.
extern bool g_ErrorFlag;            // set by ScriptError and VM_Error; cleared before each run of code
extern bool g_DebuggerEvaluating;   // while set, errors only set g_ErrorFlag
extern bool g_FatalErrorShown;      // after the first fatal error nothing more is shown
extern bool g_ErrorOccurred;        // behind error_occurred
extern RValueString* g_LastErrorText;  // behind error_last; null before the first error
// Replaces the text error_last reads.
void Error_SetLastText(const char* text);

// The event being performed (CurrentEvent) is run state: Context/RunState.h.

// The names a report header uses. The game world installs its own lookups; until it does, objects
// and time lines answer "<undefined>" and only the events whose names need no other table are named.
struct ErrorNameLookups {
    const char* (*eventName)(int32_t type, int32_t number);
    const char* (*objectName)(int32_t object);
    const char* (*timeLineName)(int32_t timeLine);
};
void Error_SetNameLookups(const ErrorNameLookups& lookups);
void Error_ResetNameLookups();

// Makes ScriptError and ErrorReport (declared with the floor, which reports through them) take the
// paths below. The runner installs them first thing; a catcher installs them too.
//
// ScriptError formats the message (at most kErrorMessageBytes) and reports it as fatal; then the
// process ends with exit code 1, or the game ends when it was started by another game that it
// returns to. It returns at once (only the error flag set) while the debugger evaluates.
//
// ErrorReport frames a finished text (header, place, call stack) and shows it unless a fatal error
// was shown.
void Error_InstallHooks();

// How a fatal error leaves: the process's exit with a code, and the one standard-error line that
// stands for a failed start. The runner installs its own with Error_InstallHooks; until then the
// process ends with the code's low 8 bits after flushing the standard streams, and no line is
// written.
struct ErrorExitHooks {
    void (*exit)(int code);  // does not return
    void (*fatalLine)(const char* text);
};
// Null members restore the defaults above.
void Error_SetExitHooks(const ErrorExitHooks& hooks);

// The interpreter's fatal error: as ScriptError, but the process ends with exit code -1 (255), and
// while the debugger evaluates the running code is ended instead.
void VM_Error(VMExecFrame* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The framed report ErrorReport shows for text, from the current event and VM_CurrentFrame.
std::string Error_BuildReport(const char* text, bool fatal);

// The one error path: keeps the text as the last error, logs "ERROR!!! :: %s\n" on OutputConsole
// and, when fatal, stops the game.
void ShowError(const char* text, bool fatal);

// The dialog's form of a text: a rule line, then every line ended by "\r\n" (a CR or LF together
// with one CR or LF right after it ends a line) and every tab as seven blanks.
std::string Error_DialogText(const char* text);

// Shows the error dialog; true when the user chose Abort.
bool ErrorDialog(const char* text, bool canIgnore);
// With a debugger connected an error holds the game there, its text pending, instead of showing
// the dialog: the debug server sets this as it starts (and clears it as it stops); it answers
// true when it held the game.
extern bool (*Error_HoldInDebugger)(const char* text);

// A catcher takes every report in place of the normal path: ErrorReport and ShowError hand it the
// text as given (unframed), nothing is logged or shown, the game is not stopped, and ScriptError
// and VM_Error return instead of ending the process. Tests read the reports through it. Returns
// the previous catcher; null restores the normal path.
using ErrorCatcher = void (*)(const char* text, bool fatal);
ErrorCatcher Error_SetCatcher(ErrorCatcher catcher);
