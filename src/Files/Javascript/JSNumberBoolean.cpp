// Number and Boolean: the constructors, Number's constants, and the prototypes with the number
// texts (any radix from 2 to 36, fixed, exponential and precision forms).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "Files/Javascript/JSBuiltins.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

// The runtime's NaN (bits 0x7FFFFFFFFFFFFFFF), as scripts see it everywhere.
const double kNaN = JS_NaN();
// A radix fraction that does not end (0.1 in radix 3) stops after this many digits. Every fraction
// in a power-of-two radix ends within it: the smallest double, 2^-1074, takes 1074 binary digits.
// The longest text, sign, 52 integer digits, point and fraction, stays inside a 1280-byte buffer.
constexpr int32_t kMaxFractionDigits = 1100;

// JS_ClassOf answers an empty string for an object without a class, so strcmp always gets valid
// text.
bool HasClass(const ZVObjectBase* object, const char* className) {
    return object != nullptr && std::strcmp(JS_ClassOf(object), className) == 0;
}

// "[[PrimitiveValue]]" of this as a number; false (TypeError "NoMessage" raised) without one.
bool PrimitiveNumber(ZVObjectBase* thisObject, double* x) {
    // Only an own entry counts: an object that merely inherits from a wrapper has no number of its
    // own and gets the TypeError. The pointer is borrowed and must not be released.
    const RValue* value = thisObject != nullptr ? JS_OwnPropertySlot(thisObject, kJSPrimitiveValue) : nullptr;
    if (value == nullptr || value->Kind() == VALUE_UNSET) {
        JS_ThrowNoMessage();
        return false;
    }
    *x = value->Kind() == VALUE_INT32 ? value->v32 : value->Kind() == VALUE_INT64 ? static_cast<double>(value->v64) : value->real;
    return true;
}

void SetNumber(RValue* result, double number) {
    RValue_Release(result);
    *result = RValue_MakeReal(number);
}

// Uses the general string conversion, so the methods' plain decimal text matches what converting
// the number elsewhere gives.
void SetNumberText(RValue* result, double x) {
    const RValue number = RValue_MakeReal(x);
    JS_ToString(result, &number);
}

// JS_ToInteger of an argument (0 when absent).
double IntegerArgument(int32_t argc, RValue* args, int32_t at) { return at < argc ? JS_ToInteger(&args[at]) : 0; }

// Needs a finite x and a radix from 2 to 36, which the caller checks. For 10.5 in radix 2 the
// integer loop yields 0, 1, 0, 1 from the right, giving "1010"; the fraction 0.5 * 2 is exactly 1,
// one digit with nothing left, so the text is "1010.1".
std::string RadixText(double x, int32_t radix) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The sign is settled here and the digits are made from the absolute value. -0 is not below 0
    // and gets no sign.
    std::string text = x < 0 ? "-" : "";
    double integer = 0;
    double fraction = std::modf(std::fabs(x), &integer);
    std::string digits;
    // The loop below makes no digit for a zero integer part, and 0.5 in radix 2 must read "0.1",
    // not ".1".
    if (integer == 0) digits = "0";
    while (integer > 0) {
        // The remainder is the lowest digit still missing, so each new digit goes in front of the
        // earlier ones.
        digits.insert(digits.begin(), kDigits[static_cast<int>(std::fmod(integer, radix))]);
        integer = std::floor(integer / radix);
    }
    text += digits;
    if (fraction != 0) {
        text += '.';
        for (int32_t n = 0; fraction != 0 && n < kMaxFractionDigits; ++n) {
            fraction *= radix;
            double digit = 0;
            // The fraction was below 1 before the multiplication, so its new integer part is a
            // single digit below radix; modf keeps the rest for the next turn.
            fraction = std::modf(fraction, &digit);
            text += kDigits[static_cast<int>(digit)];
        }
    }
    return text;
}

JS_METHOD(NumberToString) {
    if (!HasClass(thisObject, "Number"))
        return JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
    double x = 0;
    if (!PrimitiveNumber(thisObject, &x)) return;
    int32_t radix = 10;
    if (argc == 1 && args[0].Kind() != VALUE_UNDEFINED) {
        const double r = JS_ToInteger(&args[0]);
        // The cast is made only within int32_t. Anything outside becomes 0, which the radix test
        // below rejects, so a huge value cannot wrap round to a valid radix.
        radix = r >= -2147483648.0 && r <= 2147483647.0 ? static_cast<int32_t>(r) : 0;
    }
    if (radix == 10) return SetNumberText(result, x);
    if (radix < 2 || radix > 36) return JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
    // Infinity must not reach RadixText: divided by the radix it stays infinite, and the digit
    // loop would not end. The radix is tested first, so a bad one raises RangeError even for NaN.
    if (std::isnan(x) || std::isinf(x)) return SetNumberText(result, x);
    RValue_SetString(result, RadixText(x, radix).c_str());
}

