#include "Files/Variable/VariableAccess.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Javascript/JSBuiltins.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Object/Object.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/VariableList.h"

bool Variable_NoInstance = false;
ZVObjectBase* Variable_ScopeHead = nullptr;

namespace {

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

bool IsSet(const RValue* value) { return value != nullptr && value->Kind() != VALUE_UNSET; }


// The named property of name on one object of the scope chain when it holds a value, or null.
VariableNode* ScopeNode(const ZVObjectBase* object, const char* name) {
    if (object->namedVars == nullptr || name == nullptr) return nullptr;
    VariableNode* node = object->namedVars->FindByName(name);
    return node != nullptr && IsSet(&node->value) ? node : nullptr;
}

// Where a scope-chain walk found its variable: the object and the value in it.
struct ScopeFind {
    ZVObjectBase* object = nullptr;
    RValue* variable = nullptr;
    VariableNode* node = nullptr;  // set when the variable is a named property
};

// The first object of the chain from Variable_ScopeHead whose slot holds a value or whose named
// property of the index's name does (each object's slot first).
ScopeFind FindInScopeChain(int32_t index) {
    ScopeFind found;
    const char* name = nullptr;
    for (ZVObjectBase* scope = Variable_ScopeHead; scope != nullptr; scope = scope->outerScope) {
        if (RValue* variable = scope->PeekSlot(index - kVariableUserBase); IsSet(variable)) {
            found.object = scope;
            found.variable = variable;
            return found;
        }
        if (scope->namedVars == nullptr) continue;
        if (name == nullptr) name = Code_Variable_GetName(nullptr, kVariableKindScope, index);
        if (VariableNode* node = ScopeNode(scope, name)) {
            found.object = scope;
            found.variable = &node->value;
            found.node = node;
            return found;
        }
    }
    return found;
}

// A plain script object's slots 0 and 1 hold a function's prototype and an element store: the
// package variables numbered there live in its named properties, where a member access finds them
// too (ZVObjectBase::AnswersForSlot). True for such an index on such an object.
bool InNamedProperty(const ZVObjectBase* object, int32_t index) {
    return index >= kVariableUserBase && index < kVariableUserBase + 2 && object->slots == nullptr &&
           object->slotCount > 0 && object->namedVars != nullptr &&
           !object->AnswersForSlot(index - kVariableUserBase);
}

const char* InstanceName(int32_t index) { return Code_Variable_GetName(nullptr, kVariableKindSelf, index); }

[[gnu::cold]] bool GetNamed(ZVObjectBase* object, int32_t index, int32_t arrayIndex, RValue* result) {
    VariableNode* node = object->namedVars->FindByName(InstanceName(index));
    if (node == nullptr) return true;  // nothing read: the result stays as it was
    return Variable_ReadProperty(object, &node->value, arrayIndex, result);
}

[[gnu::cold]] bool SetNamed(ZVObjectBase* object, int32_t index, int32_t arrayIndex, const RValue* value) {
    CVariableList* list = object->namedVars;
    VariableNode* node = list->FindByName(InstanceName(index));
    if (node == nullptr) {
        node = VariableNode_NewByName(InstanceName(index));
        if (node == nullptr) return false;
        RValue_InitUnset(&node->value);
        list->Insert(node);
    }
    Variable_WriteProperty(object, &node->value, value, arrayIndex);
    return true;
}

}  // namespace

void Variable_Assign(RValue* variable, const RValue* value, int32_t arrayIndex) {
    const uint32_t flags = Variable_FlagsAfterStore(variable);
    RValue_SetIndexed(variable, value, arrayIndex);
    variable->flags = flags;
}

// The pair is called from a copy: the variable that holds it may change while the call runs, and
// the pair stays reachable through the object meanwhile.
bool Variable_ReadProperty(ZVObjectBase* object, RValue* variable, int32_t arrayIndex, RValue* result) {
    if (!JS_HoldsAccessorPair(variable)) [[likely]]
        return RValue_GetIndexed(result, variable, arrayIndex);
    const RValue pair = *variable;
    if (arrayIndex == kArrayNoIndex) {
        JS_CallGetter(object, result, &pair);
        return true;
    }
    RValue whole = RValue_MakeUnset();
    JS_CallGetter(object, &whole, &pair);
    const bool answer = RValue_GetIndexed(result, &whole, arrayIndex);
    RValue_Release(&whole);
    return answer;
}

void Variable_WriteProperty(ZVObjectBase* object, RValue* variable, const RValue* value, int32_t arrayIndex) {
    if (!JS_HoldsAccessorPair(variable)) [[likely]] {
        Variable_Assign(variable, value, arrayIndex);
        return;
    }
    const RValue pair = *variable;
    if (arrayIndex == kArrayNoIndex) {
        JS_CallSetter(object, value, &pair);
        return;
    }
    RValue whole = RValue_MakeUnset();
    JS_CallGetter(object, &whole, &pair);
    if (whole.Kind() == VALUE_UNDEFINED) RValue_InitUnset(&whole);
    RValue_SetIndexed(&whole, value, arrayIndex);
    JS_CallSetter(object, &whole, &pair);
    RValue_Release(&whole);
}

CInstance* Variable_AsInstance(ZVObjectBase* object) {
    if (object == nullptr || object->objectKind != kObjectKindInstance) return nullptr;
    return static_cast<CInstance*>(object);
}

bool Variable_InstanceValueTarget(const RValue* value, int32_t* target) {
    if (value->Kind() != VALUE_OBJECT) return false;
    if (value->obj == nullptr) {
        *target = kTargetNoone;
        return true;
    }
    const CInstance* instance = Variable_AsInstance(value->obj);
    if (instance == nullptr) return false;
    *target = instance->i_id;
    return true;
}

