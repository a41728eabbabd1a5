// The interpreter engine: one value stack and frame per VM_Execute, script calls as call records
// on that stack, locals objects, and the general (debugging) loop. The predecoded loop is in
// VM_Run.cpp.
#include <cstring>
#include <new>

#include "Files/Code/CodeChunks.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Break.h"
#include "Files/Code/VM_Engine.h"
#include "Files/Code/VM_Record.h"
#include "Files/Code/VM_With.h"
#include "Files/Services/Profiler.h"
#include "Files/Support/Common.h"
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
uint8_t* VM_BuiltinStackTop = nullptr;
bool VM_UsePredecoded = true;
uint32_t VM_BranchesToPump = kVMBranchesPerPump;
uint32_t VM_BranchRounds = 0;
void (*VM_MessagePump)() = Win32_ProcessMessages;

namespace {

constexpr const char kStackSource[] = "Files\\Code\\VM_Exec";
constexpr const char kStackOverflowText[] = "Stack overflow...";
constexpr int32_t kValueBytes = kVMValueBytes;
constexpr int32_t kEndPadding = 16;  // the last bytes of a block are never used
constexpr int32_t kRecordBytes = kVMCallRecordBytes;
constexpr uint32_t kArgumentsObjectFlags = 5;

// Blocks of the standard size are kept for the next run: a frame runs thousands of short event
// programs, and each would otherwise take and clear a fresh block. Every slot is written before it
// is read, so a reused block is not cleared.
// No more are ever in use at once than VM_Execute frames nest, so a fixed array holds them all.
uint8_t* s_spareBlocks[kVMMaxNestedExecute];
int32_t s_spareCount = 0;

inline uint8_t* AcquireStack(int32_t size) {
    if (size == kVMStackBlockBytes && s_spareCount > 0) return s_spareBlocks[--s_spareCount];
    return static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(size), kStackSource, __LINE__, true));
}

inline void ReleaseStack(uint8_t* block, int32_t size) {
    if (block == nullptr) return;
    if (size == kVMStackBlockBytes && s_spareCount < kVMMaxNestedExecute) {
        s_spareBlocks[s_spareCount++] = block;
        return;
    }
    MemoryManager::Free(block);
}

int32_t s_nesting = 0;

// What VM_PassFrame's pass gives next (VMEventFrame::Run sets both).
const VMPassContinuation* s_passMore = nullptr;

uint8_t* Grow(uint8_t* sp, VMExecFrame* frame, int32_t bytes, bool* ended);

bool Tracing() { return VM_Trace; }

int32_t RoundUp(int64_t bytes, int32_t step) { return static_cast<int32_t>((bytes + step - 1) / step * step); }

// Predecodes a code entry's blob; false (after an interpreter error) when it must not run.
bool ReadyToRun(VMExecFrame* frame, CCode* code) {
    if (code->ready) return true;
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
    code->ready = true;
    return true;
}

// A call of a script that cannot run consumes its arguments as a return would and leaves the
// number 0 in their place; left on the stack, they would stand where the caller's own entries (a
// with-statement's, an operand) are read next.
uint8_t* SkipCall(uint8_t* sp, int32_t argc) {
    for (int32_t i = 0; i < argc; ++i) {
        RValue arg;
        std::memcpy(static_cast<void*>(&arg), sp + int64_t(i) * kValueBytes, kValueBytes);
        RValue_Release(&arg);
    }
    uint8_t* const slot = sp + (int64_t(argc) - 1) * kValueBytes;
    VM_StoreZero(slot);
    return slot;
}

}  // namespace

ZVObjectBase* VM_NewLocalsSlow(int32_t slotCount) {
    if (g_GameHeader.objectMode) {
        ZVObjectBase* locals = ZVObjectBase::Alloc(slotCount, VALUE_UNSET, true);
        if (locals != nullptr) locals->outerScope = nullptr;
        return locals;
    }
    ZVObjectBase* locals = VM_FreeLocalsList;
    if (locals != nullptr && locals->slotCapacity >= slotCount) {
        // Slots past the count it had come back unset.
        VM_FreeLocalsList = locals->poolNext;
        locals->poolNext = nullptr;
        for (int32_t i = locals->slotCount; i < slotCount; ++i) RValue_InitUnset(&locals->slots[i]);
        locals->slotCount = slotCount;
        return locals;
    }
    // A fresh object (or one whose slots are too few) from the object pool, taken out of the
    // collector's table: nothing outside object mode collects.
    locals = ZVObjectBase::Alloc(slotCount, VALUE_UNSET, true);
    if (locals == nullptr) return nullptr;
    GCObjectTable::Remove(locals);
    locals->outerScope = nullptr;
    return locals;
}

