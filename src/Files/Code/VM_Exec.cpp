// The interpreter engine: one value stack and frame per VM_Execute, script calls as call records
// on that stack, the predecoded loop and the general (debugging) loop.
#include <cstring>
#include <vector>

#include "Files/Code/CodeChunks.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_With.h"
#include "Files/Code/VM_Break.h"
#include "Files/Debug/DebugServer.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Script/Script.h"
#include "Files/Variable/ObjectBase.h"
#include "Platform/MemoryManager.h"
#include "SDL/Window.h"

VMExecFrame* VM_CurrentFrame = nullptr;
int32_t VM_ArgCount = 0;
RValue* VM_Args = nullptr;
BuiltinFunction* VM_CurrentBuiltin = nullptr;
bool VM_Trace = false;
VMPendingThrow VM_PendingThrow;
bool VM_UsePredecoded = true;
uint32_t VM_BranchCount = 0;
void (*VM_MessagePump)() = Win32_ProcessMessages;

namespace {

constexpr const char kStackSource[] = "Files\\Code\\VM_Exec";
constexpr const char kStackOverflowText[] = "Stack overflow...";
constexpr int32_t kValueBytes = 16;
constexpr int32_t kEndPadding = 16;  // the last bytes of a block are never used
constexpr int32_t kRecordBytes = static_cast<int32_t>(sizeof(VMCallRecord));
constexpr uint32_t kArgumentsObjectFlags = 5;
static_assert(kRecordBytes % 8 == 0, "call records keep the stack 8-byte aligned");

// Blocks of the standard size are kept for the next run: a frame runs thousands of short event
// programs, and each would otherwise take and clear a fresh block. Every slot is written before it
// is read, so a reused block is not cleared.
std::vector<uint8_t*> s_spareBlocks;

uint8_t* AcquireStack(int32_t size) {
    if (size == kVMStackBlockBytes && !s_spareBlocks.empty()) {
        uint8_t* block = s_spareBlocks.back();
        s_spareBlocks.pop_back();
        return block;
    }
    return static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(size), kStackSource, __LINE__, true));
}

void ReleaseStack(uint8_t* block, int32_t size) {
    if (block == nullptr) return;
    if (size == kVMStackBlockBytes && s_spareBlocks.size() < size_t(kVMMaxNestedExecute)) {
        s_spareBlocks.push_back(block);
        return;
    }
    MemoryManager::Free(block);
}

int32_t s_nesting = 0;

uint8_t* Grow(uint8_t* sp, VMExecFrame* frame, int32_t bytes, bool* ended);

bool Tracing() { return VM_Trace; }

uint8_t* BlockEnd(const VMExecFrame* frame) { return frame->stackBase + frame->stackSize; }

VMCallRecord* RecordAtFromEnd(const VMExecFrame* frame, int32_t fromEnd) {
    return fromEnd < 0 ? nullptr : reinterpret_cast<VMCallRecord*>(BlockEnd(frame) - fromEnd);
}

int32_t RoundUp(int64_t bytes, int32_t step) { return static_cast<int32_t>((bytes + step - 1) / step * step); }

ZVObjectBase* NewLocals(int32_t slotCount) {
    ZVObjectBase* locals = ZVObjectBase::Alloc(slotCount, VALUE_UNSET, true);
    if (locals != nullptr) locals->outerScope = nullptr;
    return locals;
}

// In object mode local slot 0 is the arguments object of the call.
void GiveArgumentsObject(ZVObjectBase* locals, ZVObjectBase* argumentsObject) {
    if (!g_GameHeader.objectMode || locals == nullptr || locals->slots == nullptr || locals->slotCount < 1) return;
    RValue* slot = &locals->slots[0];
    RValue_Release(slot);
    slot->obj = argumentsObject;
    slot->flags = kArgumentsObjectFlags;
    slot->kind = VALUE_OBJECT;
}

// The frame runs blob from pc: its words, arrays and next handler.
void EnterBlob(VMExecFrame* frame, VMBuffer* blob) {
    frame->blob = blob;
    frame->codeWords = blob->words;
    frame->codeLength = blob->size;
    frame->handlers = blob->handlers;
    frame->offsetMap = blob->offsetMap;
    frame->nextHandler = blob->offsetMap != nullptr ? blob->offsetMap[frame->pc / 4] : 0;
}

