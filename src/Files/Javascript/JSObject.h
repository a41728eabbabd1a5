// The object model of the script-object runtime, as far as instances need it today: property
// lookup along "[[Prototype]]", [[Get]] and [[Put]] with accessor properties, native function
// objects and accessor pairs, and the accessor properties through which object-mode instances
// expose their built-in variables.
//
// A function object is a script object whose "[[Call_Cpp]]" property holds a native (kind ptr);
// an accessor pair is an object of kind kObjectKindAccessor whose slot 0 holds the getter function
// object and slot 1 the setter, each only when there is one. A property is an accessor property
// when its value holds an accessor pair.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Files/Variable/ObjectBase.h"

constexpr int32_t kObjectKindPlain = 0;
constexpr int32_t kObjectKindInstance = 1;
constexpr int32_t kObjectKindAccessor = 2;

// A native method: the built-in function signature plus the "this" object of the call. self and
// other are the "this" object when it is an instance, else null.
using JSNativeFunction = void (*)(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args,
                                  ZVObjectBase* thisObject);

// A getter and a setter function object. Its two slots live inside the record, so a pair costs one
// allocation; it has no named properties of its own.
class JSAccessorPair final : public ZVObjectBase {
public:
    JSAccessorPair(ZVObjectBase* getter, ZVObjectBase* setter, ZVObjectBase* owner);
    ~JSAccessorPair() override;
    JSAccessorPair(const JSAccessorPair&) = delete;
    JSAccessorPair& operator=(const JSAccessorPair&) = delete;

    ZVObjectBase* Getter() const;
    ZVObjectBase* Setter() const;

    // The object that deletes the pair with itself (an instance's built-in accessors), or null
    // when the collector owns it.
    ZVObjectBase* const owner;

private:
    RValue m_slots[2];
};

// A new function object (collected like any plain object) called through native.
ZVObjectBase* JS_NewNativeFunction(JSNativeFunction native);

// An accessor pair of the two function objects (null: none). Without an owner the pair is entered
// in GCObjectTable and the collector frees it; with one it stays out of the table and belongs to
// the owner (JS_DropOwnedAccessors).
ZVObjectBase* JS_MakeAccessor(ZVObjectBase* getter, ZVObjectBase* setter, ZVObjectBase* owner = nullptr);

// The accessor pair a property value holds, or null for a data property.
JSAccessorPair* JS_AccessorOf(const RValue* value);
// Whether a variable holds an accessor pair, tested inline for the interpreter's quick paths.
inline bool JS_HoldsAccessorPair(const RValue* value) {
    return value->Kind() == VALUE_OBJECT && value->obj != nullptr && value->obj->objectKind == kObjectKindAccessor;
}

// Internal properties every object of the runtime may carry (flags 0, never enumerated).
inline constexpr const char kJSPrototype[] = "[[Prototype]]";
inline constexpr const char kJSClass[] = "[[Class]]";
inline constexpr const char kJSExtensible[] = "[[Extensible]]";
inline constexpr const char kJSPrimitiveValue[] = "[[PrimitiveValue]]";
inline constexpr const char kJSGetOwnPropertyHook[] = "[[GetOwnProperty]]";
inline constexpr const char kJSDefineOwnPropertyHook[] = "[[DefineOwnProperty]]";
inline constexpr const char kJSDeleteHook[] = "[[Delete]]";
// Whether a property name is one of those internal ones: "[[" and more.
inline bool JS_IsInternalName(const char* name) { return name[0] == '[' && name[1] == '[' && name[2] != '\0'; }

// Attribute sets in use: ordinary assignments, methods and links, internal entries.
constexpr uint32_t kJSAttributesAssigned = kRValueEnumerable | kRValueConfigurable | kRValueWritable;
constexpr uint32_t kJSAttributesMethod = kRValueConfigurable | kRValueWritable;

// Results of property definition: stored, refused, refused with the throw flag set.
enum : int32_t { kJSDefineRefused = 0, kJSDefineStored = 1, kJSDefineRefusedThrow = 2 };

// Hooks an object (or its nearest prototype that has the entry) installs for its own properties.
using JSGetOwnPropertyHook = void (*)(ZVObjectBase* object, RValue* result, const char* name);
using JSDefineOwnPropertyHook = int32_t (*)(ZVObjectBase* object, const char* name, const RValue* descriptor,
                                            int32_t throwFlag);