void VM_FreeLocalsSlow(ZVObjectBase* locals) {
    // Locals a function object closes over live on with it.
    if (locals->closureCount > 0) return;
    ZVObjectBase::Free(locals);
}

void VM_FreeLocalsPool() {
    while (VM_FreeLocalsList != nullptr) {
        ZVObjectBase* next = VM_FreeLocalsList->poolNext;
        VM_FreeLocalsList->poolNext = nullptr;
        ZVObjectBase::Free(VM_FreeLocalsList);
        VM_FreeLocalsList = next;
    }
}

void VM_GiveArgumentsObject(ZVObjectBase* locals, ZVObjectBase* argumentsObject) {
    if (!g_GameHeader.objectMode || locals == nullptr || locals->slots == nullptr || locals->slotCount < 1) return;
    RValue* slot = &locals->slots[0];
    RValue_Release(slot);
    slot->obj = argumentsObject;
    slot->flags = kArgumentsObjectFlags;
    slot->kind = VALUE_OBJECT;
}

void VM_FinishRunSlow(VMExecFrame* frame, RValue* result, uint8_t* sp, int32_t argCount) {
    if (VM_WithOpenTotal > 0) VM_WithUnwind(frame, nullptr);
    VM_ArgCount = argCount;
    if (frame->callRecord != nullptr && frame->callRecord->tryRecord != nullptr) VM_FreeTryRecords(frame->callRecord);
    // A run that a throw caught further out ends without a result: its stack is abandoned.
    if (result != nullptr && !VM_PendingThrow.pending && sp < reinterpret_cast<uint8_t*>(frame->callRecord))
        std::memcpy(result, sp, kValueBytes);
}

uint8_t* VM_AbandonBuiltinCall(uint8_t* sp, RValue* args, int32_t n, RValue* result) {
    RValue_Release(result);
    for (int32_t i = 0; i < n; ++i) {
        RValue_Release(&args[i]);
        RValue_InitUnset(&args[i]);
    }
    if (reinterpret_cast<uint8_t*>(args) != sp) std::memmove(sp, args, static_cast<size_t>(n) * kValueBytes);
    return sp;
}

void VM_AbandonRuns() {
    bool running = false;
    for (VMExecFrame* frame = VM_CurrentFrame; frame != nullptr; frame = frame->outer) {
        if (frame->stackBase == nullptr || frame->callRecord == nullptr) continue;
        frame->pc = frame->codeLength;
        frame->nextHandler = frame->offsetMap != nullptr ? frame->offsetMap[frame->codeLength / 4] : 0;
        running = true;
    }
    if (!running) return;
    VM_PendingThrow.value = RValue_MakeUndefined();
    VM_PendingThrow.frame = nullptr;
    VM_PendingThrow.stackPosition = nullptr;
    VM_PendingThrow.pending = true;
}

bool VM_TakePendingThrow(VMExecFrame* frame, uint8_t*& sp) {
    if (VM_PendingThrow.frame != frame) return false;
    VM_WithUnwind(frame, VM_PendingThrow.stackPosition);
    sp = VM_PendingThrow.stackPosition - kValueBytes;
    std::memcpy(sp, &VM_PendingThrow.value, kValueBytes);
    VM_PendingThrow.pending = false;
    frame->nextHandler = frame->offsetMap[frame->pc / 4];
    return true;
}

void VM_CompleteCalls(VMExecFrame* frame, int32_t count) {
    VMCallRecord* record = frame->callRecord;
    CCode* callee = frame->code;  // the code entry the record's call entered
    for (; count > 0; --count) {
        if (record->savedPc == kVMPartialRepeat) {
            record->savedCode = callee;
            record->savedLocals = nullptr;
            record->savedLocalsSupplied = 0;
            record->argsGap = 0;
        }
        callee = record->savedCode;
        VMCallRecord* const previous = VM_PartialLink(record);
        record->previousFromEnd = static_cast<int32_t>(VM_BlockEnd(frame) - reinterpret_cast<uint8_t*>(previous));
        // The loop's call went on at its next record: the instruction after the call.
        record->savedPc = record->resume->offset;
        record->savedSelf = frame->self;
        record->savedOther = frame->other;
        record->tryRecord = nullptr;
        record->argumentsObject = nullptr;
        record = previous;
    }
}

