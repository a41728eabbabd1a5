// Shared by the operator handlers (arithmetic, bitwise, comparison, conversion): reading typed
// stack entries, resolving an operand to the type it is used as, locating the result slot and
// writing the result.
//
// Stack entries are packed back to back, so an 8- or 16-byte entry may lie on a 4-byte boundary:
// every access goes through memcpy (one move on x86-64) rather than a typed pointer.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Files/Code/VM.h"
#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueConvert.h"

template <class T>
inline T VM_Load(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}
template <class T>
inline void VM_Store(uint8_t* p, T value) {
    std::memcpy(p, &value, sizeof value);
}

// Offsets inside a 16-byte variable entry.
constexpr uint32_t kEntryPayload = 0;
constexpr uint32_t kEntryFlags = 8;
constexpr uint32_t kEntryKind = 12;

inline uint32_t VM_EntryKind(const uint8_t* entry) { return VM_Load<uint32_t>(entry + kEntryKind) & kKindMask; }

// A load takes its data from a store still in flight only when it starts where that store starts
// and is no wider; otherwise it waits for the store to complete. An entry moved just after it was
// made (a return's value) pays that unless reads and writes line up:
// - VM_LoadFields reads the number and the flags-and-kind word as 8 bytes each (the compiler joins
//   the two words), as a push writes an entry (two 8-byte halves) and as a number operator writes
//   its result (VM_StoreFlagsAndKind);
// - VM_StoreFields writes each field by itself, as the kind tests that follow read them (a 4-byte
//   read of the kind inside an 8-byte store would wait).
struct VMEntryFields {
    uint64_t payload;
    uint32_t flags;
    uint32_t kind;
};
inline VMEntryFields VM_LoadFields(const uint8_t* entry) {
    return {VM_Load<uint64_t>(entry + kEntryPayload), VM_Load<uint32_t>(entry + kEntryFlags),
            VM_Load<uint32_t>(entry + kEntryKind)};
}
inline void VM_StoreFlagsAndKind(uint8_t* entry, uint32_t flags, uint32_t kind) {
    VM_Store<uint64_t>(entry + kEntryFlags, flags | uint64_t{kind} << 32);
}
inline void VM_StoreFields(uint8_t* entry, const VMEntryFields& fields) {
    VM_Store<uint64_t>(entry + kEntryPayload, fields.payload);
    VM_Store<uint32_t>(entry + kEntryFlags, fields.flags);
    VM_Store<uint32_t>(entry + kEntryKind, fields.kind);
}

// A whole variable entry written as a fresh value (flags 0).
inline void VM_StoreValue(uint8_t* entry, const RValue& value) {
    RValue fresh = value;
    fresh.flags = 0;
    std::memcpy(entry, &fresh, sizeof fresh);
}

// Releases a value that was copied bit for bit out of the stack entry at entry (the stack gives up
// its reference). An array whose owner is that entry is told first, so it keeps no pointer into
// the stack.
void VM_ReleaseEntryCopy(RValue* copy, const uint8_t* entry);

// Releases what the entry of a declared type holds (a string's record, a variable's value).
void VM_ReleaseEntry(uint32_t type, uint8_t* entry);

// A new string record of length bytes (text allocated, NUL-terminated, count 1), or null when the
// memory is not there. Texts longer than kStringMaxLength are never made.
constexpr int64_t kStringMaxLength = 0x7FFFFFFE;
RValueString* VM_NewStringRecord(int64_t length);
// A new record of left's text followed by right's (a null record or text counts as empty); null
// when the text would pass kStringMaxLength or the memory is not there. Both keep their references.
RValueString* VM_JoinTexts(const RValueString* left, const RValueString* right);

