/*
 * Ends the process and reports failures on standard error; either report sets one flag that
 * silences later start failures until the reset clears it.
 */
#include "Files/Runner/Exit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Files/IO/FileSystem.h"

namespace {
bool s_startFailureReported = false;
}  // namespace

void Runner_Exit(int code, ExitMode mode) {
    // The orderly path removed it at shutdown; the others leave here with it still there.
    File_DeleteTempDirectory();
    // std::_Exit may drop buffered output, so both streams are flushed first.
    std::fflush(stdout);
    std::fflush(stderr);
    // The mask keeps the low eight bits: 256 becomes 0, -1 becomes 255.
    if (mode == ExitMode::Abrupt) std::_Exit(code & 0xFF);
    std::exit(code & 0xFF);
}

void Runner_ForceExit(int code) {
    File_DeleteTempDirectory();
    std::_Exit(code & 0xFF);
}

void Runner_StartFailure(const char* path, const char* format, ...) {
    if (s_startFailureReported) return;
    s_startFailureReported = true;
    char reason[1024];
    va_list args;
    va_start(args, format);
    // A longer reason is cut to 1023 characters.
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    if (path != nullptr && path[0] != '\0') std::fprintf(stderr, "%s: %s\n", path, reason);
    else std::fprintf(stderr, "%s\n", reason);
    std::fflush(stderr);
}

void Runner_FatalErrorToStderr(const char* text) {
    // Set without being tested: a fatal error prints even after a start failure.
    s_startFailureReported = true;
    std::fprintf(stderr, "ERROR!!! :: %s\n", text != nullptr ? text : "");
    std::fflush(stderr);
}

void Runner_ResetStartFailure() { s_startFailureReported = false; }
