/*
 * Converts script values between kinds by the JavaScript rules: to boolean, number, integer, text,
 * primitive and object, and builds four global functions on these conversions. An object becomes a
 * number or text by way of F_JS_ToPrimitive and JS_Object_DefaultValue, which call its valueOf and
 * toString, so such a conversion can run script code and can throw. The int32_t routines answer
 * kJSDone, kJSFailed (no conversion) or kJSThrown (an error is already pending), and callers must
 * check this before using the result. Number text is made in two steps, first the decimal digits
 * and exponent, then their layout in a bounded buffer.
 */
#include "Files/Javascript/JSConvert.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Javascript/JSBuiltins.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Support/Common.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/Utf8.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SetNumber(RValue* result, double number) { RValue_SetReal(result, number); }

// Callers pass primitives only, so the default branch is the string case. A bool keeps its value
// in the real field and is read like a number.
double PrimitiveNumber(const RValue* value) {
    switch (value->Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: return value->real;
        case VALUE_INT32: return value->v32;
        // Above 2^53 a double can't hold every integer, so large values are rounded:
        // 9007199254740993 becomes 9007199254740992.
        case VALUE_INT64: return static_cast<double>(value->v64);
        case VALUE_NULL: return 0.0;
        case VALUE_UNDEFINED: return JS_NaN();
        default: return JS_StringToNumber(RValue_GetStringText(value));
    }
}

// The digits of |value| (no leading or trailing zeros), their count k and the decimal-point
// position n: |value| = 0.d1d2...dk x 10^n. ndigits 0 asks for the shortest round-trip digits.
struct Digits {
    char text[40];
    int32_t k;
    // 1234.5 gives text "12345", k 5 and n 4. 0.05 gives "5", k 1 and n -1.
    int32_t n;
};

// Prints the number in scientific form and takes that text apart: 150 prints as "1.5e+02", which
// leaves digits "15", k 2, exponent 2 and n 3. The precision passed is ndigits - 1 because
// to_chars counts only the digits after the point.
bool GenerateDigits(double magnitude, int32_t ndigits, Digits& out) {
    char scientific[64];
    std::to_chars_result r = ndigits > 0
        ? std::to_chars(scientific, scientific + sizeof scientific, magnitude, std::chars_format::scientific, ndigits - 1)
        : std::to_chars(scientific, scientific + sizeof scientific, magnitude, std::chars_format::scientific);
    if (r.ec != std::errc()) return false;
    *r.ptr = '\0';
    const char* p = scientific;
    out.k = 0;
    // The decimal point is stepped over, and digits past the 39th are dropped so that the NUL
    // still fits in text.
    for (; *p != 'e' && *p != '\0'; ++p)
        if (IsDigit(*p) && out.k < static_cast<int32_t>(sizeof out.text) - 1) out.text[out.k++] = *p;
    while (out.k > 1 && out.text[out.k - 1] == '0') --out.k;
    out.text[out.k] = '\0';
    int32_t exponent = 0;
    // from_chars accepts a leading minus but not a plus, so a plus is skipped first.
    if (*p == 'e') std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exponent);
    // The scientific form has one digit before the point while Digits has none, hence one more
    // power of ten.
    out.n = exponent + 1;
    return true;
}

// Appends to a bounded buffer; false once the text would not fit.
struct BoundedText {
    char* cursor;
    char* limit;  // last byte, kept for the NUL
    bool Put(char c) {
        // Stopping at limit leaves the last byte free for the NUL, which JS_FormatNumber writes at
        // the end.
        if (cursor >= limit) return false;
        *cursor++ = c;
        return true;
    }
    bool Put(const char* text, int32_t count) {
        // A text that doesn't fit is written in part before false is returned, so the buffer's
        // content is of no use after a failure.
        for (int32_t i = 0; i < count; ++i)
            if (!Put(text[i])) return false;
        return true;
    }
    bool Repeat(char c, int32_t count) {
        // A count of zero writes nothing and succeeds, which LayOut relies on when no padding is
        // needed.
        for (int32_t i = 0; i < count; ++i)
            if (!Put(c)) return false;
        return true;
    }
};

