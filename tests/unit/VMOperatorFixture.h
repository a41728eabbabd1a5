// Drives the operator handlers directly: typed entries are pushed on a small stack block, a handler
// runs on a word made of an opcode, the two types and the 16-bit field, and the entry it leaves is
// read back by its declared type. The rows of the operator tests are written with the makers below.
//
// Every row starts with one 4-byte entry at the bottom of the block, so that 8- and 16-byte
// operands lie off their natural alignment, as they do on the real stack.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Variable/RValue.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueString.h"
#include "ScriptErrorCatcher.h"

namespace vmops {

constexpr uint32_t T_D = VM_TYPE_DOUBLE, T_F = VM_TYPE_FLOAT, T_I = VM_TYPE_INT32, T_L = VM_TYPE_INT64,
                   T_B = VM_TYPE_BOOL, T_V = VM_TYPE_VARIABLE, T_S = VM_TYPE_STRING, T_E = VM_TYPE_SHORT;
constexpr uint32_t T_NONE = 0xFF;  // an expectation: the handler leaves no entry
constexpr uint32_t T_KEEP = 0xFE;  // an expectation: the handler stopped, the operands stay as they were

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One typed stack entry, as pushed or as expected. For a variable, kind is the value's kind word;
// anyPayload expects a kind alone (the result after a reported error). A null text is the null
// string.
struct Val {
    uint32_t type = T_NONE;
    uint32_t kind = 0;
    double real = 0;
    int64_t integer = 0;
    const char* text = nullptr;
    bool anyPayload = false;
    bool isArray = false;
};

inline Val D(double d) { return {T_D, 0, d}; }
inline Val F(float f) { return {T_F, 0, f}; }
inline Val I(int32_t i) { return {T_I, 0, 0, i}; }
inline Val L(int64_t l) { return {T_L, 0, 0, l}; }
inline Val B(int32_t b) { return {T_B, 0, 0, b}; }
inline Val S(const char* text) { return {T_S, 0, 0, 0, text}; }
inline Val E() { return {T_E}; }  // a constant type: no entry
inline Val VD(double d) { return {T_V, VALUE_REAL, d}; }
inline Val VBool(bool b) { return {T_V, VALUE_BOOL, b ? 1.0 : 0.0}; }
inline Val VI(int32_t i) { return {T_V, VALUE_INT32, 0, i}; }
inline Val VL(int64_t l) { return {T_V, VALUE_INT64, 0, l}; }
inline Val VS(const char* text) { return {T_V, VALUE_STRING, 0, 0, text}; }
inline Val VUndef() { return {T_V, VALUE_UNDEFINED}; }
inline Val VNull() { return {T_V, VALUE_NULL}; }
inline Val VUnset() { return {T_V, VALUE_UNSET}; }
inline Val VPtr() { return {T_V, VALUE_PTR, 0, 0x1234}; }
// A pointer or object value at a given address (never followed).
inline Val VAt(uint32_t kind, int64_t address) { return {T_V, kind, 0, address}; }
inline Val VKind(uint32_t kind) { return {T_V, kind}; }
inline Val VArray() {
    Val v{T_V, VALUE_ARRAY};
    v.isArray = true;
    return v;
}
inline Val VKindOnly(uint32_t kind) {
    Val v{T_V, kind};
    v.anyPayload = true;
    return v;
}
inline Val None() { return {}; }
inline Val Unchanged() { return {T_KEEP}; }
// An entry of the type whose value is of no interest (the slot after a refused operation).
inline Val Any(uint32_t type) {
    Val v{type};
    v.anyPayload = true;
    return v;
}

// What a raised script exception reports while no handler can take it.
inline std::string ReferenceError(const std::string& message) {
    return "Unable to find a handler for exception ReferenceError: " + message;
}
inline std::string TypeError(const std::string& message) {
    return "Unable to find a handler for exception TypeError: " + message;
}

inline uint32_t Word(uint32_t opcode, uint32_t type1, uint32_t type2, uint32_t field = 0) {
    return (opcode << 24) | ((type2 & 0xF) << 20) | ((type1 & 0xF) << 16) | (field & 0xFFFF);
}
// The 16-bit field with a semantics selector (or comparison kind) in bits 8-11.
inline uint32_t Selector(uint32_t selector) { return selector << 8; }

inline uint32_t Width(uint32_t type) {
    return type == T_NONE ? 0 : static_cast<uint32_t>(VM_StackEntrySize(type));
}

inline std::string Describe(const Val& v) {
    std::ostringstream out;
    static const char* kTypes[] = {"D", "F", "I", "L", "B", "V", "S", "?", "?", "?", "?", "?", "?", "?", "?", "E"};
    if (v.type == T_NONE) return "none";
    out << kTypes[v.type & 0xF];
    if (v.type == T_V) out << "(kind " << v.kind << ")";
    if (v.text != nullptr) out << " \"" << v.text << "\"";
    else out << " " << v.real << " / " << v.integer;
    return out.str();
}

class OperatorStack {
public:
    static constexpr uint32_t kFloor = 0x5EEDF00D;

