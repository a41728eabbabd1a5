/*
 * Forwards to Posix_PinLoadedLibraries where CORVANE_ASAN is defined, otherwise does nothing.
 */
#include "SDL/DriverPin.h"

#include "Files/IO/Posix/PosixLibrary.h"
#include "Platform/Sanitizers.h"

void Driver_PinLoadedLibraries() {
#if defined(CORVANE_ASAN)
    Posix_PinLoadedLibraries();
#endif
}