// Predecodes a code entry's blob; false (after an interpreter error) when it must not run.
bool ReadyToRun(VMExecFrame* frame, CCode* code) {
    VMBuffer* blob = code->code;
    VM_Prepare(blob);
    if (blob->fault != nullptr) {
        VM_Error(frame, "Damaged code in %s: %s at byte %d", code->name != nullptr ? code->name : "<unknown>",
                 blob->fault, blob->faultOffset);
        return false;
    }
    if (!blob->IsInstructionStart(code->startOffset)) {
        VM_Error(frame, "Damaged code in %s: execution begins inside an instruction at byte %d",
                 code->name != nullptr ? code->name : "<unknown>", code->startOffset);
        return false;
    }
    return true;
}

// The finish shared by both loops: the value on top (if any) becomes the result, the block goes.
void Finish(VMExecFrame* frame, RValue* result, uint8_t* sp, int32_t argCount) {
    VM_WithUnwind(frame, nullptr);
    VM_ArgCount = argCount;
    if (result != nullptr && sp < reinterpret_cast<uint8_t*>(frame->callRecord)) std::memcpy(result, sp, kValueBytes);
    ReleaseStack(frame->stackBase, frame->stackSize);
    frame->stackBase = nullptr;
}

// After each instruction: a pending throw caught in this frame resumes at its handler; one caught
// further out ends this loop.
bool TakePendingThrow(VMExecFrame* frame, uint8_t*& sp) {
    if (VM_PendingThrow.frame != frame) return false;
    VM_WithUnwind(frame, VM_PendingThrow.stackPosition);
    sp = VM_PendingThrow.stackPosition - kValueBytes;
    std::memcpy(sp, &VM_PendingThrow.value, kValueBytes);
    VM_PendingThrow.pending = false;
    frame->nextHandler = frame->offsetMap[frame->pc / 4];
    return true;
}

// A callee that ran off its end returns the number 0.
uint8_t* ReturnFromFallenOffCallee(VMExecFrame* frame) {
    uint8_t* sp = VM_PopFrame(reinterpret_cast<uint8_t*>(frame->callRecord), frame) - kValueBytes;
    VM_StoreZero(sp);
    return sp;
}

// Moves n argument values by delta bytes; an array owned by a moved value follows it.
void MoveArguments(uint8_t* from, int32_t n, int32_t delta) {
    std::memmove(from + delta, from, static_cast<size_t>(n) * kValueBytes);
    for (int32_t i = 0; i < n; ++i) {
        RValue v;
        std::memcpy(&v, from + delta + i * kValueBytes, kValueBytes);
        if (v.Kind() == VALUE_ARRAY && v.arr != nullptr && v.arr->owner == reinterpret_cast<RValue*>(from + i * kValueBytes))
            v.arr->owner = reinterpret_cast<RValue*>(from + delta + i * kValueBytes);
    }
}

}  // namespace

int32_t VM_NestingDepth() { return s_nesting; }

void VM_StoreZero(uint8_t* p) {
    const RValue zero{};  // the number 0: payload 0, flags 0, kind 0
    std::memcpy(p, &zero, kValueBytes);
}