    OperatorStack() {
        std::memset(m_block, 0xCD, sizeof m_block);
        m_sp = End();
        m_sp -= 4;
        std::memcpy(m_sp, &kFloor, 4);
        m_base = m_sp;
    }

    uint8_t* End() { return m_block + sizeof m_block; }
    uint8_t* Base() { return m_base; }
    uint8_t* Sp() { return m_sp; }
    bool FloorIntact() { return std::memcmp(m_base, &kFloor, 4) == 0; }

    void Push(const Val& v) {
        const uint32_t width = Width(v.type);
        m_sp -= width;
        uint8_t* p = m_sp;
        switch (v.type) {
            case T_D: Put(p, v.real); break;
            case T_F: Put(p, static_cast<float>(v.real)); break;
            case T_I:
            case T_B: Put(p, static_cast<int32_t>(v.integer)); break;
            case T_L: Put(p, v.integer); break;
            case T_S: Put(p, v.text != nullptr ? NewRecord(v.text) : nullptr); break;
            case T_V: {
                RValue value = MakeValue(v);
                std::memcpy(p, &value, sizeof value);
                break;
            }
            default: break;
        }
    }

    // A variable entry holding value as it is (the entry takes over its references).
    void PushValue(const RValue& value) {
        m_sp -= sizeof(RValue);
        std::memcpy(m_sp, &value, sizeof value);
    }

    static RValue MakeValue(const Val& v) {
        RValue value;
        value.v64 = 0;
        value.flags = 0;
        value.kind = v.kind;
        switch (v.kind & kKindMask) {
            case VALUE_REAL:
            case VALUE_BOOL: value.real = v.real; break;
            case VALUE_INT32: value.v32 = static_cast<int32_t>(v.integer); break;
            case VALUE_STRING: value.str = v.text != nullptr ? NewRecord(v.text) : nullptr; break;
            case VALUE_ARRAY: value.arr = RValueArray_Create(nullptr); break;
            default: value.v64 = v.integer; break;
        }
        return value;
    }

    // Compares the entry at result with the expectation; then frees what the entry holds and sets
    // the stack pointer there. result must lie between the stack pointer and the floor.
    ::testing::AssertionResult Take(uint8_t* result, const Val& expect) {
        if (!FloorIntact()) return ::testing::AssertionFailure() << "the entry below the operands was overwritten";
        const uint32_t width = static_cast<uint32_t>(m_base - result);
        if (width != Width(expect.type))
            return ::testing::AssertionFailure() << "result width " << width << ", expected " << Describe(expect);
        m_sp = result;
        if (expect.type == T_NONE) return ::testing::AssertionSuccess();
        ::testing::AssertionResult verdict = Check(result, expect);
        Release(result, expect.type);
        m_sp = m_base;
        return verdict;
    }

    // Frees what the entries above the floor hold, read as the given types from the top.
    void Discard(std::initializer_list<uint32_t> types) {
        uint8_t* p = m_sp;
        for (uint32_t type : types) {
            Release(p, type);
            p += Width(type);
        }
        m_sp = m_base;
    }

    static RValueString* NewRecord(const char* text) {
        RValue made;
        RValue_CreateString(&made, text);
        return made.str;
    }

private:
    template <class T>
    static void Put(uint8_t* p, T value) {
        std::memcpy(p, &value, sizeof value);
    }
    template <class T>
    static T Get(const uint8_t* p) {
        T value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }

    static bool SameNumber(double a, double b) { return (a != a && b != b) || (a == b && std::signbit(a) == std::signbit(b)); }
    static ::testing::AssertionResult Text(const RValueString* record, const char* expect) {
        const char* text = record != nullptr ? record->text : nullptr;
        if (expect == nullptr) {
            if (text == nullptr) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "text \"" << text << "\", expected null";
        }
        if (text == nullptr) return ::testing::AssertionFailure() << "null text, expected \"" << expect << "\"";
        if (std::strcmp(text, expect) != 0 || record->length != static_cast<int32_t>(std::strlen(expect)))
            return ::testing::AssertionFailure() << "text \"" << text << "\" (" << record->length << "), expected \""
                                                 << expect << "\"";
        return ::testing::AssertionSuccess();
    }

