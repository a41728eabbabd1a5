// What the engine needs of the with-statement beyond its two instructions: leaving statements
// that their popenv will never end (a throw caught below them, a frame that stops early).
#pragma once
#include <cstdint>

struct VMExecFrame;
class ZVObjectBase;

// The popenv that goes on with a with-block: takes the next instance to visit off the frame's
// innermost block at *sp (moving *sp or the list's cursor) and answers it; null, with nothing
// changed, when none is left, or when *sp is not where that block's top stands (the body left
// entries on the stack, or took some off). The caller makes it self and jumps back to the body.
ZVObjectBase* VM_WithTakeNext(uint8_t** sp, const VMExecFrame* frame);

// Leaves every with-statement of frame entered after the stack stood at stackPosition (the stack
// pointer a catch resumes with); null leaves them all, for a frame that is ending. Their list
// blocks are freed and self and other become what the outermost of them saved. Statements of
// frames that have already ended are dropped on the way. Call it before the stack is reset or
// freed: the saved self and other are read from it.
void VM_WithUnwind(VMExecFrame* frame, const uint8_t* stackPosition);

// With-statements entered and not yet left, in all frames (tests and diagnostics).
int32_t VM_WithOpenCount();
// The same count as a variable: every run's end reads it, and none is open in almost every run.
extern int32_t VM_WithOpenTotal;
