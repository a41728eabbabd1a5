/*
 * Carries out the script operations that are expressed as calls to built-ins: typeof, new,
 * instanceof, this and other, and the literals for arrays, objects and properties.
 * JS_InitHelperFunctions registers the table of helpers and then hands the try hook's index to the
 * VM, so it must run before that index is needed. The routines leave their answer in the result
 * value and report misuse through the JS_Throw functions. What an object can do is judged by its
 * internal entries, such as "[[Construct]]" and "[[HasInstance]]", not by a type tag.
 */
#include "Files/Javascript/JSHelpers.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Verify.h"
#include "Files/Javascript/JSArray.h"
#include "Files/Javascript/JSEnumerate.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/VariableList.h"

namespace {

// Script references arrive offset by this base: 100002 means script 2.
constexpr int32_t kScriptFunctionBase = 100000;

// Clearing the 64-bit payload before the pointer is stored leaves no bytes of the old value behind
// where pointers are narrower.
void SetObject(RValue* result, ZVObjectBase* object) {
    RValue_Release(result);
    result->v64 = 0;
    result->obj = object;
    result->flags = 0;
    result->kind = VALUE_OBJECT;
}

// Looks only in the object's own named map, not in its variable slots or its prototypes. A missing
// object or map counts as not owning the entry.
bool OwnsEntry(const ZVObjectBase* object, const char* name) {
    return object != nullptr && object->namedVars != nullptr && object->namedVars->FindByName(name) != nullptr;
}

// A function object given to an accessor holder's slot: kind accessor, or unset when not an object.
RValue AccessorSlot(const RValue& function) {
    // An unset slot is how F_JS_NewProperty learns that no usable function was given.
    RValue slot = RValue_MakeUnset();
    if (function.Kind() == VALUE_OBJECT && function.obj != nullptr) {
        slot.obj = function.obj;
        slot.kind = VALUE_ACCESSOR;
    }
    return slot;
}

// The built-in that sets a try block's catch and finally offsets.
constexpr char kTryHookName[] = "@@try_hook@@";

// The helpers in their registration order, with the argument counts they are registered with.
const BuiltinRow kHelperRows[] = {
    {"$ERROR", "message S", F_JS_Error_Report, 1},
    {"ERROR", "message S", F_JS_Error_Report, 1},
    {"testFailed", "message S", F_JS_Error_Report, 1},
    {"@@typeof@@", "value V -> string", F_JS_TypeOf, 1},
    {"@@new@@", "constructor V, ... -> value", F_JS_New, 1, ArgCountRange(1)},
    {"@@delete@@", "reference V", F_JS_Delete, 1},
    {kTryHookName, "catch label I, finally label I", F_JS_TryHook, 2},
    {"@@try_unhook@@", "", F_JS_TryUnhook, 0},
    {"@@throw@@", "value V", F_JS_Throw, 1},
    {"@@finish_catch@@", "", F_JS_FinishCatch, 0},
    {"@@finish_finally@@", "", F_JS_FinishFinally, 0},
    {"@@script_ref@@", "script I -> value", F_JS_ScriptRef, 0, ArgCounts({1})},
    {"@@instanceof@@", "constructor V, value V -> bool", F_JS_InstanceOf, 2},
    {"@@This@@", "-> value", F_JS_This, 0},
    {"@@Null@@", "-> value", F_JS_Null, 0},
    {"@@Other@@", "-> value", F_JS_Other, 0},
    {"@@GlobalScope@@", "-> value", F_JS_GlobalScope, 0},
    {"@@NewCVRArray@@", "[element V], ... -> array", F_JS_NewCVRArray, 0, ArgCountRange(0)},
    {"@@NewArray@@", "[element V], ... -> value", F_JS_NewArray, 0, ArgCountRange(0)},
    {"@@NewObject@@", "[name S], [value V], ... -> value", F_JS_NewObject, 0, ArgCountRange(0)},
    {"@@NewProperty@@", "[setter V], [getter V] -> value", F_JS_NewProperty, 0, ArgCountRange(0, 2)},
    {"@@ForInIterator@@", "object V -> value", F_JS_ForInIterator, 0, ArgCounts({1})},
    {"@@ForInIteratorGetNext@@", "iterator V -> value", F_JS_ForInIteratorGetNext, 0, ArgCounts({1})},
    {"@@ForInIteratorDelete@@", "iterator V", F_JS_ForInIteratorDelete, 0, ArgCounts({1})},
};

}  // namespace

