/*
 * Lets scripts define, call and free functions of native libraries. The define forms collect the
 * names and types and pass them to one helper, which turns the types into string flags and gets an
 * id from DLL_Define. That id is all that links a definition to later calls, so defining must come
 * first. The call forms hand the id and the argument array to External_Call. The numbered variants
 * are generated by a macro over two shared helpers.
 */
#include "Files/Function/Function_External.h"

#include "Files/Code/Code_Error.h"
#include "Files/Extension/ExternalDll.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// external_define0 .. 4 take this many argument types; 5 .. 8 take none and declare reals.
constexpr int32_t kTypedForms = 4;
constexpr int32_t kTypeString = 1;  // any other type is a real; result types alike

void Report(const char* text) { ErrorReport(text, false); }

// Defines through the library table; the id, or -1 with a report.
void Define(RValue* result, const char* dll, const char* name, int32_t callType, int32_t count, const int32_t* types,
            int32_t resultType) {
    // The count is not checked here, so callers must keep it within kDllMaxArguments. Types 1, 0
    // and 2 give the flags 1, 0 and 0.
    int32_t flags[kDllStringFlagSlots] = {};
    for (int32_t i = 0; i < count; ++i) flags[i] = types[i] == kTypeString ? 1 : 0;
    const int32_t id = DLL_Define(dll, name, callType, count, flags, resultType == kTypeString);
    if (id == -1) Report("Error defining an external function.");
    RValue_SetReal(result, id);
}

// external_defineN(dll, name, [N types for N <= 4,] result type)
void DefineNumbered(int32_t forms, RValue* result, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1.0);
    const int32_t typed = forms <= kTypedForms ? forms : 0;
    // N = 2 needs five arguments, with the result type at index 4; N = 6 needs three, with the
    // result type at index 2.
    if (argc < 3 + typed) return;
    const char* dll = ZVGetString(args, 0);
    const char* name = ZVGetString(args, 1);
    int32_t types[kDllMaxArguments] = {};  // 5 .. 8: reals
    for (int32_t i = 0; i < typed; ++i) types[i] = ZVGetInt32(args, 2 + i);
    Define(result, dll, name, 0, forms, types, ZVGetInt32(args, 2 + typed));
}

// external_callN(id, N arguments); a call given fewer reads none it was not given.
void CallNumbered(int32_t forms, RValue* result, int32_t argc, RValue* args) {
    if (argc < forms + 1) return;
    External_Call(ZVGetInt32(args, 0), forms, args + 1, result);
}

}  // namespace

void F_ExternalDefine(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1.0);
    if (argc < kExternalDefineFixedArguments) {
        Report("Wrong number of arguments to external_define()");
        return;
    }
    const char* dll = ZVGetString(args, 0);
    const char* name = ZVGetString(args, 1);
    const int32_t callType = ZVGetInt32(args, 2);
    const int32_t resultType = ZVGetInt32(args, 3);
    const int32_t count = ZVGetInt32(args, 4);
    // The sum is made in 64 bits so that a huge count cannot overflow. As argc has already reached
    // the fixed number, a count that matches cannot be negative.
    if (int64_t(argc) != int64_t(count) + kExternalDefineFixedArguments) {
        Report("Wrong number of arguments to external_define()");
        return;
    }
    // This must come before the loop, which fills an array of just that size.
    if (count > kDllMaxArguments) {
        Report("DLL functions can have at most 16 arguments");
        return;
    }
    int32_t types[kDllMaxArguments] = {};
    bool allReal = true;
    for (int32_t i = 0; i < count; ++i) {
        types[i] = ZVGetInt32(args, kExternalDefineFixedArguments + i);
        allReal = allReal && types[i] == 0;
    }
    // Beyond the mixed limit every type has to be exactly 0.
    if (count > kDllMixedMaxArguments && !allReal) {
        Report("DLL functions with more than 4 arguments cannot have string arguments");
        return;
    }
    Define(result, dll, name, callType, count, types, resultType);
}

void F_ExternalCall(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const int32_t id = ZVGetInt32(args, 0);
    // Covers the -1 that a failed define returned, without reaching External_Call.
    if (id < 0) {
        RValue_SetReal(result, -1.0);
        return;
    }
    // No definition takes more: a longer call is refused before anything is read or copied.
    if (argc - 1 > kDllMaxArguments) return;
    RValue answer = RValue_MakeReal(0.0);
    External_Call(id, argc - 1, args + 1, &answer);
    // The old result is released first, then the answer is moved in by plain assignment, so the
    // answer itself must not be released.
    RValue_Release(result);
    *result = answer;
}

void F_ExternalFree(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const char* dll = ZVGetString(args, 0);
    if (dll != nullptr) DLL_Free(dll);
}

#define EXTERNAL_DEFINE_FORM(n)                                                                   \
    void F_ExternalDefine##n(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) { \
        DefineNumbered(n, result, argc, args);                                                     \
    }                                                                                              \
    void F_ExternalCall##n(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {   \
        CallNumbered(n, result, argc, args);                                                       \
    }
EXTERNAL_NUMBERED_FORMS(EXTERNAL_DEFINE_FORM)
#undef EXTERNAL_DEFINE_FORM
