// The stack-type check of predecoding: an abstract run over the blob's control flow with a worklist.
// Only join points (branch targets and the start) keep a stack; the code between two of them is
// walked straight. A join point's stack changes at most twice (unseen, known, unknown), so each
// instruction is walked at most three times, the last time to report.
#include "Files/Code/VM_Verify.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Operand.h"
#include "Files/Variable/VariableAccess.h"

namespace {

// What the handlers make of an entry: its width and whether it holds a reference.
enum EntryClass : uint8_t { CLASS_NONE, CLASS_NARROW, CLASS_WIDE, CLASS_STRING, CLASS_VARIABLE };

// Class of the entry a type names, by type code (types without an entry: none).
constexpr EntryClass kClassOfType[16] = {
    CLASS_WIDE,   CLASS_NARROW, CLASS_NARROW, CLASS_WIDE, CLASS_NARROW, CLASS_VARIABLE, CLASS_STRING, CLASS_NONE,
    CLASS_NONE,   CLASS_NONE,   CLASS_NONE,   CLASS_NONE, CLASS_NONE,   CLASS_NONE,     CLASS_NONE,   CLASS_NONE,
};
// Class of the entry a push of that type leaves (a debugger string and a 16-bit constant too).
constexpr EntryClass kClassPushed[16] = {
    CLASS_WIDE, CLASS_NARROW, CLASS_NARROW, CLASS_WIDE, CLASS_NARROW, CLASS_VARIABLE, CLASS_STRING, CLASS_STRING,
    CLASS_NONE, CLASS_NONE,   CLASS_NONE,   CLASS_NONE, CLASS_NONE,   CLASS_NONE,     CLASS_NONE,   CLASS_NARROW,
};
// Class of a binary instruction's result slot.
constexpr EntryClass kClassOfSlot[5] = {CLASS_NONE, CLASS_NARROW, CLASS_WIDE, CLASS_STRING, CLASS_VARIABLE};

// The result slot of each binary opcode by its operands' declared types, from the operandClass
// column of VM_OPCODES; null for every other opcode.
constexpr VMSlotTableData kArithmeticStrings = VM_MakeSlotTable(VMSlotRules::ArithmeticStrings);
constexpr VMSlotTableData kArithmetic = VM_MakeSlotTable(VMSlotRules::Arithmetic);
constexpr VMSlotTableData kAndOr = VM_MakeSlotTable(VMSlotRules::AndOr);
constexpr VMSlotTableData kXor = VM_MakeSlotTable(VMSlotRules::Xor);
constexpr VMSlotTableData kShift = VM_MakeSlotTable(VMSlotRules::Shift);
constexpr const uint8_t* kSlotsNone = nullptr;
constexpr const uint8_t* kSlotsArithmeticStrings = kArithmeticStrings.slots;
constexpr const uint8_t* kSlotsArithmetic = kArithmetic.slots;
constexpr const uint8_t* kSlotsAndOr = kAndOr.slots;
constexpr const uint8_t* kSlotsXor = kXor.slots;
constexpr const uint8_t* kSlotsShift = kShift.slots;
struct OpcodeSlots {
    const uint8_t* of[256];
};
constexpr OpcodeSlots MakeOpcodeSlots() {
    OpcodeSlots slots{};
#define VM_OPCODE_SLOTS(ident, byte, name, mnemonic, handler, form, effect, locals, operandClass) \
    slots.of[byte] = kSlots##operandClass;
    VM_OPCODES(VM_OPCODE_SLOTS)
#undef VM_OPCODE_SLOTS
    return slots;
}
constexpr OpcodeSlots kOpcodeSlots = MakeOpcodeSlots();

// Comparison kinds from this one on are the script forms.
constexpr uint32_t kFirstScriptCompare = 7;
// Type 2 of pop's delete and undefined forms.
constexpr uint32_t kPopDeleteType = 8;
constexpr uint32_t kPopUndefinedType = 9;
// Deeper stacks are not followed (a sound program never gets near).
constexpr size_t kMaxTrackedEntries = 1024;

constexpr const char kWrongType[] = "instruction reads a stack entry of another type";
constexpr const char kUnderflow[] = "instruction pops more than the stack holds";

// The abstract stack: entry classes, top last; unknown once anything is in doubt.
struct TypeStack {
    bool known = true;
    std::vector<uint8_t> entries;
    bool operator==(const TypeStack& o) const { return known == o.known && entries == o.entries; }
};

// One instruction's effect on a stack. A refusal sets why; Forget ends checking on this path.
class Step {
public:
    explicit Step(TypeStack& stack) : m_stack(stack) {}
    const char* why = nullptr;

