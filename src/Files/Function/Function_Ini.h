// The INI built-ins: one global document that scripts open, read, change and close.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

// Opening closes (and so writes, when changed) the document open before.
void Ini_OpenGlobal(const char* name);
void Ini_OpenGlobalFromString(const char* text);
// Flushes and deletes the open document; its text (memory manager, caller frees), or null when
// none was open.
char* Ini_CloseGlobal();
void Ini_WriteRealGlobal(const char* section, const char* key, double value);

void F_IniOpen(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniOpenFromString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniClose(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniReadString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniReadReal(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniWriteString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniWriteReal(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniKeyExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniSectionExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniKeyDelete(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniSectionDelete(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
