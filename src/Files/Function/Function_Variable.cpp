// Variables by name on the global object, on instances and on script objects, explicit events
// and alarms. An instance is named by its id (get, set, names) or by any instance target (exists);
// a script object passed as an object value is searched directly.
#include "Files/Function/Function_Variable.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"

namespace {

constexpr int32_t kObjectKindPlain = 0;
constexpr int32_t kAlarmMissing = -1;

void SetBool(RValue* result, bool value) {
    RValue_Release(result);
    *result = RValue_MakeBool(value);
}

bool IsSet(const RValue* value) { return value != nullptr && value->Kind() != VALUE_UNSET; }

// The variable of a slot as the object holds it, without making one: null when it has none. An
// object without slots holds its variables in its named-variable list, by index.
RValue* PeekVariable(ZVObjectBase* object, int32_t slot) {
    if (object == nullptr || slot < 0) return nullptr;
    if (CVariableList* list = object->SlotlessList()) {
        VariableNode* node = list->FindById(slot + kVariableUserBase);
        return node != nullptr ? &node->value : nullptr;
    }
    // Names made at run time included; never a plain object's slot 0 or 1 (the runtime's).
    return object->AnswersForSlot(slot) ? object->PeekSlot(slot) : nullptr;
}

// The variable index of a user name (slot + 100000), or -1: the global or instance table of the
// new bytecode layout, the one user list of the old. Built-in names are the caller's to rule out.
int32_t UserVariableIndex(bool onGlobalObject, const char* name, bool addWhenNew) {
    if (!g_GameHeader.newBytecode) return addWhenNew ? Code_Variable_FindOrAdd(name) : Code_Variable_FindUser(name);
    const int32_t slot = addWhenNew ? Code_Variable_GetSlot(onGlobalObject, name) : Code_Variable_Find(onGlobalObject, name);
    return slot < 0 ? -1 : slot + kVariableUserBase;
}

// Reads user variable index of object into result (an accessor property through its getter);
// false when the object does not hold it.
bool ReadUserVariable(ZVObjectBase* object, int32_t index, RValue* result) {
    RValue* variable = PeekVariable(object, index - kVariableUserBase);
    if (!IsSet(variable)) return false;
    return Variable_ReadProperty(object, variable, kArrayNoIndex, result);
}

// Reads a built-in variable on the global object into result; false when it gives nothing.
bool ReadGlobalBuiltin(int32_t index, RValue* result) {
    RValue value;
    RValue_InitUnset(&value);
    const bool ok = Variable_GetValue(g_GlobalObject, index, kArrayNoIndex, &value) && IsSet(&value);
    if (ok) {
        RValue_Release(result);
        *result = value;
    } else {
        RValue_Release(&value);
    }
    return ok;
}

bool IsGlobalBuiltin(int32_t index) { return index >= Variable_BuiltIn_FirstGlobal; }

// A script object passed as an object value, or null.
ZVObjectBase* ScriptObjectValue(const RValue& arg) {
    if (arg.Kind() != VALUE_OBJECT || arg.obj == nullptr) return nullptr;
    return arg.obj->objectKind == kObjectKindPlain ? arg.obj : nullptr;
}

// What an id argument names: a script object value, or the live instance of an id (or of an
// instance value) found in the id table. Negative ids, object indices and ids of destroyed or
// unknown instances name nothing.
ZVObjectBase* ObjectOfId(RValue* args, int32_t index) {
    if (ZVObjectBase* object = ScriptObjectValue(args[index])) return object;
    CInstance* instance = Instance_FindById(Function_TargetArg(args, index));
    return instance != nullptr && !instance->i_marked ? instance : nullptr;
}

// The named property of a name on an object (object mode), or null. Every lookup by name finds it
// before the name's slot, so a variable a script sets by name goes there too: one home.
VariableNode* NamedHome(const ZVObjectBase* object, const char* name) {
    return object->namedVars != nullptr ? object->namedVars->FindByName(name) : nullptr;
}

// Reads a variable of an object by name into result: a built-in through its getter, else the
// named property of the name or its slot. False when the object does not hold it.
bool ReadNamedVariable(ZVObjectBase* object, const char* name, RValue* result) {
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) {
        RValue value = RValue_MakeUnset();
        const bool ok = Variable_GetValue(object, builtin, kArrayNoIndex, &value) && IsSet(&value);
        RValue_Release(result);
        *result = value;
        return ok;
    }
    // A named property of the name is its home when the object has one (a keyed store made it
    // before the name had a slot); else the name's slot.
    if (VariableNode* node = NamedHome(object, name)) {
        if (!IsSet(&node->value)) return false;
        return Variable_ReadProperty(object, &node->value, kArrayNoIndex, result);
    }
    const int32_t index = UserVariableIndex(false, name, false);
    return index >= 0 && ReadUserVariable(object, index, result);
}

