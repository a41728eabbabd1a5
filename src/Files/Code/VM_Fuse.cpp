// Fusion, predecoding's last step over a blob's plain records (VM_Records.cpp): the commonest
// runs of the compiler's output (straight runs of number pushes, operators and built-in calls with
// a number form, and the loop shapes) get a fused form on their first record, with a micro program
// where they need one (VM_Record.h); the records inside keep their own.
//
// A fused run: straight runs of number pushes, operators and calls of built-ins with a number form
// that end in a store, in a compare-and-branch, or in one value left for a call or a return. The
// run's first record runs a micro program over one value kept in a register, each operation taking
// its other operand (a variable or a constant) directly; the records inside stay as they are (a
// jump into the run, or a guard that fails, runs them one by one). x = x op y stores where the
// program's load of x found the variable, without finding it again. The loop shapes need no micro
// program: their branch targets are fixed when the record is made.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Compare.h"
#include "Files/Code/VM_Loop.h"
#include "Files/Code/VM_Operand.h"
#include "Files/Code/VM_Record.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char kFuseSource[] = "Files\\Code\\VMBuffer";

// --- Runs --------------------------------------------------------------------------------------

// The entry type a plain record pushes when it pushes one number operand (variable, int32 or
// double entry), else -1.
int32_t OperandType(const VMRecord& r) {
    switch (r.plain) {
        case VMF_PUSH_LOCAL:
        case VMF_PUSH_SELF:
        case VMF_PUSH_OTHER:
        case VMF_PUSH_GLOBAL:
        case VMF_PUSH_ARGUMENT: return VM_TYPE_VARIABLE;
        case VMF_PUSH_CONST4: {
            const uint32_t op = VM_Opcode(r.word);
            if (op == OP_PUSHI) return VM_TYPE_INT32;
            const uint32_t type = VM_Type1(r.word);
            return type == VM_TYPE_INT32 || type == VM_TYPE_SHORT ? int32_t{VM_TYPE_INT32} : -1;
        }
        case VMF_PUSH_CONST8: return VM_Type1(r.word) == VM_TYPE_DOUBLE && VM_HasOperand(r.word) ? int32_t{VM_TYPE_DOUBLE} : -1;
        default: return -1;
    }
}

bool IsNumberOperator(const VMRecord& r) {
    switch (r.plain) {
        case VMF_ADD:
        case VMF_SUB:
        case VMF_MUL:
        case VMF_DIV:
        case VMF_MOD:
        case VMF_REM: return r.a <= PAIR_DV;
        default: return false;
    }
}

bool IsStore(const VMRecord& r) {
    switch (r.plain) {
        case VMF_POP_LOCAL:
        case VMF_POP_SELF:
        case VMF_POP_OTHER:
        case VMF_POP_GLOBAL: return r.b == 0;
        default: return false;
    }
}

// --- Micro programs ------------------------------------------------------------------------------

// One step of a run in the order the compiler wrote it (each operator after its operands), with
// the steps that gave its operands: the run as a tree before it becomes micro operations.
struct Step {
    enum Kind : uint8_t { VARIABLE, CONSTANT, OPERATOR, NEGATE, CALL } kind;
    uint8_t operand;  // a leaf's operand kind (VMO_*)
    uint8_t op;       // an operator's place in the operator list (ADD first)
    uint8_t rule;     // an operator's VM_MICRO_*_INTEGER bits and kFlagsFromRight
    int32_t arg;      // a variable's slot or argument number; a call's argument count
    int32_t index;    // an element's index local
    double k;         // a constant's value
    uint32_t flags;   // a constant's flags as a value (0)
    int32_t left;     // the steps of the operands (left alone for a negation; a call's last)
    int32_t right;
    int32_t record;                        // a call's record in the run
    int32_t args[kNumberFormMaxArgs];      // a call's arguments' steps, the first one first
};
// An operator over an int32 left entry writes its result into a slot across the right entry: a new
// value, flags 0.
constexpr uint8_t kFreshResult = 1;

// The end of a run: a store into a variable, a comparison and its branch, or the value pushed.
struct RunEnd {
    enum Kind : uint8_t { STORE, BRANCH, PUSH, STORE_ELEMENT } kind;
    uint8_t target;     // a store's variable kind (VMO_*)
    int32_t slot;       // a store's slot; an element store's array and index locals (VMM_STORE_ELEMENT)
    uint32_t compare;   // a branch's comparison kind
    bool jumpWhenTrue;  // a branch's instruction
};

uint8_t OperandOf(uint8_t plain) {
    switch (plain) {
        case VMF_PUSH_LOCAL:
        case VMF_POP_LOCAL: return VMO_LOCAL;
        case VMF_PUSH_SELF:
        case VMF_POP_SELF: return VMO_SELF;
        case VMF_PUSH_OTHER:
        case VMF_POP_OTHER: return VMO_OTHER;
        case VMF_PUSH_GLOBAL:
        case VMF_POP_GLOBAL: return VMO_GLOBAL;
        default: return VMO_ARGUMENT;
    }
}

// A built-in call record whose built-in has a number form for its argument count now (the run
// checks the table's generation again each time it calls it).
bool CallsNumberForm(const VMBuffer* blob, const VMRecord& r) {
    if (r.plain != VMF_CALL_BUILTIN || r.a < 1 || r.a > kNumberFormMaxArgs) return false;
    const BuiltinFunction* entry = Code_GetFunction(static_cast<int32_t>(blob->WordAt(r.offset + 4)));
    return entry != nullptr && entry->handler != nullptr && entry->number != nullptr && entry->argc == r.a;
}

