// Argument readers, value conversions and the text form of values.
//
// Readers take (args, index) and convert args[index] to the C type a built-in needs; a kind they
// do not accept is a fatal script error naming the running built-in, and they return their
// error result (0, false, null, or -1 for ZVGetNumberOrPtr).
#pragma once
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Files/Variable/RValue.h"

// The name of the built-in being run, printed by the readers. The call instruction sets it before
// every built-in call; outside a call it names the last built-in called.
extern const char* g_CurrentBuiltinName;

// Numbers from doubles: truncation toward zero. NaN, infinities and values outside the type give
// the smallest value of the type (the unsigned form: 0 for magnitudes of 2^63 and more).
inline int32_t Number_Trunc32(double d) {
#if defined(__SSE2__)
    // The processor's truncating conversion gives exactly this: its "indefinite" result for NaN
    // and for values outside the type is INT32_MIN. One instruction on the element-index paths.
    return _mm_cvttsd_si32(_mm_set_sd(d));
#else
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
#endif
}
inline int64_t Number_Trunc64(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(d);
}
inline uint32_t Number_TruncU32(double d) {
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d)));
}

bool ZVGetBool(const RValue* args, int32_t index);
float ZVGetFloat(const RValue* args, int32_t index);
int32_t ZVGetInt32(const RValue* args, int32_t index);
int64_t ZVGetInt64(const RValue* args, int32_t index);
uint32_t ZVGetUint32(const RValue* args, int32_t index);
double ZVGetReal(const RValue* args, int32_t index);
// The record's own text: a built-in that keeps it beyond the call copies it. An object gives null
// without a report.
const char* ZVGetString(const RValue* args, int32_t index);
void* ZVGetPtr(const RValue* args, int32_t index);
intptr_t ZVGetNumberOrPtr(const RValue* args, int32_t index);

// Conversions of single values (setters of built-in variables, engine code). An array converts
// through its element (0, 0), which a missing element makes the number 0.
double RValue_ToReal(RValue* value);
int32_t RValue_ToInt32(RValue* value);
int64_t RValue_ToInt64(RValue* value);
void* RValue_ToPtr(RValue* value);
bool RValue_ToBool(RValue* value);
// A key for hashing values (the variable lists).
int32_t RValue_ToHash(const RValue* value);

// strtod in the "C" locale, whatever the process locale is.
double Text_StrtodC(const char* text, char** end);

// The number a text reads as, by the script runtime's numeral grammar: blanks (JS_IsWhiteSpace)
// around a decimal numeral, a "0x" hexadecimal one or "Infinity" with an optional sign; null or
// blank gives 0, anything else NaN (JS_NaN).
double JS_StringToNumber(const char* text);
// The NaN the runtime produces (the global object's "NaN"): a quiet NaN with every bit but the
// sign set.
double JS_NaN();
bool JS_IsWhiteSpace(uint32_t codePoint);

// The readers and conversions turn a script object into a number through this hook, which the
// script-object runtime installs; until then an object reads as 0.
using ObjectNumberHook = double (*)(const RValue* object);
void RValue_SetObjectNumberHook(ObjectNumberHook hook);

// The instance an object value names where a number is written in its place (the data structures'
// text, JSON): an instance value its instance's id, the null value of a search's miss noone. The
// values layer installs the rule (Variable_InstanceValueTarget); until then, and for every other
// value, false.
using ObjectTargetHook = bool (*)(const RValue* object, int32_t* target);
void RValue_SetObjectTargetHook(ObjectTargetHook hook);
bool RValue_ObjectTarget(const RValue* value, int32_t* target);

// Appends text to a growable memory-manager block given as (cursor at the NUL, start, capacity).
// A null start is allowed: the first append allocates.
void TextBuffer_Append(char*& cursor, char*& start, int32_t& capacity, const char* text);

// Appends the text form of value: integral numbers as "%lld", others as "%.2f", NaN as "NaN",
// arrays as "{ { a,b },  }", pointers as 16 upper-case hex digits.
void RValue_AppendText(char*& cursor, char*& start, int32_t& capacity, const RValue* value);

// A number's text form as RValue_AppendText writes it ("%lld" when integral, else "%.2f", NaN as
// "NaN"), NUL-terminated in out, which has room for kNumberTextBytes: the length. Up to 309
// integer digits, the sign and the two decimals.
constexpr int32_t kNumberTextBytes = 340;
int32_t RValue_NumberText(double number, char* out);
// A new string record (one reference) holding that text; null when the memory is not there.
RValueString* RValue_NumberRecord(double number);

// Arrays nested deeper than this are not entered by the text form, nor saved or loaded beyond it.
constexpr int32_t kValueNestingLimit = 1024;