    void Forget() {
        m_stack.known = false;
        m_stack.entries.clear();
    }
    void Take(EntryClass c) {
        if (!m_stack.known || why != nullptr) return;
        if (m_stack.entries.empty()) {
            why = kUnderflow;
            return;
        }
        if (m_stack.entries.back() != c) why = kWrongType;
        m_stack.entries.pop_back();
    }
    void Put(EntryClass c) {
        if (!m_stack.known || why != nullptr) return;
        if (c == CLASS_NONE || m_stack.entries.size() >= kMaxTrackedEntries) return Forget();
        m_stack.entries.push_back(c);
    }
    // The parts of a variable reference: index, target, then the object and key of member and
    // keyed targets. A target from the stack may be either: what lies under it is unknown.
    void TakeReference(uint32_t word, const uint8_t* operand) {
        uint32_t ref = 0x80000000u | 0x20000000u;  // no operand: no index, no target on the stack
        if (VM_HasOperand(word)) std::memcpy(&ref, operand, 4);
        if (!VM_RefHasNoIndex(ref)) Take(CLASS_NARROW);
        if (!VM_RefHasNoTarget(ref)) {
            Take(CLASS_NARROW);
            return Forget();
        }
        if (VM_RefTargetIsInstanceId(ref)) return;
        const int32_t target = VM_Field16(word);
        if (target == kTargetMember || target == kTargetKeyed) Take(CLASS_VARIABLE);
        if (target == kTargetKeyed) Take(CLASS_VARIABLE);
    }
    void Refuse(const char* reason) {
        if (why == nullptr) why = reason;
    }
    size_t Depth() const { return m_stack.entries.size(); }
    uint8_t Below(size_t i) const { return m_stack.entries[m_stack.entries.size() - 1 - i]; }
    bool Known() const { return m_stack.known; }

private:
    TypeStack& m_stack;
};

void Push(uint32_t word, const uint8_t* operand, Step& s) {
    const uint32_t type = VM_Type1(word);
    if (type == VM_TYPE_VARIABLE) s.TakeReference(word, operand);
    if (kClassPushed[type] != CLASS_NONE) s.Put(kClassPushed[type]);
}

void Pop(uint32_t word, const uint8_t* operand, Step& s) {
    const uint32_t form = VM_Type1(word);
    const uint32_t valueType = VM_Type2(word);
    if (form == VM_TYPE_VARIABLE && valueType == kPopDeleteType) {
        s.TakeReference(word, operand);
        return s.Put(CLASS_VARIABLE);
    }
    if (form == VM_TYPE_VARIABLE && valueType == kPopUndefinedType) return s.TakeReference(word, operand);
    const EntryClass value = kClassOfType[valueType];
    if ((form != VM_TYPE_VARIABLE && form != VM_TYPE_INT32) || value == CLASS_NONE) return s.Forget();  // swap, damage
    if (form == VM_TYPE_INT32) s.Take(value);
    s.TakeReference(word, operand);
    if (form == VM_TYPE_VARIABLE) s.Take(value);
}

// dup N copies the top N + 1 entries of its type; the deep and swap forms reorder what they
// cannot see.
void Dup(uint32_t word, Step& s) {
    const uint32_t type = VM_TypeByte(word);
    const bool deep = VM_DupIsDeep(word);
    if (VM_DupIsSwap(word)) return s.Forget();
    if (type > VM_TYPE_STRING || kClassOfType[type] == CLASS_NONE) return;  // the handler does nothing
    if (deep) return s.Forget();
    const size_t count = static_cast<size_t>(VM_DupCount(word)) + 1u;
    if (!s.Known()) return;
    if (s.Depth() < count) return s.Refuse(kUnderflow);
    for (size_t i = 0; i < count; ++i)
        if (s.Below(i) != kClassOfType[type]) return s.Refuse(kWrongType);
    for (size_t i = 0; i < count; ++i) s.Put(kClassOfType[type]);
}

void PopDiscard(uint32_t word, Step& s) {
    const EntryClass c = kClassOfType[VM_Type1(word)];
    if (c != CLASS_NONE) s.Take(c);
}

void Binary(uint32_t word, const uint8_t* slots, Step& s) {
    const EntryClass right = kClassOfType[VM_Type1(word)];
    const EntryClass left = kClassOfType[VM_Type2(word)];
    if (right == CLASS_NONE || left == CLASS_NONE) return s.Forget();
    s.Take(right);
    s.Take(left);
    // The script forms (a selector) make values of their own kinds.
    if (VM_Selector(word) != 0 || slots == nullptr) return s.Forget();
    s.Put(kClassOfSlot[slots[VM_TypeByte(word)]]);
}

void Unary(uint32_t word, Step& s) {
    const EntryClass c = kClassOfType[VM_Type1(word)];
    if (c == CLASS_NONE) return;  // constants: nothing changes
    s.Take(c);
    if (VM_Selector(word) != 0) return s.Forget();
    s.Put(c);
}

void Compare(uint32_t word, Step& s) {
    const EntryClass right = kClassOfType[VM_Type1(word)];
    const EntryClass left = kClassOfType[VM_Type2(word)];
    if (right == CLASS_NONE || left == CLASS_NONE) return s.Forget();
    s.Take(right);
    s.Take(left);
    if (VM_Selector(word) >= kFirstScriptCompare) return s.Forget();
    s.Put(CLASS_NARROW);
}

void Conv(uint32_t word, Step& s) {
    const EntryClass source = kClassOfType[VM_Type1(word)];
    const EntryClass destination = kClassOfType[VM_Type2(word)];
    if (source == CLASS_NONE) return s.Forget();
    s.Take(source);
    if (VM_Selector(word) != 0 || destination == CLASS_NONE) return s.Forget();
    s.Put(destination);
}

// The try hook's function index, or -1.
int32_t s_tryHook = -1;

// Every call by index replaces its arguments by one value: a built-in's or extension's result, the
// value a script returns (a return of any type leaves it as a value, falling off the end or exit
// leave 0), and 0 for a script without code; script_execute's first argument names the script.
// A call through a value takes its callee and "this" too; what it leaves is not followed.
void Call(uint32_t word, const uint8_t* operand, Step& s) {
    if (VM_Type1(word) != VM_TYPE_INT32 || !VM_HasOperand(word)) return s.Forget();
    for (int32_t n = VM_ArgumentCount(word); n > 0 && s.Known() && s.why == nullptr; --n) s.Take(CLASS_VARIABLE);
    int32_t f;
    std::memcpy(&f, operand, 4);
    // The catch and finally code a try hook names is entered with the thrower's stack, possibly
    // straight after the code that throws, so nothing after it is certain.
    if (f == s_tryHook) return s.Forget();
    s.Put(CLASS_VARIABLE);
}

void Ret(uint32_t word, Step& s) {
    const uint32_t type = VM_TypeByte(word);
    if (type <= VM_TYPE_STRING && kClassOfType[type] != CLASS_NONE) s.Take(kClassOfType[type]);
}

// Where control goes after an instruction.
struct Flow {
    bool fallsThrough = true;
    bool branches = false;
};

Flow Apply(uint32_t word, const uint8_t* operand, Step& s) {
    switch (VM_StackEffect(VM_Opcode(word))) {
        case VMStackEffect::Push: Push(word, operand, s); return {};
        case VMStackEffect::PushVariable: s.Put(CLASS_VARIABLE); return {};
        case VMStackEffect::PushNarrow: s.Put(CLASS_NARROW); return {};
        case VMStackEffect::Pop: Pop(word, operand, s); return {};
        case VMStackEffect::Discard: PopDiscard(word, s); return {};
        case VMStackEffect::Dup: Dup(word, s); return {};
        case VMStackEffect::Conv: Conv(word, s); return {};
        case VMStackEffect::Unary: Unary(word, s); return {};
        case VMStackEffect::Binary: Binary(word, kOpcodeSlots.of[VM_Opcode(word)], s); return {};
        case VMStackEffect::Compare: Compare(word, s); return {};
        case VMStackEffect::Jump: return {false, true};
        case VMStackEffect::JumpIf: s.Take(CLASS_NARROW); return {true, true};
        case VMStackEffect::Call: Call(word, operand, s); return {};
        case VMStackEffect::Ret: Ret(word, s); return {false, false};
        case VMStackEffect::Exit: return {false, false};
        case VMStackEffect::With:
            // pushenv takes its target as a 4-byte number, or as a value in its object form.
            if (VM_Opcode(word) == OP_PUSHENV) s.Take(VM_PushEnvTakesObject(word) ? CLASS_VARIABLE : CLASS_NARROW);
            s.Forget();
            return {true, VM_Opcode(word) == OP_PUSHENV || VM_TypeByte(word) != kPopEnvLeaveTypes};
        // A break leaves the stack as it was: the index check only reads the top entry's first
        // bytes, and a breakpoint runs the program's own word, which is the one checked here.
        case VMStackEffect::None:
        case VMStackEffect::Unknown: return {};
    }
    return {};
}

// The stacks kept at join points, and the join points waiting to be walked.
class Walk {
public:
    Walk(const VMBuffer* blob, VMWordReader wordAt) : m_blob(blob), m_wordAt(wordAt), m_join(blob->size / 4 + 1, false) {
        for (int32_t o = 0; o < blob->size; o += VM_InstructionLength(wordAt(blob, o))) {
            const uint32_t word = wordAt(blob, o);
            if (VM_IsBranchForm(word)) m_join[(o + VM_BranchDistance(word)) / 4] = true;
        }
        m_join[blob->start / 4] = true;
        Arrive(blob->start, TypeStack{});
    }

