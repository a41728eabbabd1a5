// What the engine needs of the with-statement beyond its two instructions: leaving statements
// that their popenv will never end (a throw caught below them, a frame that stops early).
#pragma once
#include <cstdint>

struct VMExecFrame;

// Leaves every with-statement of frame entered after the stack stood at stackPosition (the stack
// pointer a catch resumes with); null leaves them all, for a frame that is ending. Their list
// blocks are freed and self and other become what the outermost of them saved. Statements of
// frames that have already ended are dropped on the way. Call it before the stack is reset or
// freed: the saved self and other are read from it.
void VM_WithUnwind(VMExecFrame* frame, const uint8_t* stackPosition);

// With-statements entered and not yet left, in all frames (tests and diagnostics).
int32_t VM_WithOpenCount();
