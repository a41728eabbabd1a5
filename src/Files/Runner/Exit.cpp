#include "Files/Runner/Exit.h"

#include <cstdio>
#include <cstdlib>

void Runner_Exit(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code & 0xFF);
}
