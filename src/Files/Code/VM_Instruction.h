// The instruction word. Every piece of the interpreter reads instruction fields through these
// accessors; nothing else shifts or masks a word.
//
//   31      24 23  20 19  16 15                0
//  +----------+------+------+-------------------+
//  |  opcode  |type 2|type 1|   16-bit field    |   + operand (type 1's size) when opcode & 0x40
//  +----------+------+------+-------------------+
//
//  opcode & 0x1F   handler index
//  opcode & 0x40   an operand follows the word
//  opcode & 0x20   (no operand) branch form: bits 0-22 are a signed distance in words from the
//                  branch itself
//  16-bit field    argument count (call), instance target (push/pop of a variable), comparison
//                  kind (set, in bits 8-15), dup counts, a 16-bit constant (type 15), break
//                  sub-operation; bits 8-11 also select the semantics of arithmetic and conv
#pragma once
#include <cstdint>

#include "Files/Code/VM_Opcodes.h"

// Data types of type 1 and type 2 (VM_DATA_TYPES), and the one code only a reader names.
enum VMType : uint32_t {
#define VM_TYPE_ENUMERATOR(ident, code, suffix, operandBytes, entryBytes) VM_TYPE_##ident = code,
    VM_DATA_TYPES(VM_TYPE_ENUMERATOR)
#undef VM_TYPE_ENUMERATOR
    VM_TYPE_UNDEFINED = 9,  // read by VM_ReadStackEntry only
};

// Opcode bytes as they stand in the code (VM_OPCODES).
enum VMOpcode : uint32_t {
#define VM_OPCODE_ENUMERATOR(ident, byte, name, mnemonic, handler, form, effect, locals, operandClass) OP_##ident = byte,
    VM_OPCODES(VM_OPCODE_ENUMERATOR)
#undef VM_OPCODE_ENUMERATOR
};

constexpr uint32_t kOpcodeHasOperand = 0x40;
constexpr uint32_t kOpcodeBranchForm = 0x20;

inline uint32_t VM_Opcode(uint32_t word) { return word >> 24; }
inline uint32_t VM_HandlerIndex(uint32_t word) { return (word >> 24) & 0x1F; }
inline bool VM_HasOperand(uint32_t word) { return (word >> 24) & kOpcodeHasOperand; }
inline uint32_t VM_Type1(uint32_t word) { return (word >> 16) & 0xF; }
inline uint32_t VM_Type2(uint32_t word) { return (word >> 20) & 0xF; }
// Both types as one byte (type 2 in the high nibble), as conv and ret compare them.
inline uint32_t VM_TypeByte(uint32_t word) { return (word >> 16) & 0xFF; }
inline int32_t VM_Field16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
// The word with another opcode byte, and set's word with another comparison kind (bits 8-15).
inline uint32_t VM_WithOpcode(uint32_t word, uint32_t opcode) { return (word & 0x00FFFFFFu) | ((opcode & 0xFF) << 24); }
inline uint32_t VM_WithCompareKind(uint32_t word, uint32_t kind) { return (word & ~0xFF00u) | ((kind & 0xFF) << 8); }
// Bits 8-11: the semantics selector of arithmetic and conv; bits 8-15: the comparison kind.
inline uint32_t VM_Selector(uint32_t word) { return (word >> 8) & 0xF; }
inline uint32_t VM_CompareKind(uint32_t word) { return (word >> 8) & 0xFF; }
// What an instruction does to the stack (the effect column of VM_OPCODES): the verifier follows
// it and the push bound counts it. Unknown marks the bytes no instruction has.
enum class VMStackEffect : uint8_t {
    Unknown, None, Push, PushNarrow, PushVariable, Pop, Discard, Dup, Conv, Unary, Binary, Compare, Jump,
    JumpIf, Call, Ret, Exit, With,
};
struct VMOpcodeEffects {
    VMStackEffect of[256];
};
constexpr VMOpcodeEffects VM_MakeOpcodeEffects() {
    VMOpcodeEffects effects{};
#define VM_OPCODE_EFFECT(ident, byte, name, mnemonic, handler, form, effect, locals, operandClass) \
    effects.of[byte] = VMStackEffect::effect;
    VM_OPCODES(VM_OPCODE_EFFECT)
#undef VM_OPCODE_EFFECT
    return effects;
}
inline constexpr VMOpcodeEffects kVMOpcodeEffects = VM_MakeOpcodeEffects();
inline VMStackEffect VM_StackEffect(uint32_t opcode) { return kVMOpcodeEffects.of[opcode & 0xFF]; }
inline bool VM_IsKnownOpcode(uint32_t opcode) { return VM_StackEffect(opcode) != VMStackEffect::Unknown; }

