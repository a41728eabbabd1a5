// Predecoding: a blob's words become an array of handlers (with specialised handlers for the
// commonest instructions) and a map from byte offsets to instruction numbers, so the fast loop
// never decodes an opcode.
//
// Predecoding also checks the words once, and a blob that fails is never run. What is checked:
//   - every instruction word and its operand lie inside the code;
//   - the opcode is one of the instruction set's;
//   - every branch (b, bt, bf, and pushenv/popenv except popenv's leaving form) lands on an
//     instruction of the blob or exactly at its end;
//   - call.i carries its operand and a built-in index names an entry of the function table;
//   - push.s names an entry of the package's string table whose text lies inside the package;
//   - a local variable (push.l, or a push or pop whose target is the local scope) has a user
//     index, so its slot is never negative;
//   - no instruction reads a stack entry whose type is certain and differs from the one it names,
//     or pops below an empty stack (VM_Verify.h: only what can be proved wrong is refused).
// Stack balance beyond that is not checked (it depends on values at run time); the handlers guard
// their reads.
#include <array>
#include <cstring>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Break.h"
#include "Files/Code/VM_Record.h"
#include "Files/Code/VM_Verify.h"
#include "Files/Runner/Package.h"
#include "Platform/MemoryManager.h"

namespace {

// The handler of each index, from the handler column; opcodes that share an index share it (a
// test holds every row to its index's entry).
constexpr std::array<VMInstructionHandler, 32> MakeHandlerTable() {
    std::array<VMInstructionHandler, 32> table{};
#define VM_HANDLER_ROW(ident, byte, name, mnemonic, handler, form, effect, locals, operandClass) table[(byte) & 0x1F] = handler;
    VM_OPCODES(VM_HANDLER_ROW)
#undef VM_HANDLER_ROW
    return table;
}

}  // namespace

constinit const std::array<VMInstructionHandler, 32> VM_HandlerTable = MakeHandlerTable();

