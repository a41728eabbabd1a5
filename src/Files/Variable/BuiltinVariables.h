// The built-in variable table: every variable the runner itself provides, a name with a getter
// and, when scripts may write it, a setter. The package names built-in variables by name; the
// loader resolves each name to its index once, and the interpreter reaches the accessors by index.
#pragma once
#include <cstdint>
#include <span>

#include "Files/Variable/RValue.h"

// self is the instance meant (null when the interpreter reads a global variable); arrayIndex is
// the packed row * 32000 + column index, kBuiltinNoArrayIndex when the script gave none. True when
// the access succeeded.
using BuiltinVariableGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* out);
using BuiltinVariableSetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);

constexpr int32_t kBuiltinNoArrayIndex = INT32_MIN;  // 0x80000000

// The relative option of the drag-and-drop action being executed (argument_relative).
extern bool g_ArgumentRelative;
constexpr int32_t kBuiltinVariableCapacity = 500;

struct BuiltinVariable {
    char* name;  // the table's own copy
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;  // null: read-only
    uint8_t settable;              // 1 when a setter is registered
};

// The index of the first global variable: the number of instance variables.
extern int32_t Variable_BuiltIn_FirstGlobal;

struct BuiltinVariableRow {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
};

// Runs of the table whose accessors belong to subsystems above the values, each at its fixed place
// in the index order: the phy_* variables (after the instance rows of paths, Physics/
// PhysicsVariables.h), the current date's fields (current_year .. current_second, after
// current_time, Function/Function_Date.h), and application_surface with font_texture_page_size
// (after error_last, Function/Function_Graphics.h). The runner hands them over
// (Runner_InstallHooks); a run not handed over is left out.
struct BuiltinVariableRuns {
    std::span<const BuiltinVariableRow> physics;
    std::span<const BuiltinVariableRow> date;
    std::span<const BuiltinVariableRow> graphics;
};
void Variable_BuiltIn_SetRuns(const BuiltinVariableRuns& runs);
const BuiltinVariableRuns& Variable_BuiltIn_Runs();

// Empties the table, then registers the instance variables, records the first global, and
// registers the global variables.
void Variable_BuiltIn_Init();
// Appends an entry. A full table shows "INTERNAL ERROR: Adding too many variables" and adds
// nothing.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
// The first entry of exactly that name (case-sensitive), or -1.
int32_t Variable_BuiltIn_Find(const char* name);
// The entry's name; "<unknown built-in variable>" outside 0..count-1.
const char* Variable_BuiltIn_GetName(int32_t index);
int32_t Variable_BuiltIn_Count();
// The entry at index, or null outside 0..count-1.
const BuiltinVariable* Variable_BuiltIn_Get(int32_t index);
// N when entry index is argumentN (its getter reads argument N of the running script call), else
// -1: the interpreter reads those arguments directly.
int32_t Variable_BuiltIn_ArgumentNumber(int32_t index);
// Calls the getter of entry index; false for an index outside the table.
bool Variable_BuiltIn_Read(int32_t index, CInstance* self, int32_t arrayIndex, RValue* out);
// Calls the setter of entry index; false, calling nothing, for a read-only entry or an index
// outside the table.
bool Variable_BuiltIn_Write(int32_t index, CInstance* self, int32_t arrayIndex, RValue* value);
// Frees every name, empties the table and frees the declared-globals flags; releases the score
// captions.
void Variable_BuiltIn_Clear();

// --- The room, background, view, input and score variables (BuiltinRoomVariables.cpp) ----------

// room .. health: registered after `undefined`.
std::span<const BuiltinVariableRow> Variable_BuiltIn_RoomRows();
// instance_count .. caption_health: registered after `program_directory`.
std::span<const BuiltinVariableRow> Variable_BuiltIn_RoomSettingRows();

// What the score display shows besides the run scalars: the three captions (string records
// shared with the script values that set them; null when none) and whether the game set
// show_score itself.
struct ScoreCaptions {
    RValueString* score = nullptr;
    RValueString* lives = nullptr;
    RValueString* health = nullptr;
    bool showScoreSet = false;
};
extern ScoreCaptions g_ScoreCaptions;
// Releases the captions and forgets show_score's setting.
void Variable_BuiltIn_ResetScoreCaptions();
// The captions as a game starts: "Health: " for health, none for score and lives.
void Variable_BuiltIn_InitScoreCaptions();
// The six read-only operating-system variables, registered last (os_type .. browser_height).
void InitOSVariables();
