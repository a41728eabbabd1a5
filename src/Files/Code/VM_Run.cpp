// The register-resident loop. It runs the predecoded records of the running blob (VM_Record.h)
// with a computed goto and keeps the record, the stack pointer, the stack block's base, the locals'
// slots, self and other in local variables. The frame's fields (pc, the current offset, the next
// handler) are written only at sync points: before a handler runs, before the message pump,
// before a built-in is called, before the stack grows and when the loop ends; whatever reads them
// runs behind one. After anything that may have changed the frame (a handler, a call, a return)
// the locals are loaded again from it.
//
// A fast form hands its instruction to the handler before changing anything when a guard fails,
// so the handlers make every report; a fused form runs its first record's own form instead.
//
// The loop runs the records with a computed goto, keeping pc, the stack pointer, the stack base,
// the locals' slots, self and other in locals and writing the frame's pc, current offset and next
// handler only at sync points (before a handler, the message pump, a built-in, a stack growth, and
// at the end). The branch counter counts down to the next drain of the message queue, so a branch
// costs one decrement and test.
//
// Script calls and returns are entered inline (VM_Engine.h); a call made here keeps its caller's
// next record in the call record, so the return goes on there directly. Its record is partial
// (what the return reads) until a sync point completes it (VM_CompleteCalls); a return through a
// partial record restores only what a call changes. Locals objects come from a free list and, outside object mode, stay out
// of the collector's table; one a script function closes over never goes back to the list. A callee
// whose code cannot reach a locals object (no local variable, built-in call or other instruction
// that reads one; VM_CallForms.cpp decides once per blob, when its records are built) is entered
// without one, and an event or other engine run of such code outside object mode takes none either;
// the frame's blob fields follow such calls only at sync points. The common engine run (ready code
// with records, no arguments, no locals object given, no trace, debugger or object mode) is set up
// on a short path of VM_Execute that writes the frame field by field; every other run takes the
// general set-up.
//
// A load takes its data from a store still in flight only when it starts where the store starts and
// is no wider, so a return moves its value with reads that line up with how pushes and operators
// write entries, and writes it back field by field as the kind tests after it read (VM_LoadFields,
// VM_StoreFields in VM_Operand.h); otherwise the return after an operator or a push waited on every
// call.
#include <cmath>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_CallForms.h"
#include "Files/Code/VM_Compare.h"
#include "Files/Code/VM_Engine.h"
#include "Files/Code/VM_Loop.h"
#include "Files/Code/VM_Operand.h"
#include "Files/Code/VM_Record.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Code/VM_With.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Script/Script.h"
#include "Files/Services/Profiler.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/Variables.h"

