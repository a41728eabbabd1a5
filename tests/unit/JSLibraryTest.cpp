// Library routines of the script-object runtime that are pure functions of their inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Files/Javascript/JSBuiltins.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct PowCase {
    double x, y, expected;
};

// Results compared bit for bit in sign too: -0 and +0 differ here.
TEST(JSMath, PowSpecialCases) {
    // Several rows follow ECMAScript and not the C library: 1 to an infinite power is NaN here,
    // where std::pow gives 1. A negative base with a fractional exponent is NaN as well.
    const PowCase cases[] = {
        {2, 0.5, std::sqrt(2.0)}, {-8, 1.0 / 3, kNaN}, {-2, 3, -8},     {-0.0, -1, -kInf}, {1, kInf, kNaN},
        {kNaN, 0, 1},            {kNaN, -0.0, 1},    {0, kNaN, kNaN},  {kNaN, 1, kNaN},   {2, kInf, kInf},
        {0.5, kInf, 0},          {2, -kInf, 0},      {0.5, -kInf, kInf}, {kInf, 2, kInf},  {kInf, -1, 0},
        {-kInf, 3, -kInf},       {-kInf, 2, kInf},   {-kInf, -3, -0.0}, {-kInf, -2, 0},    {0, 2, 0},
        {0, -2, kInf},           {-0.0, 3, -0.0},    {-0.0, 2, 0},      {-0.0, -2, kInf},  {-2, 4294967296.0, kNaN},
    };
    for (const PowCase& c : cases) {
        const double got = JS_MathPow(c.x, c.y);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << "pow(" << c.x << ", " << c.y << ") = " << got;
        } else {
            EXPECT_EQ(got, c.expected) << "pow(" << c.x << ", " << c.y << ")";
            // EXPECT_EQ takes -0 and +0 as equal, so the sign needs a check of its own.
            EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << "pow(" << c.x << ", " << c.y << ") sign";
        }
    }
}

// Letters count on from 10 in either case, so 'z' is 10 + 25 = 35. A digit not below the radix
// gives -1, as '8' does in radix 8, and so does the NUL that ends a string.
TEST(JSGlobal, RadixDigits) {
    EXPECT_EQ(JS_DigitValue('z', 36), 35);
    EXPECT_EQ(JS_DigitValue('Z', 36), 35);
    EXPECT_EQ(JS_DigitValue('8', 8), -1);
    EXPECT_EQ(JS_DigitValue('\0', 10), -1);
    EXPECT_TRUE(JS_IsRadixDigit('f', 16));
    EXPECT_FALSE(JS_IsRadixDigit('g', 16));
    EXPECT_TRUE(JS_IsCvVariableName("room_speed"));
    // One letter short of a listed name: a match on the prefix alone must not count.
    EXPECT_FALSE(JS_IsCvVariableName("room_spee"));
}

}  // namespace