JS_METHOD(NumberToLocaleString) {
    double x = 0;
    if (!HasClass(thisObject, "Number")) return JS_ThrowNoMessage();
    // When there is no number the TypeError is already raised, and result is left untouched.
    if (PrimitiveNumber(thisObject, &x)) SetNumberText(result, x);
}

JS_METHOD(NumberValueOf) {
    double x = 0;
    if (!HasClass(thisObject, "Number")) return JS_ThrowNoMessage();
    if (PrimitiveNumber(thisObject, &x)) SetNumber(result, x);
}

// The format must take an int precision and then a double, in that order. The buffer has room for
// the longest double in fixed notation, 309 integer digits with sign, point and fraction.
std::string Formatted(const char* format, int32_t digits, double x) {
    char text[512];
    std::snprintf(text, sizeof text, format, digits, x);
    return text;
}

JS_METHOD(ToFixed) {
    const double f = IntegerArgument(argc, args, 0);
    // The digit count is converted and checked before the receiver is looked at, so a bad count
    // raises RangeError first. Without an argument it is 0.
    if (f < 0 || f > 20) return JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
    double x = 0;
    if (!PrimitiveNumber(thisObject, &x)) return;
    if (std::isnan(x)) return RValue_SetString(result, "NaN");
    // The infinities also leave here. Below this limit the text has at most 43 characters: sign,
    // 21 integer digits, point and 20 decimals. NaN needs its own test above because it fails this
    // comparison.
    if (std::fabs(x) >= 1e21) return SetNumberText(result, x);
    RValue_SetString(result, Formatted("%.*f", static_cast<int32_t>(f), x).c_str());
}

JS_METHOD(ToExponential) {
    // Used when the argument is missing or undefined: 12345 then gives "1.23450e+04".
    double f = 5;
    if (argc >= 1 && args[0].Kind() != VALUE_UNDEFINED) {
        f = JS_ToInteger(&args[0]);
        if (f < 0 || f > 20) return JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
    }
    double x = 0;
    if (!PrimitiveNumber(thisObject, &x)) return;
    if (std::isnan(x)) return RValue_SetString(result, "NaN");
    RValue_SetString(result, Formatted("%.*e", static_cast<int32_t>(f), x).c_str());
}

JS_METHOD(ToPrecision) {
    double x = 0;
    if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED) {
        if (!PrimitiveNumber(thisObject, &x)) return;
        // Without a precision the number keeps its ordinary text.
        return std::isnan(x) ? RValue_SetString(result, "NaN") : SetNumberText(result, x);
    }
    const double p = JS_ToInteger(&args[0]);
    if (p < 1 || p > 20) return JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
    if (!PrimitiveNumber(thisObject, &x)) return;
    if (std::isnan(x)) return RValue_SetString(result, "NaN");
    std::string text = Formatted("%.*g", static_cast<int32_t>(p), x);
    // %g drops trailing zeros, so a whole number can come out shorter than asked. 5 with precision
    // 3 gives "5"; one character of three is used, and formatting again with 3 - 1 = 2 decimals
    // gives "5.00". A text that already has a point is left as it is.
    if (p > static_cast<double>(text.size()) && text.find('.') == std::string::npos)
        text = Formatted("%.*f", static_cast<int32_t>(p) - static_cast<int32_t>(text.size()), x);
    RValue_SetString(result, text.c_str());
}

JS_METHOD(NumberCall) {
    // Number() is 0, unlike Number(undefined), which goes through the conversion.
    if (argc < 1) return SetNumber(result, 0);
    RValue number;
    RValue_InitUnset(&number);
    const int32_t answer = JS_ToNumber(&number, &args[0]);
    if (answer == kJSDone) {
        // The converted value moves into result, so number is not released on this path.
        RValue_Release(result);
        *result = number;
        return;
    }
    RValue_Release(&number);
    // After kJSThrown an exception from the conversion is already pending, and no second one is
    // raised.
    if (answer == kJSFailed) JS_ThrowTypeError("Could not convert to a number");
}

JS_METHOD(BooleanToString) {
    if (!HasClass(thisObject, "Boolean")) return JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
    const RValue* value = JS_OwnPropertySlot(thisObject, kJSPrimitiveValue);
    if (value == nullptr || value->Kind() == VALUE_UNSET) return RValue_SetString(result, "unknown-bool");
    RValue_SetString(result, value->Kind() == VALUE_REAL && value->real == 0 ? "false" : "true");
}

JS_METHOD(BooleanValueOf) {
    if (!HasClass(thisObject, "Boolean")) return JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
    const RValue* value = JS_OwnPropertySlot(thisObject, kJSPrimitiveValue);
    // Without a primitive value result stays as the caller passed it, and nothing is raised.
    if (value == nullptr || value->Kind() == VALUE_UNSET) return;
    RValue_Release(result);
    *result = RValue_MakeBool(value->v64 != 0);
}

