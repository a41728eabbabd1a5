// The arithmetic instructions: add, sub, mul, div, rem (integer quotient), mod (remainder), neg.
#include <cmath>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Operand.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSOperators.h"
#include "Files/Variable/RValueString.h"

namespace {

// Short names for the operand classes, so that the case labels below read as pairs of left and
// right class.
constexpr uint32_t D = EFF_DOUBLE, I = EFF_INT32, L = EFF_INT64, S = EFF_STRING;

// The selector values of the ECMAScript forms.
constexpr uint32_t kScriptSemantics = 1;
constexpr uint32_t kScriptVariant = 2;  // add: numeric sum; neg: unary plus

// Add, sub and mul use the table that admits strings, div, rem and mod the numeric one. Sub has no
// string case of its own, so a string pair that reached SubOperation would end as no operation.
constexpr VMSlotTableData kSlotsWithStrings = VM_MakeSlotTable(VMSlotRules::ArithmeticStrings);
constexpr VMSlotTableData kSlotsNumbers = VM_MakeSlotTable(VMSlotRules::Arithmetic);

#define VM_SIDES(name, what) {name " :1: " what, name " :2: " what}
#define VM_STRING_TYPE "Execution Engine - Cannot operate on string type"

// The first two pairs are the string refusals, as the sub texts show. They are null here and in
// the mul texts because those two operators have string cases.
constexpr VMOperandTexts kAddTexts = {
    {nullptr, nullptr}, {nullptr, nullptr}, VM_SIDES("DoAdd", "illegal array use"),
    VM_SIDES("DoAdd", "illegal pointer use"), VM_SIDES("DoAdd", "undefined value"),
    VM_SIDES("DoAdd", "Malformed variable"), false,
};
constexpr VMOperandTexts kSubTexts = {
    {"DoSub :: " VM_STRING_TYPE, "DoSub :: " VM_STRING_TYPE}, {"DoSub :: " VM_STRING_TYPE, "DoSub :: " VM_STRING_TYPE},
    VM_SIDES("DoSub", "illegal array use"), VM_SIDES("DoSub", "illegal pointer use"),
    VM_SIDES("DoSub", "undefined value"), VM_SIDES("DoSub", "Malformed variable"), false,
};
constexpr VMOperandTexts kMulTexts = {
    {nullptr, nullptr}, {nullptr, nullptr}, {"illegal array use", "Variable is malformed"},
    {"illegal pointer use", "illegal pointer use"}, {"undefined value", "undefined value"},
    {"Variable is malformed", "Variable is malformed"}, false,
};
// div, rem and mod name a string variable on the right ":1:", anything else "::".
#define VM_DIVISION_TEXTS(name)                                                                        \
    {                                                                                                  \
        {name " :: " VM_STRING_TYPE, name " :: " VM_STRING_TYPE},                                      \
            {name " :1: " VM_STRING_TYPE, name " :: " VM_STRING_TYPE}, VM_SIDES(name, "illegal array use"), \
            VM_SIDES(name, "illegal pointer use"), VM_SIDES(name, "undefined value"),                  \
            VM_SIDES(name, "Malformed variable"), false,                                               \
    }
constexpr VMOperandTexts kDivTexts = VM_DIVISION_TEXTS("DoDiv");
constexpr VMOperandTexts kRemTexts = VM_DIVISION_TEXTS("DoRem");
constexpr VMOperandTexts kModTexts = VM_DIVISION_TEXTS("DoMod");

constexpr VMBinaryRules kAdd = {&kAddTexts, kSlotsWithStrings.slots, "DoAdd :: Execution Error"};
constexpr VMBinaryRules kSub = {&kSubTexts, kSlotsWithStrings.slots, "DoSub:: Execution Error"};
constexpr VMBinaryRules kMul = {&kMulTexts, kSlotsWithStrings.slots, "DoMul :: Execution Error"};
constexpr VMBinaryRules kDiv = {&kDivTexts, kSlotsNumbers.slots, "DoDiv :: Execution Error"};
constexpr VMBinaryRules kRem = {&kRemTexts, kSlotsNumbers.slots, "DoRem :: Execution Error"};
constexpr VMBinaryRules kMod = {&kModTexts, kSlotsNumbers.slots, "DoMod :: Execution Error"};

// Packs both classes into one constant usable as a case label. The order counts: P(I, S) repeats a
// string in mul, while P(S, I) has no case there.
constexpr uint32_t P(uint32_t left, uint32_t right) { return VM_Pair(left, right); }

// Numeric pairs give double when either side is double, else int32 for two int32, else int64.
#define VM_DOUBLE_PAIRS \
    case P(D, D):       \
    case P(D, I):       \
    case P(I, D):       \
    case P(D, L):       \
    case P(L, D)
// Like the double list, this leaves off the last colon, so a use reads as one label:
// VM_INT64_PAIRS: return ... . The int32 pair is in neither list and needs its own case.
#define VM_INT64_PAIRS \
    case P(I, L):      \
    case P(L, I):      \
    case P(L, L)

inline double Real(const VMOperand& op) { return VM_OperandAsDouble(op); }
inline int64_t Int64(const VMOperand& op) { return VM_OperandAsInt64(op); }
// The unsigned views serve add, sub and mul: signed overflow is undefined in C++, unsigned
// arithmetic wraps.
inline uint64_t U64(const VMOperand& op) { return static_cast<uint64_t>(VM_OperandAsInt64(op)); }
// Reads the int32 field directly, so it is valid only where the class is already known to be
// EFF_INT32.
inline uint32_t U32(const VMOperand& op) { return static_cast<uint32_t>(op.i); }

// The bytes of a string operand's text (a null record or text counts as empty).
inline int32_t TextLength(const RValueString* record) {
    return record != nullptr && record->text != nullptr ? record->length : 0;
}

// VM_Error can return, so the operator still has to answer; the refused outcome tells the caller
// that no value was made.
[[gnu::cold]] VMResult StringTooLong(VMExecFrame* frame, const char* text) {
    VM_Error(frame, "%s", text);
    return VM_NoValue(OUTCOME_REFUSED);
}

// On success this uses up the reference of both operands. The too-long refusal returns before the
// releases and leaves both references as they were.
VMResult Concatenate(RValueString* left, RValueString* right, VMExecFrame* frame) {
    // One side is widened first, so that two int32 lengths cannot overflow in the sum.
    if (int64_t{TextLength(left)} + TextLength(right) > kStringMaxLength)
        return StringTooLong(frame, "DoAdd :: string too long");
    // The joined copy is made before the releases, since either release may drop the last
    // reference to a text still being read.
    RValueString* made = VM_JoinTexts(left, right);
    RValueString_SafeRelease(left);
    RValueString_SafeRelease(right);
    return VM_StringResult(made);
}

// Gives the text count times over: "ab" with count 3 has length 2 and total 6, copied at offsets
// 0, 2 and 4. A count of zero or less gives an empty string. The operand's reference is released
// once the copies are made, but not when the result is refused as too long.
VMResult Repeat(int64_t count, RValueString* record, VMExecFrame* frame) {
    const int64_t length = TextLength(record);
    if (count < 0) count = 0;
    // Dividing the limit instead of multiplying keeps a huge count from overflowing before it is
    // tested. The length test also guards the division against an empty text.
    if (length > 0 && count > kStringMaxLength / length) return StringTooLong(frame, "DoMul :: string too long");
    const int64_t total = length * count;
    RValueString* made = VM_NewStringRecord(total);
    // With an empty text the step would be 0, but total is then 0 as well, so the loop body never
    // runs.
    if (made != nullptr)
        for (int64_t at = 0; at < total; at += length) std::memcpy(made->text + at, record->text, static_cast<size_t>(length));
    RValueString_SafeRelease(record);
    return VM_StringResult(made);
}

VMResult AddOperation(const VMOperand& l, const VMOperand& r, uint32_t, VMExecFrame* frame) {
    switch (P(l.eff, r.eff)) {
        case P(I, I): return VM_Int32Result(VM_Wrap32(U32(l) + U32(r)));
        VM_INT64_PAIRS: return VM_Int64Result(VM_Wrap64(U64(l) + U64(r)));
        VM_DOUBLE_PAIRS: return VM_DoubleResult(VM_RealAdd(Real(l), Real(r)));
        // Both sides must be strings. A string beside a number has no case here and falls to the
        // default, unlike the ECMAScript add, which converts.
        case P(S, S): return Concatenate(l.s, r.s, frame);
        default: return VM_NoValue(OUTCOME_NO_OPERATION);
    }
}

VMResult SubOperation(const VMOperand& l, const VMOperand& r, uint32_t, VMExecFrame*) {
    switch (P(l.eff, r.eff)) {
        case P(I, I): return VM_Int32Result(VM_Wrap32(U32(l) - U32(r)));
        VM_INT64_PAIRS: return VM_Int64Result(VM_Wrap64(U64(l) - U64(r)));
        VM_DOUBLE_PAIRS: return VM_DoubleResult(VM_RealSub(Real(l), Real(r)));
        default: return VM_NoValue(OUTCOME_NO_OPERATION);
    }
}

VMResult MulOperation(const VMOperand& l, const VMOperand& r, uint32_t, VMExecFrame* frame) {
    switch (P(l.eff, r.eff)) {
        case P(I, I): return VM_Int32Result(VM_Wrap32(U32(l) * U32(r)));
        VM_INT64_PAIRS: return VM_Int64Result(VM_Wrap64(U64(l) * U64(r)));
        VM_DOUBLE_PAIRS: return VM_DoubleResult(VM_RealMul(Real(l), Real(r)));
        // Repetition needs the number on the left and the string on the right; the reverse order
        // and an int64 count have no case and give no operation. A double count is first converted
        // to an integer.
        case P(D, S): return Repeat(VM_DoubleToInt64(l.d), r.s, frame);
        case P(I, S): return Repeat(l.i, r.s, frame);
        default: return VM_NoValue(OUTCOME_NO_OPERATION);
    }
}

// The most negative value % -1 overflows, which is undefined and traps on some processors; the
// remainder by -1 is 0 for every a, so it is answered without dividing. The caller must have ruled
// out b == 0.
inline int32_t Remainder32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
inline int64_t Remainder64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// kindAfter goes out with the refused outcome and is chosen by the caller. It is not always the
// class a successful result would have: mod of two int32 passes EFF_DOUBLE, while div passes
// EFF_INT32.
[[gnu::cold]] VMResult DivideByZero(VMExecFrame* frame, const char* text, uint8_t kindAfter) {
    VM_Error(frame, "%s", text);
    return VM_NoValue(OUTCOME_REFUSED, kindAfter);
}

// Integer pairs give an integer quotient, so 7 by 2 is 3 and not 3.5. The zero test comes first
// there because an integer division by zero is undefined; double pairs go to VM_RealDiv with no
// test here.
VMResult DivOperation(const VMOperand& l, const VMOperand& r, uint32_t, VMExecFrame* frame) {
    switch (P(l.eff, r.eff)) {
        case P(I, I):
            if (r.i == 0) return DivideByZero(frame, "DoDiv :: Divide by zero", EFF_INT32);
            return VM_Int32Result(VM_Quotient32(l.i, r.i));
        VM_INT64_PAIRS:
            if (Int64(r) == 0) return DivideByZero(frame, "DoDiv :: Divide by zero", EFF_INT64);
            return VM_Int64Result(VM_Quotient64(Int64(l), Int64(r)));
        VM_DOUBLE_PAIRS: return VM_DoubleResult(VM_RealDiv(Real(l), Real(r)));
        default: return VM_NoValue(OUTCOME_NO_OPERATION);
    }
}

// rem: the integer quotient. A double divisor counts as zero when its magnitude is below 1.
inline bool RemDivisorIsZero(const VMOperand& r) {
    // Only a double divisor gets the magnitude rule: 0.75 counts as zero, 1.5 does not. Integer
    // divisors are compared exactly.
    return r.eff == EFF_DOUBLE ? VM_DoubleToInt32(std::fabs(r.d)) == 0 : Int64(r) == 0;
}

VMResult RemOperation(const VMOperand& l, const VMOperand& r, uint32_t, VMExecFrame* frame) {
    const uint32_t pair = P(l.eff, r.eff);
    // Pairs without a quotient are sorted out before the divisor is looked at, so that a class
    // with no numeric reading never reaches the zero test and ends as no operation instead of a
    // division error.
    switch (pair) {
        case P(D, D): case P(D, I): case P(I, D): case P(D, L): case P(L, D): case P(I, I):
        VM_INT64_PAIRS:
            break;
        default: return VM_NoValue(OUTCOME_NO_OPERATION);
    }
    // One test covers the numeric pairs, so the class passed on is EFF_DOUBLE even when both sides
    // are integers.
    if (RemDivisorIsZero(r)) return DivideByZero(frame, "DoRem :: Divide by zero", EFF_DOUBLE);
    // Double operands are made integers before dividing, not after: int32 9 by double 1.5 divides
    // 9 by 1 and gives 9.0, not 6. The result class depends on the order of the sides: double by
    // int64 gives int64, int64 by double gives double. The default takes the remaining pairs:
    // double by double, double by int32 and int64 by double.
    switch (pair) {
        case P(I, I): return VM_Int32Result(VM_Quotient32(l.i, r.i));
        case P(I, D): return VM_DoubleResult(VM_Quotient32(l.i, VM_DoubleToInt32(r.d)));
        case P(D, L):
        VM_INT64_PAIRS: return VM_Int64Result(VM_Quotient64(Int64(l), Int64(r)));
        default: return VM_DoubleResult(static_cast<double>(VM_Quotient64(Int64(l), Int64(r))));
    }
}

VMResult ModOperation(const VMOperand& l, const VMOperand& r, uint32_t, VMExecFrame* frame) {
    switch (P(l.eff, r.eff)) {
        case P(I, I):
            // The class passed on differs here from the int64 case below: EFF_DOUBLE for two
            // int32, EFF_INT64 once an int64 takes part.
            if (r.i == 0) return DivideByZero(frame, "DoMod :: Divide by zero", EFF_DOUBLE);
            return VM_Int32Result(Remainder32(l.i, r.i));
        VM_INT64_PAIRS:
            if (Int64(r) == 0) return DivideByZero(frame, "DoMod :: Divide by zero", EFF_INT64);
            return VM_Int64Result(Remainder64(Int64(l), Int64(r)));
        VM_DOUBLE_PAIRS: {
            // A double divisor is refused when it is nearly zero, so 1e-11 is an error while 0.5
            // goes on, in contrast to rem, where 0.5 already counts as zero. An integer divisor
            // beside a double left side is refused only at exactly 0.
            const bool refused = r.eff == EFF_DOUBLE ? std::fabs(r.d) < 1e-10 : Int64(r) == 0;
            if (refused) return DivideByZero(frame, "DoMod :: Divide by zero", EFF_DOUBLE);
            return VM_DoubleResult(VM_RealMod(Real(l), Real(r)));
        }
        default: return VM_NoValue(OUTCOME_NO_OPERATION);
    }
}

// ---- ECMAScript forms -----------------------------------------------------------------------------

// The texts of one ECMAScript binary operator.
struct ScriptTexts {
    // The two unset texts go into a ReferenceError when an operand holds no value.
    const char* unsetLeft;
    const char* unsetRight;
    // The two number texts are handed to JS_NumberOperand for an operand that cannot become a
    // number.
    const char* numberLeft;
    const char* numberRight;
};

// Add2 is the purely numeric sum of selector 2. The add of selector 1 may join strings, so it has
// a function of its own and no entry here.
enum class ScriptOp { Sub, Mul, Div, Mod, Add2 };

// Plain floating-point arithmetic with no zero test: 1 / 0 is infinity and fmod(1, 0) is NaN,
// where the typed div and mod of integers report an error. fmod takes the sign of the left side,
// so -7 mod 3 is -1.
double Apply(ScriptOp op, double a, double b) {
    switch (op) {
        case ScriptOp::Sub: return a - b;
        case ScriptOp::Mul: return a * b;
        case ScriptOp::Div: return a / b;
        case ScriptOp::Mod: return std::fmod(a, b);
        case ScriptOp::Add2: return a + b;
    }
    // Reached only by a value outside the enumerators; it gives every path a result.
    return 0.0;
}

// sub, mul, div, mod and the numeric add: both operands through ToNumber, left first.
[[gnu::noinline]] uint8_t* ScriptNumeric(uint32_t word, uint8_t* sp, ScriptOp op, const ScriptTexts& texts) {
    RValue left, right;
    uint8_t* end = VM_ReadScriptOperands(word, sp, &left, &right);
    // Each failure path throws and answers sp unchanged, so the operands are still on the stack;
    // only VM_FinishScriptBinary at the end moves past them.
    if (left.Kind() == VALUE_UNSET) return JS_ThrowReferenceError(texts.unsetLeft), sp;
    if (right.Kind() == VALUE_UNSET) return JS_ThrowReferenceError(texts.unsetRight), sp;
    RValue a, b;
    RValue_InitUnset(&a);
    RValue_InitUnset(&b);
    // The order is visible to scripts, because converting an object can run its own code. When the
    // left side fails, the right side is not converted at all.
    if (JS_NumberOperand(&a, &left, texts.numberLeft) != kJSDone) return sp;
    if (JS_NumberOperand(&b, &right, texts.numberRight) != kJSDone) return sp;
    RValue result{};
    result.real = Apply(op, a.real, b.real);
    result.kind = VALUE_REAL;
    return VM_FinishScriptBinary(word, sp, end, &left, &right, result);
}

constexpr ScriptTexts kScriptSub = {"could not find variable before '-'", "could not find variable after '-'",
                                    "Could not convert left-hand-side of subtraction operator to a number",
                                    "Could not convert right-hand-side of subtraction operator to a number"};
constexpr ScriptTexts kScriptMul = {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                                    "Could not convert left-hand-side of '*' operator to a number",
                                    "Could not convert right-hand-side of '*' operator to a number"};
constexpr ScriptTexts kScriptDiv = {"could not find lhs variable on div", "could not find lhs variable on div",
                                    "Could not convert left-hand-side of '/' operator to a number",
                                    "Could not convert right-hand-side of '/' operator to a number"};
constexpr ScriptTexts kScriptMod = {"could not find lhs variable on mod", "could not find lhs variable on mod",
                                    "Could not convert left-hand-side of '%' operator to a number",
                                    "Could not convert right-hand-side of '%' operator to a number"};
constexpr ScriptTexts kScriptAdd2 = {"could not find variable before '+'", "could not find variable after '+'",
                                     "Could not convert left-hand-side of add operator to a number # 2",
                                     "Could not convert right-hand-side of add operator to a number # 2"};

// add, selector 1: ToPrimitive of both; a string on either side concatenates, else a numeric sum.
[[gnu::noinline]] uint8_t* ScriptAdd(uint32_t word, uint8_t* sp) {
    RValue left, right;
    uint8_t* end = VM_ReadScriptOperands(word, sp, &left, &right);
    if (left.Kind() == VALUE_UNSET) return JS_ThrowReferenceError("could not find variable before '+' operator"), sp;
    if (right.Kind() == VALUE_UNSET) return JS_ThrowReferenceError("could not find variable after '+' operator"), sp;
    RValue pl, pr;
    RValue_InitUnset(&pl);
    RValue_InitUnset(&pr);
    // The sides are reduced to primitives first because the choice between joining and summing
    // depends on what an object turns into, not on the object itself.
    int32_t answer = F_JS_ToPrimitive(&pl, &left, kJSHintNone);
    // Only kJSFailed raises the TypeError here. Other answers short of kJSDone leave at the next
    // line without a throw from this function.
    if (answer == kJSFailed) JS_ThrowTypeError("Could not convert left-hand-side of add operator to a primitive");
    if (answer != kJSDone) return RValue_Release(&pl), sp;
    answer = F_JS_ToPrimitive(&pr, &right, kJSHintNone);
    if (answer == kJSFailed) JS_ThrowTypeError("Could not convert right-hand-side of add operator to a primitive");
    // From here on both primitives may hold references, so each way out releases the two of them.
    if (answer != kJSDone) return RValue_Release(&pl), RValue_Release(&pr), sp;

    RValue result{};
    RValue_InitUnset(&result);
    // One string is enough: 1 + "2" gives "12", while 1 + 2 gives 3.
    if (pl.Kind() == VALUE_STRING || pr.Kind() == VALUE_STRING) {
        RValue tl, tr;
        RValue_InitUnset(&tl);
        RValue_InitUnset(&tr);
        JS_ToString(&tl, &pl);
        JS_ToString(&tr, &pr);
        const int64_t leftLength = TextLength(tl.str), rightLength = TextLength(tr.str);
        RValueString* made = VM_NewStringRecord(leftLength + rightLength);
        // When no record could be made the result is still of string kind with a null record,
        // which TextLength counts as empty.
        if (made != nullptr) {
            if (leftLength > 0) std::memcpy(made->text, tl.str->text, static_cast<size_t>(leftLength));
            if (rightLength > 0) std::memcpy(made->text + leftLength, tr.str->text, static_cast<size_t>(rightLength));
        }
        // The bytes are in the new record by now, so the two converted strings can go.
        RValue_Release(&tl);
        RValue_Release(&tr);
        result.str = made;
        result.kind = VALUE_STRING;
    } else {
        RValue a, b;
        RValue_InitUnset(&a);
        RValue_InitUnset(&b);
        answer = JS_NumberOperand(&a, &pl, "Could not convert left-hand-side of add operator to a number");
        // The right side is converted only when the left succeeded, and the shared answer lets one
        // line clean up after either failure.
        if (answer == kJSDone) answer = JS_NumberOperand(&b, &pr, "Could not convert right-hand-side of add operator to a number");
        if (answer != kJSDone) return RValue_Release(&pl), RValue_Release(&pr), sp;
        result.real = a.real + b.real;
        result.kind = VALUE_REAL;
    }
    RValue_Release(&pl);
    RValue_Release(&pr);
    return VM_FinishScriptBinary(word, sp, end, &left, &right, result);
}

// Selector 1 negates and selector 2 only converts to a number. The result is a 16-byte value
// whatever the operand's width was.
[[gnu::noinline]] uint8_t* ScriptNeg(uint32_t word, uint8_t* sp, uint32_t selector) {
    RValue value;
    RValue_InitUnset(&value);
    uint8_t* end = VM_ReadStackEntry(&value, VM_Type1(word), sp);
    if (value.Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError(selector == kScriptSemantics ? "could not find lhs variable in unary-"
                                                            : "could not find lhs variable in unary - #2");
        return sp;
    }
    RValue number;
    RValue_InitUnset(&number);
    if (JS_NumberOperand(&number, &value, "Unary - could not convert expr to a number") != kJSDone) return sp;
    // Done after the conversion, which still reads the value, and before the result is written
    // over the old entry.
    VM_ReleaseEntryCopy(&value, sp);
    RValue result{};
    // The self-comparison is false only for NaN, which is passed on with its sign untouched.
    result.real = selector == kScriptSemantics && number.real == number.real ? -number.real : number.real;
    result.kind = VALUE_REAL;
    // The result ends where the operand ended. A 4-byte int32 at sp has its end at sp + 4, so the
    // slot is sp - 12 and the stack grows by 12 bytes; a 16-byte variable is replaced exactly in
    // place.
    uint8_t* slot = end - sizeof(RValue);
    VM_StoreValue(slot, result);
    return slot;
}

// ---- neg (typed), in place ------------------------------------------------------------------------

constexpr uint64_t kDoubleSign = uint64_t{1} << 63;
// Flipping the sign bit negates zero too, giving -0.0, which subtracting from 0 would not.
constexpr uint32_t kFloatSign = uint32_t{1} << 31;

[[gnu::cold]] void NegVariableError(uint32_t kind, VMExecFrame* frame) {
    const char* text;
    switch (kind) {
        case VALUE_STRING: text = "DoNeg :1: " VM_STRING_TYPE; break;
        case VALUE_ARRAY: text = "DoNeg :1: illegal array use"; break;
        case VALUE_PTR: text = "DoNeg :1: illegal pointer use"; break;
        case VALUE_UNDEFINED: text = "DoNeg :1: undefined value"; break;
        default: text = "DoNeg :1: Malformed variable"; break;
    }
    VM_Error(frame, "%s", text);
}

}  // namespace

