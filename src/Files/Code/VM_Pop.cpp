// The pop instruction: a value off the stack into a variable (the assignment of every script),
// with its delete, undefined and swap forms, and the predecoded direct store into a local.
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/Variables.h"

namespace {

constexpr int32_t kValueBytes = sizeof(RValue);
constexpr int32_t kInt32Bytes = sizeof(int32_t);
constexpr uint32_t kTypeDelete = 8;     // type 2 of the delete form
constexpr uint32_t kTypeUndefined = 9;  // type 2 of the undefined form
constexpr uint32_t kFlagsOfNewProperty = kRValueEnumerable | kRValueConfigurable | kRValueWritable;

inline RValue UnsetValue() {
    RValue value;
    RValue_InitUnset(&value);
    return value;
}

inline RValue BoolValue(bool on) {
    RValue value;
    value.real = on ? 1.0 : 0.0;
    value.flags = 0;
    value.kind = VALUE_BOOL;
    return value;
}

// An assignment of a whole array makes its source (here a copy of the stack entry) the owner of
// an array that had none; that copy dies with the handler, so the array is left without an owner
// and the next holder that reads it takes ownership.
inline void ForgetOwner(RValue* value) {
    if (value->Kind() == VALUE_ARRAY && value->arr != nullptr && value->arr->owner == value) value->arr->owner = nullptr;
}

// Member store outside object mode: the object's slot, when it has one for the index; a store that
// finds no slot is refused silently, as refused member stores are.
void StoreMember(VMExecFrame* frame, const VMVariableAccess& a, const RValue* value) {
    if (VM_ObjectMode()) return VM_StoreObjectMember(frame, a, value);
    ZVObjectBase* object = VM_ObjectOf(a.object);
    if (object == nullptr) return;
    RValue* member = Variable_UserRef(object, a.index);
    if (member == nullptr) return;
    const bool existed = member->Kind() != VALUE_UNSET;
    if (existed && (member->flags & kRValueWritable) == 0) return;
    const uint32_t flags = existed ? member->flags : kFlagsOfNewProperty;
    RValue_SetIndexed(member, value, a.arrayIndex);
    member->flags = flags;
}

void StoreKeyed(VMExecFrame* frame, const VMVariableAccess& a, const RValue* value) {
    if (VM_ObjectMode()) return VM_StoreObjectKeyed(frame, a, value);
    if (VM_ObjectOf(a.object) == nullptr) return;
    RValue key = UnsetValue();
    if (JS_ToString(&key, &a.key) != kJSDone)
        VM_ThrowScriptError(frame, "TypeError", "could not convert array-style access key to a string");
    // Keyed properties live in the named-property lists of object mode only.
    RValue_Release(&key);
}

// The store reports: the bounds record first, then a failed write.
[[gnu::cold]] void ReportStore(VMExecFrame* frame, int32_t target, int32_t index, int32_t arrayIndex) {
    const char* name = VM_VariableName(frame, target, index);
    if (ArrayBoundsError.pending)
        VM_Error(frame, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                 ArrayBoundsError.row, ArrayBoundsError.column, ArrayBoundsError.rowCount, ArrayBoundsError.rowLength,
                 target, name, index, arrayIndex);
    else
        VM_Error(frame, "Pop :: Execution Error - Variable set failed %s - read only variable?", name);
}

[[gnu::cold]] void ReportInvalidValue(VMExecFrame* frame, int32_t target, int32_t index) {
    VM_ThrowScriptError(frame, "ReferenceError", "Attempting to set variable %s to an invalid value",
                        VM_VariableName(frame, target, index));
}

// Stores value through the access's target; reports what failed.
void StoreByTarget(VMExecFrame* frame, const VMVariableAccess& a, const RValue* value) {
    const int32_t target = a.target;
    bool stored = true;
    Variable_NoInstance = false;
    if (target >= 0) {
        stored = Variable_SetByTarget(target, a.index, a.arrayIndex, value);
        if (!stored && Variable_NoInstance) return;  // reported by the lookup
    } else {
        switch (target) {
            case kTargetSelf:
            case kTargetOther: {
                ZVObjectBase* object = target == kTargetSelf ? frame->self : frame->other;
                stored = object != nullptr && Variable_SetValue(object, a.index, a.arrayIndex, value);
                break;
            }
            case kTargetGlobal: stored = Variable_SetGlobal(a.index, a.arrayIndex, value); break;
            case kTargetDeclaredGlobal:
            case kTargetLocalElseSelf:
                if (Variable_IsDeclaredGlobal(a.index)) stored = Variable_SetGlobal(a.index, a.arrayIndex, value);
                else stored = frame->self != nullptr && Variable_SetValue(frame->self, a.index, a.arrayIndex, value);
                break;
            case kTargetLocal: stored = VM_StoreLocal(frame, a.index, a.arrayIndex, value); break;
            case kTargetScopeChain: stored = Variable_SetInScopeChain(a.index, a.arrayIndex, value); break;
            case kTargetLexical: {
                if (frame->locals == nullptr) break;
                // A set slot anywhere on the chain first, then the first named variable of the index.
                RValue* variable = VM_LexicalRef(frame, a.index, false);
                if (variable == nullptr) variable = VM_LexicalNamedRef(frame, a.index);
                if (variable != nullptr) RValue_SetIndexed(variable, value, a.arrayIndex);
                else stored = false;
                break;
            }
            case kTargetArgumentScope:
                if (RValue* variable = VM_ArgumentScopeRef(frame, a.index)) {
                    RValue_Copy(variable, value);
                } else {
                    VM_Error(frame, "Unable to find any instance for argument scope '%d / %d'",
                             VM_ArgScopeArgument(a.index), VM_ArgScopeLevels(a.index));
                    return;
                }
                break;
            case kTargetMember: StoreMember(frame, a, value); break;
            case kTargetKeyed: StoreKeyed(frame, a, value); break;
            default:  // all, noone, and anything below the argument scope
                VM_Error(frame, "Pop :: Execution Error - Variable references invalid object (%d).%s", target,
                         VM_VariableName(frame, target, a.index));
                return;
        }
    }
    if (!stored || ArrayBoundsError.pending) [[unlikely]]
        ReportStore(frame, target, a.index, a.arrayIndex);
}

// The delete form: pushes whether the variable could be deleted.
RValue DeleteByTarget(VMExecFrame* frame, const VMVariableAccess& a) {
    const int32_t target = a.target;
    const int32_t slot = a.index - kVariableUserBase;
    switch (target) {
        case kTargetMember:
        case kTargetKeyed: {
            if (VM_ObjectMode()) return VM_DeleteObjectMember(frame, a);
            if (a.object.Kind() == VALUE_UNSET) {
                VM_ThrowScriptError(frame, "ReferenceError", "Cannot find variable to delete");
                return UnsetValue();
            }
            ZVObjectBase* object = VM_ObjectOf(a.object);
            if (object == nullptr) {
                if (target == kTargetKeyed) return BoolValue(false);
                RValue zero;
                zero.real = 0.0;
                zero.flags = 0;
                zero.kind = VALUE_REAL;
                return zero;
            }
            if (target == kTargetKeyed) return BoolValue(true);  // no named property to remove yet
            RValue* member = Variable_UserRef(object, a.index);
            if (member == nullptr || member->Kind() == VALUE_UNSET) return BoolValue(true);
            if ((member->flags & kRValueConfigurable) == 0) return BoolValue(false);
            RValue_Release(member);
            RValue_InitUnset(member);
            return BoolValue(true);
        }
        case kTargetLocal: {
            if (frame->locals == nullptr) return BoolValue(false);
            RValue* variable = Variable_UserRef(frame->locals, a.index);
            return BoolValue(variable != nullptr && variable->Kind() == VALUE_UNDEFINED);
        }
        case kTargetScopeChain: return BoolValue(Variable_DeleteInScopeChain(a.index, a.arrayIndex));
        case kTargetLexical: {
            RValue* variable = slot >= 0 ? VM_LexicalRef(frame, a.index, false) : nullptr;
            if (variable == nullptr) {
                // A named variable is not removed: the answer tells whether it holds undefined.
                const RValue* named = slot >= 0 ? VM_LexicalNamedRef(frame, a.index) : nullptr;
                return BoolValue(named == nullptr || named->Kind() == VALUE_UNDEFINED);
            }
            if ((variable->flags & kRValueConfigurable) == 0) return BoolValue(false);
            RValue undefined;
            undefined.v64 = 0;
            undefined.flags = 0;
            undefined.kind = VALUE_UNDEFINED;
            RValue_Copy(variable, &undefined);
            return BoolValue(true);
        }
        default: return BoolValue(false);
    }
}

uint8_t* PopDelete(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecFrame* frame) {
    // Room for the result first: growing may move the block.
    if (VM_StackBytesBelow(frame, sp) < kValueBytes) [[unlikely]]
        sp = VM_EnsureStack(sp, frame, kValueBytes);
    VMVariableAccess a = VM_TakeVariableAccess(word, operand, sp, frame);
    if (!a.complete) [[unlikely]] {
        VM_StackUnderflow(frame, "Pop");
        return sp;
    }
    const RValue result = DeleteByTarget(frame, a);
    RValue_Release(&a.object);
    RValue_Release(&a.key);
    uint8_t* slot = a.end - kValueBytes;
    VM_Store(slot, result);
    return slot;
}

// The undefined form with target -12: slot (index - 100000) of the locals object becomes
// undefined (index 100000 is left alone).
void UndefineLexical(VMExecFrame* frame, int32_t index) {
    if (index == kVariableUserBase || frame->locals == nullptr) return;
    RValue undefined = RValue_MakeUndefined();
    ZVObjectBase* locals = frame->locals;
    if (index - kVariableUserBase >= locals->slotCount && locals->namedVars != nullptr) {
        locals->namedVars->SetById(index, kArrayNoIndex, &undefined);
        return;
    }
    RValue* variable = Variable_UserRef(locals, index);
    if (variable != nullptr) RValue_SetIndexed(variable, &undefined, kArrayNoIndex);
}

// The swap form: the top entry (of type 2's width) moves under the o bytes below it.
uint8_t* PopSwap(uint32_t word, uint8_t* sp, VMExecFrame* frame) {
    const int32_t width = static_cast<int32_t>(VM_StackEntrySize(VM_Type2(word)));
    const int32_t depth = VM_PopSwapDepth(word);
    const int32_t step = VM_PopSwapStep(word);
    if (depth < 0 || VM_StackBytesAbove(frame, sp) < int64_t{width} + depth ||
        VM_StackBytesAbove(frame, sp) < step || VM_StackBytesBelow(frame, sp) < -int64_t{step}) [[unlikely]] {
        VM_Error(frame, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    uint8_t saved[kValueBytes];
    std::memcpy(saved, sp, width);
    std::memmove(sp, sp + width, depth);
    std::memcpy(sp + depth, saved, width);
    return sp + step;
}

}  // namespace

bool VM_ValueFromEntry(RValue* out, uint32_t type, const uint8_t* entry, bool variableForm) {
    out->v64 = 0;
    out->flags = 0;
    switch (type) {
        case VM_TYPE_DOUBLE:
            out->real = VM_Load<double>(entry);
            out->kind = VALUE_REAL;
            return true;
        case VM_TYPE_INT32:
            out->real = VM_Load<int32_t>(entry);
            out->kind = VALUE_REAL;
            return true;
        case VM_TYPE_INT64:
            if (variableForm) {
                out->v64 = VM_Load<int64_t>(entry);
                out->kind = VALUE_INT64;
            } else {
                out->real = static_cast<double>(VM_Load<int64_t>(entry));
                out->kind = VALUE_REAL;
            }
            return true;
        case VM_TYPE_BOOL:
            out->real = VM_Load<int32_t>(entry) != 0 ? 1.0 : 0.0;
            out->kind = VALUE_BOOL;
            return true;
        case VM_TYPE_VARIABLE:
            *out = VM_Load<RValue>(entry);
            return true;
        case VM_TYPE_STRING:
            out->str = VM_Load<RValueString*>(entry);
            out->kind = VALUE_STRING;
            return true;
        default:
            RValue_InitUnset(out);
            return false;
    }
}

bool VM_StoreLocal(VMExecFrame* frame, int32_t index, int32_t arrayIndex, const RValue* value) {
    if (frame->locals == nullptr) return true;  // nowhere to store: nothing happens
    if (CVariableList* list = frame->locals->SlotlessList()) [[unlikely]] {
        list->SetById(index, arrayIndex, value);
        return true;
    }
    RValue* variable = Variable_UserRef(frame->locals, index);
    if (variable == nullptr) return false;
    RValue_SetIndexed(variable, value, arrayIndex);
    return true;
}

VM_HANDLER(Pop) {
    const uint32_t form = VM_Type1(word);
    const uint32_t valueType = VM_Type2(word);
    if (form == VM_TYPE_SHORT) return PopSwap(word, sp, frame);
    if (form != VM_TYPE_INT32 && form != VM_TYPE_VARIABLE) [[unlikely]] {
        VM_Error(frame, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    const bool variableForm = form == VM_TYPE_VARIABLE;
    if (variableForm && valueType == kTypeDelete) return PopDelete(word, sp, operand, frame);
    const bool undefinedForm = variableForm && valueType == kTypeUndefined;
    const int32_t width = undefinedForm ? 0 : static_cast<int32_t>(VM_StackEntrySize(valueType));

    // The value lies on top of the reference parts (int32 form) or under them (variable form).
    if (!variableForm && VM_StackBytesAbove(frame, sp) < width) [[unlikely]] {
        VM_StackUnderflow(frame, "Pop");
        return sp;
    }
    VMVariableAccess a = VM_TakeVariableAccess(word, operand, variableForm ? sp : sp + width, frame);
    if (!a.complete || (variableForm && VM_StackBytesAbove(frame, a.end) < width)) [[unlikely]] {
        RValue_Release(&a.object);
        RValue_Release(&a.key);
        VM_StackUnderflow(frame, "Pop");
        return sp;
    }
    uint8_t* valueEntry = variableForm ? a.end : sp;
    uint8_t* end = variableForm ? a.end + width : a.end;

    RValue value = UnsetValue();
    if (undefinedForm) {
        if (a.target == kTargetLexical) {
            UndefineLexical(frame, a.index);
            RValue_Release(&a.object);
            RValue_Release(&a.key);
            return end;
        }
    } else if (!VM_ValueFromEntry(&value, valueType, valueEntry, variableForm)) [[unlikely]] {
        VM_Error(frame, "Pop :: Execution Engine");
    } else if (a.clearConfigurable && !(variableForm && valueType == VM_TYPE_VARIABLE)) {
        value.flags &= ~kRValueConfigurable;
    }

    if (value.Kind() == VALUE_UNSET && VM_ObjectMode()) [[unlikely]] {
        ReportInvalidValue(frame, a.target, a.index);
    } else {
        ArrayBoundsError.pending = false;
        StoreByTarget(frame, a, &value);
        ForgetOwner(&value);
        // The variable holds its own copy: the stack's reference goes. It is the one value holds:
        // a setter converting an array reads it for writing, which may have given value an array
        // of its own in place of the entry's shared one (and dropped the entry's reference).
        if (valueType == VM_TYPE_VARIABLE) {
            VM_ReleaseEntryCopy(&value, valueEntry);
            VM_Store<uint32_t>(valueEntry + kEntryKind, VALUE_UNDEFINED);
        } else if (valueType == VM_TYPE_STRING) {
            VM_ReleaseEntry(valueType, valueEntry);
        }
    }
    RValue_Release(&a.object);
    RValue_Release(&a.key);
    return end;
}

VM_HANDLER(VM_PopLocalFast) {
    const uint32_t ref = VM_Load<uint32_t>(operand);
    const int64_t parts = (VM_RefHasNoIndex(ref) ? 0 : kInt32Bytes) + (VM_RefHasNoTarget(ref) ? 0 : kInt32Bytes);
    if (VM_StackBytesAbove(frame, sp) < parts + kValueBytes) [[unlikely]] {
        VM_StackUnderflow(frame, "Pop");
        return sp;
    }
    const int32_t arrayIndex = VM_RefHasNoIndex(ref) ? kArrayNoIndex : VM_Load<int32_t>(sp);
    uint8_t* entry = sp + parts;
    const int32_t index = VM_RefVariable(ref);
    RValue value = VM_Load<RValue>(entry);
    if (value.Kind() == VALUE_UNSET && VM_ObjectMode()) [[unlikely]] {
        ReportInvalidValue(frame, kTargetLocal, index);
        return entry + kValueBytes;
    }
    ArrayBoundsError.pending = false;
    if (!VM_StoreLocal(frame, index, arrayIndex, &value) || ArrayBoundsError.pending) [[unlikely]]
        ReportStore(frame, kTargetLocal, index, arrayIndex);
    ForgetOwner(&value);
    VM_ReleaseEntry(VM_TYPE_VARIABLE, entry);
    return entry + kValueBytes;
}
