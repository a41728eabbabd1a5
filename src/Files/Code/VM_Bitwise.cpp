// The bitwise and logical instructions: and, or, xor, shl, shr, not.
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Operand.h"
#include "Files/Javascript/JSOperators.h"

namespace {

// Short names keep the operand pairs in the case labels below readable. Each stands for one
// effective operand type, which the operations compare against the eff field.
constexpr uint32_t D = EFF_DOUBLE, I = EFF_INT32, L = EFF_INT64, B = EFF_BOOL;

// The slot tables are built at compile time. DoAnd and DoOr share this one, DoShl and DoShr share
// kSlotsShift, and DoXor has its own, so a change to the AndOr rules touches two instructions.
constexpr VMSlotTableData kSlotsAndOr = VM_MakeSlotTable(VMSlotRules::AndOr);
constexpr VMSlotTableData kSlotsXor = VM_MakeSlotTable(VMSlotRules::Xor);
constexpr VMSlotTableData kSlotsShift = VM_MakeSlotTable(VMSlotRules::Shift);

// Adjacent string literals are joined by the preprocessor's output, so both arguments must be
// literals, not variables. The result is a braced pair, ":1:" first and ":2:" second.
#define VM_SIDES(name, what) {name " :1: " what, name " :2: " what}
#define VM_STRING_TYPE "Execution Engine - Cannot operate on string type"

constexpr VMOperandTexts kAndTexts = {
    {"DoAnd :: " VM_STRING_TYPE, "DoAnd :: " VM_STRING_TYPE}, VM_SIDES("DoAnd", VM_STRING_TYPE),
    VM_SIDES("DoAnd", "illegal array use"), VM_SIDES("DoAnd", "illegal pointer use"),
    VM_SIDES("DoAnd", "undefined value"), VM_SIDES("DoAnd", "Malformed variable"), true,
};
// The first pair mixes "::" and ":2:", while DoAnd uses "::" on both sides and DoXor uses ":1:"
// and ":2:". The wording is part of the visible error text, so keep the differences when editing.
constexpr VMOperandTexts kOrTexts = {
    {"DoOr :: " VM_STRING_TYPE, "DoOr :2: " VM_STRING_TYPE}, VM_SIDES("DoOr", VM_STRING_TYPE),
    VM_SIDES("DoOr", "illegal array use"), VM_SIDES("DoOr", "illegal pointer use"),
    VM_SIDES("DoOr", "undefined value"), VM_SIDES("DoOr", "Malformed variable"), true,
};
constexpr VMOperandTexts kXorTexts = {
    VM_SIDES("DoXor", VM_STRING_TYPE), VM_SIDES("DoXor", VM_STRING_TYPE),
    VM_SIDES("DoXor", "illegal array use"), VM_SIDES("DoXor", "illegal pointer use"),
    VM_SIDES("DoXor", "undefined value"), VM_SIDES("DoXor", "Malformed variable"), true,
};
// shl names its right operand "::".
#define VM_SHL_SIDES(what) {"DoShl :: " what, "DoShl :2: " what}
constexpr VMOperandTexts kShlTexts = {
    VM_SHL_SIDES(VM_STRING_TYPE), VM_SHL_SIDES(VM_STRING_TYPE), VM_SHL_SIDES("illegal array use"),
    VM_SHL_SIDES("illegal pointer use"), VM_SHL_SIDES("undefined value"), VM_SHL_SIDES("Malformed variable"), true,
};
constexpr VMOperandTexts kShrTexts = {
    VM_SIDES("DoShr", VM_STRING_TYPE), VM_SIDES("DoShr", VM_STRING_TYPE),
    VM_SIDES("DoShr", "illegal array use"), VM_SIDES("DoShr", "illegal pointer use"),
    VM_SIDES("DoShr", "undefined value"), VM_SIDES("DoShr", "Malformed variable"), true,
};

// Each rules object points at its texts and slots instead of holding them. Those must keep static
// storage, or the addresses would not be constant expressions.
constexpr VMBinaryRules kAnd = {&kAndTexts, kSlotsAndOr.slots, "DoAnd :: Execution Error"};
constexpr VMBinaryRules kOr = {&kOrTexts, kSlotsAndOr.slots, "DoOr :: Execution Error"};
constexpr VMBinaryRules kXor = {&kXorTexts, kSlotsXor.slots, "DoXor :: Execution Error"};
constexpr VMBinaryRules kShl = {&kShlTexts, kSlotsShift.slots, "DoShl :: Execution Error"};
constexpr VMBinaryRules kShr = {&kShrTexts, kSlotsShift.slots, "DoShr :: Execution Error"};

// It must stay constexpr because its results serve as case labels. Order matters: P(I, D) and P(D,
// I) are different values, and the shifts treat them differently.
constexpr uint32_t P(uint32_t left, uint32_t right) { return VM_Pair(left, right); }

// shr: bit 15 of the word clears the top bit of the typed result and makes the ECMAScript shift
// unsigned.
constexpr int32_t kShrUnsignedBit = 0x8000;
// Both the typed shift and the ECMAScript form read this flag, but they use it differently: the
// first masks a finished result, the second picks another shift.
inline bool ShrUnsigned(uint32_t word) { return (VM_Field16(word) & kShrUnsignedBit) != 0; }

inline int64_t Int64(const VMOperand& op) { return VM_OperandAsInt64(op); }

enum class Logic { And, Or, Xor };

// Working in 64 bits serves every width. An int32 is sign-extended on the way in, so the low 32
// bits of the answer equal those of a 32-bit operation. The final return only covers values
// outside the enumerators.
inline int64_t Apply(Logic op, int64_t a, int64_t b) {
    switch (op) {
        case Logic::And: return a & b;
        case Logic::Or: return a | b;
        case Logic::Xor: return a ^ b;
    }
    return 0;
}
inline bool ApplyLogical(Logic op, bool a, bool b) {
    switch (op) {
        case Logic::And: return a && b;
        case Logic::Or: return a || b;
        case Logic::Xor: return a != b;
    }
    return false;
}

// A bool beside a double: and takes its 32-bit value, or only an exact 1.
inline int64_t BoolBits(Logic op, int32_t value) { return op == Logic::And ? int64_t{value} : (value == 1 ? 1 : 0); }

// The operator is a template parameter so that each instance can itself be passed to VM_Binary as
// a template argument. Among the numeric pairs, a double on either side gives a double, otherwise
// an int64 gives an int64. A pair without a case, such as bool with int32, reports
// OUTCOME_NO_OPERATION.
template <Logic Op>
VMResult LogicOperation(const VMOperand& l, const VMOperand& r, uint32_t, VMExecFrame*) {
    switch (P(l.eff, r.eff)) {
        case P(D, D): case P(I, D): case P(D, I): case P(L, D): case P(D, L):
            // The bits are combined as int64 and then turned back into a double, so a result
            // beyond 2^53 in magnitude may be rounded.
            return VM_DoubleResult(static_cast<double>(Apply(Op, Int64(l), Int64(r))));
        case P(I, I): return VM_Int32Result(static_cast<int32_t>(Apply(Op, l.i, r.i)));
        case P(I, L): case P(L, I): case P(L, L): return VM_Int64Result(Apply(Op, Int64(l), Int64(r)));
        case P(B, D):
            if (Op == Logic::Xor) break;
            return VM_DoubleResult(static_cast<double>(Apply(Op, BoolBits(Op, l.i), Int64(r))));
        case P(D, B):
            if (Op == Logic::Xor) break;
            return VM_DoubleResult(static_cast<double>(Apply(Op, Int64(l), BoolBits(Op, r.i))));
        // Comparing with zero first makes this a logical operation: 2 and 1 give true, where a
        // bitwise and would give 0.
        case P(B, B): return VM_BoolResult(ApplyLogical(Op, l.i != 0, r.i != 0));
        default: break;
    }
    return VM_NoValue(OUTCOME_NO_OPERATION);
}

// The shift count: a double truncated, an int32, the low 32 bits of an int64.
inline uint32_t Count(const VMOperand& r) {
    return r.eff == EFF_DOUBLE ? static_cast<uint32_t>(VM_DoubleToInt32(r.d))
           : r.eff == EFF_INT32 ? static_cast<uint32_t>(r.i)
                                : static_cast<uint32_t>(r.l);
}
// 64-bit shifts look at the low 8 bits of the count; 64 and more shift everything out.
constexpr uint32_t kWideCountBits = 0xFF;
// Narrow counts wrap around instead of shifting everything out: 33 acts as 1 and 32 leaves the
// value unchanged.
constexpr uint32_t kNarrowCountBits = 31;
// The shift runs on an unsigned value so that bits leaving the top are simply dropped. The test
// against 64 is needed because C++ leaves larger shifts undefined. A count of 256 is masked to 0
// and returns v as it was.
inline int64_t Shl64(int64_t v, uint32_t count) {
    count &= kWideCountBits;
    return count < 64 ? VM_Wrap64(static_cast<uint64_t>(v) << count) : 0;
}
// Large counts give what endless sign filling would: -8 by 1 is -4, -8 by 64 is -1, and 5 by 64 is
// 0.
inline int64_t Sar64(int64_t v, uint32_t count) {
    count &= kWideCountBits;
    return count < 64 ? v >> count : (v < 0 ? -1 : 0);
}
inline int32_t Shl32(int32_t v, uint32_t count) { return VM_Wrap32(static_cast<uint32_t>(v) << (count & kNarrowCountBits)); }
inline int32_t Sar32(int32_t v, uint32_t count) { return v >> (count & kNarrowCountBits); }
// The high 32 bits of a 64-bit shift result ANDed with the mask.
inline uint64_t MaskHigh(int64_t v, uint32_t mask) {
    return static_cast<uint64_t>(v) & ((uint64_t{mask} << 32) | 0xFFFFFFFFu);
}

VMResult ShlOperation(const VMOperand& l, const VMOperand& r, uint32_t, VMExecFrame*) {
    switch (P(l.eff, r.eff)) {
        case P(D, D): case P(D, I): case P(D, L): case P(L, D):
            return VM_DoubleResult(static_cast<double>(Shl64(Int64(l), Count(r))));
        // An int32 beside a double is shifted in 32 bits and only then becomes a double, so 1
        // shifted by 33.0 gives 2.0. Beside an int64 it is widened first, and 1 shifted by 33
        // gives 8589934592.
        case P(I, D): return VM_DoubleResult(Shl32(l.i, Count(r)));
        case P(L, I): case P(L, L): case P(I, L): return VM_Int64Result(Shl64(Int64(l), Count(r)));
        case P(I, I): return VM_Int32Result(Shl32(l.i, Count(r)));
        default: return VM_NoValue(OUTCOME_NO_OPERATION);
    }
}

VMResult ShrOperation(const VMOperand& l, const VMOperand& r, uint32_t word, VMExecFrame*) {
    // The mask is applied after a sign-filling shift, so it clears one bit and not all the filled
    // ones: int32 -8 by 2 becomes -2, then 0x7FFFFFFE.
    const uint32_t mask = ShrUnsigned(word) ? 0x7FFFFFFFu : 0xFFFFFFFFu;
    switch (P(l.eff, r.eff)) {
        case P(D, D): case P(D, I): case P(D, L): case P(L, D):
            return VM_DoubleResult(static_cast<double>(MaskHigh(Sar64(Int64(l), Count(r)), mask)));
        case P(I, D): return VM_DoubleResult(static_cast<double>(static_cast<uint32_t>(Sar32(l.i, Count(r))) & mask));
        case P(L, I): return VM_Int64Result(static_cast<int64_t>(static_cast<uint32_t>(Sar64(l.l, Count(r))) & mask));
        case P(I, L): case P(L, L): return VM_Int64Result(VM_Wrap64(MaskHigh(Sar64(Int64(l), Count(r)), mask)));
        case P(I, I): return VM_Int32Result(VM_Wrap32(static_cast<uint32_t>(Sar32(l.i, Count(r))) & mask));
        default: return VM_NoValue(OUTCOME_NO_OPERATION);
    }
}

// ---- ECMAScript forms -----------------------------------------------------------------------------

enum class ScriptBit { And, Or, Xor, Shl, Shr };

struct ScriptTexts {
    const char* unsetLeft;
    const char* unsetRight;
    const char* convertLeft;
    const char* convertRight;
};
// Indexed by the numeric value of ScriptBit, so the rows must stay in the order of its
// enumerators.
constexpr ScriptTexts kScriptTexts[] = {
    {"could not find variable before '&'", "could not find variable after '&'",
     "DoAnd - could not convert lhs expr to a number", "DoAnd - could not convert rhs expr to a number"},
    {"could not find variable before '|'", "could not find variable after '|'",
     "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"},
    {"could not find variable before '^'", "could not find variable after '^'",
     "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"},
    {"could not find variable before '<<'", "could not find variable after '<<'",
     "DoShl - could not convert lhs expr to a number", "DoShl - could not convert rhs expr to a number"},
    {"could not find variable before '>>'", "could not find variable after '>>'",
     "DoShr - could not convert lhs expr to a number", "DoShr - could not convert rhs expr to a number"},
};

// ToInt32 or ToUint32 of value; a value without a number form raises a TypeError with failText.
int32_t ToInteger32(RValue* result, const RValue* value, bool unsignedForm, const char* failText) {
    const int32_t answer = unsignedForm ? JS_ToUint32(result, value) : JS_ToInt32(result, value);
    // Only kJSFailed raises the error here. Callers compare with kJSDone instead, so any other
    // answer also stops the instruction, without this TypeError.
    if (answer == kJSFailed) JS_ThrowTypeError(failText);
    return answer;
}

// Reads both operands, rejects unset ones, converts left before right, computes on 32-bit patterns
// and hands the result with both operands to VM_FinishScriptBinary. Every error path returns the
// incoming sp.
[[gnu::noinline]] uint8_t* ScriptBitwise(uint32_t word, uint8_t* sp, ScriptBit op) {
    const ScriptTexts& texts = kScriptTexts[static_cast<int>(op)];
    RValue left, right;
    uint8_t* end = VM_ReadScriptOperands(word, sp, &left, &right);
    // The unset tests come before any conversion, and the left one comes first, so with both
    // operands unset the left one is reported.
    if (left.Kind() == VALUE_UNSET) return JS_ThrowReferenceError(texts.unsetLeft), sp;
    if (right.Kind() == VALUE_UNSET) return JS_ThrowReferenceError(texts.unsetRight), sp;
    const bool unsignedShift = op == ScriptBit::Shr && ShrUnsigned(word);
    RValue a, b;
    RValue_InitUnset(&a);
    RValue_InitUnset(&b);
    if (ToInteger32(&a, &left, unsignedShift, texts.convertLeft) != kJSDone) return sp;
    // The right operand of a shr is converted as unsigned in both forms, while the left follows
    // the flag in the word. Only the low five bits of a count matter later.
    if (ToInteger32(&b, &right, op == ScriptBit::Shr, texts.convertRight) != kJSDone) return sp;
    // Both hold whole numbers within 32 bits (unsigned or signed): the conversions are exact.
    const uint32_t x = unsignedShift ? static_cast<uint32_t>(a.real) : static_cast<uint32_t>(static_cast<int32_t>(a.real));
    const uint32_t y = op == ScriptBit::Shr ? static_cast<uint32_t>(b.real) : static_cast<uint32_t>(static_cast<int32_t>(b.real));
    RValue result{};
    switch (op) {
        case ScriptBit::And: result.real = static_cast<int32_t>(x & y); break;
        case ScriptBit::Or: result.real = static_cast<int32_t>(x | y); break;
        case ScriptBit::Xor: result.real = static_cast<int32_t>(x ^ y); break;
        case ScriptBit::Shl: result.real = VM_Wrap32(x << (y & kNarrowCountBits)); break;
        case ScriptBit::Shr:
            // The unsigned result can exceed int32, which is why it goes straight to double: -1
            // shifted by 0 gives 4294967295 here and -1 in the signed form.
            result.real = unsignedShift ? static_cast<double>(x >> (y & kNarrowCountBits))
                                        : static_cast<double>(static_cast<int32_t>(x) >> (y & kNarrowCountBits));
            break;
    }
    result.kind = VALUE_REAL;
    return VM_FinishScriptBinary(word, sp, end, &left, &right, result);
}

constexpr uint32_t kScriptLogicalNot = 1;
constexpr uint32_t kScriptBitwiseNot = 2;

// The two selectors leave entries of different sizes: logical not stores an int32, bitwise not a
// whole RValue. Both slots are measured back from end, the stack position after the operand was
// read, so the result takes the operand's place.
[[gnu::noinline]] uint8_t* ScriptNot(uint32_t word, uint8_t* sp, uint32_t selector) {
    RValue value;
    RValue_InitUnset(&value);
    uint8_t* end = VM_ReadStackEntry(&value, VM_Type1(word), sp);
    if (selector == kScriptLogicalNot) {
        if (value.Kind() == VALUE_UNSET) return JS_ThrowReferenceError("could not find lhs variable in logical not"), sp;
        // The truth value is taken before the entry copy is released, since the conversion still
        // reads that copy.
        const bool truth = JS_ToBoolean(&value);
        VM_ReleaseEntryCopy(&value, sp);
        uint8_t* slot = end - sizeof(int32_t);
        VM_Store<int32_t>(slot, truth ? 0 : 1);
        return slot;
    }
    if (value.Kind() == VALUE_UNSET) return JS_ThrowReferenceError("could not find lhs variable in binary not"), sp;
    RValue number;
    RValue_InitUnset(&number);
    if (ToInteger32(&number, &value, false, "Unary ~ could not convert expr to a number") != kJSDone) return sp;
    VM_ReleaseEntryCopy(&value, sp);
    RValue result{};
    result.real = ~static_cast<int32_t>(number.real);
    result.kind = VALUE_REAL;
    uint8_t* slot = end - sizeof(RValue);
    VM_StoreValue(slot, result);
    return slot;
}

// The text is passed as an argument to "%s", so a percent sign in it would not be read as a
// format.
[[gnu::cold]] void NotError(VMExecFrame* frame, const char* text) { VM_Error(frame, "%s", text); }

}  // namespace

