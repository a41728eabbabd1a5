#include "Files/Variable/Variables.h"

#include <vector>

#include "Files/IO/LoadSave.h"

namespace {
int32_t s_globalSlots = -1;  // -1: no global object
bool s_workingDirectorySet = false;
std::vector<uint8_t> s_declaredGlobals;
}  // namespace

void GlobalObject_Create(int32_t slots) { s_globalSlots = slots < 0 ? 0 : slots; }
int32_t GlobalObject_SlotCount() { return s_globalSlots; }
void GlobalObject_Free() { s_globalSlots = -1; }

void Variable_BuiltIn_InitWorkingDirectory() {
    if (s_workingDirectorySet) return;
    const char* folder = Win32_GetGameDirectory();
    if (folder == nullptr || *folder == '\0') return;
    LoadSave_SetWorkingDirectory(folder);
    s_workingDirectorySet = true;
}
void Variable_BuiltIn_ResetWorkingDirectory() { s_workingDirectorySet = false; }

void Variable_InitDeclaredGlobals() { s_declaredGlobals.assign(10000, 0); }
void Variable_FreeDeclaredGlobals() { std::vector<uint8_t>().swap(s_declaredGlobals); }
int32_t Variable_DeclaredGlobalCount() { return static_cast<int32_t>(s_declaredGlobals.size()); }
void Instance_DeleteAll() {}