uint8_t* VM_ReturnFromFallenOffCallee(VMExecFrame* frame) {
    uint8_t* sp = VM_PopFrame(reinterpret_cast<uint8_t*>(frame->callRecord), frame) - kValueBytes;
    VM_StoreZero(sp);
    return sp;
}

ZVObjectBase* VM_FreeLocalsList = nullptr;

int32_t VM_NestingDepth() { return s_nesting; }

void VM_StoreZero(uint8_t* p) {
    const RValue zero{};  // the number 0: payload 0, flags 0, kind 0
    std::memcpy(p, &zero, kValueBytes);
}

namespace {

// Makes frame (its outer frame set) the current one, with bottom as its bottom call record.
inline void EnterFrame(VMExecFrame& frame, VMCallRecord* bottom) {
    *bottom = VMCallRecord{};  // stores in place, where a memset of this size is a library call
    bottom->previousFromEnd = -1;
    if (frame.outer != nullptr) frame.outer->inner = &frame;
    VM_CurrentFrame = &frame;
    ++s_nesting;
}

// After the run: the block the run ended with goes back (growing may have replaced the first),
// the outer frame and the arguments come back, and a locals object the run made goes.
inline void LeaveFrame(VMExecFrame& frame, int32_t savedArgCount, RValue* savedArgs) {
    ReleaseStack(frame.stackBase, frame.stackSize);
    --s_nesting;
    VMExecFrame* const outer = frame.outer;
    if (outer != nullptr) outer->inner = nullptr;
    // An uncaught throw ended every run up to here (VM_AbandonRuns).
    if (__builtin_expect(VM_PendingThrow.pending, 0) && outer == nullptr && VM_PendingThrow.frame == nullptr)
        VM_PendingThrow.pending = false;
    VM_CurrentFrame = outer;
    VM_ArgCount = savedArgCount;
    VM_Args = savedArgs;
    if (frame.localsSupplied == 0 && frame.locals != nullptr) VM_FreeLocals(frame.locals);
}

// The longest straight run a blob may push for its run to start in a standard block.
constexpr int32_t kStandardBlockPushBound = kVMStackBlockBytes - kEndPadding - kRecordBytes - kVMStackCallReserve;

// True when every run goes to the general loop or needs its slow set-up: tracing, the general loop
// chosen, object mode (locals are script objects and get an arguments object) or a debugger.
inline bool GeneralRunsOnly() {
    return (static_cast<int32_t>(VM_Trace) | static_cast<int32_t>(!VM_UsePredecoded) |
            static_cast<int32_t>(g_GameHeader.objectMode)) != 0 ||
           g_DebugServerRunning;
}

// Every other run: arguments, a locals object given, code not yet ready, a long push run, the
// nesting bound, or a run GeneralRunsOnly sends to its slow set-up.
[[gnu::noinline]] void ExecuteAny(CCode* code, ZVObjectBase* self, ZVObjectBase* other, RValue* result,
                                  ZVObjectBase* locals, int32_t argc, RValue* args, ZVObjectBase* argumentsObject) {
    if (Tracing()) RunnerConsole->Output("script = %s\n", code->name != nullptr ? code->name : "");
    if (s_nesting >= kVMMaxNestedExecute) {
        ErrorReport(kStackOverflowText, false);
        return;
    }
    if (argc < 0 || args == nullptr) argc = 0;
    VMBuffer* blob = code->code;
    if (!blob->Prepared()) VM_Prepare(blob);

    const int64_t needed = int64_t(kEndPadding) + int64_t(argc) * kValueBytes + kRecordBytes + blob->pushBound +
                           kVMStackCallReserve;
    const int32_t stackSize = needed <= kVMStackBlockBytes ? kVMStackBlockBytes : RoundUp(needed, kVMStackGrowBytes);
    uint8_t* const stackBase = AcquireStack(stackSize);
    uint8_t* const copy = stackBase + stackSize - kEndPadding - argc * kValueBytes;
    auto* const bottom = reinterpret_cast<VMCallRecord*>(copy - kRecordBytes);
    VMExecFrame frame{.stackBase = stackBase,
                      .self = self,
                      .other = other,
                      .callRecord = bottom,
                      .stackSize = stackSize,
                      .pc = code->startOffset,
                      .code = code};

    if (argc > 0) std::memcpy(copy, args, static_cast<size_t>(argc) * kValueBytes);
    const int32_t savedArgCount = VM_ArgCount;
    RValue* const savedArgs = VM_Args;
    VM_ArgCount = argc;
    VM_Args = reinterpret_cast<RValue*>(copy);

    frame.outer = VM_CurrentFrame;
    EnterFrame(frame, bottom);

    if (ReadyToRun(&frame, code)) {
        VM_EnterBlob(&frame, blob);
        const bool general = !VM_UsePredecoded || g_DebugServerRunning || blob->records == nullptr;
        frame.localsSupplied = locals != nullptr ? 1 : 0;
        // An event's locals object has a slot for every local of the game: code that cannot reach
        // one (most step and draw events) runs without it in the register-resident loop.
        if (locals != nullptr) frame.locals = locals;
        else if (!general && blob->noLocals && !g_GameHeader.objectMode) frame.locals = nullptr;
        else frame.locals = VM_NewLocals(g_VariableCounts.locals);
        if (g_GameHeader.objectMode) VM_GiveArgumentsObject(frame.locals, argumentsObject);
        if (general) VM_RunDebug(&frame, result, false);
        else VM_RunFast(&frame, result);
    }
    LeaveFrame(frame, savedArgCount, savedArgs);
}

}  // namespace

