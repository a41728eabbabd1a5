// Variables as start-up sees them: the global object that holds the game's globals, the
// built-in variable table (BuiltinVariables.h), the declared-globals flags and the working
// directory.
#pragma once
#include <cstdint>
#include <string>

#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"  // Instance_DeleteAll for the shutdown sequence

// Creates the global object (g_GlobalObject, ObjectBase.h) answering for this many variable
// slots, its variables unset until written (replacing any earlier one).
void GlobalObject_Create(int32_t slots);
// The global object's slot count; -1 while there is none.
int32_t GlobalObject_SlotCount();
// Frees the global object and every script object kept for reuse (the end of a run).
void GlobalObject_Free();

// The working directory of the game (working_directory): the game file's text up to and with its
// last separator ("" without one), logged on DebugConsole; derived once per pass of the restart
// loop, from the game file LoadSave holds.
void Variable_BuiltIn_InitWorkingDirectory();
void Variable_BuiltIn_ResetWorkingDirectory();
// The flags of declared globals: 10000 bytes of zero.
void Variable_InitDeclaredGlobals();
// Frees the flags; their count becomes 0.
void Variable_FreeDeclaredGlobals();
// Replaces the flags (a saved game's); none frees the table.
void Variable_SetDeclaredGlobals(const uint8_t* flags, int32_t count);
int32_t Variable_DeclaredGlobalCount();
// The flag of user variable index - 100000; false outside the table.
bool Variable_IsDeclaredGlobal(int32_t index);
