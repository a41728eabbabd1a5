// The interpreter: execution frames, call records, engine state and the instruction handlers.
//
// The value stack grows downward inside one block per VM_Execute; entries are packed back to back
// with these widths: a script value 16 bytes, double and int64 8, float, int32 and bool 4, and a
// string 8 (a pointer to an RValueString holding one reference: pointers are 8 bytes here).
//
// VM_Execute runs one code entry on a value stack of its own (16 KB at the start). Script calls
// push a VMCallRecord on the same stack and switch the frame; nested VM_Execute runs (events,
// built-ins that run code) chain frames. VM_Prepare predecodes each blob once into a handler array
// and an offset map, and checks it: a blob with a word or operand outside the code, an unknown
// opcode, a branch off an instruction boundary, a static index outside its table, or an instruction
// that provably reads a stack entry of another type (VM_Verify: a conservative walk of the entry
// types along the control flow) is refused with an interpreter error at its first run. The general
// loop (VM_UsePredecoded = false) and the debug loop (a debugger) decode every word and run the
// handlers, so breakpoints take effect; tests run programs both ways and compare, and a
// differential test runs thousands of generated programs through both.
//
// The handlers live by family: VM_Control (branches, calls, ret, exit), VM_With (with-statements),
// VM_Push, VM_Pop, VM_Arith, VM_Bitwise, VM_Compare, VM_Conv, VM_Break; VM_Operand.h holds the
// typed-operand rules and the number operations the operators and the fast forms share. Limits
// replace the hardware stack overflow: 200 nested runs, 100,000 script calls, a 256 MB value stack;
// each reports "Stack overflow..." and the game goes on. Errors go through Code_Error (ScriptError
// exits 1, VM_Error exits 255, ErrorReport adds the call stack from VM_Debug).
#pragma once
#include <array>
#include <cstdint>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Variable/RValue.h"

class CScript;

// An active try block of a script call: its handler offsets (-1 absent) and where the stack
// stood when it began, as a distance from the end of the frame's stack block (blocks grow at
// their start, so the distance survives a growth). Nodes of one call form a stack, newest first.
struct VMTryRecord {
    VMTryRecord* next;
    int32_t catchOffset;
    int32_t finallyOffset;
    int32_t resumeFromEnd;
};

// One run of VM_Execute. The running code entry names everything else about the running code: its
// name, line table and source text are read from it (VM_FrameName and the two after it) rather
// than copied at every script call.
struct VMExecFrame {
    VMExecFrame* inner = nullptr;  // frame of a VM_Execute entered while this one runs
    VMExecFrame* outer = nullptr;  // frame current when this one began
    uint8_t* stackBase = nullptr;
    ZVObjectBase* locals = nullptr;
    ZVObjectBase* self = nullptr;
    ZVObjectBase* other = nullptr;
    const uint8_t* codeWords = nullptr;
    struct VMCallRecord* callRecord = nullptr;  // bottom of the running function's stack part
    VMBuffer* blob = nullptr;     // the running code entry's blob
    int32_t scratch = 0;
    int32_t stackSize = 0;
    int32_t pc = 0;               // byte offset of the next instruction
    int32_t nextHandler = 0;      // handler index of the instruction after the running one
    int32_t callDepth = 0;        // script calls active in this frame
    int32_t codeLength = 0;
    int32_t currentOffset = 0;    // byte offset of the instruction being executed
    // 1: the caller owns the locals object. Placed among the 4-byte fields so the frame has no
    // padding: VM_Execute writes it field by field, with no clearing of the whole first.
    int32_t localsSupplied = 0;
    int32_t* offsetMap = nullptr;
    CCode* code = nullptr;        // the running code entry (error reports name it)
};

inline const char* VM_FrameName(const VMExecFrame* frame) { return frame->code != nullptr ? frame->code->name : nullptr; }
inline VMBuffer* VM_FrameLineTable(const VMExecFrame* frame) {
    return frame->code != nullptr ? frame->code->lineTable : nullptr;
}
inline const char* VM_FrameSource(const VMExecFrame* frame) { return frame->code != nullptr ? frame->code->source : nullptr; }

