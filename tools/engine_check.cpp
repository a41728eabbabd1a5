// Links the engine core (values and world, with the doors) whole on the context, the package
// reader and the floor, without the runner: the build fails on any call up into the runner. Then
// registers the math family and calls two of its built-ins by name, as the call instruction does.
#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

RValue Call(const char* name, RValue* args, int32_t argc) {
    RValue result = RValue_MakeReal(0.0);
    int32_t index = -1;
    if (Code_FindFunction(name, index)) Code_GetFunction(index)->handler(&result, nullptr, nullptr, argc, args);
    return result;
}

}  // namespace

int main() {
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "engine_check: %s\n", what);
            ++failures;
        }
    };

    InitMathFunctions();
    RValue numbers[2] = {RValue_MakeReal(3.0), RValue_MakeReal(7.0)};
    RValue larger = Call("max", numbers, 2);
    check(ZVGetReal(&larger, 0) == 7.0, "max(3, 7) is 7");
    RValue text = RValue_MakeString("core");
    RValue upper = Call("string_upper", &text, 1);
    const char* upperText = RValue_GetStringText(&upper);
    check(upperText != nullptr && std::strcmp(upperText, "CORE") == 0, "string_upper(\"core\") is \"CORE\"");
    RValue_Release(&text);
    RValue_Release(&upper);
    RValue_Release(&larger);
    Code_Function_Free();
    return failures == 0 ? 0 : 1;
}