namespace {

constexpr int32_t kValueBytes = kVMValueBytes;
constexpr int32_t kInt32Bytes = 4;
constexpr int32_t kDoubleBytes = 8;

inline bool IsNumberKind(uint32_t kindWord) {
    const uint32_t kind = kindWord & kKindMask;
    return kind == VALUE_REAL || kind == VALUE_BOOL;
}

// A number operand as the stack would hold it: a variable entry's double, flags (the push drops
// the owns-pointer bit) and whole kind word, or a constant's double.
struct Number {
    double d;
    uint32_t flags;
    uint32_t kind;
};

#include "Files/Code/VM_RunCaches.inc"

// The variable a push or pop record names; null when the fast form does not reach it.
inline RValue* VariableOf(const VMRecord& r, Registers& regs, uint8_t localForm, uint8_t selfForm,
                          uint8_t otherForm) {
    const uint8_t form = r.plain;
    if (form == localForm) return r.a < regs.localCount ? &regs.localSlots[r.a] : nullptr;
    if (form == selfForm) return SelfVariable(regs, r.a);
    if (form == otherForm) return OtherVariable(regs, r.a);
    return GlobalVariable(regs, r.a);
}

// Pushes a copy of a number, string or object variable as the push handlers make it (an object
// is shared by its pointer: the collector keeps it); false for others, and for an accessor pair,
// which a read meets through its getter.
inline bool PushCopy(uint8_t*& sp, const RValue* v) {
    const uint32_t kind = v->kind & kKindMask;
    if (kind != VALUE_REAL && kind != VALUE_BOOL && kind != VALUE_STRING && kind != VALUE_OBJECT) return false;
    if (kind == VALUE_OBJECT && JS_HoldsAccessorPair(v)) return false;
    RValue copy = *v;
    copy.flags &= ~kRValueOwnsPointer;
    if (kind == VALUE_STRING && copy.str != nullptr) ++copy.str->refCount;
    sp -= kValueBytes;
    std::memcpy(sp, &copy, kValueBytes);
    return true;
}

// A packed index's row and column; false for a negative index, which lies in no row (its row or
// its column would be negative). An index of the first row (the commonest) without the divide, the
// others by an unsigned one (no rounding toward zero to correct).
[[gnu::always_inline]] inline bool SplitIndex(int32_t index, int32_t& row, int32_t& column) {
    const auto at = static_cast<uint32_t>(index);
    if (__builtin_expect(at < static_cast<uint32_t>(kArrayRowStride), 1)) {
        row = 0;
        column = index;
        return true;
    }
    if (index < 0) return false;
    row = static_cast<int32_t>(at / static_cast<uint32_t>(kArrayRowStride));
    column = static_cast<int32_t>(at % static_cast<uint32_t>(kArrayRowStride));
    return true;
}

// The element index of the array a variable holds, when it has one; null otherwise.
inline const RValue* ElementOf(const RValue* variable, int32_t index) {
    if ((variable->kind & kKindMask) != VALUE_ARRAY || variable->arr == nullptr) return nullptr;
    const RValueArray* array = variable->arr;
    if (__builtin_expect(static_cast<uint32_t>(index) < static_cast<uint32_t>(kArrayRowStride), 1)) {
        // The first row, the commonest, with its row number known.
        if (array->rowCount <= 0 || index >= array->rows[0].length) return nullptr;
        return &array->rows[0].items[index];
    }
    int32_t row;
    int32_t column;
    if (!SplitIndex(index, row, column) || row >= array->rowCount || column >= array->rows[row].length) return nullptr;
    return &array->rows[row].items[column];
}

// The element of the array a variable holds that a fast read pushes: one that is there and holds
// a number or a text; null otherwise (the handler reads it).
inline const RValue* PushableElement(const RValue* variable, int32_t index) {
    const RValue* element = ElementOf(variable, index);
    if (element == nullptr) return nullptr;
    const uint32_t kind = element->kind & kKindMask;
    return kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_STRING ? element : nullptr;
}

// A fused run's ELEMENT operand (VM_Record.h): the element of the array in local slot array at the
// index the local slot index holds, when its records would read it without a report or a change:
// the index a number (its whole kind word, as conv.v.i reads it), the element there, the array
// owned already. Null otherwise (the run starts over with its records). The caller tests that the
// element holds a number.
inline const RValue* MicroElement(const Registers& regs, int32_t array, int32_t index) {
    const auto count = static_cast<uint32_t>(regs.localCount);
    if (static_cast<uint32_t>(array) >= count || static_cast<uint32_t>(index) >= count) return nullptr;
    const RValue* const at = regs.localSlots + index;
    if (at->kind != VALUE_REAL && at->kind != VALUE_BOOL) return nullptr;
    const RValue* const variable = regs.localSlots + array;
    const RValue* const element = ElementOf(variable, VM_DoubleToInt32(at->real));
    return element != nullptr && variable->arr->owner != nullptr ? element : nullptr;
}

// Pushes that element as a read of it does: the array gets the variable as owner when it has none.
inline void PushElement(uint8_t*& sp, RValue* variable, const RValue* element) {
    if (variable->arr->owner == nullptr) variable->arr->owner = variable;
    PushCopy(sp, element);
}

// Puts a number value into an element slot that holds nothing to release, as a store copies it
// (less the owns-pointer flag).
[[gnu::always_inline]] inline void PutNumberElement(RValue* element, const RValue& value) {
    RValue copy = value;
    copy.flags &= ~kRValueOwnsPointer;
    *element = copy;
}

// StoreElement's rare part, out of the loop's way: the array grows to hold the index, or the
// element replaced holds a text. False for anything else, with at most the growth done.
[[gnu::noinline]] bool StoreElementGrowing(RValue* variable, RValueArray* array, int32_t row, int32_t column,
                                           const RValue& value) {
    if (row >= array->rowCount && !RValueArray_GrowRows(array, row + 1)) return false;
    RValueArrayRow& items = array->rows[row];
    if (column >= items.length && !RValueArray_GrowRow(array, row, column + 1)) return false;
    // From here on nothing can fail.
    RValue* element = &items.items[column];
    const uint32_t oldKind = element->kind & kKindMask;
    if (RValue_MayHold(element->kind) && oldKind != VALUE_STRING) return false;
    if (array->owner == nullptr) array->owner = variable;
    if (oldKind == VALUE_STRING) RValueString_SafeRelease(element->str);
    PutNumberElement(element, value);
    return true;
}

// StoreElement's part past the tests of the variable and the value: the array the variable holds
// may be written in place and the value is a number.
inline bool StoreNumberElement(RValue* variable, int32_t index, const RValue& value) {
    RValueArray* const array = variable->arr;
    int32_t row;
    int32_t column;
    if (!SplitIndex(index, row, column)) return false;
    if (__builtin_expect(row < array->rowCount, 1)) {
        RValueArrayRow& items = array->rows[row];
        RValue* element = nullptr;
        if (column < items.length) {
            if (!RValue_MayHold(items.items[column].kind)) element = &items.items[column];
        } else if (column == items.length && RValueArray_RowHasRoom(items)) {
            // The new element goes where growth would have put a 0 for it.
            element = &items.items[column];
            items.length = column + 1;
        }
        if (element != nullptr) {
            if (array->owner == nullptr) array->owner = variable;
            PutNumberElement(element, value);
            return true;
        }
    }
    return StoreElementGrowing(variable, array, row, column, value);
}

// Stores value into element index of the array the variable holds, as an element store through a
// variable that may write its array in place: the value, a number, replaces a number or a text;
// the array grows to hold the index. False for anything else, with at most the growth done, which
// is what the handler would do first. An element there holding a number, or one at the row's end
// while its block has room (an array filled in order), is written here; the rest goes the rare way.
inline bool StoreElement(RValue* variable, int32_t index, const RValue& value) {
    const uint32_t valueKind = value.kind & kKindMask;
    if ((variable->kind & kKindMask) != VALUE_ARRAY || (valueKind != VALUE_REAL && valueKind != VALUE_BOOL)) return false;
    const RValueArray* array = variable->arr;
    if (array == nullptr || (array->owner != variable && array->refCount != 1)) return false;
    return StoreNumberElement(variable, index, value);
}

// A variable the fast stores may overwrite: it holds no array or pointer (a string it holds is
// released) and no accessor pair (whose setter takes the store), and, for one that keeps its flags
// (an object's: self's, other's, a global), it was set before (a first store gives it the flags of
// a new one).
inline bool Overwritable(const RValue* target, bool keepFlags) {
    if (target == nullptr) return false;
    const uint32_t kind = target->kind & kKindMask;
    if (keepFlags && kind == VALUE_UNSET) return false;
    if (kind == VALUE_OBJECT) return !JS_HoldsAccessorPair(target);
    return !RValue_MayHold(target->kind) || kind == VALUE_STRING;
}

// Stores a number or string value into an overwritable variable, taking over the value's reference:
// an object's variable keeps its flags (Variable_Assign), a local takes the value's.
inline void StoreInto(RValue* target, const RValue& value, bool keepFlags) {
    if ((target->kind & kKindMask) == VALUE_STRING) RValueString_SafeRelease(target->str);
    target->v64 = value.v64;
    target->flags = (keepFlags ? target->flags : value.flags) & ~kRValueOwnsPointer;
    target->kind = value.kind;
}

// The member a PUSH_MEMBER or POP_MEMBER record's site keeps for the object value in entry (its
// place found again when the object's list changed or is another's); null when the general way
// decides (no object, outside object mode, no own property of the name, a slot the object lacks).
inline RValue* KeptMember(VMMemberSite* site, const uint8_t* entry) {
    if ((VM_Load<uint32_t>(entry + kEntryKind) & kKindMask) != VALUE_OBJECT || !g_GameHeader.objectMode) return nullptr;
    ZVObjectBase* const object = VM_Load<ZVObjectBase*>(entry);
    if (object == nullptr || object->namedVars == nullptr) return nullptr;
    if (__builtin_expect(object->namedVars->layout != site->layout || site->names != VM_MemberNames, 0) &&
        !VM_KeepMemberSite(site, object))
        return nullptr;
    if (__builtin_expect(site->node != nullptr, 1)) return &site->node->value;
    return object->PeekSlot(site->slot);
}

// The member a fast read copies, as [[Get]] copies an own data property (with all its flags): a
// number, a text or an object that is no accessor pair; null when the general way reads it.
inline const RValue* ReadableMember(VMMemberSite* site, const uint8_t* objectEntry) {
    const RValue* const v = KeptMember(site, objectEntry);
    if (v == nullptr) return nullptr;
    const uint32_t kind = v->kind & kKindMask;
    if (kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_STRING) return v;
    return kind == VALUE_OBJECT && v->obj != nullptr && !JS_HoldsAccessorPair(v) ? v : nullptr;
}

// Pushes a copy of that member, taking its own reference of a text.
inline void PushMember(uint8_t*& sp, const RValue* member) {
    const RValue copy = *member;
    if ((copy.kind & kKindMask) == VALUE_STRING && copy.str != nullptr) ++copy.str->refCount;
    sp -= kValueBytes;
    std::memcpy(sp, &copy, kValueBytes);
}

// The object's own definition hook a site kept is the default one: a store then defines as the
// default definition does.
inline bool DefinesByDefault(const VMMemberSite* site) {
    if (site->hook == nullptr) return false;
    const RValue& hook = site->hook->value;
    return hook.kind == VALUE_PTR && hook.ptr == reinterpret_cast<void*>(&JS_DefaultDefineOwnProperty);
}

// o.name = value with the object value and the value in these entries, when the value is a number
// and the member an own writable data property holding one that the default definition stores:
// the value is written unless it is the same value (the flags stay), and a read-only member
// refuses it silently. False, with nothing done, when the general way must store.
inline bool StoreMember(VMMemberSite* site, const uint8_t* objectEntry, const uint8_t* valueEntry) {
    RValue* const own = KeptMember(site, objectEntry);
    if (own == nullptr || !DefinesByDefault(site)) return false;
    const RValue value = VM_Load<RValue>(valueEntry);
    if ((own->kind != VALUE_REAL && own->kind != VALUE_BOOL) || (value.kind != VALUE_REAL && value.kind != VALUE_BOOL))
        return false;
    if ((own->flags & kRValueWritable) != 0 &&
        !(own->kind == VALUE_REAL && value.kind == VALUE_REAL && own->real == value.real)) {
        own->v64 = value.v64;
        own->kind = value.kind;
    }
    return true;
}

// A found variable that holds a number: a store over it releases nothing and is never refused.
inline bool HoldsNumber(const RValue* target) { return target != nullptr && IsNumberKind(target->kind); }

// The two number operands of a binary record at sp, and the end of its entries.
[[gnu::always_inline]] inline bool LoadPair(int32_t pair, const uint8_t* sp, double& l, double& r, uint8_t*& end) {
    switch (pair) {
        case PAIR_VV:
            if (!IsNumberKind(VM_Load<uint32_t>(sp + kEntryKind)) || !IsNumberKind(VM_Load<uint32_t>(sp + 16 + kEntryKind)))
                return false;
            r = VM_Load<double>(sp);
            l = VM_Load<double>(sp + 16);
            end = const_cast<uint8_t*>(sp) + 32;
            return true;
        case PAIR_VI:
            if (!IsNumberKind(VM_Load<uint32_t>(sp + 4 + kEntryKind))) return false;
            r = VM_Load<int32_t>(sp);
            l = VM_Load<double>(sp + 4);
            end = const_cast<uint8_t*>(sp) + 20;
            return true;
        case PAIR_VD:
            if (!IsNumberKind(VM_Load<uint32_t>(sp + 8 + kEntryKind))) return false;
            r = VM_Load<double>(sp);
            l = VM_Load<double>(sp + 8);
            end = const_cast<uint8_t*>(sp) + 24;
            return true;
        case PAIR_IV:
            if (!IsNumberKind(VM_Load<uint32_t>(sp + kEntryKind))) return false;
            r = VM_Load<double>(sp);
            l = VM_Load<int32_t>(sp + 16);
            end = const_cast<uint8_t*>(sp) + 20;
            return true;
        case PAIR_DV:
            if (!IsNumberKind(VM_Load<uint32_t>(sp + kEntryKind))) return false;
            r = VM_Load<double>(sp);
            l = VM_Load<double>(sp + 16);
            end = const_cast<uint8_t*>(sp) + 24;
            return true;
        default: return false;
    }
}

// A number result of a binary record's pair in the variable slot that ends at end. Over a variable
// left operand the slot is that operand's entry and its flags stay; over a number left operand it
// lies across the right operand's bytes, and the result is a new value (flags 0).
inline uint8_t* StoreResult(uint8_t* end, double value, int32_t pair) {
    uint8_t* slot = end - kValueBytes;
    VM_Store<double>(slot + kEntryPayload, value);
    const bool fresh = pair == PAIR_IV || pair == PAIR_DV;
    VM_StoreFlagsAndKind(slot, fresh ? 0u : VM_Load<uint32_t>(slot + kEntryFlags), VALUE_REAL);
    return slot;
}

// A new number value (flags 0) in the variable slot that ends at end.
inline uint8_t* StoreNumber(uint8_t* end, double value) {
    uint8_t* slot = end - kValueBytes;
    VM_Store<double>(slot + kEntryPayload, value);
    VM_Store<uint32_t>(slot + kEntryFlags, 0);
    VM_Store<uint32_t>(slot + kEntryKind, VALUE_REAL);
    return slot;
}

// mod by a divisor that came from an int32 operand (not zero: that was refused): the divisor is
// an integer in range, so only the dividend decides between the integer path and fmod's.
[[gnu::always_inline]] inline double ModByInteger(double l, double r) {
    if (l >= -2147483648.0 && l <= 2147483647.0) {
        const auto a = static_cast<int32_t>(l);
        if (static_cast<double>(a) == l) {
            const auto b = static_cast<int32_t>(r);
            const int32_t m = b == -1 ? 0 : a % b;  // INT32_MIN % -1 would trap
            return m != 0 ? static_cast<double>(m) : std::copysign(0.0, l);
        }
    }
    return VM_RealMod(l, r);
}

// One number operator on two operands; false when the operator refuses them (the handler
// reports that).
[[gnu::always_inline]] inline bool Operate(uint8_t form, double l, bool leftIsInteger, double r, bool rightIsInteger, double& out) {
    switch (form) {
        case VMF_ADD: out = VM_RealAdd(l, r); return true;
        case VMF_SUB: out = VM_RealSub(l, r); return true;
        case VMF_MUL: out = VM_RealMul(l, r); return true;
        case VMF_DIV: out = VM_RealDiv(l, r); return true;
        case VMF_MOD:
            if (VM_RealModRefuses(r, rightIsInteger)) return false;
            out = rightIsInteger ? ModByInteger(l, r) : VM_RealMod(l, r);
            return true;
        case VMF_REM:
            if (VM_RealRemRefuses(r, rightIsInteger)) return false;
            out = VM_RealRem(l, leftIsInteger, r, rightIsInteger);
            return true;
        default: return false;
    }
}

// Whether a fused run's branch jumps: its comparison (kind and sense, VM_Record.h) of the
// difference d, each case its own test.
inline bool MicroJumps(uint16_t how, double d, double eps) {
    switch (how) {
#define VM_MICRO_DECIDE(kind)                                                      \
    case kind: return VM_CompareDecide(kind, d, eps);                              \
    case kind | VM_MICRO_JUMP_WHEN_FALSE: return !VM_CompareDecide(kind, d, eps);
        VM_MICRO_DECIDE(CMP_LT)
        VM_MICRO_DECIDE(CMP_LE)
        VM_MICRO_DECIDE(CMP_EQ)
        VM_MICRO_DECIDE(CMP_NE)
        VM_MICRO_DECIDE(CMP_GE)
        VM_MICRO_DECIDE(CMP_GT)
#undef VM_MICRO_DECIDE
        default: return false;
    }
}

// The flags and kind word of a fused run's value (VM_MICRO_RESULT_*), its number acc.
inline RValue MicroResult(const VMMicro* m, const RValue* kept, double acc) {
    RValue value;
    value.real = acc;
    value.kind = VALUE_REAL;
    switch (m->x) {
        case VM_MICRO_RESULT_CONSTANT: value.flags = m->flags; break;
        case VM_MICRO_RESULT_FLAGS:
        case VM_MICRO_RESULT_OWN: value.flags = kept->flags & ~kRValueOwnsPointer; break;
        default:
            value.flags = kept->flags & ~kRValueOwnsPointer;
            value.kind = kept->kind;
            break;
    }
    return value;
}

// Whether argumentN is past the arguments the running call was given. While the loop runs,
// VM_Args always points at them (VM_Execute's copy, or a call's arguments on the stack).
inline bool MissingArgument(int32_t n) { return static_cast<uint32_t>(n) >= static_cast<uint32_t>(VM_ArgCount); }

// Pushes a number variable plus k as a fused run pushes it: the variable's flags less the
// owns-pointer bit, the number kind.
[[gnu::always_inline]] inline void PushStepped(uint8_t*& sp, const RValue* variable, double k) {
    RValue value;
    value.real = VM_RealAdd(variable->real, k);
    value.flags = variable->flags & ~kRValueOwnsPointer;
    value.kind = VALUE_REAL;
    sp -= kValueBytes;
    std::memcpy(sp, &value, kValueBytes);
}

// A variable (not a global) that holds a number takes another as x = x op y stores it: only the
// flags' owns-pointer bit and the kind word change besides the value.
[[gnu::always_inline]] inline void SetOverNumber(RValue* target, double value) {
    target->real = value;
    target->flags &= ~kRValueOwnsPointer;
    target->kind = VALUE_REAL;
}

// x = x + k over local slot a of a step record when it holds a number. False, changing nothing,
// for anything else.
// The stepped value is left in stepped.
[[gnu::always_inline]] inline bool StepLocal(const VMRecord& r, Registers& regs, double& stepped) {
    if (static_cast<uint32_t>(r.a) >= static_cast<uint32_t>(regs.localCount)) return false;
    RValue* const local = regs.localSlots + r.a;
    if (!IsNumberKind(local->kind)) return false;
    stepped = VM_RealAdd(local->real, r.k.d);
    SetOverNumber(local, stepped);
    return true;
}
inline bool StepLocal(const VMRecord& r, Registers& regs) {
    double stepped;
    return StepLocal(r, regs, stepped);
}

// A fused run's value stored over a variable that holds a number, as StoreInto would store it
// (nothing to release): an object's variable keeps its flags; x = x op y keeps the variable's
// flags; both less the owns-pointer bit.
[[gnu::always_inline]] inline void StoreOverNumber(RValue* target, const VMMicro* m, const RValue* kept, double acc,
                                                   bool keepFlags) {
    target->real = acc;
    if (m->x == VM_MICRO_RESULT_OWN) {
        target->flags &= ~kRValueOwnsPointer;
        target->kind = VALUE_REAL;
        return;
    }
    const RValue value = MicroResult(m, kept, acc);
    target->flags = (keepFlags ? target->flags : value.flags) & ~kRValueOwnsPointer;
    target->kind = value.kind;
}

// A built-in call record keeps its entry while the function table's generation stays the one it
// was found in, and runs as CALL_NUMBER while that entry has a number form for its argument count.
// Null when the index has no entry or the entry no handler: the handler runs those.
[[gnu::noinline]] BuiltinFunction* KeepCallEntry(VMRecord* rec, const uint8_t* words) {
    int32_t index;
    std::memcpy(&index, words + rec->offset + 4, sizeof index);
    BuiltinFunction* const entry = Code_GetFunction(index);
    rec->op = VMF_CALL_BUILTIN;
    if (entry == nullptr || entry->handler == nullptr) return nullptr;
    rec->k.p = entry;
    rec->b = static_cast<int32_t>(g_FunctionTableGeneration);
    if (entry->number != nullptr && rec->a == entry->argc) rec->op = VMF_CALL_NUMBER;
    if (entry->text != nullptr && rec->a == 1) rec->op = VMF_CALL_TEXT;
    return entry;
}

// The frame's copies of its blob's words, size and offset map follow the blob the loop runs only
// at sync points, and so do the partial records of its calls: a script call or return made here
// leaves them behind.
[[gnu::noinline]] void SyncFrame(VMExecFrame* frame, VMBuffer* blob, int32_t partialCalls) {
    if (frame->blob != blob) VM_EnterBlob(frame, blob);
    if (partialCalls != 0) VM_CompleteCalls(frame, partialCalls);
}

// A script call record keeps its callee's code entry in k once a call through the handler found
// it ready to run (and reported it when it was not) with records, in b the callee's first record
// + 1, negated when no instruction of the callee's blob can read or make a locals object (the call
// then makes none), and in micro (which only fused runs use otherwise) the room the call needs
// below the stack (VM_CallRoom; until then more than any block has, kVMUnresolvedCallRoom). False
// while the callee is not ready: the handler runs the call.
[[gnu::noinline]] bool ResolveScriptCall(VMRecord* rec) {
    CScript* script = Script_Get(static_cast<int32_t>(rec->k.i));
    CCode* code = script != nullptr ? script->code : nullptr;
    if (code == nullptr || code->code == nullptr || !code->ready || code->code->records == nullptr) return false;
    const int64_t room = VM_CallRoom(code->code);
    if (room > kVMMaxStackBytes) return false;  // never met by a block: the handler reports it
    const int32_t first = code->code->offsetMap[code->startOffset / 4] + 1;
    rec->k.p = code;
    rec->b = code->code->noLocals ? -first : first;
    rec->micro = static_cast<int32_t>(room);
    return true;
}

// Calls that move the stack pointer take a copy of it: its address, taken anywhere in the loop,
// would keep the loop's stack pointer in memory throughout.
inline bool TakePendingThrow(VMExecFrame* frame, uint8_t*& sp) {
    uint8_t* moved = sp;
    const bool caught = VM_TakePendingThrow(frame, moved);
    sp = moved;
    return caught;
}
inline ZVObjectBase* WithTakeNext(uint8_t*& sp, const VMExecFrame* frame) {
    uint8_t* moved = sp;
    ZVObjectBase* const next = VM_WithTakeNext(&moved, frame);
    sp = moved;
    return next;
}

}  // namespace

