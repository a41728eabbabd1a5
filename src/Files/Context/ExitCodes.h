// The process's exit codes: the runner ends with them and the interpreter's error code asks for
// them. Exit codes are 8 bits on Linux: -1 is seen as 255.
#pragma once

enum : int {
    kExitNormal = 0,
    kExitFailure = 1,   // no game, unresolved reference, fatal script error, headless crash
    kExitVmError = -1,  // interpreter error
    kExitSignalBase = 128,  // a forced end by a signal: 128 + its number, as shells report it
};
