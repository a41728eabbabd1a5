// The Function prototype object with toString, apply, call and bind, the Function constructor, and
// the seven error types: their prototypes (name, message, toString) and constructors.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Javascript/JSBuiltins.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueString.h"

namespace {

// apply passes at most this many arguments: a larger array-like length is a RangeError rather
// than a temporary array sized by the script.
constexpr uint32_t kMaxApplyArguments = 65536;

bool HasClass(const ZVObjectBase* object, const char* className) {
    return object != nullptr && std::strcmp(JS_ClassOf(object), className) == 0;
}

// The text of a property through [[Get]] and ToString; false when the conversion threw.
bool PropertyText(ZVObjectBase* object, const char* name, RValue* text) {
    RValue value;
    RValue_InitUnset(&value);
    JS_Get(object, &value, name);
    if (value.Kind() == VALUE_UNSET) RValue_SetUndefined(&value);
    const int32_t answer = JS_ToString(text, &value);
    RValue_Release(&value);
    if (answer == kJSDone && text->Kind() == VALUE_STRING) return true;
    if (answer == kJSFailed) JS_ThrowNoMessage();
    return false;
}

JS_METHOD(ErrorToString) {
    if (!HasClass(thisObject, "Error")) return JS_ThrowNoMessage();
    RValue name, message;
    RValue_InitUnset(&name);
    RValue_InitUnset(&message);
    if (PropertyText(thisObject, "name", &name) && PropertyText(thisObject, "message", &message)) {
        const std::string n = RValue_GetStringText(&name) != nullptr ? RValue_GetStringText(&name) : "";
        const std::string m = RValue_GetStringText(&message) != nullptr ? RValue_GetStringText(&message) : "";
        const std::string text = n.empty() ? m : m.empty() ? n : n + ": " + m;
        RValue_SetString(result, text.c_str());
    }
    RValue_Release(&name);
    RValue_Release(&message);
}

JS_METHOD(FunctionToString) {
    if (!HasClass(thisObject, "Function")) return JS_ThrowNoMessage();
    RValue_SetString(result, "function () {}");
}

// The this of a call made by apply and call: objects as they are, primitives wrapped, anything
// else the global object.
ZVObjectBase* CalleeThis(int32_t argc, RValue* args, RValue* holder) {
    RValue_InitUnset(holder);
    if (argc < 1) return g_GlobalObject;
    switch (args[0].Kind()) {
        case VALUE_OBJECT: return args[0].obj != nullptr ? args[0].obj : g_GlobalObject;
        case VALUE_REAL: case VALUE_STRING: case VALUE_BOOL: case VALUE_INT32: case VALUE_INT64:
            if (F_JS_ToObject(holder, &args[0]) == kJSDone && holder->Kind() == VALUE_OBJECT) return holder->obj;
            return g_GlobalObject;
        default: return g_GlobalObject;
    }
}

JS_METHOD(FunctionApply) {
    if (thisObject == nullptr || !JS_HasCallEntry(thisObject))
        return JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
    std::vector<RValue> list;
    if (argc >= 2 && args[1].Kind() == VALUE_OBJECT && args[1].obj != nullptr) {
        ZVObjectBase* arrayLike = args[1].obj;
        RValue length, count;
        RValue_InitUnset(&length);
        RValue_InitUnset(&count);
        JS_Get(arrayLike, &length, "length");
        if (length.Kind() == VALUE_UNSET) RValue_SetUndefined(&length);
        const int32_t answer = JS_ToUint32(&count, &length);
        RValue_Release(&length);
        if (answer != kJSDone) {
            if (answer == kJSFailed) JS_ThrowNoMessage();
            return;
        }
        const uint32_t n = static_cast<uint32_t>(count.real);
        if (n > kMaxApplyArguments) return JS_ThrowRangeError("NoMessage");
        list.resize(n);
        char name[16];
        for (uint32_t i = 0; i < n; ++i) {
            RValue_InitUnset(&list[i]);
            std::snprintf(name, sizeof name, "%u", i);
            JS_Get(arrayLike, &list[i], name);
            if (list[i].Kind() == VALUE_UNSET) RValue_SetUndefined(&list[i]);
        }
    } else if (argc >= 2 && args[1].Kind() != VALUE_UNDEFINED && args[1].Kind() != VALUE_NULL &&
               args[1].Kind() != VALUE_UNSET) {
        return JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
    }
    RValue holder;
    ZVObjectBase* calleeThis = CalleeThis(argc, args, &holder);
    JS_CallFunction(thisObject, calleeThis, result, static_cast<int32_t>(list.size()), list.data());
    for (RValue& value : list) RValue_Release(&value);
    RValue_Release(&holder);
}

JS_METHOD(FunctionCall) {
    if (thisObject == nullptr || !JS_HasCallEntry(thisObject))
        return JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
    RValue holder;
    ZVObjectBase* calleeThis = CalleeThis(argc, args, &holder);
    JS_CallFunction(thisObject, calleeThis, result, argc > 1 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
    RValue_Release(&holder);
}

// The Function prototype called as a function gives undefined. The Function constructor makes
// nothing (scripts cannot create functions from text): the result stays as the caller passed it.
JS_METHOD(ReturnUndefined) { RValue_SetUndefined(result); }
BUILTIN(F_JS_FunctionConstructor) {}

const JSMethodRow kFunctionPrototypeMethods[] = {
    {"toString", FunctionToString, 0},
    {"apply", FunctionApply, 1},
    {"call", FunctionCall, 1},
    {"bind", JS_Unimplemented, 0},
};

#define JS_ERROR_ROW(ident, name) {name, F_JS_##ident},
struct ErrorType {
    const char* name;
    TRoutine constructor;
};
const ErrorType kErrorTypes[] = {JS_ERROR_TYPES(JS_ERROR_ROW)};
#undef JS_ERROR_ROW

}  // namespace

void JS_InitFunction() {
    ZVObjectBase* prototype = JS_FunctionPrototype();
    prototype->AddString(kJSClass, "[[Function]]", 0);
    prototype->AddReal(kJSExtensible, 1.0, 0);
    JS_DefineMethods(prototype, kFunctionPrototypeMethods);
    prototype->AddPtr("[[Call_Cpp]]", reinterpret_cast<void*>(&ReturnUndefined), 0);
    prototype->AddReal("length", 0.0, 0);
    ZVObjectBase* constructor = JS_NewRoutineFunction(F_JS_FunctionConstructor, 0, true);
    JS_LinkConstructor(constructor, prototype, kJSAttributesMethod);
    JS_DefineGlobalObject("Function", constructor, 0);
}

ZVObjectBase* JS_MakeErrorType(const char* name, TRoutine constructorRoutine) {
    // The registry makes the prototype with "Error"'s prototype (or, for Error, the Object
    // prototype) as its own.
    ZVObjectBase* prototype = JS_NamedPrototype(name);
    prototype->AddString(kJSClass, "Error", 0);
    prototype->AddReal(kJSExtensible, 1.0, 0);
    prototype->AddString("name", name, 0);
    prototype->AddString("message", "", 0);
    prototype->AddObject("toString", JS_NewMethod(ErrorToString, 0), 0);
    ZVObjectBase* constructor = JS_NewRoutineFunction(constructorRoutine, 0, true);
    JS_LinkConstructor(constructor, prototype, kJSAttributesMethod);
    return constructor;
}

void JS_InitErrors() {
    std::vector<ZVObjectBase*> constructors;
    for (const ErrorType& type : kErrorTypes) constructors.push_back(JS_MakeErrorType(type.name, type.constructor));
    for (size_t i = 0; i < constructors.size(); ++i) JS_DefineGlobalObject(kErrorTypes[i].name, constructors[i], 0);
}
