#include "Files/Javascript/JSBuiltins.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Files/Javascript/JSObject.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValue.h"

namespace {

constexpr const char kRoutineEntry[] = "[[Routine]]";
// The argument counts a built-in's handler takes (BuiltinArgCounts bits), on the function objects
// that carry a built-in of the function table.
constexpr const char kArgCountsEntry[] = "[[ArgCounts]]";

// The [[Call_Cpp]] of routine function objects: the routine the callee carries, with the call's
// arguments. A script may call a built-in it holds as a value with any number of arguments, while
// a handler may read as many as the counts it takes: a call with fewer hands it the call's
// arguments followed by undefined ones up to the next count it takes, so no handler reads past
// what the call pushed. The count it is told stays the call's, so handlers that check it (those
// that do nothing with fewer) still see the short call.
JS_METHOD(CallRoutine) {
    ZVObjectBase* callee = JS_CurrentCallee();
    auto routine = reinterpret_cast<TRoutine>(callee != nullptr ? JS_InternalPointer(callee, kRoutineEntry) : nullptr);
    if (routine == nullptr) return RValue_SetUndefined(result);
    const BuiltinArgCounts takes{
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(JS_InternalPointer(callee, kArgCountsEntry)))};
    int32_t wanted = argc;
    if (!takes.Empty())
        while (wanted < BuiltinArgCounts::kTop && !takes.Holds(wanted)) ++wanted;
    if (wanted == argc || wanted >= BuiltinArgCounts::kTop) return routine(result, self, other, argc, args);
    // The handler borrows its arguments, as it borrows the stack's: the copies are not released.
    std::vector<RValue> padded(static_cast<size_t>(wanted), RValue_MakeUndefined());
    std::copy(args, args + argc, padded.begin());
    routine(result, self, other, argc, padded.data());
}

}  // namespace

void JS_InitBuiltinObjects() {
    if (g_GlobalObject == nullptr) return;
    JS_InitFunction();
    JS_InitGlobal();
    JS_InitObject();
    JS_InitArray();
    JS_InitString();
    JS_InitMath();
    JS_InitBoolean();
    JS_InitErrors();
    JS_InitNumber();
    JS_InitDate();
    JS_InitRegExp();
    JS_InitJSON();
    JS_NoteRuntimeObjects();
}

ZVObjectBase* JS_NewMethod(JSNativeFunction native, int32_t length) { return JS_NewCppFunction(native, length, false); }

void JS_DefineMethodRows(ZVObjectBase* object, const JSMethodRow* rows, size_t count, uint32_t flags) {
    for (size_t i = 0; i < count; ++i) object->AddObject(rows[i].name, JS_NewMethod(rows[i].native, rows[i].length), flags);
}

ZVObjectBase* JS_NewRoutineFunction(TRoutine routine, int32_t length, bool construct, BuiltinArgCounts takes) {
    ZVObjectBase* function = JS_NewMethod(CallRoutine, length);
    function->AddPtr(kRoutineEntry, reinterpret_cast<void*>(routine), 0);
    if (!takes.Empty()) function->AddPtr(kArgCountsEntry, reinterpret_cast<void*>(uintptr_t{takes.bits}), 0);
    if (construct) function->AddPtr("[[Construct]]", reinterpret_cast<void*>(routine), 0);
    return function;
}

ZVObjectBase* JS_NewBuiltinCallable(RValue* result, TRoutine routine, BuiltinArgCounts takes) {
    ZVObjectBase* callable = RValue_CreateObject(result);
    // The routine sits beside the call entry: [[Call_Cpp]] has the method form, which a built-in
    // routine lacks.
    callable->AddPtr("[[Call_Cpp]]", reinterpret_cast<void*>(&CallRoutine), 0);
    callable->AddPtr(kRoutineEntry, reinterpret_cast<void*>(routine), 0);
    if (!takes.Empty()) callable->AddPtr(kArgCountsEntry, reinterpret_cast<void*>(uintptr_t{takes.bits}), 0);
    return callable;
}

void JS_LinkConstructor(ZVObjectBase* constructor, ZVObjectBase* prototype, uint32_t prototypeFlags) {
    prototype->AddObject("constructor", constructor, 0);
    if (RValue* slot = constructor->VariableRef(0)) {
        RValue_Release(slot);
        slot->obj = prototype;
        slot->flags = prototypeFlags;
        slot->kind = VALUE_OBJECT;
    }
}

void JS_DefineGlobal(const char* name, const RValue* value, uint32_t flags) {
    if (g_GlobalObject != nullptr) g_GlobalObject->AddRValue(name, value, flags);
}

void JS_DefineGlobalObject(const char* name, ZVObjectBase* object, uint32_t flags) {
    if (g_GlobalObject != nullptr) g_GlobalObject->AddObject(name, object, flags);
}

JS_METHOD(JS_Unimplemented) { JS_ThrowReferenceError("unimplemented function"); }

void JS_ThrowNoMessage() { JS_ThrowTypeError("NoMessage"); }

bool JS_ObjectText(const RValue* object, RValue* text) {
    // The objects whose text is being made: an object met again inside its own toString (or its
    // properties' texts) appends nothing.
    static std::vector<ZVObjectBase*> s_entered;
    ZVObjectBase* self = object != nullptr && object->Kind() == VALUE_OBJECT ? object->obj : nullptr;
    if (self == nullptr || std::find(s_entered.begin(), s_entered.end(), self) != s_entered.end()) return false;
    RValue method;
    RValue_InitUnset(&method);
    JS_GetProperty(self, &method, "toString");
    bool made = false;
    if (JS_IsCallable(&method)) {
        s_entered.push_back(self);
        made = JS_CallValue(self, text, &method, 0, nullptr) == 0 && text->Kind() == VALUE_STRING;
        s_entered.pop_back();
    }
    RValue_Release(&method);
    return made;
}
