// Variables as start-up sees them: the global object that holds the game's globals, the
// built-in variable table (BuiltinVariables.h), the declared-globals flags and the working
// directory.
#pragma once
#include <cstdint>
#include <string>

#include "Files/Variable/BuiltinVariables.h"

// Creates the global object with this many value slots (replacing any earlier one).
void GlobalObject_Create(int32_t slots);
int32_t GlobalObject_SlotCount();
void GlobalObject_Free();

// The working directory of the game: the game folder with a trailing separator; derived once
// per pass of the restart loop.
void Variable_BuiltIn_InitWorkingDirectory();
void Variable_BuiltIn_ResetWorkingDirectory();
// The flags of declared globals: 10000 bytes of zero.
void Variable_InitDeclaredGlobals();
// Frees the flags; their count becomes 0.
void Variable_FreeDeclaredGlobals();
int32_t Variable_DeclaredGlobalCount();
void Instance_DeleteAll();