// The straight run of number pushes, operators and built-in calls with a number form that starts
// at r and ends in a store of the one variable entry it leaves, in a comparison of the two it
// leaves and its branch, or, leaving one variable entry made by an operator or a call, before
// whatever comes next takes it. Its steps and end; the run's length, or 0 when no such run starts
// there.
int32_t CompileRun(const VMBuffer* blob, const VMRecord* r, int32_t left, std::vector<Step>& steps, RunEnd& end) {
    int32_t types[kVMMicroDepth];
    int32_t tops[kVMMicroDepth];  // the step that gave each value
    int32_t depth = 0;
    int32_t pushLength = 0;  // the longest run so far that leaves one value made by an operator
    size_t pushSteps = 0;
    steps.clear();
    for (int32_t n = 0; n < left && n < kVMMicroRun; ++n) {
        const VMRecord& at = r[n];
        Step step{};
        step.left = step.right = -1;
        if (n + 2 < left && n + 2 < kVMMicroRun && at.plain == VMF_PUSH_LOCAL && r[n + 1].plain == VMF_CONV_VAR_INT &&
            r[n + 2].plain == VMF_POP_ELEMENT) {
            // The value stored into an element of a local array at a local's index.
            if (depth != 1 || types[0] != VM_TYPE_VARIABLE || at.a < 0 || at.a > 0xFFFF || r[n + 2].a < 0 ||
                r[n + 2].a > 0xFFFF)
                break;
            end.kind = RunEnd::STORE_ELEMENT;
            end.slot = r[n + 2].a | (at.a << 16);
            return n + 3;
        }
        if (n + 2 < left && n + 2 < kVMMicroRun && at.plain == VMF_PUSH_LOCAL && r[n + 1].plain == VMF_CONV_VAR_INT &&
            r[n + 2].plain == VMF_PUSH_ELEMENT) {
            // An element of a local array at a local's index: one operand.
            if (depth == kVMMicroDepth) break;
            step.kind = Step::VARIABLE;
            step.operand = VMO_ELEMENT;
            step.arg = r[n + 2].a;
            step.index = at.a;
            types[depth] = VM_TYPE_VARIABLE;
            tops[depth++] = static_cast<int32_t>(steps.size());
            n += 2;
        } else if (const int32_t type = OperandType(at); type >= 0) {
            if (depth == kVMMicroDepth) break;
            if (type == VM_TYPE_VARIABLE) {
                step.kind = Step::VARIABLE;
                step.operand = OperandOf(at.plain);
                step.arg = at.a;
            } else {
                step.kind = Step::CONSTANT;
                step.operand = VMO_CONSTANT;
                if (type == VM_TYPE_INT32) {
                    int32_t i;
                    std::memcpy(&i, at.k.bytes, 4);
                    step.k = i;
                } else {
                    // An operator's result over a double left entry is a new value: flags 0.
                    step.k = at.k.d;
                }
            }
            types[depth] = type;
            tops[depth++] = static_cast<int32_t>(steps.size());
        } else if (IsNumberOperator(at)) {
            if (depth < 2 || static_cast<uint32_t>(types[depth - 1]) != VM_Type1(at.word) ||
                static_cast<uint32_t>(types[depth - 2]) != VM_Type2(at.word))
                break;
            step.kind = Step::OPERATOR;
            step.op = static_cast<uint8_t>(at.plain - VMF_ADD);
            if (VM_Type2(at.word) == VM_TYPE_INT32) step.rule |= kFreshResult | VM_MICRO_LEFT_INTEGER;
            if (VM_Type1(at.word) == VM_TYPE_INT32) step.rule |= VM_MICRO_RIGHT_INTEGER;
            step.left = tops[depth - 2];
            step.right = tops[depth - 1];
            --depth;
            types[depth - 1] = VM_TYPE_VARIABLE;
            tops[depth - 1] = static_cast<int32_t>(steps.size());
        } else if ((at.plain == VMF_CONV_INT_VAR || at.plain == VMF_CONV_DOUBLE_VAR) && depth >= 1 &&
                   steps[static_cast<size_t>(tops[depth - 1])].kind == Step::CONSTANT &&
                   types[depth - 1] == static_cast<int32_t>(at.plain == VMF_CONV_INT_VAR ? VM_TYPE_INT32 : VM_TYPE_DOUBLE)) {
            // A constant made a number value: conv gives it flags 0. No step of its own.
            steps[static_cast<size_t>(tops[depth - 1])].flags = 0;
            types[depth - 1] = VM_TYPE_VARIABLE;
            continue;
        } else if (CallsNumberForm(blob, at)) {
            const int32_t argc = at.a;
            if (depth < argc) break;
            bool values = true;
            for (int32_t i = 0; i < argc; ++i) values = values && types[depth - 1 - i] == VM_TYPE_VARIABLE;
            if (!values) break;
            step.kind = Step::CALL;
            step.arg = argc;
            step.record = n;
            for (int32_t i = 0; i < argc; ++i) step.args[i] = tops[depth - 1 - i];  // the first argument on top
            step.left = step.args[argc - 1];
            depth -= argc - 1;
            types[depth - 1] = VM_TYPE_VARIABLE;
            tops[depth - 1] = static_cast<int32_t>(steps.size());
        } else if (at.plain == VMF_NEG_VALUE) {
            if (depth < 1 || types[depth - 1] != VM_TYPE_VARIABLE) break;
            step.kind = Step::NEGATE;
            step.left = tops[depth - 1];
            tops[depth - 1] = static_cast<int32_t>(steps.size());
        } else if (IsStore(at)) {
            if (depth != 1 || types[0] != VM_TYPE_VARIABLE) break;
            end.kind = RunEnd::STORE;
            end.target = OperandOf(at.plain);
            end.slot = at.a;
            return n + 1;
        } else if (at.plain == VMF_COMPARE && n + 1 < left &&
                   (r[n + 1].plain == VMF_JUMP_TRUE || r[n + 1].plain == VMF_JUMP_FALSE)) {
            if (depth != 2 || static_cast<uint32_t>(types[1]) != VM_Type1(at.word) ||
                static_cast<uint32_t>(types[0]) != VM_Type2(at.word) || at.a == PAIR_NONE)
                break;
            end.kind = RunEnd::BRANCH;
            end.compare = static_cast<uint32_t>(at.b);
            end.jumpWhenTrue = r[n + 1].plain == VMF_JUMP_TRUE;
            return n + 2;
        } else {
            break;
        }
        steps.push_back(step);
        if (depth == 1 && types[0] == VM_TYPE_VARIABLE && steps.back().kind != Step::VARIABLE &&
            steps.back().kind != Step::CONSTANT) {
            pushLength = n + 1;
            pushSteps = steps.size();
        }
    }
    if (pushLength == 0) return 0;
    steps.resize(pushSteps);
    end.kind = RunEnd::PUSH;
    return pushLength;
}

