// Breakpoints and stepping: the debugger overwrites instruction words with break words, and the
// general loop consults the stepping state before each instruction. Both end in the break
// instruction, which pauses in the debugger and then runs the instruction the break replaced.
#pragma once
#include <cstdint>

struct VMExecFrame;

constexpr int32_t kBreakpointSlots = 256;
constexpr int32_t kBreakpointAddable = 255;  // add and remove use only the first 255 slots

struct VMBreakpoint {
    uint32_t savedWord;
    uint8_t* address;  // kFreeBreakpoint when the slot is free
};
extern VMBreakpoint VM_Breakpoints[kBreakpointSlots];
inline uint8_t* const kFreeBreakpoint = reinterpret_cast<uint8_t*>(~uintptr_t{0});

// The stepping state the debugger's commands set.
struct VMStepState {
    int32_t mode = -1;  // -1 none; 0 next new line; 1 not deeper; 2 not deeper, other source
    int32_t lastLine = -1;
    const char* lastSource = nullptr;
    int32_t savedCallDepth = 0;
    bool stopRequest = false;  // the next instruction breaks
    uint32_t pollCounter = 0;
    int64_t lastPollTime = 0;  // microseconds
};
extern VMStepState VM_Step;

// The debugger's side of the interpreter. The debug server sits above the interpreter: it sets
// these as it starts and clears them as it stops, and the interpreter reaches it through nothing
// else.
// Read before every script run (a running debugger sends runs to the debug loop).
extern bool g_DebugServerRunning;
// Runs while a break pauses the game, in place of the debugger's paused loop; null: no pause.
extern void (*VM_PausedLoop)();
// Keeps the debugger's link answered from inside a long-running script; null: nothing to answer.
extern void (*VM_DebuggerPoll)();

// Every slot free; the poll counter 0 (start-up).
void VM_ClearBreakpoints();
void VM_AddBreakpoint(uint8_t* address);
void VM_RemoveBreakpoint(uint8_t* address);
// Writes the saved words back, last slot first: the code holds only the program's words.
void VM_RestoreBreakpointWords();
// Writes the breakpoint word at every used slot's address.
void VM_InsertBreakpointWords();
// The word a breakpoint at address replaced; false when there is none.
bool VM_BreakpointSavedWord(const uint8_t* address, uint32_t* word);

// The general loop's service before each instruction (pc already past the word): polls the
// debugger, and answers the stop word in place of word when stepping or a stop request says so.
uint32_t VM_DebugBeforeInstruction(VMExecFrame* frame, uint32_t word);
