#include "Files/Javascript/JSObject.h"

#include <vector>

#include "Files/Runner/GameHeader.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/VariableList.h"

namespace {

constexpr const char* kCallCppProperty = "[[Call_Cpp]]";
constexpr const char* kCallScriptProperty = "[[Call_Script]]";
constexpr const char* kPrototypeProperty = "[[Prototype]]";
constexpr const char* kClassProperty = "[[Class]]";
// The built-in variable a shared variable native serves.
constexpr const char* kVariableProperty = "[[Variable]]";

constexpr int32_t kGetterSlot = 0;
constexpr int32_t kSetterSlot = 1;
// Accessor properties of built-in variables are enumerable only: scripts neither delete nor
// redefine them.
constexpr uint32_t kBuiltinAccessorAttributes = kRValueEnumerable;
constexpr uint32_t kNewPropertyAttributes = kRValueEnumerable | kRValueConfigurable | kRValueWritable;
// A prototype chain longer than this is taken for a cycle and not followed further.
constexpr int32_t kMaxPrototypeDepth = 10000;

ZVObjectBase* s_callee = nullptr;

void SetUndefined(RValue* value) {
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNDEFINED;
}

RValue* OwnProperty(const ZVObjectBase* object, const char* name) {
    if (object->namedVars == nullptr) return nullptr;
    VariableNode* node = object->namedVars->FindByName(name);
    return node != nullptr ? &node->value : nullptr;
}

ZVObjectBase* PrototypeOf(const ZVObjectBase* object) {
    const RValue* prototype = OwnProperty(object, kPrototypeProperty);
    return prototype != nullptr && prototype->Kind() == VALUE_OBJECT ? prototype->obj : nullptr;
}

// The property of name on the object or its nearest prototype that has it; holder receives that
// object.
RValue* FindProperty(ZVObjectBase* object, const char* name, ZVObjectBase** holder) {
    if (name == nullptr) return nullptr;
    ZVObjectBase* at = object;
    for (int32_t depth = 0; at != nullptr && depth < kMaxPrototypeDepth; ++depth) {
        if (RValue* value = OwnProperty(at, name)) {
            *holder = at;
            return value;
        }
        at = PrototypeOf(at);
        if (at == object) return nullptr;
    }
    return nullptr;
}

void* PointerProperty(const ZVObjectBase* object, const char* name) {
    const RValue* value = OwnProperty(object, name);
    return value != nullptr && value->Kind() == VALUE_PTR ? value->ptr : nullptr;
}

JSNativeFunction NativeOf(const ZVObjectBase* function) {
    return reinterpret_cast<JSNativeFunction>(PointerProperty(function, kCallCppProperty));
}

CInstance* AsInstance(ZVObjectBase* object) {
    return object != nullptr && object->objectKind == kObjectKindInstance ? static_cast<CInstance*>(object) : nullptr;
}

// A function object's named properties are where its native lives, so it has a list even when
// made outside object mode.
void DefineNative(ZVObjectBase* function, JSNativeFunction native) {
    if (function->namedVars == nullptr) function->namedVars = new CVariableList();
    function->AddPtr(kCallCppProperty, reinterpret_cast<void*>(native), 0);
    function->AddString(kClassProperty, "Function", 0);
}

RValue FunctionSlot(ZVObjectBase* function) {
    RValue slot;
    slot.obj = function;
    slot.flags = 0;
    slot.kind = function != nullptr ? VALUE_ACCESSOR : VALUE_UNDEFINED;
    return slot;
}

ZVObjectBase* SlotFunction(const RValue& slot) {
    const uint32_t kind = slot.Kind();
    return kind == VALUE_ACCESSOR || kind == VALUE_OBJECT ? slot.obj : nullptr;
}

// --- The shared natives of the built-in variables --------------------------------------------------

int32_t CalleeVariable() {
    const RValue* index = s_callee != nullptr ? OwnProperty(s_callee, kVariableProperty) : nullptr;
    return index != nullptr && index->Kind() == VALUE_REAL ? static_cast<int32_t>(index->real) : -1;
}

void BuiltinGetterNative(RValue* result, CInstance*, CInstance*, int32_t, RValue*, ZVObjectBase* thisObject) {
    CInstance* instance = AsInstance(thisObject);
    if (instance == nullptr || !Variable_BuiltIn_Read(CalleeVariable(), instance, kBuiltinNoArrayIndex, result))
        RValue_SetUndefined(result);
}

void BuiltinSetterNative(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args, ZVObjectBase* thisObject) {
    RValue_SetUndefined(result);
    CInstance* instance = AsInstance(thisObject);
    if (instance == nullptr || argc < 1) return;
    Variable_BuiltIn_Write(CalleeVariable(), instance, kBuiltinNoArrayIndex, &args[0]);
}

// One getter and one setter function object per variable index, shared by every instance: they
// read the index from themselves and the instance from "this", so an instance's accessors cost one
// small pair per variable. They stay out of GCObjectTable and live until JS_FreeBuiltinAccessors.
struct BuiltinAccessors {
    std::vector<ZVObjectBase*> getters;
    std::vector<ZVObjectBase*> setters;
    // The variables that get accessors, for the table as it was when rows were taken, and for each
    // a node keyed by its name (text and CRC-32 made once): an instance's property is a copy of it,
    // so defining 86 properties costs no hashing and no string of its own.
    std::vector<int32_t> rows;
    std::vector<const VariableNode*> names;
    CVariableList* nameNodes = nullptr;  // owns the nodes of names
    int32_t rowsForCount = -1;
    int32_t rowsForFirstGlobal = -1;
};
BuiltinAccessors s_builtin;

ZVObjectBase* VariableFunction(std::vector<ZVObjectBase*>& functions, int32_t index, JSNativeFunction native) {
    if (static_cast<size_t>(index) >= functions.size()) functions.resize(static_cast<size_t>(index) + 1, nullptr);
    ZVObjectBase*& function = functions[static_cast<size_t>(index)];
    if (function == nullptr) {
        function = new ZVObjectBase(0, VALUE_UNSET);
        DefineNative(function, native);
        function->AddInt(kVariableProperty, index, 0);
    }
    return function;
}

const std::vector<int32_t>& AccessorRows() {
    const int32_t count = Variable_BuiltIn_Count();
    if (s_builtin.rowsForCount == count && s_builtin.rowsForFirstGlobal == Variable_BuiltIn_FirstGlobal)
        return s_builtin.rows;
    s_builtin.rows.clear();
    s_builtin.names.clear();
    if (s_builtin.nameNodes == nullptr) s_builtin.nameNodes = new CVariableList();
    s_builtin.nameNodes->Clear();
    for (int32_t i = 0; i < count; ++i) {
        const char* name = Variable_BuiltIn_GetName(i);
        if (JS_IsGlobalBuiltinName(name)) continue;
        VariableNode* node = VariableNode_NewByName(name);
        if (node == nullptr) continue;
        s_builtin.nameNodes->Insert(node);
        s_builtin.rows.push_back(i);
        s_builtin.names.push_back(node);
    }
    s_builtin.rowsForCount = count;
    s_builtin.rowsForFirstGlobal = Variable_BuiltIn_FirstGlobal;
    return s_builtin.rows;
}

template <class Visit>
void ForEachAccessorNode(ZVObjectBase* object, Visit&& visit) {
    if (object->namedVars == nullptr) return;
    object->namedVars->ForEach([&](VariableNode* node) {
        if (JSAccessorPair* pair = JS_AccessorOf(&node->value)) visit(node, pair);
    });
}

}  // namespace

