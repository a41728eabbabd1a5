#include "Files/Variable/VariableAccess.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Object/Object.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueArray.h"

bool Variable_NoInstance = false;
ZVObjectBase* Variable_ScopeHead = nullptr;

namespace {

constexpr int32_t kObjectKindInstance = 1;
constexpr uint32_t kFlagsOfNewVariable = kRValueEnumerable | kRValueConfigurable | kRValueWritable;

bool IsBuiltinIndex(int32_t index) { return index >= 0 && index < kVariableBuiltinLimit; }
bool IsObjectTarget(int32_t target) { return target >= 0 && target < kTargetInstanceIdBase; }

CInstance* FirstLiveInRoom() {
    for (CInstance* instance = Instance_RoomList()->first; instance != nullptr; instance = instance->i_depthnext)
        if (instance->IsLive()) return instance;
    return nullptr;
}

// An instance-id target needs only an instance that is not destroyed.
CInstance* InstanceOfId(int32_t id) {
    CInstance* instance = Instance_FindById(id);
    return instance != nullptr && !instance->i_marked ? instance : nullptr;
}

// A live instance of a pending list whose object is the target object or one of its descendants:
// instances changed to the object or re-activated during this step join its lists only at the
// step's end.
bool PendingMatch(const CInstance* instance, int32_t objectIndex) {
    return instance != nullptr && instance->IsLive() && Object_IsA(instance->i_object, objectIndex);
}

CInstance* FirstPending(const InstanceChangeList& list, int32_t objectIndex) {
    for (int32_t i = 0; i < list.Count(); ++i)
        if (CInstance* instance = list.At(i); PendingMatch(instance, objectIndex)) return instance;
    return nullptr;
}

CInstance* FirstLiveOfObject(int32_t objectIndex) {
    const CObjectType* object = Object_Get(objectIndex);
    if (object == nullptr) return nullptr;
    for (CInstance* instance : object->instancesRecursive)
        if (instance->IsLive()) return instance;
    if (CInstance* pending = FirstPending(ObjectChangeList, objectIndex)) return pending;
    return FirstPending(ActivationChangeList, objectIndex);
}

// The first instance a target stands for: -3, an object index or an instance id.
CInstance* FirstInstanceOf(int32_t target) {
    if (target == kTargetAll) return FirstLiveInRoom();
    if (target >= kTargetInstanceIdBase) return InstanceOfId(target);
    if (target >= 0) return FirstLiveOfObject(target);
    return nullptr;
}

// Writes every live instance of the room; the next one is taken before each write.
bool SetAll(int32_t index, int32_t arrayIndex, const RValue* value, bool* wrote) {
    bool answer = false;
    for (CInstance* instance = Instance_RoomList()->first; instance != nullptr;) {
        CInstance* next = instance->i_depthnext;
        if (instance->IsLive()) {
            answer = Variable_SetValue(instance, index, arrayIndex, value);
            *wrote = true;
        }
        instance = next;
    }
    return answer;
}

// Writes the matching instances of a pending list; its count is read again after each write, as
// a setter may change the list.
bool SetPending(const InstanceChangeList& list, int32_t objectIndex, int32_t index, int32_t arrayIndex,
                const RValue* value, bool* wrote, bool answer) {
    for (int32_t i = 0; i < list.Count(); ++i) {
        CInstance* instance = list.At(i);
        if (!PendingMatch(instance, objectIndex)) continue;
        answer = Variable_SetValue(instance, index, arrayIndex, value);
        *wrote = true;
    }
    return answer;
}

// Writes every live instance of the object and its descendants, then those waiting in the pending
// lists; each list is read again after each write, as a setter may change it.
bool SetObject(int32_t objectIndex, int32_t index, int32_t arrayIndex, const RValue* value, bool* wrote) {
    const CObjectType* object = Object_Get(objectIndex);
    if (object == nullptr) return false;
    bool answer = false;
    for (size_t i = 0; i < object->instancesRecursive.size(); ++i) {
        CInstance* instance = object->instancesRecursive[i];
        if (!instance->IsLive()) continue;
        answer = Variable_SetValue(instance, index, arrayIndex, value);
        *wrote = true;
    }
    answer = SetPending(ObjectChangeList, objectIndex, index, arrayIndex, value, wrote, answer);
    return SetPending(ActivationChangeList, objectIndex, index, arrayIndex, value, wrote, answer);
}

// The write report names a missing object "(null)", as the C library prints a null name.
const char* WriteReportName(int32_t objectIndex) {
    return Object_Exists(objectIndex) ? Object_GetName(objectIndex) : "(null)";
}

}  // namespace

CInstance* Variable_AsInstance(ZVObjectBase* object) {
    if (object == nullptr || object->objectKind != kObjectKindInstance) return nullptr;
    return static_cast<CInstance*>(object);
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
    CInstance* instance = FirstInstanceOf(target);
    if (instance == nullptr) {
        Variable_NoInstance = true;
        return false;
    }
    return Variable_GetValue(instance, index, arrayIndex, result);
}

bool Variable_SetByTarget(int32_t target, int32_t index, int32_t arrayIndex, const RValue* value) {
    if (target < 0 && target != kTargetAll) return false;
    bool wrote = false;
    bool answer = false;
    if (target == kTargetAll) {
        answer = SetAll(index, arrayIndex, value, &wrote);
    } else if (target >= kTargetInstanceIdBase) {
        if (CInstance* instance = InstanceOfId(target)) {
            answer = Variable_SetValue(instance, index, arrayIndex, value);
            wrote = true;
        }
    } else {
        answer = SetObject(target, index, arrayIndex, value, &wrote);
    }
    if (wrote) return answer;
    Variable_NoInstance = true;  // reported here: the caller adds nothing
    if (IsObjectTarget(target)) {
        ScriptError("Unable to find any instance for object index '%d' name '%s'", target, WriteReportName(target));
    } else {
        ScriptError("Unable to find any instance for object index '%d'", target);
    }
    return false;
}

const char* Variable_TargetName(int32_t target) {
    if (target == kTargetAll) {
        const CInstance* instance = FirstLiveInRoom();
        if (instance == nullptr) {
            Variable_NoInstance = true;
            return "<unknown_object>";
        }
        return Object_GetName(instance->i_objindex);
    }
    if (IsObjectTarget(target)) return Variable_ObjectName(target);
    if (target >= kTargetInstanceIdBase)
        if (const CInstance* instance = InstanceOfId(target)) return Object_GetName(instance->i_objindex);
    return "<unknown_object>";
}

const char* Variable_ObjectName(int32_t objectIndex) { return Object_GetName(objectIndex); }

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
