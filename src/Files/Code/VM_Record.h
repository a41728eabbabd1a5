// The predecoded records of the register-resident loop (VM_Run.cpp): beside the handler array and
// the offset map, predecoding gives each instruction one record, and instruction n's record is
// records[n] (the offset map leads from a byte offset to it); records[count] stands for the end
// of the code. A record names the fast form that runs the instruction, or GENERAL, which syncs
// the frame and calls the instruction's handler.
//
//    0      1       2     4         8        12      16      20      24              32
//   +------+-------+-----+---------+--------+-------+-------+-------+---------------+
//   |  op  | plain | run | offset  |  word  |   a   |   b   | micro |       k       |
//   +------+-------+-----+---------+--------+-------+-------+-------+---------------+
//   op      the form that runs here (VM_FAST_OPS): a fused form for the first record of a run
//   plain   the instruction's own form: what runs when a fused run's guard fails, and what the
//           other records of a run (which keep theirs) run when a jump lands inside it
//   run     records a fused form covers (1 for every other)
//   offset  byte offset of the instruction; word: its instruction word
//   a, b, k the form's operands (below)
//   micro   a fused run's micro program: its first entry in the blob's micro array (a
//           BRANCH_LOCAL form's second target instead)
//
// A fast form decides with one or two kind tests. On anything unusual it hands the instruction to
// the handler before changing anything, so every report and every rare path comes from the
// handlers; a fused form that meets anything unusual runs its first record's own form instead.
//
// The fast forms, each with what it stands for, the guard it tests before it runs and what runs
// when the guard fails (a form that fails its guard hands the instruction on before changing
// anything, so every report comes from the handlers):
//
//   PUSH_*, POP_*: constants; locals, self, other, globals, arguments without an index; local array
//     elements. Guard: one or two kind tests. Else: the instruction's handler.
//
//   ADD ... REM, NEG_VALUE, COMPARE, CONV_*: number operators, comparisons, conversions; texts
//     joined, into the left text's own block when only its entry holds it (else the right text's,
//     the left put in front). Guard: operands are numbers (texts for ADD). Else: the handler.
//
//   JUMP, JUMP_TRUE, JUMP_FALSE: branches; the branch counter counts down to the next message-queue
//     drain. Guard: a bool on top. Else: the handler.
//
//   CALL_BUILTIN, CALL_NUMBER: built-in calls; with a number form (Code_AddNumberForms), no handler
//     set-up; inside a fused run, a form its row marks as worked out in place (BuiltinNumberInline:
//     abs, sqr) takes no call. Guard: table generation; all arguments numbers, fixed count, form
//     accepts. Else: the handler.
//
//   CALL_SCRIPT, RET_VALUE, EXIT, POPENV: script calls entered inline (VM_Engine.h), returns, the
//     with-block's next instance (a with over an object gathers its instances by stamping each,
//     i_withstamp beside the flags it reads; its seen list orders them only where one is listed
//     twice); the loop's own calls lay partial records (what their returns read, the record before
//     kept as its address, and whether the arguments were numbers), which every sync point
//     completes first (VM_CompleteCalls: the record before as its distance, saved pc, self, other,
//     no try record), and a return through one restores only what a call changes (number arguments:
//     nothing to release, as no fast form writes an argument); an event pass's run ending at EXIT
//     re-points its frame at the pass's next instance (self, other, a fresh locals object where the
//     run had one, and the first record; the bottom record stays as the run left it, untouched
//     while nothing breaks the pass; the next instance is the walk's next in the same list,
//     ObjectListedWalk::NextInList). Guard: resolved code entry (until then the call asks for more
//     room than a block has); for the pass: the stack empty, no with-statement open and one word
//     clear (VM_PassBreaks: set by a try hooked or the debugger started; cleared as the pass's run
//     begins) and the profiler off, the same object through the gate. Else: the handler; the pass's run
//     ends the long way.
//
//   FUSED: a straight run of number pushes, operators and number-form calls ending in a store (into
//     an element of a local array at a local's index too), a compare-and-branch or one value left;
//     a micro program over one register value, x = x op y storing where it loaded x; an element of
//     a local array at a local's index is one operand (an index of the first row split without a
//     divide); a remainder by an int32 constant works on the divisor's reciprocal; self's variables
//     are found at their slot's position hint, past the run's variable cache (self without a map
//     looks in an empty stand-in, so a hint needs no test for a missing map). Guard: every operand
//     a number (an element: there, its array owned). Else: the run's records one by one.
//
//   FUSED_APPEND_LOCAL: x = x + "text" over a local: the text grows in its own block. Guard: x
//     alone holds its text. Else: the run's records one by one.
//
//   FUSED_STORE_ELEMENT, FUSED_PUSH_ELEMENT: a[i] = x and a[i] over locals; a store over a number,
//     or at the row's end while the row's block has room, is written in line; growth and a text
//     replaced go out of line (StoreElementGrowing); a store that is a loop's whole body (its
//     LOOP_LOCAL_<kind> end right after it) runs the loop from there, testing x, i and a once and
//     then each iteration only its element, both branches counted at once. Guard: numbers; the
//     element there (a store: the array writable); the loop: a number counter, no drain due. Else:
//     the run's records one by one; the loop: the end's own form.
//
//   FUSED_PUSH_REAL: an int32 constant pushed as a number value. Guard: none. Else: the two
//     records.
//
//   FUSED_OPERATOR_STORE: an operator on two values from elsewhere, result stored. Guard: number
//     operands. Else: the two records.
//
//   BRANCH_LOCAL_<kind>, BRANCH_ARGUMENT_<kind>: a local or argument compared with a constant and
//     branched; both targets fixed. Guard: the variable is a number. Else: the first record's own
//     form.
//
//   STEP_LOCAL, STEP_LOCAL_JUMP: a local stepped by a constant (and the jump after). Guard: a
//     number local. Else: the first record's own form.
//
//   LOOP_LOCAL_<kind>: a loop's end: step, jump and the test of the same local; both branches
//     counted at once while neither drains the queue. Guard: a number local. Else: the first
//     record's own form.
//
//   PUSH_ARGUMENT_STEP: an argument plus a constant pushed (a recursive call's n - 1). Guard: a
//     number argument. Else: the first record's own form.
//
//   PUSH_MEMBER, POP_MEMBER: object mode's o.name read and stored, the object on the stack; each
//     record keeps a site (VMMemberSite, behind the blob's records): the member's node and the
//     object's definition hook's node in its named-property list, with the list's layout. Guard: an
//     object whose list has the kept layout (found again when not), names unchanged; a plain own
//     data property (a number for a store, default definition). Else: the handler.
//
//   FUSED_PUSH_LOCAL_MEMBER, FUSED_POP_LOCAL_MEMBER, STEP_MEMBER: o.name read or stored for a local
//     o; o.name = o.name + k (or - k, an int32 k). Guard: as the member forms, a number member for
//     the step. Else: the first record's own form.
//
//   RET_ARGUMENT: return argumentN from the loop's own call (a recursion's last step). Guard: a
//     partial record; the argument there and a number. Else: the first record's own form.
//
//   CALL_TEXT: a built-in call with a text form (Code_AddTextForms: string of a number makes the
//     number's text record straight away), no handler set-up. Guard: table generation; one
//     argument, a number value. Else: the call form.
//
//   FUSED_LOCALS: a FUSED run in register form: the locals its operations read (up to four, an
//     element operand's index among them) tested once at its start, then R_ operations over them
//     untested (x = x op y as y loaded and one x op= acc; a remainder by a constant and its store
//     in one). Guard: the locals there, each holding exactly the number kind word. Else: the run's
//     FUSED program.
//
//   LOOP_WHOLE: a loop's end (LOOP_LOCAL_<kind>) whose test leads into one FUSED_LOCALS run leading
//     back to it: the loop run in one function (VM_Loop.cpp) over the locals as 64-bit integers in
//     machine registers (sums, differences, products, a remainder by an int32 constant in two
//     multiplications, negation), written back when it stops; the branches counted in bulk,
//     stopping before a drain of the message queue. Guard: every local the loop reads holds exactly
//     the number kind word and a whole number within 2^31 - 1 (no -0); each result stays there and
//     is no -0. Else: the end's own form before its step; the body's record after it.
//
//   CALL_ARGUMENT_STEP: f(argumentN + k): PUSH_ARGUMENT_STEP and the one-argument script call after
//     it, the call's room test covering the push; its partial record marks the argument a number. A
//     call of the running code entry from the loop's own call without a locals object, into code
//     that takes none, is a repeat: its record holds only the resume record, the link and the
//     caller's argument count (the rest is the callee's, written at VM_CompleteCalls), its return
//     restores only those, and a callee that starts by comparing argument0 with a constant decides
//     on the pushed number at once; inside a repeat its argument needs no test. Guard: a number
//     argument; a call the loop makes itself, resolved; a repeat: the running call the loop's own,
//     the stack 8-byte aligned. Else: the push's own form.
//
//   ADD_RETURN: add.v.v and ret.v from the loop's own call (f(n - 1) + f(n - 2)). Guard: a partial
//     record; two numbers. Else: the add's own form.
//
//   FUSED over self (SELF_<op>_SELF_INTO, SELF_<op>_CONSTANT_INTO, SELF_BRANCH_CONSTANT): a run
//     that is all self's variables as one micro operation: self.x = self.x op self.y or op k (add,
//     sub, mul, div), self.y compared with a constant and branched; self's variable cache is
//     forgotten at its first use after self changes, not at each change. Guard: each variable at
//     its hint (else found out of line) and a number. Else: the run's records one by one.
//
// Locals objects, calls that need none (VM_CallForms.cpp), the short set-up path, sync points and
// the in-flight-store rule are in VM_Run.cpp.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