// The name of a named-variable entry: the text of a name key, the variable name of an index key;
// null for keys of other kinds.
const char* NodeName(const VariableNode* node) {
    if (node->key.Kind() == VALUE_INT32) return Code_Variable_GetName(nullptr, kVariableKindSelf, node->key.v32);
    return RValue_GetStringText(&node->key);
}

// A global variable by name, read into result: (object mode) the global object's named property of
// the name, else its slot; an accessor property through its getter. False when neither holds a
// value.
bool ReadGlobalByName(const char* name, RValue* result) {
    if (RValue* named = Variable_GlobalNamed(name))
        return Variable_ReadProperty(g_GlobalObject, named, kArrayNoIndex, result);
    const int32_t index = UserVariableIndex(true, name, false);
    return index >= 0 && ReadUserVariable(g_GlobalObject, index, result);
}

// Writes a user variable of an object by name, as variable_instance_set and variable_global_set
// do: into the named property of the name when the object holds one, else into the name's slot
// (the name made when new). The variable keeps its attribute flags, and an accessor property's
// setter takes the value (Variable_WriteProperty).
void WriteByName(ZVObjectBase* object, bool onGlobalObject, const char* name, const RValue* value) {
    if (VariableNode* node = NamedHome(object, name)) {
        Variable_WriteProperty(object, &node->value, value, kArrayNoIndex);
        return;
    }
    const int32_t index = UserVariableIndex(onGlobalObject, name, true);
    if (index < 0) return;
    if (onGlobalObject) Variable_SetGlobal(index, kArrayNoIndex, value);
    else Variable_SetValue(object, index, kArrayNoIndex, value);
}

// The slots of an object's variables that hold values, in slot order.
std::vector<int32_t> SetSlots(ZVObjectBase* object) {
    std::vector<int32_t> slots;
    if (object->slots != nullptr) {
        for (int32_t s = 0; s < object->slotCount; ++s)
            if (IsSet(&object->slots[s])) slots.push_back(s);
    } else if (object->varMap != nullptr) {
        for (int32_t i = 0; i < object->varMap->capacity; ++i) {
            const CHashMapEntry& entry = object->varMap->entries[i];
            // A plain object's slots 0 and 1 are the runtime's (a prototype, an element store).
            if (entry.hash != 0 && IsSet(entry.value) && object->AnswersForSlot(entry.key)) slots.push_back(entry.key);
        }
        std::sort(slots.begin(), slots.end());
    }
    return slots;
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// Events run at once, nested in the running event, on the self instance. Code running for a
// script object (not an instance) has no events to run.

namespace {
// Callers hand built-ins instances or nothing as self and other; the test stays as a guard.
CInstance* AsInstance(CInstance* object) { return Variable_AsInstance(object); }
}  // namespace

void F_EventInherited(RValue*, CInstance* self, CInstance* other, int32_t, RValue*) {
    // A time-line moment has no object, so nothing to inherit from.
    if (CurrentEvent.type < 0 || CurrentEvent.type >= kEventTypeCount) return;
    const CObjectType* supplier = Object_Get(CurrentEvent.object);
    if (supplier == nullptr || Object_Get(supplier->parentIndex) == nullptr) return;
    Event_PerformObject(AsInstance(self), AsInstance(other), supplier->parentIndex, CurrentEvent.type,
                        CurrentEvent.number);
}

void F_EventPerform(RValue*, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const int32_t type = ZVGetInt32(args, 0);
    const int32_t number = ZVGetInt32(args, 1);
    Event_Perform(AsInstance(self), AsInstance(other), type, number);
}

void F_EventUser(RValue*, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const int64_t number = int64_t{kOtherUser0} + ZVGetInt32(args, 0);
    if (number > INT32_MAX) return;  // no such event
    Event_Perform(AsInstance(self), AsInstance(other), kEventOther, static_cast<int32_t>(number));
}

void F_EventPerformObject(RValue*, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (argc < 3) return;
    const int32_t object = ZVGetInt32(args, 0);
    const int32_t type = ZVGetInt32(args, 1);
    const int32_t number = ZVGetInt32(args, 2);
    Event_PerformObject(AsInstance(self), AsInstance(other), object, type, number);
}

// -------------------------------------------------------------------------------------------------
// Alarms are counters of the self instance: without one every alarm reads as missing and a set
// changes nothing.

// The instance ignores alarm numbers outside 0..11 on both sides.
void F_AlarmSet(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const int32_t alarm = ZVGetInt32(args, 0);
    const int32_t value = ZVGetInt32(args, 1);
    if (CInstance* instance = AsInstance(self)) instance->SetAlarm(alarm, value);
}

void F_AlarmGet(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const int32_t alarm = ZVGetInt32(args, 0);
    CInstance* instance = AsInstance(self);
    RValue_SetReal(result, instance != nullptr ? instance->GetAlarm(alarm) : kAlarmMissing);
}

// -------------------------------------------------------------------------------------------------
// Globals.

void F_VariableGlobalExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetBool(result, false);
    if (argc < 1) return;
    const char* name = ZVGetString(args, 0);
    if (name == nullptr) return;
    RValue value;
    RValue_InitUnset(&value);
    const int32_t builtin = Variable_BuiltIn_Find(name);
    bool exists = false;
    if (builtin >= 0) exists = ReadGlobalBuiltin(builtin, &value);
    else exists = ReadGlobalByName(name, &value);
    RValue_Release(&value);
    SetBool(result, exists);
}