void JS_InitHelperFunctions() {
    Code_AddFunctions(kHelperRows);
    // The stack check of predecoding stops following the stack after a try hook: its handlers
    // resume with the thrower's stack.
    int32_t tryHook = -1;
    // The lookup can succeed only once the rows above are registered.
    Code_FindFunction(kTryHookName, tryHook);
    VM_SetTryHookFunction(tryHook);
}

// The script's text is the message itself, never a format.
BUILTIN(F_JS_Error_Report) {
    // A missing argument or a null text reports an empty message.
    const char* text = argc > 0 ? ZVGetString(args, 0) : "";
    ScriptError("%s", text != nullptr ? text : "");
}

BUILTIN(F_JS_TypeOf) {
    // This name stays for kinds without a case below, such as VALUE_ARRAY and VALUE_PTR.
    const char* name = "[[unknown]]";
    switch (argc > 0 ? args[0].Kind() : VALUE_UNDEFINED) {
        case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: name = "number"; break;
        case VALUE_STRING: name = "string"; break;
        case VALUE_UNDEFINED: case VALUE_UNSET: name = "undefined"; break;
        case VALUE_OBJECT:
            // Only an object's own call entry makes it a "function"; one that merely inherits such
            // an entry is an "object", and so is a null object pointer.
            name = OwnsEntry(args[0].obj, "[[Call_Script]]") || OwnsEntry(args[0].obj, "[[Call_Cpp]]") ? "function" : "object";
            break;
        case VALUE_NULL: name = "object"; break;
        case VALUE_BOOL: name = "boolean"; break;
        default: break;
    }
    RValue_SetString(result, name);
}

BUILTIN(F_JS_New) {
    if (argc >= 1 && args[0].Kind() != VALUE_OBJECT) {
        // An unset value means the constructor's name had no value, hence the ReferenceError;
        // other non-objects are a TypeError. A call with no arguments passes this block and is
        // refused by the null test below.
        if (args[0].Kind() == VALUE_UNSET) JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        else JS_ThrowTypeError("Trying to construct something which isn't an object");
        return;
    }
    auto construct = argc >= 1 ? reinterpret_cast<TRoutine>(JS_InternalPointer(args[0].obj, "[[Construct]]")) : nullptr;
    if (construct == nullptr) {
        JS_ThrowTypeError("Trying to construct something that isn't a function");
        return;
    }
    // The constructor object itself travels in the self parameter, so a construct routine must not
    // treat self as an instance. For new F(a, b) argc is 3 here, and the routine gets 2 arguments
    // starting at a.
    construct(result, reinterpret_cast<CInstance*>(args[0].obj), other, argc - 1, args + 1);
}

BUILTIN(F_JS_Delete) {
    if (argc > 0) RValue_SetUndefined(&args[0]);
    RValue_SetUndefined(result);
}

BUILTIN(F_JS_ScriptRef) {
    // Without an argument the result is left as the caller passed it.
    if (argc < 1) return;
    JS_NewScriptFunction(result, ZVGetInt32(args, 0) - kScriptFunctionBase);
}

BUILTIN(F_JS_InstanceOf) {
    // The operands come in reverse: args[0] is the constructor on the right of instanceof and
    // args[1] the value on its left.
    if (argc < 2 || args[1].Kind() == VALUE_UNSET) return JS_ThrowReferenceError("lhs of instanceof does not exist");
    if (args[0].Kind() == VALUE_UNSET) return JS_ThrowReferenceError("rhs of instanceof does not exist");
    // Set before the remaining checks, so the result is already false if one of them raises an
    // error.
    RValue_Release(result);
    *result = RValue_MakeBool(false);
    if (args[0].Kind() != VALUE_OBJECT)
        return JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
    RValue hook;
    RValue_InitUnset(&hook);
    JS_GetProperty(args[0].obj, &hook, "[[HasInstance]]");
    // The hook is called as a native function, so anything but a raw pointer has to be refused
    // before the cast.
    if (hook.Kind() != VALUE_PTR) {
        RValue_Release(&hook);
        return JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
    }
    if (hook.ptr == nullptr) return JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
    using HasInstance = int32_t (*)(ZVObjectBase*, const RValue*);
    // The hook answers 1 for an instance and 2 when the left side is not an object; other answers
    // leave the result false.
    const int32_t answer = reinterpret_cast<HasInstance>(hook.ptr)(args[0].obj, &args[1]);
    if (answer == 2) return JS_ThrowTypeError("Left-hand side of instanceof is not an object");
    *result = RValue_MakeBool(answer == 1);
}