void VM_RunFast(VMExecFrame* frame, RValue* result) {
    static const void* const kForms[VMF_COUNT] = {
#define VM_FAST_OP_LABEL(name, leavesLocals) &&L_##name,
        VM_FAST_OPS(VM_FAST_OP_LABEL)
#undef VM_FAST_OP_LABEL
    };

    const int32_t argCount = VM_ArgCount;
    VM_CurrentFrame = frame;
    uint8_t* sp = reinterpret_cast<uint8_t*>(frame->callRecord);
    VMBuffer* blob;
    VMRecord* records;
    VMRecord* rec;
    uint8_t* stackBase;
    int64_t runRoom;  // what every jump keeps free below the stack (VM_KeepRunRoom)
    uintptr_t runLimit;  // the lowest stack pointer that leaves that room: stackBase + runRoom
    const VMRecord* branch = nullptr;  // the branch that jumped, while the stack grows for its run
    int32_t partialCalls = 0;  // the frame's innermost records this loop laid partial (VM_PushPartialRecord)
    Registers regs;
    static const void* const kMicro[VMM_COUNT] = {
#define VM_MICRO_LABEL(name) &&M_##name,
        VM_MICRO_OPS(VM_MICRO_LABEL)
#undef VM_MICRO_LABEL
    };
    // The micro program's registers (L_FUSED).
    const VMMicro* m = nullptr;
    double temps[kVMMicroTemps];
    double acc = 0;
    double x;
    const RValue* v;
    const RValue* kept = nullptr;  // the variable the value's flags or kind come from
    RValue* target;
    bool jump;
    // The forms a repeat's callee starts with (L_CALL_ARGUMENT_STEP): kForms, but a comparison of an
    // argument with a constant decides on the argument the call pushed.
#define VM_ENTRY_FORM_LABEL(name, leavesLocals)                                                      \
    (VMF_##name == VMF_BRANCH_ARGUMENT_LT   ? &&E_BRANCH_ARGUMENT_LT                                  \
     : VMF_##name == VMF_BRANCH_ARGUMENT_LE ? &&E_BRANCH_ARGUMENT_LE                                  \
     : VMF_##name == VMF_BRANCH_ARGUMENT_EQ ? &&E_BRANCH_ARGUMENT_EQ                                  \
     : VMF_##name == VMF_BRANCH_ARGUMENT_NE ? &&E_BRANCH_ARGUMENT_NE                                  \
     : VMF_##name == VMF_BRANCH_ARGUMENT_GE ? &&E_BRANCH_ARGUMENT_GE                                  \
     : VMF_##name == VMF_BRANCH_ARGUMENT_GT ? &&E_BRANCH_ARGUMENT_GT                                  \
                                            : &&L_##name),
    static const void* const kEntryForms[VMF_COUNT] = {VM_FAST_OPS(VM_ENTRY_FORM_LABEL)};
#undef VM_ENTRY_FORM_LABEL


// Loads the loop's locals from the frame and continues at its pc.
// The locals and the record at the frame's pc, read again (the blob and the stack block as they were).
#define RELOAD_PLACE()                                                                                \
    do {                                                                                              \
        LoadLocals(frame, regs);                                                                      \
        rec = frame->pc >= frame->codeLength ? records + blob->recordCount                            \
                                             : records + frame->offsetMap[frame->pc / 4];             \
    } while (0)
#define RELOAD()                                                                                      \
    do {                                                                                              \
        blob = frame->blob;                                                                           \
        records = blob->records;                                                                      \
        if (records == nullptr) goto handOver;                                                        \
        stackBase = frame->stackBase;                                                                 \
        SET_RUN_ROOM();                                                                               \
        RELOAD_PLACE();                                                                               \
    } while (0)
// After a return made here (VM_PopCallRecord) of the call whose record was record, with its resume
// read before the return value went over the record's end (savedPc, at its start, stays): the
// stack block stayed where it was, and self's variables found so far are still where they were
// when self is the same object. A call made here kept its caller's next record (a return into the
// same blob, as in recursion, keeps the blob's registers too); one a handler made goes on at the
// caller's pc. The frame's pc waits for the next sync.
#define RESUME_CALLER(resume, record)                                                                 \
    do {                                                                                              \
        const VMRecord* const resume_ = (resume);                                                     \
        VMBuffer* const callerBlob_ = frame->code->code;                                              \
        SetLocals(regs, frame->locals);                                                               \
        if (__builtin_expect(frame->self != regs.self || frame->other != regs.other, 0)) LoadLocals(frame, regs); \
        if (__builtin_expect(resume_ != nullptr, 1)) {                                                \
            rec = const_cast<VMRecord*>(resume_);                                                     \
            if (__builtin_expect(callerBlob_ != blob, 0)) ENTER_BLOB(callerBlob_);                    \
            DISPATCH();                                                                               \
        }                                                                                             \
        const int32_t pc_ = (record)->savedPc;                                                        \
        blob = callerBlob_;                                                                           \
        records = blob->records;                                                                      \
        if (__builtin_expect(records == nullptr, 0)) {                                                \
            frame->pc = pc_;                                                                          \
            VM_EnterBlob(frame, blob);                                                                \
            goto handOver;                                                                            \
        }                                                                                             \
        SET_RUN_ROOM();                                                                               \
        rec = pc_ >= blob->size ? records + blob->recordCount                                         \
                                : records + blob->offsetMap[static_cast<uint32_t>(pc_) / 4];          \
        DISPATCH();                                                                                   \
    } while (0)
// Takes the running call's partial record off (a repeat's its own way: repeat says which) and
// answers the stack pointer where ret.v leaves the value.
#define POP_PARTIAL(record, repeat)                                                                   \
    (((repeat) ? VM_PopRepeatRecord(frame, record) : VM_PopPartialRecord(frame, record)) - kValueBytes)
// After the return of a call whose record was partial, resume its record before the return value
// went over the record's end: self and other are the caller's still (after a repeat, so are the
// blob and the locals: none).
#define RESUME_PARTIAL(resume, repeat)                                                                \
    do {                                                                                              \
        rec = const_cast<VMRecord*>(resume);                                                          \
        if (__builtin_expect(repeat, 1)) DISPATCH();                                                  \
        SetLocals(regs, frame->locals);                                                               \
        VMBuffer* const callerBlob_ = frame->code->code;                                              \
        if (__builtin_expect(callerBlob_ != blob, 0)) ENTER_BLOB(callerBlob_);                        \
        DISPATCH();                                                                                   \
    } while (0)
// The loop runs another blob's records (the frame's copies follow at the next sync).
#define ENTER_BLOB(to)                                                                                \
    do {                                                                                              \
        blob = (to);                                                                                  \
        records = blob->records;                                                                      \
        SET_RUN_ROOM();                                                                               \
    } while (0)
// The room the running blob's jumps keep below the stack, and the stack pointer that leaves it.
#define SET_RUN_ROOM()                                                                                \
    do {                                                                                              \
        runRoom = int64_t{blob->pushBound} + kVMStackCallReserve;                                     \
        runLimit = reinterpret_cast<uintptr_t>(stackBase) + static_cast<uintptr_t>(runRoom);          \
    } while (0)
#define DISPATCH() goto* kForms[rec->op]
#define NEXT()   \
    do {         \
        ++rec;   \
        DISPATCH(); \
    } while (0)
// The frame as the handlers see it while the record r runs.
#define SYNC(r)                                                                   \
    do {                                                                          \
        SYNC_BLOB();                                                              \
        frame->currentOffset = (r)->offset;                                       \
        frame->pc = (r)[1].offset;                                                \
        frame->nextHandler = static_cast<int32_t>((r) - records) + 1;             \
    } while (0)
#define SYNC_BLOB()                                                                         \
    if (__builtin_expect((frame->blob != blob) | (partialCalls != 0), 0)) {                  \
        SyncFrame(frame, blob, partialCalls);                                               \
        partialCalls = 0;                                                                   \
    }
// Fast forms that push make sure the block holds the entry, as the handlers do.
#define ROOM(bytes) \
    if (sp - stackBase < (bytes)) goto L_GENERAL
// The branch record from goes on at record target (taken or not), keeping the run room below the
// stack.
#define JUMP_FROM(from, target)                                                                   \
    do {                                                                                          \
        VMRecord* const to_ = records + (target);                                                 \
        if (__builtin_expect(reinterpret_cast<uintptr_t>(sp) < runLimit, 0)) {                    \
            branch = (from);                                                                      \
            rec = to_;                                                                            \
            goto growForRun;                                                                      \
        }                                                                                         \
        rec = to_;                                                                                \
        DISPATCH();                                                                               \
    } while (0)
#define JUMP_TO(target) JUMP_FROM(rec, target)
// Enters the resolved script call of record rec with its n arguments on top, as VM_EnterCall lays
// it, with the callee's place kept in registers: the frame's pc, current offset and blob wait for
// the next sync, and self and other (with their variables) stay. numbers: the call's own form
// pushed the arguments as numbers.
#define ENTER_SCRIPT(n, numbers)                                                                      \
    do {                                                                                              \
        CCode* const callee_ = static_cast<CCode*>(rec->k.p);                                         \
        VMBuffer* const calleeBlob_ = callee_->code;                                                  \
        const int32_t gap_ = (reinterpret_cast<uintptr_t>(sp) & 7) != 0 ? 4 : 0;                      \
        if (__builtin_expect(gap_ != 0, 0)) VM_MoveArguments(sp, (n), -gap_);                         \
        sp = reinterpret_cast<uint8_t*>(VM_PushPartialRecord(frame, sp - gap_, gap_, (n), rec + 1, (numbers))); \
        ++partialCalls;                                                                               \
        frame->code = callee_;                                                                        \
        frame->localsSupplied = 0;                                                                    \
        /* A call into the running blob (recursion) keeps the blob's registers. */                    \
        if (__builtin_expect(calleeBlob_ != blob, 1)) ENTER_BLOB(calleeBlob_);                        \
        const int32_t entry_ = rec->b;                                                                \
        if (entry_ < 0) {                                                                             \
            frame->locals = nullptr;                                                                  \
            regs.localSlots = nullptr;                                                                \
            regs.localCount = 0;                                                                      \
            rec = records + (-entry_ - 1);                                                            \
        } else {                                                                                      \
            ZVObjectBase* const locals_ = VM_NewLocals(callee_->locals);                              \
            frame->locals = locals_;                                                                  \
            SetLocals(regs, locals_);                                                                 \
            rec = records + (entry_ - 1);                                                             \
        }                                                                                             \
        DISPATCH();                                                                                   \
    } while (0)
// The branch record r counts a branch; every 4096th drains the message queue.
#define COUNT_BRANCH(r)               \
    do {                              \
        if (VM_CountBranch()) {       \
            SYNC(r);                  \
            VM_MessagePump();         \
        }                             \
    } while (0)

    RELOAD();
    DISPATCH();

L_GENERAL: {
    SYNC(rec);
    const int32_t index = static_cast<int32_t>(rec - records);
    sp = blob->handlers[index](rec->word, sp, blob->words + rec->offset + 4, frame);
    if (__builtin_expect(VM_PendingThrow.pending, 0) && !TakePendingThrow(frame, sp)) goto finish;
    RELOAD();
    DISPATCH();
}

L_END:
    SYNC_BLOB();
    if (frame->callDepth <= 0) goto finish;
    sp = VM_ReturnFromFallenOffCallee(frame);
    RELOAD();
    DISPATCH();

L_PUSH_CONST4:
    ROOM(kInt32Bytes);
    sp -= kInt32Bytes;
    std::memcpy(sp, rec->k.bytes, kInt32Bytes);
    NEXT();

L_PUSH_CONST8:
    ROOM(8);
    sp -= 8;
    std::memcpy(sp, rec->k.bytes, 8);
    NEXT();

L_PUSH_STRING:
    ROOM(8);
    ++rec->k.s->refCount;
    sp -= 8;
    std::memcpy(sp, &rec->k.s, 8);
    NEXT();

L_PUSH_LOCAL:
L_PUSH_SELF:
L_PUSH_OTHER:
L_PUSH_GLOBAL: {
    ROOM(kValueBytes);
    const RValue* v = VariableOf(*rec, regs, VMF_PUSH_LOCAL, VMF_PUSH_SELF, VMF_PUSH_OTHER);
    if (v == nullptr || !PushCopy(sp, v)) goto L_GENERAL;
    NEXT();
}

L_PUSH_ARGUMENT: {
    ROOM(kValueBytes);
    if (MissingArgument(rec->a)) {
        // argumentN past the arguments given reads undefined
        RValue undefined;
        undefined.v64 = 0;
        undefined.flags = 0;
        undefined.kind = VALUE_UNDEFINED;
        sp -= kValueBytes;
        std::memcpy(sp, &undefined, kValueBytes);
        NEXT();
    }
    if (!PushCopy(sp, &VM_Args[rec->a])) goto L_GENERAL;
    NEXT();
}

L_PUSH_ELEMENT: {
    ROOM(kValueBytes - kInt32Bytes);
    if (rec->a >= regs.localCount || reinterpret_cast<uint8_t*>(frame->callRecord) - sp < kInt32Bytes) goto L_GENERAL;
    RValue* variable = regs.localSlots + rec->a;
    const RValue* element = PushableElement(variable, VM_Load<int32_t>(sp));
    if (element == nullptr) goto L_GENERAL;
    sp += kInt32Bytes;
    PushElement(sp, variable, element);
    NEXT();
}

L_POP_ELEMENT: {
    if (rec->a >= regs.localCount || reinterpret_cast<uint8_t*>(frame->callRecord) - sp < kInt32Bytes + kValueBytes)
        goto L_GENERAL;
    if (!StoreElement(regs.localSlots + rec->a, VM_Load<int32_t>(sp), VM_Load<RValue>(sp + kInt32Bytes))) goto L_GENERAL;
    sp += kInt32Bytes + kValueBytes;
    NEXT();
}

L_FUSED_STORE_ELEMENT: {
    // a[i] = x as its four records leave it, with nothing on the stack between: x, i and a are the
    // locals of the two pushes and the store. i must hold what conv.v.i takes (a number or a bool,
    // its whole kind word), or the records run one by one.
    if (rec->b >= regs.localCount) goto* kForms[rec->plain];  // the highest of the three locals
    const RValue* const at = regs.localSlots + rec[1].a;
    RValue* const variable = regs.localSlots + rec[3].a;
    if ((at->kind != VALUE_REAL && at->kind != VALUE_BOOL) ||
        !StoreElement(variable, VM_DoubleToInt32(at->real), regs.localSlots[rec->a]))
        goto* kForms[rec->plain];
    VMRecord* const end = rec + 4;
    if (rec->micro < 0 || static_cast<uint32_t>(end->a) >= static_cast<uint32_t>(regs.localCount) ||
        reinterpret_cast<uintptr_t>(sp) < runLimit) {
        rec = end;
        DISPATCH();
    }
    // The body of a loop whose end (a LOOP_LOCAL form, next) leads back here through its test: the
    // loop runs here while the end's form and this one would run plainly, each iteration's branches
    // counted at once. What the store above found stays so: nothing but the counter and the
    // array's elements changes until the loop stops, so x and i hold numbers (the counter takes
    // only numbers), a the same writable array, and each iteration tests only its element.
    const VMRecord* const test = records + end->b;
    const auto kind = static_cast<uint32_t>(CMP_LT + (end->op - VMF_LOOP_LOCAL_LT));
    const double eps = g_CompareEpsilon;
    RValue* const counter = regs.localSlots + end->a;
    for (;;) {
        if (__builtin_expect(!IsNumberKind(counter->kind) || VM_BranchesToPump <= 2, 0)) {
            rec = end;
            DISPATCH();
        }
        const double stepped = VM_RealAdd(counter->real, end->k.d);
        SetOverNumber(counter, stepped);
        VM_BranchesToPump -= 2;
        if (!VM_CompareDecide(kind, stepped - test->k.d, eps)) {
            rec = records + test->micro;
            DISPATCH();
        }
        if (__builtin_expect(!StoreNumberElement(variable, VM_DoubleToInt32(at->real), regs.localSlots[rec->a]), 0))
            goto* kForms[rec->plain];
    }
}

L_FUSED_PUSH_ELEMENT: {
    // a[i] pushed as its three records push it: i and a are the locals of the first and the last.
    if (sp - stackBase < kValueBytes) goto* kForms[rec->plain];
    if (rec->b >= regs.localCount) goto* kForms[rec->plain];  // the higher of the two locals
    const RValue* const at = regs.localSlots + rec->a;
    if (at->kind != VALUE_REAL && at->kind != VALUE_BOOL) goto* kForms[rec->plain];
    RValue* const variable = regs.localSlots + rec[2].a;
    const RValue* const element = PushableElement(variable, VM_DoubleToInt32(at->real));
    if (element == nullptr) goto* kForms[rec->plain];
    PushElement(sp, variable, element);
    rec += 3;
    DISPATCH();
}

L_FUSED_APPEND_LOCAL: {
    // x = x + "text" as its four records leave it (x's text joined with the constant's in a new
    // record, flags less the owns-pointer bit, the string kind), when x alone holds its text: the
    // text grows in its own block instead. Anything else runs the records.
    if (static_cast<uint32_t>(rec->a) >= static_cast<uint32_t>(regs.localCount)) goto* kForms[rec->plain];
    RValue* const local = regs.localSlots + rec->a;
    if ((local->kind & kKindMask) != VALUE_STRING) goto* kForms[rec->plain];
    const RValueString* const constant = rec[1].k.s;
    RValueString* const grown =
        RValueString_AppendSole(local->str, constant->text, constant->text != nullptr ? constant->length : 0);
    if (grown == nullptr) goto* kForms[rec->plain];
    local->str = grown;
    local->flags &= ~kRValueOwnsPointer;
    local->kind = VALUE_STRING;
    rec += 4;
    DISPATCH();
}

L_PUSH_MEMBER: {
    // o.name: the object value on top becomes the member's value, as an own data property reads.
    if (reinterpret_cast<uint8_t*>(frame->callRecord) - sp < kValueBytes) goto L_GENERAL;
    const RValue* const member = ReadableMember(static_cast<VMMemberSite*>(rec->k.p), sp);
    if (member == nullptr) goto L_GENERAL;
    sp += kValueBytes;  // the object's entry goes (an object value holds no reference)
    PushMember(sp, member);
    NEXT();
}

L_POP_MEMBER:
    // o.name = value.
    if (reinterpret_cast<uint8_t*>(frame->callRecord) - sp < 2 * kValueBytes ||
        !StoreMember(static_cast<VMMemberSite*>(rec->k.p), sp, sp + kValueBytes))
        goto L_GENERAL;
    sp += 2 * kValueBytes;
    NEXT();

L_FUSED_PUSH_LOCAL_MEMBER: {
    // o.name for a local o: the member of the object the local holds, pushed.
    if (sp - stackBase < kValueBytes || rec->a >= regs.localCount) goto* kForms[rec->plain];
    const RValue* const member = ReadableMember(static_cast<VMMemberSite*>(rec[1].k.p),
                                                reinterpret_cast<const uint8_t*>(regs.localSlots + rec->a));
    if (member == nullptr) goto* kForms[rec->plain];
    PushMember(sp, member);
    rec += 2;
    DISPATCH();
}

L_FUSED_POP_LOCAL_MEMBER:
    // o.name = value for a local o.
    if (rec->a >= regs.localCount || reinterpret_cast<uint8_t*>(frame->callRecord) - sp < kValueBytes ||
        !StoreMember(static_cast<VMMemberSite*>(rec[1].k.p), reinterpret_cast<const uint8_t*>(regs.localSlots + rec->a),
                     sp))
        goto* kForms[rec->plain];
    sp += kValueBytes;
    rec += 2;
    DISPATCH();

L_STEP_MEMBER: {
    // The member, a number, and the sum stored as the run's store would store it: the store's site
    // finds the member where the read's would (the same object and name).
    if (rec->a >= regs.localCount) goto* kForms[rec->plain];
    VMMemberSite* const site = static_cast<VMMemberSite*>(rec[5].k.p);
    RValue* const own = KeptMember(site, reinterpret_cast<const uint8_t*>(regs.localSlots + rec->a));
    if (own == nullptr || !DefinesByDefault(site)) goto* kForms[rec->plain];
    if (own->kind != VALUE_REAL && own->kind != VALUE_BOOL) goto* kForms[rec->plain];
    const double sum = VM_RealAdd(own->real, rec->k.d);
    if ((own->flags & kRValueWritable) != 0 && !(own->kind == VALUE_REAL && own->real == sum)) {
        own->real = sum;
        own->kind = VALUE_REAL;
    }
    rec += 6;
    DISPATCH();
}

L_POP_LOCAL:
L_POP_SELF:
L_POP_OTHER:
L_POP_GLOBAL: {
    const bool keepFlags = rec->plain != VMF_POP_LOCAL;
    RValue* target = VariableOf(*rec, regs, VMF_POP_LOCAL, VMF_POP_SELF, VMF_POP_OTHER);
    if (!Overwritable(target, keepFlags)) goto L_GENERAL;
    RValue value;
    int32_t width;
    if (rec->b != 0) {
        if (reinterpret_cast<uint8_t*>(frame->callRecord) - sp < kInt32Bytes) goto L_GENERAL;
        value.real = VM_Load<int32_t>(sp);
        value.flags = 0;
        value.kind = VALUE_REAL;
        width = kInt32Bytes;
    } else {
        if (reinterpret_cast<uint8_t*>(frame->callRecord) - sp < kValueBytes) goto L_GENERAL;
        value = VM_Load<RValue>(sp);
        const uint32_t kind = value.kind & kKindMask;
        if (kind != VALUE_REAL && kind != VALUE_BOOL && kind != VALUE_STRING) goto L_GENERAL;
        width = kValueBytes;
    }
    StoreInto(target, value, keepFlags);
    sp += width;
    NEXT();
}

L_POPZ_VALUE: {
    if (reinterpret_cast<uint8_t*>(frame->callRecord) - sp < kValueBytes) goto L_GENERAL;
    const uint32_t kindWord = VM_Load<uint32_t>(sp + kEntryKind);
    const uint32_t kind = kindWord & kKindMask;
    if (kind == VALUE_STRING) {
        RValueString_SafeRelease(VM_Load<RValueString*>(sp));
    } else if (kind == VALUE_UNSET || RValue_MayHold(kindWord)) {
        goto L_GENERAL;
    }
    sp += kValueBytes;
    NEXT();
}

L_POPZ_PLAIN:
    if (reinterpret_cast<uint8_t*>(frame->callRecord) - sp < rec->a) goto L_GENERAL;
    sp += rec->a;
    NEXT();

L_CONV_INT_VAR:
    sp = StoreNumber(sp + kInt32Bytes, VM_Load<int32_t>(sp));
    NEXT();

L_CONV_DOUBLE_VAR:
    sp = StoreNumber(sp + kDoubleBytes, VM_Load<double>(sp));
    NEXT();

L_CONV_VAR_INT:
L_CONV_VAR_BOOL: {
    // conv reads the whole kind word: a number with other bits in it is no number here.
    const uint32_t kindWord = VM_Load<uint32_t>(sp + kEntryKind);
    if (kindWord != VALUE_REAL && kindWord != VALUE_BOOL) goto L_GENERAL;
    const double d = VM_Load<double>(sp);
    sp += kValueBytes - kInt32Bytes;
    VM_Store<int32_t>(sp, rec->plain == VMF_CONV_VAR_INT ? VM_DoubleToInt32(d) : (d > 0.5 ? 1 : 0));
    NEXT();
}

// The number operators, each with its own operation; add joins texts as well.
#define VM_NUMBER_OPERATOR(label, form, otherwise)                                                       \
    label : {                                                                                            \
        double l, r, out;                                                                                \
        uint8_t* end;                                                                                    \
        if (!LoadPair(rec->a, sp, l, r, end)) otherwise;                                                 \
        if (!Operate(form, l, rec->a == PAIR_IV, r, rec->a == PAIR_VI, out)) goto L_GENERAL;            \
        sp = StoreResult(end, out, rec->a);                                                              \
        NEXT();                                                                                          \
    }
    VM_NUMBER_OPERATOR(L_ADD, VMF_ADD, goto joinTexts)
    VM_NUMBER_OPERATOR(L_SUB, VMF_SUB, goto L_GENERAL)
    VM_NUMBER_OPERATOR(L_MUL, VMF_MUL, goto L_GENERAL)
    VM_NUMBER_OPERATOR(L_DIV, VMF_DIV, goto L_GENERAL)
    VM_NUMBER_OPERATOR(L_MOD, VMF_MOD, goto L_GENERAL)
    VM_NUMBER_OPERATOR(L_REM, VMF_REM, goto L_GENERAL)
#undef VM_NUMBER_OPERATOR

joinTexts: {
    // Two texts joined: a string on both sides, the variable one(s) holding strings.
    uint8_t* end;
    RValueString* left;
    RValueString* right;
    switch (rec->a) {
        case PAIR_VV:
            if ((VM_Load<uint32_t>(sp + kEntryKind) & kKindMask) != VALUE_STRING ||
                (VM_Load<uint32_t>(sp + 16 + kEntryKind) & kKindMask) != VALUE_STRING)
                goto L_GENERAL;
            right = VM_Load<RValueString*>(sp);
            left = VM_Load<RValueString*>(sp + 16);
            end = sp + 32;
            break;
        case PAIR_VS:
            if ((VM_Load<uint32_t>(sp + 8 + kEntryKind) & kKindMask) != VALUE_STRING) goto L_GENERAL;
            right = VM_Load<RValueString*>(sp);
            left = VM_Load<RValueString*>(sp + 8);
            end = sp + 24;
            break;
        case PAIR_SV:
            if ((VM_Load<uint32_t>(sp + kEntryKind) & kKindMask) != VALUE_STRING) goto L_GENERAL;
            right = VM_Load<RValueString*>(sp);
            left = VM_Load<RValueString*>(sp + 16);
            end = sp + 24;
            break;
        default: goto L_GENERAL;
    }
    // A left text that only its entry holds (one joined just before, most often) takes the right
    // one in its own block; the record the join would make holds the same.
    RValueString* joined = RValueString_AppendSole(left, right != nullptr ? right->text : nullptr,
                                                   right != nullptr && right->text != nullptr ? right->length : 0);
    if (joined != nullptr) {
        RValueString_SafeRelease(right);
    } else {
        // A right text only its entry holds (a number's text just made) takes the left one in
        // front, in its own block.
        joined = RValueString_PrependSole(right, left != nullptr ? left->text : nullptr,
                                          left != nullptr && left->text != nullptr ? left->length : 0);
        if (joined == nullptr) {
            joined = VM_JoinTexts(left, right);
            if (joined == nullptr) goto L_GENERAL;
            RValueString_SafeRelease(right);
        }
        RValueString_SafeRelease(left);
    }
    sp = end - kValueBytes;
    VM_Store<RValueString*>(sp + kEntryPayload, joined);
    // Over a string left operand the slot lies across the right operand's bytes: a new value.
    if (rec->a == PAIR_SV) VM_Store<uint32_t>(sp + kEntryFlags, 0);
    VM_Store<uint32_t>(sp + kEntryKind, VALUE_STRING);
    NEXT();
}

L_NEG_VALUE: {
    const uint32_t kind = VM_EntryKind(sp);
    if (kind != VALUE_REAL && kind != VALUE_BOOL) goto L_GENERAL;
    VM_Store<uint64_t>(sp, VM_Load<uint64_t>(sp) ^ (uint64_t{1} << 63));
    NEXT();
}

L_COMPARE: {
    double l, r;
    uint8_t* end;
    if (!LoadPair(rec->a, sp, l, r, end)) goto L_GENERAL;
    sp = end - kInt32Bytes;
    VM_Store<int32_t>(sp, VM_CompareDecide(static_cast<uint32_t>(rec->b), l - r, g_CompareEpsilon) ? 1 : 0);
    NEXT();
}

L_JUMP:
    COUNT_BRANCH(rec);
    JUMP_TO(rec->a);

L_JUMP_TRUE:
L_JUMP_FALSE: {
    COUNT_BRANCH(rec);
    const bool truth = VM_Load<int32_t>(sp) != 0;
    sp += kInt32Bytes;
    if (truth == (rec->plain == VMF_JUMP_TRUE)) JUMP_TO(rec->a);
    JUMP_TO(rec - records + 1);
}

L_CALL_BUILTIN: {
    const int32_t n = rec->a;
    BuiltinFunction* entry = static_cast<BuiltinFunction*>(rec->k.p);
    if (__builtin_expect(static_cast<uint32_t>(rec->b) != g_FunctionTableGeneration, 0)) {
        entry = KeepCallEntry(rec, blob->words);
        if (entry == nullptr) goto L_GENERAL;
    }
    if (int64_t{n} * kValueBytes > reinterpret_cast<uint8_t*>(frame->callRecord) - sp) goto L_GENERAL;
    SYNC(rec);
    BuiltinFunction* const savedBuiltin = VM_CurrentBuiltin;
    const char* const savedName = g_CurrentBuiltinName;
    VM_CurrentBuiltin = entry;
    g_CurrentBuiltinName = entry->name;
    VM_BuiltinStackTop = sp;
    // Built-ins take the arguments as an RValue array: on a 4-byte boundary they move down 4.
    auto* args = reinterpret_cast<RValue*>(sp);
    if ((reinterpret_cast<uintptr_t>(sp) & 7) != 0) {
        std::memmove(sp - 4, sp, static_cast<size_t>(n) * kValueBytes);
        args = reinterpret_cast<RValue*>(sp - 4);
    }
    RValue value{};
    if (__builtin_expect(g_ProfilerActive, 0)) {
        CProfiler_BeginZone(kZoneBuiltin, Code_FunctionIndexOf(entry));
        entry->handler(&value, VM_BuiltinInstance(regs.self), VM_BuiltinInstance(regs.other), n, args);
        CProfiler_EndZone();
    } else {
        entry->handler(&value, VM_BuiltinInstance(regs.self), VM_BuiltinInstance(regs.other), n, args);
    }
    VM_CurrentBuiltin = savedBuiltin;
    g_CurrentBuiltinName = savedName;
    VM_CurrentFrame = frame;
    ForgetVariables(regs);
    if (__builtin_expect(VM_PendingThrow.pending, 0)) {
        sp = VM_AbandonBuiltinCall(sp, args, n, &value);
        if (!TakePendingThrow(frame, sp)) goto finish;
        RELOAD();
        DISPATCH();
    }
    for (RValue *arg = args, *const end = args + n; arg != end; ++arg) {
        RValue_Release(arg);
        *arg = RValue_MakeUndefined();
    }
    sp += (n - 1) * kValueBytes;
    std::memcpy(sp, &value, kValueBytes);
    // An error report that ended the code moved the pc.
    if (__builtin_expect(frame->pc != rec[1].offset, 0)) {
        RELOAD();
        DISPATCH();
    }
    NEXT();
}

L_CALL_NUMBER: {
    // All arguments numbers: the built-in's number form computes what its handler would, and
    // nothing else can happen (no report, no script, no variable change). Anything else, or a
    // table that changed since the entry was kept, is the call form's, and so is a profiled call.
    const int32_t n = rec->a;
    if (__builtin_expect((static_cast<uint32_t>(rec->b) != g_FunctionTableGeneration) | g_ProfilerActive, 0) ||
        int64_t{n} * kValueBytes > reinterpret_cast<uint8_t*>(frame->callRecord) - sp)
        goto L_CALL_BUILTIN;
    double x[kNumberFormMaxArgs];
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* const arg = sp + i * kValueBytes;
        if (!IsNumberKind(VM_Load<uint32_t>(arg + kEntryKind))) goto L_CALL_BUILTIN;
        x[i] = VM_Load<double>(arg);
    }
    double out;
    if (!static_cast<const BuiltinFunction*>(rec->k.p)->number(x, out)) goto L_CALL_BUILTIN;
    sp = StoreNumber(sp + n * kValueBytes, out);
    NEXT();
}

L_CALL_TEXT: {
    // One argument, a number value: the built-in's text form makes the record its handler's result
    // would hold, and nothing else can happen. Anything else, a table that changed since the entry
    // was kept, or a profiled call, is the call form's.
    if (__builtin_expect((static_cast<uint32_t>(rec->b) != g_FunctionTableGeneration) | g_ProfilerActive, 0) ||
        reinterpret_cast<uint8_t*>(frame->callRecord) - sp < kValueBytes ||
        (VM_Load<uint32_t>(sp + kEntryKind) & kKindMask) != VALUE_REAL)
        goto L_CALL_BUILTIN;
    RValueString* const made = static_cast<const BuiltinFunction*>(rec->k.p)->text(VM_Load<double>(sp));
    if (made == nullptr) goto L_CALL_BUILTIN;
    VM_Store<RValueString*>(sp + kEntryPayload, made);
    VM_Store<uint32_t>(sp + kEntryFlags, 0);
    VM_Store<uint32_t>(sp + kEntryKind, VALUE_STRING);
    NEXT();
}

L_CALL_SCRIPT: {
    const int32_t n = rec->a;
    // In object mode, while tracing and while profiling the handler makes every call (one test of
    // the three flags). A call not resolved yet asks for more room than any block has.
    if (__builtin_expect((g_GameHeader.objectMode | VM_Trace | g_ProfilerActive) || frame->callDepth >= kVMMaxCallDepth ||
                             sp - stackBase < rec->micro ||
                             int64_t{n} * kValueBytes > reinterpret_cast<uint8_t*>(frame->callRecord) - sp,
                         0)) {
        if (rec->b == 0 && ResolveScriptCall(rec)) goto L_CALL_SCRIPT;
        goto L_GENERAL;
    }
    ENTER_SCRIPT(n, false);
}

L_RET_VALUE: {
    VMCallRecord* const record = frame->callRecord;
    if (__builtin_expect(partialCalls != 0, 1)) {
        // The loop's own call (so not the bottom record). The value lies under the record and goes
        // above it, where the arguments were: nothing the return releases is under the record, so
        // it moves once the record is gone, straight from where it lay.
        if (reinterpret_cast<uint8_t*>(record) - sp < kValueBytes) goto L_GENERAL;
        const VMRecord* const resume = record->resume;
        const uint8_t* const value = sp;
        const bool repeat = record->savedPc == kVMPartialRepeat;
        --partialCalls;
        sp = POP_PARTIAL(record, repeat);
        VM_StoreFields(sp, VM_LoadFields(value));
        RESUME_PARTIAL(resume, repeat);
    }
    if (frame->callDepth <= 0 || reinterpret_cast<uint8_t*>(record) - sp < kValueBytes) goto L_GENERAL;
    const VMEntryFields value = VM_LoadFields(sp);
    // The value goes where the record lay when the callee had no arguments.
    const VMRecord* const resume = record->resume;
    sp = VM_PopCallRecord(frame, record) - kValueBytes;
    VM_StoreFields(sp, value);
    RESUME_CALLER(resume, record);
}

L_RET_ARGUMENT: {
    // return argumentN, a number, from the loop's own call: the value its push would copy (flags
    // less the owns-pointer bit, the whole kind word) goes where ret.v puts it. Anything else, or
    // a call a handler made, runs the two records.
    // Inside a repeat, argument0 is the number its call pushed.
    VMCallRecord* const record = frame->callRecord;
    const bool repeat = record->savedPc == kVMPartialRepeat;
    if (__builtin_expect(!repeat || rec->a != 0, 0) &&
        (partialCalls == 0 || MissingArgument(rec->a) || !IsNumberKind(VM_Args[rec->a].kind)))
        goto* kForms[rec->plain];
    const RValue argument = VM_Args[rec->a];
    const VMRecord* const resume = record->resume;
    --partialCalls;
    sp = POP_PARTIAL(record, repeat);
    VM_Store<double>(sp + kEntryPayload, argument.real);
    VM_StoreFlagsAndKind(sp, argument.flags & ~kRValueOwnsPointer, argument.kind);
    RESUME_PARTIAL(resume, repeat);
}

L_EXIT: {
    // The end of the code: the run finishes without a value of its own.
    if (frame->callDepth <= 0) {
        SYNC_BLOB();
        // An event pass's run: the pass may go on to its next instance in this frame.
        if (__builtin_expect(frame == VM_PassFrame, 0) && VM_ContinuePass(frame, sp)) {
            // The same blob on the same block (VM_ContinuePass saw to both): self, other, the locals
            // object and the record change.
            RELOAD_PLACE();
            DISPATCH();
        }
        goto finish;
    }
    VMCallRecord* const record = frame->callRecord;
    const VMRecord* const resume = record->resume;
    if (partialCalls != 0) {
        const bool repeat = record->savedPc == kVMPartialRepeat;
        --partialCalls;
        sp = POP_PARTIAL(record, repeat);
        VM_StoreZero(sp);
        RESUME_PARTIAL(resume, repeat);
    }
    sp = VM_PopCallRecord(frame, record) - kValueBytes;
    VM_StoreZero(sp);
    RESUME_CALLER(resume, record);
}

L_POPENV: {
    // The with-block's next instance; the end of the statement (self and other restored, the
    // list freed) and a block that does not fit are the handler's.
    ZVObjectBase* const next = WithTakeNext(sp, frame);
    if (next == nullptr) goto L_GENERAL;
    frame->self = next;
    SetSelf(regs, next);
    JUMP_TO(rec->a);
}

L_FUSED_OPERATOR_STORE: {
    // The operator's result lies in its left entry, keeping that entry's flags, and the store
    // takes it from there; here it goes straight into the variable.
    if (reinterpret_cast<uint8_t*>(frame->callRecord) - sp < 2 * kValueBytes) goto* kForms[rec->plain];
    double l, r, out;
    uint8_t* end;
    if (!LoadPair(PAIR_VV, sp, l, r, end) || !Operate(rec->plain, l, false, r, false, out)) goto* kForms[rec->plain];
    const VMRecord* const store = rec + 1;
    const bool keepFlags = store->plain != VMF_POP_LOCAL;
    RValue* target = VariableOf(*store, regs, VMF_POP_LOCAL, VMF_POP_SELF, VMF_POP_OTHER);
    if (!Overwritable(target, keepFlags)) goto* kForms[rec->plain];
    RValue value;
    value.real = out;
    value.flags = VM_Load<uint32_t>(sp + kValueBytes + kEntryFlags);
    value.kind = VALUE_REAL;
    StoreInto(target, value, keepFlags);
    sp = end;
    rec += 2;
    DISPATCH();
}

L_FUSED_PUSH_REAL: {
    // push.i and conv.i.v: the number value conv makes of the constant, flags 0.
    if (sp - stackBase < kValueBytes) goto* kForms[rec->plain];
    int32_t constant;
    std::memcpy(&constant, rec->k.bytes, kInt32Bytes);
    RValue value;
    value.real = constant;
    value.flags = 0;
    value.kind = VALUE_REAL;
    sp -= kValueBytes;
    std::memcpy(sp, &value, kValueBytes);
    rec += 2;
    DISPATCH();
}

// A local or an argument compared with a constant and branched: one form per comparison kind, the
// sense of the branch folded into its two targets when the record was made. missing is true when
// the variable is not there, which its own push record then reads (argumentN past the arguments
// given reads undefined).
#define VM_BRANCH_VARIABLE(label, comparison, missing, variable)                                       \
    label : {                                                                                        \
        if (__builtin_expect(missing, 0)) goto* kForms[rec->plain];                                  \
        const RValue* const local = variable;                                                        \
        if (__builtin_expect(!IsNumberKind(local->kind), 0)) goto* kForms[rec->plain];               \
        const int32_t target = VM_CompareDecide(comparison, local->real - rec->k.d, g_CompareEpsilon) ? rec->b : rec->micro; \
        COUNT_BRANCH(rec + rec->run - 1); /* the branch record, found only on the rare paths */      \
        JUMP_FROM(rec + rec->run - 1, target);                                                       \
    }
#define VM_BRANCH_LOCAL(label, comparison)                                                          \
    VM_BRANCH_VARIABLE(label, comparison, static_cast<uint32_t>(rec->a) >= static_cast<uint32_t>(regs.localCount), \
                       regs.localSlots + rec->a)
#define VM_BRANCH_ARGUMENT(label, comparison)                                                       \
    VM_BRANCH_VARIABLE(label, comparison, MissingArgument(rec->a), VM_Args + rec->a)
    VM_BRANCH_LOCAL(L_BRANCH_LOCAL_LT, CMP_LT)
    VM_BRANCH_LOCAL(L_BRANCH_LOCAL_LE, CMP_LE)
    VM_BRANCH_LOCAL(L_BRANCH_LOCAL_EQ, CMP_EQ)
    VM_BRANCH_LOCAL(L_BRANCH_LOCAL_NE, CMP_NE)
    VM_BRANCH_LOCAL(L_BRANCH_LOCAL_GE, CMP_GE)
    VM_BRANCH_LOCAL(L_BRANCH_LOCAL_GT, CMP_GT)
    VM_BRANCH_ARGUMENT(L_BRANCH_ARGUMENT_LT, CMP_LT)
    VM_BRANCH_ARGUMENT(L_BRANCH_ARGUMENT_LE, CMP_LE)
    VM_BRANCH_ARGUMENT(L_BRANCH_ARGUMENT_EQ, CMP_EQ)
    VM_BRANCH_ARGUMENT(L_BRANCH_ARGUMENT_NE, CMP_NE)
    VM_BRANCH_ARGUMENT(L_BRANCH_ARGUMENT_GE, CMP_GE)
    VM_BRANCH_ARGUMENT(L_BRANCH_ARGUMENT_GT, CMP_GT)
#undef VM_BRANCH_ARGUMENT
#undef VM_BRANCH_LOCAL
#undef VM_BRANCH_VARIABLE

L_PUSH_ARGUMENT_STEP: {
    // argumentN + k pushed as the run's micro program would push it: the argument's flags less the
    // owns-pointer bit, the number kind.
    if (__builtin_expect(MissingArgument(rec->a) || sp - stackBase < kValueBytes, 0)) goto* kForms[rec->plain];
    const RValue* const argument = VM_Args + rec->a;
    if (__builtin_expect(!IsNumberKind(argument->kind), 0)) goto* kForms[rec->plain];
    PushStepped(sp, argument, rec->k.d);
    rec += rec->run;
    DISPATCH();
}

L_STEP_LOCAL:
    if (__builtin_expect(!StepLocal(*rec, regs), 0)) goto* kForms[rec->plain];
    rec += rec->run;
    DISPATCH();

L_STEP_LOCAL_JUMP: {
    if (__builtin_expect(!StepLocal(*rec, regs), 0)) goto* kForms[rec->plain];
    COUNT_BRANCH(rec + rec->run);  // the jump record, found only on the rare paths
    JUMP_FROM(rec + rec->run, rec->b);
}

// A loop's end and its test: the local stepped, the jump to the test counted, and the test, over
// the number the step left, branched. Nothing between the two jumps moves the stack, so the room
// the first one found serves the second.
#define VM_LOOP_LOCAL(label, comparison)                                                              \
    label : {                                                                                          \
        double stepped;                                                                                \
        if (__builtin_expect(!StepLocal(*rec, regs, stepped), 0)) goto* kForms[rec->plain];            \
        VMRecord* const test = records + rec->b;                                                       \
        /* Both branches counted at once while neither drains the queue and the stack has room. */  \
        if (__builtin_expect((VM_BranchesToPump > 2) & (reinterpret_cast<uintptr_t>(sp) >= runLimit), 1)) { \
            VM_BranchesToPump -= 2;                                                                    \
            rec = records + (VM_CompareDecide(comparison, stepped - test->k.d, g_CompareEpsilon) ? test->b : test->micro); \
            DISPATCH();                                                                                \
        }                                                                                              \
        COUNT_BRANCH(rec + rec->run); /* the jump record, found only on the rare paths */              \
        if (__builtin_expect(reinterpret_cast<uintptr_t>(sp) < runLimit, 0)) {                         \
            branch = rec + rec->run;                                                                   \
            rec = test;                                                                                \
            goto growForRun;                                                                           \
        }                                                                                              \
        const double d = stepped - test->k.d;                                                          \
        rec = records + (VM_CompareDecide(comparison, d, g_CompareEpsilon) ? test->b : test->micro);   \
        COUNT_BRANCH(test + test->run - 1);                                                            \
        DISPATCH();                                                                                    \
    }
    VM_LOOP_LOCAL(L_LOOP_LOCAL_LT, CMP_LT)
    VM_LOOP_LOCAL(L_LOOP_LOCAL_LE, CMP_LE)
    VM_LOOP_LOCAL(L_LOOP_LOCAL_EQ, CMP_EQ)
    VM_LOOP_LOCAL(L_LOOP_LOCAL_NE, CMP_NE)
    VM_LOOP_LOCAL(L_LOOP_LOCAL_GE, CMP_GE)
    VM_LOOP_LOCAL(L_LOOP_LOCAL_GT, CMP_GT)
#undef VM_LOOP_LOCAL

L_CALL_ARGUMENT_STEP: {
    // f(argumentN + k): the push, then the call record it leads to with that number as its only
    // argument: the call's room test covers the push's, the argument needs no test, and the
    // return releases nothing of it. A call the loop would not make itself runs the records.
    const VMRecord* const call = rec + rec->run;
    const RValue* const argument = VM_Args + rec->a;
    // A repeat (VM_PushRepeatRecord), from the loop's own call: the flags the call form tests were
    // clear when that call was made (only a sync point changes them). Inside a repeat, its
    // argument is the number it pushed.
    bool repeat;
    if (__builtin_expect(frame->callRecord->savedPc == kVMPartialRepeat, 1))
        repeat = call->k.p == frame->code && rec->a == 0;
    else
        repeat = call->k.p == frame->code && call->b < 0 && frame->locals == nullptr && partialCalls != 0 &&
                 !MissingArgument(rec->a) && IsNumberKind(argument->kind);
    if (__builtin_expect(repeat, 1)) {
        // The blob, the locals (none) and self stay. The callee's room is the running blob's jump
        // room and what a call needs past it.
        if (__builtin_expect(frame->callDepth >= kVMMaxCallDepth ||
                                 reinterpret_cast<uintptr_t>(sp) - (kValueBytes + kVMCallRoomPastRun) < runLimit ||
                                 (reinterpret_cast<uintptr_t>(sp) & 7) != 0,
                             0))
            goto* kForms[rec->plain];
        PushStepped(sp, argument, rec->k.d);
        sp = reinterpret_cast<uint8_t*>(VM_PushRepeatRecord(frame, sp, call + 1));
        ++partialCalls;
        rec = records + (-call->b - 1);
        goto* kEntryForms[rec->op];
    }
    if (__builtin_expect((g_GameHeader.objectMode | VM_Trace | g_ProfilerActive) || frame->callDepth >= kVMMaxCallDepth ||
                             sp - stackBase - kValueBytes < call->micro,
                         0))
        goto* kForms[rec->plain];
    if (__builtin_expect(MissingArgument(rec->a) || !IsNumberKind(argument->kind), 0)) goto* kForms[rec->plain];
    PushStepped(sp, argument, rec->k.d);
    rec = const_cast<VMRecord*>(call);
    ENTER_SCRIPT(1, true);
}

// A repeat's callee that starts by comparing argument0 with a constant decides there on the number
// its call pushed, just above the record at sp (its argument, given, and a number), as
// BRANCH_ARGUMENT_<kind> decides; one form per comparison kind. The call's room covers the
// branch's run room.
#define VM_ENTRY_BRANCH(label, comparison)                                                             \
    label : {                                                                                        \
        if (__builtin_expect(rec->a != 0, 0)) goto* kForms[rec->op];                                 \
        const double argument = VM_Load<double>(sp + kVMCallRecordBytes + kEntryPayload);           \
        const int32_t target = VM_CompareDecide(comparison, argument - rec->k.d, g_CompareEpsilon) ? rec->b : rec->micro; \
        COUNT_BRANCH(rec + rec->run - 1);                                                            \
        rec = records + target;                                                                      \
        DISPATCH();                                                                                  \
    }
    VM_ENTRY_BRANCH(E_BRANCH_ARGUMENT_LT, CMP_LT)
    VM_ENTRY_BRANCH(E_BRANCH_ARGUMENT_LE, CMP_LE)
    VM_ENTRY_BRANCH(E_BRANCH_ARGUMENT_EQ, CMP_EQ)
    VM_ENTRY_BRANCH(E_BRANCH_ARGUMENT_NE, CMP_NE)
    VM_ENTRY_BRANCH(E_BRANCH_ARGUMENT_GE, CMP_GE)
    VM_ENTRY_BRANCH(E_BRANCH_ARGUMENT_GT, CMP_GT)
#undef VM_ENTRY_BRANCH

L_ADD_RETURN: {
    // add.v.v and ret.v from the loop's own call (f(n - 1) + f(n - 2)): the sum of two numbers,
    // in the left entry with its flags as add leaves it, goes where ret.v puts it. Anything else
    // runs the two records.
    VMCallRecord* const record = frame->callRecord;
    const bool repeat = record->savedPc == kVMPartialRepeat;
    double l, r;
    uint8_t* end;
    if ((!repeat && partialCalls == 0) || reinterpret_cast<uint8_t*>(record) - sp < 2 * kValueBytes ||
        !LoadPair(PAIR_VV, sp, l, r, end))
        goto* kForms[rec->plain];
    const uint32_t flags = VM_Load<uint32_t>(sp + kValueBytes + kEntryFlags);
    const double sum = VM_RealAdd(l, r);
    const VMRecord* const resume = record->resume;
    --partialCalls;
    sp = POP_PARTIAL(record, repeat);
    VM_Store<double>(sp + kEntryPayload, sum);
    VM_StoreFlagsAndKind(sp, flags, VALUE_REAL);
    RESUME_PARTIAL(resume, repeat);
}

L_LOOP_WHOLE: {
    // The loop over whole numbers in registers (VM_Loop.h), from its end record; where it stops, the
    // records go on. Nothing in it moves the stack, so the room its first jump needs serves all.
    VMMicro* const program = blob->micro + rec->micro;
    if (__builtin_expect(reinterpret_cast<uintptr_t>(sp) < runLimit, 0)) goto* kForms[program->x];
    const VMRecord* const test = records + rec->b;
    switch (VM_RunWholeLoop(program, regs.localSlots, regs.localCount, test->k.d)) {
        case VM_WHOLE_EXIT: rec = records + test->micro; DISPATCH();
        case VM_WHOLE_BODY: rec = records + test->b; DISPATCH();
        default: goto* kForms[program->x];
    }
}

L_FUSED:
    // The run's micro program (VM_Record.h), its value in a register; a guard that fails starts
    // the run over with its first record's own form, nothing having changed. The micro operations
    // are labels of this loop rather than a function of their own: a call's set-up and return
    // cost more than the few operations of a typical run.
    m = blob->micro + rec->micro;
    goto* kMicro[m->op];

L_FUSED_LOCALS: {
    // The run's register form: the locals its operations read are there and hold exactly the number
    // kind word (which is 0, so one test takes them all), or the run's FUSED program runs instead.
    static_assert(VALUE_REAL == 0);
    m = blob->micro + rec->micro;
    const uint8_t* const slots = reinterpret_cast<const uint8_t*>(regs.localSlots) + kEntryKind;
    uint32_t kinds = VM_Load<uint32_t>(slots + m->slots[0]) | VM_Load<uint32_t>(slots + m->slots[1]);
    if (__builtin_expect(m->rule != 0, 0))
        kinds |= VM_Load<uint32_t>(slots + m->slots[2]) | VM_Load<uint32_t>(slots + m->slots[3]);
    if (__builtin_expect(static_cast<int32_t>(m->x) >= regs.localCount, 0) || __builtin_expect(kinds != 0, 0)) {
        m = blob->micro + m->arg;
        goto* kMicro[m->op];
    }
    ++m;
    goto* kMicro[m->op];
}

#include "Files/Code/VM_RunMicro.inc"

microDone:
    rec += rec->run;
    DISPATCH();
microPushed:
    sp -= kValueBytes;
    rec += rec->run;
    DISPATCH();
microFailed:
    goto* kForms[rec->plain];
microBranch:
    rec += rec->run - 1;  // the branch
    COUNT_BRANCH(rec);
    if (jump) JUMP_TO(rec->a);
    JUMP_TO(rec - records + 1);

growForRun:
    // As the branch handlers do it: the jump has happened when the stack grows, and growing may end
    // the code (a stack overflow moves the pc).
    SYNC_BLOB();
    frame->currentOffset = branch->offset;
    frame->pc = rec->offset;
    frame->nextHandler = static_cast<int32_t>(rec - records);
    sp = VM_EnsureStack(sp, frame, static_cast<int32_t>(runRoom));
    RELOAD();
    DISPATCH();

handOver:
    // A blob without records (its records could not be made): the general loop goes on from here.
    VM_RunGeneral(frame, result, sp, argCount);
    return;

finish:
    VM_FinishRun(frame, result, sp, argCount);
    if (frame->localsSupplied == 0) {
        VM_FreeLocals(frame->locals);
        frame->locals = nullptr;
    }

#undef RELOAD
#undef RELOAD_PLACE
#undef ENTER_SCRIPT
#undef RESUME_CALLER
#undef RESUME_PARTIAL
#undef POP_PARTIAL
#undef ENTER_BLOB
#undef SET_RUN_ROOM
#undef DISPATCH
#undef NEXT
#undef SYNC
#undef SYNC_BLOB
#undef ROOM
#undef JUMP_TO
#undef JUMP_FROM
#undef COUNT_BRANCH
}