bool LayOut(BoundedText& out, const Digits& d, bool negative) {
    if (negative && !out.Put('-')) return false;
    // Very small and very large numbers take the exponent form. 1e-7 has n -6 and becomes "1e-7",
    // while 0.000001 has n -5 and is written out. 1e21 has k 1 and n 22, above 21, and becomes
    // "1e+21", while 1e20 has n 21 and is written out. The upper limit moves with the digit count.
    if (d.n <= -6 || d.n > d.k + 20) {
        if (!out.Put(d.text[0])) return false;
        // A single digit gets no decimal point.
        if (d.k > 1 && !(out.Put('.') && out.Put(d.text + 1, d.k - 1))) return false;
        const int32_t exponent = d.n - 1;
        char digits[16];
        // to_chars adds no NUL and no plus sign, so the length comes from end and the sign is put
        // separately.
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, exponent < 0 ? -exponent : exponent);
        return out.Put('e') && out.Put(exponent < 0 ? '-' : '+') && out.Put(digits, static_cast<int32_t>(end - digits));
    }
    if (d.n > 0) {
        // Whole numbers are filled up with zeros to the decimal point: 1500 is "15" with n 4, so
        // two zeros follow.
        if (d.n >= d.k) return out.Put(d.text, d.k) && out.Repeat('0', d.n - d.k);
        // The point falls inside the digits: 12.5 is "125" with n 2, giving "12", the point and
        // "5".
        return out.Put(d.text, d.n) && out.Put('.') && out.Put(d.text + d.n, d.k - d.n);
    }
    // Here n is between -5 and 0, and -n zeros come between the point and the digits: 0.05 has n
    // -1 and gets one.
    return out.Put("0.", 2) && out.Repeat('0', -d.n) && out.Put(d.text, d.k);
}

}  // namespace

bool JS_IsNotFinite(double number) {
    // An exponent field of all ones marks both infinities and every NaN; the sign bit is masked
    // out.
    return (std::bit_cast<uint64_t>(number) & 0x7FF0000000000000) == 0x7FF0000000000000;
}

namespace {

bool IsPrimitiveKind(uint32_t kind) {
    switch (kind) {
        case VALUE_REAL: case VALUE_STRING: case VALUE_UNDEFINED: case VALUE_INT32: case VALUE_INT64:
        case VALUE_NULL: case VALUE_BOOL: return true;
        default: return false;
    }
}

// A wrapper object of a primitive: linked to the type's prototype, with its class and value. A
// Boolean object also gets the constructor link of slot 0; a Number object has none.
void WrapPrimitive(RValue* result, const char* className, const RValue* primitive) {
    RValue made;
    RValue_InitUnset(&made);
    ZVObjectBase* object = JS_NewObjectValue(&made);
    object->AddObject(kJSPrototype, JS_NamedPrototype(className), 0);
    object->AddString(kJSClass, className, 0);
    object->AddRValue(kJSPrimitiveValue, primitive, 0);
    if (std::strcmp(className, "Boolean") == 0) JS_SetConstructorLink(object);
    // The assignment hands made's reference to result, so made isn't released afterwards.
    RValue_Release(result);
    *result = made;
}

}  // namespace

// Tries toString and valueOf in the order the hint asks for and takes the first primitive answer.
// The result is replaced only on kJSDone. kJSFailed means that neither method gave a primitive,
// and raising an error for that is left to the caller.
int32_t JS_Object_DefaultValue(ZVObjectBase* object, RValue* result, int32_t hint) {
    // The number hints matter only for a Date, which otherwise goes to toString first. Objects of
    // other classes start with valueOf unless the hint is the string one.
    const bool numberHint = hint == kJSHintNumber || hint == 7 || hint == 10;
    const bool stringFirst = hint == kJSHintString || (!numberHint && std::strcmp(JS_ClassOf(object), "Date") == 0);
    const char* const order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
    for (const char* name : order) {
        RValue method;
        RValue_InitUnset(&method);
        JS_Get(object, &method, name);
        // A getter behind the name may have thrown.
        if (VM_PendingThrow.pending) {
            RValue_Release(&method);
            return kJSThrown;
        }
        if (method.Kind() != VALUE_OBJECT || !JS_IsCallable(&method)) {
            RValue_Release(&method);
            continue;
        }
        // Starting from undefined means that a method which sets no result counts as having
        // answered undefined, a primitive.
        RValue answer = RValue_MakeUndefined();
        const int32_t called = JS_CallFunction(method.obj, object, &answer, 0, nullptr);
        RValue_Release(&method);
        if (called == kJSThrown) {
            RValue_Release(&answer);
            return kJSThrown;
        }
        if (IsPrimitiveKind(answer.Kind())) {
            RValue_Release(result);
            *result = answer;
            return kJSDone;
        }
        // An object as answer is discarded and the other method gets its turn.
        RValue_Release(&answer);
    }
    return kJSFailed;
}

