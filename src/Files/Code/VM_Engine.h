// What the engine (VM_Exec.cpp) shares with the register-resident loop (VM_Run.cpp): entering and
// leaving script calls, locals objects, the end of a run and the hand-over of a pending throw.
// Both loops and the call handlers go through these, so a call made by the fast loop lays the
// same record, in the same place, as one made by the call handler.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Files/Code/VM.h"
#include "Files/Code/VM_With.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Services/Profiler.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/ObjectBase.h"
#include "Platform/MemoryManager.h"

constexpr int32_t kVMValueBytes = 16;
constexpr int32_t kVMCallRecordBytes = static_cast<int32_t>(sizeof(VMCallRecord));
static_assert(kVMCallRecordBytes % 8 == 0, "call records keep the stack 8-byte aligned");

inline uint8_t* VM_BlockEnd(const VMExecFrame* frame) { return frame->stackBase + frame->stackSize; }

inline VMCallRecord* VM_RecordAtFromEnd(const VMExecFrame* frame, int32_t fromEnd) {
    return fromEnd < 0 ? nullptr : reinterpret_cast<VMCallRecord*>(VM_BlockEnd(frame) - fromEnd);
}

// The frame runs blob: its words and arrays. The next handler index is left to the loops, which
// set it before every handler runs (nothing between reads it).
inline void VM_EnterBlob(VMExecFrame* frame, VMBuffer* blob) {
    frame->blob = blob;
    frame->codeWords = blob->words;
    frame->codeLength = blob->size;
    frame->offsetMap = blob->offsetMap;
}

// Built-ins take self and other as instances, and read and write instance fields through them:
// code running for a script object (the global object in global initialisation code, an object
// of the object mode) hands them no instance instead, as for code without one.
inline CInstance* VM_BuiltinInstance(ZVObjectBase* object) {
    return object != nullptr && object->objectKind == kObjectKindInstance ? reinterpret_cast<CInstance*>(object)
                                                                          : nullptr;
}

// A locals object of slotCount unset slots. Outside object mode locals objects come from a free
// list of the interpreter's own and are not registered with the collector (which runs in object
// mode only); in object mode they are plain script objects. An object on the free list has all of
// its first slotCount slots unset; the slots past them may hold anything and are unset when it
// grows.
extern ZVObjectBase* VM_FreeLocalsList;
ZVObjectBase* VM_NewLocalsSlow(int32_t slotCount);
void VM_FreeLocalsSlow(ZVObjectBase* locals);

inline ZVObjectBase* VM_NewLocals(int32_t slotCount) {
    ZVObjectBase* locals = VM_FreeLocalsList;
    if (__builtin_expect(locals == nullptr || locals->slotCount < slotCount || g_GameHeader.objectMode, 0))
        return VM_NewLocalsSlow(slotCount);
    VM_FreeLocalsList = locals->poolNext;
    locals->poolNext = nullptr;
    locals->slotCount = slotCount;
    return locals;
}

// A slot as a locals object's slots start: unset with no flags (the payload of an unset value is
// never read).
static_assert(offsetof(RValue, kind) == offsetof(RValue, flags) + 4, "flags and kind form one 8-byte word");
inline bool VM_IsUntouchedLocal(const RValue* slot) {
    uint64_t flagsAndKind;
    std::memcpy(&flagsAndKind, &slot->flags, sizeof flagsAndKind);
    return flagsAndKind == uint64_t{VALUE_UNSET} << 32;
}
// Releases the slots from first to end and leaves them unset.
void VM_UnsetLocals(RValue* first, RValue* end);

