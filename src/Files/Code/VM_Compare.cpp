// The comparison instruction "set": six typed comparisons with the epsilon, nine ECMAScript ones.
#include "Files/Code/VM_Compare.h"

#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Operand.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Javascript/JSOperators.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/VariableAccess.h"

double g_CompareEpsilon = kCompareEpsilonDefault;

bool VM_SetCompareEpsilon(double epsilon) {
    if (!(epsilon >= 0.0 && epsilon < 1.0)) return false;
    g_CompareEpsilon = epsilon == 0.0 ? kCompareEpsilonZero : epsilon;
    return true;
}

namespace {

// Arrays, pointers and objects (but object mode's instance values, ObjectOperand) compare by their
// whole address, so that two values are equal exactly when they are the same record (the low 32
// bits alone would take records 4 GiB apart for one). An address pairs with what an int32 pairs
// with, as a 64-bit integer.
constexpr uint32_t EFF_ADDRESS = EFF_COUNT;
constexpr uint32_t kCompareTypes = EFF_COUNT + 1;

constexpr uint32_t D = EFF_DOUBLE, I = EFF_INT32, L = EFF_INT64, S = EFF_STRING, B = EFF_BOOL, U = EFF_UNDEFINED,
                   A = EFF_ADDRESS;
constexpr uint32_t P(uint32_t left, uint32_t right) { return left * kCompareTypes + right; }

// The type an operand is compared as. The int32 and bool ones are held sign-extended to 64 bits
// as well, so that any integer pair takes its 64-bit difference from the whole payloads.
[[gnu::cold]] VMOperand Malformed(int side, VMExecFrame* frame) {
    VM_Error(frame, "%s", side == 0 ? "DoSet :1: Malformed variable" : "DoSet :2: Malformed variable");
    VMOperand op;
    op.bits = 0;
    op.eff = EFF_NONE;
    return op;
}

// An object operand. Object-mode games hold instances as values where a legacy game holds ids: an
// instance value compares as its instance's id and the null object of a search's miss as noone, so
// `m == noone`, `m != noone` and `m == id` answer as they do with ids, for a hit, a miss and a
// destroyed instance alike. Any other object (a struct, a function) is its address.
[[gnu::noinline]] VMOperand ObjectOperand(const uint8_t* entry) {
    VMOperand op;
    const RValue value = VM_Load<RValue>(entry);
    int32_t target = 0;
    if (g_GameHeader.objectMode && Variable_InstanceValueTarget(&value, &target)) {
        op.d = target;
        op.eff = EFF_DOUBLE;
        return op;
    }
    op.l = VM_Load<int64_t>(entry);
    op.eff = EFF_ADDRESS;
    return op;
}

inline VMOperand CompareOperand(uint32_t type, const uint8_t* entry, int side, VMExecFrame* frame) {
    VMOperand op;
    op.bits = 0;
    op.eff = EFF_NONE;
    switch (type) {
        case VM_TYPE_DOUBLE: op.d = VM_Load<double>(entry); op.eff = EFF_DOUBLE; break;
        case VM_TYPE_INT32:
            op.l = VM_Load<int32_t>(entry);
            op.eff = EFF_INT32;
            break;
        case VM_TYPE_INT64: op.l = VM_Load<int64_t>(entry); op.eff = EFF_INT64; break;
        case VM_TYPE_BOOL:
            op.l = VM_Load<int32_t>(entry);
            op.eff = EFF_BOOL;
            break;
        case VM_TYPE_STRING: op.s = VM_Load<RValueString*>(entry); op.eff = EFF_STRING; break;
        case VM_TYPE_VARIABLE:
            switch (VM_EntryKind(entry)) {
                case VALUE_REAL:
                case VALUE_BOOL: op.d = VM_Load<double>(entry); op.eff = EFF_DOUBLE; break;
                case VALUE_STRING: op.s = VM_Load<RValueString*>(entry); op.eff = EFF_STRING; break;
                case VALUE_OBJECT: return ObjectOperand(entry);
                case VALUE_ARRAY:
                case VALUE_PTR:
                    op.l = VM_Load<int64_t>(entry);
                    op.eff = EFF_ADDRESS;
                    break;
                case VALUE_INT32:
                    op.l = VM_Load<int32_t>(entry);
                    op.eff = EFF_INT32;
                    break;
                case VALUE_INT64: op.l = VM_Load<int64_t>(entry); op.eff = EFF_INT64; break;
                case VALUE_UNDEFINED: op.i = VM_Load<int32_t>(entry); op.eff = EFF_UNDEFINED; break;
                default: return Malformed(side, frame);
            }
            break;
        default: break;  // float and constants compare with nothing
    }
    return op;
}

// Byte-wise order of two string operands: -1, 0 or 1. A null record or text is the empty text
// beside an empty text, and the greater one beside any other text, whichever side it is on.
int32_t CompareTexts(const RValueString* left, const RValueString* right) {
    const char* a = left != nullptr ? left->text : nullptr;
    const char* b = right != nullptr ? right->text : nullptr;
    const bool aEmpty = a == nullptr || *a == '\0';
    const bool bEmpty = b == nullptr || *b == '\0';
    if (aEmpty && bEmpty) return 0;
    if (a == nullptr || b == nullptr) return 1;
    const int r = std::strcmp(a, b);  // compares as unsigned char
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

inline int32_t Present(const RValueString* record) { return record != nullptr ? 1 : 0; }

bool CompareTyped(uint32_t kind, const VMOperand& l, const VMOperand& r) {
    double d;
    double eps = g_CompareEpsilon;
    switch (P(l.eff, r.eff)) {
        case P(D, D):
        case P(D, I):
        case P(I, D):
        case P(D, L):
        case P(L, D):
        case P(D, A):
        case P(A, D): d = VM_OperandAsDouble(l) - VM_OperandAsDouble(r); break;
        case P(I, I): case P(I, B): case P(B, I): case P(B, B): case P(U, U):
            d = VM_Wrap32(static_cast<uint32_t>(l.i) - static_cast<uint32_t>(r.i));
            break;
        case P(I, L): case P(L, I): case P(L, L):
        case P(A, A):
        case P(A, I):
        case P(I, A):
        case P(A, L):
        case P(L, A):
        case P(A, B):
        case P(B, A):
            d = static_cast<double>(VM_Wrap64(static_cast<uint64_t>(l.l) - static_cast<uint64_t>(r.l)));
            break;
        case P(D, B): d = VM_DoubleToInt32(l.d - r.i); break;
        case P(B, D): d = VM_DoubleToInt32(l.i - r.d); break;
        case P(B, S): d = VM_Wrap32(static_cast<uint32_t>(l.i) - Present(r.s)); break;
        case P(S, B): d = VM_Wrap32(Present(l.s) - static_cast<uint32_t>(r.i)); break;
        case P(S, S):
            // The order r of the texts decides exactly: r < 1 for <=, r > -1 for >=.
            d = CompareTexts(l.s, r.s);
            eps = 0.0;
            break;
        default: return kind == CMP_NE;  // a string and a number, undefined and a value: unequal
    }
    return VM_CompareDecide(kind, d, eps);
}

inline void ReleaseCompared(uint32_t type, uint8_t* entry) {
    if (type == VM_TYPE_STRING || type == VM_TYPE_VARIABLE) VM_ReleaseEntry(type, entry);
}

// ---- ECMAScript comparisons -----------------------------------------------------------------------

// Unset operands raise a ReferenceError: the texts of the left and of the right one.
struct UnsetTexts {
    const char* left;
    const char* right;
};

const UnsetTexts& UnsetTextsOf(uint32_t kind) {
    static constexpr UnsetTexts kRelational = {"could not find lhs variable on assignment",
                                               "could not find lhs variable on assignment"};
    static constexpr UnsetTexts kIn = {"could not find variable before 'in'", "could not find variable after 'in'"};
    static constexpr UnsetTexts kEquals = {"could not find variable before comparison",
                                           "could not find variable after comparison"};
    static constexpr UnsetTexts kStrict = {"could not find variable before '==='/'!=='",
                                           "could not find variable after '==='/'!=='"};
    if (kind == CMP_JS_IN) return kIn;
    if (kind == CMP_JS_EQ || kind == CMP_JS_NE) return kEquals;
    if (kind == CMP_JS_STRICT_EQ || kind == CMP_JS_STRICT_NE) return kStrict;
    return kRelational;
}

// left in right: the name's lookup on the object and its prototypes.
int32_t ScriptIn(const RValue* left, const RValue* right, bool& found) {
    if (right->Kind() != VALUE_OBJECT) {
        JS_ThrowTypeError("right-hand side of in operator must be an object");
        return kJSFailed;
    }
    RValue name;
    RValue_InitUnset(&name);
    const int32_t answer = JS_ToString(&name, left);
    if (answer == kJSFailed) JS_ThrowTypeError("could not convert left-hand side of in operator to a string");
    found = false;
    if (answer == kJSDone && right->obj != nullptr) {
        RValue property;
        RValue_InitUnset(&property);
        JS_GetProperty(right->obj, &property, RValue_GetStringText(&name));
        found = property.Kind() != VALUE_UNSET;
        RValue_Release(&property);
    }
    RValue_Release(&name);
    return answer;
}

[[gnu::noinline]] uint8_t* ScriptCompare(uint32_t word, uint8_t* sp, uint32_t kind) {
    RValue left, right;
    uint8_t* end = VM_ReadScriptOperands(word, sp, &left, &right);
    const UnsetTexts& unset = UnsetTextsOf(kind);
    if (left.Kind() == VALUE_UNSET) return JS_ThrowReferenceError(unset.left), sp;
    if (right.Kind() == VALUE_UNSET) return JS_ThrowReferenceError(unset.right), sp;

    bool truth = false;
    int32_t answer = kJSDone;
    RValue r;
    RValue_InitUnset(&r);
    switch (kind) {
        case CMP_JS_LT:
        case CMP_JS_GE: answer = JS_AbstractRelational(&r, &left, &right, true); break;
        case CMP_JS_GT:
        case CMP_JS_LE: answer = JS_AbstractRelational(&r, &right, &left, false); break;
        case CMP_JS_IN: answer = ScriptIn(&left, &right, truth); break;
        case CMP_JS_EQ:
        case CMP_JS_NE: answer = JS_AbstractEquals(&r, &left, &right); break;
        default: truth = JS_StrictEquals(&left, &right) == (kind == CMP_JS_STRICT_EQ); break;
    }
    if (answer != kJSDone) return RValue_Release(&r), sp;
    switch (kind) {
        case CMP_JS_LT:
        case CMP_JS_GT: truth = r.Kind() == VALUE_REAL && r.real == 1.0; break;
        case CMP_JS_LE:
        case CMP_JS_GE: truth = r.Kind() == VALUE_REAL && r.real == 0.0; break;
        case CMP_JS_EQ: truth = r.real != 0.0; break;
        case CMP_JS_NE: truth = r.real == 0.0; break;
        default: break;
    }
    RValue_Release(&r);
    VM_ReleaseEntryCopy(&right, sp);
    VM_ReleaseEntryCopy(&left, sp + VM_StackEntrySize(VM_Type1(word)));
    uint8_t* slot = end - sizeof(int32_t);
    VM_Store<int32_t>(slot, truth ? 1 : 0);
    return slot;
}

}  // namespace

VM_HANDLER(DoSet) {
    (void)operand;
    // The kind lies in bits 8-11, the same nibble that selects the other instructions' semantics.
    const uint32_t kind = VM_Selector(word);
    if (kind >= CMP_JS_LT) [[unlikely]]
        return ScriptCompare(word, sp, kind);
    const uint32_t rightType = VM_Type1(word);
    const uint32_t leftType = VM_Type2(word);
    uint8_t* leftEntry = sp + VM_StackEntrySize(rightType);
    uint8_t* end = leftEntry + VM_StackEntrySize(leftType);
    const VMOperand right = CompareOperand(rightType, sp, 0, frame);
    const VMOperand left = CompareOperand(leftType, leftEntry, 1, frame);
    const bool truth = CompareTyped(kind, left, right);
    ReleaseCompared(rightType, sp);
    ReleaseCompared(leftType, leftEntry);
    uint8_t* slot = end - sizeof(int32_t);
    VM_Store<int32_t>(slot, truth ? 1 : 0);
    return slot;
}
