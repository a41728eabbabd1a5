// Every way the process ends goes through here. Exit codes are 8 bits on Linux: -1 is seen as 255.
#pragma once

enum : int {
    kExitNormal = 0,
    kExitFailure = 1,   // no game, unresolved reference, fatal script error, headless crash
    kExitVmError = -1,  // interpreter error
};

// Flushes the standard streams and ends the process with the code.
[[noreturn]] void Runner_Exit(int code);
