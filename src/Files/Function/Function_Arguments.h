// A guard for table rows: a call with fewer arguments than the handler reads (a damaged package)
// does nothing.
#pragma once
#include <string>

#include "Files/Code/Code_Function.h"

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
