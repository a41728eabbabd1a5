// The instruction set and the data types, each written once. The interpreter (opcode enum, handler
// table, known opcodes, handler declarations, the verifier's stack effects and the push bound)
// and the package writer (its opcode and type enums, the assembler's mnemonics and operand
// forms, operand sizes) all expand these lists; nothing else spells an opcode byte or a type's
// size. The header holds macros only, so the writer can take it without the interpreter.
//
// VM_OPCODES(X) calls X(ident, byte, name, mnemonic, handler, form, effect, locals, operandClass)
// once per opcode byte:
//   ident     the enumerator (OP_ident in the interpreter, Op::ident in the writer)
//   byte      the opcode byte; byte & 0x1F is the handler index, shared by opcodes with one handler
//   name      the instruction's name ("push.i" names pushi, whose assembler spelling keeps the
//             type suffixes apart)
//   mnemonic  the assembler's spelling: mnemonic.type1.type2
//   handler   the handler of the index (Parts of the interpreter: VM_Push, VM_Pop, ...)
//   form      how the assembler reads the operands (and the field) of the instruction
//   effect    what the instruction does to the stack, for the verifier and the push bound
//   locals    Leaves: its handler never reads the frame's locals object (no variable operand, no
//             call), so code made of such instructions runs without one; Reads: it may
//   operandClass  a binary operator's result slot by its operands' declared types (VMSlotRules:
//             which pairs it takes and what it leaves for them); None for every other
//
// The two "call" bytes differ only in the operand bit: 0xD9 carries a function index (call.i),
// 0x99 calls the value on the stack.
#pragma once

// clang-format off
#define VM_OPCODES(X) \
    /*ident      byte   name       mnemonic    handler             form        effect        locals  operandClass  */ \
    X(POPV,      0x05,  "popv",    "popv",     Pop,                PopV,       Pop,          Reads,  None             ) /* value off the stack into a variable, target in the field */ \
    X(CONV,      0x07,  "conv",    "conv",     DoConv,             Binary,     Conv,         Leaves, None             ) /* type 1 entry to type 2 */ \
    X(MUL,       0x08,  "mul",     "mul",      DoMul,              Binary,     Binary,       Leaves, ArithmeticStrings) /* product; text repeated */ \
    X(DIV,       0x09,  "div",     "div",      DoDiv,              Binary,     Binary,       Leaves, Arithmetic       ) /* quotient */ \
    X(REM,       0x0A,  "rem",     "rem",      DoRem,              Binary,     Binary,       Leaves, Arithmetic       ) /* integer quotient (the language's div) */ \
    X(MOD,       0x0B,  "mod",     "mod",      DoMod,              Binary,     Binary,       Leaves, Arithmetic       ) /* remainder with the dividend's sign */ \
    X(ADD,       0x0C,  "add",     "add",      DoAdd,              Binary,     Binary,       Leaves, ArithmeticStrings) /* sum; texts joined */ \
    X(SUB,       0x0D,  "sub",     "sub",      DoSub,              Binary,     Binary,       Leaves, ArithmeticStrings) /* difference */ \
    X(AND,       0x0E,  "and",     "and",      DoAnd,              Binary,     Binary,       Leaves, AndOr            ) /* bitwise and */ \
    X(OR,        0x0F,  "or",      "or",       DoOr,               Binary,     Binary,       Leaves, AndOr            ) /* bitwise or */ \
    X(XOR,       0x10,  "xor",     "xor",      DoXor,              Binary,     Binary,       Leaves, Xor              ) /* bitwise exclusive or */ \
    X(NEG,       0x11,  "neg",     "neg",      DoNeg,              Unary,      Unary,        Leaves, None             ) /* negation in place */ \
    X(NOT,       0x12,  "not",     "not",      DoNot,              Unary,      Unary,        Leaves, None             ) /* logical or bitwise not in place */ \
    X(SHL,       0x13,  "shl",     "shl",      DoShl,              Binary,     Binary,       Leaves, Shift            ) /* shift left */ \
    X(SHR,       0x14,  "shr",     "shr",      DoShr,              Binary,     Binary,       Leaves, Shift            ) /* shift right */ \
    X(SET,       0x15,  "set",     "set",      DoSet,              Set,        Compare,      Leaves, None             ) /* comparison of the kind in bits 8-15 */ \
    X(POP,       0x45,  "pop",     "pop",      Pop,                Pop,        Pop,          Reads,  None             ) /* value off the stack into the referenced variable */ \
    X(PUSHV,     0x80,  "pushv",   "pushv",    Push,               PushV,      Push,         Reads,  None             ) /* variable of the field's target */ \
    X(PUSHI,     0x84,  "push.i",  "pushi",    VM_PushImmediate,   PushImm,    PushNarrow,   Leaves, None             ) /* the field as an int32 entry */ \
    X(DUP,       0x86,  "dup",     "dup",      DoDup,              Dup,        Dup,          Leaves, None             ) /* copies of the top entries; swap form */ \
    X(CALLV,     0x99,  "call",    "call",     DoCall,             Call,       Call,         Reads,  None             ) /* the value on the stack called */ \
    X(RET,       0x9C,  "ret",     "ret",      DoRet,              Unary,      Ret,          Leaves, None             ) /* returns the top entry */ \
    X(EXIT,      0x9D,  "exit",    "exit",     DoExit,             Unary,      Exit,         Leaves, None             ) /* returns nothing */ \
    X(POPZ,      0x9E,  "popz",    "popz",     DoPopNull,          Unary,      Discard,      Leaves, None             ) /* drops the top entry */ \
    X(B,         0xB6,  "b",       "b",        DoBranch,           Branch,     Jump,         Leaves, None             ) /* jump */ \
    X(BT,        0xB7,  "bt",      "bt",       DoBranchTrue,       Branch,     JumpIf,       Leaves, None             ) /* jump when the bool on top is true */ \
    X(BF,        0xB8,  "bf",      "bf",       DoBranchFalse,      Branch,     JumpIf,       Leaves, None             ) /* jump when the bool on top is false */ \
    X(PUSHENV,   0xBA,  "pushenv", "pushenv",  DoPushEnv,          PushEnv,    With,         Leaves, None             ) /* opens a with-statement */ \
    X(POPENV,    0xBB,  "popenv",  "popenv",   DoPopEnv,           PopEnv,     With,         Leaves, None             ) /* next instance of a with-statement, or its end */ \
    X(PUSH,      0xC0,  "push",    "push",     Push,               Push,       Push,         Reads,  None             ) /* constant of type 1, or a variable */ \
    X(PUSHLOC,   0xC1,  "push.l",  "pushloc",  VM_PushLocal,       PushShort,  PushVariable, Reads,  None             ) /* local variable */ \
    X(PUSHGLB,   0xC2,  "push.g",  "pushglb",  VM_PushGlobal,      PushShort,  PushVariable, Reads,  None             ) /* global variable */ \
    X(PUSHBLTN,  0xC3,  "push.b",  "pushbltn", DoPushBuiltin,      PushShort,  PushVariable, Reads,  None             ) /* built-in variable */ \
    X(CALL,      0xD9,  "call",    "call",     DoCall,             Call,       Call,         Reads,  None             ) /* function of the operand's index */ \
    X(BREAK,     0xFF,  "break",   "break",    DoPopNull,          Break,      None,         Reads,  None             ) /* debugger break, index check */
