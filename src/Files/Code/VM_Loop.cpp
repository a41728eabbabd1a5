// Whole-number loops (VM_Loop.h): the program made from a loop's records at predecoding, and the
// loop that runs it.
#include "Files/Code/VM_Loop.h"

#include <cmath>
#include <cstring>

#include "Files/Code/VM.h"
#include "Files/Code/VM_Compare.h"
#include "Files/Variable/RValue.h"

namespace {

// Every value the loop holds lies within this magnitude: sums and differences of two fit 33 bits and
// products 62, all exact as doubles once back in range.
constexpr int64_t kMostWhole = INT32_MAX;

inline bool InRange(int64_t v) { return static_cast<uint64_t>(v + kMostWhole) <= static_cast<uint64_t>(2 * kMostWhole); }

// A constant the loop takes as it is: whole, in range, not -0.
bool WholeConstant(double k, int64_t& out) {
    if (!(k >= -static_cast<double>(kMostWhole) && k <= static_cast<double>(kMostWhole))) return false;
    out = static_cast<int64_t>(k);
    return static_cast<double>(out) == k && !(out == 0 && std::signbit(k));
}

// --- The program ---------------------------------------------------------------------------------

class WholeWriter {
public:
    explicit WholeWriter(std::vector<VMMicro>& out) : m_out(out) {}

    // The register of a local, taken when it has none yet; -1 past the registers there are.
    int32_t Register(int32_t slot) {
        for (int32_t r = 0; r < m_count; ++r)
            if (m_slots[r] == slot) return r;
        if (m_count == kVMWholeRegisters || slot < 0 || slot > 0xFFFF) return -1;
        m_slots[m_count] = slot;
        return m_count++;
    }
    int32_t Count() const { return m_count; }
    int32_t Slot(int32_t r) const { return m_slots[r]; }

    // An operation of a group over the register of a local (a byte offset of the locals' slots when
    // offset): false when the local gets none.
    bool Over(uint8_t group, int32_t local, bool offset = true) {
        const int32_t r = Register(offset ? local / static_cast<int32_t>(sizeof(RValue)) : local);
        if (r < 0) return false;
        VMMicro m{};
        m.op = static_cast<uint8_t>(group + r);
        m_out.push_back(m);
        return true;
    }
    bool OverConstant(uint8_t group, int32_t local, double k) {
        int64_t whole;
        if (!WholeConstant(k, whole) || !Over(group, local)) return false;
        m_out.back().whole = whole;
        return true;
    }
    bool Constant(uint8_t op, double k) {
        VMMicro m{};
        m.op = op;
        if (!WholeConstant(k, m.whole)) return false;
        m_out.push_back(m);
        return true;
    }
    // A remainder by the int32 divisor (not zero): its magnitude and the multiplier that gives the
    // remainder of a 32-bit dividend by it in two multiplications (Lemire, Kaser and Kurz).
    void Divisor(VMMicro& m, int32_t divisor) {
        const uint64_t magnitude = static_cast<uint64_t>(std::llabs(int64_t{divisor}));
        m.arg = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
        m.whole = static_cast<int64_t>(UINT64_MAX / magnitude + 1);
    }
    bool Remainder(uint8_t op, int32_t divisor, int32_t into = -1) {
        VMMicro m{};
        if (into >= 0) {
            const int32_t r = Register(into / static_cast<int32_t>(sizeof(RValue)));
            if (r < 0) return false;
            m.op = static_cast<uint8_t>(op + r);
        } else {
            m.op = op;
        }
        Divisor(m, divisor);
        m_out.push_back(m);
        return true;
    }
    void Plain(uint8_t op) {
        VMMicro m{};
        m.op = op;
        m_out.push_back(m);
    }

private:
    std::vector<VMMicro>& m_out;
    int32_t m_slots[kVMWholeRegisters] = {};
    int32_t m_count = 0;
};

// The whole-number twin of one register-form operation of the body; true with ended set for the
// store that ends it. False for an operation that has none.
bool Translate(const VMMicro& m, WholeWriter& w, bool& ended) {
    static_assert(VMM_R_SUB_LOCAL == VMM_R_ADD_LOCAL + 1 && VMM_R_MUL_LOCAL == VMM_R_ADD_LOCAL + 2);
    ended = false;
    switch (m.op) {
        case VMM_R_LOAD_LOCAL: return w.Over(VMW_LOAD, m.arg);
        case VMM_R_ADD_LOCAL:
        case VMM_R_ADD_R_LOCAL: return w.Over(VMW_ADD, m.arg);
        case VMM_R_SUB_LOCAL: return w.Over(VMW_SUB, m.arg);
        case VMM_R_SUB_R_LOCAL: return w.Over(VMW_SUB_R, m.arg);
        case VMM_R_MUL_LOCAL:
        case VMM_R_MUL_R_LOCAL: return w.Over(VMW_MUL, m.arg);
        case VMM_R_LOCAL_ADD_CONSTANT: return w.OverConstant(VMW_LOCAL_ADD_K, m.arg, m.k);
        case VMM_R_LOCAL_SUB_CONSTANT: return w.OverConstant(VMW_LOCAL_SUB_K, m.arg, m.k);
        case VMM_R_LOCAL_MUL_CONSTANT: return w.OverConstant(VMW_LOCAL_MUL_K, m.arg, m.k);
        case VMM_LOAD_CONSTANT: return w.Constant(VMW_LOAD_K, m.k);
        case VMM_ADD_CONSTANT:
        case VMM_ADD_R_CONSTANT: return w.Constant(VMW_ADD_K, m.k);
        case VMM_SUB_CONSTANT: return w.Constant(VMW_SUB_K, m.k);
        case VMM_SUB_R_CONSTANT: return w.Constant(VMW_SUB_R_K, m.k);
        case VMM_MUL_CONSTANT:
        case VMM_MUL_R_CONSTANT: return w.Constant(VMW_MUL_K, m.k);
        case VMM_MOD_BY_INTEGER: return w.Remainder(VMW_MOD_K, m.arg);
        case VMM_NEG: w.Plain(VMW_NEG); return true;
        default: break;
    }
    ended = true;
    switch (m.op) {
        case VMM_R_ADD_INTO_LOCAL: return w.Over(VMW_INTO_ADD, m.arg);
        case VMM_R_SUB_INTO_LOCAL: return w.Over(VMW_INTO_SUB, m.arg);
        case VMM_R_MUL_INTO_LOCAL: return w.Over(VMW_INTO_MUL, m.arg);
        case VMM_R_MOD_BY_INTEGER_INTO_LOCAL: return w.Remainder(VMW_MOD_INTO, m.arg, m.x);
        // Stores that find their local holding a number (it is a register, so it does) and set it
        // as x = x op y does.
        case VMM_STORE_LOCAL_READ:
        case VMM_STORE_LOCAL_OWN: return w.Over(VMW_STORE, m.arg, false);
        default: return false;
    }
}

}  // namespace