// clang-format off
#define VM_FAST_OPS(X)                                                                              \
    X(GENERAL, Reads)            /* the handler, after a sync */                                     \
    X(END, Leaves)               /* past the last instruction: the function ran off its end */       \
    X(PUSH_CONST4, Leaves)       /* a 4-byte constant entry: k's low 4 bytes */                      \
    X(PUSH_CONST8, Leaves)       /* an 8-byte constant entry (double, int64, a null string): k */    \
    X(PUSH_STRING, Leaves)       /* the blob's shared record of a string constant: k */              \
    X(PUSH_LOCAL, Reads)         /* local slot a */                                                  \
    X(PUSH_SELF, Leaves)         /* self's user variable slot a */                                   \
    X(PUSH_OTHER, Leaves)        /* other's user variable slot a */                                  \
    X(PUSH_GLOBAL, Leaves)       /* global user variable slot a */                                   \
    X(PUSH_ARGUMENT, Leaves)     /* argument a, as argumentN reads it */                             \
    X(PUSH_ELEMENT, Reads)       /* element of the array in local slot a; the index on the stack */  \
    X(POP_ELEMENT, Reads)        /* into an element of the array in local slot a; the index on the stack */ \
    X(POP_LOCAL, Reads)          /* into local slot a; b: the value is an int32 entry */             \
    X(POP_SELF, Leaves)          /* into self's slot a; b as above */                                \
    X(POP_OTHER, Leaves)         /* into other's slot a; b as above */                               \
    X(POP_GLOBAL, Leaves)        /* into global slot a; b as above */                                \
    X(POPZ_VALUE, Leaves)        /* drops a variable entry */                                        \
    X(POPZ_PLAIN, Leaves)        /* drops a number entry of a bytes */                               \
    X(CONV_INT_VAR, Leaves)      /* int32 entry to a number value */                                 \
    X(CONV_DOUBLE_VAR, Leaves)   /* double entry to a number value */                                \
    X(CONV_VAR_INT, Leaves)      /* number value to an int32 entry */                                \
    X(CONV_VAR_BOOL, Leaves)     /* number value to a bool entry */                                  \
    X(ADD, Leaves)               /* a: the operand pair (VMOperandPair); numbers, and texts joined */ \
    X(SUB, Leaves)               /* a: the operand pair */                                           \
    X(MUL, Leaves)               /* a: the operand pair */                                           \
    X(DIV, Leaves)               /* a: the operand pair */                                           \
    X(MOD, Leaves)               /* a: the operand pair */                                           \
    X(REM, Leaves)               /* a: the operand pair */                                           \
    X(NEG_VALUE, Leaves)         /* negates a number value in place */                               \
    X(COMPARE, Leaves)           /* a: the operand pair, b: the comparison kind */                   \
    X(JUMP, Leaves)              /* to record a */                                                   \
    X(JUMP_TRUE, Leaves)         /* to record a when the bool on top is true */                      \
    X(JUMP_FALSE, Leaves)        /* to record a when the bool on top is false */                     \
    X(CALL_BUILTIN, Reads)       /* built-in (operand) with a arguments; k: its entry while b is the table generation */ \
    X(CALL_NUMBER, Reads)        /* as CALL_BUILTIN, for a built-in with a number form for a arguments (the \
                                    call record turns to this when it keeps such an entry, and back) */ \
    X(CALL_SCRIPT, Leaves)       /* script k with a arguments; once its code entry is resolved into k, b is \
                                    the callee's first record + 1 */                                 \
    X(RET_VALUE, Leaves)         /* returns the value on top from a script call */                   \
    X(EXIT, Leaves)              /* returns from a script call without a value */                    \
    X(POPENV, Leaves)            /* the with-block's next instance becomes self and the body runs again at \
                                    record a (the popenv that leaves early is GENERAL) */            \
    X(FUSED, Reads)              /* a straight run of number pushes and operators that ends in a store to a \
                                    variable, in a comparison and its branch, or in one value left for what \
                                    comes next (an argument, a returned value): the micro program at micro */ \
    X(FUSED_PUSH_REAL, Leaves)   /* an int32 constant pushed and converted to a number value: the    \
                                    constant of its first record (run 2, no micro program) */        \
    X(FUSED_OPERATOR_STORE, Reads) /* a number operator on two variable entries (a call's result, say) \
                                    and the store of its result: the store is the next record (run 2) */ \
    X(BRANCH_LOCAL_LT, Reads)    /* a run comparing local slot a with the constant k and branching, one \
                                    form per comparison kind (lt le eq ne ge gt, in that order): on to \
                                    record b when the comparison holds, else to record micro */      \
    X(BRANCH_LOCAL_LE, Reads)                                                                        \
    X(BRANCH_LOCAL_EQ, Reads)                                                                        \
    X(BRANCH_LOCAL_NE, Reads)                                                                        \
    X(BRANCH_LOCAL_GE, Reads)                                                                        \
    X(BRANCH_LOCAL_GT, Reads)                                                                        \
    X(STEP_LOCAL, Reads)         /* a run adding the constant k to local slot a (a counter) */       \
    X(STEP_LOCAL_JUMP, Reads)    /* STEP_LOCAL followed by the jump record at run: on to record b */ \
    X(LOOP_LOCAL_LT, Reads)      /* STEP_LOCAL_JUMP onto the BRANCH_LOCAL form at record b that tests \
                                    the same local (a loop's end and its test), one form per kind of \
                                    that test, in the same order: the step, the jump and the test */ \
    X(LOOP_LOCAL_LE, Reads)                                                                          \
    X(LOOP_LOCAL_EQ, Reads)                                                                          \
    X(LOOP_LOCAL_NE, Reads)                                                                          \
    X(LOOP_LOCAL_GE, Reads)                                                                          \
    X(LOOP_LOCAL_GT, Reads)                                                                          \
    X(BRANCH_ARGUMENT_LT, Leaves) /* as BRANCH_LOCAL_<kind>, comparing argument a (argumentN) */      \
    X(BRANCH_ARGUMENT_LE, Leaves)                                                                    \
    X(BRANCH_ARGUMENT_EQ, Leaves)                                                                    \
    X(BRANCH_ARGUMENT_NE, Leaves)                                                                    \
    X(BRANCH_ARGUMENT_GE, Leaves)                                                                    \
    X(BRANCH_ARGUMENT_GT, Leaves)                                                                    \
    X(PUSH_ARGUMENT_STEP, Leaves) /* a run pushing argument a plus the constant k (a recursive call's \
                                    argument: n - 1), with the argument's flags */                   \
    X(FUSED_STORE_ELEMENT, Reads) /* a[i] = x over locals: push x, push i, conv.v.i and the element   \
                                    store (run 4); x, i and a are the locals of the records' own a, b \
                                    the highest of them; micro: the end (a LOOP_LOCAL form) of the \
                                    loop whose whole body it is, which it then runs, else -1 */ \
    X(FUSED_PUSH_ELEMENT, Reads)  /* a[i] over locals: push i, conv.v.i and the element push (run 3); \
                                    b: the higher of its two locals */ \
    X(FUSED_APPEND_LOCAL, Reads)  /* x = x + "text" over local slot a: push.l, push.s, add.s.v and the store \
                                    into x (run 4); a text x alone holds grows in place */ \
    X(PUSH_MEMBER, Leaves)       /* object mode's o.name, the object on top: variable index a, the site \
                                    (VMMemberSite) at k */                                            \
    X(POP_MEMBER, Leaves)        /* object mode's o.name = value, the object on top of the value: as \
                                    PUSH_MEMBER */                                                   \
    X(FUSED_PUSH_LOCAL_MEMBER, Reads) /* o.name for a local o: the local's push and PUSH_MEMBER (run 2) */ \
    X(FUSED_POP_LOCAL_MEMBER, Reads)  /* o.name = value for a local o: the local's push and POP_MEMBER \
                                         (run 2) */                                                  \
    X(STEP_MEMBER, Reads)        /* o.name = o.name + k (or - k) for a local o and an int32 constant: the \
                                    member read, the constant, add or sub, the local and the store   \
                                    (run 6); k: the addend, the store's site in the last record */ \
    X(RET_ARGUMENT, Leaves)      /* argument a returned from a script call: its push and ret.v (run 2) */ \
    X(CALL_TEXT, Reads)          /* as CALL_BUILTIN, for a built-in with a text form and one argument (the \
                                    call record turns to this when it keeps such an entry, and back) */ \
    X(FUSED_LOCALS, Reads)       /* FUSED in register form: every local the run reads tested once at its \
                                    start (its micro program's GUARD_LOCALS), then operations over them \
                                    without tests; when the test fails, the run's FUSED program */ \
    X(LOOP_WHOLE, Reads)         /* a LOOP_LOCAL form whose test leads into one FUSED_LOCALS run that \
                                    leads back to it, run over whole numbers in machine registers while \
                                    its locals hold them (VM_Loop.h: the program at micro) */ \
    X(CALL_ARGUMENT_STEP, Leaves) /* PUSH_ARGUMENT_STEP and the CALL_SCRIPT record at run that takes the \
                                    pushed number as its one argument (f(n - 1)) */ \
    X(ADD_RETURN, Leaves)        /* add.v.v and ret.v: two values added and returned (run 2) */