void VM_Execute(CCode* code, ZVObjectBase* self, ZVObjectBase* other, RValue* result, ZVObjectBase* locals,
                int32_t argc, RValue* args, int32_t reserved, ZVObjectBase* argumentsObject) {
    (void)reserved;
    if (code == nullptr || code->code == nullptr) return;
    if (Tracing()) RunnerConsole->Output("script = %s\n", code->name != nullptr ? code->name : "");
    if (s_nesting >= kVMMaxNestedExecute) {
        ErrorReport(kStackOverflowText, false);
        return;
    }
    if (argc < 0 || args == nullptr) argc = 0;
    VMBuffer* blob = code->code;
    VM_Prepare(blob);

    VMExecFrame frame;
    const int64_t needed = int64_t(kEndPadding) + int64_t(argc) * kValueBytes + kRecordBytes + blob->pushBound +
                           kVMStackCallReserve;
    frame.stackSize = needed <= kVMStackBlockBytes ? kVMStackBlockBytes : RoundUp(needed, kVMStackGrowBytes);
    frame.stackBase = AcquireStack(frame.stackSize);
    frame.self = self;
    frame.other = other;
    frame.code = code;
    frame.name = code->name;
    frame.lineTable = code->lineTable;
    frame.sourceText = code->source;

    uint8_t* copy = BlockEnd(&frame) - kEndPadding - argc * kValueBytes;
    if (argc > 0) std::memcpy(copy, args, static_cast<size_t>(argc) * kValueBytes);
    const int32_t savedArgCount = VM_ArgCount;
    RValue* const savedArgs = VM_Args;
    VM_ArgCount = argc;
    VM_Args = reinterpret_cast<RValue*>(copy);

    auto* bottom = reinterpret_cast<VMCallRecord*>(copy - kRecordBytes);
    std::memset(bottom, 0, sizeof *bottom);
    bottom->previousFromEnd = -1;
    frame.callRecord = bottom;
    frame.pc = code->startOffset;
    frame.callDepth = 0;

    VMExecFrame* const outer = VM_CurrentFrame;
    if (outer != nullptr) outer->inner = &frame;
    frame.outer = outer;
    frame.inner = nullptr;
    VM_CurrentFrame = &frame;
    ++s_nesting;

    if (ReadyToRun(&frame, code)) {
        EnterBlob(&frame, blob);
        frame.localsSupplied = locals != nullptr ? 1 : 0;
        frame.locals = locals != nullptr ? locals : NewLocals(g_VariableCounts.locals);
        GiveArgumentsObject(frame.locals, argumentsObject);
        if (!VM_UsePredecoded || Debug_ServerRunning()) VM_RunDebug(&frame, result, false);
        else VM_RunFast(&frame, result);
    } else {
        ReleaseStack(frame.stackBase, frame.stackSize);
    }

    --s_nesting;
    if (outer != nullptr) outer->inner = nullptr;
    VM_CurrentFrame = outer;
    VM_ArgCount = savedArgCount;
    VM_Args = savedArgs;
    if (frame.localsSupplied == 0 && frame.locals != nullptr) ZVObjectBase::Free(frame.locals);
}

void VM_RunFast(VMExecFrame* frame, RValue* result) {
    uint8_t* sp = reinterpret_cast<uint8_t*>(frame->callRecord);
    const int32_t argCount = VM_ArgCount;
    VM_CurrentFrame = frame;
    for (;;) {
        const int32_t first = frame->offsetMap[frame->pc / 4];
        VMInstructionHandler handler = frame->handlers[first];
        frame->nextHandler = first + 1;
        while (frame->pc < frame->codeLength) {
            const int32_t pc = frame->pc;
            frame->currentOffset = pc;
            const uint8_t* at = frame->codeWords + pc;
            uint32_t word;
            std::memcpy(&word, at, 4);
            frame->pc = pc + VM_InstructionLength(word);
            sp = handler(word, sp, at + 4, frame);
            if (__builtin_expect(VM_PendingThrow.pending, 0)) {
                if (!TakePendingThrow(frame, sp)) goto finish;
            }
            handler = frame->handlers[frame->nextHandler++];
        }
        if (frame->callDepth <= 0) break;
        sp = ReturnFromFallenOffCallee(frame);
    }
finish:
    Finish(frame, result, sp, argCount);
    if (frame->localsSupplied == 0) {
        ZVObjectBase::Free(frame->locals);
        frame->locals = nullptr;
    }
}

void VM_RunDebug(VMExecFrame* frame, RValue* result, bool freeLocals) {
    uint8_t* sp = reinterpret_cast<uint8_t*>(frame->callRecord);
    const int32_t argCount = VM_ArgCount;
    VM_CurrentFrame = frame;
    for (;;) {
        while (frame->pc < frame->codeLength) {
            const int32_t pc = frame->pc;
            frame->currentOffset = pc;
            const uint8_t* at = frame->codeWords + pc;
            uint32_t word;
            std::memcpy(&word, at, 4);
            frame->pc = pc + 4;
            word = VM_DebugBeforeInstruction(frame, word);
            if (VM_HasOperand(word)) frame->pc += VM_OperandSize(VM_Type1(word));
            // Branches set the next handler index; the general loop keeps it right for the others.
            frame->nextHandler = frame->offsetMap[frame->pc / 4];
            VM_CurrentFrame = frame;
            sp = VM_HandlerTable[VM_HandlerIndex(word)](word, sp, at + 4, frame);
            VM_CurrentFrame = frame;
            if (VM_PendingThrow.pending && !TakePendingThrow(frame, sp)) goto finish;
        }
        if (frame->callDepth <= 0) break;
        sp = ReturnFromFallenOffCallee(frame);
    }
finish:
    Finish(frame, result, sp, argCount);
    if (freeLocals && frame->localsSupplied != 0) {
        ZVObjectBase::Free(frame->locals);
        frame->locals = nullptr;
    }
}

uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* sp, VMExecFrame* frame, ZVObjectBase* locals,
                       ZVObjectBase* argumentsObject) {
    if (script == nullptr) {
        VM_Error(frame, "call to non-existent script\n");
        return sp;
    }
    CCode* code = script->code;
    if (code == nullptr || code->code == nullptr || !ReadyToRun(frame, code)) {
        sp -= kValueBytes;
        VM_StoreZero(sp);
        return sp;
    }
    if (frame->callDepth >= kVMMaxCallDepth) return VM_StackOverflow(sp, frame);
    if (Tracing()) RunnerConsole->Output("script call = %s\n", script->name != nullptr ? script->name : "");
    VMBuffer* blob = code->code;

    // Room for the record and the callee's longest straight run, and for aligning the arguments.
    const int64_t room = int64_t(kRecordBytes) + blob->pushBound + kVMStackCallReserve + 8;
    bool ended = false;
    sp = Grow(sp, frame, room > kVMMaxStackBytes ? kVMMaxStackBytes : static_cast<int32_t>(room), &ended);
    if (ended) return sp;

    // Built-ins and argument readers take the arguments as RValue arrays: 8-byte aligned.
    const int32_t gap = (reinterpret_cast<uintptr_t>(sp) & 7) != 0 ? 4 : 0;
    if (gap != 0) MoveArguments(sp, argc, -gap);
    uint8_t* const arguments = sp - gap;

    auto* record = reinterpret_cast<VMCallRecord*>(arguments - kRecordBytes);
    record->savedPc = frame->pc;
    record->savedScratch = frame->scratch;
    record->callerArgCount = VM_ArgCount;
    record->previousFromEnd =
        frame->callRecord != nullptr ? static_cast<int32_t>(BlockEnd(frame) - reinterpret_cast<uint8_t*>(frame->callRecord)) : -1;
    record->savedSelf = frame->self;
    record->savedOther = frame->other;
    record->argumentsObject = argumentsObject;
    record->savedBlob = frame->blob;
    record->savedLineTable = frame->lineTable;
    record->savedSourceText = frame->sourceText;
    record->savedName = frame->name;
    record->savedCode = frame->code;
    record->tryRecord = nullptr;
    record->savedLocalsSupplied = frame->localsSupplied;
    record->argsGap = gap;
    record->savedLocals = frame->locals;
    record->callerArgsFromBase = reinterpret_cast<uint8_t*>(VM_Args) - frame->stackBase;

    VM_Args = reinterpret_cast<RValue*>(arguments);
    VM_ArgCount = argc;
    frame->pc = code->startOffset;
    frame->name = code->name;
    frame->code = code;
    frame->lineTable = code->lineTable;
    frame->sourceText = code->source;
    frame->scratch = 0;
    frame->callRecord = record;
    EnterBlob(frame, blob);
    frame->localsSupplied = locals != nullptr ? 1 : 0;
    frame->locals = locals != nullptr ? locals : NewLocals(code->locals);
    GiveArgumentsObject(frame->locals, argumentsObject);
    ++frame->callDepth;
    return reinterpret_cast<uint8_t*>(record);
}