// Makes a new record and leaves both inputs' references with the caller. Null inputs count as
// empty. A null answer can mean the joined text is over the limit or that no record could be made,
// so a caller that must tell these apart checks the length first, as Concatenate does.
RValueString* VM_JoinTexts(const RValueString* left, const RValueString* right) {
    const int64_t leftLength = TextLength(left);
    const int64_t rightLength = TextLength(right);
    if (leftLength + rightLength > kStringMaxLength) return nullptr;
    RValueString* made = VM_NewStringRecord(leftLength + rightLength);
    if (made != nullptr) {
        // Skipping an empty side also keeps its record from being dereferenced, as it may be null.
        if (leftLength > 0) std::memcpy(made->text, left->text, static_cast<size_t>(leftLength));
        if (rightLength > 0) std::memcpy(made->text + leftLength, right->text, static_cast<size_t>(rightLength));
    }
    return made;
}

VM_HANDLER(DoAdd) {
    (void)operand;
    // The selector is tested before the types, since the ECMAScript forms convert their operands
    // by other rules than the typed operators. A value other than 1 or 2 takes the typed path.
    const uint32_t selector = VM_Selector(word);
    if (selector == kScriptSemantics) [[unlikely]]
        return ScriptAdd(word, sp);
    if (selector == kScriptVariant) [[unlikely]]
        return ScriptNumeric(word, sp, ScriptOp::Add2, kScriptAdd2);
    return VM_Binary<AddOperation>(word, sp, frame, kAdd);
}

