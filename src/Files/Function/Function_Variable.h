// Variables reached by name at run time, explicit events and alarms: the handlers the Misc
// family registers.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

#define CORVANE_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

CORVANE_BUILTIN(F_EventInherited);
CORVANE_BUILTIN(F_EventPerform);
CORVANE_BUILTIN(F_EventUser);
CORVANE_BUILTIN(F_EventPerformObject);
CORVANE_BUILTIN(F_AlarmSet);
CORVANE_BUILTIN(F_AlarmGet);
CORVANE_BUILTIN(F_VariableGlobalExists);
CORVANE_BUILTIN(F_VariableGlobalGet);
CORVANE_BUILTIN(F_VariableGlobalSet);
CORVANE_BUILTIN(F_VariableInstanceExists);
CORVANE_BUILTIN(F_VariableInstanceGet);
CORVANE_BUILTIN(F_VariableInstanceSet);
CORVANE_BUILTIN(F_VariableInstanceGetNames);

#undef CORVANE_BUILTIN