// The branch distance in bytes from the branch instruction itself.
inline int32_t VM_BranchDistance(uint32_t word) {
    int32_t words = static_cast<int32_t>(word << 9) >> 9;  // sign-extend 23 bits
    return words * 4;
}

// Sizes by data type, from VM_DATA_TYPES; every other code (8 to 14) has none.
struct VMTypeSizes {
    uint8_t operand[16];
    uint8_t entry[16];
};
constexpr VMTypeSizes VM_MakeTypeSizes() {
    VMTypeSizes sizes{};
#define VM_TYPE_SIZES(ident, code, suffix, operandBytes, entryBytes) \
    sizes.operand[code] = operandBytes;                               \
    sizes.entry[code] = entryBytes;
    VM_DATA_TYPES(VM_TYPE_SIZES)
#undef VM_TYPE_SIZES
    return sizes;
}
inline constexpr VMTypeSizes kVMTypeSizes = VM_MakeTypeSizes();

// Operand bytes that follow a word with kOpcodeHasOperand, by type 1 (the execution table).
inline int32_t VM_OperandSize(uint32_t type) { return kVMTypeSizes.operand[type & 0xF]; }
// Operand bytes as the package loader steps over them: a debugger string counts 0 there.
inline int32_t VM_TypeSize(uint32_t type) { return (type & 0xF) == VM_TYPE_DEBUG_STRING ? 0 : VM_OperandSize(type); }
// Width of a stack entry by declared type (a string entry is a pointer).
inline uint32_t VM_StackEntrySize(uint32_t type) { return kVMTypeSizes.entry[type & 0xF]; }
// Length of the instruction whose word this is.
inline int32_t VM_InstructionLength(uint32_t word) {
    return 4 + (VM_HasOperand(word) ? VM_OperandSize(VM_Type1(word)) : 0);
}

// The instructions whose operand the package links: a call by index names a function, the
// variable forms of push and pop (and pushloc, pushglb, pushbltn) name a variable. An operand the
// package never linked is a chain link, not an index.
inline bool VM_CallsByIndex(uint32_t word) {
    const uint32_t op = VM_Opcode(word);
    return (op == OP_CALL || op == OP_CALLV) && VM_Type1(word) == VM_TYPE_INT32;
}
inline bool VM_NamesVariable(uint32_t word) {
    const uint32_t op = VM_Opcode(word), type1 = VM_Type1(word);
    return op == OP_PUSHLOC || op == OP_PUSHGLB || op == OP_PUSHBLTN || (op == OP_PUSH && type1 == VM_TYPE_VARIABLE) ||
           (op == OP_POP && type1 != VM_TYPE_SHORT);
}

// Variable reference words (the operand of push/pop of a variable).
//   bit 31 clear: an int32 array-index entry is the topmost part of the reference on the stack
//                 (the stored value lies above it only in pop's int32 form, below it otherwise)
//   bit 30 set:   the target entry is an instance id (target + 100000)
//   bit 29 clear: an instance-target entry lies on the stack
//   bit 28 set:   (pop only) the stored property loses its configurable flag
//   bits 0-27:    the variable index (below 100000 built-in, from 100000 user slot + 100000)
inline bool VM_RefHasNoIndex(uint32_t ref) { return ref & 0x80000000u; }
inline bool VM_RefTargetIsInstanceId(uint32_t ref) { return ref & 0x40000000u; }
inline bool VM_RefHasNoTarget(uint32_t ref) { return ref & 0x20000000u; }
inline bool VM_RefClearsConfigurable(uint32_t ref) { return ref & 0x10000000u; }
inline int32_t VM_RefVariable(uint32_t ref) { return static_cast<int32_t>(ref & 0x0FFFFFFF); }