namespace {

constexpr const char kBlobSource[] = "Files\\Code\\VMBuffer";
constexpr int32_t kLocalTarget = -7;
constexpr int32_t kVariableEntryBytes = 16;
// What a pushenv may lay on the stack at once (the with-block's words and instance pointers).
constexpr int32_t kWithBlockBytes = 64;

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The word at an offset as the program wrote it: a breakpoint word stands for the word it replaced.
uint32_t ProgramWord(const VMBuffer* blob, int32_t offset) {
    const uint32_t word = ReadU32(blob->words + offset);
    if (VM_Opcode(word) != OP_BREAK) return word;
    uint32_t saved;
    return VM_BreakpointSavedWord(blob->words + offset, &saved) ? saved : word;
}

// Bytes an instruction may push at most.
int32_t PushBytes(uint32_t word) {
    switch (VM_StackEffect(VM_Opcode(word))) {
        case VMStackEffect::Dup: {
            if (VM_DupIsSwap(word)) return 0;  // reorders only
            const int32_t width = VM_TypeByte(word) <= VM_TYPE_STRING ? VM_StackEntrySize(VM_TypeByte(word)) : 0;
            const int32_t count = VM_DupIsDeep(word) ? 1 : VM_DupCount(word) + 1;
            return width * count;
        }
        case VMStackEffect::With: return kWithBlockBytes;
        default: return kVariableEntryBytes;
    }
}

bool IsLocalReference(uint32_t word, uint32_t ref) {
    const uint32_t op = VM_Opcode(word);
    if (op == OP_PUSHLOC) return true;
    if (op != OP_PUSH && op != OP_POP) return false;
    return VM_RefHasNoTarget(ref) && VM_Field16(word) == kLocalTarget;
}

bool StringInPackage(uint32_t index) {
    if (index >= g_PackageLists.stringCount || g_PackageLists.stringOffsets == nullptr) return false;
    const uint32_t at = ReadU32(g_PackageLists.stringOffsets + uint64_t(index) * 4);
    if (!Package_Contains(at, 4)) return false;
    return Package_Contains(uint64_t(at) + 4, uint64_t(ReadU32(g_Package.data + at)) + 1);
}

// The static checks of one instruction whose word and operand lie inside the code; null when sound.
const char* CheckOperands(uint32_t word, const uint8_t* operand) {
    const uint32_t op = VM_Opcode(word);
    const uint32_t type1 = VM_Type1(word);
    if (VM_CallsByIndex(word)) {
        if (!VM_HasOperand(word)) return "call without its function index";
        const int32_t f = static_cast<int32_t>(ReadU32(operand));
        if (f < kFunctionScriptBase && (f < 0 || f >= Code_FunctionCount())) return "call of an unknown built-in";
        return nullptr;
    }
    if (!VM_HasOperand(word)) return nullptr;
    const bool variable = VM_NamesVariable(word);
    if (op == OP_PUSH && type1 == VM_TYPE_STRING && !StringInPackage(ReadU32(operand)))
        return "string constant outside the string table";
    if (variable) {
        // Types 8 to 15 carry no operand bytes: the reference word would be read past the
        // instruction (past the code, for the last one), here and by the handler that runs it.
        if (VM_OperandSize(type1) < 4) return "variable instruction without its reference";
        const uint32_t ref = ReadU32(operand);
        if (IsLocalReference(word, ref) && VM_RefVariable(ref) < kVariableUserBase) return "local variable without a slot";
    }
    return nullptr;
}

// The specialised handler of an instruction, or the table's.
VMInstructionHandler HandlerFor(uint32_t word, const uint8_t* operand) {
    const uint32_t index = VM_HandlerIndex(word);
    if (index == 25 && VM_Type1(word) == VM_TYPE_INT32 && VM_HasOperand(word)) {
        const int32_t f = static_cast<int32_t>(ReadU32(operand));
        if (f < kFunctionScriptBase) return VM_CallBuiltinFast;
        if (f < kFunctionExtensionBase && f != kFunctionScriptExecute) return VM_CallScriptFast;
    } else if (index == 7 && VM_TypeByte(word) == 0x52 && VM_Selector(word) == 0) {
        return VM_ConvInt32ToVariable;
    } else if (index == 5 && VM_Type1(word) == VM_TYPE_VARIABLE && VM_Type2(word) == VM_TYPE_VARIABLE &&
               VM_Field16(word) == kLocalTarget && VM_HasOperand(word)) {
        return VM_PopLocalFast;
    }
    return VM_HandlerTable[index];
}

void Refuse(VMBuffer* blob, const char* why, int32_t offset) {
    blob->fault = why;
    blob->faultOffset = offset;
}

}  // namespace

uint8_t* VM_ReadStackEntry(RValue* out, uint32_t type, uint8_t* entry) {
    switch (type) {
        case VM_TYPE_DOUBLE: std::memcpy(&out->real, entry, 8); out->kind = VALUE_REAL; return entry + 8;
        case VM_TYPE_FLOAT: {
            float f;
            std::memcpy(&f, entry, 4);
            out->real = f;
            out->kind = VALUE_REAL;
            return entry + 4;
        }
        case VM_TYPE_INT32: {
            int32_t i;
            std::memcpy(&i, entry, 4);
            out->real = i;
            out->kind = VALUE_REAL;
            return entry + 4;
        }
        case VM_TYPE_INT64: {
            int64_t l;
            std::memcpy(&l, entry, 8);
            out->real = static_cast<double>(l);
            out->kind = VALUE_REAL;
            return entry + 8;
        }
        case VM_TYPE_BOOL: {
            int32_t b;
            std::memcpy(&b, entry, 4);
            out->real = b != 0 ? 1.0 : 0.0;
            out->kind = VALUE_BOOL;
            return entry + 4;
        }
        case VM_TYPE_VARIABLE: std::memcpy(out, entry, 16); return entry + 16;
        case VM_TYPE_STRING:
            out->v64 = 0;
            std::memcpy(&out->str, entry, sizeof(void*));
            out->kind = VALUE_STRING;
            return entry + sizeof(void*);
        case VM_TYPE_UNDEFINED: out->kind = VALUE_UNDEFINED; return entry;
        default: return entry;
    }
}

