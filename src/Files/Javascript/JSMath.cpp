// The Math object: eight constants and eighteen functions over doubles.
#include <cmath>
#include <limits>

#include "Files/Javascript/JSBuiltins.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Support/CrtRandom.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// The runtime's NaN (bits 0x7FFFFFFFFFFFFFFF), as scripts see it everywhere.
const double kNaN = JS_NaN();
// Starting value of max and min, and the answer of several special cases in Pow.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Releases the old content first, since the assignment alone would not drop a reference held by
// result.
void SetNumber(RValue* result, double number) {
    RValue_Release(result);
    *result = RValue_MakeReal(number);
}

// ToNumber of an argument; false with TypeError "NoMessage" raised when it cannot be converted. A
// throwing valueOf leaves its exception pending and the value as converted.
bool Number(const RValue* value, double* number) {
    RValue converted;
    RValue_InitUnset(&converted);
    const int32_t answer = JS_ToNumber(&converted, value);
    *number = converted.Kind() == VALUE_REAL ? converted.real : kNaN;
    RValue_Release(&converted);
    if (answer == kJSFailed) {
        JS_ThrowNoMessage();
        return false;
    }
    // Reached after a thrown conversion too: the caller then still computes and stores a number
    // while the exception is pending.
    return true;
}

// Taking the function as a template argument gives every table row its own native with the common
// signature, without a lookup at call time.
template <double (*Function)(double)>
JS_METHOD(Unary) {
    double x = kNaN;
    if (argc >= 1 && !Number(&args[0], &x)) return;
    // Without an argument Function is not called at all. This shows in round: round() gives NaN,
    // while round(NaN) goes through Round and gives 0.
    SetNumber(result, argc >= 1 ? Function(x) : kNaN);
}

