// The Misc family: debug output and the family's registration.
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Debug.h"
#include "Files/Function/Function_Families.h"
#include "Files/Runner/Console.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kDebugMessageStartBytes = 256;

}  // namespace

// A string prints as its text; any other value as scripts print it.
void F_ShowDebugMessage(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0.0);
    if (argc < 1) return;
    if (args[0].Kind() == VALUE_STRING) {
        const char* text = RValue_GetStringText(&args[0]);
        OutputConsole->Output("%s\n", text ? text : "");
        return;
    }
    int32_t capacity = kDebugMessageStartBytes;
    char* start = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
    char* cursor = start;
    RValue_AppendText(cursor, start, capacity, &args[0]);
    OutputConsole->Output("%s\n", start ? start : "");
    MemoryManager::Free(start);
}

// The family's other built-ins (events, external calls, alarms, dates, game speed) are
// registered here, in the family's order, as they are written.
void InitMiscFunctions() {
    Code_AddFunction("show_debug_message", F_ShowDebugMessage, 1);
    Code_AddFunction("debug_get_callstack", F_DebugGetCallstack, 0);
}