// Pushed on the value stack by a script call; the callee's arguments lie directly above it. It
// keeps only what the callee may change or what cannot be found again: the caller's blob, name,
// line table and source text come from its code entry, and the caller's arguments lie directly
// above the previous record (every call, the bottom one included, lays its arguments there).
struct VMCallRecord {
    int32_t savedPc;
    int32_t callerArgCount;
    int32_t previousFromEnd;  // previous record as a distance from the block's end; -1 none
    int16_t savedLocalsSupplied;
    int16_t argsGap;  // bytes the callee's arguments were moved down to align them (0 or 4)
    ZVObjectBase* savedSelf;
    ZVObjectBase* savedOther;
    ZVObjectBase* savedLocals;
    CCode* savedCode;  // the caller's code entry; null marks the bottom record
    VMTryRecord* tryRecord;
    ZVObjectBase* argumentsObject;
    // The caller's next record when the register-resident loop made the call: its return goes on
    // there without finding the caller's place again. Null when a handler made the call.
    const struct VMRecord* resume;
};

// The value stack: the first block of a VM_Execute, the step it grows by, and the room a script
// call wants left below its record before it grows the block.
constexpr int32_t kVMStackBlockBytes = 16384;
constexpr int32_t kVMStackGrowBytes = 16384;
constexpr int32_t kVMStackCallReserve = 1024;
// Bounds that replace a crash by a "Stack overflow..." report: VM_Execute frames nested through
// built-ins (each costs native stack), script calls active in one frame, and one value stack.
constexpr int32_t kVMMaxNestedExecute = 200;
constexpr int32_t kVMMaxCallDepth = 100000;
constexpr int32_t kVMMaxStackBytes = 256 * 1024 * 1024;

// Engine state shared with the rest of the system.
extern VMExecFrame* VM_CurrentFrame;
extern int32_t VM_ArgCount;
extern RValue* VM_Args;
extern BuiltinFunction* VM_CurrentBuiltin;
// The stack pointer when the running built-in was called: its arguments lie from there up.
extern uint8_t* VM_BuiltinStackTop;
extern bool VM_Trace;
// False: every VM_Execute runs the general loop (VM_RunDebug) instead of the predecoded one. The
// two must give the same results; tests run programs both ways.
extern bool VM_UsePredecoded;
// Branch instructions executed, program-wide; every 4096th drains the window's message queue
// through VM_MessagePump (tests count the drains by replacing it). The count is kept as the
// branches left until the next drain (1 to 4096) and the drains due so far, so that counting a
// branch is one decrement and test.
extern uint32_t VM_BranchesToPump;
extern uint32_t VM_BranchRounds;
extern void (*VM_MessagePump)();
constexpr uint32_t kVMMessagePumpMask = 0xFFF;
constexpr uint32_t kVMBranchesPerPump = kVMMessagePumpMask + 1;
// The branch count (modulo 2^32, as a uint32 counter wraps), and setting it.
inline uint32_t VM_BranchCount() { return VM_BranchRounds * kVMBranchesPerPump + (kVMBranchesPerPump - VM_BranchesToPump); }
inline void VM_SetBranchCount(uint32_t count) {
    VM_BranchRounds = count / kVMBranchesPerPump;
    VM_BranchesToPump = kVMBranchesPerPump - (count & kVMMessagePumpMask);
}
// Counts a branch; true when this one is due to drain the queue (the caller drains it).
inline bool VM_CountBranch() {
    if (__builtin_expect(--VM_BranchesToPump != 0, 1)) return false;
    VM_BranchesToPump = kVMBranchesPerPump;
    ++VM_BranchRounds;
    return VM_MessagePump != nullptr;
}
// VM_Execute frames active (the nesting through built-ins that run code).
int32_t VM_NestingDepth();

// A thrown value waiting for its catching frame (set by the script-object runtime's throw).
struct VMPendingThrow {
    bool pending = false;
    VMExecFrame* frame = nullptr;
    uint8_t* stackPosition = nullptr;
    RValue value{};
};
extern VMPendingThrow VM_PendingThrow;
// A throw that nothing catches, once reported (the report returns in a game started by another
// game, while the debugger evaluates, under a test's error catcher): every running frame ends its
// code. Its stack is left as the throw found it, which the next instruction cannot read, so the
// throw stays pending with no frame to take it; each loop ends its run at once and the outermost
// frame's end clears it. Nothing happens while no code runs.
void VM_AbandonRuns();
// Nonzero once something happened after which a running event pass's run must end the long way
// instead of going on to its next instance in its frame (VM_ContinuePass): a try hooked, the
// debugger started. The pass's run clears it as it begins; whatever sets it calls VM_BreakPasses.
// The profiler coming on ends the run too, through its own flag (g_ProfilerActive).
extern uint32_t VM_PassBreaks;
inline void VM_BreakPasses() { VM_PassBreaks = 1; }