// The comparison of right with left that decides as the comparison of left with right: the
// difference only changes its sign, exactly.
uint16_t Mirrored(uint32_t kind) {
    switch (kind) {
        case CMP_LT: return CMP_GT;
        case CMP_LE: return CMP_GE;
        case CMP_GE: return CMP_LE;
        case CMP_GT: return CMP_LT;
        default: return static_cast<uint16_t>(kind);  // eq and ne read both ways
    }
}

// Turns a run's steps into micro operations: each operator takes a leaf operand directly (the
// right one, else the left one with the operator reversed); an operator over two results keeps
// the left one in a temp while the right one is worked out.
class MicroWriter {
public:
    MicroWriter(const std::vector<Step>& steps, std::vector<VMMicro>& out)
        : m_steps(steps), m_out(out), m_loadAt(steps.size(), -1) {}

    // False when the run needs more temps than the loop has.
    bool Write(const RunEnd& end) {
        const int32_t root = static_cast<int32_t>(m_steps.size()) - 1;
        if (end.kind == RunEnd::BRANCH) {
            // The two values' steps: the last step is the right one, and the left one's tree ends
            // just before the right one's first step.
            const int32_t right = root;
            const int32_t left = First(right) - 1;
            VMMicro m{};
            if (IsLeaf(right)) {
                Emit(left);
                m = Operation(VMM_BRANCH_LOCAL, right);
                m.x = static_cast<uint16_t>(end.compare);
            } else if (IsLeaf(left)) {
                Emit(right);
                m = Operation(VMM_BRANCH_LOCAL, left);
                m.x = Mirrored(end.compare);
            } else {
                Emit(left);
                const int32_t temp = Spill();
                Emit(right);
                m = Temp(VMM_BRANCH_LOCAL, temp);
                m.x = Mirrored(end.compare);
            }
            if (!end.jumpWhenTrue) m.x |= VM_MICRO_JUMP_WHEN_FALSE;
            m_out.push_back(m);
            return m_mostTemps <= kVMMicroTemps;
        }
        Emit(root);
        VMMicro m{};
        if (end.kind == RunEnd::STORE) {
            m.op = static_cast<uint8_t>(VMM_STORE_LOCAL + end.target);
            m.arg = end.slot;
        } else if (end.kind == RunEnd::STORE_ELEMENT) {
            m.op = VMM_STORE_ELEMENT;
            m.arg = end.slot;
        } else {
            m.op = VMM_PUSH;
        }
        Result result = Describe(root);
        if (result.mode == VM_MICRO_RESULT_FLAGS && end.kind == RunEnd::STORE &&
            At(result.leaf).operand == end.target && At(result.leaf).arg == end.slot)
            result.mode = VM_MICRO_RESULT_OWN;
        m.x = result.mode;
        m.flags = result.flags;
        if (result.mode == VM_MICRO_RESULT_OWN && m.op == VMM_STORE_LOCAL) m.op = VMM_STORE_LOCAL_OWN;
        const std::ptrdiff_t load = result.leaf >= 0 ? m_loadAt[static_cast<size_t>(result.leaf)] : -1;
        // x = x op y into a self, other or global variable that a load read: the store writes
        // where that load found it (nothing in a program moves it).
        if (result.mode == VM_MICRO_RESULT_OWN && m.op != VMM_STORE_LOCAL_OWN && load >= 0)
            m.op = end.target == VMO_GLOBAL ? VMM_STORE_KEPT_GLOBAL : VMM_STORE_KEPT;
        if (load >= 0 && m.op != VMM_STORE_LOCAL_OWN) {
            // The load of the variable the value's flags or kind come from (or the store writes
            // into) keeps it.
            m_out[static_cast<size_t>(load)].op += VMM_LOAD_KEEP_LOCAL - VMM_LOAD_LOCAL;
        } else if (result.mode != VM_MICRO_RESULT_OWN && result.leaf >= 0) {
            // An operator read it: it is found again before the end.
            m_out.push_back(Operation(VMM_KEEP_LOCAL, result.leaf));
        }
        m_out.push_back(m);
        return m_mostTemps <= kVMMicroTemps;
    }

private:
    // How the run's value gets its flags and kind, and the variable step they come from.
    struct Result {
        uint16_t mode;
        uint32_t flags;
        int32_t leaf;
    };