VM_HANDLER(DoSub) {
    (void)operand;
    // Only selector 1 leaves the typed path here; mul, div and mod do the same, as the numeric
    // variant exists for add and neg alone.
    if (VM_Selector(word) == kScriptSemantics) [[unlikely]]
        return ScriptNumeric(word, sp, ScriptOp::Sub, kScriptSub);
    return VM_Binary<SubOperation>(word, sp, frame, kSub);
}

VM_HANDLER(DoMul) {
    (void)operand;
    if (VM_Selector(word) == kScriptSemantics) [[unlikely]]
        return ScriptNumeric(word, sp, ScriptOp::Mul, kScriptMul);
    return VM_Binary<MulOperation>(word, sp, frame, kMul);
}

VM_HANDLER(DoDiv) {
    (void)operand;
    if (VM_Selector(word) == kScriptSemantics) [[unlikely]]
        return ScriptNumeric(word, sp, ScriptOp::Div, kScriptDiv);
    return VM_Binary<DivOperation>(word, sp, frame, kDiv);
}

VM_HANDLER(DoRem) {
    (void)operand;
    // The selector is not looked at, because the integer quotient has no ECMAScript form here.
    return VM_Binary<RemOperation>(word, sp, frame, kRem);
}

VM_HANDLER(DoMod) {
    (void)operand;
    if (VM_Selector(word) == kScriptSemantics) [[unlikely]]
        return ScriptNumeric(word, sp, ScriptOp::Mod, kScriptMod);
    return VM_Binary<ModOperation>(word, sp, frame, kMod);
}