namespace {

// Whether VM_Execute's short path takes a run of code (with no arguments and no locals object).
// What the code's own facts say of the short path (they hold while its blob stays).
inline bool CodeTakesShortPath(const CCode* code, const VMBuffer* blob) {
    return code->ready && blob->records != nullptr && blob->pushBound <= kStandardBlockPushBound;
}
inline bool ShortPathRuns(const CCode* code, const VMBuffer* blob) {
    return CodeTakesShortPath(code, blob) && s_nesting < kVMMaxNestedExecute && !GeneralRunsOnly();
}

struct StackBlock {
    uint8_t* base;
    int32_t size;
};

// The short path's run on the standard block at stackBase. The frame is written field by field into
// storage of its own (it is an aggregate, so the storage holds one), not cleared first and then
// written again as an initialised frame would be: a frame is made for each event of each instance.
// Answers the block the run ended on (growing the stack moved it to another, the first going back).
inline StackBlock RunOnBlock(CCode* code, ZVObjectBase* self, ZVObjectBase* other, RValue* result, uint8_t* stackBase,
                             const VMPassContinuation* more = nullptr) {
    VMBuffer* const blob = code->code;
    uint8_t* const arguments = stackBase + kVMStackBlockBytes - kEndPadding;
    auto* const bottom = reinterpret_cast<VMCallRecord*>(arguments - kRecordBytes);
    VMExecFrame* const outer = VM_CurrentFrame;
    alignas(VMExecFrame) unsigned char storage[sizeof(VMExecFrame)];
    VMExecFrame& frame = *std::launder(reinterpret_cast<VMExecFrame*>(storage));
    frame.inner = nullptr;
    frame.outer = outer;
    frame.stackBase = stackBase;
    // Code that cannot reach a locals object (most step and draw events) runs without one.
    frame.locals = blob->noLocals ? nullptr : VM_NewLocals(g_VariableCounts.locals);
    frame.self = self;
    frame.other = other;
    frame.codeWords = blob->words;
    frame.callRecord = bottom;
    frame.blob = blob;
    frame.scratch = 0;
    frame.stackSize = kVMStackBlockBytes;
    frame.pc = code->startOffset;
    frame.nextHandler = 0;
    frame.callDepth = 0;
    frame.codeLength = blob->size;
    frame.currentOffset = 0;
    frame.localsSupplied = 0;
    frame.offsetMap = blob->offsetMap;
    frame.code = code;
    static_assert(sizeof(VMExecFrame) == 11 * sizeof(void*) + 8 * sizeof(int32_t), "every field of the frame is written above");

    const int32_t savedArgCount = VM_ArgCount;
    RValue* const savedArgs = VM_Args;
    VM_ArgCount = 0;
    VM_Args = reinterpret_cast<RValue*>(arguments);
    EnterFrame(frame, bottom);

    if (more != nullptr) {
        VMExecFrame* const outerPass = VM_PassFrame;
        const VMPassContinuation* const outerMore = s_passMore;
        const uint32_t outerBreaks = VM_PassBreaks;
        VM_PassFrame = &frame;
        s_passMore = more;
        VM_PassBreaks = 0;
        VM_RunFast(&frame, result);
        VM_PassFrame = outerPass;
        s_passMore = outerMore;
        VM_PassBreaks |= outerBreaks;
    } else {
        VM_RunFast(&frame, result);
    }

    const StackBlock ended{frame.stackBase, frame.stackSize};
    frame.stackBase = nullptr;  // the caller gives the block back, or keeps it
    LeaveFrame(frame, savedArgCount, savedArgs);
    return ended;
}

}  // namespace

