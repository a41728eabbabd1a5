/*
 * Compares script values for the strict, abstract and relational operators. Abstract equality
 * settles pairs of matching kinds through strict equality; for mixed pairs it converts one side
 * and calls itself again until the kinds match or no rule applies. The relational comparison turns
 * both operands into primitives, then compares two strings by bytes and everything else as
 * numbers. Conversion answers are passed up unchanged, and a TypeError is raised here only for a
 * failed conversion, since a thrown one already has its exception.
 */
#include "Files/Javascript/JSOperators.h"

#include <cstring>

#include "Files/Variable/RValueString.h"

namespace {

bool IsNumberKind(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64; }

// The kind a value compares as: the null object (what an instance search gives on a miss in object
// mode) is null.
uint32_t ScriptKind(const RValue* v) {
    // Both equality functions take their kinds from here, so a null object pointer equals null and
    // undefined under == and null under ===.
    const uint32_t kind = v->Kind();
    return kind == VALUE_OBJECT && v->obj == nullptr ? VALUE_NULL : kind;
}

// Meant for the three number kinds; anything that is not an integer kind is read as a real.
double NumberOf(const RValue* v) {
    switch (v->Kind()) {
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return static_cast<double>(v->v64);
        default: return v->real;
    }
}

// The value must be an int32 or int64, because every other kind is read as an int64.
int64_t IntegerOf(const RValue* v) { return v->Kind() == VALUE_INT32 ? int64_t{v->v32} : v->v64; }

// The text of a string value, a null record or text counting as empty.
const char* TextOf(const RValue* v) {
    const char* text = RValue_GetStringText(v);
    return text != nullptr ? text : "";
}

void SetBool(RValue* result, bool b) {
    RValue_Release(result);
    // A bool keeps its truth in the real field as 1.0 or 0.0, which is why strict equality
    // compares two bools by real.
    result->real = b ? 1.0 : 0.0;
    result->flags = 0;
    result->kind = VALUE_BOOL;
}

// Converts one side of == and compares again; the converted temporary is released.
int32_t CompareConverted(RValue* result, const RValue* x, const RValue* y, bool convertLeft, bool toPrimitive,
                         const char* failText) {
    RValue converted;
    RValue_InitUnset(&converted);
    const RValue* side = convertLeft ? x : y;
    int32_t answer = toPrimitive ? F_JS_ToPrimitive(&converted, side, kJSHintNumber) : JS_ToNumber(&converted, side);
    if (answer == kJSFailed) JS_ThrowTypeError(failText);
    // Operand order is kept, so error texts still name the correct side. For "5" == 5 the left
    // side becomes 5 and the nested call compares two numbers.
    if (answer == kJSDone) answer = convertLeft ? JS_AbstractEquals(result, &converted, y) : JS_AbstractEquals(result, x, &converted);
    RValue_Release(&converted);
    return answer;
}

}  // namespace

int32_t JS_NumberOperand(RValue* result, const RValue* value, const char* failText) {
    const int32_t answer = JS_ToNumber(result, value);
    // A conversion that threw is only passed on, as its exception is already pending.
    if (answer == kJSFailed) JS_ThrowTypeError(failText);
    return answer;
}

bool JS_StrictEquals(const RValue* x, const RValue* y) {
    const uint32_t kx = ScriptKind(x), ky = ScriptKind(y);
    if (IsNumberKind(kx) && IsNumberKind(ky)) {
        // Two integers are compared without going through double, which cannot hold every int64.
        // 9007199254740993 and 9007199254740992 differ here, but would be equal as doubles.
        if (kx != VALUE_REAL && ky != VALUE_REAL) return IntegerOf(x) == IntegerOf(y);
        return NumberOf(x) == NumberOf(y);  // false for NaN; +0 == -0
    }
    if (kx != ky) return false;
    switch (kx) {
        case VALUE_UNDEFINED:
        case VALUE_NULL: return true;
        case VALUE_BOOL: return x->real == y->real;
        case VALUE_STRING: return std::strcmp(TextOf(x), TextOf(y)) == 0;
        case VALUE_OBJECT: return x->obj == y->obj;
        // Any other kind is unequal even to itself.
        default: return false;
    }
}

