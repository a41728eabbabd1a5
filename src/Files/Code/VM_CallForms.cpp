// What predecoding learns about a blob for the register-resident loop's script calls and engine
// runs (whether its code can reach a locals object), and the releases their returns and ends make.
#include "Files/Code/VM_CallForms.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/VM_Opcodes.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Record.h"
#include "Files/Code/VM_Engine.h"

namespace {

// Whether each opcode's handler and each fast form leave the frame's locals object alone: the
// locals column of VM_OPCODES and the leavesLocals column of VM_FAST_OPS.
#define VM_LEAVES_LOCALS_Leaves true
#define VM_LEAVES_LOCALS_Reads false
struct LeavesLocals {
    bool opcode[256];
    bool form[VMF_COUNT];
};
constexpr LeavesLocals MakeLeavesLocals() {
    LeavesLocals table{};
#define VM_OPCODE_LOCALS(ident, byte, name, mnemonic, handler, form, effect, locals, operandClass) \
    table.opcode[byte] = VM_LEAVES_LOCALS_##locals;
    VM_OPCODES(VM_OPCODE_LOCALS)
#undef VM_OPCODE_LOCALS
#define VM_FORM_LOCALS(name, leavesLocals) table.form[VMF_##name] = VM_LEAVES_LOCALS_##leavesLocals;
    VM_FAST_OPS(VM_FORM_LOCALS)
#undef VM_FORM_LOCALS
    return table;
}
#undef VM_LEAVES_LOCALS_Reads
#undef VM_LEAVES_LOCALS_Leaves
constexpr LeavesLocals kLeavesLocals = MakeLeavesLocals();
static_assert(!kLeavesLocals.form[VMF_GENERAL], "a handler's record answers by its opcode");

}  // namespace

bool VM_NeedsNoLocals(const VMBuffer* blob) {
    // A built-in may read the locals object (a function made inside a call closes over it), and a
    // local variable, a lexical or argument scope, a try block's catch variable or an unknown
    // instruction all go through it; so does a call through a value.
    if (blob == nullptr || blob->records == nullptr) return false;
    for (int32_t i = 0; i <= blob->recordCount; ++i) {
        const VMRecord& r = blob->records[i];
        if (r.plain == VMF_GENERAL ? !kLeavesLocals.opcode[VM_Opcode(r.word)] : !kLeavesLocals.form[r.plain])
            return false;
    }
    return true;
}

void VM_DropHeldArguments(RValue* from, RValue* end) {
    for (RValue* arg = from; arg != end; ++arg) {
        if (!RValue_MayHold(arg->kind)) continue;
        RValue_ReleaseHeld(arg);
        arg->v64 = 0;
        arg->flags = 0;
        arg->kind = VALUE_UNDEFINED;
    }
}

void VM_UnsetLocals(RValue* first, RValue* end) {
    for (RValue* slot = first; slot != end; ++slot) {
        RValue_Release(slot);
        slot->v64 = 0;
        slot->flags = 0;
        slot->kind = VALUE_UNSET;
    }
}
