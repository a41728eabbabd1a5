// Variables reached by name at run time, explicit events and alarms: the handlers the Misc
// family registers.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Function.h"
#include "Files/Variable/RValue.h"

BUILTIN(F_EventInherited);
BUILTIN(F_EventPerform);
BUILTIN(F_EventUser);
BUILTIN(F_EventPerformObject);
BUILTIN(F_AlarmSet);
BUILTIN(F_AlarmGet);
BUILTIN(F_VariableGlobalExists);
BUILTIN(F_VariableGlobalGet);
BUILTIN(F_VariableGlobalSet);
BUILTIN(F_VariableInstanceExists);
BUILTIN(F_VariableInstanceGet);
BUILTIN(F_VariableInstanceSet);
BUILTIN(F_VariableInstanceGetNames);

// Whether the instance has the variable of that name: a built-in or a known slot that reads a
// value, else (object mode) its named variable of the name. variable_instance_exists asks it of
// each instance its target stands for.
bool Variable_InstanceExistsByName(CInstance* instance, const char* name);

#undef CORVANE_BUILTIN