// The common run, an event of an instance: ready predecoded code, no arguments, no locals object
// given, and none of GeneralRunsOnly's conditions.
void VM_Execute(CCode* code, ZVObjectBase* self, ZVObjectBase* other, RValue* result, ZVObjectBase* locals,
                int32_t argc, RValue* args, int32_t reserved, ZVObjectBase* argumentsObject) {
    (void)reserved;
    if (code == nullptr || code->code == nullptr) return;
    if (__builtin_expect(!((argc <= 0 || args == nullptr) && locals == nullptr && ShortPathRuns(code, code->code)), 0))
        return ExecuteAny(code, self, other, result, locals, argc, args, argumentsObject);
    const StackBlock ended = RunOnBlock(code, self, other, result, AcquireStack(kVMStackBlockBytes));
    ReleaseStack(ended.base, ended.size);
}

VMExecFrame* VM_PassFrame = nullptr;
uint32_t VM_PassBreaks = 0;

bool VM_ContinuePass(VMExecFrame* frame, uint8_t* sp) {
    // The run ended as a plain one of the short path ends, and the next begins as one. The stack is
    // empty; the rest is VM_PassBreaks, clear when none of what a plain end would undo happened
    // since the run began. What else the long way would test holds for every run of the pass:
    // - no with-statement open, tested as the long way's end tests it (VM_WithOpenTotal: one
    //   closed again counts no more);
    // - no try record on the bottom record, which nothing else writes to while the run is plain:
    //   hooking one sets VM_PassBreaks, so the record is as EnterFrame left it;
    // - no throw pending: a throw is pending only from the built-in or handler that raised it to
    //   the loop's test after it, which ends the run or resumes at a catch (a try hooked);
    // - the block the stack is on: a grown one serves the next run as well (the bottom record and
    //   the arguments keep their distance from its end), and VMEventFrame::Run gives it back after;
    // - the locals object the run began with, if any (a call's goes at its return): it goes as
    //   the run's end frees it, before the pass's walk, and the next run gets one of its own;
    // - no inner frame: a run nested in a built-in leaves before the built-in returns;
    // - the code's own blob: a code entry's blob is set at load, and the bottom is the run's code;
    // - none of GeneralRunsOnly's conditions and no profiler zones: tracing, the general loop and
    //   object mode change only between runs (start-up, a load, tests); starting the debugger sets
    //   VM_PassBreaks, and the profiler, below the interpreter, only raises its own flag, read here.
    // Between two runs only the pass's walk and bookkeeping run, which look at none of it.
    VMCallRecord* const bottom = frame->callRecord;
    if (sp != reinterpret_cast<uint8_t*>(bottom) ||
        (VM_PassBreaks | static_cast<uint32_t>(VM_WithOpenTotal) | static_cast<uint32_t>(g_ProfilerActive)) != 0)
        return false;
    const bool locals = frame->locals != nullptr;
    if (locals) {
        VM_FreeLocals(frame->locals);
        frame->locals = nullptr;
    }
    ZVObjectBase* const next = s_passMore->next(s_passMore->state);
    if (next == nullptr) return false;
    if (locals) frame->locals = VM_NewLocals(g_VariableCounts.locals);
    // What RunOnBlock and EnterFrame set up for a run, on the frame as the run left it: the bottom
    // record is still EnterFrame's.
    frame->self = next;
    frame->other = next;
    frame->scratch = 0;
    frame->pc = frame->code->startOffset;
    frame->nextHandler = 0;
    frame->currentOffset = 0;
    frame->callDepth = 0;
    VM_ArgCount = 0;
    VM_Args = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(bottom) + kRecordBytes);
    return true;
}