// The type an operand is used as.
enum VMEffective : uint8_t {
    EFF_DOUBLE = 0,
    EFF_INT32 = 1,
    EFF_INT64 = 2,
    EFF_STRING = 3,
    EFF_BOOL = 4,
    EFF_UNDEFINED = 5,
    EFF_NONE = 6,  // takes part in no operation (an operand error, a float, a constant type)
    EFF_COUNT = 7,
};
// Kind words of results.
inline uint32_t VM_KindOf(uint8_t eff) {
    static constexpr uint32_t kKinds[EFF_COUNT] = {VALUE_REAL, VALUE_INT32, VALUE_INT64, VALUE_STRING, VALUE_BOOL,
                                                   VALUE_REAL, VALUE_REAL};
    return kKinds[eff];
}

// One index per pair of effective types (left, right).
constexpr uint32_t VM_Pair(uint32_t left, uint32_t right) { return left * EFF_COUNT + right; }

struct VMOperand {
    union {
        double d;
        int32_t i;
        int64_t l;
        RValueString* s;
        uint64_t bits;
    };
    uint8_t eff;
};

inline double VM_OperandAsDouble(const VMOperand& op) {
    return op.eff == EFF_DOUBLE ? op.d : op.eff == EFF_INT32 ? static_cast<double>(op.i) : static_cast<double>(op.l);
}

// Truncation toward zero of doubles that may be out of range (NaN and out of range give the
// smallest value), as everywhere in the value code.
inline int64_t VM_DoubleToInt64(double d) { return Number_Trunc64(d); }
inline int32_t VM_DoubleToInt32(double d) { return Number_Trunc32(d); }

// The integer form of an operand (a double truncated, an int32 sign-extended).
inline int64_t VM_OperandAsInt64(const VMOperand& op) {
    return op.eff == EFF_DOUBLE ? VM_DoubleToInt64(op.d) : op.eff == EFF_INT32 ? int64_t{op.i} : op.l;
}

// Messages for operands an instruction cannot use; index 0 names the right operand, 1 the left.
// A null string text means strings are operands of the instruction.
struct VMOperandTexts {
    const char* declaredString[2];
    const char* variableString[2];
    const char* array[2];
    const char* pointer[2];
    const char* undefinedValue[2];
    const char* malformed[2];
    bool boolOperands;  // declared bool entries take part (the bitwise instructions)
};

// The reports of operands an instruction cannot use (kept out of the handlers' hot code).
[[gnu::cold]] void VM_ReportOperand(VMExecFrame* frame, const char* text);
[[gnu::cold]] VMOperand VM_VariableOperandError(uint32_t kind, int side, const VMOperandTexts& texts,
                                                VMExecFrame* frame);

// Resolves the operand at entry of the declared type; side 0 right, 1 left. Reports an operand
// error through VM_Error and answers EFF_NONE then.
inline VMOperand VM_ResolveOperand(uint32_t type, const uint8_t* entry, int side, const VMOperandTexts& texts,
                            VMExecFrame* frame) {
    VMOperand op;
    op.bits = 0;
    op.eff = EFF_NONE;
    switch (type) {
        case VM_TYPE_DOUBLE:
            op.d = VM_Load<double>(entry);
            op.eff = EFF_DOUBLE;
            return op;
        case VM_TYPE_INT32:
            op.i = VM_Load<int32_t>(entry);
            op.eff = EFF_INT32;
            return op;
        case VM_TYPE_INT64:
            op.l = VM_Load<int64_t>(entry);
            op.eff = EFF_INT64;
            return op;
        case VM_TYPE_BOOL:
            if (texts.boolOperands) {
                op.i = VM_Load<int32_t>(entry);
                op.eff = EFF_BOOL;
            }
            return op;
        case VM_TYPE_STRING:
            if (texts.declaredString[side] != nullptr) {
                VM_ReportOperand(frame, texts.declaredString[side]);
                return op;
            }
            op.s = VM_Load<RValueString*>(entry);
            op.eff = EFF_STRING;
            return op;
        case VM_TYPE_VARIABLE: {
            const uint32_t kind = VM_EntryKind(entry);
            switch (kind) {
                case VALUE_REAL:
                case VALUE_BOOL:
                    op.d = VM_Load<double>(entry);
                    op.eff = EFF_DOUBLE;
                    return op;
                case VALUE_INT32:
                    op.i = VM_Load<int32_t>(entry);
                    op.eff = EFF_INT32;
                    return op;
                case VALUE_INT64:
                    op.l = VM_Load<int64_t>(entry);
                    op.eff = EFF_INT64;
                    return op;
                case VALUE_STRING:
                    if (texts.variableString[side] != nullptr) break;
                    op.s = VM_Load<RValueString*>(entry);
                    op.eff = EFF_STRING;
                    return op;
                default:
                    break;
            }
            return VM_VariableOperandError(kind, side, texts, frame);
        }
        default:  // float, constants: no operation takes them
            return op;
    }
}