// clang-format on

// The room a CALL_SCRIPT record asks for until its callee is resolved: more than any stack block
// has, so the call's one room test sends it to be resolved.
constexpr int32_t kVMUnresolvedCallRoom = INT32_MAX;

enum VMFastOp : uint8_t {
#define VM_FAST_OP_ENUMERATOR(name, leavesLocals) VMF_##name,
    VM_FAST_OPS(VM_FAST_OP_ENUMERATOR)
#undef VM_FAST_OP_ENUMERATOR
    VMF_COUNT,
};

// The declared types of a binary instruction's operands that the fast forms take: at least one
// is a variable entry, the other a variable, int32 or double entry (left first).
enum VMOperandPair : int32_t {
    PAIR_VV,  // left variable, right variable
    PAIR_VI,  // left variable, right int32
    PAIR_VD,  // left variable, right double
    PAIR_IV,  // left int32, right variable
    PAIR_DV,  // left double, right variable
    PAIR_VS,  // left variable, right string (add only)
    PAIR_SV,  // left string, right variable (add only)
    PAIR_NONE,
};

struct VMRecord {
    uint8_t op;
    uint8_t plain;
    uint16_t run;
    int32_t offset;
    uint32_t word;
    int32_t a;
    int32_t b;
    int32_t micro;
    union {
        int64_t i;
        double d;
        void* p;
        RValueString* s;
        uint8_t bytes[8];
    } k;
};
static_assert(sizeof(VMRecord) == 32, "two records share a cache line");