// Gives a locals object back, its values released.
inline void VM_FreeLocals(ZVObjectBase* locals) {
    if (locals == nullptr) return;
    // Objects of the collector's table, or without a slot array, go back to the object pool; one
    // a script function closes over lives on with the function (a later call must not reuse it).
    if (__builtin_expect(locals->gcIndex >= 0 || locals->slots == nullptr || locals->varMap != nullptr ||
                             locals->namedVars != nullptr || locals->objectKind != 0 || locals->closureCount != 0,
                         0))
        return VM_FreeLocalsSlow(locals);
    // An event's locals object has a slot for every local of the game and most stay unset: one
    // test of the flags and kind word per slot finds the few that were written.
    RValue* slot = locals->slots;
    RValue* const end = slot + locals->slotCount;
    while (slot != end && VM_IsUntouchedLocal(slot)) ++slot;
    if (slot != end) VM_UnsetLocals(slot, end);
    locals->outerScope = nullptr;
    locals->poolNext = VM_FreeLocalsList;
    VM_FreeLocalsList = locals;
}
// Frees the free list's objects (the end of a run of the game).
void VM_FreeLocalsPool();
// In object mode local slot 0 is the arguments object of the call.
void VM_GiveArgumentsObject(ZVObjectBase* locals, ZVObjectBase* argumentsObject);

// Moves n argument values by delta bytes; an array owned by a moved value follows it.
inline void VM_MoveArguments(uint8_t* from, int32_t n, int32_t delta) {
    std::memmove(from + delta, from, static_cast<size_t>(n) * kVMValueBytes);
    for (int32_t i = 0; i < n; ++i) {
        RValue v;
        std::memcpy(&v, from + delta + i * kVMValueBytes, kVMValueBytes);
        if (v.Kind() == VALUE_ARRAY && v.arr != nullptr && v.arr->owner == reinterpret_cast<RValue*>(from + i * kVMValueBytes))
            v.arr->owner = reinterpret_cast<RValue*>(from + delta + i * kVMValueBytes);
    }
}

// The room a script call into blob needs below the stack pointer: its record, the callee's longest
// straight run, and 8 bytes for aligning the arguments. Past the room a jump in the blob keeps
// (its longest run and the reserve), that is the record and the 8 bytes.
constexpr int32_t kVMCallRoomPastRun = kVMCallRecordBytes + 8;
inline int64_t VM_CallRoom(const VMBuffer* blob) {
    return int64_t(kVMCallRoomPastRun) + blob->pushBound + kVMStackCallReserve;
}

