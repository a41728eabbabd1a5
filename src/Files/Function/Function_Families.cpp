#include "Files/Function/Function_Families.h"

#include "Files/Function/Function_Window.h"
#include "Files/Javascript/JSHelpers.h"

// The script runtime's helpers end the platform-service registration.
void InitZarvoFunctions() {
    Url_RegisterOpenFunctions();
    JS_InitHelperFunctions();
}