namespace {

// Every check of predecoding, leaving the handler array and the offset map behind; false with the
// blob's fault set when the words are not sound code. *count: the number of instructions.
bool CheckAndMap(VMBuffer* blob, int32_t* count) {
    const int32_t length = blob->size;
    if (length < 0 || length % 4 != 0 || (length > 0 && blob->words == nullptr)) {
        Refuse(blob, "code length is not whole words", 0);
        return false;
    }
    const auto refuse = [blob](const char* why, int32_t at) {
        Refuse(blob, why, at);
        return false;
    };
    // First walk: count the instructions and check each one's bounds, opcode and operands.
    int32_t& n = *count;
    n = 0;
    int32_t run = 0, bound = 0;
    for (int32_t o = 0; o < length;) {
        const uint32_t word = ProgramWord(blob, o);
        if (!VM_IsKnownOpcode(VM_Opcode(word))) return refuse("unknown instruction", o);
        const int32_t size = VM_InstructionLength(word);
        if (size > length - o) return refuse("instruction runs past the end of the code", o);
        if (const char* why = CheckOperands(word, blob->words + o + 4)) return refuse(why, o);
        run += PushBytes(word);
        if (run > bound) bound = run;
        if (VM_IsJump(word)) run = 0;
        ++n;
        o += size;
    }
    blob->pushBound = bound;

    auto* handlers = static_cast<VMInstructionHandler*>(MemoryManager::Alloc(
        static_cast<uint32_t>((n + 1) * sizeof(VMInstructionHandler)), kBlobSource, __LINE__, true));
    auto* offsetMap = static_cast<int32_t*>(
        MemoryManager::Alloc(static_cast<uint32_t>((length / 4 + 1) * sizeof(int32_t)), kBlobSource, __LINE__, true));
    int32_t i = 0;
    for (int32_t o = 0; o < length; ++i) {
        const uint32_t word = ProgramWord(blob, o);
        offsetMap[o / 4] = i;
        handlers[i] = HandlerFor(word, blob->words + o + 4);
        o += VM_InstructionLength(word);
    }
    blob->handlers = handlers;
    blob->offsetMap = offsetMap;

    // Second walk, now that instruction starts are known: branch targets.
    for (int32_t o = 0; o < length;) {
        const uint32_t word = ProgramWord(blob, o);
        if (VM_IsBranchForm(word)) {
            const int64_t target = int64_t(o) + VM_BranchDistance(word);
            if (target < 0 || target > length || !blob->IsInstructionStart(static_cast<int32_t>(target)))
                return refuse("branch to no instruction", o);
        }
        o += VM_InstructionLength(word);
    }

    int32_t at = 0;
    if (const char* why = VM_VerifyStackTypes(blob, ProgramWord, &at)) return refuse(why, at);
    return true;
}

}  // namespace

void VM_Prepare(VMBuffer* blob) {
    if (blob == nullptr || blob->Prepared()) return;
    int32_t count = 0;
    if (CheckAndMap(blob, &count)) VM_BuildRecords(blob, count, ProgramWord);
}

const char* VM_CheckWords(const uint8_t* words, int32_t size, int32_t start, int32_t* offset) {
    VMBuffer blob;
    blob.words = words;
    blob.size = size;
    blob.start = start;
    int32_t count = 0;
    if (CheckAndMap(&blob, &count)) return nullptr;
    if (offset != nullptr) *offset = blob.faultOffset;
    return blob.fault;
}
