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

// Data types of type 1 and type 2.
enum VMType : uint32_t {
    VM_TYPE_DOUBLE = 0,
    VM_TYPE_FLOAT = 1,
    VM_TYPE_INT32 = 2,
    VM_TYPE_INT64 = 3,
    VM_TYPE_BOOL = 4,
    VM_TYPE_VARIABLE = 5,
    VM_TYPE_STRING = 6,
    VM_TYPE_DEBUG_STRING = 7,
    VM_TYPE_UNDEFINED = 9,  // read by VM_ReadStackEntry only
    VM_TYPE_SHORT = 15,     // a 16-bit constant in the word itself
};

// Opcode bytes as they stand in the code.
enum VMOpcode : uint32_t {
    OP_POPV = 0x05, OP_CONV = 0x07, OP_MUL = 0x08, OP_DIV = 0x09, OP_REM = 0x0A, OP_MOD = 0x0B,
    OP_ADD = 0x0C, OP_SUB = 0x0D, OP_AND = 0x0E, OP_OR = 0x0F, OP_XOR = 0x10, OP_NEG = 0x11,
    OP_NOT = 0x12, OP_SHL = 0x13, OP_SHR = 0x14, OP_SET = 0x15, OP_POP = 0x45, OP_PUSHV = 0x80,
    OP_PUSHI = 0x84, OP_DUP = 0x86, OP_CALL = 0x99, OP_RET = 0x9C, OP_EXIT = 0x9D, OP_POPZ = 0x9E,
    OP_B = 0xB6, OP_BT = 0xB7, OP_BF = 0xB8, OP_PUSHENV = 0xBA, OP_POPENV = 0xBB, OP_PUSH = 0xC0,
    OP_PUSHLOC = 0xC1, OP_PUSHGLB = 0xC2, OP_PUSHBLTN = 0xC3, OP_CALLV = 0xD9, OP_BREAK = 0xFF,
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
// Bits 8-11: the semantics selector of arithmetic and conv; bits 8-15: the comparison kind.
inline uint32_t VM_Selector(uint32_t word) { return (word >> 8) & 0xF; }
inline uint32_t VM_CompareKind(uint32_t word) { return (word >> 8) & 0xFF; }
// The branch distance in bytes from the branch instruction itself.
inline int32_t VM_BranchDistance(uint32_t word) {
    int32_t words = static_cast<int32_t>(word << 9) >> 9;  // sign-extend 23 bits
    return words * 4;
}

// Operand bytes that follow a word with kOpcodeHasOperand, by type 1 (the execution table).
inline int32_t VM_OperandSize(uint32_t type) {
    static constexpr int32_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    return kSizes[type & 0xF];
}
// Length of the instruction whose word this is.
inline int32_t VM_InstructionLength(uint32_t word) {
    return 4 + (VM_HasOperand(word) ? VM_OperandSize(VM_Type1(word)) : 0);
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

// The argument count of a call: the 16-bit field read unsigned.
inline int32_t VM_ArgumentCount(uint32_t word) { return static_cast<int32_t>(word & 0xFFFF); }

// The break instruction's sub-operation (the signed 16-bit field) and the two words the debugger
// writes: a breakpoint, and the stop that stepping puts in place of the next instruction.
enum : int32_t { VM_BREAK_BREAKPOINT = 0, VM_BREAK_CHECK_INDEX = -1 };
constexpr uint32_t kBreakpointWord = 0xFFFF0000u;
constexpr uint32_t kStepStopWord = 0xFF0F0000u;

// The popenv that leaves a with-statement early carries this type byte; its low bits are no
// branch distance.
constexpr uint32_t kPopEnvLeaveTypes = 0xF0;
