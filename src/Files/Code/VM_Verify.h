// The stack-type check of predecoding. The handlers trust the types an instruction names: an
// add.v.v over two int32 entries reads 32 bytes of the stack as two script values and releases
// whatever their payloads point at. This check follows the blob's control flow from its start with
// the entry types each instruction leaves (by width class: 4-byte number, 8-byte number, string,
// variable) and refuses a blob only where a type is certain and wrong:
//   - an instruction consumes an entry whose known class differs from the one its types name;
//   - an instruction pops more entries than the stack holds since its start.
// pushenv's target is checked like any other typed read. Wherever an effect depends on data
// (calls through a value, targets from the stack, the body of a with-statement, swap forms, the
// code after a try hook, whose handlers resume with the thrower's stack) or
// two paths meet with different stacks, the stack becomes unknown and nothing further along that
// path is checked. A call by index (built-in, script, script_execute, extension) replaces its
// arguments by one value, so checking goes on after it.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Code.h"

// The word at an offset as the program wrote it (a breakpoint stands for the word it replaced).
using VMWordReader = uint32_t (*)(const VMBuffer* blob, int32_t offset);

// The built-in that sets a try block's catch and finally offsets (-1: none); the script runtime
// names it when it registers it.
void VM_SetTryHookFunction(int32_t index);

// Runs on a blob whose instructions, operands and branch targets have been found sound, following
// its code from its start (nothing when that is no instruction's start). Null when nothing is
// provably wrong; otherwise why, with the instruction's byte offset in *offset.
const char* VM_VerifyStackTypes(const VMBuffer* blob, VMWordReader wordAt, int32_t* offset);

// True when the check followed the stack along every path of the blob to its end and found nothing
// wrong: code from outside the package (the debugger's watches) runs only then, since where the
// stack is unknown nothing stops an instruction from popping past the stack's start.
bool VM_StackTrackedThroughout(const VMBuffer* blob, VMWordReader wordAt);

// Every check VM_Prepare makes, on words that are only looked at (the package writer checks each
// code entry it writes): null when VM_Prepare would let them run, otherwise why, with the
// instruction's byte offset in *offset. The stack is followed from byte offset start, where the
// entry begins running. String constants are checked against the loaded package's string table
// and built-in calls against the function table, as at a run.
const char* VM_CheckWords(const uint8_t* words, int32_t size, int32_t start, int32_t* offset);