int32_t F_JS_ToObject(RValue* result, const RValue* value) {
    switch (value->Kind()) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64: {
            // Integers are widened to a real first, so the wrapped value of a Number object has
            // one kind whatever the source was.
            const RValue number = RValue_MakeReal(PrimitiveNumber(value));
            WrapPrimitive(result, "Number", &number);
            return kJSDone;
        }
        case VALUE_STRING: JS_MakeStringObject(result, RValue_GetStringText(value)); return kJSDone;
        case VALUE_BOOL: {
            const RValue truth = RValue_MakeReal(value->real != 0.0 ? 1.0 : 0.0);
            WrapPrimitive(result, "Boolean", &truth);
            return kJSDone;
        }
        case VALUE_OBJECT: RValue_Copy(result, value); return kJSDone;
        // These two have no object form. No error is raised here, so the caller decides what the
        // failure means.
        case VALUE_UNDEFINED:
        case VALUE_NULL: return kJSFailed;
        default:
            ScriptError("unhandled type (%d) for F_JS_ToObject", static_cast<int>(value->kind));
            return kJSFailed;
    }
}

// Only a value that is already an object succeeds. On failure the result is left untouched.
int32_t JS_ToObjectNoWrap(RValue* result, const RValue* value) {
    switch (value->Kind()) {
        case VALUE_OBJECT: break;
        // Primitives are not wrapped here; the debug console notes the ones that could be.
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
            DebugConsole->Output("should be converting this to a Boolean or Number but they don't exist yet");
            return kJSFailed;
        case VALUE_STRING: DebugConsole->Output("should be converting this to a String but they don't exist yet"); return kJSFailed;
        case VALUE_UNDEFINED:
        case VALUE_NULL: return kJSFailed;
        // A bool is not wrapped here either, and no console note covers it: it is reported as
        // the kinds that are no script values are.
        default:
            ScriptError("unhandled type for F_JS_ToObject");
            return kJSFailed;
    }
    RValue_Copy(result, value);
    return kJSDone;
}

// Primitives are copied as they are and the hint is ignored; it only counts for objects, whose
// answer, kJSThrown included, is passed on unchanged.
int32_t F_JS_ToPrimitive(RValue* result, const RValue* value, int32_t hint) {
    switch (value->Kind()) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_UNDEFINED:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL:
            RValue_Copy(result, value);
            return kJSDone;
        case VALUE_OBJECT:
            // The null object (an instance search's miss) is null, whose primitive is itself.
            if (value->obj == nullptr) {
                RValue_Release(result);
                result->v64 = 0;
                result->flags = 0;
                result->kind = VALUE_NULL;
                return kJSDone;
            }
            return JS_Object_DefaultValue(value->obj, result, hint);
        default:
            ScriptError("unhandled type for F_JS_ToPrimitive");
            return kJSFailed;
    }
}

bool JS_ToBoolean(const RValue* value) {
    switch (value->Kind()) {
        // The comparison with itself is false only for NaN, which counts as false.
        case VALUE_REAL: return value->real != 0.0 && value->real == value->real;
        case VALUE_INT32: return value->v32 != 0;
        case VALUE_INT64: return value->v64 != 0;
        case VALUE_UNDEFINED:
        case VALUE_NULL: return false;
        case VALUE_STRING: {
            const char* text = RValue_GetStringText(value);
            // Only emptiness counts, so "0" and "false" are both true.
            return text != nullptr && *text != '\0';
        }
        case VALUE_BOOL: return value->real != 0.0;
        case VALUE_OBJECT: return value->obj != nullptr;  // the null object of a miss is null
        default:
            ScriptError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(value->Kind()));
            return false;
    }
}