// The typed forms rewrite the entry where it lies, so sp comes back unchanged; only the ECMAScript
// forms may move it.
VM_HANDLER(DoNeg) {
    (void)operand;
    const uint32_t selector = VM_Selector(word);
    if (selector == kScriptSemantics || selector == kScriptVariant) [[unlikely]]
        return ScriptNeg(word, sp, selector);
    switch (VM_Type1(word)) {
        case VM_TYPE_DOUBLE: VM_Store<uint64_t>(sp, VM_Load<uint64_t>(sp) ^ kDoubleSign); break;
        case VM_TYPE_FLOAT: VM_Store<uint32_t>(sp, VM_Load<uint32_t>(sp) ^ kFloatSign); break;
        case VM_TYPE_INT32:
        // Subtracting from unsigned 0 wraps, so -2147483648 stays itself without undefined
        // overflow. A bool entry is negated as a 32-bit integer: 1 becomes -1.
        case VM_TYPE_BOOL: VM_Store<uint32_t>(sp, 0u - VM_Load<uint32_t>(sp)); break;
        case VM_TYPE_INT64: VM_Store<uint64_t>(sp, 0u - VM_Load<uint64_t>(sp)); break;
        // After an error that returns, the entry keeps its old value and its reference.
        case VM_TYPE_STRING: VM_Error(frame, "%s", "DoNeg :: " VM_STRING_TYPE); break;
        case VM_TYPE_VARIABLE: {
            const uint32_t kind = VM_EntryKind(sp);
            // Inside a variable a bool is held as a double, so it takes the sign flip and not the
            // integer negation of a bare bool entry. Only the payload is rewritten and the kind
            // stays: true, held as 1.0, becomes -1.0 and is still of bool kind.
            if (kind == VALUE_REAL || kind == VALUE_BOOL)
                VM_Store<uint64_t>(sp, VM_Load<uint64_t>(sp) ^ kDoubleSign);
            else if (kind == VALUE_INT32)
                VM_Store<uint32_t>(sp, 0u - VM_Load<uint32_t>(sp));
            else if (kind == VALUE_INT64)
                VM_Store<uint64_t>(sp, 0u - VM_Load<uint64_t>(sp));
            else
                NegVariableError(kind, frame);
            break;
        }
        default: break;  // constants: nothing to negate
    }
    return sp;
}