void F_VariableGlobalGet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetUndefined(result);
    if (argc < 1) return;
    const char* name = ZVGetString(args, 0);
    if (name == nullptr) return;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    bool found = false;
    if (builtin >= 0) {
        found = IsGlobalBuiltin(builtin) && ReadGlobalBuiltin(builtin, result);
    } else {
        found = ReadGlobalByName(name, result);
        // As a global read of the slot gives it: a built-in function's name, a callable object.
        if (!found && g_GameHeader.objectMode && UserVariableIndex(true, name, false) >= 0)
            found = Variable_BuiltinFunctionObject(name, result);
    }
    if (!found || !IsSet(result)) RValue_SetUndefined(result);
}

void F_VariableGlobalSet(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const char* name = ZVGetString(args, 0);
    if (name == nullptr) return;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) {
        if (IsGlobalBuiltin(builtin)) Variable_SetValue(g_GlobalObject, builtin, kArrayNoIndex, &args[1]);
        return;
    }
    if (g_GlobalObject != nullptr) WriteByName(g_GlobalObject, true, name, &args[1]);
}

// -------------------------------------------------------------------------------------------------
// Instances and script objects.

void F_VariableInstanceExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    SetBool(result, false);
    if (argc < 2) return;
    const char* name = ZVGetString(args, 1);
    if (name == nullptr) return;
    RValue value = RValue_MakeUnset();
    bool exists = false;
    if (ZVObjectBase* object = ScriptObjectValue(args[0])) {
        exists = ReadNamedVariable(object, name, &value);
    } else {
        CInstanceIterator it;
        it.Init(Function_TargetArg(args, 0), AsInstance(self), AsInstance(other));
        for (CInstance* instance; !exists && (instance = it.Current()) != nullptr; it.Next())
            exists = instance->IsLive() && Variable_InstanceExistsByName(instance, name);
    }
    RValue_Release(&value);
    SetBool(result, exists);
}

bool Variable_InstanceExistsByName(CInstance* instance, const char* name) {
    if (instance == nullptr || name == nullptr) return false;
    RValue value = RValue_MakeUnset();
    const bool exists = ReadNamedVariable(instance, name, &value);
    RValue_Release(&value);
    return exists;
}

void F_VariableInstanceGet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetUndefined(result);
    if (argc < 2) return;
    ZVObjectBase* object = ObjectOfId(args, 0);
    const char* name = ZVGetString(args, 1);
    if (object == nullptr || name == nullptr) return;
    if (!ReadNamedVariable(object, name, result)) RValue_SetUndefined(result);
}

void F_VariableInstanceSet(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) return;
    ZVObjectBase* object = ObjectOfId(args, 0);
    const char* name = ZVGetString(args, 1);
    if (object == nullptr || name == nullptr) return;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) {
        Variable_SetValue(object, builtin, kArrayNoIndex, &args[2]);
        return;
    }
    WriteByName(object, false, name, &args[2]);
}

void F_VariableInstanceGetNames(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_Release(result);
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    result->arr = RValueArray_Create(result);
    if (argc < 1 || result->arr == nullptr) return;
    ZVObjectBase* object = ObjectOfId(args, 0);
    if (object == nullptr) return;
    int32_t at = 0;
    std::unordered_set<std::string> listed;
    const auto list = [&](const char* text) {
        if (text == nullptr || !listed.insert(text).second) return;  // each name once
        RValue name;
        RValue_CreateString(&name, text);
        name.flags = 0;
        Array_SetValue(result, &name, at++);
        RValue_Release(&name);
    };
    // The named variables first, in bucket order, then the slots. An object-mode instance's
    // built-in variables (accessors the runner gives it) and the runtime's internal properties are
    // not variables of the game's.
    if (object->namedVars != nullptr) {
        object->namedVars->ForEach([&](const VariableNode* node) {
            const char* text = IsSet(&node->value) ? NodeName(node) : nullptr;
            if (text == nullptr || JS_IsInternalName(text)) return;
            if (JS_AccessorOf(&node->value) != nullptr && Variable_BuiltIn_Find(text) >= 0) return;
            list(text);
        });
    }
    for (int32_t slot : SetSlots(object)) list(Code_Variable_GetName(nullptr, kVariableKindSelf, slot + kVariableUserBase));
}