    const Step& At(int32_t i) const { return m_steps[static_cast<size_t>(i)]; }
    bool IsLeaf(int32_t i) const { return At(i).kind == Step::VARIABLE || At(i).kind == Step::CONSTANT; }

    // The first step of the tree that ends at step i.
    int32_t First(int32_t i) const {
        const Step& s = At(i);
        if (s.kind == Step::NEGATE || s.kind == Step::OPERATOR || s.kind == Step::CALL) return First(s.left);
        return i;
    }

    Result Describe(int32_t i) const {
        const Step& s = At(i);
        switch (s.kind) {
            case Step::CONSTANT: return {VM_MICRO_RESULT_CONSTANT, s.flags, -1};
            case Step::VARIABLE: return {VM_MICRO_RESULT_VARIABLE, 0, i};
            case Step::NEGATE: return Describe(s.left);  // the sign flips in place
            case Step::CALL: return {VM_MICRO_RESULT_CONSTANT, 0, -1};  // a new number value
            default: break;
        }
        if (s.rule & kFreshResult) return {VM_MICRO_RESULT_CONSTANT, 0, -1};
        Result left = Describe(s.left);
        if (left.mode == VM_MICRO_RESULT_VARIABLE) left.mode = VM_MICRO_RESULT_FLAGS;
        return left;
    }

    // The operation of group (its first code) that takes leaf step i as its operand.
    VMMicro Operation(int32_t group, int32_t i) {
        const Step& s = At(i);
        VMMicro m{};
        m.op = static_cast<uint8_t>(group + s.operand);
        if (s.kind == Step::CONSTANT) {
            m.k = s.k;
        } else {
            m.arg = s.arg;
            if (s.operand == VMO_ELEMENT) m.index = s.index;
        }
        return m;
    }
    VMMicro Temp(int32_t group, int32_t temp) {
        VMMicro m{};
        m.op = static_cast<uint8_t>(group + VMO_TEMP);
        m.arg = temp;
        --m_temps;
        return m;
    }
    int32_t Spill() {
        const int32_t temp = Reserve(1);
        Put(SpillTo(temp));
        return temp;
    }
    static VMMicro SpillTo(int32_t temp) {
        VMMicro m{};
        m.op = VMM_SPILL;
        m.arg = temp;
        return m;
    }
    // The first of count temps taken from here on.
    int32_t Reserve(int32_t count) {
        const int32_t first = m_temps;
        m_temps += count;
        if (m_temps > m_mostTemps) m_mostTemps = m_temps;
        return first;
    }
    void Put(const VMMicro& m) { m_out.push_back(m); }

    void Emit(int32_t i) {
        const Step& s = At(i);
        switch (s.kind) {
            case Step::VARIABLE:
            case Step::CONSTANT:
                m_loadAt[static_cast<size_t>(i)] = static_cast<std::ptrdiff_t>(m_out.size());
                Put(Operation(VMM_LOAD_LOCAL, i));
                return;
            case Step::NEGATE: {
                Emit(s.left);
                VMMicro m{};
                m.op = VMM_NEG;
                Put(m);
                return;
            }
            case Step::CALL: EmitCall(s); return;
            case Step::OPERATOR: break;
        }
        const int32_t group = VMM_ADD_LOCAL + s.op * kVMMicroOperatorStride;
        VMMicro m{};
        if (IsLeaf(s.right)) {
            Emit(s.left);
            m = Operation(group, s.right);
        } else if (IsLeaf(s.left)) {
            Emit(s.right);
            m = Operation(group + VMO_COUNT, s.left);
        } else {
            Emit(s.left);
            const int32_t temp = Spill();
            Emit(s.right);
            m = Temp(group + VMO_COUNT, temp);
        }
        m.rule = s.rule & (VM_MICRO_LEFT_INTEGER | VM_MICRO_RIGHT_INTEGER);
        Put(m);
    }

    // The arguments from the last to the first: each but the first into the temp after the first's
    // (a leaf put there directly), the first left in acc for the call, which puts it in its temp.
    void EmitCall(const Step& s) {
        const int32_t base = Reserve(s.arg);
        for (int32_t i = s.arg - 1; i >= 1; --i) {
            const int32_t argument = s.args[i];
            if (IsLeaf(argument)) {
                VMMicro m = Operation(VMM_PUT_LOCAL, argument);
                m.x = static_cast<uint16_t>(base + i);
                Put(m);
            } else {
                Emit(argument);
                Put(SpillTo(base + i));
            }
        }
        Emit(s.args[0]);
        VMMicro m{};
        m.op = VMM_CALL;
        m.rule = static_cast<uint8_t>(s.record);
        m.x = static_cast<uint16_t>(s.arg);
        m.arg = base;
        Put(m);
        m_temps -= s.arg;
    }

    const std::vector<Step>& m_steps;
    std::vector<VMMicro>& m_out;
    std::vector<std::ptrdiff_t> m_loadAt;  // where each leaf step's load lies in out, or -1
    int32_t m_temps = 0;
    int32_t m_mostTemps = 0;
};

// Whether a micro operation reads the local at slot: its operand is that local (each such read
// finds the slot and tests that it holds a number, or the run starts over).
bool ReadsLocal(const VMMicro& m, int32_t slot) {
    if (m.arg != slot) return false;
    if (m.op >= VMM_LOAD_LOCAL && m.op <= VMM_KEEP_ELEMENT) return (m.op - VMM_LOAD_LOCAL) % VMO_COUNT == VMO_LOCAL;
    if (m.op >= VMM_ADD_LOCAL && m.op <= VMM_REM_R_ELEMENT) return (m.op - VMM_ADD_LOCAL) % VMO_COUNT == VMO_LOCAL;
    return m.op == VMM_PUT_LOCAL || (m.op >= VMM_LOCAL_ADD_CONSTANT && m.op <= VMM_LOCAL_DIV_CONSTANT);
}

