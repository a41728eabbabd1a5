#include "Files/Function/Function_Families.h"

#include "Files/Function/Function_Window.h"
#include "Files/Javascript/JSHelpers.h"

// Not built yet: the built-ins of the families below that register nothing; each family moves to
// its own source file with its built-ins.
void InitActionFunctions() {}
// The script runtime's helpers end the platform-service registration.
void InitZarvoFunctions() {
    Url_RegisterOpenFunctions();
    JS_InitHelperFunctions();
}