int32_t JS_ToNumber(RValue* result, const RValue* value) {
    switch (value->Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_UNDEFINED:
        case VALUE_STRING:
            SetNumber(result, PrimitiveNumber(value));
            return kJSDone;
        case VALUE_OBJECT: {
            RValue primitive;
            RValue_InitUnset(&primitive);
            const int32_t answer = F_JS_ToPrimitive(&primitive, value, kJSHintNumber);
            if (answer == kJSDone) {
                // The recursion goes one level deep at most, since F_JS_ToPrimitive answers
                // kJSDone only with a primitive.
                const int32_t converted = JS_ToNumber(result, &primitive);
                RValue_Release(&primitive);
                return converted == kJSDone ? kJSDone : kJSFailed;
            }
            RValue_Release(&primitive);
            return answer;
        }
        default:
            // The result isn't written for other kinds. The callers in this file preset it to 0
            // and so read 0.
            return kJSDone;
    }
}

// The status is dropped: a failed or throwing conversion reads as the preset 0.
double JS_ObjectToNumber(const RValue* object) {
    RValue number = RValue_MakeReal(0.0);
    JS_ToNumber(&number, object);
    return number.real;
}

// Drops the fraction toward zero, so -3.7 gives -3. NaN gives 0, as does a failed conversion,
// while infinities are returned unchanged and callers must allow for them.
double JS_ToInteger(const RValue* value) {
    RValue number = RValue_MakeReal(0.0);
    JS_ToNumber(&number, value);
    const double x = number.real;
    if (x != x) return 0.0;
    if (x == 0.0 || std::isinf(x)) return x;
    return std::trunc(x);
}

namespace {
// The low 32 bits of ToNumber's value truncated toward zero (0 for NaN, infinities and zeros, and
// for magnitudes of 2^63 and more), or the failure of ToNumber.
int32_t Low32Bits(const RValue* value, uint32_t& bits) {
    RValue number = RValue_MakeReal(0.0);
    const int32_t answer = JS_ToNumber(&number, value);
    if (answer != kJSDone) {
        RValue_Release(&number);
        return answer;
    }
    const double x = number.real;
    bits = 0;
    // Converting a double outside the int64_t range is undefined in C++, so the magnitude is
    // checked before the cast. Going through int64_t wraps modulo 2^32: 4294967301 gives 5 and -1
    // gives 0xFFFFFFFF.
    if (!JS_IsNotFinite(x) && x != 0.0 && std::fabs(x) < 9223372036854775808.0)
        bits = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x)));
    return kJSDone;
}
}  // namespace

int32_t JS_ToInt32(RValue* result, const RValue* value) {
    uint32_t bits;
    const int32_t answer = Low32Bits(value, bits);
    if (answer != kJSDone) return answer;
    // Reads the bits as signed, so 3000000000 becomes -1294967296, where JS_ToUint32 keeps
    // 3000000000.
    SetNumber(result, static_cast<double>(static_cast<int32_t>(bits)));
    return kJSDone;
}

int32_t JS_ToUint32(RValue* result, const RValue* value) {
    uint32_t bits;
    const int32_t answer = Low32Bits(value, bits);
    if (answer != kJSDone) return answer;
    SetNumber(result, static_cast<double>(bits));
    return kJSDone;
}