// The result slot of a binary instruction, by declared pair.
enum VMSlot : uint8_t {
    SLOT_NONE = 0,
    SLOT_NARROW = 1,  // 4 bytes: int32 or bool
    SLOT_WIDE = 2,    // 8 bytes: double or int64 bits
    SLOT_STRING = 3,  // a string entry
    SLOT_VARIABLE = 4,
};
inline uint32_t VM_SlotWidth(uint32_t slot) {
    static constexpr uint8_t kWidths[5] = {0, 4, 8, sizeof(void*), 16};
    return kWidths[slot];
}
// Indexed by VM_TypeByte of the word: (left << 4) | right.
using VMSlotTable = uint8_t[256];

// Result slot tables of the instruction families, by declared pair.
enum class VMSlotRules { Arithmetic, ArithmeticStrings, AndOr, Xor, Shift };
constexpr bool VM_IsNumberType(uint32_t t) { return t == VM_TYPE_DOUBLE || t == VM_TYPE_INT32 || t == VM_TYPE_INT64; }
constexpr uint8_t VM_SlotRule(VMSlotRules rules, uint32_t left, uint32_t right) {
    constexpr uint32_t I = VM_TYPE_INT32, B = VM_TYPE_BOOL, V = VM_TYPE_VARIABLE, S = VM_TYPE_STRING;
    const bool bitwise = rules == VMSlotRules::AndOr || rules == VMSlotRules::Xor || rules == VMSlotRules::Shift;
    if ((left == I && right == I) || (bitwise && left == B && right == B)) return SLOT_NARROW;
    if (VM_IsNumberType(left) && VM_IsNumberType(right)) return SLOT_WIDE;
    const bool numberOrVariableLeft = VM_IsNumberType(left) || left == V;
    const bool numberOrVariableRight = VM_IsNumberType(right) || right == V;
    if ((left == V && numberOrVariableRight) || (right == V && numberOrVariableLeft)) {
        // The shifts take no int64 beside a variable.
        if (rules == VMSlotRules::Shift && (left == VM_TYPE_INT64 || right == VM_TYPE_INT64)) return SLOT_NONE;
        return SLOT_VARIABLE;
    }
    if (rules == VMSlotRules::ArithmeticStrings) {
        if (left == S && right == S) return SLOT_STRING;
        if ((left == V && right == S) || (left == S && right == V)) return SLOT_VARIABLE;
    }
    if (rules == VMSlotRules::AndOr && ((left == B && right == V) || (left == V && right == B))) return SLOT_VARIABLE;
    return SLOT_NONE;
}
struct VMSlotTableData {
    uint8_t slots[256];
};
constexpr VMSlotTableData VM_MakeSlotTable(VMSlotRules rules) {
    VMSlotTableData table{};
    for (uint32_t left = 0; left < 16; ++left)
        for (uint32_t right = 0; right < 16; ++right) table.slots[(left << 4) | right] = VM_SlotRule(rules, left, right);
    return table;
}

// What an operation made of its operands.
enum VMOutcome : uint8_t {
    OUTCOME_DONE = 0,
    OUTCOME_NO_OPERATION = 1,  // the pair has no operation: the instruction's execution error
    OUTCOME_REFUSED = 2,       // already reported (a refused divisor); no value
};

