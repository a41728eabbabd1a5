/*
 * Releases what stack entries hold, reports unusable operands and ends binary instructions that
 * fail or work on whole values. The right operand lies at sp with the left above it, so the word's
 * two type fields give every address. Variable entries are released through a bit copy.
 */
#include "Files/Code/VM_Operand.h"

#include "Files/Code/Code_Error.h"
#include "Files/Variable/RValueString.h"

void VM_ReleaseEntryCopy(RValue* copy, const uint8_t* entry) {
    if (!RValue_MayHold(copy->kind)) return;
    // The owner is compared by address only; the entry's bytes are not read here.
    if (copy->Kind() == VALUE_ARRAY && copy->arr != nullptr &&
        static_cast<const void*>(copy->arr->owner) == static_cast<const void*>(entry))
        copy->arr->owner = copy;
    RValue_Release(copy);
}

void VM_ReleaseEntry(uint32_t type, uint8_t* entry) {
    if (type == VM_TYPE_STRING) {
        RValueString_SafeRelease(VM_Load<RValueString*>(entry));
        // A failed string operation writes no result, so this null is what its slot keeps.
        VM_Store<RValueString*>(entry, nullptr);
    } else if (type == VM_TYPE_VARIABLE) {
        RValue copy = VM_Load<RValue>(entry);
        VM_ReleaseEntryCopy(&copy, entry);
        VM_Store<uint32_t>(entry + kEntryKind, VALUE_UNDEFINED);
    }
}

RValueString* VM_NewStringRecord(int64_t length) {
    // A negative length gets null too, before anything is allocated.
    if (length < 0 || length > kStringMaxLength) return nullptr;
    return RValueString_Alloc(length);
}

// The "%s" keeps a percent sign in text from being read as a format.
void VM_ReportOperand(VMExecFrame* frame, const char* text) { VM_Error(frame, "%s", text); }

VMOperand VM_VariableOperandError(uint32_t kind, int side, const VMOperandTexts& texts, VMExecFrame* frame) {
    const char* text;
    switch (kind) {
        // Reached only when the instruction has a text refusing strings; otherwise
        // VM_ResolveOperand has already taken the string.
        case VALUE_STRING: text = texts.variableString[side]; break;
        case VALUE_ARRAY: text = texts.array[side]; break;
        case VALUE_PTR: text = texts.pointer[side]; break;
        case VALUE_UNDEFINED: text = texts.undefinedValue[side]; break;
        default: text = texts.malformed[side]; break;
    }
    VM_ReportOperand(frame, text);
    VMOperand op;
    op.bits = 0;
    op.eff = EFF_NONE;
    return op;
}



uint8_t* VM_DropOperands(uint32_t word, uint8_t* sp) {
    const uint32_t right = VM_Type1(word);
    const uint32_t left = VM_Type2(word);
    uint8_t* leftEntry = sp + VM_StackEntrySize(right);
    VM_ReleaseEntry(right, sp);
    VM_ReleaseEntry(left, leftEntry);
    // With an int32 right (4 bytes) and a variable left (16), the left entry is at sp + 4 and the
    // answer is sp + 20.
    return leftEntry + VM_StackEntrySize(left);
}

uint8_t* VM_ReadScriptOperands(uint32_t word, uint8_t* sp, RValue* left, RValue* right) {
    RValue_InitUnset(left);
    RValue_InitUnset(right);
    uint8_t* leftEntry = VM_ReadStackEntry(right, VM_Type1(word), sp);
    return VM_ReadStackEntry(left, VM_Type2(word), leftEntry);
}

uint8_t* VM_FinishScriptBinary(uint32_t word, uint8_t* sp, uint8_t* end, RValue* left, RValue* right,
                               const RValue& result) {
    VM_ReleaseEntryCopy(right, sp);
    VM_ReleaseEntryCopy(left, sp + VM_StackEntrySize(VM_Type1(word)));
    // Two int32 entries end at sp + 8, so the 16-byte result starts at sp - 8, below the old stack
    // top.
    uint8_t* slot = end - sizeof(RValue);
    VM_StoreValue(slot, result);
    return slot;
}

uint8_t* VM_BinaryWithoutSlot(uint32_t word, uint8_t* sp, VMExecFrame* frame, const char* execError) {
    VM_Error(frame, "%s", execError);
    return VM_DropOperands(word, sp);
}

void VM_BinaryFailed(uint32_t word, uint8_t* sp, VMExecFrame* frame, const VMResult& result, const char* execError) {
    // A refused operation has already reported its error; a second report is avoided.
    if (result.outcome == OUTCOME_NO_OPERATION) VM_Error(frame, "%s", execError);
    // The answered pointer is dropped because VM_Binary still returns its result slot.
    VM_DropOperands(word, sp);
}