bool Variable_GetValue(ZVObjectBase* object, int32_t index, int32_t arrayIndex, RValue* result) {
    if (IsBuiltinIndex(index)) return Variable_BuiltIn_Read(index, Variable_AsInstance(object), arrayIndex, result);
    if (object != nullptr) {
        if (CVariableList* list = object->SlotlessList()) [[unlikely]]
            return list->GetById(index, arrayIndex, result);
        if (InNamedProperty(object, index)) [[unlikely]]
            return GetNamed(object, index, arrayIndex, result);
    }
    RValue* variable = Variable_UserRef(object, index);
    if (variable == nullptr) return false;
    return Variable_ReadProperty(object, variable, arrayIndex, result);
}

bool Variable_SetValue(ZVObjectBase* object, int32_t index, int32_t arrayIndex, const RValue* value) {
    if (IsBuiltinIndex(index)) {
        // Setters read the value; none changes it.
        return Variable_BuiltIn_Write(index, Variable_AsInstance(object), arrayIndex, const_cast<RValue*>(value));
    }
    if (object != nullptr) {
        if (CVariableList* list = object->SlotlessList()) [[unlikely]] {
            if (index < kVariableUserBase) return false;
            list->SetById(index, arrayIndex, value);
            return true;
        }
        if (InNamedProperty(object, index)) [[unlikely]]
            return SetNamed(object, index, arrayIndex, value);
    }
    RValue* variable = Variable_UserRef(object, index);
    if (variable == nullptr) return false;
    Variable_WriteProperty(object, variable, value, arrayIndex);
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

RValue* Variable_GlobalNamed(const char* name) {
    if (!g_GameHeader.objectMode || g_GlobalObject == nullptr) return nullptr;
    VariableNode* node = ScopeNode(g_GlobalObject, name);
    return node != nullptr ? &node->value : nullptr;
}

bool Variable_BuiltinFunctionObject(const char* name, RValue* result) {
    int32_t function = -1;
    const char* entryName = nullptr;
    TRoutine handler = nullptr;
    int32_t argc = 0;
    if (!Code_FindFunction(name, function)) return false;
    // A call by the name runs the interpreter's script_execute; its value is the built-in's.
    if (function == kFunctionScriptExecute) function = Code_FindBuiltin(name);
    if (!Code_GetFunctionEntry(function, entryName, handler, argc) || handler == nullptr) return false;
    JS_NewBuiltinCallable(result, handler, Code_GetArgCounts(function));
    return true;
}

bool Variable_GetGlobal(int32_t index, int32_t arrayIndex, RValue* result) {
    const bool answer = Variable_GetValue(g_GlobalObject, index, arrayIndex, result);
    if (result->Kind() != VALUE_UNSET || !g_GameHeader.objectMode) [[likely]]
        return answer;
    const char* name = Code_Variable_GetName(nullptr, kVariableKindGlobal, index);
    if (RValue* named = Variable_GlobalNamed(name)) {
        ArrayBoundsError.pending = false;
        return Variable_ReadProperty(g_GlobalObject, named, arrayIndex, result);
    }
    if (Variable_BuiltinFunctionObject(name, result)) {
        ArrayBoundsError.pending = false;
        return true;
    }
    return answer;
}

bool Variable_SetGlobal(int32_t index, int32_t arrayIndex, const RValue* value) {
    if (IsBuiltinIndex(index)) return Variable_SetValue(g_GlobalObject, index, arrayIndex, value);
    if (g_GlobalObject != nullptr && index >= kVariableUserBase)
        if (CVariableList* list = g_GlobalObject->SlotlessList()) [[unlikely]] {
            list->SetById(index, arrayIndex, value);
            return true;
        }
    RValue* variable = Variable_UserRef(g_GlobalObject, index);
    if (variable == nullptr) return false;
    Variable_WriteProperty(g_GlobalObject, variable, value, arrayIndex);
    return true;
}

bool Variable_GetInScopeChain(int32_t index, int32_t arrayIndex, RValue* result) {
    RValue_Release(result);
    RValue_InitUnset(result);
    const ScopeFind found = FindInScopeChain(index);
    // In every mode a name found nowhere that is a built-in function reads as its callable object.
    if (found.variable == nullptr)
        return Variable_BuiltinFunctionObject(Code_Variable_GetName(nullptr, kVariableKindScope, index), result);
    return Variable_ReadProperty(found.object, found.variable, arrayIndex, result);
}

bool Variable_SetInScopeChain(int32_t index, int32_t arrayIndex, const RValue* value) {
    ScopeFind found = FindInScopeChain(index);
    if (found.variable == nullptr) {
        ZVObjectBase* head = Variable_ScopeHead;
        if (head == nullptr || index < kVariableUserBase) return false;
        if (CVariableList* list = head->SlotlessList()) {
            list->SetById(index, arrayIndex, value);
            return true;
        }
        found.object = head;
        found.variable = Variable_UserRef(head, index);
        if (found.variable == nullptr) return false;
    }
    Variable_WriteProperty(found.object, found.variable, value, arrayIndex);
    return true;
}

bool Variable_DeleteInScopeChain(int32_t index, int32_t arrayIndex) {
    const ScopeFind found = FindInScopeChain(index);
    if (found.variable == nullptr) return true;
    if ((found.variable->flags & kRValueConfigurable) == 0) return false;
    if (found.node != nullptr) {
        found.object->namedVars->Remove(found.node);
        return true;
    }
    RValue unset;
    RValue_InitUnset(&unset);
    RValue_SetIndexed(found.variable, &unset, arrayIndex);
    return true;
}