// The result of an operation.
struct VMResult {
    union {
        double d;
        int32_t i;
        int64_t l;
        RValueString* s;
        uint64_t bits;
    };
    uint8_t eff;     // EFF_DOUBLE, EFF_INT32, EFF_INT64, EFF_STRING or EFF_BOOL
    bool hasValue;   // false after a reported error: only a variable slot's kind is written
    uint8_t outcome;
};

inline VMResult VM_DoubleResult(double d) {
    VMResult r;
    r.d = d;
    r.eff = EFF_DOUBLE;
    r.hasValue = true;
    r.outcome = OUTCOME_DONE;
    return r;
}
inline VMResult VM_Int32Result(int32_t i) {
    VMResult r;
    r.bits = 0;
    r.i = i;
    r.eff = EFF_INT32;
    r.hasValue = true;
    r.outcome = OUTCOME_DONE;
    return r;
}
inline VMResult VM_Int64Result(int64_t l) {
    VMResult r;
    r.l = l;
    r.eff = EFF_INT64;
    r.hasValue = true;
    r.outcome = OUTCOME_DONE;
    return r;
}
inline VMResult VM_BoolResult(bool b) {
    VMResult r = VM_Int32Result(b ? 1 : 0);
    r.eff = EFF_BOOL;
    return r;
}
inline VMResult VM_StringResult(RValueString* s) {
    VMResult r;
    r.s = s;
    r.eff = EFF_STRING;
    r.hasValue = true;
    r.outcome = OUTCOME_DONE;
    return r;
}
// No value; a variable slot gets the kind of eff.
inline VMResult VM_NoValue(uint8_t outcome, uint8_t eff = EFF_DOUBLE) {
    VMResult r;
    r.bits = 0;
    r.eff = eff;
    r.hasValue = false;
    r.outcome = outcome;
    return r;
}

// Two's-complement arithmetic without signed overflow.
inline int32_t VM_Wrap32(uint32_t v) { return static_cast<int32_t>(v); }
inline int64_t VM_Wrap64(uint64_t v) { return static_cast<int64_t>(v); }

// Quotients truncated toward zero. The one quotient that does not fit, the most negative value by
// -1, wraps to itself instead of trapping.
inline int32_t VM_Quotient32(int32_t a, int32_t b) { return b == -1 ? VM_Wrap32(0u - static_cast<uint32_t>(a)) : a / b; }
inline int64_t VM_Quotient64(int64_t a, int64_t b) { return b == -1 ? VM_Wrap64(0u - static_cast<uint64_t>(a)) : a / b; }