// A local loaded and worked with a constant (i * 3, i - n) is one operation. The program is the
// micro operations from first on.
void JoinLoads(std::vector<VMMicro>& program, size_t first) {
    for (size_t i = first; i + 1 < program.size(); ++i) {
        if (program[i].op != VMM_LOAD_LOCAL) continue;
        for (int32_t op = 0; op <= VMM_LOCAL_DIV_CONSTANT - VMM_LOCAL_ADD_CONSTANT; ++op) {
            if (program[i + 1].op != VMM_ADD_CONSTANT + op * kVMMicroOperatorStride) continue;
            program[i].op = static_cast<uint8_t>(VMM_LOCAL_ADD_CONSTANT + op);
            program[i].k = program[i + 1].k;
            program.erase(program.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            break;
        }
    }
}

// A whole program over self's variables becomes one operation (VM_Record.h): self.x = self.x op y,
// y a self variable or a constant (OP: ADD SUB MUL DIV), and a self variable compared with a
// constant and branched. The program is the micro operations from first on.
void JoinSelf(std::vector<VMMicro>& program, size_t first) {
    VMMicro* const m = program.data() + first;
    const size_t size = program.size() - first;
    if (size == 2 && m[0].op == VMM_LOAD_SELF && m[1].op == VMM_BRANCH_CONSTANT) {
        m[0].op = VMM_SELF_BRANCH_CONSTANT;
        m[0].x = m[1].x;
        m[0].k = m[1].k;
        program.pop_back();
        return;
    }
    if (size != 3 || m[0].op != VMM_LOAD_KEEP_SELF || m[2].op != VMM_STORE_KEPT) return;
    for (int32_t op = 0; op <= VMM_SELF_DIV_SELF_INTO - VMM_SELF_ADD_SELF_INTO; ++op) {
        const int32_t group = VMM_ADD_LOCAL + op * kVMMicroOperatorStride;
        if (m[1].op == group + VMO_SELF) {
            m[0].op = static_cast<uint8_t>(VMM_SELF_ADD_SELF_INTO + op);
            m[0].index = m[1].arg;
        } else if (m[1].op == group + VMO_CONSTANT) {
            m[0].op = static_cast<uint8_t>(VMM_SELF_ADD_CONSTANT_INTO + op);
            m[0].k = m[1].k;
        } else {
            continue;
        }
        program.resize(first + 1);
        return;
    }
}

// Operations decided when the program is written: mod by a constant int32 divisor, and the store
// of x = x op y into a local the program has already found holding a number. The program is the
// micro operations from first on.
void Shorten(std::vector<VMMicro>& program, size_t first) {
    for (size_t i = first; i < program.size(); ++i) {
        VMMicro& m = program[i];
        // mod refuses only a zero int32 divisor: a constant one is decided here.
        if (m.op == VMM_MOD_CONSTANT && (m.rule & VM_MICRO_RIGHT_INTEGER) && m.k != 0) {
            const VMConstantDivisor by = VM_MakeConstantDivisor(static_cast<int32_t>(m.k));
            m.op = VMM_MOD_BY_INTEGER;
            m.arg = by.divisor;
            m.k = by.inverse;
        }
    }
    const size_t last = program.size() - 1;
    if (program.size() - first < 2 || program[last].op != VMM_STORE_LOCAL_OWN) return;
    const int32_t slot = program[last].arg;
    const VMMicro& before = program[last - 1];
    for (int32_t op = 0; op <= VMM_DIV_INTO_LOCAL - VMM_ADD_INTO_LOCAL; ++op) {
        if (before.op == VMM_ADD_R_LOCAL + op * kVMMicroOperatorStride && before.arg == slot) {
            // x = x op acc: one operation reads, works out and writes the local.
            program[last - 1].op = static_cast<uint8_t>(VMM_ADD_INTO_LOCAL + op);
            program.pop_back();
            return;
        }
    }
    for (size_t i = first; i < last; ++i) {
        if (ReadsLocal(program[i], slot)) {
            program[last].op = VMM_STORE_LOCAL_READ;
            return;
        }
    }
}

// A micro operation adding or subtracting a constant that is not NaN: its k as an addend. x - k is
// x + -k exactly; a NaN k keeps its own bits, so it stays a subtraction.
bool AddsConstant(const VMMicro& m) {
    return m.op == VMM_ADD_CONSTANT || (m.op == VMM_SUB_CONSTANT && m.k == m.k);
}
double Addend(const VMMicro& m) { return m.op == VMM_ADD_CONSTANT ? m.k : -m.k; }

// The commonest whole programs need no micro program: a local or an argument compared with a
// constant and branched, a local stepped by a constant (with the jump that may follow it, a loop's
// end), and an argument plus a constant pushed (a recursive call's argument) become forms of the
// run's first record, a local or argument push whose k, b and micro its own form leaves free. True
// when the program just written from first on became one; it is dropped then.
bool RecordForm(VMRecord* records, int32_t i, int32_t length, int32_t count, std::vector<VMMicro>& program, size_t first) {
    const size_t size = program.size() - first;
    const VMMicro* m = program.data() + first;
    VMRecord& r = records[i];
    if ((size != 2 && size != 3) || r.a != m[0].arg) return false;
    const bool local = m[0].op == VMM_LOAD_LOCAL && r.plain == VMF_PUSH_LOCAL;
    const bool argument = (m[0].op == VMM_LOAD_ARGUMENT || m[0].op == VMM_LOAD_KEEP_ARGUMENT) && r.plain == VMF_PUSH_ARGUMENT;
    if (!local && !argument) return false;
    if (size == 2 && m[1].op == VMM_BRANCH_CONSTANT) {
        static_assert(CMP_GT - CMP_LT == VMF_BRANCH_LOCAL_GT - VMF_BRANCH_LOCAL_LT);
        const uint32_t kind = m[1].x & ~VM_MICRO_JUMP_WHEN_FALSE;
        const int32_t taken = records[i + length - 1].a;
        const int32_t next = i + length;
        const bool whenFalse = (m[1].x & VM_MICRO_JUMP_WHEN_FALSE) != 0;
        r.op = static_cast<uint8_t>((local ? VMF_BRANCH_LOCAL_LT : VMF_BRANCH_ARGUMENT_LT) + (kind - CMP_LT));
        r.b = whenFalse ? next : taken;
        r.micro = whenFalse ? taken : next;
        r.k.d = m[1].k;
    } else if (local && size == 3 && m[2].op == VMM_STORE_LOCAL_READ && m[2].arg == m[0].arg && AddsConstant(m[1])) {
        const bool jumps = i + length < count && records[i + length].plain == VMF_JUMP;
        r.op = jumps ? VMF_STEP_LOCAL_JUMP : VMF_STEP_LOCAL;
        if (jumps) r.b = records[i + length].a;
        r.k.d = Addend(m[1]);
    } else if (argument && size == 3 && m[0].op == VMM_LOAD_KEEP_ARGUMENT && AddsConstant(m[1]) &&
               m[2].op == VMM_PUSH && m[2].x == VM_MICRO_RESULT_FLAGS) {
        r.op = VMF_PUSH_ARGUMENT_STEP;
        r.k.d = Addend(m[1]);
        // The only argument of the script call that follows (a recursion's f(n - 1)): one form.
        if (i + length < count && records[i + length].plain == VMF_CALL_SCRIPT && records[i + length].a == 1)
            r.op = VMF_CALL_ARGUMENT_STEP;
    } else {
        return false;
    }
    r.run = static_cast<uint16_t>(length);
    program.resize(first);
    return true;
}

// A local stepped and a jump onto a test of that local (a loop's end) also make the test: the
// step leaves a number in the local, so the test needs no checks of its own.
void JoinLoops(VMRecord* records, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        VMRecord& r = records[i];
        if (r.op != VMF_STEP_LOCAL_JUMP) continue;
        const VMRecord& test = records[r.b];
        if (test.op >= VMF_BRANCH_LOCAL_LT && test.op <= VMF_BRANCH_LOCAL_GT && test.a == r.a)
            r.op = static_cast<uint8_t>(VMF_LOOP_LOCAL_LT + (test.op - VMF_BRANCH_LOCAL_LT));
    }
}

