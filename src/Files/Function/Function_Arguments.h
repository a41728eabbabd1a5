// A guard for table rows: a call with fewer arguments than the handler reads (a damaged package)
// does nothing. The readers of arguments that name instances or scripts, which take the values
// object-mode games hold them in.
#pragma once
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Variable/RValueConvert.h"

template <TRoutine Handler, int32_t Count>
void WithArgumentCount(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (argc >= Count) Handler(result, self, other, argc, args);
}

// A table row whose handler runs only when the call passes at least count arguments; takes as
// in BuiltinRow (a handler that also reads an optional argument past its count).
template <TRoutine Handler, int32_t Count>
constexpr BuiltinRow CheckedRow(const char* name, const char* signature, BuiltinArgCounts takes = {}) {
    return {name, signature, WithArgumentCount<Handler, Count>, Count, takes};
}

// The kinds that hold a number: real, int32, int64 and bool.
inline bool Function_IsNumber(const RValue& value) {
    switch (value.Kind()) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL: return true;
        default: return false;
    }
}

// The text form of a value as the dialogs and drawn texts show it (RValue_AppendText); with
// hashBreaks, each "#" of an older game becomes a line break.
std::string Function_ValueText(const RValue* value, bool hashBreaks);

// An argument that names instances: an instance id, an object index, self (-1), other (-2), all
// (-3) or noone (-4). Object-mode games hold instances as values, so an instance value names that
// instance by its id (which finds nothing once the instance is gone) and a null object value (what
// the searches give on a miss) names none; every other value reads as ZVGetInt32 reads it.
int32_t Function_TargetOfObject(const RValue* args, int32_t index);
inline int32_t Function_TargetArg(const RValue* args, int32_t index) {
    if (args[index].Kind() == VALUE_OBJECT) [[unlikely]]
        return Function_TargetOfObject(args, index);
    return ZVGetInt32(args, index);
}

// An argument that names a script: a function value whose call runs a script names that script's
// index; every other value reads as ZVGetInt32 reads it.
int32_t Function_ScriptArg(const RValue* args, int32_t index);
