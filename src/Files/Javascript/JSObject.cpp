#include "Files/Javascript/JSObject.h"

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Files/Code/CodeChunks.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Services/Profiler.h"
#include "Files/Javascript/JSBuiltins.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Script/Script.h"
#include "Files/Variable/GarbageCollector.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/VariableList.h"

namespace {

constexpr const char* kCallCppProperty = "[[Call_Cpp]]";
constexpr const char* kCallScriptProperty = "[[Call_Script]]";
constexpr const char* kCallBuiltinProperty = "[[Call_Cpp_Builtin]]";
constexpr const char* kConstructProperty = "[[Construct]]";
constexpr const char* kHasInstanceProperty = "[[HasInstance]]";
constexpr const char* kScopeProperty = "[[Scope]]";
constexpr const char* kPrototypeProperty = "[[Prototype]]";
constexpr const char* kClassProperty = "[[Class]]";
// The built-in variable a shared variable native serves.
constexpr const char* kVariableProperty = "[[Variable]]";

constexpr int32_t kGetterSlot = 0;
constexpr int32_t kSetterSlot = 1;
// Accessor properties of built-in variables are enumerable only: scripts neither delete nor
// redefine them.
constexpr uint32_t kBuiltinAccessorAttributes = kRValueEnumerable;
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
    // A built-in variable's routine: called as a getter or setter, never through a call.
    function->AddPtr(kCallBuiltinProperty, reinterpret_cast<void*>(native), 0);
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

// The instance a built-in variable's accessor serves: "this", or the nearest instance among its
// prototypes when a plain object inherits the accessor.
CInstance* ServedInstance(ZVObjectBase* thisObject) {
    ZVObjectBase* at = thisObject;
    for (int32_t depth = 0; at != nullptr && depth < kMaxPrototypeDepth; ++depth) {
        if (CInstance* instance = AsInstance(at)) return instance;
        at = PrototypeOf(at);
    }
    return nullptr;
}

void BuiltinGetterNative(RValue* result, CInstance*, CInstance*, int32_t, RValue*, ZVObjectBase* thisObject) {
    CInstance* instance = ServedInstance(thisObject);
    if (instance == nullptr || !Variable_BuiltIn_Read(CalleeVariable(), instance, kBuiltinNoArrayIndex, result))
        RValue_SetUndefined(result);
}

void BuiltinSetterNative(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args, ZVObjectBase* thisObject) {
    RValue_SetUndefined(result);
    CInstance* instance = ServedInstance(thisObject);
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

// --- Prototypes and plain objects ------------------------------------------------------------------

namespace {

// A prototype held for the collector by a pinned value.
struct HeldPrototype {
    std::string name;
    RValue value{};
};
std::vector<HeldPrototype*> s_prototypes;

ZVObjectBase* MakeBareObject() {
    const int32_t slots = g_VariableCounts.instances > 2 ? g_VariableCounts.instances : 2;
    ZVObjectBase* object = ZVObjectBase::Alloc(slots, VALUE_UNSET, false);
    // Made outside object mode too (tests, the builtin variable functions): the runtime's objects
    // always carry their properties.
    if (object->namedVars == nullptr) object->namedVars = new CVariableList();
    return object;
}

void SetInternalPointer(ZVObjectBase* object, const char* name, void* pointer) {
    object->AddPtr(name, pointer, 0);
}

// The default entries of JS_NewObject on object, linked to prototype (null: none).
void InitObject(ZVObjectBase* object, ZVObjectBase* prototype, const char* className) {
    if (prototype != nullptr) object->AddObject(kJSPrototype, prototype, 0);
    else object->AddNull(kJSPrototype, 0);
    object->AddString(kJSClass, className, 0);
    object->AddReal(kJSExtensible, 1.0, 0);
    SetInternalPointer(object, kJSGetOwnPropertyHook, reinterpret_cast<void*>(&JS_DefaultGetOwnProperty));
    SetInternalPointer(object, kJSDeleteHook, reinterpret_cast<void*>(&JS_DefaultDelete));
    SetInternalPointer(object, kJSDefineOwnPropertyHook, reinterpret_cast<void*>(&JS_DefaultDefineOwnProperty));
}

ZVObjectBase* HeldPrototypeNamed(const char* name, ZVObjectBase* parent, const char* className) {
    for (HeldPrototype* held : s_prototypes)
        if (held->name == name) return held->value.obj;
    ZVObjectBase* object = MakeBareObject();
    InitObject(object, parent, className);
    auto* held = new HeldPrototype{name, {}};
    held->value.obj = object;
    held->value.kind = VALUE_OBJECT;
    GC_PinValue(&held->value);
    s_prototypes.push_back(held);
    return object;
}

// Index names of elements: a non-empty run of decimal digits below 2^32 - 1 (leading zeros allowed).
bool ElementIndex(const char* name, uint32_t& index) {
    if (name == nullptr || *name == '\0') return false;
    uint64_t n = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + static_cast<uint64_t>(*p - '0');
        if (n >= 0xFFFFFFFFull) return false;
    }
    index = static_cast<uint32_t>(n);
    return true;
}

bool IsDigitName(const char* name) {
    if (*name == '\0') return false;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

bool HasElementStore(const ZVObjectBase* object) {
    const char* className = JS_ClassOf(object);
    return std::strcmp(className, "Array") == 0 || std::strcmp(className, "Arguments") == 0;
}

bool IsAbsent(const RValue* value) {
    return value == nullptr || value->Kind() == VALUE_UNSET || value->Kind() == VALUE_UNDEFINED;
}

template <class Hook>
Hook NearestHook(ZVObjectBase* object, const char* name, bool& found) {
    found = false;
    ZVObjectBase* at = object;
    for (int32_t depth = 0; at != nullptr && depth < kMaxPrototypeDepth; ++depth) {
        if (const RValue* hook = OwnProperty(at, name)) {
            found = true;
            return hook->Kind() == VALUE_PTR ? reinterpret_cast<Hook>(hook->ptr) : nullptr;
        }
        at = PrototypeOf(at);
        if (at == object) break;
    }
    return nullptr;
}

void SetBoolResult(RValue* result, bool truth) {
    RValue_Release(result);
    *result = RValue_MakeBool(truth);
}

}  // namespace

ZVObjectBase* RValue_CreateObject(RValue* result) {
    ZVObjectBase* object = MakeBareObject();
    if (result != nullptr) {
        RValue_Release(result);
        result->obj = object;
        result->flags = 0;
        result->kind = VALUE_OBJECT;
    }
    return object;
}

ZVObjectBase* JS_ObjectPrototype() { return HeldPrototypeNamed("Object", nullptr, "Object"); }
ZVObjectBase* JS_FunctionPrototype() { return HeldPrototypeNamed("Function", JS_ObjectPrototype(), "Function"); }
ZVObjectBase* JS_ArrayPrototype() { return HeldPrototypeNamed("Array", JS_ObjectPrototype(), "Array"); }
ZVObjectBase* JS_NamedPrototype(const char* typeName) {
    const bool error = std::strstr(typeName, "Error") != nullptr;
    // The six specific error types inherit from Error's prototype.
    ZVObjectBase* parent = error && std::strcmp(typeName, "Error") != 0 ? JS_NamedPrototype("Error") : JS_ObjectPrototype();
    return HeldPrototypeNamed(typeName, parent, error ? "Error" : typeName);
}

std::vector<std::pair<const char*, ZVObjectBase*>> JS_HeldPrototypes() {
    std::vector<std::pair<const char*, ZVObjectBase*>> held;
    held.reserve(s_prototypes.size());
    for (const HeldPrototype* prototype : s_prototypes)
        held.emplace_back(prototype->name.c_str(), prototype->value.obj);
    return held;
}

void JS_FreeBuiltinObjects() {
    JS_ForgetRuntimeObjects();
    for (HeldPrototype* held : s_prototypes) {
        GC_UnpinValue(&held->value);
        delete held;
    }
    s_prototypes.clear();
}

// --- The runtime's own objects ---------------------------------------------------------------------

namespace {

// Steps beyond a root: a constructor's method ([[global]].Array.isArray) and a library object's
// (Math.max) are two; a third reaches what those hold.
constexpr size_t kDepth = 3;

struct Noted {
    RValue value{};  // pinned: the collector keeps the object while it is noted
    JSRuntimePath path;
};

std::vector<Noted*> s_noted;
std::unordered_map<const ZVObjectBase*, const Noted*> s_byObject;
std::map<std::pair<std::string, std::vector<std::string>>, const Noted*> s_byPath;

bool HoldsObject(const RValue* value) {
    const uint32_t kind = value != nullptr ? value->Kind() : VALUE_UNSET;
    return (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value->obj != nullptr;
}

// visit(name, value) for each own property of object that holds an object: its named properties
// (internal entries too: the Array prototype holds the arrays' shared length accessor in one),
// then its variable slots that have a name (the global object's from slot 0; another object's
// slots 0 and 1 are its prototype and element store).
template <class Visit>
void ForEachOwnObject(ZVObjectBase* object, Visit&& visit) {
    if (object->namedVars != nullptr) {
        object->namedVars->ForEach([&visit](const VariableNode* node) {
            const char* name = node->key.Kind() == VALUE_STRING ? RValue_GetStringText(&node->key) : nullptr;
            if (name != nullptr && HoldsObject(&node->value)) visit(name, node->value);
        });
    }
    const bool global = object == g_GlobalObject;
    for (int32_t slot = global ? 0 : 2; slot < object->slotCount; ++slot) {
        const RValue* value = object->PeekSlot(slot);
        const char* name = HoldsObject(value) ? Code_Variable_SlotName(global, slot) : nullptr;
        if (name != nullptr) visit(name, *value);
    }
}

}  // namespace

void JS_WalkFromRoots(const std::function<void(ZVObjectBase*, uint32_t, const JSRuntimePath&)>& visit) {
    // Breadth first from the prototypes, then the global object: a prototype's method is named
    // from its prototype. The global object is a root only (a saved game names it apart).
    std::unordered_set<const ZVObjectBase*> seen{g_GlobalObject};
    std::deque<std::pair<ZVObjectBase*, JSRuntimePath>> queue;
    const auto reach = [&](ZVObjectBase* object, uint32_t kind, JSRuntimePath path) {
        if (!seen.insert(object).second) return;
        visit(object, kind, path);
        queue.emplace_back(object, std::move(path));
    };
    for (const auto& [name, prototype] : JS_HeldPrototypes())
        if (prototype != nullptr) reach(prototype, VALUE_OBJECT, JSRuntimePath{name, {}});
    if (g_GlobalObject != nullptr) queue.emplace_back(g_GlobalObject, JSRuntimePath{kJSGlobalRoot, {}});
    while (!queue.empty()) {
        const auto [object, from] = queue.front();
        queue.pop_front();
        if (from.steps.size() >= kDepth) continue;
        ForEachOwnObject(object, [&](const char* name, const RValue& value) {
            JSRuntimePath path = from;
            path.steps.emplace_back(name);
            reach(value.obj, value.Kind(), std::move(path));
        });
    }
}

void JS_NoteRuntimeObjects() {
    JS_ForgetRuntimeObjects();
    JS_WalkFromRoots([](ZVObjectBase* object, uint32_t kind, const JSRuntimePath& path) {
        auto* noted = new Noted{{}, path};
        noted->value.obj = object;
        noted->value.kind = kind;
        GC_PinValue(&noted->value);
        s_noted.push_back(noted);
        s_byObject.emplace(object, noted);
        s_byPath.emplace(std::make_pair(path.root, path.steps), noted);
    });
}

void JS_ForgetRuntimeObjects() {
    // Unpinned last noted first: the pins are searched from the most recent.
    for (auto noted = s_noted.rbegin(); noted != s_noted.rend(); ++noted) {
        GC_UnpinValue(&(*noted)->value);
        delete *noted;
    }
    s_noted.clear();
    s_byObject.clear();
    s_byPath.clear();
}

const JSRuntimePath* JS_RuntimeObjectPath(const ZVObjectBase* object) {
    const auto found = object != nullptr ? s_byObject.find(object) : s_byObject.end();
    return found != s_byObject.end() ? &found->second->path : nullptr;
}

ZVObjectBase* JS_RuntimeObjectAt(const std::string& root, const std::vector<std::string>& steps) {
    const auto found = s_byPath.find(std::make_pair(root, steps));
    return found != s_byPath.end() ? found->second->value.obj : nullptr;
}

void JS_NewObject(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { JS_NewObjectValue(result); }

ZVObjectBase* JS_NewObjectValue(RValue* result) {
    ZVObjectBase* prototype = JS_ObjectPrototype();
    ZVObjectBase* object = RValue_CreateObject(result);
    InitObject(object, prototype, "Object");
    return object;
}

void JS_SetConstructorLink(ZVObjectBase* object) {
    RValue linkValue;
    RValue_InitUnset(&linkValue);
    ZVObjectBase* link = RValue_CreateObject(&linkValue);
    RValue self = RValue_MakeUndefined();
    self.obj = object;
    self.kind = VALUE_OBJECT;
    link->AddRValue("constructor", &self, kJSAttributesMethod);
    link->AddObject(kJSPrototype, JS_ObjectPrototype(), 0);
    if (RValue* slot = object->VariableRef(0)) {
        RValue_Release(slot);
        *slot = linkValue;
        slot->flags = kJSAttributesMethod;
    }
}

ZVObjectBase* JS_PrototypeOf(const ZVObjectBase* object) { return object != nullptr ? PrototypeOf(object) : nullptr; }

const char* JS_ClassOf(const ZVObjectBase* object) {
    const RValue* value = object != nullptr ? OwnProperty(object, kJSClass) : nullptr;
    const char* text = value != nullptr && value->Kind() == VALUE_STRING ? RValue_GetStringText(value) : nullptr;
    return text != nullptr ? text : "";
}

RValue* JS_OwnPropertySlot(ZVObjectBase* object, const char* name) {
    if (object == nullptr || name == nullptr) return nullptr;
    if (RValue* value = OwnProperty(object, name)) return value;
    if (object->objectKind == kObjectKindAccessor) return nullptr;
    // A function's prototype lives in slot 0 whether or not (and wherever) the package names it.
    if (std::strcmp(name, "prototype") == 0 && std::strcmp(JS_ClassOf(object), "Function") == 0)
        return object->slotCount > 0 ? object->VariableRef(0) : nullptr;
    // The name's variable slot (never slot 0 or 1 of the runtime's own objects, a function's
    // prototype and an element store), names made at run time included.
    const int32_t slot = object->SlotOfName(name);
    return slot >= 0 ? object->VariableRef(slot) : nullptr;
}

// --- Elements -----------------------------------------------------------------------------------------

ZVObjectBase* JS_ElementStore(ZVObjectBase* object) {
    if (object == nullptr || object->slotCount < 2 || !HasElementStore(object)) return nullptr;
    RValue* store = object->VariableRef(1);
    return store != nullptr && store->Kind() == VALUE_OBJECT ? store->obj : nullptr;
}

RValue* JS_ElementSlot(ZVObjectBase* object, const char* name) {
    if (name == nullptr) return nullptr;
    // An Array takes the empty name as index 0; an Arguments object knows only digit names.
    const bool empty = *name == '\0';
    uint32_t index = 0;
    if (!empty && !ElementIndex(name, index)) return nullptr;
    ZVObjectBase* store = JS_ElementStore(object);
    if (store == nullptr || (empty && std::strcmp(JS_ClassOf(object), "Array") != 0)) return nullptr;
    if (index >= static_cast<uint32_t>(store->slotCount)) return nullptr;
    return store->VariableRef(static_cast<int32_t>(index));
}

// --- Own properties and lookup ---------------------------------------------------------------------

namespace {

// The stored own property (an element of an Array or Arguments object by its index name, else the
// map entry or variable slot); null when absent.
RValue* StoredOwn(ZVObjectBase* object, const char* name) {
    if (RValue* element = JS_ElementSlot(object, name)) return element->Kind() == VALUE_UNSET ? nullptr : element;
    return JS_OwnPropertySlot(object, name);
}

// The stored property of the name on the object or its nearest prototype (owner, when asked, gets
// the object that holds it), an accessor holder as it is: assignment asks the chain for a setter or
// a read-only property, never for a getter's value.
const RValue* StoredInChain(ZVObjectBase* object, const char* name, ZVObjectBase** owner = nullptr) {
    ZVObjectBase* at = object;
    for (int32_t depth = 0; at != nullptr && depth < kMaxPrototypeDepth; ++depth) {
        if (const RValue* stored = StoredOwn(at, name); stored != nullptr && stored->Kind() != VALUE_UNSET) {
            if (owner != nullptr) *owner = at;
            return stored;
        }
        at = PrototypeOf(at);
        if (at == object) break;
    }
    return nullptr;
}

// What a stored property answers into an unset result: an accessor its getter's value, run on the
// object that holds it; data a copy with its flags.
void AnswerStored(ZVObjectBase* owner, const RValue* stored, RValue* result) {
    if (JS_AccessorOf(stored) != nullptr) {
        const RValue accessor = *stored;
        JS_CallGetter(owner, result, &accessor);
        return;
    }
    RValue_Copy(result, stored);
    result->flags = stored->flags;
}

}  // namespace

void JS_DefaultGetOwnProperty(ZVObjectBase* object, RValue* result, const char* name) {
    RValue_Release(result);
    RValue_InitUnset(result);
    if (const RValue* stored = StoredOwn(object, name)) AnswerStored(object, stored, result);
}

void JS_GetOwnProperty(ZVObjectBase* object, RValue* result, const char* name) {
    bool found = false;
    JSGetOwnPropertyHook hook = NearestHook<JSGetOwnPropertyHook>(object, kJSGetOwnPropertyHook, found);
    if (found && hook == nullptr) return;  // a null hook leaves the result as it was
    if (!found) {
        RValue_Release(result);
        RValue_InitUnset(result);
        return;
    }
    hook(object, result, name);
}

// The stored property nearest on the chain answers; an accessor answers with its getter's value
// run on the object that holds it, as that object's own-property hook gives it (an object made
// from [1, 2, 3] has the length 3 of its prototype). Every object the runtime makes answers its own
// properties as the default hook does (the Arguments and String hooks read elements the stored
// lookup reads too), and a game instance carries no hook at all, so the chain's stored properties
// are read directly: no hook is looked up on each object of a read.
void JS_GetProperty(ZVObjectBase* object, RValue* result, const char* name) {
    RValue_Release(result);
    RValue_InitUnset(result);
    if (object == nullptr || name == nullptr) return;
    ZVObjectBase* owner = nullptr;
    if (const RValue* stored = StoredInChain(object, name, &owner)) AnswerStored(owner, stored, result);
}

void JS_Get(ZVObjectBase* object, RValue* result, const char* name) {
    // An Array answers every index itself: one past its end reads undefined, as a numeric key
    // does, without consulting the prototypes (an own property of that name, such as an accessor
    // defined there, still answers).
    uint32_t index;
    if (name != nullptr && *name >= '0' && *name <= '9' && ElementIndex(name, index)) {
        ZVObjectBase* store = JS_ElementStore(object);
        if (store != nullptr && index >= static_cast<uint32_t>(store->slotCount) &&
            std::strcmp(JS_ClassOf(object), "Array") == 0 && JS_OwnPropertySlot(object, name) == nullptr) {
            RValue_SetUndefined(result);
            return;
        }
    }
    JS_GetProperty(object, result, name);
    if (JS_AccessorOf(result) == nullptr) return;
    // The holder stays reachable through the object while its getter runs.
    const RValue accessor = *result;
    RValue_InitUnset(result);
    JS_CallGetter(object, result, &accessor);
}

bool JS_IsVacant(const RValue* value) {
    if (value == nullptr) return true;
    const uint32_t kind = value->Kind();
    return kind == VALUE_UNSET || (kind == VALUE_UNDEFINED && (value->flags & kRValueWritable) == 0);
}

bool JS_CanPut(ZVObjectBase* object, const char* name) {
    if (object == nullptr) return false;
    const RValue* own = StoredOwn(object, name);
    if (JS_IsVacant(own)) {
        if (PrototypeOf(object) != nullptr) {
            const RValue* inherited = StoredInChain(object, name);
            if (!IsAbsent(inherited) && JS_AccessorOf(inherited) == nullptr) return (inherited->flags & kRValueWritable) != 0;
        }
        return object->IsExtensible();
    }
    if (JSAccessorPair* pair = JS_AccessorOf(own)) return pair->Setter() != nullptr;
    return (own->flags & kRValueWritable) != 0;
}

int32_t JS_Put(ZVObjectBase* object, const RValue* value, const char* name, int32_t throwFlag) {
    if (object == nullptr || value == nullptr || name == nullptr) return kJSDefineRefused;
    if (!JS_CanPut(object, name)) {
        if (throwFlag == 0) return kJSDefineRefused;
        JS_ThrowTypeError("NoMessage");
        return kJSDefineRefusedThrow;
    }
    const RValue* own = StoredOwn(object, name);
    if (!JS_IsVacant(own) && JS_AccessorOf(own) == nullptr) {
        RValue kept = *value;
        kept.flags = own->flags;
        if (RValue* element = HasElementStore(object) ? JS_ElementSlot(object, name) : nullptr) {
            RValue_Copy(element, &kept);
            element->flags = kept.flags;
            return kJSDefineStored;
        }
        return JS_DefineOwnProperty(object, name, &kept, HasElementStore(object) ? 0 : throwFlag);
    }
    // An inherited setter runs on the object itself. The holder stays reachable through the
    // prototype while it runs.
    if (const RValue* found = StoredInChain(object, name); JS_AccessorOf(found) != nullptr) {
        const RValue accessor = *found;
        const int32_t answer = JS_CallSetter(object, value, &accessor);
        return answer == 0 ? kJSDefineStored : answer;
    }
    RValue fresh = *value;
    fresh.flags = kJSAttributesAssigned;
    return JS_DefineOwnProperty(object, name, &fresh, throwFlag);
}

// --- Definition and deletion ---------------------------------------------------------------------

bool JS_IsAccessor(const RValue* value) {
    return value != nullptr && value->Kind() == VALUE_OBJECT && JS_AccessorOf(value) != nullptr;
}
bool JS_IsDataDescriptor(const RValue* value) { return !IsAbsent(value) && JS_AccessorOf(value) == nullptr; }
bool JS_IsGenericDescriptor(const RValue* value) { return value == nullptr || value->Kind() == VALUE_UNSET; }

bool JS_SameValue(const RValue* a, const RValue* b) {
    const uint32_t kind = a->Kind();
    if (kind != b->Kind() || kind > VALUE_NULL) return false;
    switch (kind) {
        case VALUE_REAL: return a->real == b->real;
        case VALUE_INT32: return a->v32 == b->v32;
        case VALUE_INT64: return a->v64 == b->v64;
        case VALUE_STRING: {
            const char* x = RValue_GetStringText(a);
            const char* y = RValue_GetStringText(b);
            return std::strcmp(x != nullptr ? x : "", y != nullptr ? y : "") == 0;
        }
        case VALUE_UNDEFINED:
        case VALUE_NULL: return true;
        case VALUE_OBJECT: return a->obj == b->obj;
        default: return false;
    }
}

int32_t JS_DefineOwnProperty(ZVObjectBase* object, const char* name, const RValue* descriptor, int32_t throwFlag) {
    bool found = false;
    JSDefineOwnPropertyHook hook = NearestHook<JSDefineOwnPropertyHook>(object, kJSDefineOwnPropertyHook, found);
    if (hook == nullptr) hook = JS_DefaultDefineOwnProperty;
    return hook(object, name, descriptor, throwFlag);
}

namespace {

constexpr const char kAccessorAndData[] = "one of these is an accessor i guess??";
constexpr const char kBothAccessors[] = "these are both accessors i guess??";

void Store(RValue* target, const RValue* descriptor, uint32_t flags) {
    RValue_Copy(target, descriptor);
    target->flags = flags;
}

}  // namespace

int32_t JS_DefaultDefineOwnProperty(ZVObjectBase* object, const char* name, const RValue* descriptor,
                                    int32_t throwFlag) {
    if (object == nullptr || name == nullptr || descriptor == nullptr) return kJSDefineRefused;
    const int32_t reject = throwFlag != 0 ? kJSDefineRefusedThrow : kJSDefineRefused;
    RValue* current = StoredOwn(object, name);
    // An accessor takes the place of a property that holds undefined as of an absent one; data
    // goes into it as into any property (a sealed object's field not yet set takes its value).
    if (JS_AccessorOf(descriptor) != nullptr ? IsAbsent(current) : JS_IsVacant(current)) {
        // Objects without "[[Extensible]]" (instances, engine objects) take new properties.
        if (!object->IsExtensible()) return reject;
        if (current != nullptr) Store(current, descriptor, descriptor->flags);
        else object->AddRValue(name, descriptor, descriptor->flags);
        return kJSDefineStored;
    }
    if (JS_IsGenericDescriptor(descriptor)) return kJSDefineStored;
    if (JS_SameValue(current, descriptor) && current->flags == descriptor->flags) return kJSDefineStored;

    const bool configurable = (current->flags & kRValueConfigurable) != 0;
    if (!configurable) {
        if ((descriptor->flags & kRValueConfigurable) != 0) return reject;
        if ((descriptor->flags & kRValueEnumerable) != 0 && (current->flags & kRValueEnumerable) == 0) return reject;
    }
    // Data is anything but an accessor holder: a descriptor's value may well be undefined (as
    // {value: undefined} gives), and the property's is never vacant here.
    const bool currentData = JS_AccessorOf(current) == nullptr;
    const bool newData = JS_AccessorOf(descriptor) == nullptr;
    // A redefinition that involves an accessor is reported as a script error (which may end the
    // game); when that returns, the definition goes on. A data property becomes an accessor, or
    // the reverse, only when configurable; one accessor replaces another, fixed or not. The same
    // accessor again (a descriptor that changes only attributes) is no such redefinition.
    if (currentData != newData) {
        ScriptError("%s", kAccessorAndData);
        if (!configurable) return reject;
        Store(current, descriptor, descriptor->flags);
        return kJSDefineStored;
    }
    if (!currentData) {
        const JSAccessorPair* held = JS_AccessorOf(current);
        if (held != JS_AccessorOf(descriptor)) ScriptError("%s", kBothAccessors);
        Store(current, descriptor, descriptor->flags);
        return kJSDefineStored;
    }
    if (!configurable) {
        const bool wasWritable = (current->flags & kRValueWritable) != 0;
        if (!wasWritable && (descriptor->flags & kRValueWritable) != 0) return reject;
        if (!wasWritable && !JS_SameValue(current, descriptor)) return reject;
    }
    Store(current, descriptor, descriptor->flags);
    return kJSDefineStored;
}

void JS_Delete(ZVObjectBase* object, RValue* result, const char* name, int32_t strictFlag) {
    bool found = false;
    JSDeleteHook hook = NearestHook<JSDeleteHook>(object, kJSDeleteHook, found);
    if (hook == nullptr) hook = JS_DefaultDelete;
    hook(object, result, name, strictFlag);
}

namespace {

// A property that cannot be deleted: false, and in strict code a TypeError.
void RefuseDelete(RValue* result, int32_t strictFlag) {
    if (strictFlag != 0) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
    SetBoolResult(result, false);
}

}  // namespace

void JS_DefaultDelete(ZVObjectBase* object, RValue* result, const char* name, int32_t strictFlag) {
    SetBoolResult(result, true);
    if (object == nullptr || name == nullptr) return;
    // Every digit name addresses the elements, however large: one beyond the store (4294967295
    // too, which no element can have) is not deleted.
    uint32_t index = 0;
    if (HasElementStore(object) && IsDigitName(name)) {
        ZVObjectBase* store = JS_ElementStore(object);
        if (store == nullptr || !ElementIndex(name, index) || index >= static_cast<uint32_t>(store->slotCount)) {
            SetBoolResult(result, false);
            return;
        }
        RValue* element = store->VariableRef(static_cast<int32_t>(index));
        // An element is a property like the others: one that seal or freeze fixed stays.
        if (!JS_IsVacant(element) && (element->flags & kRValueConfigurable) == 0)
            return RefuseDelete(result, strictFlag);
        RValue_Release(element);
        SetUndefined(element);
        return;
    }
    VariableNode* node = object->namedVars != nullptr ? object->namedVars->FindByName(name) : nullptr;
    RValue* slot = node != nullptr ? &node->value : JS_OwnPropertySlot(object, name);
    if (slot == nullptr || slot->Kind() == VALUE_UNSET) return;
    if ((slot->flags & kRValueConfigurable) == 0) return RefuseDelete(result, strictFlag);
    if (node != nullptr) {
        object->namedVars->Remove(node);
    } else {
        RValue_Release(slot);
        RValue_InitUnset(slot);
    }
}

// --- Descriptors -------------------------------------------------------------------------------------

void JS_FromPropertyDescriptor(RValue* result, const RValue* property) {
    // An own property that holds undefined is described like any other (it takes writes too).
    if (JS_IsVacant(property)) {
        RValue_SetUndefined(result);
        return;
    }
    ZVObjectBase* object = JS_NewObjectValue(result);
    auto define = [object](const char* name, RValue value) {
        value.flags = kJSAttributesAssigned;
        JS_DefineOwnProperty(object, name, &value, 0);
        RValue_Release(&value);
    };
    auto functionValue = [](ZVObjectBase* function) {
        RValue value = RValue_MakeUndefined();
        if (function != nullptr) {
            value.obj = function;
            value.kind = VALUE_OBJECT;
        }
        return value;
    };
    if (const JSAccessorPair* pair = JS_AccessorOf(property)) {
        define("get", functionValue(pair->Getter()));
        define("set", functionValue(pair->Setter()));
    } else {
        define("value", RValue_Retained(property));
        define("writable", RValue_MakeBool((property->flags & kRValueWritable) != 0));
    }
    define("enumerable", RValue_MakeBool((property->flags & kRValueEnumerable) != 0));
    define("configurable", RValue_MakeBool((property->flags & kRValueConfigurable) != 0));
}

int32_t JS_ToPropertyDescriptor(RValue* result, const RValue* descriptorObject, uint32_t* named) {
    if (named != nullptr) *named = 0;
    if (descriptorObject == nullptr || descriptorObject->Kind() != VALUE_OBJECT || descriptorObject->obj == nullptr)
        return 1;
    ZVObjectBase* d = descriptorObject->obj;
    RValue_SetUndefined(result);
    RValue field;
    RValue_InitUnset(&field);
    uint32_t fields = 0;
    bool data = false;
    JS_GetProperty(d, &field, "value");
    if (field.Kind() != VALUE_UNSET) {
        RValue_Copy(result, &field);
        result->flags = 0;
        data = true;
        fields |= kJSNamesValue;
    }
    uint32_t flags = 0;
    const std::pair<const char*, uint32_t> bits[] = {
        {"enumerable", kRValueEnumerable}, {"configurable", kRValueConfigurable}, {"writable", kRValueWritable}};
    for (const auto& [name, bit] : bits) {
        JS_GetProperty(d, &field, name);
        if (field.Kind() == VALUE_UNSET) continue;
        if (JS_ToBoolean(&field)) flags |= bit;
        if (bit == kRValueWritable) data = true;
        fields |= bit;
    }
    ZVObjectBase* accessors[2] = {nullptr, nullptr};
    bool isAccessor = false;
    const char* const names[2] = {"get", "set"};
    const uint32_t accessorFields[2] = {kJSNamesGet, kJSNamesSet};
    for (int i = 0; i < 2; ++i) {
        JS_GetProperty(d, &field, names[i]);
        if (field.Kind() == VALUE_UNSET) continue;
        if ((field.Kind() != VALUE_UNDEFINED && !JS_IsCallable(&field)) || data) {
            RValue_Release(&field);
            return 1;
        }
        isAccessor = true;
        fields |= accessorFields[i];
        if (field.Kind() == VALUE_OBJECT) accessors[i] = field.obj;
    }
    if (named != nullptr) *named = fields;
    RValue_Release(&field);
    if (isAccessor) {
        RValue_Release(result);
        result->obj = JS_MakeAccessor(accessors[0], accessors[1]);
        result->kind = VALUE_OBJECT;
    }
    result->flags = flags;
    return 0;
}

void JS_CompleteDescriptor(ZVObjectBase* object, const char* name, RValue* descriptor, uint32_t named) {
    const RValue* current = object != nullptr && name != nullptr ? StoredOwn(object, name) : nullptr;
    if (JS_IsVacant(current)) return;
    const JSAccessorPair* currentPair = JS_AccessorOf(current);
    if ((named & (kJSNamesValue | kJSNamesGet | kJSNamesSet)) == 0) {
        // No value, getter or setter: the property keeps what it holds (an accessor stays one
        // unless the descriptor makes it data by naming writable).
        if (currentPair == nullptr || (named & kRValueWritable) == 0) {
            const uint32_t flags = descriptor->flags;
            RValue_Release(descriptor);
            *descriptor = RValue_Retained(current);
            descriptor->flags = flags;
        }
    } else if (currentPair != nullptr && (named & (kJSNamesGet | kJSNamesSet)) != kJSNamesGet + kJSNamesSet) {
        // A getter alone keeps the setter, a setter alone the getter.
        const JSAccessorPair* given = JS_AccessorOf(descriptor);
        if (given != nullptr) {
            ZVObjectBase* getter = (named & kJSNamesGet) != 0 ? given->Getter() : currentPair->Getter();
            ZVObjectBase* setter = (named & kJSNamesSet) != 0 ? given->Setter() : currentPair->Setter();
            descriptor->obj = JS_MakeAccessor(getter, setter);
        }
    }
    const uint32_t attributes = kRValueEnumerable | kRValueConfigurable | kRValueWritable;
    const uint32_t kept = attributes & ~named;
    descriptor->flags = (descriptor->flags & ~kept) | (current->flags & kept);
}

// Getter first whatever the compiler, so that every build creates the two objects in one order.
ZVObjectBase* JS_NewCppAccessor(JSNativeFunction getter, JSNativeFunction setter) {
    ZVObjectBase* getterObject = getter != nullptr ? JS_NewNativeFunction(getter) : nullptr;
    ZVObjectBase* setterObject = setter != nullptr ? JS_NewNativeFunction(setter) : nullptr;
    return JS_MakeAccessor(getterObject, setterObject);
}

// --- Functions and accessors -----------------------------------------------------------------------

namespace {

// The entries every function object starts with; the callable entry is added by the maker.
ZVObjectBase* NewFunctionObject(RValue* result) {
    ZVObjectBase* prototype = JS_FunctionPrototype();
    ZVObjectBase* function = RValue_CreateObject(result);
    function->AddObject(kJSPrototype, prototype, 0);
    function->AddString(kClassProperty, "Function", 0);
    function->AddReal(kJSExtensible, 1.0, 0);
    return function;
}

void FinishFunctionObject(ZVObjectBase* function, int32_t length, bool withConstruct) {
    function->AddPtr(kHasInstanceProperty, reinterpret_cast<void*>(&JS_HasInstance), 0);
    if (withConstruct) function->AddPtr(kConstructProperty, reinterpret_cast<void*>(&JS_NewObject), 0);
    function->AddReal("length", length, 0);
}

// The locals of a script call: a fresh object of the package's local count, inside scope.
ZVObjectBase* NewCallLocals(ZVObjectBase* scope) {
    const int32_t count = g_VariableCounts.locals > 1 ? g_VariableCounts.locals : 1;
    ZVObjectBase* locals = ZVObjectBase::Alloc(count, VALUE_UNSET, true);
    if (locals != nullptr) locals->outerScope = scope;
    return locals;
}

ZVObjectBase* ObjectProperty(const ZVObjectBase* object, const char* name) {
    const RValue* value = OwnProperty(object, name);
    return value != nullptr && value->Kind() == VALUE_OBJECT ? value->obj : nullptr;
}

int32_t Pending() { return VM_PendingThrow.pending ? 2 : 0; }

// Runs a script function's code with this as self and other, in a fresh locals object inside the
// function's scope, freed afterwards unless a function made inside it holds it.
int32_t RunScriptFunction(ZVObjectBase* function, CScript* script, ZVObjectBase* thisObject, RValue* result,
                          int32_t argc, RValue* args) {
    CCode* code = script->code;
    if (code == nullptr) return Pending();
    ZVObjectBase* locals = NewCallLocals(ObjectProperty(function, kScopeProperty));
    RValue argumentsObject;
    RValue_InitUnset(&argumentsObject);
    // Only object mode reads an arguments object, and only its collector would free one.
    if (g_GameHeader.objectMode) JS_CreateArgumentsObject(&argumentsObject, function, argc, args, false);
    RValue ran;
    RValue_InitUnset(&ran);
    // The profiler sees each script function call as a zone of its code entry.
    const bool profiled = g_ProfilerActive;
    if (profiled) CProfiler_BeginZone(kZoneCode, code->index);
    VM_Execute(code, thisObject, thisObject, &ran, locals, argc, args, 0, argumentsObject.obj);
    if (profiled) CProfiler_EndZone();
    RValue_Release(result);
    if (ran.Kind() == VALUE_UNSET) SetUndefined(result);
    else *result = ran;
    if (locals != nullptr && locals->closureCount == 0) ZVObjectBase::Free(locals);
    return Pending();
}

JSNativeFunction CallableNative(const ZVObjectBase* function) {
    if (JSNativeFunction native = NativeOf(function)) return native;
    return reinterpret_cast<JSNativeFunction>(PointerProperty(function, kCallBuiltinProperty));
}

}  // namespace

ZVObjectBase* JS_NewNativeFunction(JSNativeFunction native) {
    ZVObjectBase* function = NewFunctionObject(nullptr);
    function->AddPtr(kCallCppProperty, reinterpret_cast<void*>(native), 0);
    FinishFunctionObject(function, 0, false);
    return function;
}

ZVObjectBase* JS_NewCppFunction(JSNativeFunction native, int32_t length, bool withConstruct) {
    ZVObjectBase* function = NewFunctionObject(nullptr);
    function->AddPtr(kCallCppProperty, reinterpret_cast<void*>(native), 0);
    FinishFunctionObject(function, length, withConstruct);
    return function;
}

ZVObjectBase* JS_NewBuiltinFunction(JSNativeFunction native, int32_t length) {
    ZVObjectBase* function = NewFunctionObject(nullptr);
    function->AddPtr(kCallBuiltinProperty, reinterpret_cast<void*>(native), 0);
    FinishFunctionObject(function, length, true);
    return function;
}

bool JS_NewScriptFunction(RValue* result, int32_t scriptIndex) {
    CScript* script = Script_Get(scriptIndex);
    if (script == nullptr) return false;
    ZVObjectBase* function = NewFunctionObject(result);
    function->AddPtr(kCallCppProperty, nullptr, 0);
    function->AddPtr(kHasInstanceProperty, reinterpret_cast<void*>(&JS_HasInstance), 0);
    VMExecFrame* frame = VM_CurrentFrame;
    ZVObjectBase* scope = frame != nullptr ? frame->locals : nullptr;
    if (scope != nullptr) {
        // The frame's locals now outlive it: the collector frees them with the function.
        ++scope->closureCount;
        function->AddObject(kScopeProperty, scope, 0);
    } else {
        function->AddNull(kScopeProperty, 0);
    }
    function->AddNull("[[FormalParameters]]", 0);
    function->AddPtr("[[Code]]", script->code, 0);
    function->AddPtr(kCallScriptProperty, script, 0);
    function->AddReal("length", script->code != nullptr ? script->code->arguments : 0, 0);
    function->AddPtr(kConstructProperty, reinterpret_cast<void*>(&JS_ConstructScriptFunction), 0);

    RValue prototypeValue;
    RValue_InitUnset(&prototypeValue);
    ZVObjectBase* prototype = RValue_CreateObject(&prototypeValue);
    RValue self = RValue_MakeUndefined();
    self.obj = function;
    self.kind = VALUE_OBJECT;
    prototype->AddRValue("constructor", &self, kJSAttributesMethod);
    prototype->AddObject(kJSPrototype, JS_ObjectPrototype(), 0);
    if (RValue* slot = function->VariableRef(0)) {
        *slot = prototypeValue;
        slot->flags = kJSAttributesMethod;
    }
    return true;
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

void* JS_InternalPointer(const ZVObjectBase* object, const char* name) {
    return object != nullptr ? PointerProperty(object, name) : nullptr;
}

ZVObjectBase* JS_ScopeOf(const ZVObjectBase* function) {
    return function != nullptr ? ObjectProperty(function, kScopeProperty) : nullptr;
}

bool JS_HasCallEntry(const ZVObjectBase* object) {
    return object != nullptr && (PointerProperty(object, kCallCppProperty) != nullptr ||
                                 PointerProperty(object, kCallScriptProperty) != nullptr);
}

bool JS_IsCallable(const RValue* value) {
    if (value == nullptr) return false;
    switch (value->Kind()) {
        case VALUE_OBJECT: return JS_HasCallEntry(value->obj);
        case VALUE_REAL: case VALUE_STRING: case VALUE_UNDEFINED: case VALUE_UNSET: case VALUE_INT32:
        case VALUE_INT64: case VALUE_NULL: case VALUE_BOOL: return false;
        default:
            ScriptError("unhandled type for JS_IsCallable");
            return false;
    }
}

int32_t JS_CallFunction(ZVObjectBase* function, ZVObjectBase* thisObject, RValue* result, int32_t argc, RValue* args) {
    RValue_SetUndefined(result);
    if (function == nullptr) return Pending();
    if (auto* script = static_cast<CScript*>(PointerProperty(function, kCallScriptProperty)))
        return RunScriptFunction(function, script, thisObject, result, argc, args);
    JSNativeFunction native = CallableNative(function);
    if (native == nullptr) return Pending();
    CInstance* self = AsInstance(thisObject);
    ZVObjectBase* outer = s_callee;
    s_callee = function;
    native(result, self, self, argc, args, thisObject);
    s_callee = outer;
    return Pending();
}

int32_t JS_CallValue(ZVObjectBase* thisObject, RValue* result, const RValue* functionValue, int32_t argc, RValue* args) {
    if (functionValue == nullptr || functionValue->Kind() != VALUE_OBJECT) return 1;
    return JS_CallFunction(functionValue->obj, thisObject, result, argc, args);
}

int32_t JS_CallGetter(ZVObjectBase* object, RValue* result, const RValue* accessor) {
    JSAccessorPair* pair = JS_AccessorOf(accessor);
    if (pair == nullptr) return Pending();
    ZVObjectBase* getter = pair->Getter();
    if (getter == nullptr) {
        RValue_SetUndefined(result);
        return Pending();
    }
    // A script getter runs as any call does, in locals of its own inside its defining scope (whose
    // variables it reads and writes through that scope): run on the defining scope itself, it
    // would put its own arguments object in place of the running function's.
    return JS_CallFunction(getter, object, result, 0, nullptr);
}

int32_t JS_CallSetter(ZVObjectBase* object, const RValue* value, const RValue* accessor) {
    JSAccessorPair* pair = JS_AccessorOf(accessor);
    if (pair == nullptr || pair->Setter() == nullptr) return Pending();
    // The callee gets an argument of its own: the caller's value stays as it was.
    RValue argument = RValue_Retained(value);
    RValue ignored;
    SetUndefined(&ignored);
    const int32_t answer = JS_CallFunction(pair->Setter(), object, &ignored, 1, &argument);
    RValue_Release(&ignored);
    RValue_Release(&argument);
    return answer;
}

// --- Arguments objects -----------------------------------------------------------------------------

void JS_Arguments_GetOwnProperty(ZVObjectBase* object, RValue* result, const char* name) {
    if (const RValue* element = JS_ElementSlot(object, name)) {
        RValue_Copy(result, element);
        result->flags = element->flags;
        return;
    }
    JS_DefaultGetOwnProperty(object, result, name);
}

ZVObjectBase* JS_NewElementStore(int32_t count, uint32_t defaultKind) {
    ZVObjectBase* store = ZVObjectBase::Alloc(count, defaultKind, true);
    if (store != nullptr && store->slots == nullptr && count > 0) {
        ZVObjectBase::Free(store);
        return nullptr;
    }
    return store;
}

void JS_CreateArgumentsObject(RValue* result, ZVObjectBase* function, int32_t argc, RValue* args, bool suppressCallee) {
    ZVObjectBase* object = JS_NewObjectValue(result);
    object->AddString(kClassProperty, "Arguments", 0);
    object->AddPtr(kJSGetOwnPropertyHook, reinterpret_cast<void*>(&JS_Arguments_GetOwnProperty), 0);
    object->AddReal("length", argc, kJSAttributesMethod);
    RValue declared;
    RValue_InitUnset(&declared);
    if (function != nullptr) JS_GetProperty(function, &declared, "length");
    const int32_t length = declared.Kind() == VALUE_REAL && declared.real > argc && declared.real < 65536
                               ? static_cast<int32_t>(declared.real)
                               : argc;
    RValue_Release(&declared);
    ZVObjectBase* store = JS_NewElementStore(length, VALUE_UNDEFINED);
    if (store != nullptr) {
        for (int32_t i = 0; i < length; ++i) RValue_SetUndefined(&store->slots[i]);
        for (int32_t i = argc - 1; i >= 0; --i) {
            RValue_Copy(&store->slots[i], &args[i]);
            store->slots[i].flags = kJSAttributesAssigned;
        }
        if (RValue* slot = object->VariableRef(1)) {
            slot->obj = store;
            slot->flags = 0;
            slot->kind = VALUE_OBJECT;
        }
    }
    if (!suppressCallee && function != nullptr) {
        RValue callee = RValue_MakeUndefined();
        callee.obj = function;
        callee.flags = kJSAttributesMethod;
        callee.kind = VALUE_OBJECT;
        JS_DefineOwnProperty(object, "callee", &callee, 0);
    }
}

// --- Construction and instanceof -------------------------------------------------------------------

void JS_ConstructScriptFunction(RValue* result, CInstance* functionInstance, CInstance*, int32_t argc, RValue* args) {
    auto* function = reinterpret_cast<ZVObjectBase*>(functionInstance);
    ZVObjectBase* object = JS_NewObjectValue(result);
    RValue* prototype = function != nullptr ? function->VariableRef(0) : nullptr;
    if (prototype != nullptr && prototype->Kind() == VALUE_OBJECT) object->AddObject(kJSPrototype, prototype->obj, 0);
    else object->AddNull(kJSPrototype, 0);
    if (function == nullptr || PointerProperty(function, kCallScriptProperty) == nullptr) return;
    // new always yields the new object: what the function returns is dropped.
    RValue returned;
    RValue_InitUnset(&returned);
    JS_CallFunction(function, object, &returned, argc, args);
    RValue_Release(&returned);
}

int32_t JS_HasInstance(ZVObjectBase* function, const RValue* value) {
    if (value == nullptr || value->Kind() != VALUE_OBJECT || value->obj == nullptr) return 0;
    RValue* prototype = function != nullptr && function->slotCount > 0 ? function->VariableRef(0) : nullptr;
    if (prototype == nullptr || prototype->Kind() != VALUE_OBJECT) return 2;
    ZVObjectBase* at = PrototypeOf(value->obj);
    for (int32_t depth = 0; at != nullptr && depth < kMaxPrototypeDepth; ++depth) {
        if (at == prototype->obj) return 1;
        at = PrototypeOf(at);
    }
    return 0;
}

// --- Built-in variable accessors of instances ------------------------------------------------------

// The built-in variables the cv object serves are the game's, not an instance's: every other one,
// global or not, is an accessor property of each instance.
bool JS_IsGlobalBuiltinName(const char* name) { return JS_IsCvVariableName(name); }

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