// An element store that is a loop's whole body (the end, a LOOP_LOCAL form, comes right after it
// and its test leads into it) runs the loop itself from its second iteration on: its first
// record's micro names the end.
void ElementLoops(VMRecord* records, int32_t count) {
    for (int32_t i = 0; i + 4 < count; ++i) {
        VMRecord& store = records[i];
        const VMRecord& end = records[i + 4];
        if (store.op != VMF_FUSED_STORE_ELEMENT || end.op < VMF_LOOP_LOCAL_LT || end.op > VMF_LOOP_LOCAL_GT) continue;
        if (records[end.b].b == i) store.micro = i + 4;
    }
}

// The length of the element run that starts at record i: 4 for a local's value stored into an
// element at a local's index, 3 for an element read at a local's index, 0 for none.
int32_t ElementRun(const VMRecord* records, int32_t i, int32_t count) {
    const auto is = [&](int32_t at, uint8_t form) { return at < count && records[at].plain == form; };
    if (!is(i, VMF_PUSH_LOCAL)) return 0;
    if (is(i + 1, VMF_PUSH_LOCAL) && is(i + 2, VMF_CONV_VAR_INT) && is(i + 3, VMF_POP_ELEMENT)) return 4;
    if (is(i + 1, VMF_CONV_VAR_INT) && is(i + 2, VMF_PUSH_ELEMENT)) return 3;
    return 0;
}

// Whether record i starts x = x + "text" over a local: its push, the constant's, the join and the
// store back into the same local.
bool AppendRun(const VMRecord* records, int32_t i, int32_t count) {
    if (i + 3 >= count) return false;
    const VMRecord* r = records + i;
    return r[0].plain == VMF_PUSH_LOCAL && r[1].plain == VMF_PUSH_STRING && r[2].plain == VMF_ADD &&
           r[2].a == PAIR_VS && r[3].plain == VMF_POP_LOCAL && IsStore(r[3]) && r[3].a == r[0].a;
}

