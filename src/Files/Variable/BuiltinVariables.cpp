/*
 * Ties built-in variable names to a getter and an optional setter, and supplies the accessors for
 * arguments, game data, clock, event, error and system values. Init empties the table, lets the
 * instance variables register first, notes where the globals begin and then appends runs of rows,
 * so an entry's index is its place in that sequence. A name is turned into an index by Find; Read
 * and Write check the index and the entry before they call the accessor. The table, its count and
 * the handed-over runs are shared state: runs must be set before Init, and name pointers do not
 * outlive the next Init or Clear.
 */
#include "Files/Variable/BuiltinVariables.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>

#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Context/Clock.h"
#include "Files/Context/RunState.h"
#include "Files/Graphics/Display.h"
#include "Files/IO/FileSystem.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/Posix/PosixSystem.h"
#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/InstanceVariables.h"
#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/Variables.h"
#include "Platform/MemoryManager.h"

// Zero until Init has run and again after Clear. Write compares indexes with it to tell instance
// variables from global ones.
int32_t Variable_BuiltIn_FirstGlobal = 0;
bool g_ArgumentRelative = false;

namespace {

// Slots 0 to s_count - 1 are in use, and the slot number is the variable's index. Static storage
// starts zeroed, so the names are null before the first Init.
BuiltinVariable s_variables[kBuiltinVariableCapacity];
// Both the number of used slots and the index the next added entry will get.
int32_t s_count = 0;

constexpr const char kUnknownVariableName[] = "<unknown built-in variable>";
constexpr const char kTooManyVariables[] = "INTERNAL ERROR: Adding too many variables";

// The extra byte carries the terminator, so "fps" takes 4 bytes. The caller owns the block; the
// result is null when the allocation fails.
char* CopyName(const char* name) {
    const size_t length = std::strlen(name);
    auto* copy = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(length + 1), false));
    if (copy != nullptr) std::memcpy(copy, name, length + 1);
    return copy;
}