// These wrappers give each overloaded library function a single double version whose address can
// serve as Unary's template argument.
double Abs(double x) { return std::fabs(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }
// Halves away from zero, as a 32-bit integer: what does not fit (NaN and the infinities too) is 0,
// and an integer has no sign of zero, so -0.4 and -0 round to +0.
double Round(double x) {
    if (!std::isfinite(x)) return 0;
    const double r = std::round(x);
    // The range is tested on the rounded value and before the cast, which would be undefined
    // outside int32_t. 2147483647.5 rounds to 2147483648 and so gives 0.
    return r >= -2147483648.0 && r <= 2147483647.0 ? static_cast<double>(static_cast<int32_t>(r)) : 0;
}

JS_METHOD(Atan2) {
    double y = kNaN, x = kNaN;
    if (argc < 2) return SetNumber(result, kNaN);
    // The first failure stops the evaluation: x is not converted when y fails, and result is left
    // as it was.
    if (!Number(&args[0], &y) || !Number(&args[1], &x)) return;
    SetNumber(result, std::atan2(y, x));
}

// Starting from the opposite infinity lets any larger or smaller number replace it, and makes
// max() give -Infinity and min() Infinity.
template <bool Greatest>
JS_METHOD(Extreme) {
    double running = Greatest ? -kInfinity : kInfinity;
    for (int32_t i = 0; i < argc; ++i) {
        double x;
        if (!Number(&args[i], &x)) return;
        // NaN sticks, because every later comparison with it is false: max(1, NaN, 5) runs 1, NaN,
        // NaN. The loop still converts the remaining arguments, so their valueOf runs.
        if (std::isnan(x) || (Greatest ? x > running : x < running)) running = x;
    }
    SetNumber(result, running);
}

JS_METHOD(Random) { SetNumber(result, CRT_Rand() / 32767.0); }

// y counts as an integer when it equals its truncation to 32 bits; odd looks at that truncation.
bool IsInt32(double y) { return y >= -2147483648.0 && y <= 2147483647.0 && y == static_cast<double>(static_cast<int32_t>(y)); }
// The mask works for negative numbers as well: -3 & 1 is 1. A fraction such as 2.5 is never odd.
bool IsOdd(double y) { return IsInt32(y) && (static_cast<int32_t>(y) & 1) != 0; }

// The order of the tests decides the overlapping cases. y == 0 comes before the NaN test of x, so
// NaN to the power 0 is 1, and infinities and zeros are settled before std::pow is reached.
double Pow(double x, double y) {
    if (std::isnan(y)) return kNaN;
    if (y == 0) return 1;
    if (std::isnan(x)) return kNaN;
    if (std::isinf(y)) {
        const double a = std::fabs(x);
        if (a > 1) return y > 0 ? kInfinity : 0.0;
        // 1 or -1 to an infinite power is NaN here, where std::pow would return 1.
        if (a == 1) return kNaN;
        return y > 0 ? 0.0 : kInfinity;
    }
    if (x == kInfinity) return y > 0 ? kInfinity : 0.0;
    if (x == -kInfinity) {
        if (y > 0) return IsOdd(y) ? -kInfinity : kInfinity;
        return IsOdd(y) ? -0.0 : 0.0;
    }
    // True for -0 as well, so signbit tells them apart: -0 to the power -3 is -Infinity, to the
    // power -2 Infinity.
    if (x == 0) {
        if (!std::signbit(x)) return y > 0 ? 0.0 : kInfinity;
        if (y > 0) return IsOdd(y) ? -0.0 : 0.0;
        return IsOdd(y) ? -kInfinity : kInfinity;
    }
    // A negative base needs an integer exponent: -2 to the power 3 is -8, while -8 to the power
    // 0.5 falls through to NaN.
    if (x > 0 || IsInt32(y)) return std::pow(x, y);
    return kNaN;
}

JS_METHOD(PowMethod) {
    if (argc < 2) return SetNumber(result, kNaN);
    double x, y;
    // The exponent is converted before the base, which is visible when both have a valueOf. If it
    // fails, the base is not converted.
    if (!Number(&args[1], &y) || !Number(&args[0], &x)) return;
    SetNumber(result, Pow(x, y));
}

struct Constant {
    const char* name;
    double value;
};
const Constant kConstants[] = {
    {"E", 2.718281828459045},      {"LN10", 2.302585092994046},  {"LN2", 0.6931471805599453},
    {"LOG2E", 1.4426950408889634}, {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
    {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
};

const JSMethodRow kFunctions[] = {
    {"abs", Unary<Abs>, 0},     {"acos", Unary<Acos>, 0},   {"asin", Unary<Asin>, 0},
    {"atan", Unary<Atan>, 0},   {"atan2", Atan2, 0},        {"ceil", Unary<Ceil>, 0},
    {"cos", Unary<Cos>, 0},     {"exp", Unary<Exp>, 0},     {"floor", Unary<Floor>, 0},
    {"log", Unary<Log>, 0},     {"max", Extreme<true>, 0},  {"min", Extreme<false>, 0},
    {"pow", PowMethod, 0},      {"random", Random, 0},      {"round", Unary<Round>, 0},
    {"sin", Unary<Sin>, 0},     {"sqrt", Unary<Sqrt>, 0},   {"tan", Unary<Tan>, 0},
};

}  // namespace

// Gives callers outside the Math object the same special cases as Math.pow, for operands that are
// already doubles.
double JS_MathPow(double x, double y) { return Pow(x, y); }

void JS_InitMath() {
    RValue holder;
    RValue_InitUnset(&holder);
    ZVObjectBase* math = JS_NewObjectValue(&holder);
    // JS_NewObjectValue set the class to "Object"; this entry makes JS_ClassOf answer "Math".
    math->AddString(kJSClass, "Math", 0);
    // Attributes of 0 leave out the writable bit, so JS_CanPut refuses an assignment to a constant
    // such as PI.
    for (const Constant& c : kConstants) math->AddReal(c.name, c.value, 0);
    JS_DefineMethods(math, kFunctions, 0);
    JS_DefineGlobalObject("Math", math, 0);
}
