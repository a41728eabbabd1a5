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

// Copies into result the value of the named property found on the object or on the first of its
// prototypes that has it (an accessor property gives its pair, not what the getter answers). The
// result is left as it was when none has it. result must hold a valid value (unset will do).
void JS_GetProperty(ZVObjectBase* object, RValue* result, const char* name);

// ECMAScript [[Get]]: the property through the prototypes, an accessor property answering through
// its getter (called on the object where it was found); undefined when there is none.
void JS_Get(ZVObjectBase* object, RValue* result, const char* name);

// ECMAScript [[Put]]: an accessor property, own or inherited, gets the value through its setter
// (nothing happens when it has none); an own data property takes the value and keeps its
// attributes; otherwise the object gets a new own property (enumerable, configurable, writable)
// unless it is not extensible. throwFlag is accepted for the runtime's calls and not used yet.
void JS_Put(ZVObjectBase* object, const RValue* value, const char* name, int32_t throwFlag);

// Calls the getter (slot 0) of the accessor pair held by accessor on object; undefined without one.
void JS_CallGetter(ZVObjectBase* object, RValue* result, const RValue* accessor);
// Calls the setter (slot 1) of the accessor pair held by accessor on object with the one value;
// nothing without one.
void JS_CallSetter(ZVObjectBase* object, const RValue* value, const RValue* accessor);

// True for an object value whose object has "[[Call_Cpp]]" or "[[Call_Script]]".
bool JS_IsCallable(const RValue* value);

// Calls a function object with this object and the arguments; result receives the return value
// (undefined when the function is not callable here).
void JS_CallFunction(ZVObjectBase* function, ZVObjectBase* thisObject, RValue* result, int32_t argc, RValue* args);

// The function object being called by JS_CallFunction (null outside a call): a native shared by
// several function objects tells them apart through it.
ZVObjectBase* JS_CurrentCallee();

// --- The built-in variables of object-mode instances ---------------------------------------------

// Gives the instance one accessor property per built-in variable that is not global, in table
// order, each owned by the instance. Does nothing outside object mode.
void JS_AddBuiltinAccessors(CInstance* instance);
// Deletes the accessor pairs the object owns and leaves undefined where they were.
void JS_DropOwnedAccessors(ZVObjectBase* object);
// After the object's properties were copied from another object: every accessor pair owned by
// someone else is replaced by a pair of the same functions owned by this object.
void JS_AdoptAccessors(ZVObjectBase* object);
// True when name is a global built-in variable (those get no accessor on instances).
bool JS_IsGlobalBuiltinName(const char* name);
// Deletes the shared function objects of the built-in variables. Only when no instance holds
// accessors any more (shutdown).
void JS_FreeBuiltinAccessors();
