// The constants table: the built-in constants, the platform's constants, the constants of
// extension packages and the game's own user constants, each a name and a script value.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

// Registered by Code_Constant_Init before the platform's constants.
constexpr int32_t kBuiltinConstantCount = 461;

// Appends a name (own copy) and a copy of the value (strings and arrays gain a reference).
void Code_Constant_Add(const char* name, const RValue* value);
void Code_Constant_AddReal(const char* name, double value);

// Starts the table afresh with the built-in constants, then the platform's (InitOSConstants).
void Code_Constant_Init();
// The operating-system, device, browser, achievement, asset, data-structure and login constants.
// os_psp exists only for games of the older format.
void InitOSConstants();

// Defines one user or extension constant. The name is trimmed of bytes up to the blank (and of
// bytes from 128 up) at both ends and must be an identifier; otherwise "Constant name %s  is not
// valid." is shown and the answer is false. The value text is a decimal or hexadecimal ("0x",
// "$") number with an optional sign, a text in matching double or single quotes, or the name of
// an asset or constant (Code_Constant_Lookup); empty text means the number 0. Any other text
// defines the number 0 and logs a warning on RunnerConsole.
bool Code_Constant_Define(const char* name, const char* valueText);
// Defines the package's user constants in order; false at the first that fails.
bool Code_Constant_Prepare();

// The latest constant of that name, compared without regard to (ASCII) case; null when none.
RValue* Code_Constant_Find(const char* name);
// The value of a name as script code sees it: an asset index (sprites, legacy sounds, objects,
// audio, backgrounds, paths, fonts, time lines, scripts, rooms, shaders, in that order), else
// the latest constant of exactly that name. out must hold a value: it is released, then set to
// the number -1 or the answer.
bool Code_Constant_Lookup(const char* name, RValue* out);

// Releases every value and name; the table is empty afterwards.
void Code_Constant_Free();

int32_t Code_Constant_Count();
// The name of entry index, or null outside the table.
const char* Code_Constant_GetName(int32_t index);
// The value of entry index, or null outside the table.
const RValue* Code_Constant_GetValue(int32_t index);
