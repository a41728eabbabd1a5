// The names behind user variable indices: one list of user names for packages of the old bytecode
// layout, and for the new layout separate global and instance tables sized by the variable chunk
// plus the local names of every code entry. Variable indices below 100000 are built-in variables
// (those below 10000 name entries of the built-in variable table); from 100000 on they are user
// variables whose slot is index - 100000.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr int32_t kVariableBuiltinLimit = 10000;
constexpr int32_t kVariableUserBase = 100000;

// Instance kinds of variable records and references.
enum : int32_t {
    kVariableKindSelf = -1,
    kVariableKindGlobal = -5,
    kVariableKindBuiltin = -6,
    kVariableKindLocal = -7,
    kVariableKindMember = -9,
    kVariableKindScope = -11,
    kVariableKindLexical = -12,
};

// Old layout: the built-in index of name, else its user index (the name is appended when new).
int32_t Code_Variable_FindOrAdd(const char* name);
// Old layout: the user index of name, or -1.
int32_t Code_Variable_FindUser(const char* name);

// New layout: sizes the global and instance tables (a capacity of 0 frees that table's names).
// The local count is not kept.
void Code_Variable_SetCounts(int32_t globalCount, int32_t instanceCount, int32_t localCount);
// New layout, one call per variable record: kind -6 gives the built-in index of name (-1 when
// there is none); kinds -5 and -1 store name at slot of the global or instance table (growing it
// when the slot lies past its capacity); every kind but -6 gives slot + 100000. A negative slot
// gives -1.
int32_t Code_Variable_Register(const char* name, int32_t kind, int32_t slot);
// The code-locals table from the tail of the function chunk: u32 count; per code entry u32 n,
// u32 code name offset, then n pairs {u32 unused, u32 local name offset}. Name offsets are
// resolved in [base, base + size). False, with the table left empty, when the tail or a name
// does not fit.
bool Code_Variable_LoadLocals(const uint8_t* tail, uint32_t length, const uint8_t* base, uint32_t size);

// The first slot holding name, or -1 (exact, case-sensitive).
int32_t Code_Variable_FindGlobal(const char* name);
int32_t Code_Variable_FindInstance(const char* name);
// The global table when the lookup is on the global object outside object mode, else the
// instance table.
int32_t Code_Variable_Find(bool onGlobalObject, const char* name);
// As Code_Variable_Find, but an absent name takes the first empty slot of that table (else a new
// one at its end); -1 only when the table cannot grow.
int32_t Code_Variable_GetSlot(bool onGlobalObject, const char* name);
// Built-in index, else instance slot, else global slot + 100000, else -1 (the debugger's lookup).
int32_t Code_Variable_FindAny(const char* name);

// The name of a variable for messages. codeName names the code entry whose locals are meant.
const char* Code_Variable_GetName(const char* codeName, int32_t kind, int32_t index);

// The name at a slot of the global or instance table (the old layout's one list for both), or null
// when the slot has none.
const char* Code_Variable_SlotName(bool global, int32_t slot);

// Counts of the new layout's tables (one past the highest slot used) and the old layout's list.
// The old layout's one list names globals and instance variables alike, so there the global and
// the instance count are both its length.
int32_t Code_Variable_GlobalCount();
int32_t Code_Variable_InstanceCount();
// The instance count as the package's variable chunk declared it (one past the highest instance
// slot registered; the old layout's list as its chunk left it): names that scripts add while the
// game runs do not change it, so every instance of a run, and of every run of the package, holds
// its variables the same way.
int32_t Code_Variable_DeclaredInstanceCount();
// The global count as the package's variable chunk declared it (the old layout's list as its chunk
// left it).
int32_t Code_Variable_DeclaredGlobalCount();
// Takes the old layout's list, as its variable chunk made it, for the declared count.
void Code_Variable_DeclareUserNames();
int32_t Code_Variable_GlobalCapacity();
int32_t Code_Variable_InstanceCapacity();
int32_t Code_Variable_UserCount();
// The local names of a code entry (null and 0 when it has none).
const char* Code_Variable_GetLocalName(const char* codeName, int32_t slot);
int32_t Code_Variable_LocalCount(const char* codeName);
// The code-locals tables in the function chunk's order: how many, and the code name of each
// (null outside the range).
int32_t Code_Variable_LocalTableCount();
const char* Code_Variable_LocalTableName(int32_t table);

// Names a script made while the game ran (variable_global_set, variable_instance_set), for a saved
// game that another process of the package loads. Tables by number: the new layout's global and
// instance tables; the old layout's one list is table 0.
constexpr int32_t kVariableTableGlobals = 0;
constexpr int32_t kVariableTableInstances = 1;
// The table whose slots number the global object's variables (onGlobalObject) or an instance's.
int32_t Code_Variable_TableOf(bool onGlobalObject);
// The names of a table made at run time, with their slots, in the order they were made.
std::vector<std::pair<int32_t, const char*>> Code_Variable_RunTimeNames(int32_t table);
// The slot of each name in a table, the name added when new (as a script's first use adds it); -1
// for no table or a built-in variable's name.
std::vector<int32_t> Code_Variable_SlotsOfNames(int32_t table, const std::vector<std::string>& names);

// Forgets every table (a new package, or shutdown).
void Code_Variable_Free();
