// External library functions: the table of defined functions, their definition (the library
// loaded once per resolved path, the entry point looked up by name), their calls with script
// values, and the four callbacks handed to every library that asks for them.
//
// Where a library may come from: the game's own folder (a relative name resolved inside it; a
// name with a ".." component is refused) or, for a bare name the folder does not hold, the
// system's library search. Never the save area or the working directory: a library the game
// downloaded, unzipped or wrote cannot be loaded and run. A name "x.dll" is looked for as "x.so",
// then as "libx.so".
#pragma once
#include <cstdint>
#include <string>

#include "Files/Extension/ExternalCallShapes.h"
#include "Files/Variable/RValue.h"

struct PosixLibrary;

// One flag per argument, and one more that stays clear.
constexpr int32_t kDllStringFlagSlots = kDllMaxArguments + 1;

struct CDllFunction {
    std::string path;                // the library as resolved: a game-folder path or a bare name
    PosixLibrary* module = nullptr;  // null after DLL_Free
    std::string name;                // as the definer gave it
    void* entry = nullptr;
    // Found under the decorated name "_%s@%d". That name stood for the callee-cleans convention,
    // which x86-64 does not have: both are called alike.
    int32_t decorated = 0;
    int32_t argc = 0;  // a negative count is kept as given and matches no call
    int32_t stringFlags[kDllStringFlagSlots] = {};
    int32_t returnsString = 0;
    int32_t callType = 0;  // as the definer gave it; not used
};

// Defines a function: the new index, or -1. Prints "ERROR :: DLL_Define :: ..." for more than 16
// arguments or texts among more than 4, "LoadLibraryA failed with error code %d\n" when the
// library does not load; a missing entry point gives -1 silently (and unloads a library that no
// definition uses). A function whose name contains "RegisterCallbacks" is called at once with
// the four runner callbacks. stringFlags holds argc entries (may be null for none).
int32_t DLL_Define(const char* dll, const char* name, int32_t callType, int32_t argc, const int32_t* stringFlags,
                   bool returnsString);

// Calls a defined function with argc values; result becomes the real 0 first and stays so for an
// unknown index, a count other than the defined one, a freed library, or a run with "-ext".
void External_Call(int32_t index, int32_t argc, const RValue* args, RValue* result);

// Unloads the library of every definition whose resolved path is exactly path; the definitions
// stay, and calling them gives 0 until a new definition loads the library again.
void DLL_Free(const char* path);
// DLL_Free for every loaded library.
void DLL_FreeAll();

// 4 bytes per text argument and 8 per real: the number in the decorated name.
int32_t DLL_ArgBytes(int32_t argc, const int32_t* stringFlags);
// "_name@bytes".
std::string DLL_DecoratedName(const char* name, int32_t argc, const int32_t* stringFlags);

// The definitions (tests and diagnostics). DLL_ForgetAll empties the table without unloading.
int32_t DLL_Count();
const CDllFunction* DLL_Get(int32_t index);
void DLL_ForgetAll();
