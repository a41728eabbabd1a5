/*
 * Holds the script table and runs what is in it. Loading turns the package's records into one
 * entry per position, preparing gives each entry its code object, and executing looks an entry up
 * by index and hands its code to the VM. Two parallel vectors carry the table, so both are sized
 * and cleared together. Load has to come before prepare, because prepare works from the code index
 * that load stored. Name lookups read the table's own string copies, not the pointer kept in the
 * script.
 */
#include "Files/Script/Script.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Code/AssetKinds.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "Files/Variable/ObjectBase.h"

namespace {

constexpr uint32_t kScriptRecordBytes = 8;  // {name offset, code index or source offset}
constexpr const char kUndefinedName[] = "<undefined>";

std::vector<CScript*> s_scripts;
std::vector<std::string> s_names;  // the table's own copies; empty at an empty position

bool Damaged(const char* why) {
    return Chunk_Damaged("SCPT", "%s", why);
}

// Each entry of the global initialisation list runs once, for the global object, and is gone.
void RunGlobalInitialisation() {
    for (uint32_t i = 0; i < g_PackageLists.globalInitCount; ++i) {
        int32_t codeIndex;
        // The entries are raw package bytes with no promise of alignment, so each index is copied
        // out instead of read through an int32_t pointer.
        std::memcpy(&codeIndex, g_PackageLists.globalInitEntries + uint64_t(i) * 4, 4);
        CCode code(codeIndex);
        RValue result{};
        Code_ExecuteChecked(g_GlobalObject, g_GlobalObject, &code, &result);
        RValue_Release(&result);
    }
}

// In object mode a script's top-level code (the code starting at offset 0) defines its functions.
void RunTopLevelCode() {
    for (size_t i = 0; i < s_scripts.size(); ++i) {
        const CScript* script = s_scripts[i];
        // Empty positions and code that starts further in are passed over; a nonzero offset marks
        // code that is not a script's top level.
        if (script == nullptr || script->code == nullptr || script->code->startOffset != 0) continue;
        RValue result{};
        Script_Execute(static_cast<int32_t>(i), g_GlobalObject, g_GlobalObject, 0, &result, nullptr);
        RValue_Release(&result);
    }
}

}  // namespace

// Defined here because the header only forward-declares CCode, and delete needs the complete type.
CScript::~CScript() { delete code; }

void Script_ClearTable() {
    for (CScript* script : s_scripts) delete script;
    s_scripts.clear();
    s_names.clear();
}

bool Script_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    Script_ClearTable();
    // Record, name and source offsets count from the start of the package, not of the chunk, so
    // they only make sense when the chunk belongs to the loaded package.
    if (base == nullptr || base != g_Package.data) return Damaged("it is not inside the loaded package");
    ChunkReader list(body, length);
    const int32_t count = list.S32(0);
    // The product is taken in 64 bits: a count of 1073741824 would need 4294967296 bytes, which
    // wraps to 0 in 32 bits and would pass the check.
    if (!list.ok || count < 0 || !list.Has(4, uint64_t(count) * 4)) return Damaged("its list does not fit");
    ChunkReader package(g_Package.data, g_Package.size);
    // Every position starts as null, so a return halfway leaves a table that can still be read and
    // cleared. With a count of 3, offsets are read at 4, 8 and 12.
    s_scripts.assign(static_cast<size_t>(count), nullptr);
    s_names.assign(static_cast<size_t>(count), std::string());
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t record = list.U32(4 + uint64_t(i) * 4);
        if (record == 0) continue;
        if (!package.Has(record, kScriptRecordBytes)) return Damaged("a record lies outside the package");
        const char* name = nullptr;
        if (!Package_TextAt(package.U32(record), name)) return Damaged("a name lies outside the package");
        auto* script = new CScript(name != nullptr ? name : "");
        s_scripts[static_cast<size_t>(i)] = script;
        s_names[static_cast<size_t>(i)] = script->name;
        const uint32_t second = package.U32(record + 4);
        if (g_PackageLists.compiledCode) {
            script->codeIndex = static_cast<int32_t>(second);
        } else if (!Package_ReadString(g_Package.data, g_Package.size, second, script->source)) {
            return Damaged("a source text lies outside the package");
        }
    }
    return true;
}

