// Whole-number loops (LOOP_WHOLE, VM_Record.h): a loop whose end steps a local and jumps to its
// test (LOOP_LOCAL_<kind>), whose test leads into one register-form run (FUSED_LOCALS) and whose
// run leads straight back to the end. While every local the loop reads holds a whole number of at
// most 2^31 - 1 in magnitude (no -0), its end record runs the loop itself: the locals in machine
// registers as 64-bit integers, no dispatch between the records, the branches counted in bulk,
// and the locals written back (as the records would have left them) when it stops.
//
// Integer operations give exactly the doubles the records give while every value stays in that
// range: sums and differences of two such values are exact doubles, products below 2^31 are too,
// and the remainder by an int32 constant is fmod's (and the reciprocal's of VM_ModByConstant). The
// two results a double has that an integer has not stop it before anything changes: -0 (a product
// of zero and a negative number, a zero remainder of a negative dividend, zero negated) and a value
// past the range. It then hands the iteration on to the records: before the step (the end record's
// own form runs the step), or after the step and test (the body's record runs the body).
//
// Its program, kept in the blob's micro array (VMMicro entries that only this file reads) at the end
// record's micro:
//   [0] op VMW_HEADER, rule: the registers (up to five), x: the end record's own form, arg: the
//       counter's register, slots: the locals of registers 0 to 3 (slot numbers)
//   [1] op VMW_HEADER, x: the test's comparison kind, arg: the local of register 4, k: the
//       counter's step, rule: the times the end record's own form is still to run before the loop
//       is tried again, after it met a value it cannot hold (a loop over fractions, say, pays
//       for the try only now and then)
//   [2...] the body's operations, the last one a store; then VMW_NEXT of the counter's register
//          (the end: step, count, test, and on to [2])
#pragma once
#include <cstdint>
#include <vector>

#include "Files/Code/VM_Record.h"

// How a whole-number loop stopped: where the interpreter goes on.
enum VMWholeStop : uint8_t {
    VM_WHOLE_END,   // at the end record, nothing stepped since: its own form runs from there
    VM_WHOLE_BODY,  // the counter stepped and tested (the loop goes on): the body's record runs next
    VM_WHOLE_EXIT,  // the test failed: the loop's exit runs next
    VM_WHOLE_REFUSED,  // as END: a local held what the loop cannot hold
};

// The times the end record's own form runs after the loop stopped on a value it cannot hold.
constexpr uint8_t kVMWholeBackOff = 64;

// At most this many registers: the body run's four locals and the counter.
constexpr int32_t kVMWholeRegisters = 5;

// The operations of the body, one per register where they take one (the register is the op's
// offset from its group's first), as the register-form operation they stand for; _R: the operands
// the other way round; _K: the op's constant (whole, int32) in whole; MOD: by the divisor whose
// magnitude is arg, through its multiplier in whole (a remainder by a 32-bit constant in two
// multiplications); INTO: the result into the register; NEXT: the loop's end over the counter.
// clang-format off
#define VM_WHOLE_REGISTER_OPS(X) \
    X(LOAD) X(ADD) X(SUB) X(SUB_R) X(MUL) X(LOCAL_ADD_K) X(LOCAL_SUB_K) X(LOCAL_MUL_K) \
    X(INTO_ADD) X(INTO_SUB) X(INTO_MUL) X(MOD_INTO) X(STORE) X(NEXT)
#define VM_WHOLE_PLAIN_OPS(X) \
    X(LOAD_K) X(ADD_K) X(SUB_K) X(SUB_R_K) X(MUL_K) X(MOD_K) X(NEG) X(HEADER)
// clang-format on
enum VMWholeOp : uint8_t {
#define VM_WHOLE_GROUP(name) VMW_##name, VMW_##name##_1, VMW_##name##_2, VMW_##name##_3, VMW_##name##_4,
    VM_WHOLE_REGISTER_OPS(VM_WHOLE_GROUP)
#undef VM_WHOLE_GROUP
#define VM_WHOLE_PLAIN(name) VMW_##name,
    VM_WHOLE_PLAIN_OPS(VM_WHOLE_PLAIN)
#undef VM_WHOLE_PLAIN
    VMW_COUNT,
};

// Makes the loop's end record i (a LOOP_LOCAL form) a LOOP_WHOLE when the loop has that shape and
// its body's operations all have whole-number twins, appending its program to program.
void VM_MakeWholeLoop(VMRecord* records, int32_t i, std::vector<VMMicro>& program);

// Runs the loop from its end record: locals are the running code's slots (count of them), limit the
// test's constant. Counts the branches it passes (two an iteration), stopping before one that
// would drain the message queue.
VMWholeStop VM_RunWholeLoop(VMMicro* program, RValue* locals, int32_t count, double limit);