// A fused run compiled for the register-resident loop: its pushes, operators and end as a micro
// program over one number kept in a register (the accumulator), each operation taking its other
// operand directly. The run's records stay as they are, so a jump into the run, or a guard that
// fails (the run then starts over with its first record's own form), runs them one by one.
//
//   LOAD_<operand>        acc = operand
//   LOAD_KEEP_<variable>  a load of the variable the value's flags or kind come from
//   KEEP_<variable>       that variable, found again before the end when no load read it
//   <OP>_<operand>        acc = acc op operand               (OP: ADD SUB MUL DIV MOD REM)
//   <OP>_R_<operand>      acc = operand op acc
//   NEG                   acc with its sign bit flipped
//   SPILL                 temps[arg] = acc: a left operand kept while the right one is worked out
//   PUT_<operand>         temps[x] = operand: a built-in's argument that needs no working out
//   CALL                  acc = the number form of the built-in the run's record rule calls, over
//                         x arguments: acc is the first, temps[arg + i] the others
//   STORE_<target>        acc into the variable at slot arg (LOCAL SELF OTHER GLOBAL)
//   STORE_LOCAL_OWN       as STORE_LOCAL, for x = x op y (VM_MICRO_RESULT_OWN)
//   MOD_BY_INTEGER        acc = acc mod arg, arg an int32 constant that is not zero (never refused),
//                         by its reciprocal: k (VM_ModByConstant)
//   STORE_LOCAL_READ      as STORE_LOCAL_OWN, into a local an earlier operation of the program
//                         read (so it exists and holds a number: nothing in a program changes it)
//   <OP>_INTO_LOCAL       <OP>_R_LOCAL and STORE_LOCAL_OWN of one local (x = x op acc), OP one of
//                         ADD SUB MUL DIV
//   LOCAL_<OP>_CONSTANT   LOAD_LOCAL and <OP>_CONSTANT in one: acc = the local at slot arg op k,
//                         OP as above
//   STORE_KEPT            x = x op y into the self or other variable x that the program's
//                         LOAD_KEEP found holding a number (kept): written there, no lookup
//   STORE_KEPT_GLOBAL     the same for a global variable (its flags stay)
//   PUSH                  acc pushed as a variable entry
//   STORE_ELEMENT         acc into the element of the array in local slot arg & 0xFFFF at the index
//                         local slot arg >> 16 holds (push.l i, conv.v.i, pop.v a[] of the records:
//                         the index as an ELEMENT operand's; the array writable, the element a
//                         number or a text or past the end, as the fused element store takes it)
//   BRANCH_<operand>      compares acc (left) with the operand by kind x; the run's branch goes
//                         to its target when the comparison is true, or false with
//                         VM_MICRO_JUMP_WHEN_FALSE in x
//
// A FUSED_LOCALS record's program, the register form of its FUSED program: it starts with
//   GUARD_LOCALS          slots: the (up to four) locals the program's R_ operations read, as
//                         byte offsets into the locals' slots (the first two always set, the
//                         others when rule is 1), x: the highest slot, arg: the FUSED program's
//                         first operation, which runs instead when one of them is not there or
//                         does not hold exactly the number kind word (no bool, no owner bits: what
//                         every operation over it accepts)
// and then takes, for each operation over a local, its R_ twin, which reads the local untested,
// its arg the local's byte offset:
//   R_LOAD_LOCAL, R_<OP>_LOCAL, R_<OP>_R_LOCAL, R_LOCAL_<OP>_CONSTANT, R_<OP>_INTO_LOCAL (OP: ADD
//   SUB MUL DIV), as LOAD_LOCAL ... <OP>_INTO_LOCAL
//   R_MOD_BY_INTEGER_INTO_LOCAL  MOD_BY_INTEGER and STORE_LOCAL_READ into the local at byte offset
//                         x in one
//   R_LOAD_ELEMENT, R_<OP>_ELEMENT  as LOAD_ELEMENT and <OP>_ELEMENT (OP: ADD SUB MUL DIV), the
//                         index local among the guard's, the array's slot under x: arg and index
//                         are the array's and the index's byte offsets
// Every other operation stays as it is (each tests what it reads).
//
// A whole program over self's variables is one operation (each variable found at its hint and
// tested as the operations it stands for find and test it):
//   SELF_<OP>_SELF_INTO   LOAD_KEEP_SELF arg, <OP>_SELF index, STORE_KEPT: self.x = self.x op self.y
//                         (OP: ADD SUB MUL DIV)
//   SELF_<OP>_CONSTANT_INTO  LOAD_KEEP_SELF arg, <OP>_CONSTANT k, STORE_KEPT: self.x = self.x op k
//   SELF_BRANCH_CONSTANT  LOAD_SELF arg, BRANCH_CONSTANT k (by kind x): self.y compared and branched
//
// Operands: LOCAL, SELF, OTHER, GLOBAL (slot arg), ARGUMENT (number arg): a variable that must
// hold a number; CONSTANT: k; TEMP: temps[arg]; ELEMENT: the element of the array in local slot
// arg at the index local slot index holds (push.l i, conv.v.i, push.v a[] of the records: the
// index is a number or a bool, truncated as conv does; the element is there and holds a number;
// the array has its owner already, which the read would otherwise set). A store and a push make
// the value's flags and kind as the operators would have left them in the stack entry (x:
// VM_MICRO_RESULT_*, from the constant flags, the variable a store writes or the variable KEEP
// found).
// clang-format off
#define VM_MICRO_OPERANDS(X, head) \
    X(head##_LOCAL) X(head##_SELF) X(head##_OTHER) X(head##_GLOBAL) X(head##_ARGUMENT) X(head##_CONSTANT) X(head##_TEMP) \
    X(head##_ELEMENT)
#define VM_MICRO_OPERATOR(X, op) VM_MICRO_OPERANDS(X, op) VM_MICRO_OPERANDS(X, op##_R)
#define VM_MICRO_OPS(X) \
    VM_MICRO_OPERANDS(X, LOAD) VM_MICRO_OPERANDS(X, LOAD_KEEP) VM_MICRO_OPERANDS(X, KEEP) \
    VM_MICRO_OPERATOR(X, ADD) VM_MICRO_OPERATOR(X, SUB) VM_MICRO_OPERATOR(X, MUL) \
    VM_MICRO_OPERATOR(X, DIV) VM_MICRO_OPERATOR(X, MOD) VM_MICRO_OPERATOR(X, REM) \
    VM_MICRO_OPERANDS(X, PUT) X(CALL) \
    X(NEG) X(SPILL) X(STORE_LOCAL) X(STORE_SELF) X(STORE_OTHER) X(STORE_GLOBAL) X(STORE_LOCAL_OWN) X(PUSH) \
    X(MOD_BY_INTEGER) X(STORE_LOCAL_READ) X(ADD_INTO_LOCAL) X(SUB_INTO_LOCAL) X(MUL_INTO_LOCAL) X(DIV_INTO_LOCAL) \
    X(LOCAL_ADD_CONSTANT) X(LOCAL_SUB_CONSTANT) X(LOCAL_MUL_CONSTANT) X(LOCAL_DIV_CONSTANT) \
    X(STORE_KEPT) X(STORE_KEPT_GLOBAL) \
    VM_MICRO_OPERANDS(X, BRANCH) \
    X(GUARD_LOCALS) X(R_LOAD_LOCAL) \
    X(R_ADD_LOCAL) X(R_SUB_LOCAL) X(R_MUL_LOCAL) X(R_DIV_LOCAL) \
    X(R_ADD_R_LOCAL) X(R_SUB_R_LOCAL) X(R_MUL_R_LOCAL) X(R_DIV_R_LOCAL) \
    X(R_LOCAL_ADD_CONSTANT) X(R_LOCAL_SUB_CONSTANT) X(R_LOCAL_MUL_CONSTANT) X(R_LOCAL_DIV_CONSTANT) \
    X(R_ADD_INTO_LOCAL) X(R_SUB_INTO_LOCAL) X(R_MUL_INTO_LOCAL) X(R_DIV_INTO_LOCAL) \
    X(R_MOD_BY_INTEGER_INTO_LOCAL) X(STORE_ELEMENT) \
    X(R_LOAD_ELEMENT) X(R_ADD_ELEMENT) X(R_SUB_ELEMENT) X(R_MUL_ELEMENT) X(R_DIV_ELEMENT) \
    X(SELF_ADD_SELF_INTO) X(SELF_SUB_SELF_INTO) X(SELF_MUL_SELF_INTO) X(SELF_DIV_SELF_INTO) \
    X(SELF_ADD_CONSTANT_INTO) X(SELF_SUB_CONSTANT_INTO) X(SELF_MUL_CONSTANT_INTO) X(SELF_DIV_CONSTANT_INTO) \
    X(SELF_BRANCH_CONSTANT)
// clang-format on

enum VMMicroOp : uint8_t {
#define VM_MICRO_OP_ENUMERATOR(name) VMM_##name,
    VM_MICRO_OPS(VM_MICRO_OP_ENUMERATOR)
#undef VM_MICRO_OP_ENUMERATOR
    VMM_COUNT,
};

// The operand kinds, in the order of each group above: an operation's code is its group's first
// plus the operand, and an operator's group lies operator x kVMMicroOperatorStride past ADD's.
enum VMMicroOperand : uint8_t {
    VMO_LOCAL,
    VMO_SELF,
    VMO_OTHER,
    VMO_GLOBAL,
    VMO_ARGUMENT,
    VMO_CONSTANT,
    VMO_TEMP,
    VMO_ELEMENT,
    VMO_COUNT,
};
constexpr int32_t kVMMicroOperatorStride = 2 * VMO_COUNT;
static_assert(VMM_ADD_R_LOCAL - VMM_ADD_LOCAL == VMO_COUNT && VMM_SUB_LOCAL - VMM_ADD_LOCAL == kVMMicroOperatorStride &&
                  VMM_REM_R_ELEMENT - VMM_ADD_LOCAL == 6 * kVMMicroOperatorStride - 1 &&
                  VMM_BRANCH_TEMP - VMM_BRANCH_LOCAL == VMO_TEMP && VMM_LOAD_TEMP - VMM_LOAD_LOCAL == VMO_TEMP &&
                  VMM_PUT_TEMP - VMM_PUT_LOCAL == VMO_TEMP && VMM_KEEP_ELEMENT - VMM_LOAD_LOCAL == 3 * VMO_COUNT - 1 &&
                  VMM_LOAD_ELEMENT - VMM_LOAD_LOCAL == VMO_ELEMENT,
              "the operand groups lie in operand order");
static_assert(VMM_STORE_GLOBAL - VMM_STORE_LOCAL == VMO_GLOBAL, "the stores lie in operand order");
static_assert(VMM_DIV_INTO_LOCAL - VMM_ADD_INTO_LOCAL == 3 && VMM_DIV_LOCAL - VMM_ADD_LOCAL == 3 * kVMMicroOperatorStride,
              "the operators that store into their local lie in operator order");
static_assert(VMM_LOCAL_DIV_CONSTANT - VMM_LOCAL_ADD_CONSTANT == 3, "the operators over a local lie in operator order");
static_assert(VMM_R_DIV_LOCAL - VMM_R_ADD_LOCAL == 3 && VMM_R_ADD_R_LOCAL - VMM_R_ADD_LOCAL == 4 &&
                  VMM_R_LOCAL_ADD_CONSTANT - VMM_R_ADD_LOCAL == 8 && VMM_R_ADD_INTO_LOCAL - VMM_R_ADD_LOCAL == 12 &&
                  VMM_R_DIV_INTO_LOCAL - VMM_R_ADD_LOCAL == 15,
              "the register-form operations lie in groups of four in operator order");
static_assert(VMM_R_DIV_ELEMENT - VMM_R_ADD_ELEMENT == 3, "the register-form element operators lie in operator order");
static_assert(VMM_SELF_DIV_SELF_INTO - VMM_SELF_ADD_SELF_INTO == 3 && VMM_SELF_ADD_CONSTANT_INTO - VMM_SELF_ADD_SELF_INTO == 4 &&
                  VMM_SELF_DIV_CONSTANT_INTO - VMM_SELF_ADD_SELF_INTO == 7,
              "the operations over self's variables lie in groups of four in operator order");
static_assert(VMF_REM - VMF_ADD == 5 && VMF_MUL - VMF_ADD == 2, "the operators lie in the same order in both lists");
static_assert(VMF_BRANCH_LOCAL_GT - VMF_BRANCH_LOCAL_LT == 5 && VMF_LOOP_LOCAL_GT - VMF_LOOP_LOCAL_LT == 5 &&
                  VMF_BRANCH_ARGUMENT_GT - VMF_BRANCH_ARGUMENT_LT == 5,
              "one branch form and one loop form per comparison kind, in kind order");

// Rule bits of an operator: its left or right operand is an integer (mod and rem refuse and
// divide by their rules).
enum : uint8_t {
    VM_MICRO_LEFT_INTEGER = 2,
    VM_MICRO_RIGHT_INTEGER = 4,
};
// A branch's x: the comparison kind, with this bit when the branch jumps on false.
constexpr uint16_t VM_MICRO_JUMP_WHEN_FALSE = 8;

// How a store or a push makes the value's flags and kind word: constant flags (the micro's flags;
// 0 for a constant and for an operator's result over a number left operand, a new value) and the
// number kind; the kept variable's flags (without the owns-pointer bit: an operator's result over a
// variable left operand) and the number kind; or its flags and its kind word (a value negated).
// OWN is FLAGS where the kept variable is the one a store writes (x = x op y): no KEEP then.
enum : uint16_t {
    VM_MICRO_RESULT_CONSTANT,
    VM_MICRO_RESULT_FLAGS,
    VM_MICRO_RESULT_VARIABLE,
    VM_MICRO_RESULT_OWN,
};

// A fused run keeps at most this many values at once, covers at most kVMMicroRun records and
// needs at most kVMMicroTemps temps (a built-in's arguments each take one while they are worked
// out).
constexpr int32_t kVMMicroDepth = 8;
constexpr int32_t kVMMicroRun = 48;
constexpr int32_t kVMMicroTemps = 16;

struct VMMicro {
    uint8_t op;
    uint8_t rule;
    uint16_t x;
    int32_t arg;
    union {
        double k;
        uint32_t flags;
        int32_t index;  // an ELEMENT operand's index local; SELF_<OP>_SELF_INTO's y
        uint16_t slots[4];  // GUARD_LOCALS's locals
        int64_t whole;      // a whole-number loop's constant (VM_Loop.h)
    };
};
static_assert(sizeof(VMMicro) == 16);

// What an object-mode member access (PUSH_MEMBER, POP_MEMBER) kept of the last object it met:
// where the object holds the member (its node in the object's named-property list, or, when the
// list has none of the name, the object's variable slot of the name), the object's own definition
// hook's node (null when it has none) and the list's layout then. While an object's list has that
// layout (no node joined or left it since; layouts are never another list's, so it is the same
// object) and the member names are the ones the place was found under, the member is there: no
// hashing, no comparing.
struct VariableNode;
struct VMMemberSite {
    uint64_t layout;  // 0: nothing kept (lists never have layout 0)
    VariableNode* node;
    VariableNode* hook;
    uint32_t names;  // VM_MemberNames when the place was found
    int32_t index;   // the member's variable index
    int32_t slot;    // the variable slot of the name, where node is null
};

class VMBuffer;
// Builds the records of a blob of count instructions whose words passed predecoding's checks;
// wordAt reads a word as the program wrote it. Without memory the blob keeps none.
void VM_BuildRecords(VMBuffer* blob, int32_t count, uint32_t (*wordAt)(const VMBuffer* blob, int32_t offset));
// Gives the commonest runs of a blob's count plain records their fused forms and micro programs
// (VM_Fuse.cpp); false when the memory is not there (no run fuses then).
bool VM_Fuse(VMBuffer* blob, VMRecord* records, int32_t count);
// Frees the records and gives up the shared string constants.
void VM_FreeRecords(VMBuffer* blob);
