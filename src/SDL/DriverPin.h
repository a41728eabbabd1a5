// Keeps the libraries that a graphics driver loaded in memory until the process ends.
#pragma once

// In sanitizer builds, marks every shared library loaded now as never to be unloaded, so that the
// leak check at exit can still name the driver's libraries (whose own allocations outlive the
// context) instead of reporting them from an unknown module. Does nothing in other builds.
void Driver_PinLoadedLibraries();
