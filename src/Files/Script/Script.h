// Scripts: the named, callable pieces of code of the package's script chunk, compiled into code
// entries when the game is prepared. A script's index is its position in the table; the table may
// hold empty positions (the package lists no script there).
#pragma once
#include <cstdint>
#include <string>

#include "Files/Variable/RValue.h"

class CCode;

class CScript {
public:
    explicit CScript(const char* scriptName) : name(scriptName) {}
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    CCode* code = nullptr;   // null until prepared
    int32_t codeIndex = -1;  // packages with a code chunk: the entry in the package's code table
    std::string source;      // packages without a code chunk: the script's source text
    const char* name;        // inside the package
};

// Deletes every script and empties the table (before a package is loaded).
void Script_ClearTable();
// The script chunk: i32 n, then n record offsets (0: no script there); a record is {name offset,
// code index (or, without a code chunk, source text offset)}. False when the list, a record or a
// text lies outside the package.
bool Script_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// Builds every script's code entry, then runs the global initialisation list and, in object
// mode, every script's top-level code. Without a code chunk no script can be compiled: a fatal
// "COMPILATION ERROR in Script: ..." and false.
bool Script_Prepare();
// Runs script index for self and other with argc arguments (visible to argument0...), which the
// call consumes: they are undefined afterwards. False for an index without a script; an empty
// script runs nothing and touches neither the result nor the arguments.
bool Script_Execute(int32_t index, ZVObjectBase* self, ZVObjectBase* other, int32_t argc, RValue* result, RValue* args);
// Deletes every script, its code entry and the name copies (shutdown).
void Script_FreeAll();

int32_t Script_Count();
// The script at index, or null outside 0..count-1 or at an empty position.
CScript* Script_Get(int32_t index);
bool Script_Exists(int32_t index);
// The index of a script of the table, or -1 for null or a script the table does not hold.
int32_t Script_IndexOf(const CScript* script);
// The highest index whose script has exactly this name, or -1.
int32_t Script_Find(const char* name);
// The script's name; "<undefined>" outside the table or at an empty position.
const char* Script_GetName(int32_t index);
// The script's source text when the package holds one, else "". The text belongs to the script.
const char* Script_GetText(const CScript* script);