    // First the stacks settle at every join point (a walk that meets a refusal stops there, since
    // its stack may still widen); then each join point is walked once with its final stack, and the
    // first refusal found, by offset, is the answer.
    const char* Run(int32_t* offset) {
        while (!m_pending.empty()) {
            const int32_t start = m_pending.back();
            m_pending.pop_back();
            From(start, nullptr);
        }
        std::vector<int32_t> starts;
        starts.reserve(m_stacks.size());
        for (const auto& [at, stack] : m_stacks)
            if (stack.known) starts.push_back(at);
        std::sort(starts.begin(), starts.end());
        for (int32_t start : starts)
            if (const char* why = From(start, offset)) return why;
        return nullptr;
    }

private:

    // Merges a stack into a join point's; a change puts the point back on the list.
    void Arrive(int32_t at, const TypeStack& stack) {
        if (!stack.known) m_lost = true;
        auto [it, fresh] = m_stacks.try_emplace(at, stack);
        if (!fresh) {
            if (!it->second.known || it->second == stack) return;
            m_lost = true;
            it->second.known = false;
            it->second.entries.clear();
        }
        m_pending.push_back(at);
    }

    // Walks from a join point to the next one. Without offset the stacks met are merged and a
    // refusal just ends the walk; with it nothing is merged and a refusal is answered.
    const char* From(int32_t start, int32_t* offset) {
        TypeStack stack = m_stacks[start];
        for (int32_t o = start; o < m_blob->size;) {
            if (o != start && m_join[o / 4]) {
                if (offset == nullptr) Arrive(o, stack);
                return nullptr;
            }
            const uint32_t word = m_wordAt(m_blob, o);
            Step step(stack);
            const Flow flow = Apply(word, m_blob->words + o + 4, step);
            if (step.why != nullptr) {
                if (offset != nullptr) *offset = o;
                return step.why;
            }
            if (!stack.known) m_lost = true;
            if (!stack.known && offset != nullptr) return nullptr;
            if (flow.branches && offset == nullptr) Arrive(o + VM_BranchDistance(word), stack);
            if (!flow.fallsThrough) return nullptr;
            o += VM_InstructionLength(word);
        }
        return nullptr;
    }

    const VMBuffer* m_blob;
    VMWordReader m_wordAt;
    std::vector<bool> m_join;
    std::unordered_map<int32_t, TypeStack> m_stacks;
public:
    bool m_lost = false;  // somewhere the stack became unknown

private:
    std::vector<int32_t> m_pending;
};

}  // namespace

void VM_SetTryHookFunction(int32_t index) { s_tryHook = index; }

const char* VM_VerifyStackTypes(const VMBuffer* blob, VMWordReader wordAt, int32_t* offset) {
    if (blob == nullptr || blob->size <= 0 || !blob->IsInstructionStart(blob->start) || blob->start == blob->size)
        return nullptr;
    Walk walk(blob, wordAt);
    return walk.Run(offset);
}

bool VM_StackTrackedThroughout(const VMBuffer* blob, VMWordReader wordAt) {
    if (blob == nullptr || blob->size <= 0) return true;
    Walk walk(blob, wordAt);
    int32_t offset = 0;
    return walk.Run(&offset) == nullptr && !walk.m_lost;
}