    static ::testing::AssertionResult Check(const uint8_t* p, const Val& e) {
        if (e.anyPayload && e.type != T_V) return ::testing::AssertionSuccess();
        switch (e.type) {
            case T_D: {
                const double d = Get<double>(p);
                if (SameNumber(d, e.real)) return ::testing::AssertionSuccess();
                return ::testing::AssertionFailure() << "double " << d << ", expected " << e.real;
            }
            case T_F: {
                const float f = Get<float>(p);
                if (SameNumber(f, e.real)) return ::testing::AssertionSuccess();
                return ::testing::AssertionFailure() << "float " << f << ", expected " << e.real;
            }
            case T_I:
            case T_B: {
                const int32_t i = Get<int32_t>(p);
                if (i == e.integer) return ::testing::AssertionSuccess();
                return ::testing::AssertionFailure() << "int32 " << i << ", expected " << e.integer;
            }
            case T_L: {
                const int64_t l = Get<int64_t>(p);
                if (l == e.integer) return ::testing::AssertionSuccess();
                return ::testing::AssertionFailure() << "int64 " << l << ", expected " << e.integer;
            }
            case T_S: return Text(Get<RValueString*>(p), e.text);
            case T_V: {
                const RValue v = Get<RValue>(p);
                if (v.kind != e.kind)
                    return ::testing::AssertionFailure() << "kind " << v.kind << ", expected " << Describe(e);
                if (e.anyPayload) return ::testing::AssertionSuccess();
                switch (e.kind) {
                    case VALUE_REAL:
                    case VALUE_BOOL:
                        if (SameNumber(v.real, e.real)) return ::testing::AssertionSuccess();
                        return ::testing::AssertionFailure() << "number " << v.real << ", expected " << e.real;
                    case VALUE_INT32:
                        if (v.v32 == e.integer) return ::testing::AssertionSuccess();
                        return ::testing::AssertionFailure() << "int32 " << v.v32 << ", expected " << e.integer;
                    case VALUE_INT64:
                        if (v.v64 == e.integer) return ::testing::AssertionSuccess();
                        return ::testing::AssertionFailure() << "int64 " << v.v64 << ", expected " << e.integer;
                    case VALUE_STRING: return Text(v.str, e.text);
                    default: return ::testing::AssertionSuccess();
                }
            }
            default: return ::testing::AssertionSuccess();
        }
    }

    static void Release(uint8_t* p, uint32_t type) {
        if (type == T_S) {
            RValueString_SafeRelease(Get<RValueString*>(p));
        } else if (type == T_V) {
            RValue v = Get<RValue>(p);
            if (v.Kind() == VALUE_ARRAY && v.arr != nullptr && static_cast<void*>(v.arr->owner) == p) v.arr->owner = &v;
            if (v.kind == (v.kind & kKindMask)) RValue_Release(&v);
        }
    }

    alignas(16) uint8_t m_block[256];
    uint8_t* m_sp;
    uint8_t* m_base;
};

// One row of a binary instruction's table: (left, right) -> result and the reports, in order.
struct BinaryRow {
    const char* name;
    uint32_t field;  // selector bits etc.
    Val left;
    Val right;
    Val result;
    std::vector<std::string> errors;
};

// Runs the rows through handler with opcode; every row must leave the expected entry, make exactly
// the expected reports and give back every block it did not hand on in its result.
inline void RunBinaryRows(VMInstructionHandler handler, uint32_t opcode, const std::vector<BinaryRow>& rows) {
    for (const BinaryRow& row : rows) {
        SCOPED_TRACE(row.name);
        const int64_t blocksBefore = LiveMemoryBlocks();
        {
            ScriptErrorCatcher catcher;
            OperatorStack stack;
            stack.Push(row.left);
            stack.Push(row.right);
            VMExecFrame frame{};
            uint8_t* const sp = stack.Sp();
            uint8_t* result = handler(Word(opcode, row.right.type, row.left.type, row.field), sp, nullptr, &frame);
            if (row.result.type == T_KEEP) {
                EXPECT_EQ(result, sp);
                stack.Discard({row.right.type, row.left.type});
            } else {
                EXPECT_TRUE(stack.Take(result, row.result));
            }
            EXPECT_EQ(ScriptErrorCatcher::Reports(), row.errors);
        }
        EXPECT_EQ(LiveMemoryBlocks(), blocksBefore) << "blocks leaked or freed twice";
    }
}

// One row of a one-operand instruction (neg, not, conv).
struct UnaryRow {
    const char* name;
    uint32_t type2;  // conv: the destination type
    uint32_t field;
    Val operand;
    Val result;
    std::vector<std::string> errors;
};

inline void RunUnaryRows(VMInstructionHandler handler, uint32_t opcode, const std::vector<UnaryRow>& rows) {
    for (const UnaryRow& row : rows) {
        SCOPED_TRACE(row.name);
        const int64_t blocksBefore = LiveMemoryBlocks();
        {
            ScriptErrorCatcher catcher;
            OperatorStack stack;
            stack.Push(row.operand);
            VMExecFrame frame{};
            uint8_t* const sp = stack.Sp();
            uint8_t* result = handler(Word(opcode, row.operand.type, row.type2, row.field), sp, nullptr, &frame);
            if (row.result.type == T_KEEP) {
                EXPECT_EQ(result, sp);
                stack.Discard({row.operand.type});
            } else {
                EXPECT_TRUE(stack.Take(result, row.result));
            }
            EXPECT_EQ(ScriptErrorCatcher::Reports(), row.errors);
        }
        EXPECT_EQ(LiveMemoryBlocks(), blocksBefore) << "blocks leaked or freed twice";
    }
}

}  // namespace vmops
