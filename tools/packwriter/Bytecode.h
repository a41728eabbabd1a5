#pragma once
// The instruction encoding, in one place. Everything that builds or inspects instruction words
// goes through these accessors, so the bit layout is written down exactly once:
//
//   31      24 23   20 19   16 15                0
//  +----------+-------+-------+-------------------+
//  |  opcode  | type2 | type1 |  signed 16 field  |     (+ operand when opcode bit 0x40 is set)
//  +----------+-------+-------+-------------------+
//  branch form (opcode bit 0x20, no operand): low 23 bits = signed distance in words
//
// Variable reference operand (the word after a push/pop of a variable):
//   bit 31 no array index, bit 30 target + 100000, bit 29 target in the 16-bit field,
//   bit 28 clear the configurable attribute, bits 0-27 variable index (before linking: the
//   distance to the next reference of the same variable).

#include <cstdint>

#include "Files/Code/VM_Opcodes.h"

namespace packwriter {

// Opcode bytes and data types, from the interpreter's one table (VM_Opcodes.h).
enum class Op : uint8_t {
#define PACK_OPCODE(ident, byte, name, mnemonic, handler, form, effect, locals, operandClass) ident = byte,
    VM_OPCODES(PACK_OPCODE)
#undef PACK_OPCODE
};

enum class DataType : uint8_t {
#define PACK_DATA_TYPE(ident, code, suffix, operandBytes, entryBytes) ident = code,
    VM_DATA_TYPES(PACK_DATA_TYPE)
#undef PACK_DATA_TYPE
};

// Instance targets of variable access and with-statements.
enum class Target : int16_t {
    Self = -1,
    Other = -2,
    All = -3,
    Noone = -4,
    Global = -5,
    Builtin = -6,  // declared global
    Local = -7,
    LocalOrSelf = -8,
    Member = -9,
    Keyed = -10,
    ScopeChain = -11,
    Lexical = -12,
    ArgScope = -13,
    Unset = -14,
};

// Comparison kinds of "set", held in bits 8-11 of the word.
enum class CompareKind : uint8_t {
    Lt = 1, Le, Eq, Ne, Ge, Gt,
    JsLt, JsGt, JsLe, JsGe, JsIn, JsEq, JsNe, StrictEq, StrictNe,
};

namespace word {

constexpr uint32_t kOpcodeShift = 24;
constexpr uint32_t kType2Shift = 20;
constexpr uint32_t kType1Shift = 16;
constexpr uint32_t kFieldMask = 0xFFFF;
constexpr uint32_t kTypeMask = 0xF;
constexpr uint8_t kOperandBit = 0x40;   // in the opcode byte
constexpr uint8_t kBranchBit = 0x20;    // in the opcode byte
constexpr uint32_t kBranchMask = 0x7FFFFF;
constexpr int kBranchBits = 23;
constexpr uint32_t kPushEnvObjectBit = 1u << 23;
constexpr uint32_t kCompareShift = 8;   // comparison kind / semantics selector
constexpr uint32_t kSelectorMask = 0xF;

constexpr uint32_t Make(uint8_t opcode, uint8_t type1, uint8_t type2, uint16_t field) {
    return (uint32_t(opcode) << kOpcodeShift) | (uint32_t(type2 & kTypeMask) << kType2Shift) |
           (uint32_t(type1 & kTypeMask) << kType1Shift) | field;
}
constexpr uint32_t Make(Op op, uint8_t type1, uint8_t type2, uint16_t field) {
    return Make(uint8_t(op), type1, type2, field);
}
constexpr uint32_t MakeBranch(uint8_t opcode, int32_t distanceWords) {
    return (uint32_t(opcode) << kOpcodeShift) | (uint32_t(distanceWords) & kBranchMask);
}
constexpr uint8_t Opcode(uint32_t w) { return uint8_t(w >> kOpcodeShift); }
constexpr uint8_t Type1(uint32_t w) { return uint8_t((w >> kType1Shift) & kTypeMask); }
constexpr uint8_t Type2(uint32_t w) { return uint8_t((w >> kType2Shift) & kTypeMask); }
constexpr uint16_t Field(uint32_t w) { return uint16_t(w & kFieldMask); }
constexpr uint32_t WithOpcode(uint32_t w, uint8_t opcode) {
    return (w & ~(0xFFu << kOpcodeShift)) | (uint32_t(opcode) << kOpcodeShift);
}
constexpr bool HasOperand(uint8_t opcode) { return (opcode & kOperandBit) != 0; }
constexpr int32_t BranchDistance(uint32_t w) {
    return int32_t((w & kBranchMask) << (32 - kBranchBits)) >> (32 - kBranchBits);
}
constexpr bool BranchFits(int64_t distanceWords) {
    return distanceWords >= -(int64_t(1) << (kBranchBits - 1)) &&
           distanceWords < (int64_t(1) << (kBranchBits - 1));
}

}  // namespace word

// Operand size in the code while running (type 7 carries a 4-byte debugger string index).
constexpr int OperandSize(uint8_t type) {
    switch (type & 0xF) {
#define PACK_OPERAND_SIZE(ident, code, suffix, operandBytes, entryBytes) \
    case code: return operandBytes;
        VM_DATA_TYPES(PACK_OPERAND_SIZE)
#undef PACK_OPERAND_SIZE
        default: return 0;
    }
}
// Operand size as the package loader steps over old-format code: type 7 counts as 0 there.
constexpr int LoaderOperandSize(uint8_t type) {
    return (type & 0xF) == uint8_t(DataType::DEBUG_STRING) ? 0 : OperandSize(type);
}

namespace varref {

constexpr uint32_t kIndexMask = 0x0FFFFFFF;
constexpr uint32_t kFlagsMask = 0xF0000000;
constexpr uint32_t kNoConfigurable = 1u << 28;
constexpr uint32_t kTargetInField = 1u << 29;
constexpr uint32_t kInstanceId = 1u << 30;
constexpr uint32_t kNoArrayIndex = 1u << 31;
constexpr int32_t kUserBase = 100000;  // user variable index = slot + 100000
constexpr int32_t kInstanceIdBase = 100000;

}  // namespace varref

// Reference chains: how many low bits of a reference word hold the distance to the next one.
namespace chain {
constexpr int kOldVariableDistanceBits = 29;
constexpr int kNewVariableDistanceBits = 28;
constexpr int kFunctionDistanceBits = 32;
}  // namespace chain

// Function indices of "call.i".
namespace funcindex {
constexpr int32_t kScriptBase = 100000;
constexpr int32_t kScriptExecute = 499999;
constexpr int32_t kExtensionBase = 500000;
}  // namespace funcindex

// Old bytecode (format version below 15): the loader rewrites opcode o to
// kOldToNewLow[o & 0x1F] | (o & 0xE0); old 0x11..0x16 are the comparisons, which become "set"
// with the kind o - 0x10.
namespace oldformat {

constexpr uint8_t kOldToNewLow[32] = VM_OLD_TO_NEW_OPCODE_LOW;
constexpr uint8_t kOldCompareBase = VM_OLD_COMPARE_BASE;
constexpr int kOldCompareKinds = VM_OLD_COMPARE_KINDS;

// The old opcode byte that the loader turns into newOpcode, or -1 when no old opcode does.
// "set" is not handled here: its old opcode carries the comparison kind.
constexpr int NewToOld(uint8_t newOpcode) {
    const uint8_t low = newOpcode & 0x1F;
    if (low == uint8_t(Op::SET)) return -1;
    for (int i = 0; i < 32; ++i)
        if (kOldToNewLow[i] == low) return (newOpcode & 0xE0) | i;
    return -1;
}

}  // namespace oldformat

}  // namespace packwriter