// The argument scope target (-13) packs two numbers into the variable index: the scopes to go
// out (bits 8-15) and the argument (bits 0-7).
inline int32_t VM_ArgScopeLevels(int32_t index) { return (index >> 8) & 0xFF; }
inline int32_t VM_ArgScopeArgument(int32_t index) { return index & 0xFF; }

// dup's field. Plain: the top count + 1 entries are copied (bits 0-14). Deep (bit 15): the one
// entry count + 1 entries down is copied. Swap (bit 15 clear, bits 8-14 not 0): the upper entries
// (bits 4-7) move below the lower ones (bits 0-3).
constexpr uint32_t kDupDeepBit = 0x8000;
inline bool VM_DupIsDeep(uint32_t word) { return (word & kDupDeepBit) != 0; }
inline uint32_t VM_DupSwapBits(uint32_t word) { return (word >> 8) & 0x7F; }
inline bool VM_DupIsSwap(uint32_t word) { return !VM_DupIsDeep(word) && VM_DupSwapBits(word) != 0; }
inline int32_t VM_DupCount(uint32_t word) { return static_cast<int32_t>(word & 0x7FFF); }
inline int32_t VM_DupUpper(uint32_t word) { return static_cast<int32_t>((word >> 4) & 0xF); }
inline int32_t VM_DupLower(uint32_t word) { return static_cast<int32_t>(word & 0xF); }

// pop's swap form (type 1 = 15): the top entry moves under the signed depth (bits 0-7, in words),
// then the stack pointer moves by the signed step (bits 8-15, in words).
inline int32_t VM_PopSwapDepth(uint32_t word) { return 4 * static_cast<int8_t>(word & 0xFF); }
inline int32_t VM_PopSwapStep(uint32_t word) { return 4 * static_cast<int8_t>((word >> 8) & 0xFF); }

// pushenv's object form: bit 23 says the target is an object value on the stack.
constexpr uint32_t kPushEnvObjectBit = 1u << 23;
inline bool VM_PushEnvTakesObject(uint32_t word) { return (word & kPushEnvObjectBit) != 0; }

// The argument count of a call: the 16-bit field read unsigned.
inline int32_t VM_ArgumentCount(uint32_t word) { return static_cast<int32_t>(word & 0xFFFF); }

// The break instruction's sub-operation (the signed 16-bit field) and the two words the debugger
// writes: a breakpoint, and the stop that stepping puts in place of the next instruction.
enum : int32_t { VM_BREAK_BREAKPOINT = 0, VM_BREAK_CHECK_INDEX = -1 };
// The whole field selects: 0 pauses, -1 checks an index, every other value does nothing. Read
// from the low byte up, the debugger's own breakpoint word (field 0, type byte 0xFF) would stand
// for 255, and a field of 1..255 or -256..-2 for a pause or a check the code never asked for.
inline int32_t VM_BreakSubOperation(uint32_t word) { return VM_Field16(word); }
constexpr uint32_t kBreakpointWord = 0xFFFF0000u;
constexpr uint32_t kStepStopWord = 0xFF0F0000u;

// The popenv that leaves a with-statement early carries this type byte; its low bits are no
// branch distance.
constexpr uint32_t kPopEnvLeaveTypes = 0xF0;

// Instructions whose low 23 bits are a branch distance: the jumps, pushenv, and popenv except its
// leaving form.
inline bool VM_IsJump(uint32_t word) {
    const VMStackEffect effect = VM_StackEffect(VM_Opcode(word));
    return effect == VMStackEffect::Jump || effect == VMStackEffect::JumpIf;
}
inline bool VM_IsBranchForm(uint32_t word) {
    if (VM_IsJump(word) || VM_Opcode(word) == OP_PUSHENV) return true;
    return VM_Opcode(word) == OP_POPENV && VM_TypeByte(word) != kPopEnvLeaveTypes;
}
