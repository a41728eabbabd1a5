// The JavaScript runtime's conversions of primitive values (ToPrimitive, ToBoolean, ToNumber,
// ToInteger, ToInt32, ToUint32, ToString) and its number-to-text layout.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueConvert.h"  // JS_StringToNumber, JS_NaN and JS_IsWhiteSpace live with the value conversions

// Answers of the conversions that may run script code.
enum : int32_t {
    kJSDone = 0,
    kJSFailed = 1,  // impossible: the caller raises a TypeError
    kJSThrown = 2,  // a called method threw; the exception is pending
};

// Hints of F_JS_ToPrimitive: 1 asks for a string; 0, 7 and 10 for a number; anything else none.
enum : int32_t { kJSHintNumber = 0, kJSHintString = 1 };

class ZVObjectBase;

int32_t F_JS_ToPrimitive(RValue* result, const RValue* value, int32_t hint);
// [[DefaultValue]]: "valueOf" and "toString" (in the hint's order; a Date without a hint takes
// the string order) until one gives a primitive. 1 when neither does (nothing is raised).
int32_t JS_Object_DefaultValue(ZVObjectBase* object, RValue* result, int32_t hint);
// ToObject: numbers, strings and bools are wrapped in a new Number, String or Boolean object; an
// object is copied. 1 for undefined, null and the kinds that are not script values.
int32_t F_JS_ToObject(RValue* result, const RValue* value);
// As F_JS_ToObject for objects only: every other kind answers 1.
int32_t JS_ToObjectNoWrap(RValue* result, const RValue* value);
bool JS_ToBoolean(const RValue* value);
// result becomes a number; for kinds that are not JavaScript values it is left as it was.
int32_t JS_ToNumber(RValue* result, const RValue* value);
double JS_ToInteger(const RValue* value);
int32_t JS_ToInt32(RValue* result, const RValue* value);
int32_t JS_ToUint32(RValue* result, const RValue* value);
// result becomes a string (made with RValue_SetString).
int32_t JS_ToString(RValue* result, const RValue* value);

// The thin wrappers around a conversion that the library registers: Boolean and String called as
// functions, and the global isFinite and isNaN. A missing argument is undefined: isFinite() is
// false and isNaN() true.
void F_JS_Boolean(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_String(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_IsFinite(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JS_IsNaN(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// ToNumber of a script object as the value readers take it (installed with
// RValue_SetObjectNumberHook).
double JS_ObjectToNumber(const RValue* object);
bool JS_IsNotFinite(double number);

// Shortest round-trip text of value (ndigits 0), or ndigits significant digits, laid out in
// fixed or exponential notation. Returns the position of the terminating NUL, or null when the
// text does not fit in bufferSize bytes.
char* JS_FormatNumber(char* buffer, double value, int32_t ndigits, int32_t bufferSize);