// The member run that starts at record i: a local's object with its member read or stored (run
// 2), or the member stepped by an int32 constant, o.name = o.name + k or - k (run 6, the constant
// as an addend in k). Its form and length, or 0.
int32_t MemberRun(VMRecord* records, int32_t i, int32_t count) {
    const auto is = [&](int32_t at, uint8_t form) { return at < count && records[at].plain == form; };
    if (!is(i, VMF_PUSH_LOCAL)) return 0;
    VMRecord& r = records[i];
    if (is(i + 1, VMF_PUSH_MEMBER) && is(i + 2, VMF_PUSH_CONST4) && (is(i + 3, VMF_ADD) || is(i + 3, VMF_SUB)) &&
        records[i + 3].a == PAIR_VI && is(i + 4, VMF_PUSH_LOCAL) && records[i + 4].a == r.a &&
        is(i + 5, VMF_POP_MEMBER) && records[i + 5].a == records[i + 1].a) {
        int32_t k;
        std::memcpy(&k, records[i + 2].k.bytes, sizeof k);
        r.op = VMF_STEP_MEMBER;
        r.k.d = records[i + 3].plain == VMF_ADD ? k : -static_cast<double>(k);
        return 6;
    }
    if (is(i + 1, VMF_PUSH_MEMBER))
        r.op = VMF_FUSED_PUSH_LOCAL_MEMBER;
    else if (is(i + 1, VMF_POP_MEMBER))
        r.op = VMF_FUSED_POP_LOCAL_MEMBER;
    else
        return 0;
    return 2;
}

// The register-form twin (VM_Record.h) of a micro operation that reads the local at its arg, or
// VMM_COUNT for one that has none.
uint8_t RegisterTwin(uint8_t op) {
    if (op == VMM_LOAD_LOCAL) return VMM_R_LOAD_LOCAL;
    for (int32_t k = 0; k < 4; ++k) {
        if (op == VMM_ADD_LOCAL + k * kVMMicroOperatorStride) return static_cast<uint8_t>(VMM_R_ADD_LOCAL + k);
        if (op == VMM_ADD_R_LOCAL + k * kVMMicroOperatorStride) return static_cast<uint8_t>(VMM_R_ADD_R_LOCAL + k);
        if (op == VMM_LOCAL_ADD_CONSTANT + k) return static_cast<uint8_t>(VMM_R_LOCAL_ADD_CONSTANT + k);
        if (op == VMM_ADD_INTO_LOCAL + k) return static_cast<uint8_t>(VMM_R_ADD_INTO_LOCAL + k);
    }
    return VMM_COUNT;
}

// The register-form twin of a load of an element, or of an operator (acc op element) over one;
// VMM_COUNT for any other operation.
uint8_t RegisterElementTwin(uint8_t op) {
    if (op == VMM_LOAD_ELEMENT) return VMM_R_LOAD_ELEMENT;
    for (int32_t k = 0; k < 4; ++k)
        if (op == VMM_ADD_ELEMENT + k * kVMMicroOperatorStride) return static_cast<uint8_t>(VMM_R_ADD_ELEMENT + k);
    return VMM_COUNT;
}

// Writes the register form of the FUSED program at first (up to the end of program) after it and
// turns record r into FUSED_LOCALS, when operations of the program read at most four locals, at
// byte offsets that fit the guard. The FUSED program stays, for a guard that fails.
void RegisterForm(std::vector<VMMicro>& program, size_t first, VMRecord& r) {
    constexpr int32_t kMostSlot = 0xFFFF / static_cast<int32_t>(sizeof(RValue));
    const auto offset = [](int32_t slot) { return static_cast<uint16_t>(slot * static_cast<int32_t>(sizeof(RValue))); };
    std::vector<VMMicro> body(program.begin() + static_cast<std::ptrdiff_t>(first), program.end());
    // x = x op y, y no temp: y loaded first and x = x op acc, one operation fewer. Both reads
    // change nothing and either failing starts the run over, so their order shows nowhere.
    if (body.size() == 3 && body[0].op == VMM_LOAD_LOCAL && body[2].op == VMM_STORE_LOCAL_READ &&
        body[2].arg == body[0].arg && body[1].op >= VMM_ADD_LOCAL &&
        body[1].op < VMM_ADD_LOCAL + 4 * kVMMicroOperatorStride &&
        (body[1].op - VMM_ADD_LOCAL) % kVMMicroOperatorStride < VMO_COUNT &&
        (body[1].op - VMM_ADD_LOCAL) % kVMMicroOperatorStride != VMO_TEMP) {
        const int32_t op = (body[1].op - VMM_ADD_LOCAL) / kVMMicroOperatorStride;
        const int32_t x = body[0].arg;
        body[0] = body[1];
        body[0].op = static_cast<uint8_t>(VMM_LOAD_LOCAL + (body[1].op - VMM_ADD_LOCAL) % kVMMicroOperatorStride);
        body[1] = VMMicro{};
        body[1].op = static_cast<uint8_t>(VMM_ADD_INTO_LOCAL + op);
        body[1].arg = x;
        body.pop_back();
    }
    VMMicro guard{};
    guard.op = VMM_GUARD_LOCALS;
    guard.arg = static_cast<int32_t>(first);
    int32_t count = 0;
    // The local at slot joins the guard: its kind tested (number) or only its slot (an array).
    const auto join = [&](int32_t slot, bool number) {
        if (slot < 0 || slot > kMostSlot) return false;
        if (slot > guard.x) guard.x = static_cast<uint16_t>(slot);
        if (!number) return true;
        int32_t seen = 0;
        while (seen < count && guard.slots[seen] != offset(slot)) ++seen;
        if (seen < count) return true;
        if (count == 4) return false;
        guard.slots[count++] = offset(slot);
        return true;
    };
    for (const VMMicro& m : body) {
        if (RegisterTwin(m.op) != VMM_COUNT && !join(m.arg, true)) return;
        if (RegisterElementTwin(m.op) != VMM_COUNT && (!join(m.index, true) || !join(m.arg, false))) return;
    }
    if (count == 0) return;
    guard.rule = count > 2 ? 1 : 0;
    for (int32_t i = count; i < 4; ++i) guard.slots[i] = guard.slots[0];  // tested again: no harm
    r.op = VMF_FUSED_LOCALS;
    r.micro = static_cast<int32_t>(program.size());
    program.push_back(guard);
    for (size_t i = 0; i < body.size(); ++i) {
        VMMicro m = body[i];
        if (const uint8_t twin = RegisterTwin(m.op); twin != VMM_COUNT) {
            m.op = twin;
            m.arg = offset(m.arg);
        } else if (const uint8_t element = RegisterElementTwin(m.op); element != VMM_COUNT) {
            m.op = element;
            m.arg = offset(m.arg);
            m.index = offset(m.index);
        }
        if (m.op == VMM_MOD_BY_INTEGER && i + 1 < body.size() && body[i + 1].op == VMM_STORE_LOCAL_READ &&
            body[i + 1].arg >= 0 && body[i + 1].arg <= kMostSlot) {
            // The remainder and its store into a local the program read: one operation.
            m.op = VMM_R_MOD_BY_INTEGER_INTO_LOCAL;
            m.x = offset(body[++i].arg);
        }
        program.push_back(m);
    }
}

}  // namespace