VMEventFrame::~VMEventFrame() { ReleaseStack(m_block, kVMStackBlockBytes); }

void VMEventFrame::Choose(CCode* code) {
    m_code = code;
    m_blob = code->code;
    m_short = m_blob != nullptr && CodeTakesShortPath(code, m_blob);
}

void VMEventFrame::Run(CCode* code, ZVObjectBase* self, RValue* result, const VMPassContinuation* more) {
    // The code's facts hold while it is the same code with the same blob (a run that predecodes it
    // comes through the other way, and the next run decides again); nesting and the conditions of
    // GeneralRunsOnly may change with any run.
    if (code == nullptr) return;
    if (__builtin_expect(code != m_code || code->code != m_blob, 0)) Choose(code);
    if (__builtin_expect(!m_short || s_nesting >= kVMMaxNestedExecute || GeneralRunsOnly(), 0)) {
        m_code = nullptr;
        if (code->code == nullptr) return;
        return ExecuteAny(code, self, self, result, nullptr, 0, nullptr, nullptr);
    }
    if (m_block == nullptr) m_block = AcquireStack(kVMStackBlockBytes);
    const StackBlock ended = RunOnBlock(code, self, self, result, m_block, more);
    if (__builtin_expect(ended.base != m_block, 0)) {
        // The run grew its stack: the kept block went back then, and the grown one goes now.
        ReleaseStack(ended.base, ended.size);
        m_block = nullptr;
    }
}

void VM_RunDebug(VMExecFrame* frame, RValue* result, bool freeLocals) {
    VM_RunGeneral(frame, result, reinterpret_cast<uint8_t*>(frame->callRecord), VM_ArgCount);
    if (freeLocals && frame->localsSupplied != 0) {
        VM_FreeLocals(frame->locals);
        frame->locals = nullptr;
    }
}

void VM_RunGeneral(VMExecFrame* frame, RValue* result, uint8_t* sp, int32_t argCount) {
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
            if (VM_PendingThrow.pending && !VM_TakePendingThrow(frame, sp)) goto finish;
        }
        if (frame->callDepth <= 0) break;
        sp = VM_ReturnFromFallenOffCallee(frame);
    }
finish:
    VM_FinishRun(frame, result, sp, argCount);
}

uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* sp, VMExecFrame* frame, ZVObjectBase* locals,
                       ZVObjectBase* argumentsObject) {
    if (script == nullptr) {
        VM_Error(frame, "call to non-existent script\n");
        return sp;
    }
    CCode* code = script->code;
    if (code == nullptr || code->code == nullptr || !ReadyToRun(frame, code)) return SkipCall(sp, argc);
    if (frame->callDepth >= kVMMaxCallDepth) return VM_StackOverflow(sp, frame);
    if (Tracing()) RunnerConsole->Output("script call = %s\n", script->name != nullptr ? script->name : "");
    VMBuffer* blob = code->code;

    // Room for the record and the callee's longest straight run, and for aligning the arguments.
    const int64_t room = VM_CallRoom(blob);
    bool ended = false;
    sp = Grow(sp, frame, room > kVMMaxStackBytes ? kVMMaxStackBytes : static_cast<int32_t>(room), &ended);
    if (ended) return sp;
    if (g_ProfilerActive) CProfiler_BeginZone(kZoneCode, code->index);
    return VM_EnterCall(frame, code, argc, sp, locals, argumentsObject);
}

uint8_t* VM_PopFrame(uint8_t* sp, VMExecFrame* frame) {
    (void)sp;
    return VM_LeaveCall(frame);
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
    // The records keep their distance from the block's end, and the callers' arguments lie above them.
    if (frame->callRecord != nullptr) frame->callRecord = reinterpret_cast<VMCallRecord*>(moved(reinterpret_cast<uint8_t*>(frame->callRecord)));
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
