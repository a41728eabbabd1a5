// The Misc family: debug output, the overlay switch, memory dumps, the game speed, and the
// family's registration (events, alarms, variables by name and dates live in their own files).
#include <cstring>
#include <iterator>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Debug.h"
#include "Files/Context/CommandLine.h"
#include "Files/Context/FrameTimer.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Function/Function_Date.h"
#include "Files/Function/Function_External.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Variable.h"
#include "Files/Function/Function_Window.h"
#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

// Starting size only. The handler passes the capacity on together with the buffer, so the two must
// keep describing the same allocation.
constexpr int32_t kDebugMessageStartBytes = 256;
// Compared without its terminating zero, so a text that merely begins with these six letters
// matches: "DumpMemory" and "DumpMe now" both do, while "dumpme" does not, since the comparison
// minds case.
constexpr char kDumpRequest[] = "DumpMe";  // the start of "DumpMemory"
// Converts both ways between frames per second and microseconds per frame, because each is this
// number divided by the other: 1000000 / 50 is 20000, and 1000000 / 20000 is 50.
constexpr double kMicrosPerSecond = 1000000.0;

// The values scripts pass as the type argument of game_set_speed and game_get_speed. They are part
// of the script interface, so renumbering them would change what existing scripts ask for.
enum : int32_t {
    kSpeedFramesPerSecond = 0,
    kSpeedMicrosPerFrame = 1,
};

}  // namespace

// A string prints as its text; any other value as scripts print it.
void F_ShowDebugMessage(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Written before the argument check, so the result is a real 0 on each way out, including a
    // call without arguments.
    RValue_SetReal(result, 0.0);
    if (argc < 1) return;
    // A string needs no conversion, so it is printed straight from the value and the temporary
    // buffer below is skipped.
    if (args[0].Kind() == VALUE_STRING) {
        const char* text = RValue_GetStringText(&args[0]);
        // The text is an argument to "%s" and not the format itself, so a percent sign in a
        // script's message prints as it stands. A null text prints as an empty line.
        OutputConsole->Output("%s\n", text ? text : "");
        return;
    }
    // From here the value is not a string and has to be turned into text first. The buffer comes
    // from MemoryManager, so it must go back through MemoryManager::Free and not through free or
    // delete.
    int32_t capacity = kDebugMessageStartBytes;
    char* start = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
    char* cursor = start;
    // The text is read back from start, not from cursor, so start has to name the beginning of the
    // buffer once the append returns. It is also the pointer that is released afterwards.
    RValue_AppendText(cursor, start, capacity, &args[0]);
    OutputConsole->Output("%s\n", start ? start : "");
    MemoryManager::Free(start);
}

// Touches the kOverlayShown bit alone. The other bits in debugOverlayFlags keep their values
// whether the overlay is switched on or off, which a plain assignment would not allow.
void F_ShowDebugOverlay(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    if (ZVGetBool(args, 0))
        g_CommandLine.debugOverlayFlags |= kOverlayShown;
    else
        g_CommandLine.debugOverlayFlags &= ~kOverlayShown;
}

// Writes the text to the memory manager's log, and a text with the dump prefix also triggers a
// memory dump. The log entry comes first, so it is made for dump requests too. A null text does
// neither.
void F_DebugEvent(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const char* text = ZVGetString(args, 0);
    if (text == nullptr) return;
    MemoryManager::LogEvent("%s", text);
    // sizeof counts the terminating zero, hence the minus 1: six characters are compared, not
    // seven. With the seventh, "DumpMemory" would fail, its 'm' being compared with the zero.
    if (std::strncmp(text, kDumpRequest, sizeof kDumpRequest - 1) == 0) MemoryManager::DumpMemory();
}

// A missing or null title leaves the window's present title alone instead of blanking it.
void F_SetApplicationTitle(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const char* title = ZVGetString(args, 0);
    if (title != nullptr) Window_SetTitleAnsi(title);
}

namespace {
// Puts a raw pointer into a result slot. The release has to come first, while kind and the payload
// still describe the old contents; after the overwrite, whatever the slot held could no longer be
// found and given up.
void SetPointer(RValue* result, void* pointer) {
    RValue_Release(result);
    result->ptr = pointer;
    result->flags = 0;
    result->kind = VALUE_PTR;
}
}  // namespace

