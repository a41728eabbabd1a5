/*
 * Formats script errors into a fixed buffer and passes them, like finished reports, through a
 * replaceable pair of function pointers that starts out with the logging defaults.
 */
#include "Files/Support/ErrorReport.h"

#include <cstdio>
#include <cstdlib>

#include "Files/Support/Common.h"

namespace {

void LogReport(const char* text, bool) { OutputConsole->Output("ERROR!!! :: %s\n", text); }

// Without the interpreter there is no game to stop: the process ends as the runner's would.
void EndOnScriptError(const char* message) {
    LogReport(message, true);
    std::exit(1);
}

ErrorReportHooks s_hooks = {EndOnScriptError, LogReport};

}  // namespace

void Error_SetReportHooks(const ErrorReportHooks& hooks) {
    // Each member falls back on its own, so the pointers are never null and the callers need no
    // test.
    s_hooks.scriptError = hooks.scriptError != nullptr ? hooks.scriptError : EndOnScriptError;
    s_hooks.report = hooks.report != nullptr ? hooks.report : LogReport;
}

void ScriptError(const char* format, ...) {
    char message[kErrorMessageBytes];
    va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // After a formatting failure the buffer's content cannot be relied on, so the hook gets an
    // empty message.
    if (wanted < 0) message[0] = '\0';
    s_hooks.scriptError(message);
}

void ErrorReport(const char* text, bool fatal) { s_hooks.report(text != nullptr ? text : "", fatal); }