using JSDeleteHook = void (*)(ZVObjectBase* object, RValue* result, const char* name, int32_t strictFlag);

// A new plain object with one variable slot per instance variable of the package (at least 2:
// slot 0 is a function's prototype, slot 1 an element store) and no properties.
ZVObjectBase* RValue_CreateObject(RValue* result);

// The prototype objects the runtime links new objects to. Made on first use and kept alive for
// the collector until JS_FreeBuiltinObjects.
ZVObjectBase* JS_ObjectPrototype();
ZVObjectBase* JS_FunctionPrototype();
ZVObjectBase* JS_ArrayPrototype();
// The prototype of one of the named standard types ("Error", "TypeError", "Number", ...), made on
// first use with the Object prototype as its own prototype.
ZVObjectBase* JS_NamedPrototype(const char* typeName);
// Forgets the prototypes (their objects go with the collector or the object pool).
void JS_FreeBuiltinObjects();
// The prototypes made so far with the names they are held by, for saved games that name them.
std::vector<std::pair<const char*, ZVObjectBase*>> JS_HeldPrototypes();

// The runtime's own objects: the global object's library (JSON, Math, the constructors and their
// methods), the prototypes and their methods, as the set-up left them. Each is noted with the
// first path that reaches it, from a held prototype (JS_HeldPrototypes) or the global object,
// through own properties, named or in a variable slot, a few steps deep. A saved game names these
// objects by their paths and never copies them; a load, in this process or another, finds the very
// objects again by the same paths, whatever the game has stored under those names since. They are
// held for the collector until JS_ForgetRuntimeObjects.
//
// The root a path starts from at the global object (a held prototype's root is its name).
inline constexpr char kJSGlobalRoot[] = "[[global]]";

struct JSRuntimePath {
    std::string root;
    std::vector<std::string> steps;
};

// Calls visit once for each object reached from the held prototypes, then from the global object
// (itself left out), breadth first, through own properties that hold objects (named, or in a
// variable slot that has a name), a few steps deep, with the first path that reaches it and the
// kind of the value that held it (object or accessor).
void JS_WalkFromRoots(const std::function<void(ZVObjectBase*, uint32_t kind, const JSRuntimePath&)>& visit);

// Notes the objects the set-up made (the end of JS_InitBuiltinObjects).
void JS_NoteRuntimeObjects();
void JS_ForgetRuntimeObjects();
// The path of one of the runtime's own objects, or null for any other object.
const JSRuntimePath* JS_RuntimeObjectPath(const ZVObjectBase* object);
// The runtime's own object at a path, or null when the set-up made none there.
ZVObjectBase* JS_RuntimeObjectAt(const std::string& root, const std::vector<std::string>& steps);