void VM_MakeWholeLoop(VMRecord* records, int32_t i, std::vector<VMMicro>& program) {
    VMRecord& end = records[i];
    if (end.op < VMF_LOOP_LOCAL_LT || end.op > VMF_LOOP_LOCAL_GT) return;
    const VMRecord& test = records[end.b];
    const int32_t body = end.b + test.run;
    if (test.b != body || body >= i || records[body].op != VMF_FUSED_LOCALS || body + records[body].run != i) return;
    int64_t step;
    if (!WholeConstant(end.k.d, step)) return;
    std::vector<VMMicro> out(2);
    WholeWriter w(out);
    const int32_t counter = w.Register(end.a);
    if (counter < 0) return;
    // The body's register form, after its guard, up to its store.
    for (size_t at = static_cast<size_t>(records[body].micro) + 1; at < program.size(); ++at) {
        bool ended;
        if (!Translate(program[at], w, ended)) return;
        if (ended) break;
        if (at + 1 == program.size()) return;
    }
    VMMicro next{};
    next.op = static_cast<uint8_t>(VMW_NEXT + counter);
    out.push_back(next);
    out[0].op = out[1].op = VMW_HEADER;
    out[0].rule = static_cast<uint8_t>(w.Count());
    out[0].x = end.op;
    out[0].arg = counter;
    for (int32_t r = 0; r < w.Count() && r < 4; ++r) out[0].slots[r] = static_cast<uint16_t>(w.Slot(r));
    out[1].x = static_cast<uint16_t>(CMP_LT + (test.op - VMF_BRANCH_LOCAL_LT));
    out[1].arg = w.Count() > 4 ? w.Slot(4) : 0;
    out[1].k = static_cast<double>(step);
    end.micro = static_cast<int32_t>(program.size());
    end.op = VMF_LOOP_WHOLE;
    program.insert(program.end(), out.begin(), out.end());
}