// The register-resident loop's own script calls lay partial records: what their returns read (the
// caller's code entry, locals, argument count, the record before and the caller's next record),
// and not the saved pc, self and other, the try records and the arguments object. Nothing reads
// those before a sync point of the loop (a handler, a built-in, the message pump, a stack growth,
// a return the loop hands over), and every one of them completes the frame's partial records
// first (VM_CompleteCalls): those are the innermost ones of the frame, count of them. Until then,
// self and other are the ones of each partial call (only a with-statement's handler or a call
// through a value changes them for a running call), no try record exists (made by a built-in) and
// the profiler is off (the loop makes no call while it runs, and only a built-in starts it).
// While a record is partial the stack block cannot move (only a sync point grows it), so the
// record before is kept as its address, in the saved-self field (VM_PartialLink), and the saved-pc
// field says whether the arguments were all numbers when the call was made (numbers: nothing else
// writes an argument before a sync point, so the return has nothing of them to release).
inline VMCallRecord* VM_PartialLink(const VMCallRecord* record) { return reinterpret_cast<VMCallRecord*>(record->savedSelf); }
// What a partial record's saved-pc field says of its call. A repeat is a call of the running code
// entry, with one number argument, made from a call without a locals object into code that takes
// none (a recursion such as fib's): the caller's code entry is the callee's, its locals none, and
// the argument was not moved, so the record holds only the resume record, the link and the
// caller's argument count, and its return restores nothing else (VM_CompleteCalls writes the rest).
// No pc is negative, so the running record is a repeat's exactly when its saved pc says so; until
// it is completed, its argument is the number the call pushed.
enum : int32_t {
    kVMPartialHeld = 0,     // the arguments may hold something: the return releases them
    kVMPartialNumbers = 1,  // the arguments were all numbers
    kVMPartialRepeat = -1,
};
// The fields every script call record holds, laid under the arguments at arguments: the record
// becomes current and the callee's arguments VM_Args.
inline VMCallRecord* VM_LayCallRecord(VMExecFrame* frame, uint8_t* arguments, int32_t gap, int32_t argc,
                                      const VMRecord* resume) {
    auto* record = reinterpret_cast<VMCallRecord*>(arguments - kVMCallRecordBytes);
    record->callerArgCount = VM_ArgCount;
    record->savedLocalsSupplied = static_cast<int16_t>(frame->localsSupplied);
    record->argsGap = static_cast<int16_t>(gap);
    record->savedLocals = frame->locals;
    record->savedCode = frame->code;
    record->resume = resume;
    VM_Args = reinterpret_cast<RValue*>(arguments);
    VM_ArgCount = argc;
    frame->callRecord = record;
    ++frame->callDepth;
    return record;
}
inline VMCallRecord* VM_PushPartialRecord(VMExecFrame* frame, uint8_t* arguments, int32_t gap, int32_t argc,
                                          const VMRecord* resume, bool numberArguments) {
    VMCallRecord* const previous = frame->callRecord;
    VMCallRecord* const record = VM_LayCallRecord(frame, arguments, gap, argc, resume);
    record->savedSelf = reinterpret_cast<ZVObjectBase*>(previous);
    record->savedPc = numberArguments ? kVMPartialNumbers : kVMPartialHeld;
    return record;
}
// Lays a repeat's partial record under its argument at arguments (8-byte aligned) and makes it
// current: the frame's code entry and locals stay as they are.
inline VMCallRecord* VM_PushRepeatRecord(VMExecFrame* frame, uint8_t* arguments, const VMRecord* resume) {
    auto* record = reinterpret_cast<VMCallRecord*>(arguments - kVMCallRecordBytes);
    record->savedPc = kVMPartialRepeat;
    record->callerArgCount = VM_ArgCount;
    record->savedSelf = reinterpret_cast<ZVObjectBase*>(frame->callRecord);
    record->resume = resume;
    VM_Args = reinterpret_cast<RValue*>(arguments);
    VM_ArgCount = 1;
    frame->callRecord = record;
    ++frame->callDepth;
    return record;
}
// Writes the rest of the frame's count innermost records, which the loop laid partial.
void VM_CompleteCalls(VMExecFrame* frame, int32_t count);

// Lays the record of a script call under the arguments at arguments (already 8-byte aligned, gap
// bytes below where they were pushed) and makes it current: the caller's place (returnPc), self,
// other and locals go into it. The engine's calls go through here (no resume: the return goes on
// at the saved pc).
inline VMCallRecord* VM_PushCallRecord(VMExecFrame* frame, uint8_t* arguments, int32_t gap, int32_t argc,
                                       int32_t returnPc, ZVObjectBase* argumentsObject) {
    VMCallRecord* const previous = frame->callRecord;
    VMCallRecord* const record = VM_LayCallRecord(frame, arguments, gap, argc, nullptr);
    record->previousFromEnd =
        previous == nullptr ? -1 : static_cast<int32_t>(VM_BlockEnd(frame) - reinterpret_cast<uint8_t*>(previous));
    record->savedPc = returnPc;
    record->savedSelf = frame->self;
    record->savedOther = frame->other;
    record->tryRecord = nullptr;
    record->argumentsObject = argumentsObject;
    return record;
}

// Enters a script call whose argc arguments lie at sp, with that room below sp already there: lays
// the call record under the arguments (moved down 4 bytes when they are not 8-byte aligned:
// built-ins and argument readers take them as RValue arrays) and switches the frame to the
// callee. Answers the new stack pointer (the record).
inline uint8_t* VM_EnterCall(VMExecFrame* frame, CCode* code, int32_t argc, uint8_t* sp, ZVObjectBase* locals,
                             ZVObjectBase* argumentsObject) {
    const int32_t gap = (reinterpret_cast<uintptr_t>(sp) & 7) != 0 ? 4 : 0;
    if (gap != 0) VM_MoveArguments(sp, argc, -gap);
    VMCallRecord* const record = VM_PushCallRecord(frame, sp - gap, gap, argc, frame->pc, argumentsObject);
    frame->pc = code->startOffset;
    frame->code = code;
    VM_EnterBlob(frame, code->code);
    frame->localsSupplied = locals != nullptr ? 1 : 0;
    frame->locals = locals != nullptr ? locals : VM_NewLocals(code->locals);
    if (g_GameHeader.objectMode) VM_GiveArgumentsObject(frame->locals, argumentsObject);
    return reinterpret_cast<uint8_t*>(record);
}

