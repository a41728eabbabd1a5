#pragma once
// Turns readable bytecode text into instruction words.
//
// One instruction per line; ";" (anywhere outside a string) or "#" (at the start of a token)
// begins a comment; "name:" at the start of a line defines a label. A mnemonic carries its data
// types as suffixes, type 1 first: .d double, .f float, .i int32, .l int64, .b bool,
// .v variable, .s string, .ds debugger string, .e 16-bit immediate, .8 ... .14 raw type codes.
//
//   add.i.v  sub mul div rem mod and or xor shl shr conv   [field]     two types
//   neg.v  not.b  ret.v  exit.i  popz.v                    [field]     one type
//   set.v.v KIND        KIND: lt le eq ne ge gt jslt jsgt jsle jsge in jseq jsne seq sne, or 1..15
//   dup.v [N] | dup.v deep D | dup.v swap UPPER LOWER
//   b LABEL   bt LABEL   bf LABEL    (or a signed word distance instead of a label)
//   pushenv [object] LABEL     popenv LABEL     popenv leave
//   call.i NAME ARGC     (NAME is linked through the function chain; a number is used as is)
//   call.v ARGC          (callee on the stack; no operand)
//   push.d 1.5  push.f 2  push.i 5  push.l 5  push.b true  push.s "text"  push.ds 3  push.e -1
//   push.v REF           pushloc.v NAME  pushglb.v NAME  pushbltn.v NAME    pushi.e N
//   (push.d, push.f, push.i, push.l, push.e and pushi.e also take a constant's name: findConstant)
//   pushv.v TARGET       pop.v.i REF  pop.i.v REF  pop.e.v N (swap form)    popv.v.v TARGET
//   break.e SUB [OPERAND]      SUB: breakpoint (0), chkindex (-1) or a number
//   .word W...   raw words      .pos N / .line N   debug line-table entry at this code offset
//
// REF is TARGET.NAME, optionally followed by "[]" (an array index comes from the stack) and by
// the token "noconfig" (bit 28). TARGET: self other all noone global builtin local localself
// member keyed scope lexical argscope unset, a number (object index or raw target), "+N"
// (instance id 100000 + N) or "stack" (the target comes from the stack). A NAME that is a
// number is written as the variable index itself and not linked.
//
// In the old format (packages below format version 15) the assembler writes the opcodes that
// the loader renumbers into the new ones; instructions that have no old opcode are errors.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace packwriter {

// Which table a variable reference names: decides the variable record that links it.
enum class VarSpace { Instance, Global, Local, Builtin };

struct AsmVarRef {
    uint32_t offset = 0;  // byte offset of the instruction word; the operand follows it
    std::string name;
    VarSpace space = VarSpace::Instance;
    bool builtinTarget = false;  // written as builtin.NAME: the name must be declared a built-in
    int line = 0;
    bool byName = false;  // member.NAME or keyed.NAME: object mode finds the name on the object, built-ins too
};
struct AsmFuncRef {
    uint32_t offset = 0;
    std::string name;
    int line = 0;
};
// A ".pos"/".line" directive: a line-table entry at a code offset.
struct AsmSourcePos {
    uint32_t offset = 0;
    bool isLine = false;  // value is a 1-based line of the source rather than a byte position
    int32_t value = 0;
    int line = 0;
};

// An instruction (or a .word directive) as written: where its words begin, its line and its text.
struct AsmInstruction {
    uint32_t offset = 0;
    int line = 0;
    std::string text;
};

struct AsmLabelUse {
    int line = 0;
    std::string label;
};

struct AssembledCode {
    std::vector<uint8_t> bytes;
    std::vector<AsmInstruction> instructions;  // in code order
    std::vector<AsmVarRef> vars;
    std::vector<AsmFuncRef> funcs;
    std::map<std::string, uint32_t> labels;  // byte offsets
    std::vector<AsmSourcePos> positions;
    // Lines that assemble but that the runner refuses as damaged code when they run: a pushenv
    // whose target the instruction just before it left as a variable-typed entry.
    std::vector<int> pushEnvOfVariable;
    // Lines of pushenvs whose label is not on a popenv: with no instance to visit, the runner jumps
    // to the label expecting the popenv that ends the block there, and otherwise leaves the
    // with-block on the stack.
    std::vector<AsmLabelUse> pushEnvOffPopEnv;
    std::vector<uint32_t> Words() const;
    // The instruction whose words hold a byte offset; null before the first.
    const AsmInstruction* InstructionAt(uint32_t offset) const;
};

struct AsmError {
    int line = 0;
    std::string message;
};

struct AssembleOptions {
    bool oldFormat = false;
    int firstLine = 1;  // line number of the text's first line, for messages
    // Index of a string constant in the package's string table. Without one, strings are
    // numbered in order of first use in this text.
    std::function<uint32_t(const std::string&)> internString;
    // The value of a number constant named where a push takes a number; false for any other name,
    // with *nearest the known name a slip of the keyboard may have meant ("" when none is near).
    // Without one, those operands are numbers only.
    std::function<bool(const std::string& name, double* value, std::string* nearest)> findConstant;
};

bool Assemble(const std::string& text, const AssembleOptions& options, AssembledCode* out, AsmError* error);

// Helpers shared with the package text reader.
bool ParseInteger(const std::string& token, int64_t* out);
// A constant's number as messages and corvane-pack --constants show it: a whole number (below
// 2^53) without a point, any other in full precision.
std::string ConstantText(double value);
// Splits a line into tokens: whitespace separated, "quoted strings" (with \n \t \r \0 \\ \" \xHH
// escapes) as one token with their quotes removed (quoted[i] tells which); comments dropped.
bool Tokenize(const std::string& line, std::vector<std::string>* tokens, std::vector<bool>* quoted,
              std::string* error);

}  // namespace packwriter