int32_t JS_ToString(RValue* result, const RValue* value) {
    switch (value->Kind()) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64: {
            // The order of the tests below matters: negative zero must be caught by the zero test,
            // because JS_FormatNumber would write it as "-0".
            const double x = PrimitiveNumber(value);
            char text[256];
            if (x != x)
                RValue_SetString(result, "NaN");
            else if (std::isinf(x))
                RValue_SetString(result, x < 0 ? "-Infinity" : "Infinity");
            else if (x == 0.0)
                RValue_SetString(result, "0");
            else
                RValue_SetString(result, JS_FormatNumber(text, x, 0, sizeof text) != nullptr ? text : "");
            return kJSDone;
        }
        case VALUE_STRING:
            RValue_Copy(result, value);
            return kJSDone;
        case VALUE_UNDEFINED:
            RValue_SetString(result, "undefined");
            return kJSDone;
        case VALUE_NULL:
            RValue_SetString(result, "null");
            return kJSDone;
        case VALUE_BOOL:
            RValue_SetString(result, value->real != 0.0 ? "true" : "false");
            return kJSDone;
        case VALUE_OBJECT: {
            RValue primitive;
            RValue_InitUnset(&primitive);
            int32_t answer = F_JS_ToPrimitive(&primitive, value, kJSHintString);
            // The primitive is formatted by a second call. When there is none, the result stays as
            // it was and the status goes to the caller.
            if (answer == kJSDone) answer = JS_ToString(result, &primitive);
            RValue_Release(&primitive);
            return answer;
        }
        default:
            RValue_SetString(result, "[[unknown]]");
            return kJSDone;
    }
}

namespace {

// ToNumber of the first argument (undefined when there is none); false when it threw or failed.
bool FirstArgumentNumber(int32_t argc, RValue* args, double& number) {
    // A missing argument converts as undefined, hence NaN: with no arguments F_JS_IsNaN answers
    // true and F_JS_IsFinite false.
    const RValue undefined = RValue_MakeUndefined();
    RValue converted = RValue_MakeReal(0.0);
    const int32_t answer = JS_ToNumber(&converted, argc > 0 ? &args[0] : &undefined);
    number = converted.real;
    RValue_Release(&converted);
    return answer == kJSDone;
}

void SetBool(RValue* result, bool truth) {
    RValue_Release(result);
    *result = RValue_MakeBool(truth);
}

}  // namespace

void F_JS_Boolean(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetBool(result, argc > 0 && JS_ToBoolean(&args[0]));
}

void F_JS_String(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // An unset argument is caught here because JS_ToString would turn it into "[[unknown]]".
    if (argc < 1 || args[0].Kind() == VALUE_UNSET) {
        RValue_SetString(result, "");
        return;
    }
    RValue text = RValue_MakeUndefined();
    const int32_t answer = JS_ToString(&text, &args[0]);
    // kJSFailed comes without an error, so one is raised here. After kJSThrown an error is already
    // pending and the function only cleans up and returns.
    if (answer == kJSFailed) JS_ThrowTypeError("NoMessage");
    if (answer != kJSDone) {
        RValue_Release(&text);
        return;
    }
    RValue_Release(result);
    *result = text;
}

void F_JS_IsFinite(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    double number;
    if (FirstArgumentNumber(argc, args, number)) SetBool(result, !JS_IsNotFinite(number));
}

void F_JS_IsNaN(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    double number;
    if (FirstArgumentNumber(argc, args, number)) SetBool(result, number != number);
}

// Writes the number as text and returns a pointer to the closing NUL, not to the start: "12.5"
// returns buffer + 4. An ndigits of 0 or less asks for the shortest digits that read back as the
// same value. On nullptr the buffer may hold an unterminated part of the text.
char* JS_FormatNumber(char* buffer, double value, int32_t ndigits, int32_t bufferSize) {
    // The least size, 10 bytes, is just enough for "-Infinity" and its NUL.
    if (buffer == nullptr || bufferSize < std::max(ndigits, 0) + 10) return nullptr;
    BoundedText out{buffer, buffer + bufferSize - 1};
    bool fits;
    if (JS_IsNotFinite(value)) {
        fits = value != value ? out.Put("NaN", 3) : (value > 0 || out.Put('-')) && out.Put("Infinity", 8);
    } else if (value == 0.0) {
        // signbit is needed because negative zero doesn't compare as less than 0.
        fits = (!std::signbit(value) || out.Put('-')) && out.Put('0');
    } else {
        Digits digits;
        // The digits are made from the magnitude alone, and LayOut adds the sign. The size test
        // uses k as it stands after trailing zeros are removed.
        if (!GenerateDigits(std::fabs(value), ndigits, digits) || bufferSize < digits.k + 6) return nullptr;
        fits = LayOut(out, digits, value < 0);
    }
    if (!fits) return nullptr;
    *out.cursor = '\0';
    return out.cursor;
}
