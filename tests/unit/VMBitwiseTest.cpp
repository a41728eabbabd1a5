/*
 * Runs the VM's bitwise, shift and not handlers over tables of operands, expected results and
 * expected reports. Outside the script forms a double is truncated to a 64-bit integer, worked on
 * and converted back, while the script forms work on 32 bits. Most of the rows pin down how the
 * operand types choose the width, the treatment of the shift count and the type of the result.
 * Bools are logical among themselves but turn into numbers beside a double.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Files/Code/VM.h"
#include "VMOperatorFixture.h"

using namespace vmops;

namespace {

// Picks the script form of the binary operators. The Not rows write their selectors out, as there
// 1 is the logical form and 2 the bitwise one.
constexpr uint32_t kScript = 1;
constexpr uint32_t kUnsignedShift = 0x8000;  // shr: bit 15 of the word
// A bit above the low 32, so a result cut to 32 bits shows as a lost bit.
constexpr int64_t kTwo40 = int64_t{1} << 40;

#define STRING_TYPE "Execution Engine - Cannot operate on string type"

// 6.9 and 3.2 truncate to 6 and 3, and 6 & 3 is 2. An int32 -1 widens with its sign, so it keeps
// bit 40 of the int64 beside it. In the script form 4294967295 becomes the int32 -1, which leaves
// the 6 from 6.5 as it is.
TEST(VMBitwise, And) {
    RunBinaryRows(DoAnd, OP_AND, {
        {"bools are logical", 0, B(1), B(0), B(0), {}},
        {"bools both set", 0, B(1), B(5), B(1), {}},
        {"doubles as 64-bit integers", 0, D(6.9), D(3.2), D(2), {}},
        {"int32 pair", 0, I(0xFF0), I(0x0FF), I(0x0F0), {}},
        {"int32 and int64", 0, I(-1), L(kTwo40 | 1), L(kTwo40 | 1), {}},
        {"bool beside a double: its 32-bit value", 0, B(-1), VD(6), VD(6), {}},
        {"variable and declared bool", 0, VD(7), B(1), VD(1), {}},
        {"NaN is the smallest int64", 0, D(kNaN), D(-1), D(-9223372036854775808.0), {}},
        {"declared string", 0, S("a"), I(1), None(), {"DoAnd :: " STRING_TYPE, "DoAnd :: Execution Error"}},
        {"string variable left", 0, VS("a"), VI(1), VKindOnly(VALUE_REAL), {"DoAnd :2: " STRING_TYPE, "DoAnd :: Execution Error"}},
        {"undefined right", 0, VI(1), VUndef(), VKindOnly(VALUE_REAL), {"DoAnd :1: undefined value", "DoAnd :: Execution Error"}},
        {"int32 with bool", 0, I(1), B(1), None(), {"DoAnd :: Execution Error"}},
        {"script: to int32", Selector(kScript), D(4294967295.0), D(6.5), VD(6), {}},
        {"script: unset", Selector(kScript), VUnset(), D(1), Unchanged(), {ReferenceError("could not find variable before '&'")}},
    });
}

// Beside a double a declared bool counts as 1 only if it is exactly 1: 2 | 4.0 gives 4, not 6. And
// differs here, taking the bool's whole 32-bit value.
TEST(VMBitwise, Or) {
    RunBinaryRows(DoOr, OP_OR, {
        {"bool variable is the double 1", 0, VBool(true), D(4), VD(5), {}},
        {"declared bool beside a variable", 0, B(1), VD(4), VD(5), {}},
        {"variable beside a declared bool", 0, VD(4), B(1), VD(5), {}},
        {"bool other than 1 counts 0 beside a double", 0, B(2), VD(4), VD(4), {}},
        {"bools are logical", 0, B(0), B(0), B(0), {}},
        {"int64 pair", 0, L(kTwo40), L(1), L(kTwo40 | 1), {}},
        {"declared string right", 0, I(1), S("a"), None(), {"DoOr :: " STRING_TYPE, "DoOr :: Execution Error"}},
        {"declared string left", 0, S("a"), I(1), None(), {"DoOr :2: " STRING_TYPE, "DoOr :: Execution Error"}},
        {"string variable right", 0, VI(1), VS("a"), VKindOnly(VALUE_REAL), {"DoOr :1: " STRING_TYPE, "DoOr :: Execution Error"}},
        {"script: unset right", Selector(kScript), D(1), VUnset(), Unchanged(), {ReferenceError("could not find variable after '|'")}},
    });
}

// A declared bool beside a variable has no form here, though And and Or accept it.
TEST(VMBitwise, Xor) {
    RunBinaryRows(DoXor, OP_XOR, {
        {"two true bools", 0, B(1), B(1), B(0), {}},
        {"int32 pair", 0, I(6), I(3), I(5), {}},
        {"doubles", 0, D(6), VD(3), VD(5), {}},
        {"no slot: bool beside a variable", 0, B(1), VD(4), None(), {"DoXor :: Execution Error"}},
        {"declared string right", 0, I(1), S("a"), None(), {"DoXor :1: " STRING_TYPE, "DoXor :: Execution Error"}},
        {"pointer left", 0, VPtr(), VI(1), VKindOnly(VALUE_REAL), {"DoXor :2: illegal pointer use", "DoXor :: Execution Error"}},
        {"script", Selector(kScript), D(-1), S("1"), VD(-2), {}},
    });
}

// The types decide what happens to the count. Two int32 values use it modulo 32, so 33 shifts by
// 1; an int32 with a double count does the same and returns a double. In 64 bits a count of 64
// gives 0, yet a double count of 256 shifts by 0. C++ leaves shifts by the full width or more
// undefined, so the handler must settle these cases itself.
TEST(VMBitwise, Shl) {
    RunBinaryRows(DoShl, OP_SHL, {
        {"int32 count modulo 32", 0, I(1), I(33), I(2), {}},
        {"int32 into the sign bit", 0, I(1), I(31), I(INT32_MIN), {}},
        {"double by 33", 0, D(1), D(33), D(8589934592.0), {}},
        {"double by 64", 0, D(1), D(64), D(0), {}},
        {"double by 256 shifts by 0", 0, D(1), D(256), D(1), {}},
        {"int32 by double: 32 bits, count modulo 32", 0, I(1), D(33), D(2), {}},
        {"int64 by int32", 0, L(1), I(40), L(kTwo40), {}},
        {"int64 by 64", 0, L(-1), I(64), L(0), {}},
        {"int32 by int64 sign-extends", 0, I(-1), L(32), L(-(int64_t{1} << 32)), {}},
        {"double shifts out of the top", 0, D(-1), D(63), D(-9223372036854775808.0), {}},
        {"no slot: int64 beside a variable", 0, L(1), VI(1), None(), {"DoShl :: Execution Error"}},
        {"string right", 0, VI(1), VS("a"), VKindOnly(VALUE_REAL), {"DoShl :: " STRING_TYPE, "DoShl :: Execution Error"}},
        {"array left", 0, VArray(), VI(1), VKindOnly(VALUE_REAL), {"DoShl :2: illegal array use", "DoShl :: Execution Error"}},
        {"undefined right", 0, VI(1), VUndef(), VKindOnly(VALUE_REAL), {"DoShl :: undefined value", "DoShl :: Execution Error"}},
        {"script: count modulo 32", Selector(kScript), D(1), D(33), VD(2), {}},
        {"script: into the sign", Selector(kScript), D(1), D(31), VD(-2147483648.0), {}},
    });
}

// Bit 15 clears the top bit after a sign-filling shift: the int64 -1 shifted by 100 stays all ones
// and then loses its top bit, where a zero fill would give 0. The script form does fill with
// zeros, so -1 by 28 is 15. Double results are read as unsigned: -8 by 1 is -4, read as 2^64 - 4,
// which rounds to 2^64 as a double. An int64 by an int32 keeps only the low word, so 2^40 by 4
// gives 0.
TEST(VMBitwise, Shr) {
    RunBinaryRows(DoShr, OP_SHR, {
        {"int32 keeps the sign", 0, I(-8), I(1), I(-4), {}},
        {"int32 with the top bit cleared", kUnsignedShift, I(-8), I(1), I(2147483644), {}},
        {"int32 count modulo 32", 0, I(-8), I(33), I(-4), {}},
        {"double is read back unsigned", 0, D(-8), D(1), D(18446744073709551612.0), {}},
        {"double with the top bit cleared", kUnsignedShift, D(-8), D(1), D(9223372036854775804.0), {}},
        {"double by 64 fills with the sign", 0, D(-8), D(64), D(18446744073709551615.0), {}},
        {"int32 by double, unsigned 32 bits", 0, I(-8), D(1), D(4294967292.0), {}},
        {"int64 by int32 keeps the low 32 bits", 0, L(kTwo40), I(4), L(0), {}},
        {"int64 by int32, low word masked", kUnsignedShift, L(-1), I(0), L(0x7FFFFFFF), {}},
        {"int64 by int64", 0, L(-kTwo40), L(8), L(-(int64_t{1} << 32)), {}},
        {"int64 by int64, top bit cleared", kUnsignedShift, L(-1), L(100), L(0x7FFFFFFFFFFFFFFF), {}},
        {"string left", 0, VS("a"), VI(1), VKindOnly(VALUE_REAL), {"DoShr :2: " STRING_TYPE, "DoShr :: Execution Error"}},
        {"script unsigned", Selector(kScript) | kUnsignedShift, D(-1), D(28), VD(15), {}},
        {"script signed", Selector(kScript), D(-1), D(28), VD(-1), {}},
        {"script: unset", Selector(kScript), D(1), VUnset(), Unchanged(), {ReferenceError("could not find variable after '>>'")}},
    });
}

// A declared bool is negated logically, so 5 becomes 0, but a bool variable is inverted bit by bit
// and holds -2 while keeping its kind. Doubles truncate first: 5.7 becomes 5, and ~5 is -6. NaN
// converts to the smallest int64, whose inverse is the largest. The logical script form returns a
// bool, the bitwise one a number variable.
TEST(VMBitwise, Not) {
    RunUnaryRows(DoNot, OP_NOT, {
        {"bool 0", 0, 0, B(0), B(1), {}},
        {"bool 5", 0, 0, B(5), B(0), {}},
        {"double", 0, 0, D(5.7), D(-6), {}},
        {"NaN is the smallest int64", 0, 0, D(kNaN), D(9223372036854775807.0), {}},
        {"bool variable keeps its kind", 0, 0, VBool(true), {T_V, VALUE_BOOL, -2.0}, {}},
        {"float truncated", 0, 0, F(2.5f), F(-3), {}},
        {"int32", 0, 0, I(0), I(-1), {}},
        {"int64 variable", 0, 0, VL(0), VL(-1), {}},
        {"string", 0, 0, S("a"), S("a"), {"DoNot :: " STRING_TYPE}},
        {"array", 0, 0, VArray(), VKindOnly(VALUE_ARRAY), {"DoNot :: illegal array use"}},
        {"pointer", 0, 0, VPtr(), VKindOnly(VALUE_PTR), {"DoNot :: Malformed variable"}},
        {"script logical: empty string", 0, Selector(1), S(""), B(1), {}},
        {"script logical: number", 0, Selector(1), D(2), B(0), {}},
        {"script bitwise", 0, Selector(2), D(5.5), VD(-6), {}},
        {"script logical: unset", 0, Selector(1), VUnset(), Unchanged(),
         {ReferenceError("could not find lhs variable in logical not")}},
        {"script bitwise: unset", 0, Selector(2), VUnset(), Unchanged(),
         {ReferenceError("could not find lhs variable in binary not")}},
    });
}

}  // namespace