// The handle goes out as a pointer value and not as a real, because a double holds whole numbers
// exactly only up to 53 bits and could alter a 64-bit address.
void F_WindowHandle(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    SetPointer(result, Window_GetHandle());
}

void F_WindowDevice(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    SetPointer(result, Window_GetDevice());
}

// The number is passed on unchanged, so which priorities are acceptable is decided by
// Program_SetPriority. The script gets no result; a refusal shows in the runner's log alone.
void F_SetProgramPriority(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const int32_t priority = ZVGetInt32(args, 0);
    // The game runs on at the priority it had; the log says why it did not change.
    if (!Program_SetPriority(priority))
        RunnerConsole->Output("set_program_priority: the system refused priority %d\n", priority);
}

void F_ClipboardHasText(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, Clipboard_HasText() ? 1.0 : 0.0);
}

void F_ClipboardGetText(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetString(result, Clipboard_GetText().c_str());
}

// The result is 0 on each path, also after the text has been handed to the clipboard, so it does
// not tell a script whether anything was set. A null text leaves the clipboard as it was.
void F_ClipboardSetText(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    if (argc < 1) return;
    const char* text = ZVGetString(args, 0);
    if (text != nullptr) Clipboard_SetText(text);
}

// Brings both units to frames per second, the form the timer takes: type 0 with 60 sets 60, and
// type 1 with 20000 sets 1000000 / 20000 = 50. A negative speed is reported and leaves the timer
// unchanged, as does an unknown type with a speed above zero.
void F_GameSetSpeed(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const double speed = ZVGetReal(args, 0);
    const int32_t type = ZVGetInt32(args, 1);
    if (speed < 0.0) {
        ShowError("game_set_speed() - game time can't run backwards", false);
        return;
    }
    // Zero is settled before the type is looked at, since the microsecond branch would divide by
    // it. So zero has the same effect with either type.
    if (speed == 0.0)
        g_GameFrameTimer.SetFPS(0.0);
    else if (type == kSpeedFramesPerSecond)
        g_GameFrameTimer.SetFPS(speed);
    else if (type == kSpeedMicrosPerFrame)
        g_GameFrameTimer.SetFPS(kMicrosPerSecond / speed);
}

// The second argument is accepted and not read.
void F_GameGetSpeed(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The two early returns leave the result as the caller prepared it; no number is written for a
    // missing argument or for a timer without a target.
    if (argc < 1) return;
    const int32_t type = ZVGetInt32(args, 0);
    // Must stay ahead of the division below, which needs a real target rate.
    if (!g_GameFrameTimer.HasTarget()) return;
    const double fps = g_GameFrameTimer.GetFPS();
    // Type 0 gives the rate, and any other number gives the frame time: with a target of 50, type
    // 0 answers 50 and type 1 answers 20000.
    RValue_SetReal(result, type == kSpeedFramesPerSecond ? fps : kMicrosPerSecond / fps);
}