// Walks the whole capacity rather than s_count, so it does not depend on the count being right. It
// has to run before the table is zeroed, or the name pointers would be lost without being freed.
void FreeNames() {
    for (BuiltinVariable& v : s_variables) {
        MemoryManager::Free(v.name);
        v.name = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Every getter replaces what the result held.

void SetPointer(RValue* out, void* pointer) {
    // The release comes first because it needs the old kind and payload, which the next lines
    // overwrite.
    RValue_Release(out);
    out->v64 = 0;
    out->ptr = pointer;
    out->flags = 0;
    out->kind = VALUE_PTR;
}

// ---------------------------------------------------------------------------------------------
// Game and environment.

bool GV_DebugMode(CInstance*, int32_t, RValue* out) {
    // Only bit 0 of the field counts, and it is inverted: 0 or 2 gives 1.0, while 1 or 3 gives
    // 0.0.
    RValue_SetReal(out, (g_GameHeader.debuggerDisabled & 1) == 0 ? 1.0 : 0.0);
    return true;
}

// The invalid pointer is all ones, as -1 reads as a pointer.
bool GV_PointerInvalid(CInstance*, int32_t, RValue* out) {
    SetPointer(out, reinterpret_cast<void*>(~uintptr_t{0}));
    return true;
}

bool GV_PointerNull(CInstance*, int32_t, RValue* out) {
    SetPointer(out, nullptr);
    return true;
}

bool GV_Undefined(CInstance*, int32_t, RValue* out) {
    RValue_SetUndefined(out);
    return true;
}

bool GV_GameId(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, g_GameHeader.gameId);
    return true;
}

bool GV_GameGuid(CInstance*, int32_t, RValue* out) {
    RValue_SetString(out, nullptr);
    return true;
}

bool GV_GameDisplayName(CInstance*, int32_t, RValue* out) {
    RValue_SetString(out, g_GameHeader.displayName.c_str());
    return true;
}

bool GV_GameProjectName(CInstance*, int32_t, RValue* out) {
    RValue_SetString(out, g_GameHeader.gameName.c_str());
    return true;
}

bool GV_GameSaveId(CInstance*, int32_t, RValue* out) {
    RValue_SetString(out, Win32_GetSavePrePend());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Script arguments: the arguments of the script call being executed (VM_ArgCount, VM_Args).

bool GV_ArgumentRelative(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, g_ArgumentRelative ? 1.0 : 0.0);
    return true;
}

bool GV_Argument(CInstance*, int32_t index, RValue* out) {
    // Here the array index picks the argument. With two arguments passed, 0 and 1 are read, while
    // 2 is reported as an error. A plain `argument` without an index arrives as
    // kBuiltinNoArrayIndex, which is negative, and so takes the error path too.
    if (index < 0 || index >= VM_ArgCount || VM_Args == nullptr) {
        ErrorReport("illegal access of argument, argument is not provided to script", true);
        RValue_SetUndefined(out);
        // Still true: the access counts as handled, with undefined as its value.
        return true;
    }
    RValue_Copy(out, &VM_Args[index]);
    return true;
}

// Writes past the arguments the caller passed are ignored: there is no storage behind them.
bool SV_Argument(CInstance*, int32_t index, RValue* value) {
    // Unlike the getter, an index outside 0..15 falls back to argument 0, and this includes the
    // negative kBuiltinNoArrayIndex, so `argument = v` writes the first argument. Index 20 also
    // writes argument 0, but index 5 with three arguments passed writes nothing.
    if (index < 0 || index > 15) index = 0;
    // The index has been spent on choosing the argument, so the value is stored with
    // kArrayNoIndex.
    if (index < VM_ArgCount && VM_Args != nullptr) RValue_SetIndexed(&VM_Args[index], value, kArrayNoIndex);
    return true;
}

template <int N>
bool GV_ArgumentN(CInstance*, int32_t arrayIndex, RValue* out) {
    // Set beforehand so that an argument that was not passed reads as undefined without an error
    // report, unlike `argument[N]`.
    RValue_SetUndefined(out);
    // N is fixed by the template, so here the array index goes on to the argument's own value.
    // With three arguments, argument2 passes the test (3 > 2) and argument3 does not.
    if (VM_ArgCount > N && VM_Args != nullptr) RValue_GetIndexed(out, &VM_Args[N], arrayIndex);
    return true;
}

template <int N>
bool SV_ArgumentN(CInstance*, int32_t arrayIndex, RValue* value) {
    // A write to an argument that was not passed is dropped, yet true is returned, just as in
    // SV_Argument.
    if (VM_ArgCount > N && VM_Args != nullptr) RValue_SetIndexed(&VM_Args[N], value, arrayIndex);
    return true;
}

bool GV_ArgumentCount(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, VM_ArgCount);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The last error.

bool GV_ErrorOccurred(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, g_ErrorOccurred ? 1.0 : 0.0);
    return true;
}

// The payload is read as a double whatever the kind; NaN compares false and gives 0.
bool SV_ErrorOccurred(CInstance*, int32_t, RValue* value) {
    g_ErrorOccurred = value->real >= 0.5;
    return true;
}

// The stored record itself, shared: a string without a record before the first error.
bool GV_ErrorLast(CInstance*, int32_t, RValue* out) {
    RValue_ShareString(out, g_LastErrorText);
    return true;
}

// Only a string replaces the text: the stored record must stay a string record.
bool SV_ErrorLast(CInstance*, int32_t, RValue* value) {
    RValueString_Store(g_LastErrorText, value);
    return true;
}

bool GV_WorkingDirectory(CInstance*, int32_t, RValue* out) {
    const char* folder = LoadSave_GetWorkingDirectory();
    // A null folder is turned into an empty string, so the script gets a string either way.
    RValue_SetString(out, folder != nullptr ? folder : "");
    return true;
}

bool GV_TempDirectory(CInstance*, int32_t, RValue* out) {
    RValue_SetString(out, File_GetTempDirectory());
    return true;
}