// The number operations on operands used as doubles (an int32 operand converted), shared by the
// operator handlers and the predecoded loop's fast forms.
//
// A NaN result is the left operand's NaN when it is one, else the right operand's, else the one
// the invalid operation made, whichever order the compiler gave the operands: the sign of a NaN
// shows in its text form, and every loop must print the same.
inline double VM_SettleNaN(double result, double l, double r) {
    if (__builtin_expect(result == result, 1)) return result;
    constexpr uint64_t kQuiet = uint64_t{1} << 51;
    uint64_t bits;
    if (l != l) std::memcpy(&bits, &l, 8);
    else if (r != r) std::memcpy(&bits, &r, 8);
    else return result;
    bits |= kQuiet;
    std::memcpy(&result, &bits, 8);
    return result;
}
inline double VM_RealAdd(double l, double r) { return VM_SettleNaN(l + r, l, r); }
inline double VM_RealSub(double l, double r) { return VM_SettleNaN(l - r, l, r); }
inline double VM_RealMul(double l, double r) { return VM_SettleNaN(l * r, l, r); }
inline double VM_RealDiv(double l, double r) { return VM_SettleNaN(l / r, l, r); }
//
// mod: the remainder with the dividend's sign, as fmod gives it. Integral operands that fit 32
// bits take the exact integer remainder instead, with fmod's zero sign (-0.0 for a negative or
// negative-zero dividend). The caller has refused a zero divisor.
inline double VM_RealMod(double l, double r) {
    if (l >= -2147483648.0 && l <= 2147483647.0 && r >= -2147483648.0 && r <= 2147483647.0) {
        const auto a = static_cast<int32_t>(l);
        const auto b = static_cast<int32_t>(r);
        if (static_cast<double>(a) == l && static_cast<double>(b) == r && b != 0) {
            // b == -1 leaves no remainder; INT32_MIN % -1 would trap.
            const int32_t m = b == -1 ? 0 : a % b;
            return m != 0 ? static_cast<double>(m) : std::copysign(0.0, l);
        }
    }
    return VM_SettleNaN(std::fmod(l, r), l, r);
}
// mod by an int32 divisor known when the code is predecoded (a constant), worked out in doubles
// with the divisor's reciprocal, without the divide and without the round trip through an integer.
// For a dividend of magnitude a up to 2^31 and a divisor of magnitude d: a * (1 / d) rounded to the
// nearest integer (by adding and taking away 2^52, exact below 2^51) is the quotient or one more,
// so a - q * d, exact for these magnitudes, lies in (-d, d), and one step of d puts it in [0, d):
// fmod's remainder, which the operator's integer path gives too (zero keeping the dividend's sign).
// Other dividends take the operator's rule.
struct VMConstantDivisor {
    double inverse;   // 1 / |divisor|, rounded
    int32_t divisor;  // not zero
};
inline VMConstantDivisor VM_MakeConstantDivisor(int32_t divisor) {
    return {1.0 / std::fabs(static_cast<double>(divisor)), divisor};
}
inline double VM_ModByConstant(double l, const VMConstantDivisor& by) {
    const double a = std::fabs(l);
    if (a <= 2147483648.0) {
        const double d = std::fabs(static_cast<double>(by.divisor));
        const double q = (a * by.inverse + 0x1p52) - 0x1p52;
        double r = a - q * d;
        if (r < 0) r += d;
        // The dividend's sign by a branch rather than copysign, whose masks lie on the path from
        // one remainder to the next in a loop (r is never -0: a - q * d of equal values is +0).
        return std::signbit(l) ? -r : r;
    }
    return VM_RealMod(l, by.divisor);
}
// mod refuses a divisor below 1e-10 in magnitude (an integer one: zero).
inline bool VM_RealModRefuses(double r, bool rightIsInteger) {
    return rightIsInteger ? r == 0.0 : std::fabs(r) < 1e-10;
}
// rem (the integer quotient) refuses a divisor whose truncation is zero.
inline bool VM_RealRemRefuses(double r, bool rightIsInteger) {
    return rightIsInteger ? r == 0.0 : VM_DoubleToInt32(std::fabs(r)) == 0;
}
// rem of an operand pair that is not two integers: an integer dividend by a double divisor takes
// the 32-bit quotient of the divisor's truncation; every other pair the 64-bit quotient.
inline double VM_RealRem(double l, bool leftIsInteger, double r, bool rightIsInteger) {
    if (leftIsInteger && !rightIsInteger) return VM_Quotient32(static_cast<int32_t>(l), VM_DoubleToInt32(r));
    const int64_t a = leftIsInteger ? static_cast<int64_t>(l) : VM_DoubleToInt64(l);
    const int64_t b = rightIsInteger ? static_cast<int64_t>(r) : VM_DoubleToInt64(r);
    return static_cast<double>(VM_Quotient64(a, b));
}