bool Script_Prepare() {
    for (CScript* script : s_scripts) {
        if (script == nullptr) continue;
        if (!g_PackageLists.compiledCode) {
            // Only compiled code runs: source text cannot be compiled here. No error is pending
            // at this point, so the second line of the report stays empty.
            char text[1024];
            std::snprintf(text, sizeof text, "COMPILATION ERROR in Script: %s\n%s", script->name, "");
            ShowError(text, true);
            return false;
        }
        // Preparing again replaces the earlier code object; on the first pass this deletes null,
        // which does nothing.
        delete script->code;
        script->code = new CCode(script->codeIndex);
    }
    // Runs only after the loop has given every script its code, since initialisation code may call
    // any script by index.
    RunGlobalInitialisation();
    if (g_GameHeader.objectMode) RunTopLevelCode();
    return true;
}

bool Script_Execute(int32_t index, ZVObjectBase* self, ZVObjectBase* other, int32_t argc, RValue* result, RValue* args) {
    CScript* script = Script_Get(index);
    if (script == nullptr) return false;
    if (script->code != nullptr && script->code->code != nullptr && script->code->code->size == 0) return true;
    // Either condition gives a count of zero, so the release loop below never touches a null
    // array.
    if (argc < 0 || args == nullptr) argc = 0;
    // Scripts call scripts: the caller's argument view is kept on this frame and put back at the
    // end. If A with 3 arguments calls B with 1, A sees its 3 again afterwards.
    const int32_t savedCount = VM_ArgCount;
    RValue* const savedArgs = VM_Args;
    VM_Args = args;
    VM_ArgCount = argc;
    Code_ExecuteOrError(self, other, script->code, result);
    // The call consumes its arguments.
    for (int32_t i = 0; i < argc; ++i) {
        // Overwriting after the release means a caller that releases its array again does not drop
        // the same reference twice.
        RValue_Release(&args[i]);
        args[i] = RValue_MakeUndefined();
    }
    VM_Args = savedArgs;
    VM_ArgCount = savedCount;
    return true;
}

void Script_FreeAll() { Script_ClearTable(); }

int32_t Script_Count() { return static_cast<int32_t>(s_scripts.size()); }

CScript* Script_Get(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_scripts.size()) return nullptr;
    return s_scripts[static_cast<size_t>(index)];
}

bool Script_Exists(int32_t index) { return Script_Get(index) != nullptr; }

int32_t Script_IndexOf(const CScript* script) {
    if (script == nullptr) return -1;
    for (size_t i = 0; i < s_scripts.size(); ++i)
        if (s_scripts[i] == script) return static_cast<int32_t>(i);
    return -1;
}

int32_t Script_Find(const char* name) {
    if (name == nullptr) return -1;
    // Testing before decrementing lets an unsigned index count down to 0: size 3 visits 2, 1, 0,
    // and an empty table is never entered.
    for (size_t i = s_scripts.size(); i-- > 0;)
        if (s_scripts[i] != nullptr && s_names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

const char* Script_GetName(int32_t index) {
    const CScript* script = Script_Get(index);
    // A non-null script proves the index is in range for the name vector too. The pointer lasts
    // until the table is cleared or reloaded.
    return script != nullptr ? s_names[static_cast<size_t>(index)].c_str() : kUndefinedName;
}

const char* Script_GetText(const CScript* script) {
    return script != nullptr ? script->source.c_str() : "";
}

namespace {
// The script table's row of the asset-kind registry.
[[maybe_unused]] const bool kAssetKindRow =
    AssetKind_Register({AssetKind::Script, Script_Count, Script_Exists, Script_GetName, Script_Find});
}  // namespace