bool GV_ProgramDirectory(CInstance*, int32_t, RValue* out) {
    // The returned block belongs to this function: it is edited in place below and freed once the
    // result has been set.
    char* folder = File_GetDirectory(Win32_GetExePath().c_str());
    if (folder != nullptr) {
        const size_t length = std::strlen(folder);
        // Drops one trailing separator of either style, so "/opt/game/" becomes "/opt/game" and
        // "/" becomes an empty string. The length test keeps an empty string from being indexed at
        // -1.
        if (length > 0 && (folder[length - 1] == '/' || folder[length - 1] == '\\')) folder[length - 1] = '\0';
    }
    RValue_SetString(out, folder);
    MemoryManager::Free(folder);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Clock.

bool GV_CurrentTime(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, static_cast<double>(Timer_Now() / 1000));
    return true;
}

bool GV_Fps(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, Run_Fps);
    return true;
}

bool GV_FpsReal(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, Run_FpsReal);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The event being performed.

template <int32_t CurrentEventState::*Field>
bool GV_Event(CInstance*, int32_t, RValue* out) {
    // The field is a template argument, so each event variable gets a plain function of its own
    // that fits the getter type, with no lookup at run time.
    RValue_SetReal(out, CurrentEvent.*Field);
    return true;
}

bool GV_SecureMode(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, 0.0);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The operating system, read only: the platform number (0, as the games' tested branches expect),
// no device kind, the kernel's version, no browser, and the render device's size.

bool GV_OsType(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, OS_GetType());
    return true;
}
bool GV_OsDevice(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, OS_GetDevice());
    return true;
}
bool GV_OsVersion(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, OS_GetVersion());
    return true;
}
bool GV_OsBrowser(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, -1.0);  // browser_not_a_browser
    return true;
}
bool GV_BrowserWidth(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, Display_GetDeviceWidth());
    return true;
}
bool GV_BrowserHeight(CInstance*, int32_t, RValue* out) {
    RValue_SetReal(out, Display_GetDeviceHeight());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Registration tables, in index order; the room family (BuiltinRoomVariables.cpp) joins in two
// runs between them, the date's and the graphics runs handed over (BuiltinVariableRuns) in theirs,
// and the operating-system variables come last.

using VariableRow = BuiltinVariableRow;

// Row order becomes index order, so inserting or moving a row shifts the index of the entries
// behind it. A null setter makes the variable read-only. The argumentN rows must keep
// GV_ArgumentN<N> as their getter, since Variable_BuiltIn_ArgumentNumber recognises them by it.
const VariableRow kArgumentAndPointerVariables[] = {
    {"argument_relative", GV_ArgumentRelative, nullptr},
    {"argument", GV_Argument, SV_Argument},
    {"argument0", GV_ArgumentN<0>, SV_ArgumentN<0>},
    {"argument1", GV_ArgumentN<1>, SV_ArgumentN<1>},
    {"argument2", GV_ArgumentN<2>, SV_ArgumentN<2>},
    {"argument3", GV_ArgumentN<3>, SV_ArgumentN<3>},
    {"argument4", GV_ArgumentN<4>, SV_ArgumentN<4>},
    {"argument5", GV_ArgumentN<5>, SV_ArgumentN<5>},
    {"argument6", GV_ArgumentN<6>, SV_ArgumentN<6>},
    {"argument7", GV_ArgumentN<7>, SV_ArgumentN<7>},
    {"argument8", GV_ArgumentN<8>, SV_ArgumentN<8>},
    {"argument9", GV_ArgumentN<9>, SV_ArgumentN<9>},
    {"argument10", GV_ArgumentN<10>, SV_ArgumentN<10>},
    {"argument11", GV_ArgumentN<11>, SV_ArgumentN<11>},
    {"argument12", GV_ArgumentN<12>, SV_ArgumentN<12>},
    {"argument13", GV_ArgumentN<13>, SV_ArgumentN<13>},
    {"argument14", GV_ArgumentN<14>, SV_ArgumentN<14>},
    {"argument15", GV_ArgumentN<15>, SV_ArgumentN<15>},
    {"argument_count", GV_ArgumentCount, nullptr},
    {"debug_mode", GV_DebugMode, nullptr},
    {"pointer_invalid", GV_PointerInvalid, nullptr},
    {"pointer_null", GV_PointerNull, nullptr},
    {"undefined", GV_Undefined, nullptr},
};

const VariableRow kGameVariables[] = {
    {"game_id", GV_GameId, nullptr},
    {"game_guid", GV_GameGuid, nullptr},
    {"game_display_name", GV_GameDisplayName, nullptr},
    {"game_project_name", GV_GameProjectName, nullptr},
    {"game_save_id", GV_GameSaveId, nullptr},
    {"working_directory", GV_WorkingDirectory, nullptr},
    {"temp_directory", GV_TempDirectory, nullptr},
    {"program_directory", GV_ProgramDirectory, nullptr},
};

const VariableRow kClockVariables[] = {
    {"fps", GV_Fps, nullptr},
    {"fps_real", GV_FpsReal, nullptr},
    {"current_time", GV_CurrentTime, nullptr},
};

// Only the two error variables can be written; the event fields and secure_mode have no setter.
const VariableRow kEventAndErrorVariables[] = {
    {"event_type", GV_Event<&CurrentEventState::type>, nullptr},
    {"event_number", GV_Event<&CurrentEventState::number>, nullptr},
    {"event_object", GV_Event<&CurrentEventState::object>, nullptr},
    {"event_action", GV_Event<&CurrentEventState::action>, nullptr},
    {"secure_mode", GV_SecureMode, nullptr},
    {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred},
    {"error_last", GV_ErrorLast, SV_ErrorLast},
};

const VariableRow kOsVariables[] = {
    {"os_type", GV_OsType, nullptr},
    {"os_device", GV_OsDevice, nullptr},
    {"os_version", GV_OsVersion, nullptr},
    {"os_browser", GV_OsBrowser, nullptr},
    {"browser_width", GV_BrowserWidth, nullptr},
    {"browser_height", GV_BrowserHeight, nullptr},
};

// Appends the rows in the order given. An empty span adds nothing, which is how a run that was not
// handed over drops out without a special case.
void RegisterRows(std::span<const VariableRow> rows) {
    for (const VariableRow& row : rows) Variable_BuiltIn_Add(row.name, row.getter, row.setter);
}

// The spans start empty and do not own their rows, so the arrays behind them must stay alive until
// Init has read them.
BuiltinVariableRuns s_runs;

}  // namespace