// --- JSAccessorPair --------------------------------------------------------------------------------

JSAccessorPair::JSAccessorPair(ZVObjectBase* getter, ZVObjectBase* setter, ZVObjectBase* ownerObject)
    : ZVObjectBase(2, VALUE_UNSET), owner(ownerObject) {
    // A pair is an internal record: nothing defines properties on it.
    delete namedVars;
    namedVars = nullptr;
    m_slots[kGetterSlot] = FunctionSlot(getter);
    m_slots[kSetterSlot] = FunctionSlot(setter);
    slots = m_slots;
    objectKind = kObjectKindAccessor;
}

JSAccessorPair::~JSAccessorPair() {
    // The slots are part of this record: the base must neither release nor free them.
    slots = nullptr;
    slotCount = 0;
    slotCapacity = 0;
}

ZVObjectBase* JSAccessorPair::Getter() const { return SlotFunction(m_slots[kGetterSlot]); }
ZVObjectBase* JSAccessorPair::Setter() const { return SlotFunction(m_slots[kSetterSlot]); }

// --- Functions and accessors -----------------------------------------------------------------------

ZVObjectBase* JS_NewNativeFunction(JSNativeFunction native) {
    ZVObjectBase* function = ZVObjectBase::Alloc(0, VALUE_UNSET, false);
    DefineNative(function, native);
    return function;
}

