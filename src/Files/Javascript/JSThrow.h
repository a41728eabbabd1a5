// Script exceptions: one exception state, try handlers kept on the interpreter's call records, the
// unwinder that finds the nearest handler across script calls and nested interpreter runs, the
// helper built-ins compiled code calls for throw, try, catch and finally, and the error objects.
//
// A raise stores the value, finds the handler and leaves the interpreter's pending throw set; the
// native code that raised (and every native caller of script code between it and the handler)
// returns as soon as it can, and the interpreter resumes the handler's frame at its catch (or
// finally) offset with the value pushed where the stack stood when the try began.
//
// Try records sit on the interpreter's call records, and the unwinder works across nested runs.
// JSEnumerate walks for-in over per-level name snapshots.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Function.h"
#include "Files/Variable/RValue.h"

class ZVObjectBase;

// Raises value (a copy is kept; the caller keeps its own).
void JS_Throw(const RValue* value);
// Finds the nearest handler for the current exception value; reports "Unable to find a handler
// for exception %s" when there is none.
void JS_Unwind();
// Whether a raised exception is on its way to its handler (native code that raised, or that called
// code that raised, returns at once). A catch ends the exception when control reaches it; a
// finally that an exception entered holds it until its "@@finish_finally@@" raises it again.
bool JS_IsThrowing();
// The current exception value (undefined when there was none).
const RValue* JS_ExceptionValue();
// Releases the exception value and forgets the state (end of a run, tests).
void JS_ResetExceptionState();

// An error object of the named type: "message" the text of the first argument ("" without one),
// "name" the type name, "[[Class]]" "Error".
void JS_NewError(const char* name, ZVObjectBase* prototype, RValue* result, int32_t argc, RValue* args);

// Make an error object of that type with the message and raise it.
void JS_ThrowTypeError(const char* message);
void JS_ThrowReferenceError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowSyntaxError(const char* message);

// The helper built-ins of exceptions.
BUILTIN(F_JS_Throw);
BUILTIN(F_JS_TryHook);
BUILTIN(F_JS_TryUnhook);
BUILTIN(F_JS_FinishCatch);
BUILTIN(F_JS_FinishFinally);

// The error constructors; calling and constructing behave alike.
#define JS_ERROR_TYPES(X)                    \
    X(Error, "Error")                        \
    X(EvalError, "EvalError")                \
    X(RangeError, "RangeError")              \
    X(ReferenceError, "ReferenceError")      \
    X(SyntaxError, "SyntaxError")            \
    X(TypeError, "TypeError")                \
    X(URIError, "URIError")
#define JS_DECLARE_ERROR_CONSTRUCTOR(ident, name) BUILTIN(F_JS_##ident);
JS_ERROR_TYPES(JS_DECLARE_ERROR_CONSTRUCTOR)
#undef JS_DECLARE_ERROR_CONSTRUCTOR