// Takes effect at the next Init; a table already built is not changed.
void Variable_BuiltIn_SetRuns(const BuiltinVariableRuns& runs) { s_runs = runs; }
const BuiltinVariableRuns& Variable_BuiltIn_Runs() { return s_runs; }

void Variable_BuiltIn_Init() {
    // The names are freed before the memset wipes the pointers to them. This lets Init run again
    // on a filled table without leaking.
    FreeNames();
    std::memset(s_variables, 0, sizeof s_variables);
    s_count = 0;
    // Instance variables come first, so the first of them (x) is index 0.
    Variable_BuiltIn_InitInstance();
    // Must be taken after the instance variables and before the first global row. If 40 instance
    // variables were added, indexes 0..39 are theirs and 40 is argument_relative. Taken later, it
    // would make Write treat some globals as instance variables.
    Variable_BuiltIn_FirstGlobal = s_count;
    RegisterRows(kArgumentAndPointerVariables);
    RegisterRows(Variable_BuiltIn_RoomRows());
    RegisterRows(kGameVariables);
    RegisterRows(Variable_BuiltIn_RoomSettingRows());
    RegisterRows(kClockVariables);
    RegisterRows(s_runs.date);
    RegisterRows(kEventAndErrorVariables);
    RegisterRows(s_runs.graphics);
    Variable_BuiltIn_InitScoreCaptions();
    InitOSVariables();
}

// Appends to the current end of the table, so it relies on Init having registered everything else
// before it.
void InitOSVariables() { RegisterRows(kOsVariables); }

// Names are not checked for duplicates: a second entry of the same name gets its own index, but
// Find keeps returning the first. A null name is skipped without using up an index.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
    // With 499 entries the last slot is still filled; with 500 the entry is refused and the count
    // stays as it is.
    if (s_count >= kBuiltinVariableCapacity) {
        Win32_ShowMessage(kTooManyVariables);
        return;
    }
    if (name == nullptr) return;
    BuiltinVariable& entry = s_variables[s_count];
    MemoryManager::Free(entry.name);
    // If the copy fails, the name is null but the entry still takes its slot, so later indexes do
    // not shift. Find passes over it and GetName gives the unknown-variable text, while Read and
    // Write by index still work.
    entry.name = CopyName(name);
    entry.getter = getter;
    entry.setter = setter;
    entry.settable = setter != nullptr ? 1 : 0;
    ++s_count;
}