uint8_t* VM_PopFrame(uint8_t* sp, VMExecFrame* frame) {
    (void)sp;
    --frame->callDepth;
    VMCallRecord* record = frame->callRecord;
    if (record->savedBlob == nullptr) return reinterpret_cast<uint8_t*>(record) + kRecordBytes;

    const int32_t calleeArgCount = VM_ArgCount;
    RValue* const calleeArgs = VM_Args;
    frame->self = record->savedSelf;
    frame->other = record->savedOther;
    frame->pc = record->savedPc;
    frame->lineTable = record->savedLineTable;
    frame->sourceText = record->savedSourceText;
    frame->name = record->savedName;
    frame->code = record->savedCode;
    frame->scratch = record->savedScratch;
    frame->callRecord = RecordAtFromEnd(frame, record->previousFromEnd);
    if (frame->localsSupplied == 0) ZVObjectBase::Free(frame->locals);
    frame->locals = record->savedLocals;
    frame->localsSupplied = record->savedLocalsSupplied;
    VM_Prepare(record->savedBlob);
    EnterBlob(frame, record->savedBlob);

    // Try records are memory-manager blocks of the script-object runtime.
    MemoryManager::Free(record->tryRecord);
    record->tryRecord = nullptr;

    for (int32_t i = 0; i < calleeArgCount; ++i) {
        RValue* arg = &calleeArgs[i];
        RValue_Release(arg);
        arg->v64 = 0;
        arg->flags = 0;
        arg->kind = VALUE_UNDEFINED;
    }
    VM_Args = reinterpret_cast<RValue*>(frame->stackBase + record->callerArgsFromBase);
    VM_ArgCount = record->callerArgCount;
    return reinterpret_cast<uint8_t*>(record) + kRecordBytes + record->argsGap + calleeArgCount * kValueBytes;
}

uint8_t* VM_GrowStack(uint8_t* sp, VMExecFrame* frame) { return VM_EnsureStack(sp, frame, kVMStackCallReserve); }

uint8_t* VM_EnsureStack(uint8_t* sp, VMExecFrame* frame, int32_t bytes) {
    bool ended = false;
    return Grow(sp, frame, bytes, &ended);
}

namespace {

uint8_t* Grow(uint8_t* sp, VMExecFrame* frame, int32_t bytes, bool* ended) {
    if (sp - frame->stackBase >= bytes) return sp;
    const int32_t oldSize = frame->stackSize;
    // Linear steps while the stack is small; beyond that a quarter of the size at a time, so a
    // deep recursion does not copy the whole stack for every 16 KB it goes deeper.
    int64_t growBy = RoundUp(int64_t(bytes) - (sp - frame->stackBase), kVMStackGrowBytes);
    if (growBy < kVMStackGrowBytes) growBy = kVMStackGrowBytes;
    if (oldSize >= 4 * kVMStackBlockBytes && growBy < oldSize / 4) growBy = RoundUp(oldSize / 4, kVMStackGrowBytes);
    if (int64_t(oldSize) + growBy > kVMMaxStackBytes) {
        *ended = true;
        return VM_StackOverflow(sp, frame);
    }
    const int32_t newSize = static_cast<int32_t>(oldSize + growBy);
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(newSize), kStackSource, __LINE__, true));
    if (block == nullptr) {
        *ended = true;
        return VM_StackOverflow(sp, frame);
    }
    uint8_t* const oldBase = frame->stackBase;
    uint8_t* const oldEnd = oldBase + oldSize;
    std::memcpy(block + growBy, oldBase, static_cast<size_t>(oldSize));
    auto moved = [&](uint8_t* p) { return block + growBy + (p - oldBase); };

    sp = moved(sp);
    auto* args = reinterpret_cast<uint8_t*>(VM_Args);
    if (args >= oldBase && args <= oldEnd) VM_Args = reinterpret_cast<RValue*>(moved(args));
    if (VM_PendingThrow.pending && VM_PendingThrow.frame == frame && VM_PendingThrow.stackPosition >= oldBase &&
        VM_PendingThrow.stackPosition <= oldEnd)
        VM_PendingThrow.stackPosition = moved(VM_PendingThrow.stackPosition);
    frame->stackBase = block;
    frame->stackSize = newSize;
    if (frame->callRecord != nullptr) frame->callRecord = reinterpret_cast<VMCallRecord*>(moved(reinterpret_cast<uint8_t*>(frame->callRecord)));
    for (VMCallRecord* r = frame->callRecord; r != nullptr; r = RecordAtFromEnd(frame, r->previousFromEnd))
        r->callerArgsFromBase += growBy;
    ReleaseStack(oldBase, oldSize);
    return sp;
}

}  // namespace

uint8_t* VM_StackOverflow(uint8_t* sp, VMExecFrame* frame) {
    (void)sp;
    ErrorReport(kStackOverflowText, false);
    while (frame->callDepth > 0) VM_PopFrame(reinterpret_cast<uint8_t*>(frame->callRecord), frame);
    frame->pc = frame->codeLength;
    frame->nextHandler = frame->offsetMap != nullptr ? frame->offsetMap[frame->codeLength / 4] : 0;
    return reinterpret_cast<uint8_t*>(frame->callRecord);
}
