// The text form of a script object, which only the script-object runtime can give: it installs this
// hook (through its "toString"); until then an object appends nothing.
#pragma once

#include "Files/Variable/RValue.h"

// Fills text with a string value for the object and answers true, or answers false (nothing to
// append: no callable "toString", or the object is already being converted further up).
using ObjectTextHook = bool (*)(const RValue* object, RValue* text);
void RValue_SetObjectTextHook(ObjectTextHook hook);
