// Every way the process ends goes through here. Exit codes are 8 bits on Linux: -1 is seen as 255.
#pragma once

enum : int {
    kExitNormal = 0,
    kExitFailure = 1,   // no game, unresolved reference, fatal script error, headless crash
    kExitVmError = -1,  // interpreter error
};

enum class ExitMode {
    // In the middle of a run (a fatal error, no game): the game's tables are still live, so the
    // process ends at once without running static destructors or exit handlers.
    Abrupt,
    // After the restart loop has shut everything down: the C library's orderly exit.
    Orderly,
};

// Flushes the standard streams and ends the process with the code.
[[noreturn]] void Runner_Exit(int code, ExitMode mode = ExitMode::Abrupt);