// Boolean and String as constructors: the wrapper of what the call form gives.
void Wrapped(RValue* result, const RValue* primitive) {
    RValue made;
    RValue_InitUnset(&made);
    F_JS_ToObject(&made, primitive);
    // The wrapper was built in made while result was still intact; only now is the old content
    // dropped and the wrapper moved in without a release.
    RValue_Release(result);
    *result = made;
}

BUILTIN(F_JS_BooleanConstruct) {
    // A missing argument counts as false, so new Boolean() wraps false.
    const RValue truth = RValue_MakeBool(argc >= 1 && JS_ToBoolean(&args[0]));
    Wrapped(result, &truth);
}

const JSMethodRow kNumberMethods[] = {
    {"toString", NumberToString, 0}, {"toLocaleString", NumberToLocaleString, 0}, {"valueOf", NumberValueOf, 0},
    {"toFixed", ToFixed, 1},         {"toExponential", ToExponential, 1},         {"toPrecision", ToPrecision, 1},
};

const JSMethodRow kBooleanMethods[] = {
    {"toString", BooleanToString, 0},
    {"valueOf", BooleanValueOf, 0},
};

struct Constant {
    const char* name;
    double value;
};
// Must stay after kNaN, which is initialised first in this file's order. MIN_VALUE is denorm_min,
// the smallest positive double, since min() would give the smallest normal one.
const Constant kNumberConstants[] = {
    {"MAX_VALUE", std::numeric_limits<double>::max()},
    {"MIN_VALUE", std::numeric_limits<double>::denorm_min()},
    {"NaN", kNaN},
    {"NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity()},
    {"POSITIVE_INFINITY", std::numeric_limits<double>::infinity()},
};

// A wrapper type's prototype: class, link to the Object prototype, the primitive value.
ZVObjectBase* WrapperPrototype(const char* className, const RValue& primitive) {
    // Returns the one held prototype of that name, created on first use, so wrappers and methods
    // that ask for it by name share this object.
    ZVObjectBase* prototype = JS_NamedPrototype(className);
    prototype->AddString(kJSClass, className, 0);
    prototype->AddObject(kJSPrototype, JS_ObjectPrototype(), 0);
    prototype->AddReal(kJSExtensible, 1.0, 0);
    // Makes the prototype itself a valid receiver: with the class set above,
    // Number.prototype.valueOf() passes both checks and gives 0.
    prototype->AddRValue(kJSPrimitiveValue, &primitive, 0);
    return prototype;
}

}  // namespace

BUILTIN(JS_NewNumberObject) {
    // Stays 0 when there is no argument, so new Number() wraps 0.
    RValue number = RValue_MakeReal(0);
    if (argc >= 1) JS_ToNumber(&number, &args[0]);
    // The answer of the conversion is not looked at; whatever did not become a real is wrapped as
    // NaN.
    if (number.Kind() != VALUE_REAL) number = RValue_MakeReal(kNaN);
    Wrapped(result, &number);
}

void JS_InitNumber() {
    ZVObjectBase* prototype = WrapperPrototype("Number", RValue_MakeReal(0));
    JS_DefineMethods(prototype, kNumberMethods);
    ZVObjectBase* constructor = JS_NewMethod(NumberCall, 0);
    // Calling and constructing take different routines: Number("5") runs NumberCall and gives a
    // plain number, new Number("5") gives a wrapper object.
    constructor->AddPtr("[[Construct]]", reinterpret_cast<void*>(&JS_NewNumberObject), 0);
    for (const Constant& c : kNumberConstants) constructor->AddReal(c.name, c.value, 0);
    // This is the constructor's own chain link. The prototype meant for the wrappers is handed to
    // JS_LinkConstructor in the next step.
    constructor->AddObject(kJSPrototype, JS_ObjectPrototype(), 0);
    JS_LinkConstructor(constructor, prototype, kJSAttributesMethod);
    JS_DefineGlobalObject("Number", constructor, 0);
}

void JS_InitBoolean() {
    // The stored value is the real 0, which BooleanToString reads as "false".
    ZVObjectBase* prototype = WrapperPrototype("Boolean", RValue_MakeReal(0));
    JS_DefineMethods(prototype, kBooleanMethods, 0);
    ZVObjectBase* constructor = JS_NewRoutineFunction(F_JS_Boolean, 0, false);
    // The call form F_JS_Boolean and this constructor are separate routines; only the latter makes
    // a wrapper object.
    constructor->AddPtr("[[Construct]]", reinterpret_cast<void*>(&F_JS_BooleanConstruct), 0);
    JS_LinkConstructor(constructor, prototype, kJSAttributesMethod);
    JS_DefineGlobalObject("Boolean", constructor, 0);
}
