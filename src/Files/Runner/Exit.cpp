#include "Files/Runner/Exit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

void Runner_Exit(int code, ExitMode mode) {
    std::fflush(stdout);
    std::fflush(stderr);
    if (mode == ExitMode::Abrupt) _exit(code & 0xFF);
    std::exit(code & 0xFF);
}
