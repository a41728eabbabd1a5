// Libraries loaded at run time (dlopen, dlsym, dlclose). A library is opened by an absolute
// path: a bare name would go through the loader's search order (LD_LIBRARY_PATH, the cache,
// the system folders) and could pick up a library of the same name from anywhere. Only a caller
// that means the system's search asks for it by name (Posix_OpenSystemLibrary). Both opens put
// back the current directory when a library's start-up code changed it.
#pragma once
#include <cstdint>

struct PosixLibrary;

// Opens the library at path with every symbol bound at once and kept local to it. Null when the
// path is not absolute or the library does not load; errorCode (when given) then gets the
// system error code (ENOENT for a missing file, EINVAL for a refused path, ENOEXEC when the
// loader refused a file that is there). Its text is Posix_LibraryErrorText().
PosixLibrary* Posix_OpenLibrary(const char* path, int32_t* errorCode);

// Opens a library by a bare file name (no '/') through the loader's search order, as above.
// A name with a separator is refused with EINVAL; one the search does not find gives ENOENT.
PosixLibrary* Posix_OpenSystemLibrary(const char* name, int32_t* errorCode);

// The address of an exported symbol, or null (errorCode, when given, gets ENOENT; null library
// or name: EINVAL).
void* Posix_FindSymbol(PosixLibrary* library, const char* name, int32_t* errorCode);

// Unloads the library; null is ignored.
void Posix_CloseLibrary(PosixLibrary* library);

// The loader's text for the last failure of this thread's calls above; empty when none failed.
const char* Posix_LibraryErrorText();

// Marks every shared library loaded now as never to be unloaded (its handle is kept on purpose).
void Posix_PinLoadedLibraries();
