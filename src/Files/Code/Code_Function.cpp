/*
 * Keeps the built-in functions in one growable array and turns names into function indexes.
 * Registration appends entries, and the number and text forms are then attached by matching
 * handler and argument count, so they reach only entries already added. A name lookup asks the
 * script and extension resolvers before it searches the array. Entries are addressed by position,
 * and the generation counter tells whoever holds an entry's address that it must be looked up
 * again.
 */
#include "Files/Code/Code_Function.h"

#include <cstring>

#include "Files/Code/VM_Verify.h"
#include "Files/Extension/Extension.h"
#include "Files/Script/Script.h"
#include "Files/Variable/RValueConvert.h"
#include "Platform/MemoryManager.h"

uint32_t g_FunctionTableGeneration = 1;

namespace {

BuiltinFunction* s_functions = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;

// The memory log names the table's blocks after the table's home.
constexpr const char kFunctionTableSource[] = "Files\\Code\\Code_Function";
constexpr int32_t kFunctionTableSourceLine = 71;

void NextGeneration() {
    // The increment after 0xFFFFFFFF wraps to 0 and is moved on to 1, so a holder can use 0 for
    // "nothing looked up yet".
    if (++g_FunctionTableGeneration == 0) g_FunctionTableGeneration = 1;
}

// Room for one more entry; false (table unchanged) when the larger block cannot be had.
bool MakeRoom() {
    if (s_count < s_capacity) return true;
    // Capacity runs 0, 500, 1000: the first add allocates, passing a null block, and the 501st
    // enlarges the block.
    const int32_t capacity = s_capacity + kFunctionTableGrowth;
    void* block = MemoryManager::ReAlloc(s_functions, static_cast<uint32_t>(capacity * sizeof(BuiltinFunction)),
                                         kFunctionTableSource, kFunctionTableSourceLine);
    // s_functions still holds the old block here, so the existing entries stay usable after a
    // failure.
    if (block == nullptr) return false;
    s_functions = static_cast<BuiltinFunction*>(block);
    s_capacity = capacity;
    NextGeneration();
    return true;
}

int32_t FindBuiltin(const char* name) {
    for (int32_t i = 0; i < s_count; ++i)
        if (std::strcmp(s_functions[i].name, name) == 0) return i;
    return -1;
}

// The name resolvers that come before the built-ins, in lookup order: scripts shadow extension
// functions, and both shadow built-ins of the same name.
struct FunctionRange {
    int32_t (*find)(const char* name);
    // Added to what find returns: script 7 becomes 100007, extension function 3 becomes 500003. A
    // negative result means no match.
    int32_t base;
};
const FunctionRange kShadowingRanges[] = {
    {Script_Find, kFunctionScriptBase},
    {Extension_FindFunction, kFunctionExtensionBase},
};

constexpr const char kScriptExecuteName[] = "script_execute";

}  // namespace

void Code_AddFunction(const char* name, TRoutine handler, int32_t argc, BuiltinArgCounts takes, const char* signature) {
    if (!MakeRoom()) return;
    BuiltinFunction& entry = s_functions[s_count++];
    // strncpy writes no terminator when the name fills its limit, so the zeroed last byte ends a
    // cut name. A null name leaves an empty one.
    std::memset(entry.name, 0, sizeof entry.name);
    if (name != nullptr) std::strncpy(entry.name, name, sizeof entry.name - 1);
    entry.handler = handler;
    entry.argc = argc;
    entry.id = -1;
    entry.number = nullptr;
    entry.text = nullptr;
    entry.numberInline = kNumberCalled;
    // With no counts given, argc 2 yields the mask 0x4 and argc -1 sets all 32 bits.
    entry.takes = takes.Empty() ? ArgCountsRegistered(argc) : takes;
    entry.signature = signature;
}

void Code_AddFunctions(const BuiltinRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i)
        Code_AddFunction(rows[i].name, rows[i].handler, rows[i].argc, rows[i].takes, rows[i].signature);
}

