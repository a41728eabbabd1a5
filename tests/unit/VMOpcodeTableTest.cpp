// The one instruction table: a few rows pinned to the instruction set as it is specified (opcode
// byte, name, handler index and handler; type code, suffix, operand and entry bytes), and the
// interpreter and the package writer reading the same rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Code/VM.h"
#include "packwriter/Assembler.h"
#include "packwriter/Bytecode.h"

namespace {

struct OpcodeRow {
    uint32_t byte;
    const char* name;
    uint32_t handlerIndex;
    VMInstructionHandler handler;
};

// From the specified table of opcodes and handler indices.
constexpr OpcodeRow kPinnedOpcodes[] = {
    {0x05, "popv", 5, Pop},          {0x07, "conv", 7, DoConv},          {0x0B, "mod", 11, DoMod},
    {0x15, "set", 21, DoSet},        {0x45, "pop", 5, Pop},              {0x80, "pushv", 0, Push},
    {0x84, "push.i", 4, VM_PushImmediate}, {0x99, "call", 25, DoCall},   {0x9E, "popz", 30, DoPopNull},
    {0xB8, "bf", 24, DoBranchFalse}, {0xBB, "popenv", 27, DoPopEnv},     {0xC1, "push.l", 1, VM_PushLocal},
    {0xC3, "push.b", 3, DoPushBuiltin}, {0xD9, "call", 25, DoCall},      {0xFF, "break", 31, DoPopNull},
};

struct TableRow {
    uint32_t byte;
    const char* name;
    const char* mnemonic;
    VMInstructionHandler handler;
};
constexpr TableRow kTable[] = {
#define TABLE_ROW(ident, byte, name, mnemonic, handler, form, effect, locals, operandClass) {byte, name, mnemonic, handler},
    VM_OPCODES(TABLE_ROW)
#undef TABLE_ROW
};

TEST(VMOpcodeTable, PinnedRowsMatchTheInstructionSet) {
    for (const OpcodeRow& pin : kPinnedOpcodes) {
        SCOPED_TRACE(pin.name);
        const TableRow* row = nullptr;
        for (const TableRow& r : kTable)
            if (r.byte == pin.byte) row = &r;
        ASSERT_NE(row, nullptr) << "no row for opcode " << pin.byte;
        EXPECT_STREQ(row->name, pin.name);
        EXPECT_EQ(pin.byte & 0x1F, pin.handlerIndex);
        EXPECT_EQ(row->handler, pin.handler);
        EXPECT_EQ(VM_HandlerTable[pin.handlerIndex], pin.handler);
        EXPECT_TRUE(VM_IsKnownOpcode(pin.byte));
    }
    // Rows that share a handler index share its handler.
    for (const TableRow& r : kTable) EXPECT_EQ(VM_HandlerTable[r.byte & 0x1F], r.handler) << r.name;
    // Every handler index has its handler; bytes of no row are unknown.
    for (uint32_t index = 0; index < 32; ++index) EXPECT_NE(VM_HandlerTable[index], nullptr) << index;
    for (uint32_t byte : {0x00u, 0x06u, 0x16u, 0x44u, 0x81u, 0xBCu, 0xFEu}) EXPECT_FALSE(VM_IsKnownOpcode(byte)) << byte;
}

TEST(VMOpcodeTable, PinnedTypesMatchTheDataTypes) {
    struct Case {
        uint32_t code;
        const char* suffix;
        int32_t operandBytes;
        uint32_t entryBytes;
        int32_t loaderBytes;
    };
    const Case cases[] = {
        {0, "d", 8, 8, 8},  {1, "f", 4, 4, 4},  {2, "i", 4, 4, 4},  {3, "l", 8, 8, 8},
        {4, "b", 4, 4, 4},  {5, "v", 4, 16, 4}, {6, "s", 4, sizeof(void*), 4}, {7, "ds", 4, 0, 0},
        {15, "e", 0, 0, 0}, {8, nullptr, 0, 0, 0}, {14, nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(VM_OperandSize(c.code), c.operandBytes);
        EXPECT_EQ(VM_StackEntrySize(c.code), c.entryBytes);
        EXPECT_EQ(VM_TypeSize(c.code), c.loaderBytes);
        EXPECT_EQ(packwriter::OperandSize(uint8_t(c.code)), c.operandBytes);
        const char* suffix = nullptr;
#define TYPE_SUFFIX(ident, typeCode, text, operandBytes, entryBytes) \
    if (typeCode == c.code) suffix = text;
        VM_DATA_TYPES(TYPE_SUFFIX)
#undef TYPE_SUFFIX
        if (c.suffix == nullptr) EXPECT_EQ(suffix, nullptr);
        else EXPECT_STREQ(suffix, c.suffix);
    }
}

// The writer spells each mnemonic into the byte the interpreter knows by the same row; the two
// call bytes differ by the operand bit alone.
TEST(VMOpcodeTable, TheWriterAssemblesTheInterpretersBytes) {
    struct Case {
        const char* line;
        uint32_t byte;
    };
    const Case cases[] = {
        {"call.i 0 1", OP_CALL},  {"call.v 2", OP_CALLV},    {"pushi.e 3", OP_PUSHI},    {"pushloc.v 100000", OP_PUSHLOC},
        {"popz.v", OP_POPZ},      {"mod.i.v", OP_MOD},       {"set.v.v lt", OP_SET},     {"break.e chkindex", OP_BREAK},
        {"pop.v.v self.x", OP_POP}, {"popv.v.v -1", OP_POPV}, {"pushbltn.v 0", OP_PUSHBLTN}, {"exit.i", OP_EXIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        packwriter::AssembledCode out;
        packwriter::AsmError error;
        ASSERT_TRUE(packwriter::Assemble(std::string(c.line) + "\n", {}, &out, &error)) << error.message;
        const std::vector<uint32_t> words = out.Words();
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(VM_Opcode(words[0]), c.byte);
        EXPECT_EQ(VM_HasOperand(words[0]), (c.byte & kOpcodeHasOperand) != 0);
    }
    EXPECT_EQ(uint8_t(packwriter::Op::CALL), OP_CALL);
    EXPECT_EQ(uint8_t(packwriter::Op::CALLV), OP_CALLV);
    EXPECT_EQ(OP_CALL & kOpcodeHasOperand, kOpcodeHasOperand) << "the call with a function index carries it";
}

}  // namespace