VMWholeStop VM_RunWholeLoop(VMMicro* program, RValue* locals, int32_t count, double limit) {
    static const void* const kOps[VMW_COUNT] = {
#define VM_WHOLE_LABELS(name) &&W_##name##_0, &&W_##name##_1, &&W_##name##_2, &&W_##name##_3, &&W_##name##_4,
        VM_WHOLE_REGISTER_OPS(VM_WHOLE_LABELS)
#undef VM_WHOLE_LABELS
#define VM_WHOLE_LABEL(name) &&W_##name,
        VM_WHOLE_PLAIN_OPS(VM_WHOLE_LABEL)
#undef VM_WHOLE_LABEL
    };
    const VMMicro& head = program[0];
    VMMicro& more = program[1];
    if (more.rule != 0) {
        --more.rule;
        return VM_WHOLE_END;
    }
    int64_t r0 = 0, r1 = 0, r2 = 0, r3 = 0, r4 = 0;
    // The registers from their locals: each must hold exactly the number kind word (as the body
    // run's guard takes it) and a whole number the loop can hold.
    for (int32_t r = 0; r < head.rule; ++r) {
        const int32_t slot = r < 4 ? head.slots[r] : more.arg;
        if (slot >= count) return VM_WHOLE_END;
        const RValue& local = locals[slot];
        int64_t whole;
        if (local.kind != VALUE_REAL || !WholeConstant(local.real, whole)) {
            more.rule = kVMWholeBackOff;
            return VM_WHOLE_REFUSED;
        }
        switch (r) {
            case 0: r0 = whole; break;
            case 1: r1 = whole; break;
            case 2: r2 = whole; break;
            case 3: r3 = whole; break;
            default: r4 = whole; break;
        }
    }
    const int64_t step = static_cast<int64_t>(more.k);
    const uint32_t kind = more.x;
    const double eps = g_CompareEpsilon;
    const uint32_t counterBit = 1u << head.arg;
    uint32_t left = VM_BranchesToPump;
    uint32_t written = 0;  // the registers to write back
    VMWholeStop stop;
    int64_t acc = 0;
    const VMMicro* m = program + 2;
    static_assert(VMW_NEXT == 13 * kVMWholeRegisters, "one group of five per register operation");
    // The end record's work comes first: the step and the test.
    goto* kOps[VMW_NEXT + head.arg];

#define VM_WHOLE_GO() \
    ++m;              \
    goto* kOps[m->op]
#define VM_WHOLE_CHECK(v) \
    if (__builtin_expect(!InRange(v), 0)) goto bail
// A product that is zero with a negative factor is -0 as a double.
#define VM_WHOLE_PRODUCT(out, a, b)                                                 \
    {                                                                               \
        const int64_t a_ = (a), b_ = (b);                                           \
        out = a_ * b_;                                                              \
        if (__builtin_expect(out == 0 && (a_ | b_) < 0, 0)) goto bail;              \
        VM_WHOLE_CHECK(out);                                                        \
    }
// The remainder of a by the op's divisor, with a's sign; zero of a negative a is -0 as a double.
#define VM_WHOLE_REMAINDER(out, a)                                                                         \
    {                                                                                                      \
        const int64_t a_ = (a);                                                                            \
        const uint64_t low = static_cast<uint64_t>(m->whole) * static_cast<uint64_t>(a_ < 0 ? -a_ : a_);   \
        const auto r_ = static_cast<int64_t>(                                                              \
            (static_cast<unsigned __int128>(low) * static_cast<uint32_t>(m->arg)) >> 64);                  \
        if (__builtin_expect(a_ < 0, 0)) {                                                                 \
            if (r_ == 0) goto bail;                                                                        \
            out = -r_;                                                                                     \
        } else {                                                                                           \
            out = r_;                                                                                      \
        }                                                                                                  \
    }
// x = x op acc (or a remainder) into register R, written back when the loop stops.
#define VM_WHOLE_INTO(label, R, reg, compute) \
    label : {                                 \
        int64_t v;                            \
        compute;                              \
        reg = v;                              \
        written |= 1u << R;                   \
        VM_WHOLE_GO();                        \
    }
#define VM_WHOLE_OPS_OVER(R, reg)                                                         \
    W_LOAD_##R : acc = reg;                                                                \
    VM_WHOLE_GO();                                                                         \
    W_ADD_##R : acc += reg;                                                                \
    VM_WHOLE_CHECK(acc);                                                                   \
    VM_WHOLE_GO();                                                                         \
    W_SUB_##R : acc -= reg;                                                                \
    VM_WHOLE_CHECK(acc);                                                                   \
    VM_WHOLE_GO();                                                                         \
    W_SUB_R_##R : acc = reg - acc;                                                         \
    VM_WHOLE_CHECK(acc);                                                                   \
    VM_WHOLE_GO();                                                                         \
    W_MUL_##R : VM_WHOLE_PRODUCT(acc, acc, reg) VM_WHOLE_GO();                             \
    W_LOCAL_ADD_K_##R : acc = reg + m->whole;                                              \
    VM_WHOLE_CHECK(acc);                                                                   \
    VM_WHOLE_GO();                                                                         \
    W_LOCAL_SUB_K_##R : acc = reg - m->whole;                                              \
    VM_WHOLE_CHECK(acc);                                                                   \
    VM_WHOLE_GO();                                                                         \
    W_LOCAL_MUL_K_##R : VM_WHOLE_PRODUCT(acc, reg, m->whole) VM_WHOLE_GO();                \
    VM_WHOLE_INTO(W_INTO_ADD_##R, R, reg, v = reg + acc; VM_WHOLE_CHECK(v))                 \
    VM_WHOLE_INTO(W_INTO_SUB_##R, R, reg, v = reg - acc; VM_WHOLE_CHECK(v))                 \
    VM_WHOLE_INTO(W_INTO_MUL_##R, R, reg, VM_WHOLE_PRODUCT(v, reg, acc))                    \
    VM_WHOLE_INTO(W_MOD_INTO_##R, R, reg, VM_WHOLE_REMAINDER(v, acc))                       \
    W_STORE_##R : reg = acc;                                                               \
    written |= 1u << R;                                                                 \
    VM_WHOLE_GO();                                                                         \
    W_NEXT_##R : {                                                                         \
        /* The loop's end: the step (and the jump) and the test, two branches counted. */  \
        if (__builtin_expect(left <= 2, 0)) {                                              \
            stop = VM_WHOLE_END;                                                           \
            goto done;                                                                     \
        }                                                                                  \
        const int64_t stepped = reg + step;                                                \
        if (__builtin_expect(!InRange(stepped), 0)) {                                      \
            stop = VM_WHOLE_END;                                                           \
            goto done;                                                                     \
        }                                                                                  \
        reg = stepped;                                                                     \
        written |= counterBit;                                                             \
        left -= 2;                                                                         \
        if (!VM_CompareDecide(kind, static_cast<double>(stepped) - limit, eps)) {          \
            stop = VM_WHOLE_EXIT;                                                          \
            goto done;                                                                     \
        }                                                                                  \
        m = program + 2;                                                                   \
        goto* kOps[m->op];                                                                 \
    }
    VM_WHOLE_OPS_OVER(0, r0)
    VM_WHOLE_OPS_OVER(1, r1)
    VM_WHOLE_OPS_OVER(2, r2)
    VM_WHOLE_OPS_OVER(3, r3)
    VM_WHOLE_OPS_OVER(4, r4)
#undef VM_WHOLE_OPS_OVER
#undef VM_WHOLE_INTO

W_LOAD_K:
    acc = m->whole;
    VM_WHOLE_GO();
W_ADD_K:
    acc += m->whole;
    VM_WHOLE_CHECK(acc);
    VM_WHOLE_GO();
W_SUB_K:
    acc -= m->whole;
    VM_WHOLE_CHECK(acc);
    VM_WHOLE_GO();
W_SUB_R_K:
    acc = m->whole - acc;
    VM_WHOLE_CHECK(acc);
    VM_WHOLE_GO();
W_MUL_K:
    VM_WHOLE_PRODUCT(acc, acc, m->whole)
    VM_WHOLE_GO();
W_MOD_K:
    VM_WHOLE_REMAINDER(acc, acc)
    VM_WHOLE_GO();
W_NEG:
    if (acc == 0) goto bail;  // -0
    acc = -acc;
    VM_WHOLE_GO();
W_HEADER:
    // Never reached: a program starts after its header.
    stop = VM_WHOLE_END;
    goto done;

bail:
    // The body meets a value a register cannot hold: the body's record works it out from its start.
    stop = VM_WHOLE_BODY;
    more.rule = kVMWholeBackOff;

done:
    VM_BranchesToPump = left;
    // Written back as the records leave them: x = x op y over a number, and the step.
    for (int32_t r = 0; r < head.rule; ++r) {
        if ((written & (1u << r)) == 0) continue;
        RValue& local = locals[r < 4 ? head.slots[r] : more.arg];
        const int64_t value = r == 0 ? r0 : r == 1 ? r1 : r == 2 ? r2 : r == 3 ? r3 : r4;
        local.real = static_cast<double>(value);
        local.flags &= ~kRValueOwnsPointer;
        local.kind = VALUE_REAL;
    }
    return stop;

#undef VM_WHOLE_REMAINDER
#undef VM_WHOLE_PRODUCT
#undef VM_WHOLE_CHECK
#undef VM_WHOLE_GO
}
