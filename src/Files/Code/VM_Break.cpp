#include "Files/Code/VM_Break.h"

#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Debug.h"
#include "Files/Context/Clock.h"
#include "Files/Services/Profiler.h"

VMBreakpoint VM_Breakpoints[kBreakpointSlots];
VMStepState VM_Step;
bool g_DebugServerRunning = false;
void (*VM_PausedLoop)() = nullptr;
void (*VM_DebuggerPoll)() = nullptr;

namespace {

constexpr uint32_t kPollEvery = 20000;         // instructions between two looks at the clock
constexpr int64_t kPollIntervalMicros = 500000;  // a long script keeps the connection alive
constexpr int32_t kArrayIndexLimit = 32000;

enum StepMode : int32_t { STEP_NONE = -1, STEP_LINE = 0, STEP_OVER = 1, STEP_OUT = 2 };

void WriteWord(uint8_t* address, uint32_t word) { std::memcpy(address, &word, 4); }
uint32_t ReadWord(const uint8_t* address) {
    uint32_t word;
    std::memcpy(&word, address, 4);
    return word;
}

// A slot is free when cleared, and also before the table was first cleared (all zero then): a
// break word met that early must not write through a null address.
bool SlotFree(const VMBreakpoint& slot) { return slot.address == kFreeBreakpoint || slot.address == nullptr; }

VMBreakpoint* FindFreeSlot(int32_t slots) {
    for (int32_t i = 0; i < slots; ++i)
        if (SlotFree(VM_Breakpoints[i])) return &VM_Breakpoints[i];
    return nullptr;
}

VMBreakpoint* FindSlot(const uint8_t* address, int32_t slots) {
    for (int32_t i = 0; i < slots; ++i)
        if (VM_Breakpoints[i].address == address) return &VM_Breakpoints[i];
    return nullptr;
}

// Whether stepping stops at the instruction about to run.
bool StepStops(const VMExecFrame* frame) {
    const char* const source = VM_FrameSource(frame);
    if (VM_Step.mode == STEP_NONE || source == nullptr) return false;
    // The line of the instruction about to run, at its own offset: pc already lies past its word,
    // where a one-word instruction that ends a line would read as the next line's.
    const int32_t line = VM_GetLineNumber(VM_FindLineEntry(VM_FrameLineTable(frame), frame->currentOffset), source);
    const bool otherSource = source != VM_Step.lastSource;
    if (!otherSource && line == VM_Step.lastLine) return false;
    const bool notDeeper = frame->callDepth <= VM_Step.savedCallDepth;
    switch (VM_Step.mode) {
        case STEP_LINE: return true;
        case STEP_OVER: return notDeeper;
        case STEP_OUT: return notDeeper && otherSource;
        default: return false;
    }
}

uint8_t* CheckArrayIndex(uint8_t* sp, VMExecFrame* frame) {
    int32_t index;
    std::memcpy(&index, sp, 4);
    if (index < 0) VM_Error(frame, "Array index must be positive");
    else if (index >= kArrayIndexLimit) VM_Error(frame, "Array index must be < %d", kArrayIndexLimit);
    return sp;
}

// Pauses, then runs the instruction the break word stood for with the break's stack.
uint8_t* PauseAndRun(uint8_t* sp, VMExecFrame* frame) {
    // Back to the break itself: the word it replaced is fetched again from there.
    CProfiler_SetPaused(true);
    const int32_t at = frame->currentOffset;
    frame->pc = at;
    VM_RestoreBreakpointWords();
    if (VM_PausedLoop != nullptr) {
        VM_PausedLoop();
        // The paused loop's service puts the break words back after each request it answers:
        // take them out again, so the word read below is the program's own.
        VM_RestoreBreakpointWords();
    }
    const uint32_t word = ReadWord(frame->codeWords + at);
    frame->pc = at + VM_InstructionLength(word);
    VM_CurrentFrame = frame;
    // The word may be an index check, which checks as ever. A breakpoint never stands on another
    // breakpoint word, but a damaged table must not recurse forever.
    if (VM_Opcode(word) != OP_BREAK || VM_BreakSubOperation(word) != VM_BREAK_BREAKPOINT)
        sp = VM_HandlerTable[VM_HandlerIndex(word)](word, sp, frame->codeWords + at + 4, frame);
    VM_CurrentFrame = frame;
    VM_InsertBreakpointWords();
    return sp;
}

}  // namespace

void VM_ClearBreakpoints() {
    for (VMBreakpoint& slot : VM_Breakpoints) slot = {0, kFreeBreakpoint};
    VM_Step.pollCounter = 0;
}

void VM_AddBreakpoint(uint8_t* address) {
    if (FindSlot(address, kBreakpointAddable) != nullptr) return;
    if (VMBreakpoint* slot = FindFreeSlot(kBreakpointAddable)) *slot = {ReadWord(address), address};
}

void VM_RemoveBreakpoint(uint8_t* address) {
    if (VMBreakpoint* slot = FindSlot(address, kBreakpointAddable)) *slot = {0, kFreeBreakpoint};
}

void VM_RestoreBreakpointWords() {
    for (int32_t i = kBreakpointSlots - 1; i >= 0; --i)
        if (!SlotFree(VM_Breakpoints[i])) WriteWord(VM_Breakpoints[i].address, VM_Breakpoints[i].savedWord);
}

void VM_InsertBreakpointWords() {
    for (const VMBreakpoint& slot : VM_Breakpoints)
        if (!SlotFree(slot)) WriteWord(slot.address, kBreakpointWord);
}

bool VM_BreakpointSavedWord(const uint8_t* address, uint32_t* word) {
    const VMBreakpoint* slot = FindSlot(address, kBreakpointSlots);
    if (slot == nullptr) return false;
    *word = slot->savedWord;
    return true;
}

uint32_t VM_DebugBeforeInstruction(VMExecFrame* frame, uint32_t word) {
    if (++VM_Step.pollCounter > kPollEvery) {
        VM_Step.pollCounter = 0;
        // A long-running script keeps the debugger's connection answered.
        if (VM_DebuggerPoll != nullptr && Timer_Now() - VM_Step.lastPollTime > kPollIntervalMicros) VM_DebuggerPoll();
    }
    if (!StepStops(frame) && !VM_Step.stopRequest) return word;
    VM_Step.stopRequest = false;
    VM_Step.mode = STEP_NONE;
    return kStepStopWord;
}

VM_HANDLER(DoBreak) {
    (void)operand;
    switch (VM_BreakSubOperation(word)) {
        case VM_BREAK_CHECK_INDEX: return CheckArrayIndex(sp, frame);
        case VM_BREAK_BREAKPOINT: return PauseAndRun(sp, frame);
        default: return sp;
    }
}