int32_t JS_AbstractEquals(RValue* result, const RValue* x, const RValue* y) {
    const uint32_t kx = ScriptKind(x), ky = ScriptKind(y);
    const bool xNumber = IsNumberKind(kx), yNumber = IsNumberKind(ky);
    if (kx == ky || (xNumber && yNumber)) {
        SetBool(result, JS_StrictEquals(x, y));
        return kJSDone;
    }
    // These two equal each other and nothing else of a different kind: null == 0 matches no rule
    // below and ends as false.
    if ((kx == VALUE_UNDEFINED && ky == VALUE_NULL) || (kx == VALUE_NULL && ky == VALUE_UNDEFINED)) {
        SetBool(result, true);
        return kJSDone;
    }
    if (xNumber && ky == VALUE_STRING)
        return CompareConverted(result, x, y, false, false, "Failed to convert right-hand-side of == to a number.");
    if (kx == VALUE_STRING && yNumber)
        return CompareConverted(result, x, y, true, false, "Failed to convert left-hand-side of == to a number.");
    // A bool always becomes a number first. For true == "1" the left side becomes 1, the nested
    // call converts "1" to 1, and the answer is true.
    if (kx == VALUE_BOOL)
        return CompareConverted(result, x, y, true, false, "Failed to convert left-hand-side of == to a number.");
    if (ky == VALUE_BOOL)
        return CompareConverted(result, x, y, false, false, "Failed to convert right-hand-side of == to a number.");
    // The primitive may be of yet another kind, which the nested call resolves: 5 == object whose
    // primitive is "5" takes one more conversion, from string to number.
    if ((kx == VALUE_STRING || xNumber) && ky == VALUE_OBJECT)
        return CompareConverted(result, x, y, false, true, "Failed to convert right-hand-side of == to a primitive.");
    if (kx == VALUE_OBJECT && (ky == VALUE_STRING || yNumber))
        return CompareConverted(result, x, y, true, true, "Failed to convert left-hand-side of == to a primitive.");
    SetBool(result, false);
    return kJSDone;
}

int32_t JS_AbstractRelational(RValue* result, const RValue* x, const RValue* y, bool leftFirst) {
    // result is cleared before the operands are read, so it must not be the same value as x or y.
    RValue_Release(result);
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_REAL;

    RValue px, py;
    RValue_InitUnset(&px);
    RValue_InitUnset(&py);
    // Converting an object can run script code, so the order is visible to scripts. A caller that
    // evaluates a > b as b < a passes false to keep a first.
    int32_t answer = leftFirst ? F_JS_ToPrimitive(&px, x, kJSHintNumber) : F_JS_ToPrimitive(&py, y, kJSHintNumber);
    if (answer == kJSDone)
        answer = leftFirst ? F_JS_ToPrimitive(&py, y, kJSHintNumber) : F_JS_ToPrimitive(&px, x, kJSHintNumber);
    if (answer == kJSFailed) JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");

    // Text order applies only when both sides are strings: "10" < "9" is true because '1' sorts
    // before '9', while "10" < 9 compares 10 with 9 and is false.
    if (answer == kJSDone && px.Kind() == VALUE_STRING && py.Kind() == VALUE_STRING) {
        // UTF-8 keeps code-point order byte for byte: the first differing byte decides, and a text
        // that is a prefix of the other is the smaller one.
        const unsigned char* a = reinterpret_cast<const unsigned char*>(TextOf(&px));
        const unsigned char* b = reinterpret_cast<const unsigned char*>(TextOf(&py));
        while (*a != 0 && *a == *b) ++a, ++b;
        result->real = *a < *b ? 1.0 : 0.0;
    } else if (answer == kJSDone) {
        RValue nx, ny;
        RValue_InitUnset(&nx);
        RValue_InitUnset(&ny);
        JS_ToNumber(&nx, &px);
        JS_ToNumber(&ny, &py);
        const double a = nx.Kind() == VALUE_REAL ? nx.real : 0.0;
        const double b = ny.Kind() == VALUE_REAL ? ny.real : 0.0;
        // Only NaN differs from itself. Undefined keeps this case apart from a plain false, so a
        // caller that negates the answer for >= or <= can still give false.
        if (a != a || b != b)
            result->kind = VALUE_UNDEFINED;
        else
            result->real = a < b ? 1.0 : 0.0;  // equal values, zeros of either sign and the infinities included
    }
    // Reached on every path; an operand whose conversion was never tried is still unset here.
    RValue_Release(&px);
    RValue_Release(&py);
    return answer;
}
