#include "Files/Javascript/JSThrow.h"

#include "Files/Code/Code_Error.h"

// Until the runtime has error objects and try handlers, no handler can take an exception: a raise
// ends the game the way an uncaught one does, naming the error's type and message as the error
// object's text would.
namespace {
void RaiseUncaught(const char* name, const char* message) {
    ScriptError("Unable to find a handler for exception %s: %s", name, message != nullptr ? message : "");
}
}  // namespace

void JS_ThrowTypeError(const char* message) { RaiseUncaught("TypeError", message); }
void JS_ThrowReferenceError(const char* message) { RaiseUncaught("ReferenceError", message); }
