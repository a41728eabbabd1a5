// The INI built-ins: one global document that scripts open, read, change and close.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Function.h"

// Opening closes (and so writes, when changed) the document open before.
void Ini_OpenGlobal(const char* name);
void Ini_OpenGlobalFromString(const char* text);
// Flushes and deletes the open document; its text (memory manager, caller frees), or null when
// none was open.
char* Ini_CloseGlobal();
void Ini_WriteRealGlobal(const char* section, const char* key, double value);

BUILTIN(F_IniOpen);
BUILTIN(F_IniOpenFromString);
BUILTIN(F_IniClose);
BUILTIN(F_IniReadString);
BUILTIN(F_IniReadReal);
BUILTIN(F_IniWriteString);
BUILTIN(F_IniWriteReal);
BUILTIN(F_IniKeyExists);
BUILTIN(F_IniSectionExists);
BUILTIN(F_IniKeyDelete);
BUILTIN(F_IniSectionDelete);
