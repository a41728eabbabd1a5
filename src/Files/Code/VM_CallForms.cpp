// What predecoding learns about a blob for the register-resident loop's script calls and engine
// runs (whether its code can reach a locals object), and the releases their returns and ends make.
#include "Files/Code/VM_CallForms.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/VM_Opcodes.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Record.h"
#include "Files/Code/VM_Engine.h"

namespace {

// Records that never reach the locals object: number pushes and operators, constants, self's,
// other's and global variables without an index, arguments, branches, script calls and returns.
bool FormLeavesLocalsAlone(uint8_t form) {
    switch (form) {
        case VMF_END:
        case VMF_PUSH_CONST4:
        case VMF_PUSH_CONST8:
        case VMF_PUSH_STRING:
        case VMF_PUSH_SELF:
        case VMF_PUSH_OTHER:
        case VMF_PUSH_GLOBAL:
        case VMF_PUSH_ARGUMENT:
        case VMF_POP_SELF:
        case VMF_POP_OTHER:
        case VMF_POP_GLOBAL:
        case VMF_POPZ_VALUE:
        case VMF_POPZ_PLAIN:
        case VMF_CONV_INT_VAR:
        case VMF_CONV_DOUBLE_VAR:
        case VMF_CONV_VAR_INT:
        case VMF_CONV_VAR_BOOL:
        case VMF_ADD:
        case VMF_SUB:
        case VMF_MUL:
        case VMF_DIV:
        case VMF_MOD:
        case VMF_REM:
        case VMF_NEG_VALUE:
        case VMF_COMPARE:
        case VMF_JUMP:
        case VMF_JUMP_TRUE:
        case VMF_JUMP_FALSE:
        case VMF_CALL_SCRIPT:
        case VMF_RET_VALUE:
        case VMF_EXIT:
        case VMF_POPENV: return true;
        default: return false;
    }
}

// Instructions the handlers run that take no variable operand and call nothing: their handlers
// never read the frame's locals object.
bool OpcodeLeavesLocalsAlone(uint32_t opcode) {
    switch (opcode) {
        case OP_CONV:
        case OP_MUL:
        case OP_DIV:
        case OP_REM:
        case OP_MOD:
        case OP_ADD:
        case OP_SUB:
        case OP_AND:
        case OP_OR:
        case OP_XOR:
        case OP_NEG:
        case OP_NOT:
        case OP_SHL:
        case OP_SHR:
        case OP_SET:
        case OP_PUSHI:
        case OP_DUP:
        case OP_RET:
        case OP_EXIT:
        case OP_POPZ:
        case OP_B:
        case OP_BT:
        case OP_BF:
        case OP_PUSHENV:
        case OP_POPENV: return true;
        default: return false;
    }
}

}  // namespace

bool VM_NeedsNoLocals(const VMBuffer* blob) {
    // A built-in may read the locals object (a function made inside a call closes over it), and a
    // local variable, a lexical or argument scope, a try block's catch variable or an unknown
    // instruction all go through it; so does a call through a value.
    if (blob == nullptr || blob->records == nullptr) return false;
    for (int32_t i = 0; i <= blob->recordCount; ++i) {
        const VMRecord& r = blob->records[i];
        if (r.plain == VMF_GENERAL ? !OpcodeLeavesLocalsAlone(VM_Opcode(r.word)) : !FormLeavesLocalsAlone(r.plain))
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