// Try records are memory-manager blocks of the script-object runtime; a call's go with its record.
inline void VM_FreeTryRecords(VMCallRecord* record) {
    while (VMTryRecord* node = record->tryRecord) {
        record->tryRecord = node->next;
        MemoryManager::Free(node);
    }
}

// Releases the values among a returning callee's arguments that hold something, from the first
// such one to end, and leaves those undefined.
void VM_DropHeldArguments(RValue* from, RValue* end);

// Releases what a returning callee's n arguments hold. The slots lie below the stack once the
// call is gone and nothing reads them again, so numbers keep their bits: one kind test per
// argument, and the release walk (out of line) only when one holds something.
inline void VM_DropArguments(RValue* args, int32_t n) {
    RValue* arg = args;
    RValue* const end = args + n;
    while (arg != end && !RValue_MayHold(arg->kind)) ++arg;
    if (__builtin_expect(arg != end, 0)) VM_DropHeldArguments(arg, end);
}

// Takes the running call's record off (not the bottom one): the caller's self, other, locals,
// code entry and arguments come back and the callee's locals, try records and arguments go. The
// caller's pc and blob are left to the caller (VM_LeaveCall sets them; the fast loop keeps its
// place in registers). Answers the stack pointer past the callee's arguments.
inline uint8_t* VM_PopCallRecord(VMExecFrame* frame, VMCallRecord* record) {
    // The profiler's zone of the call (VM_CallScript opened it: the fast loop leaves profiled calls
    // to it).
    if (__builtin_expect(g_ProfilerActive, 0)) CProfiler_EndZone();
    --frame->callDepth;
    const int32_t calleeArgCount = VM_ArgCount;
    RValue* const calleeArgs = VM_Args;
    frame->self = record->savedSelf;
    frame->other = record->savedOther;
    frame->code = record->savedCode;
    VMCallRecord* const previous = VM_RecordAtFromEnd(frame, record->previousFromEnd);
    frame->callRecord = previous;
    if (frame->localsSupplied == 0) VM_FreeLocals(frame->locals);
    frame->locals = record->savedLocals;
    frame->localsSupplied = record->savedLocalsSupplied;
    if (__builtin_expect(record->tryRecord != nullptr, 0)) VM_FreeTryRecords(record);
    VM_DropArguments(calleeArgs, calleeArgCount);
    VM_Args = previous != nullptr ? reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(previous) + kVMCallRecordBytes) : nullptr;
    VM_ArgCount = record->callerArgCount;
    return reinterpret_cast<uint8_t*>(record) + kVMCallRecordBytes + record->argsGap + calleeArgCount * kVMValueBytes;
}

// Takes a partial record off (VM_PushPartialRecord), as VM_PopCallRecord takes a whole one: the
// callee's locals (engine-made: the loop's calls supply none) and arguments (unless they were
// numbers) go, the caller's code entry, locals and arguments come back; self, other, the
// profiler's zones and try records are as the call left them. Answers the stack pointer past the
// callee's arguments.
inline uint8_t* VM_PopPartialRecord(VMExecFrame* frame, VMCallRecord* record) {
    --frame->callDepth;
    const int32_t calleeArgCount = VM_ArgCount;
    RValue* const calleeArgs = VM_Args;
    frame->code = record->savedCode;
    uint8_t* const previous = reinterpret_cast<uint8_t*>(VM_PartialLink(record));
    frame->callRecord = reinterpret_cast<VMCallRecord*>(previous);
    VM_FreeLocals(frame->locals);
    frame->locals = record->savedLocals;
    frame->localsSupplied = record->savedLocalsSupplied;
    if (record->savedPc == kVMPartialHeld) VM_DropArguments(calleeArgs, calleeArgCount);
    VM_Args = reinterpret_cast<RValue*>(previous + kVMCallRecordBytes);
    VM_ArgCount = record->callerArgCount;
    return reinterpret_cast<uint8_t*>(record) + kVMCallRecordBytes + record->argsGap + calleeArgCount * kVMValueBytes;
}