ZVObjectBase* JS_MakeAccessor(ZVObjectBase* getter, ZVObjectBase* setter, ZVObjectBase* owner) {
    auto* pair = new JSAccessorPair(getter, setter, owner);
    if (owner == nullptr) pair->gcIndex = GCObjectTable::Add(pair);
    return pair;
}

JSAccessorPair* JS_AccessorOf(const RValue* value) {
    if (value == nullptr) return nullptr;
    const uint32_t kind = value->Kind();
    if ((kind != VALUE_OBJECT && kind != VALUE_ACCESSOR) || value->obj == nullptr) return nullptr;
    return value->obj->objectKind == kObjectKindAccessor ? static_cast<JSAccessorPair*>(value->obj) : nullptr;
}

ZVObjectBase* JS_CurrentCallee() { return s_callee; }

void JS_CallFunction(ZVObjectBase* function, ZVObjectBase* thisObject, RValue* result, int32_t argc, RValue* args) {
    RValue_SetUndefined(result);
    if (function == nullptr) return;
    // Script functions are called by the interpreter's part of the runtime; natives are called here.
    JSNativeFunction native = NativeOf(function);
    if (native == nullptr) return;
    CInstance* self = AsInstance(thisObject);
    ZVObjectBase* outer = s_callee;
    s_callee = function;
    native(result, self, self, argc, args, thisObject);
    s_callee = outer;
}

void JS_CallGetter(ZVObjectBase* object, RValue* result, const RValue* accessor) {
    JSAccessorPair* pair = JS_AccessorOf(accessor);
    if (pair == nullptr || pair->Getter() == nullptr) {
        RValue_SetUndefined(result);
        return;
    }
    JS_CallFunction(pair->Getter(), object, result, 0, nullptr);
}

void JS_CallSetter(ZVObjectBase* object, const RValue* value, const RValue* accessor) {
    JSAccessorPair* pair = JS_AccessorOf(accessor);
    if (pair == nullptr || pair->Setter() == nullptr) return;
    // The callee gets an argument of its own: the caller's value stays as it was.
    RValue argument = RValue_Retained(value);
    RValue ignored;
    SetUndefined(&ignored);
    JS_CallFunction(pair->Setter(), object, &ignored, 1, &argument);
    RValue_Release(&ignored);
    RValue_Release(&argument);
}

bool JS_IsCallable(const RValue* value) {
    if (value == nullptr || value->Kind() != VALUE_OBJECT || value->obj == nullptr) return false;
    return PointerProperty(value->obj, kCallCppProperty) != nullptr ||
           PointerProperty(value->obj, kCallScriptProperty) != nullptr;
}

// --- [[Get]] and [[Put]] ---------------------------------------------------------------------------

void JS_GetProperty(ZVObjectBase* object, RValue* result, const char* name) {
    if (object == nullptr) return;
    ZVObjectBase* holder = nullptr;
    if (const RValue* found = FindProperty(object, name, &holder)) RValue_Copy(result, found);
}