// Reads one typed stack entry as a value (no reference taken); returns the address past it.
uint8_t* VM_ReadStackEntry(RValue* out, uint32_t type, uint8_t* entry);

// Builds the handler array and offset map of a blob once.
void VM_Prepare(VMBuffer* blob);

void VM_Execute(CCode* code, ZVObjectBase* self, ZVObjectBase* other, RValue* result, ZVObjectBase* locals,
                int32_t argc, RValue* args, int32_t reserved, ZVObjectBase* argumentsObject);
// An event pass's runs of code entries on instance after instance (each its own self and other):
// the standard stack block VM_Execute's short path takes and gives back for every run is taken at
// the first run and kept to the end of the pass, each run's frame set up on it. A run the short
// path would not take goes VM_Execute's other way.
// An event pass's way on from inside the interpreter (VMEventFrame::Run): when a run ends plainly
// at its code's end, next may give the instance the same code runs on next, the pass's own
// bookkeeping for it done, or null to end the run the long way.
struct VMPassContinuation {
    ZVObjectBase* (*next)(void* state);
    void* state;
};

class VMEventFrame {
public:
    VMEventFrame() = default;
    ~VMEventFrame();
    VMEventFrame(const VMEventFrame&) = delete;
    VMEventFrame& operator=(const VMEventFrame&) = delete;

    // VM_Execute(code, self, self, result) with no arguments and no locals object; with more, a
    // run that ends plainly may go on in the same frame with the instance more gives.
    void Run(CCode* code, ZVObjectBase* self, RValue* result, const VMPassContinuation* more = nullptr);

private:
    void Choose(CCode* code);

    uint8_t* m_block = nullptr;
    // What the code's own facts say of the short path, decided when the code (or its blob) differs
    // from the last run's: most passes run one handler's code on every instance.
    const CCode* m_code = nullptr;
    const VMBuffer* m_blob = nullptr;
    bool m_short = false;
};

void VM_RunFast(VMExecFrame* frame, RValue* result);
void VM_RunDebug(VMExecFrame* frame, RValue* result, bool freeLocals);
uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* sp, VMExecFrame* frame, ZVObjectBase* locals,
                       ZVObjectBase* argumentsObject);
uint8_t* VM_PopFrame(uint8_t* sp, VMExecFrame* frame);
uint8_t* VM_GrowStack(uint8_t* sp, VMExecFrame* frame);
// Makes sure at least bytes lie free below sp, growing the block when not; past the stack bound it
// reports a stack overflow, ends the frame's code and answers the emptied stack.
uint8_t* VM_EnsureStack(uint8_t* sp, VMExecFrame* frame, int32_t bytes);
// Reports "Stack overflow...", pops every script call of the frame and ends its code: the run
// finishes without a result. Answers the stack pointer of the emptied stack.
uint8_t* VM_StackOverflow(uint8_t* sp, VMExecFrame* frame);
// Every jump (branches, the with-statement's loop) keeps room below the stack for the longest
// straight run of the running blob, so no instruction between two jumps can push past the block.
inline uint8_t* VM_KeepRunRoom(uint8_t* sp, VMExecFrame* frame) {
    const int32_t need = frame->blob->pushBound + kVMStackCallReserve;
    if (__builtin_expect(sp - frame->stackBase >= need, 1)) return sp;
    return VM_EnsureStack(sp, frame, need);
}
// A 16-byte number 0 written as an entry at p.
void VM_StoreZero(uint8_t* p);

// Instruction handlers, indexed by opcode & 0x1F (the handler column of VM_OPCODES).
#define VM_HANDLER(name)                                                                          \
    uint8_t* name([[maybe_unused]] uint32_t word, [[maybe_unused]] uint8_t* sp,                   \
                  [[maybe_unused]] const uint8_t* operand, [[maybe_unused]] VMExecFrame* frame)
#define VM_DECLARE_HANDLER(ident, byte, name, mnemonic, handler, form, effect, locals, operandClass) VM_HANDLER(handler);
VM_OPCODES(VM_DECLARE_HANDLER)
#undef VM_DECLARE_HANDLER
// Reached through DoPopNull for opcode 0xFF, with the word as it stands or with its low byte
// replaced by its type byte (both are understood).
VM_HANDLER(DoBreak);
// The specialised forms VM_Prepare substitutes for the commonest cases.
VM_HANDLER(VM_CallBuiltinFast);
VM_HANDLER(VM_CallScriptFast);
VM_HANDLER(VM_ConvInt32ToVariable);
VM_HANDLER(VM_PopLocalFast);

extern const std::array<VMInstructionHandler, 32> VM_HandlerTable;
