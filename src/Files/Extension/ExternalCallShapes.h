// Calls into a library function by its C signature (x86-64 System V): a real argument travels as
// a double, a text as a const char*, and the result is a double or a const char*. A signature is
// the argument count, which arguments are texts (bit i for argument i) and the kind of result.
//
// Two families cover every function a game can define:
//   mixed  0 to 4 arguments, each a real or a text: 31 argument lists x 2 results = 62 shapes;
//   reals  5 to 16 real arguments:                  12 argument lists x 2 results = 24 shapes.
// Each shape is a typed call generated from that description, so the compiler places every
// argument in the register or stack slot the library expects.
#pragma once
#include <cstdint>

constexpr int32_t kDllMixedMaxArguments = 4;
constexpr int32_t kDllMaxArguments = 16;

// What the function answered: real for a real result, text (the library's own pointer, which may
// be null) for a text result.
struct DllCallResult {
    double real = 0.0;
    const char* text = nullptr;
};

// reals[i] and texts[i] hold argument i in both forms; textMask picks which one is passed.
// False (nothing called) when argc or textMask lie outside the family.
bool DLL_CallMixed(void* entry, int32_t argc, uint32_t textMask, bool returnsText, const double* reals,
                   const char* const* texts, DllCallResult* out);
bool DLL_CallReals(void* entry, int32_t argc, bool returnsText, const double* reals, DllCallResult* out);
