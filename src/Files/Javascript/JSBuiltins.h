// The standard built-in objects of object mode: the set-up that makes them in their fixed order,
// and what every library part shares to make its function objects and put them on the global
// object.
//
// The standard library is made once per object-mode package by JS_InitBuiltinObjects (called by the
// header loader; the resource object after the last chunk), one file per object:
// JSObjectConstructor, JSFunctionErrors (the Function prototype and the seven error types),
// JSGlobal (global functions, the cv and resource objects, RegExp), JSArrayPrototype,
// JSStringPrototype, JSNumberBoolean, JSMath, JSDate, JSJson. Compiled member and keyed accesses
// reach the object model through Files/Code/VM_ObjectMember. The character table is generated at
// build time from Debian's unicode-data into Files/Support/UnicodeCharTable.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/Code/Code_Function.h"
#include "Files/Javascript/JSObject.h"

// The signature of every library method: the built-in call form plus the "this" object.
#define JS_METHOD(name)                                                                                  \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,                        \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args, \
              [[maybe_unused]] ZVObjectBase* thisObject)

// Makes the standard objects, once per loaded package, in object mode only (the header loader
// calls it after the global object exists).
void JS_InitBuiltinObjects();
// The resource object: every asset's name mapped to its index (the package loader, after the last
// chunk, in object mode only).
void JS_InitResource();

// The text form of a script object (installed as the values' object text hook): its "toString",
// found through the prototypes and called with no arguments. False without a callable one and for
// an object whose text is being made further up (a cycle).
bool JS_ObjectText(const RValue* object, RValue* text);

// One row of a library object's method table.
struct JSMethodRow {
    const char* name;
    JSNativeFunction native;
    int32_t length;
};

// A method-style function object: [[Call_Cpp]] the native, "length" its declared count, no
// [[Construct]].
ZVObjectBase* JS_NewMethod(JSNativeFunction native, int32_t length);
// Defines each row on object as a method with the flags (6 unless said otherwise).
void JS_DefineMethodRows(ZVObjectBase* object, const JSMethodRow* rows, size_t count, uint32_t flags);
template <size_t N>
void JS_DefineMethods(ZVObjectBase* object, const JSMethodRow (&rows)[N], uint32_t flags = kJSAttributesMethod) {
    JS_DefineMethodRows(object, rows, N, flags);
}

// A function object whose call runs the built-in routine with the call's arguments (self and other
// the "this" object when it is an instance) and, when construct is set, whose [[Construct]] is the
// routine too. takes, for a built-in of the function table, lists the argument counts its handler
// reads; a call with another count is given the next of them, the missing arguments undefined.
ZVObjectBase* JS_NewRoutineFunction(TRoutine routine, int32_t length, bool construct, BuiltinArgCounts takes = {});
// result becomes a new bare object (no prototype, no class) whose "[[Call_Cpp]]" runs the
// built-in routine: what a global or scope read of a built-in function's name gives. takes as for
// JS_NewRoutineFunction.
ZVObjectBase* JS_NewBuiltinCallable(RValue* result, TRoutine routine, BuiltinArgCounts takes);
// Links a constructor and its prototype both ways: the prototype's "constructor" (flags 0) and
// the constructor's `prototype` (slot 0, with prototypeFlags).
void JS_LinkConstructor(ZVObjectBase* constructor, ZVObjectBase* prototype, uint32_t prototypeFlags);

// Puts a value on the global object under name: into the package's global variable of that name
// when it has one (so compiled global reads see it), else as a named property.
void JS_DefineGlobal(const char* name, const RValue* value, uint32_t flags);
void JS_DefineGlobalObject(const char* name, ZVObjectBase* object, uint32_t flags);

// The stand-in for every standard method the runtime does not provide: ReferenceError
// "unimplemented function", the result left unset.
JS_METHOD(JS_Unimplemented);
// Raises TypeError "NoMessage" (the refusal of most library methods).
void JS_ThrowNoMessage();

// One error type: its prototype (held for the raise routines) and its constructor, returned.
ZVObjectBase* JS_MakeErrorType(const char* name, TRoutine constructorRoutine);

// The set-up routines, in the order JS_InitBuiltinObjects runs them.
void JS_InitFunction();
void JS_InitGlobal();
void JS_InitObject();
void JS_InitArray();
void JS_InitString();
void JS_InitMath();
void JS_InitBoolean();
void JS_InitErrors();
void JS_InitNumber();
void JS_InitDate();
void JS_InitRegExp();
void JS_InitJSON();

// result becomes a new script object of a JSON object's members (null members left out).
struct JsonValue;
void JS_ObjectFromJson(JsonValue* json, RValue* result);

// String objects: the String [[Construct]], a String object of a text (ToObject of a string), the
// objects' own-property hook, and the UTF-16 unit at a unit index of a UTF-8 text (0 outside it).
BUILTIN(JS_NewStringObject);
void JS_MakeStringObject(RValue* result, const char* text);
void JS_StringGetOwnProperty(ZVObjectBase* object, RValue* result, const char* name);
uint32_t JS_Utf16UnitAt(const char* text, int32_t index);

// The Date [[Construct]]: the current time, a number, a parsed text or UTC components.
BUILTIN(JS_DateConstruct);

// The Number [[Construct]]: a Number object of ToNumber of the first argument (0 without one).
BUILTIN(JS_NewNumberObject);

// Math.pow with the standard's special cases (tests read it directly).
double JS_MathPow(double x, double y);

// The global object's helpers: a byte's place among the first radix digits (either case), -1 when
// it is not one; whether a name is one of the built-in variables the cv object serves.
bool JS_IsRadixDigit(char character, int32_t radix);
int32_t JS_DigitValue(char character, int32_t radix);
bool JS_IsCvVariableName(const char* name);
