/*
 * Turns call arguments that name instances or scripts into plain indices: an object value is first
 * tried as an instance or a callable script, and whatever yields no index falls back to the
 * ordinary ZVGetInt32 reading.
 */
#include "Files/Function/Function_Arguments.h"

#include "Files/Javascript/JSObject.h"
#include "Files/Script/Script.h"
#include "Files/Variable/VariableAccess.h"

int32_t Function_TargetOfObject(const RValue* args, int32_t index) {
    int32_t target;
    if (Variable_InstanceValueTarget(&args[index], &target)) return target;
    return ZVGetInt32(args, index);
}

int32_t Function_ScriptArg(const RValue* args, int32_t index) {
    const RValue& arg = args[index];
    if (arg.Kind() == VALUE_OBJECT && arg.obj != nullptr)
        if (const auto* script = static_cast<const CScript*>(JS_InternalPointer(arg.obj, "[[Call_Script]]")))
            if (const int32_t found = Script_IndexOf(script); found >= 0) return found;
    return ZVGetInt32(args, index);
}