// The running code's self and other, whatever objects they are: a call hands a built-in only the
// instances among them.
BUILTIN(F_JS_This) {
    // The frame's self is preferred; the parameter is used only when no frame is running.
    SetObject(result, VM_CurrentFrame != nullptr ? VM_CurrentFrame->self : reinterpret_cast<ZVObjectBase*>(self));
}
BUILTIN(F_JS_Other) {
    SetObject(result, VM_CurrentFrame != nullptr ? VM_CurrentFrame->other : reinterpret_cast<ZVObjectBase*>(other));
}
BUILTIN(F_JS_GlobalScope) { SetObject(result, g_GlobalObject); }

BUILTIN(F_JS_Null) {
    RValue_Release(result);
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_NULL;
}

BUILTIN(F_JS_NewCVRArray) {
    RValue_Release(result);
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    // The result must be a complete array value before the loop, because Array_SetValue stores
    // through it. With no arguments it stays empty.
    result->arr = RValueArray_Create(result);
    for (int32_t i = 0; i < argc; ++i) Array_SetValue(result, &args[i], i);
}

BUILTIN(F_JS_NewArray) {
    // The elements can be stored only after this succeeds, since they go into the store of the
    // object it leaves in the result.
    if (!JS_NewArray(result, argc)) return JS_ThrowRangeError("NoMessage");
    for (int32_t i = 0; i < argc; ++i) JS_ElementStore_Set(result->obj, static_cast<uint32_t>(i), &args[i]);
}

// Pairs of (name, value); an odd trailing name has no value and is ignored.
BUILTIN(F_JS_NewObject) {
    ZVObjectBase* object = JS_NewObjectValue(result);
    // Integer division drops an odd last argument: 5 arguments make 2 pairs.
    for (int32_t pair = 0; pair < argc / 2; ++pair) {
        const RValue& key = args[2 * pair];
        const char* name = key.Kind() == VALUE_STRING ? RValue_GetStringText(&key) : nullptr;
        // A key that is not a string drops its whole pair, and the pairs after it are still taken.
        if (name == nullptr) continue;
        // The flags are changed on this local value, so the argument's own flags stay as they
        // were.
        RValue value = args[2 * pair + 1];
        value.flags |= kJSAttributesAssigned;
        // A name that already has a slot outside the named map is written in place; inserting a
        // node too would leave the object with two properties of one name.
        if (RValue* slot = JS_OwnPropertySlot(object, name); slot != nullptr && object->namedVars->FindByName(name) == nullptr) {
            RValue_Copy(slot, &value);
            slot->flags = kJSAttributesAssigned;
            continue;
        }
        if (VariableNode* node = VariableNode_NewByName(name)) {
            RValue_Copy(&node->value, &value);
            // The attributes are set explicitly, without relying on RValue_Copy to carry them
            // over.
            node->value.flags = value.flags;
            object->namedVars->Insert(node);
        }
    }
}

// (setter, getter): a new accessor holder; a slot whose argument is not an object stays empty.
BUILTIN(F_JS_NewProperty) {
    const RValue setter = argc > 0 ? AccessorSlot(args[0]) : RValue_MakeUnset();
    const RValue getter = argc > 1 ? AccessorSlot(args[1]) : RValue_MakeUnset();
    // Script code passes the setter first, but JS_MakeAccessor takes the getter first, so the
    // order is swapped here.
    ZVObjectBase* holder = JS_MakeAccessor(getter.Kind() == VALUE_ACCESSOR ? getter.obj : nullptr,
                                           setter.Kind() == VALUE_ACCESSOR ? setter.obj : nullptr);
    SetObject(result, holder);
}
