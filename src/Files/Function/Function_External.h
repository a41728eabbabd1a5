// The external library built-ins: external_define and external_call with their numbered short
// forms, and external_free. The Misc family registers them while the external-library switch
// (g_GameHeader.steam) is clear.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Function.h"
#include "Files/Extension/ExternalCallShapes.h"
#include "Files/Variable/RValue.h"

// external_define(dll, name, call type, result type, n, type 1 .. type n) and
// external_call(id, argument 1 .. argument n): the counts their handlers take.
constexpr int32_t kExternalDefineFixedArguments = 5;
constexpr BuiltinArgCounts kExternalDefineTakes =
    ArgCountRange(kExternalDefineFixedArguments, kExternalDefineFixedArguments + kDllMaxArguments);
constexpr BuiltinArgCounts kExternalCallTakes = ArgCountRange(1, 1 + kDllMaxArguments);

BUILTIN(F_ExternalDefine);
BUILTIN(F_ExternalCall);
BUILTIN(F_ExternalFree);

// external_defineN and external_callN, N = 0 to 8.
#define EXTERNAL_NUMBERED_FORMS(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8)
#define EXTERNAL_DECLARE_FORM(n) \
    BUILTIN(F_ExternalDefine##n);  \
    BUILTIN(F_ExternalCall##n);
EXTERNAL_NUMBERED_FORMS(EXTERNAL_DECLARE_FORM)
#undef EXTERNAL_DECLARE_FORM
