#include "Files/Variable/Variables.h"

#include <vector>

#include "Files/Code/Code_Variable.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Common.h"
#include "Files/Variable/GarbageCollector.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"

ZVObjectBase* g_GlobalObject = nullptr;

namespace {
bool s_workingDirectorySet = false;
std::vector<uint8_t> s_declaredGlobals;
}  // namespace

namespace {
// A recycled object comes back with the named properties of an object-mode game; outside object
// mode they go, or they would answer names that have no global.
void GlobalObject_ResetRecycled(ZVObjectBase* object) {
    if (!g_GameHeader.objectMode) {
        delete object->namedVars;
        object->namedVars = nullptr;
    }
}
}  // namespace

void GlobalObject_Create(int32_t slots) {
    if (g_GlobalObject != nullptr) ZVObjectBase::Free(g_GlobalObject);
    // No slot array: globals live in the numbered-variable map and are made on first use.
    g_GlobalObject = ZVObjectBase::Alloc(slots < 0 ? 0 : slots, VALUE_UNSET, false);
    GlobalObject_ResetRecycled(g_GlobalObject);
    Variable_ScopeHead = g_GlobalObject;
}
int32_t GlobalObject_SlotCount() { return g_GlobalObject != nullptr ? g_GlobalObject->slotCount : -1; }
void GlobalObject_Free() {
    ZVObjectBase::Free(g_GlobalObject);
    g_GlobalObject = nullptr;
    Variable_ScopeHead = nullptr;
    GC_FreeAll();  // before the pool, which takes what it frees
    ZVObjectBase::FreePool();
}

// The folder part of the game file's text as given, its separator kept: a game file named
// without a folder gives the empty text, which still counts as set.
void Variable_BuiltIn_InitWorkingDirectory() {
    if (s_workingDirectorySet) return;
    const std::string game = LoadSave_GameFile();
    size_t cut = game.rfind('/');
    if (cut == std::string::npos) cut = game.rfind('\\');
    const std::string folder = cut == std::string::npos ? std::string() : game.substr(0, cut + 1);
    LoadSave_SetWorkingDirectory(folder.c_str());
    s_workingDirectorySet = true;
    if (folder.empty()) return;
    static constexpr char kRule[] = "#########################################################################\n";
    DebugConsole->Output(kRule);
    DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", folder.c_str());
    DebugConsole->Output(kRule);
}
void Variable_BuiltIn_ResetWorkingDirectory() { s_workingDirectorySet = false; }

void Variable_InitDeclaredGlobals() { s_declaredGlobals.assign(10000, 0); }
void Variable_SetDeclaredGlobals(const uint8_t* flags, int32_t count) {
    if (flags == nullptr || count <= 0) {
        Variable_FreeDeclaredGlobals();
        return;
    }
    s_declaredGlobals.assign(flags, flags + count);
}
void Variable_FreeDeclaredGlobals() { std::vector<uint8_t>().swap(s_declaredGlobals); }
int32_t Variable_DeclaredGlobalCount() { return static_cast<int32_t>(s_declaredGlobals.size()); }
bool Variable_IsDeclaredGlobal(int32_t index) {
    const int64_t slot = static_cast<int64_t>(index) - kVariableUserBase;
    return slot >= 0 && slot < static_cast<int64_t>(s_declaredGlobals.size()) && s_declaredGlobals[static_cast<size_t>(slot)] != 0;
}