// Any non-zero selector chooses the ECMAScript form here and in the other binary handlers; DoNot
// is stricter and accepts only its two known values.
VM_HANDLER(DoAnd) {
    (void)operand;
    if (VM_Selector(word) != 0) [[unlikely]]
        return ScriptBitwise(word, sp, ScriptBit::And);
    return VM_Binary<LogicOperation<Logic::And>>(word, sp, frame, kAnd);
}

VM_HANDLER(DoOr) {
    (void)operand;
    if (VM_Selector(word) != 0) [[unlikely]]
        return ScriptBitwise(word, sp, ScriptBit::Or);
    return VM_Binary<LogicOperation<Logic::Or>>(word, sp, frame, kOr);
}

VM_HANDLER(DoXor) {
    (void)operand;
    if (VM_Selector(word) != 0) [[unlikely]]
        return ScriptBitwise(word, sp, ScriptBit::Xor);
    return VM_Binary<LogicOperation<Logic::Xor>>(word, sp, frame, kXor);
}

VM_HANDLER(DoShl) {
    (void)operand;
    if (VM_Selector(word) != 0) [[unlikely]]
        return ScriptBitwise(word, sp, ScriptBit::Shl);
    return VM_Binary<ShlOperation>(word, sp, frame, kShl);
}

VM_HANDLER(DoShr) {
    (void)operand;
    if (VM_Selector(word) != 0) [[unlikely]]
        return ScriptBitwise(word, sp, ScriptBit::Shr);
    return VM_Binary<ShrOperation>(word, sp, frame, kShr);
}