void Code_AddNumberForms(const BuiltinNumberRow* rows, size_t count) {
    for (size_t r = 0; r < count; ++r) {
        const BuiltinNumberRow& row = rows[r];
        if (row.form == nullptr || row.argc < 1 || row.argc > kNumberFormMaxArgs) continue;
        // The scan does not stop at the first match, because aliases share a handler and each
        // needs the form.
        for (int32_t i = 0; i < s_count; ++i)
            if (s_functions[i].handler == row.handler && s_functions[i].argc == row.argc) {
                s_functions[i].number = row.form;
                // In-place evaluation exists for one argument only, so a row with more is always
                // called, whatever it asks for.
                s_functions[i].numberInline = row.argc == 1 ? row.inlined : kNumberCalled;
            }
    }
}

void Code_AddTextForms(const BuiltinTextRow* rows, size_t count) {
    for (size_t r = 0; r < count; ++r)
        for (int32_t i = 0; i < s_count; ++i)
            if (s_functions[i].handler == rows[r].handler && s_functions[i].argc == 1) s_functions[i].text = rows[r].form;
}

void Code_ReplaceFunction(const char* name, TRoutine handler) {
    if (name == nullptr) return;
    const int32_t index = FindBuiltin(name);
    // Only the handler and its forms change below; argc, takes and signature stay as registered.
    if (index < 0) return;
    // The number form computed what the old handler did.
    s_functions[index].handler = handler;
    s_functions[index].number = nullptr;
    s_functions[index].numberInline = kNumberCalled;
    s_functions[index].text = nullptr;
    // The entry has not moved, but a caller may have kept its old handler or forms.
    NextGeneration();
}

bool Code_FindFunction(const char* name, int32_t& index) {
    index = -1;
    // An entry added with a null name is stored with an empty one, which this test keeps from
    // matching.
    if (name == nullptr || *name == '\0') return false;
    for (const FunctionRange& range : kShadowingRanges) {
        const int32_t found = range.find(name);
        if (found >= 0) {
            index = found + range.base;
            return true;
        }
    }
    // Tested before the table, so this lookup yields 499999 even if a built-in entry has the same
    // name.
    if (std::strcmp(name, kScriptExecuteName) == 0) {
        index = kFunctionScriptExecute;
        return true;
    }
    index = FindBuiltin(name);
    return index >= 0;
}

int32_t Code_FindBuiltin(const char* name) { return name != nullptr ? FindBuiltin(name) : -1; }

int32_t Code_GetArgCount(int32_t index) {
    // Ranges are tested from the highest down: 500003 asks for extension function 3, while 499999
    // falls to the next test and gives -1.
    if (index >= kFunctionExtensionBase) return Extension_GetArgCount(index - kFunctionExtensionBase);
    if (index >= kFunctionScriptBase) return -1;
    return index >= 0 && index < s_count ? s_functions[index].argc : -100;
}

BuiltinArgCounts Code_GetArgCounts(int32_t index) {
    return index >= 0 && index < s_count ? s_functions[index].takes : BuiltinArgCounts{};
}

const char* Code_GetSignature(int32_t index) { return index >= 0 && index < s_count ? s_functions[index].signature : nullptr; }

bool Code_GetFunctionEntry(int32_t index, const char*& name, TRoutine& handler, int32_t& argc) {
    if (index < 0 || index >= s_count) return false;
    const BuiltinFunction& entry = s_functions[index];
    name = entry.name;
    handler = entry.handler;
    argc = entry.argc;
    return true;
}

BuiltinFunction* Code_GetFunction(int32_t index) {
    return index >= 0 && index < s_count ? &s_functions[index] : nullptr;
}

int32_t Code_FunctionIndexOf(const BuiltinFunction* entry) {
    // The end bound uses s_count, so reserved but unfilled slots are refused too.
    if (s_functions == nullptr || entry < s_functions || entry >= s_functions + s_count) return -1;
    return static_cast<int32_t>(entry - s_functions);
}

int32_t Code_FunctionCount() { return s_count; }
int32_t Code_FunctionCapacity() { return s_capacity; }

void Code_Function_Free() {
    // The name of the built-in last called lives in the table; messages must not read it afterwards.
    g_CurrentBuiltinName = "";
    MemoryManager::Free(s_functions);
    s_functions = nullptr;
    s_count = 0;
    s_capacity = 0;
    // The try hook's index names no built-in any more (the script runtime names it again).
    VM_SetTryHookFunction(-1);
    // A later table could be allocated at the same address, so only the generation shows that kept
    // entries are stale.
    NextGeneration();
}