// Gives every fused run its micro program; false when the memory is not there (no run fuses).
bool VM_Fuse(VMBuffer* blob, VMRecord* records, int32_t count) {
    std::vector<VMMicro> all;
    std::vector<Step> steps;
    for (int32_t i = 0; i < count;) {
        if (AppendRun(records, i, count)) {
            records[i].run = 4;
            records[i].op = VMF_FUSED_APPEND_LOCAL;
            i += 4;
            continue;
        }
        // A local's object and its member.
        if (const int32_t run = MemberRun(records, i, count); run > 0) {
            records[i].run = static_cast<uint16_t>(run);
            i += run;
            continue;
        }
        // An element of a local array written from a local or read, at an index a local holds; a
        // read that a longer fused run takes as its operand is that run's.
        const int32_t elementRun = ElementRun(records, i, count);
        RunEnd end{};
        int32_t length = elementRun == 4 ? 0 : CompileRun(blob, records + i, count - i, steps, end);
        if (length <= elementRun) length = 0;
        const size_t written = all.size();
        if (length > 0 && !MicroWriter(steps, all).Write(end)) {
            all.resize(written);
            length = 0;
        }
        if (length == 0 && elementRun > 0) {
            records[i].run = static_cast<uint16_t>(elementRun);
            records[i].op = elementRun == 4 ? VMF_FUSED_STORE_ELEMENT : VMF_FUSED_PUSH_ELEMENT;
            // The highest local the run reads, tested alone (the first record's b is free); micro:
            // the loop's end where the store is a loop's whole body (ElementLoops), else -1.
            records[i].micro = -1;
            records[i].b = std::max(records[i].a, records[i + elementRun - 1].a);
            if (elementRun == 4) records[i].b = std::max(records[i].b, records[i + 1].a);
            i += elementRun;
            continue;
        }
        if (length > 0) {
            Shorten(all, written);
            if (RecordForm(records, i, length, count, all, written)) {
                i += length;
                continue;
            }
            JoinLoads(all, written);
            JoinSelf(all, written);
        }
        if (length == 0) {
            // An int32 constant converted to a number value (an argument, mostly) is one push.
            if (i + 1 < count && OperandType(records[i]) == VM_TYPE_INT32 && records[i + 1].plain == VMF_CONV_INT_VAR) {
                records[i].run = 2;
                records[i].op = VMF_FUSED_PUSH_REAL;
                i += 2;
                continue;
            }
            // An argument returned as it is (a recursion's last step, mostly).
            if (i + 1 < count && records[i].plain == VMF_PUSH_ARGUMENT && records[i + 1].plain == VMF_RET_VALUE) {
                records[i].run = 2;
                records[i].op = VMF_RET_ARGUMENT;
                i += 2;
                continue;
            }
            // Two values that came from elsewhere (calls) added and returned: f(n - 1) + f(n - 2).
            if (i + 1 < count && records[i].plain == VMF_ADD && records[i].a == PAIR_VV &&
                records[i + 1].plain == VMF_RET_VALUE) {
                records[i].run = 2;
                records[i].op = VMF_ADD_RETURN;
                i += 2;
                continue;
            }
            // An operator on two values that came from elsewhere (calls), its result stored.
            if (i + 1 < count && IsNumberOperator(records[i]) && records[i].a == PAIR_VV && IsStore(records[i + 1])) {
                records[i].run = 2;
                records[i].op = VMF_FUSED_OPERATOR_STORE;
                i += 2;
                continue;
            }
            ++i;
            continue;
        }
        records[i].run = static_cast<uint16_t>(length);
        records[i].micro = static_cast<int32_t>(written);
        records[i].op = VMF_FUSED;
        RegisterForm(all, written, records[i]);
        i += length;
    }
    JoinLoops(records, count);
    for (int32_t i = 0; i < count; ++i) VM_MakeWholeLoop(records, i, all);
    ElementLoops(records, count);
    if (all.empty()) return true;
    auto* micro = static_cast<VMMicro*>(
        MemoryManager::Alloc(static_cast<uint32_t>(all.size() * sizeof(VMMicro)), kFuseSource, __LINE__, false));
    if (micro == nullptr) {
        for (int32_t i = 0; i < count; ++i) records[i].op = records[i].plain;
        return false;
    }
    std::memcpy(static_cast<void*>(micro), all.data(), all.size() * sizeof(VMMicro));
    blob->micro = micro;
    return true;
}