// The typed forms overwrite the operand where it lies with a result of the same size, so sp is
// returned unchanged.
VM_HANDLER(DoNot) {
    (void)operand;
    const uint32_t selector = VM_Selector(word);
    if (selector == kScriptLogicalNot || selector == kScriptBitwiseNot) [[unlikely]]
        return ScriptNot(word, sp, selector);
    switch (VM_Type1(word)) {
        case VM_TYPE_DOUBLE:
            // The double passes through int64: 5.0 becomes 5, its inverse is -6, and -6.0 is
            // stored.
            VM_Store<double>(sp, static_cast<double>(~VM_DoubleToInt64(VM_Load<double>(sp))));
            break;
        case VM_TYPE_FLOAT:
            // A float is inverted through int32, not int64 as a double is.
            VM_Store<float>(sp, static_cast<float>(~VM_DoubleToInt32(VM_Load<float>(sp))));
            break;
        case VM_TYPE_INT32: VM_Store<uint32_t>(sp, ~VM_Load<uint32_t>(sp)); break;
        case VM_TYPE_INT64: VM_Store<uint64_t>(sp, ~VM_Load<uint64_t>(sp)); break;
        // A typed bool is negated logically: any non-zero value becomes 0, and 0 becomes 1.
        case VM_TYPE_BOOL: VM_Store<int32_t>(sp, VM_Load<int32_t>(sp) == 0 ? 1 : 0); break;
        case VM_TYPE_STRING: NotError(frame, "DoNot :: " VM_STRING_TYPE); break;
        case VM_TYPE_VARIABLE:
            // Only the payload at sp is rewritten and the entry's kind stays as it was, so each
            // case must store the same representation it loaded.
            switch (VM_EntryKind(sp)) {
                case VALUE_REAL:
                case VALUE_BOOL:
                    // A bool held in a variable is read as a double and inverted bitwise like a
                    // real: a payload of 1.0 becomes -2.0, unlike the typed bool above.
                    VM_Store<double>(sp, static_cast<double>(~VM_DoubleToInt64(VM_Load<double>(sp))));
                    break;
                case VALUE_INT32: VM_Store<uint32_t>(sp, ~VM_Load<uint32_t>(sp)); break;
                case VALUE_INT64: VM_Store<uint64_t>(sp, ~VM_Load<uint64_t>(sp)); break;
                case VALUE_STRING: NotError(frame, "DoNot :: " VM_STRING_TYPE); break;
                case VALUE_ARRAY: NotError(frame, "DoNot :: illegal array use"); break;
                default: NotError(frame, "DoNot :: Malformed variable"); break;
            }
            break;
        default: break;  // constants: nothing to invert
    }
    return sp;
}