// Writes the result into the slot. A variable slot gets the payload and the kind (number after an
// error without a value); its flags are the caller's (VM_Binary).
inline void VM_WriteResult(uint8_t* slot, uint32_t slotKind, const VMResult& result) {
    switch (slotKind) {
        case SLOT_NARROW:
            if (result.hasValue) VM_Store<int32_t>(slot, result.i);
            return;
        case SLOT_WIDE:
        case SLOT_STRING:
            if (result.hasValue) VM_Store<uint64_t>(slot, result.bits);
            return;
        case SLOT_VARIABLE:
            if (!result.hasValue) {
                VM_Store<uint32_t>(slot + kEntryKind, VM_KindOf(result.eff));
                return;
            }
            switch (result.eff) {
                case EFF_INT32: VM_Store<int64_t>(slot, result.i); break;
                case EFF_BOOL: VM_Store<double>(slot, result.i != 0 ? 1.0 : 0.0); break;
                default: VM_Store<uint64_t>(slot, result.bits); break;
            }
            VM_Store<uint32_t>(slot + kEntryKind, VM_KindOf(result.eff));
            return;
        default:
            return;
    }
}

// The end of a binary instruction that has no operation for its operands: the operands give up
// what they hold and the handler answers the stack pointer past both.
uint8_t* VM_DropOperands(uint32_t word, uint8_t* sp);


// Reads both operands of an ECMAScript-form binary instruction (right first), as values that hold
// no reference of their own. Answers the address past the left operand.
uint8_t* VM_ReadScriptOperands(uint32_t word, uint8_t* sp, RValue* left, RValue* right);
// Releases the two values read above (the stack gives them up) and writes result as the 16-byte
// value entry that ends at end; answers its address.
uint8_t* VM_FinishScriptBinary(uint32_t word, uint8_t* sp, uint8_t* end, RValue* left, RValue* right,
                               const RValue& result);

// The whole of a typed binary instruction: resolve the right then the left operand, locate the
// slot, run the operation, write the result. A pair without a slot or without an operation reports
// execError; operands that hold references give them up unless the operation consumed them.
struct VMBinaryRules {
    const VMOperandTexts* texts;
    const uint8_t* slots;
    const char* execError;
};
[[gnu::cold]] uint8_t* VM_BinaryWithoutSlot(uint32_t word, uint8_t* sp, VMExecFrame* frame, const char* execError);
[[gnu::cold]] void VM_BinaryFailed(uint32_t word, uint8_t* sp, VMExecFrame* frame, const VMResult& result,
                                   const char* execError);

template <VMResult (*Operation)(const VMOperand& left, const VMOperand& right, uint32_t word, VMExecFrame* frame)>
inline uint8_t* VM_Binary(uint32_t word, uint8_t* sp, VMExecFrame* frame, const VMBinaryRules& rules) {
    const uint32_t rightType = VM_Type1(word);
    const uint32_t leftType = VM_Type2(word);
    const uint8_t* leftEntry = sp + VM_StackEntrySize(rightType);
    uint8_t* end = sp + VM_StackEntrySize(rightType) + VM_StackEntrySize(leftType);
    const VMOperand right = VM_ResolveOperand(rightType, sp, 0, *rules.texts, frame);
    const VMOperand left = VM_ResolveOperand(leftType, leftEntry, 1, *rules.texts, frame);
    const uint32_t slotKind = rules.slots[VM_TypeByte(word)];
    if (slotKind == SLOT_NONE) [[unlikely]]
        return VM_BinaryWithoutSlot(word, sp, frame, rules.execError);
    uint8_t* slot = end - VM_SlotWidth(slotKind);
    const VMResult result = Operation(left, right, word, frame);
    if (result.outcome != OUTCOME_DONE) [[unlikely]]
        VM_BinaryFailed(word, sp, frame, result, rules.execError);
    VM_WriteResult(slot, slotKind, result);
    // A variable result over a left operand of another type lies across the right operand's
    // bytes: it is a new value, flags 0. Over a variable left operand it is that value, changed.
    if (slotKind == SLOT_VARIABLE && leftType != VM_TYPE_VARIABLE) VM_Store<uint32_t>(slot + kEntryFlags, 0);
    return slot;
}