// Takes a repeat's partial record off: only the record and the arguments change (its number
// argument has nothing to release). Answers the stack pointer past the argument.
inline uint8_t* VM_PopRepeatRecord(VMExecFrame* frame, VMCallRecord* record) {
    --frame->callDepth;
    uint8_t* const previous = reinterpret_cast<uint8_t*>(VM_PartialLink(record));
    frame->callRecord = reinterpret_cast<VMCallRecord*>(previous);
    VM_Args = reinterpret_cast<RValue*>(previous + kVMCallRecordBytes);
    VM_ArgCount = record->callerArgCount;
    return reinterpret_cast<uint8_t*>(record) + kVMCallRecordBytes + kVMValueBytes;
}

// Leaves the running script call: the caller's place, self, other, locals and arguments come back
// from the record, the callee's locals and arguments go. Answers the stack pointer past the
// callee's arguments. The bottom record (no saved code entry) only ends the count.
inline uint8_t* VM_LeaveCall(VMExecFrame* frame) {
    VMCallRecord* record = frame->callRecord;
    if (record->savedCode == nullptr) {
        --frame->callDepth;
        return reinterpret_cast<uint8_t*>(record) + kVMCallRecordBytes;
    }
    uint8_t* const sp = VM_PopCallRecord(frame, record);
    frame->pc = record->savedPc;
    VMBuffer* const blob = frame->code->code;
    if (!blob->Prepared()) VM_Prepare(blob);
    VM_EnterBlob(frame, blob);
    return sp;
}

// A built-in raised: its result and arguments are released (the handler resumes below them) and
// the arguments' place is answered.
uint8_t* VM_AbandonBuiltinCall(uint8_t* sp, RValue* args, int32_t n, RValue* result);

// The finish shared by both loops: open with-statements end, the bottom record's try records go
// and the value on top (if any) becomes the result. The stack block stays (VM_Execute gives it
// back). Most runs (an instance's event, which asks for a result but ends without a value) want
// none of it, and find that with one test each.
void VM_FinishRunSlow(VMExecFrame* frame, RValue* result, uint8_t* sp, int32_t argCount);
inline void VM_FinishRun(VMExecFrame* frame, RValue* result, uint8_t* sp, int32_t argCount) {
    const bool value = result != nullptr && sp < reinterpret_cast<uint8_t*>(frame->callRecord);
    if (__builtin_expect(value || VM_WithOpenTotal > 0 ||
                             (frame->callRecord != nullptr && frame->callRecord->tryRecord != nullptr),
                         0))
        return VM_FinishRunSlow(frame, result, sp, argCount);
    VM_ArgCount = argCount;
}
// After an instruction: a pending throw caught in this frame resumes at its handler (true); one
// caught further out leaves it pending (false: the loop ends).
bool VM_TakePendingThrow(VMExecFrame* frame, uint8_t*& sp);
// The frame of the running event pass that may go on to its next instance (VMPassContinuation),
// or null.
extern VMExecFrame* VM_PassFrame;
// At the end of a run of VM_PassFrame's code with the stack at sp: when the run ended plainly (the
// stack empty, VM_PassBreaks clear) and the pass gives a next instance, the frame is set up for the
// run on it (true).
bool VM_ContinuePass(VMExecFrame* frame, uint8_t* sp);
// A callee that ran off its end returns the number 0.
uint8_t* VM_ReturnFromFallenOffCallee(VMExecFrame* frame);
// The general loop from the frame's pc with the stack at sp (VM_RunDebug starts it on a fresh
// frame; the predecoded loop hands over to it when it enters a blob without records). argCount is
// the argument count the run restores when it ends.
void VM_RunGeneral(VMExecFrame* frame, RValue* result, uint8_t* sp, int32_t argCount);