namespace {

// Before the dates, in registration order. The external library calls (kExternalPrefix) are
// left out while the external-library switch is set.
const BuiltinRow kMiscFunctions[] = {
    {"event_inherited", "", F_EventInherited, 0},
    {"event_perform", "event type I, event number I", F_EventPerform, 2},
    {"event_user", "user event number I", F_EventUser, 1},
    {"event_perform_object", "object index I, event type I, event number I", F_EventPerformObject, 3},
    {"external_define", "DLL S, function name S, calling type I, result type I, argument count I, [argument type I], ... -> id", F_ExternalDefine, -1, kExternalDefineTakes},
    {"external_call", "function id I, [argument V], ... -> value", F_ExternalCall, -1, kExternalCallTakes},
    {"external_free", "DLL name S", F_ExternalFree, 1},
    {"external_define0", "DLL S, function name S, result type I -> id", F_ExternalDefine0, 3},
    {"external_call0", "function id I -> value", F_ExternalCall0, 1},
    {"external_define1", "DLL S, function name S, type 1 I, result type I -> id", F_ExternalDefine1, 4},
    {"external_call1", "function id I, argument 1 V -> value", F_ExternalCall1, 2},
    {"external_define2", "DLL S, function name S, type 1 I, type 2 I, result type I -> id", F_ExternalDefine2, 5},
    {"external_call2", "function id I, argument 1 V, argument 2 V -> value", F_ExternalCall2, 3},
    {"external_define3", "DLL S, function name S, type 1 I, type 2 I, type 3 I, result type I -> id", F_ExternalDefine3, 6},
    {"external_call3", "function id I, argument 1 V, argument 2 V, argument 3 V -> value", F_ExternalCall3, 4},
    {"external_define4", "DLL S, function name S, type 1 I, type 2 I, type 3 I, type 4 I, result type I -> id", F_ExternalDefine4, 7},
    {"external_call4", "function id I, argument 1 V, argument 2 V, argument 3 V, argument 4 V -> value", F_ExternalCall4, 5},
    {"external_define5", "DLL S, function name S, result type I -> id", F_ExternalDefine5, 3},
    {"external_call5", "function id I, argument 1 V, argument 2 V, argument 3 V, argument 4 V, argument 5 V -> value", F_ExternalCall5, 6},
    {"external_define6", "DLL S, function name S, result type I -> id", F_ExternalDefine6, 3},
    {"external_call6", "function id I, argument 1 V, argument 2 V, argument 3 V, argument 4 V, argument 5 V, argument 6 V -> value", F_ExternalCall6, 7},
    {"external_define7", "DLL S, function name S, result type I -> id", F_ExternalDefine7, 3},
    {"external_call7", "function id I, argument 1 V, argument 2 V, argument 3 V, argument 4 V, argument 5 V, argument 6 V, argument 7 V -> value", F_ExternalCall7, 8},
    {"external_define8", "DLL S, function name S, result type I -> id", F_ExternalDefine8, 3},
    {"external_call8", "function id I, argument 1 V, argument 2 V, argument 3 V, argument 4 V, argument 5 V, argument 6 V, argument 7 V, argument 8 V -> value", F_ExternalCall8, 9},
    {"window_handle", "-> value", F_WindowHandle, 0},
    {"window_device", "-> value", F_WindowDevice, 0},
    {"show_debug_message", "any value V", F_ShowDebugMessage, 1},
    {"show_debug_overlay", "on B", F_ShowDebugOverlay, 1},
    {"debug_event", "text S", F_DebugEvent, 1},
    {"debug_get_callstack", "-> array", F_DebugGetCallstack, 0},
    {"set_program_priority", "priority I", F_SetProgramPriority, 1},
    {"set_application_title", "title S", F_SetApplicationTitle, 1},
    {"alarm_set", "alarm I, value I", F_AlarmSet, 2},
    {"alarm_get", "alarm I -> real", F_AlarmGet, 1},
    {"variable_global_exists", "name S -> bool", F_VariableGlobalExists, 1},
    {"variable_global_get", "name S -> value", F_VariableGlobalGet, 1},
    {"variable_global_set", "name S, value V", F_VariableGlobalSet, 2},
    {"variable_instance_exists", "instance or object V, name S -> bool", F_VariableInstanceExists, 2},
    {"variable_instance_get", "instance id V, name S -> value", F_VariableInstanceGet, 2},
    {"variable_instance_set", "instance id V, name S, value V", F_VariableInstanceSet, 3},
    {"variable_instance_get_names", "instance id V -> array", F_VariableInstanceGetNames, 1},
    {"clipboard_has_text", "-> bool", F_ClipboardHasText, 0},
    {"clipboard_set_text", "text S", F_ClipboardSetText, 1},
    {"clipboard_get_text", "-> string", F_ClipboardGetText, 0},
};

// Matched against the start of the registered name, not against the handler. A new row whose name
// begins this way is therefore left out under the switch as well, whatever it does.
constexpr char kExternalPrefix[] = "external_";

// After the dates.
const BuiltinRow kGameSpeedFunctions[] = {
    {"game_set_speed", "speed F, type I", F_GameSetSpeed, 2},
    {"game_get_speed", "type I, [unused V] -> real", F_GameGetSpeed, 2, ArgCounts({1, 2})},
};

}  // namespace

// Registers the first table, then the dates, then the game speed pair, and that order is to be
// kept. The header's switch is read once here, so the game header must be loaded before this call;
// a row skipped now is not added later.
void InitMiscFunctions() {
    const bool externals = !g_GameHeader.steam;
    for (const BuiltinRow& row : kMiscFunctions)
        if (externals || std::strncmp(row.name, kExternalPrefix, sizeof kExternalPrefix - 1) != 0)
            Code_AddFunction(row.name, row.handler, row.argc, row.takes, row.signature);
    Date_RegisterFunctions();
    Code_AddFunctions(kGameSpeedFunctions);
}
