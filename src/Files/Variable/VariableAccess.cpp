#include "Files/Variable/VariableAccess.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueArray.h"

bool Variable_NoInstance = false;
ZVObjectBase* Variable_ScopeHead = nullptr;

namespace {

constexpr int32_t kObjectKindInstance = 1;
constexpr uint32_t kFlagsOfNewVariable = kRValueEnumerable | kRValueConfigurable | kRValueWritable;

bool IsBuiltinIndex(int32_t index) { return index >= 0 && index < kVariableBuiltinLimit; }

// The first instance a target stands for. Rooms and their instances are not part of the runner
// yet, so no target finds one.
ZVObjectBase* FirstInstanceOf(int32_t /*target*/) { return nullptr; }

}  // namespace

CInstance* Variable_AsInstance(ZVObjectBase* object) {
    if (object == nullptr || object->objectKind != kObjectKindInstance) return nullptr;
    // CInstance derives from ZVObjectBase first and alone, so the address is the same.
    return reinterpret_cast<CInstance*>(object);
}

RValue* Variable_UserRef(ZVObjectBase* object, int32_t index) {
    if (object == nullptr || index < kVariableUserBase) return nullptr;
    return object->VariableRef(index - kVariableUserBase);
}

bool Variable_GetValue(ZVObjectBase* object, int32_t index, int32_t arrayIndex, RValue* result) {
    if (IsBuiltinIndex(index)) return Variable_BuiltIn_Read(index, Variable_AsInstance(object), arrayIndex, result);
    RValue* variable = Variable_UserRef(object, index);
    if (variable == nullptr) return false;
    return RValue_GetIndexed(result, variable, arrayIndex);
}

bool Variable_SetValue(ZVObjectBase* object, int32_t index, int32_t arrayIndex, const RValue* value) {
    if (IsBuiltinIndex(index)) {
        // Setters read the value; none changes it.
        return Variable_BuiltIn_Write(index, Variable_AsInstance(object), arrayIndex, const_cast<RValue*>(value));
    }
    RValue* variable = Variable_UserRef(object, index);
    if (variable == nullptr) return false;
    RValue_SetIndexed(variable, value, arrayIndex);
    return true;
}

bool Variable_GetByTarget(int32_t target, int32_t index, int32_t arrayIndex, RValue* result) {
    Variable_NoInstance = false;
    ZVObjectBase* instance = target == kTargetAll || target >= 0 ? FirstInstanceOf(target) : nullptr;
    if (instance == nullptr) {
        Variable_NoInstance = true;
        return false;
    }
    return Variable_GetValue(instance, index, arrayIndex, result);
}

bool Variable_SetByTarget(int32_t target, int32_t index, int32_t arrayIndex, const RValue* value) {
    if (target < 0 && target != kTargetAll) return false;
    ZVObjectBase* instance = FirstInstanceOf(target);
    if (instance != nullptr) return Variable_SetValue(instance, index, arrayIndex, value);
    Variable_NoInstance = true;  // reported here: the caller adds nothing
    if (target >= 0 && target < kTargetInstanceIdBase)
        ScriptError("Unable to find any instance for object index '%d' name '%s'", target,
                    Variable_ObjectName(target));
    else
        ScriptError("Unable to find any instance for object index '%d'", target);
    return false;
}

const char* Variable_TargetName(int32_t target) {
    if (target == kTargetAll) {
        if (FirstInstanceOf(kTargetAll) == nullptr) Variable_NoInstance = true;
        return "<unknown_object>";
    }
    if (target >= 0 && target < kTargetInstanceIdBase) return Variable_ObjectName(target);
    return "<unknown_object>";
}

const char* Variable_ObjectName(int32_t /*objectIndex*/) {
    // Object names come with the object table's lookup.
    return "<undefined>";
}

bool Variable_GetGlobal(int32_t index, int32_t arrayIndex, RValue* result) {
    return Variable_GetValue(g_GlobalObject, index, arrayIndex, result);
}

bool Variable_SetGlobal(int32_t index, int32_t arrayIndex, const RValue* value) {
    if (IsBuiltinIndex(index)) return Variable_SetValue(g_GlobalObject, index, arrayIndex, value);
    RValue* variable = Variable_UserRef(g_GlobalObject, index);
    if (variable == nullptr) return false;
    const uint32_t flags = variable->Kind() == VALUE_UNSET ? kFlagsOfNewVariable : variable->flags;
    RValue_SetIndexed(variable, value, arrayIndex);
    variable->flags = flags;
    return true;
}

bool Variable_GetInScopeChain(int32_t index, int32_t arrayIndex, RValue* result) {
    RValue_Release(result);
    RValue_InitUnset(result);
    for (ZVObjectBase* scope = Variable_ScopeHead; scope != nullptr; scope = scope->outerScope) {
        RValue* variable = Variable_UserRef(scope, index);
        if (variable == nullptr || variable->Kind() == VALUE_UNSET) continue;
        RValue_GetIndexed(result, variable, arrayIndex);
        return true;
    }
    return false;
}

bool Variable_SetInScopeChain(int32_t index, int32_t arrayIndex, const RValue* value) {
    RValue* target = nullptr;
    for (ZVObjectBase* scope = Variable_ScopeHead; scope != nullptr && target == nullptr; scope = scope->outerScope) {
        RValue* variable = Variable_UserRef(scope, index);
        if (variable != nullptr && variable->Kind() != VALUE_UNSET) target = variable;
    }
    if (target == nullptr) target = Variable_UserRef(Variable_ScopeHead, index);
    if (target == nullptr) return false;
    const uint32_t flags = target->Kind() == VALUE_UNSET ? kFlagsOfNewVariable : target->flags;
    RValue_SetIndexed(target, value, arrayIndex);
    target->flags = flags;
    return true;
}

bool Variable_DeleteInScopeChain(int32_t index, int32_t arrayIndex) {
    for (ZVObjectBase* scope = Variable_ScopeHead; scope != nullptr; scope = scope->outerScope) {
        RValue* variable = Variable_UserRef(scope, index);
        if (variable == nullptr || variable->Kind() == VALUE_UNSET) continue;
        if ((variable->flags & kRValueConfigurable) == 0) return false;
        RValue unset;
        RValue_InitUnset(&unset);
        RValue_SetIndexed(variable, &unset, arrayIndex);
        return true;
    }
    return true;
}
