// The helper built-ins that code compiled from the script dialect calls for what the bytecode
// cannot say by itself: objects, arrays, accessors and function objects, this, other, null and the
// global scope, typeof, new, instanceof, delete, exceptions and for-in.
#pragma once

#include "Files/Code/Code_Function.h"

// Registers the helpers and the three test-harness reporters, in their order.
void JS_InitHelperFunctions();

BUILTIN(F_JS_Error_Report);
BUILTIN(F_JS_TypeOf);
BUILTIN(F_JS_New);
BUILTIN(F_JS_Delete);
BUILTIN(F_JS_ScriptRef);
BUILTIN(F_JS_InstanceOf);
BUILTIN(F_JS_This);
BUILTIN(F_JS_Null);
BUILTIN(F_JS_Other);
BUILTIN(F_JS_GlobalScope);
BUILTIN(F_JS_NewCVRArray);
BUILTIN(F_JS_NewArray);
BUILTIN(F_JS_NewObject);
BUILTIN(F_JS_NewProperty);
