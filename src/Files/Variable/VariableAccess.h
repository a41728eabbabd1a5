// Variable access by target and scope: turns (object or target, variable index, array index) into
// a read or a write of a script value.
//
// Variable index: below 10000 a built-in variable (an entry of the built-in table), from 100000 a
// user variable whose slot is index - 100000; anything else names nothing and fails. Array
// index: the packed row * 32000 + column, kArrayNoIndex for the whole value.
//
// Targets: -1 self, -2 other, -3 all, -4 noone, -5 global, -7 local, 0..99999 an object index,
// 100000 and above an instance id. The push and pop instructions resolve self, other, local and
// the special targets themselves and come here for objects, globals, instance targets and the
// scope chain.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Variable.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValue.h"

constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetNoone = -4;
constexpr int32_t kTargetGlobal = -5;
constexpr int32_t kTargetDeclaredGlobal = -6;
constexpr int32_t kTargetLocal = -7;
constexpr int32_t kTargetLocalElseSelf = -8;
constexpr int32_t kTargetMember = -9;
constexpr int32_t kTargetKeyed = -10;
constexpr int32_t kTargetScopeChain = -11;
constexpr int32_t kTargetLexical = -12;
constexpr int32_t kTargetArgumentScope = -13;
constexpr int32_t kTargetNone = -14;
constexpr int32_t kTargetInstanceIdBase = 100000;

// Set when a by-target read finds no instance; cleared by the read that may set it.
extern bool Variable_NoInstance;

// The innermost object of the scope chain (linked outward through outerScope); the global object
// until the script-object runtime builds a chain.
extern ZVObjectBase* Variable_ScopeHead;

// The game instance behind an object for the built-in accessors: null for anything that is not
// an instance (the global object, locals, plain script objects).
CInstance* Variable_AsInstance(ZVObjectBase* object);

// The target an object value names where a built-in takes an instance: an instance value its
// instance's id (which finds nothing once the instance is gone), a null value (what the searches
// give on a miss, what a load leaves) noone. False for every other value, which the reader
// converts as it converts numbers. Object-mode games hold instances as values; one rule serves
// the built-in functions' arguments and the built-in variables that name an instance or object.
bool Variable_InstanceValueTarget(const RValue* value, int32_t* target);

// The value of user variable index on object (index 100000 and above): null when the index names
// no user variable or lies outside the object's slot array. Inline: every local and global push
// and pop comes here.
inline RValue* Variable_UserRef(ZVObjectBase* object, int32_t index) {
    if (object == nullptr || index < kVariableUserBase) return nullptr;
    return object->VariableRef(index - kVariableUserBase);
}

// An ordinary assignment to a variable of an object (an instance's, a script object's, a global):
// the value (or the element at arrayIndex) is stored and the variable keeps its attribute flags,
// one that was unset getting those of a new property (enumerable, configurable, writable). The
// value's own flags never become the variable's: a variable is one property, whether code reaches
// it by its index or by its name, and a member store must find it writable after a plain store.
constexpr uint32_t kVariableFlagsOfNew = kRValueEnumerable | kRValueConfigurable | kRValueWritable;
inline uint32_t Variable_FlagsAfterStore(const RValue* variable) {
    return variable->Kind() == VALUE_UNSET ? kVariableFlagsOfNew : variable->flags & ~kRValueOwnsPointer;
}
void Variable_Assign(RValue* variable, const RValue* value, int32_t arrayIndex);

// A variable that holds an accessor pair is an accessor property of its object (a definition made
// it there), and every way of reaching the name meets it. A read gets the getter's value, called
// with object as this (an element of it for an indexed read); any other variable reads as itself
// (RValue_GetIndexed). A store hands the value to the setter (for an indexed store, the getter's
// value with that element changed), and a pair without a setter leaves everything as it was; any
// other variable takes the value as an ordinary assignment (Variable_Assign).
bool Variable_ReadProperty(ZVObjectBase* object, RValue* variable, int32_t arrayIndex, RValue* result);
void Variable_WriteProperty(ZVObjectBase* object, RValue* variable, const RValue* value, int32_t arrayIndex);

// Reads variable index of object into result (built-in getter, or a copy of the variable or of
// its element, an accessor property's through its getter: Variable_ReadProperty). False when the
// getter fails, the element does not exist, or nothing is named.
bool Variable_GetValue(ZVObjectBase* object, int32_t index, int32_t arrayIndex, RValue* result);
// Writes variable index of object (built-in setter, or assignment with copy-on-write, or an
// accessor property's setter: Variable_WriteProperty). False for a read-only built-in, a failed
// setter or an index that names nothing.
bool Variable_SetValue(ZVObjectBase* object, int32_t index, int32_t arrayIndex, const RValue* value);

// Reads through an instance target; sets Variable_NoInstance and answers false when no instance
// answers for it (the result is untouched).
bool Variable_GetByTarget(int32_t target, int32_t index, int32_t arrayIndex, RValue* result);
// Writes every instance the target stands for; reports through ScriptError when there is none
// (and sets Variable_NoInstance, so the caller does not report again).
// The answer of the last write (false when none was made).
bool Variable_SetByTarget(int32_t target, int32_t index, int32_t arrayIndex, const RValue* value);

// The object name of a target for messages; "<unknown_object>" when it has none.
const char* Variable_TargetName(int32_t target);
// The object name of an object index for messages; "<undefined>" when there is no such object.
const char* Variable_ObjectName(int32_t objectIndex);

// Globals: the global object's variables, accessor properties among them (Variable_ReadProperty).
// In object mode a variable that is unset reads the global object's named property of its name,
// else, for the name of a built-in function, a new callable object of it.
bool Variable_GetGlobal(int32_t index, int32_t arrayIndex, RValue* result);
// The global object's named property of name when it holds a value (object mode), or null.
RValue* Variable_GlobalNamed(const char* name);
// result becomes a new script object whose call runs the built-in function of that name (object
// mode's callable value of a built-in); false, result untouched, when no built-in has it.
bool Variable_BuiltinFunctionObject(const char* name, RValue* result);
// A global keeps its attribute flags across writes; one that was unset gets 7 (enumerable,
// configurable, writable); an accessor property's setter takes the value (Variable_WriteProperty).
// False when the index names nothing or there is no global object.
bool Variable_SetGlobal(int32_t index, int32_t arrayIndex, const RValue* value);

// The scope chain from Variable_ScopeHead outward: at each object its slot, then its named
// property of the variable's name; the first that holds a value is the variable. An accessor
// property reads through its getter and is written through its setter (on the object holding it);
// a read that finds nothing gives, for a built-in function's name, a callable object of it. A
// write that finds nothing goes to the head (by index when it has no slots). A delete answers
// false for a variable that is not configurable, else removes it and answers true (also when
// there was none).
bool Variable_GetInScopeChain(int32_t index, int32_t arrayIndex, RValue* result);
bool Variable_SetInScopeChain(int32_t index, int32_t arrayIndex, const RValue* value);
bool Variable_DeleteInScopeChain(int32_t index, int32_t arrayIndex);