// result becomes a new script object linked to the Object prototype, with "[[Class]]" "Object",
// "[[Extensible]]" 1 and the default hooks. The built-in handler form also serves as the
// [[Construct]] of native function objects.
void JS_NewObject(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
ZVObjectBase* JS_NewObjectValue(RValue* result);

// Slot 0 of a constructed object (an Array, an error, a wrapper): a new object whose "constructor"
// is the object itself (flags 6) and whose prototype is the Object prototype.
void JS_SetConstructorLink(ZVObjectBase* object);

// The object that "[[Prototype]]" names, or null.
ZVObjectBase* JS_PrototypeOf(const ZVObjectBase* object);
// The text of "[[Class]]", or "" when there is none.
const char* JS_ClassOf(const ZVObjectBase* object);
// The stored property of the object itself (its map first, then its variable slot), as stored:
// an accessor property gives its holder. Null when the object has neither.
RValue* JS_OwnPropertySlot(ZVObjectBase* object, const char* name);

// The default own-property hook: a copy of the stored value with its flags; an accessor property
// answers with what its getter gives. Unset when absent.
void JS_DefaultGetOwnProperty(ZVObjectBase* object, RValue* result, const char* name);
// Calls the nearest "[[GetOwnProperty]]" hook of the object's chain; unset when none.
void JS_GetOwnProperty(ZVObjectBase* object, RValue* result, const char* name);

// Copies into result the named property found on the object or on the first of its prototypes
// that has it: an accessor property gives its holder, and a property that holds undefined hides
// a prototype's. result becomes unset when none has it.
void JS_GetProperty(ZVObjectBase* object, RValue* result, const char* name);

// ECMAScript [[Get]]: the property through the prototypes, an accessor property answering through
// its getter called once on the object (undefined when it has none); unset when there is none.
void JS_Get(ZVObjectBase* object, RValue* result, const char* name);

// ECMAScript [[CanPut]]: whether an assignment of name may change the object.
bool JS_CanPut(ZVObjectBase* object, const char* name);

// ECMAScript [[Put]]: an accessor property, own or inherited, gets the value through its setter
// (nothing happens when it has none); an own data property takes the value and keeps its
// attributes; otherwise the object gets a new own property (flags 7). A refused assignment
// changes nothing; with throwFlag it raises TypeError "NoMessage". Answers the definition result.
int32_t JS_Put(ZVObjectBase* object, const RValue* value, const char* name, int32_t throwFlag);

// ECMAScript [[DefineOwnProperty]] through the nearest hook, or the default one. The descriptor is
// one value: its payload the value (or an accessor holder), its flags the attributes. Raises
// nothing itself.
int32_t JS_DefineOwnProperty(ZVObjectBase* object, const char* name, const RValue* descriptor, int32_t throwFlag);
int32_t JS_DefaultDefineOwnProperty(ZVObjectBase* object, const char* name, const RValue* descriptor,
                                    int32_t throwFlag);
// ECMAScript [[Delete]] through the nearest hook, or the default one: result becomes a bool.
void JS_Delete(ZVObjectBase* object, RValue* result, const char* name, int32_t strictFlag);
void JS_DefaultDelete(ZVObjectBase* object, RValue* result, const char* name, int32_t strictFlag);

bool JS_SameValue(const RValue* a, const RValue* b);
// result becomes a descriptor object ({value, writable} or {get, set}, then enumerable and
// configurable), or undefined for an absent (vacant) property.
void JS_FromPropertyDescriptor(RValue* result, const RValue* property);
// Reads a descriptor object into one value; 1 when it is not a valid descriptor. named (when given)
// receives the fields the object names: the attribute bits of those among enumerable,
// configurable and writable, and the kJSNames bits below.
constexpr uint32_t kJSNamesValue = 0x100;
constexpr uint32_t kJSNamesGet = 0x200;
constexpr uint32_t kJSNamesSet = 0x400;
int32_t JS_ToPropertyDescriptor(RValue* result, const RValue* descriptorObject, uint32_t* named = nullptr);
// Makes a descriptor read from an object (named as JS_ToPropertyDescriptor gave it) change only the
// fields it names of the property the object already has: the other attributes stay, a
// descriptor without value, getter or setter keeps the property's value (or accessor), and a
// getter alone keeps the setter (a setter alone the getter). Nothing changes for a new property,
// whose unnamed attributes are clear and whose value is undefined.
void JS_CompleteDescriptor(ZVObjectBase* object, const char* name, RValue* descriptor, uint32_t named);

// Whether a stored property is vacant for assignment and definition: unset, or undefined without
// the writable bit (a hole, a deleted element, a gap a longer array filled, a dropped accessor).
// An undefined that an assignment stored is writable, and a property like any other: a sealed
// object's field that holds undefined still takes a value.
bool JS_IsVacant(const RValue* value);

// Value tests of descriptors: an accessor holder; any value but undefined, unset and holders; unset.
bool JS_IsAccessor(const RValue* value);
bool JS_IsDataDescriptor(const RValue* value);
bool JS_IsGenericDescriptor(const RValue* value);

// An accessor holder whose getter and setter are native function objects of these routines
// (either may be null).
ZVObjectBase* JS_NewCppAccessor(JSNativeFunction getter, JSNativeFunction setter);

// Calls the getter (slot 0) of the accessor pair held by accessor on object; undefined without one.
// A script getter runs as JS_CallFunction runs it, in a call of its own. Answers as JS_CallFunction.
int32_t JS_CallGetter(ZVObjectBase* object, RValue* result, const RValue* accessor);
// Calls the setter (slot 1) of the accessor pair held by accessor on object with the one value;
// nothing without one. Answers as JS_CallFunction.
int32_t JS_CallSetter(ZVObjectBase* object, const RValue* value, const RValue* accessor);

// True for an object value whose object has "[[Call_Cpp]]" or "[[Call_Script]]" of its own.
bool JS_IsCallable(const RValue* value);

// Calls a function object with this object and the arguments: a script function runs its code on
// the interpreter (self and other the this object), a native is called directly. result receives
// the return value (undefined when the function is not callable). Answers 2 when a script
// exception is pending after the call (the caller returns at once), else 0.
int32_t JS_CallFunction(ZVObjectBase* function, ZVObjectBase* thisObject, RValue* result, int32_t argc, RValue* args);

// Calls a function value: 1 when it is not an object, else as JS_CallFunction.
int32_t JS_CallValue(ZVObjectBase* thisObject, RValue* result, const RValue* functionValue, int32_t argc, RValue* args);
// The pointer an internal entry of the object itself holds (null when absent or not a pointer), and
// a function's "[[Scope]]" object (null when none).
void* JS_InternalPointer(const ZVObjectBase* object, const char* name);
ZVObjectBase* JS_ScopeOf(const ZVObjectBase* function);
// True when the object has "[[Call_Script]]" or "[[Call_Cpp]]" of its own.
bool JS_HasCallEntry(const ZVObjectBase* object);

// Function objects: a native with the built-in call form ([[Call_Cpp]], with a [[Construct]] that
// makes a plain object when asked); a built-in variable's getter or setter routine
// ([[Call_Cpp_Builtin]]: not callable by scripts, only as an accessor); a script of the package
// (scriptIndex counts from 0) closing over the running frame's locals. The script form answers
// false, leaving result untouched, when there is no such script.
ZVObjectBase* JS_NewCppFunction(JSNativeFunction native, int32_t length, bool withConstruct);
ZVObjectBase* JS_NewBuiltinFunction(JSNativeFunction native, int32_t length);
bool JS_NewScriptFunction(RValue* result, int32_t scriptIndex);

// [[Construct]] of script functions (built-in handler form; self is the function object): a new
// object whose prototype is the function's prototype slot (null when that is not an object), on
// which the function runs; what the function returns is dropped.
void JS_ConstructScriptFunction(RValue* result, CInstance* function, CInstance* other, int32_t argc, RValue* args);
// [[HasInstance]]: 0 false, 1 true, 2 the function's prototype is not an object.
int32_t JS_HasInstance(ZVObjectBase* function, const RValue* value);

// Element stores: the object of slot 1 of an Array or Arguments object (null otherwise), the
// element an index name addresses inside it (null outside), and a new store of count slots of the
// default kind (null when memory runs out).
ZVObjectBase* JS_ElementStore(ZVObjectBase* object);
RValue* JS_ElementSlot(ZVObjectBase* object, const char* name);
ZVObjectBase* JS_NewElementStore(int32_t count, uint32_t defaultKind);

// result becomes the Arguments object of a call of function with these arguments: at least as
// many elements as the function declares, the missing ones undefined.
void JS_CreateArgumentsObject(RValue* result, ZVObjectBase* function, int32_t argc, RValue* args, bool suppressCallee);
void JS_Arguments_GetOwnProperty(ZVObjectBase* object, RValue* result, const char* name);

// The function object being called by JS_CallFunction (null outside a call): a native shared by
// several function objects tells them apart through it.
ZVObjectBase* JS_CurrentCallee();

// --- The built-in variables of object-mode instances ---------------------------------------------

// Gives the instance one accessor property per built-in variable that the cv object does not serve,
// in table order, each owned by the instance. Does nothing outside object mode.
void JS_AddBuiltinAccessors(CInstance* instance);
// Deletes the accessor pairs the object owns and leaves undefined where they were.
void JS_DropOwnedAccessors(ZVObjectBase* object);
// After the object's properties were copied from another object: every accessor pair owned by
// someone else is replaced by a pair of the same functions owned by this object.
void JS_AdoptAccessors(ZVObjectBase* object);
// True when name is one of the built-in variables the cv object serves (JS_IsCvVariableName): those
// get no accessor on instances.
bool JS_IsGlobalBuiltinName(const char* name);
// Deletes the shared function objects of the built-in variables. Only when no instance holds
// accessors any more (shutdown).
void JS_FreeBuiltinAccessors();