// clang-format on

// VM_DATA_TYPES(X) calls X(ident, code, suffix, operandBytes, entryBytes) once per type in use:
//   code          the 4-bit code in type 1 and type 2
//   suffix        the type's short name after a mnemonic (add.i.v)
//   operandBytes  what follows the word in the code when the opcode has an operand
//   entryBytes    the width of the type's entry on the value stack (a string entry is a pointer)
// Codes 8 to 14 are no type: no operand, no entry. The package loader steps over a type-7
// operand as 0 bytes (VM_TypeSize); running code steps over 4.
// clang-format off
#define VM_DATA_TYPES(X) \
    /*ident      byte   name       mnemonic    handler             form        effect        locals  operandClass  */ \
    X(DOUBLE,          0,    "d",    8,            8)                  \
    X(FLOAT,           1,    "f",    4,            4)                  \
    X(INT32,           2,    "i",    4,            4)                  \
    X(INT64,           3,    "l",    8,            8)                  \
    X(BOOL,            4,    "b",    4,            4)                  \
    X(VARIABLE,        5,    "v",    4,            16)                 \
    X(STRING,          6,    "s",    4,            sizeof(void*))      \
    X(DEBUG_STRING,    7,    "ds",   4,            0)                  \
    X(SHORT,           15,   "e",    0,            0)
// clang-format on

// Old bytecode (format version below 15) numbers its opcodes differently: the package loader
// rewrites opcode o to VM_OLD_TO_NEW_OPCODE_LOW[o & 0x1F] | (o & 0xE0). Old 0x11 to 0x16 are the
// six comparisons, which become "set" with the kind o - VM_OLD_COMPARE_BASE in bits 8-15.
// clang-format off
#define VM_OLD_TO_NEW_OPCODE_LOW                                                                    \
    {0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, \
     0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F}
// clang-format on
#define VM_OLD_COMPARE_BASE 0x10
#define VM_OLD_COMPARE_KINDS 6
