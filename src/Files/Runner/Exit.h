// Every way the process ends goes through here, with the codes of Context/ExitCodes.h.
#pragma once

#include "Files/Context/ExitCodes.h"

enum class ExitMode {
    // In the middle of a run (a fatal error, no game): the game's tables are still live, so the
    // process ends at once without running static destructors or exit handlers.
    Abrupt,
    // After the restart loop has shut everything down: the C library's orderly exit.
    Orderly,
};

// Removes the private temp folder, flushes the standard streams and ends the process with the code.
[[noreturn]] void Runner_Exit(int code, ExitMode mode = ExitMode::Abrupt);

// Ends the process at once from any thread (a stuck game told twice to stop): removes the temp
// folder and leaves without touching the standard streams, whose locks the stuck thread may hold.
[[noreturn]] void Runner_ForceExit(int code);

// The one standard-error line of a failed start: "<path>: <reason>", or the reason alone when
// path is null or empty. Only the first call of a pass writes; what fails after it follows from it.
void Runner_StartFailure(const char* path, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A fatal error's report, "ERROR!!! :: <text>", on standard error too, apart from the game's own
// output; when it stops the start it stands for that start's failure line.
void Runner_FatalErrorToStderr(const char* text);
// A new pass of the restart loop may report its own failure.
void Runner_ResetStartFailure();