int32_t Variable_BuiltIn_Find(const char* name) {
    if (name == nullptr) return -1;
    // A linear search by string comparison, running in index order so that the lowest match wins.
    for (int32_t i = 0; i < s_count; ++i)
        if (s_variables[i].name != nullptr && std::strcmp(s_variables[i].name, name) == 0) return i;
    return -1;
}

// Never returns null. A name from the table stays the table's property and is freed by the next
// Init or Clear.
const char* Variable_BuiltIn_GetName(int32_t index) {
    if (index < 0 || index >= s_count || s_variables[index].name == nullptr) return kUnknownVariableName;
    return s_variables[index].name;
}

int32_t Variable_BuiltIn_Count() { return s_count; }

const BuiltinVariable* Variable_BuiltIn_Get(int32_t index) {
    // The one range check that Read, Write and ArgumentNumber rely on. The pointer leads into the
    // live table, so the entry's contents change when the table is rebuilt.
    return index >= 0 && index < s_count ? &s_variables[index] : nullptr;
}

int32_t Variable_BuiltIn_ArgumentNumber(int32_t index) {
    // The position in this list is the number returned, so entry n must be GV_ArgumentN<n>.
    static constexpr BuiltinVariableGetter kArguments[] = {
        GV_ArgumentN<0>, GV_ArgumentN<1>, GV_ArgumentN<2>,  GV_ArgumentN<3>,  GV_ArgumentN<4>,  GV_ArgumentN<5>,
        GV_ArgumentN<6>, GV_ArgumentN<7>, GV_ArgumentN<8>,  GV_ArgumentN<9>,  GV_ArgumentN<10>, GV_ArgumentN<11>,
        GV_ArgumentN<12>, GV_ArgumentN<13>, GV_ArgumentN<14>, GV_ArgumentN<15>,
    };
    // Entries are recognised by their getter, not their name: argument7 gives 7, while `argument`,
    // which has its own getter GV_Argument, gives -1.
    const BuiltinVariable* entry = Variable_BuiltIn_Get(index);
    if (entry == nullptr) return -1;
    for (int32_t n = 0; n < static_cast<int32_t>(std::size(kArguments)); ++n)
        if (entry->getter == kArguments[n]) return n;
    return -1;
}

bool Variable_BuiltIn_Read(int32_t index, CInstance* self, int32_t arrayIndex, RValue* out) {
    const BuiltinVariable* entry = Variable_BuiltIn_Get(index);
    // On this path `out` is left untouched, so a caller must not use it after false.
    if (entry == nullptr || entry->getter == nullptr) return false;
    return entry->getter(self, arrayIndex, out);
}

// The result is the setter's own, so true can also mean that the value was dropped, as with an
// argument that was not passed. The check for a deleted instance covers only indexes below the
// first global: such an instance can still write global variables, and a null self skips the
// check.
bool Variable_BuiltIn_Write(int32_t index, CInstance* self, int32_t arrayIndex, RValue* value) {
    const BuiltinVariable* entry = Variable_BuiltIn_Get(index);
    if (entry == nullptr || entry->settable == 0 || entry->setter == nullptr) return false;
    // A deleted instance kept for references is out of the world: its own variables stay as they
    // were, so no setter links it into a list again.
    if (self != nullptr && self->i_deleted && index < Variable_BuiltIn_FirstGlobal) return false;
    return entry->setter(self, arrayIndex, value);
}

void Variable_BuiltIn_Clear() {
    FreeNames();
    std::memset(s_variables, 0, sizeof s_variables);
    // With a count of zero, Get returns null for each index, so Read and Write give false and Find
    // gives -1 until Init runs again.
    s_count = 0;
    Variable_BuiltIn_FirstGlobal = 0;
    Variable_FreeDeclaredGlobals();
    Variable_BuiltIn_ResetScoreCaptions();
}