void JS_Get(ZVObjectBase* object, RValue* result, const char* name) {
    ZVObjectBase* holder = nullptr;
    const RValue* found = object != nullptr ? FindProperty(object, name, &holder) : nullptr;
    if (found == nullptr) {
        RValue_SetUndefined(result);
        return;
    }
    if (JS_AccessorOf(found) != nullptr) {
        // The pair may be replaced while its getter runs; the call holds the pair itself.
        const RValue accessor = *found;
        JS_CallGetter(holder, result, &accessor);
        return;
    }
    RValue_Copy(result, found);
}

void JS_Put(ZVObjectBase* object, const RValue* value, const char* name, int32_t /*throwFlag*/) {
    if (object == nullptr || value == nullptr || name == nullptr) return;
    ZVObjectBase* holder = nullptr;
    if (RValue* found = FindProperty(object, name, &holder)) {
        if (JS_AccessorOf(found) != nullptr) {
            const RValue accessor = *found;
            JS_CallSetter(holder, value, &accessor);
            return;
        }
        if (holder == object) {
            const uint32_t attributes = found->flags;
            RValue_Copy(found, value);
            found->flags = attributes;
            return;
        }
    }
    object->AddRValue(name, value, kNewPropertyAttributes);
}

// --- Built-in variable accessors of instances ------------------------------------------------------

bool JS_IsGlobalBuiltinName(const char* name) {
    const int32_t index = name != nullptr ? Variable_BuiltIn_Find(name) : -1;
    return index >= Variable_BuiltIn_FirstGlobal;
}

// Each property is what AddObject(name, pair, 1) makes on a new instance (extensible, without
// properties): a node keyed by the name holding the pair. It is built from the prepared name node
// instead, and always as a named property, even when a user variable shares the name.
void JS_AddBuiltinAccessors(CInstance* instance) {
    if (instance == nullptr || !g_GameHeader.objectMode) return;
    if (instance->namedVars == nullptr) instance->namedVars = new CVariableList();
    const std::vector<int32_t>& rows = AccessorRows();
    for (size_t r = 0; r < rows.size(); ++r) {
        const BuiltinVariable* variable = Variable_BuiltIn_Get(rows[r]);
        if (variable == nullptr) continue;
        VariableNode* node = VariableNode_NewCopy(s_builtin.names[r]);
        if (node == nullptr) continue;
        ZVObjectBase* getter = VariableFunction(s_builtin.getters, rows[r], BuiltinGetterNative);
        ZVObjectBase* setter =
            variable->setter != nullptr ? VariableFunction(s_builtin.setters, rows[r], BuiltinSetterNative) : nullptr;
        node->value.obj = JS_MakeAccessor(getter, setter, instance);
        node->value.flags = kBuiltinAccessorAttributes;
        node->value.kind = VALUE_OBJECT;
        instance->namedVars->Insert(node);
    }
}

void JS_DropOwnedAccessors(ZVObjectBase* object) {
    if (object == nullptr) return;
    ForEachAccessorNode(object, [object](VariableNode* node, JSAccessorPair* pair) {
        if (pair->owner != object) return;
        SetUndefined(&node->value);
        delete pair;
    });
}

void JS_AdoptAccessors(ZVObjectBase* object) {
    if (object == nullptr) return;
    ForEachAccessorNode(object, [object](VariableNode* node, JSAccessorPair* pair) {
        if (pair->owner == nullptr || pair->owner == object) return;
        node->value.obj = JS_MakeAccessor(pair->Getter(), pair->Setter(), object);
    });
}

void JS_FreeBuiltinAccessors() {
    for (ZVObjectBase* function : s_builtin.getters) delete function;
    for (ZVObjectBase* function : s_builtin.setters) delete function;
    s_builtin.getters.clear();
    s_builtin.setters.clear();
    s_builtin.rows.clear();
    s_builtin.names.clear();
    delete s_builtin.nameNodes;
    s_builtin.nameNodes = nullptr;
    s_builtin.rowsForCount = -1;
    s_builtin.rowsForFirstGlobal = -1;
}
