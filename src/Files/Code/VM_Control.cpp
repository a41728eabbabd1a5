// Instructions that move the program counter or change the running function: branches, calls,
// ret and exit.
#include <cstring>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/CodeChunks.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Engine.h"
#include "Files/Services/Profiler.h"
#include "Files/Extension/Extension.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Script/Script.h"
#include "Files/Variable/RValueConvert.h"

namespace {

constexpr int32_t kValueBytes = 16;
constexpr const char kScriptExecuteName[] = "script_execute";

inline void CountBranch() {
    if (VM_CountBranch()) VM_MessagePump();
}

inline uint8_t* Jump(uint32_t word, uint8_t* sp, VMExecFrame* frame) {
    frame->pc = frame->pc - 4 + VM_BranchDistance(word);
    frame->nextHandler = frame->offsetMap[frame->pc / 4];
    return VM_KeepRunRoom(sp, frame);
}

inline int32_t PopBool(uint8_t*& sp) {
    int32_t value;
    std::memcpy(&value, sp, 4);
    sp += 4;
    return value;
}

inline uint32_t ReadOperand(const uint8_t* operand) {
    uint32_t v;
    std::memcpy(&v, operand, 4);
    return v;
}

// The n argument values (and extra more entries) lie inside the running function's part of the
// stack; damaged code that pops more than it pushed is stopped here, not read past the records.
inline bool OnStack(const uint8_t* sp, int32_t entries, const VMExecFrame* frame) {
    return int64_t(entries) * kValueBytes <= reinterpret_cast<const uint8_t*>(frame->callRecord) - sp;
}

uint8_t* StackTooShort(uint8_t* sp, VMExecFrame* frame) {
    VM_Error(frame, "DoCall :: Execution Engine stack underflow");
    return sp;
}

inline void MakeUndefined(RValue* v) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
}

// Releases the n arguments at args and leaves result in the slot of the last one, which is at
// top (the stack pointer before the call); answers that slot.
inline uint8_t* PopArgumentsPushResult(uint8_t* top, RValue* args, int32_t n, const RValue& result) {
    for (int32_t i = 0; i < n; ++i) {
        RValue_Release(&args[i]);
        MakeUndefined(&args[i]);
    }
    uint8_t* slot = top + (n - 1) * kValueBytes;
    std::memcpy(slot, &result, kValueBytes);
    return slot;
}

// Arguments on a 4-byte boundary are moved down 4 bytes for the call: built-ins read them as an
// RValue array.
inline RValue* AlignedArguments(uint8_t* sp, int32_t n) {
    if ((reinterpret_cast<uintptr_t>(sp) & 7) == 0) return reinterpret_cast<RValue*>(sp);
    std::memmove(sp - 4, sp, static_cast<size_t>(n) * kValueBytes);
    return reinterpret_cast<RValue*>(sp - 4);
}

uint8_t* CallBuiltin(int32_t f, int32_t n, uint8_t* sp, VMExecFrame* frame) {
    BuiltinFunction* const entry = Code_GetFunction(f);
    if (entry == nullptr) {
        VM_Error(frame, "DoCall :: Execution Engine type error");
        return sp;
    }
    if (!OnStack(sp, n, frame)) return StackTooShort(sp, frame);
    RValue result{};
    BuiltinFunction* const savedBuiltin = VM_CurrentBuiltin;
    const char* const savedName = g_CurrentBuiltinName;
    VM_CurrentBuiltin = entry;
    g_CurrentBuiltinName = entry->name;
    VM_BuiltinStackTop = sp;
    RValue* args = AlignedArguments(sp, n);
    if (entry->handler != nullptr) {
        // Profiled runs take this loop (VM_Execute routes them here): the fast loop has no test.
        const bool profiled = g_ProfilerActive;
        if (profiled) CProfiler_BeginZone(kZoneBuiltin, f);
        entry->handler(&result, VM_BuiltinInstance(frame->self), VM_BuiltinInstance(frame->other), n, args);
        if (profiled) CProfiler_EndZone();
    }
    VM_CurrentBuiltin = savedBuiltin;
    g_CurrentBuiltinName = savedName;
    VM_CurrentFrame = frame;
    if (VM_PendingThrow.pending) return VM_AbandonBuiltinCall(sp, args, n, &result);
    return PopArgumentsPushResult(sp, args, n, result);
}

uint8_t* CallScriptIndex(int32_t script, int32_t n, uint8_t* sp, VMExecFrame* frame) {
    if (!OnStack(sp, n, frame)) return StackTooShort(sp, frame);
    return VM_CallScript(Script_Get(script), n, sp, frame, nullptr, nullptr);
}

// A function value in script_execute's first place is called as the built-in calls one: with the
// running code's self as its this and every argument after it, its result pushed as a built-in's.
uint8_t* CallExecutedFunction(int32_t n, uint8_t* sp, VMExecFrame* frame) {
    RValue result{};
    RValue* args = AlignedArguments(sp, n);
    JS_CallValue(frame->self, &result, &args[0], n - 1, args + 1);
    VM_CurrentFrame = frame;
    if (VM_PendingThrow.pending) return VM_AbandonBuiltinCall(sp, args, n, &result);
    return PopArgumentsPushResult(sp, args, n, result);
}

// script_execute compiled as a call: the first argument names the script, the rest are its own.
// Every argument goes to the script, and an index that names none stops the game, as any call of
// a missing script does (the built-in's own limits hold only where it is called as a built-in).
uint8_t* CallScriptExecute(int32_t n, uint8_t* sp, VMExecFrame* frame) {
    if (n < 1) {
        VM_Error(frame, "call to non-existent script\n");
        sp -= kValueBytes;
        VM_StoreZero(sp);
        return sp;
    }
    if (!OnStack(sp, n, frame)) return StackTooShort(sp, frame);
    RValue first;
    std::memcpy(&first, sp, kValueBytes);
    if (g_GameHeader.objectMode && first.Kind() == VALUE_OBJECT && JS_HasCallEntry(first.obj))
        return CallExecutedFunction(n, sp, frame);
    const char* const savedName = g_CurrentBuiltinName;
    g_CurrentBuiltinName = kScriptExecuteName;
    const int32_t script = ZVGetInt32(&first, 0);
    g_CurrentBuiltinName = savedName;
    RValue_Release(&first);
    return CallScriptIndex(script, n - 1, sp + kValueBytes, frame);
}

// Extension functions from 500000 up, id 0 included: the packages answer by id.
uint8_t* CallExtension(int32_t f, int32_t n, uint8_t* sp, VMExecFrame* frame) {
    if (!OnStack(sp, n, frame)) return StackTooShort(sp, frame);
    RValue result = RValue_MakeReal(0.0);
    RValue* args = AlignedArguments(sp, n);
    Extension_CallByFunctionIndex(f, n, args, &result);
    VM_CurrentFrame = frame;
    return PopArgumentsPushResult(sp, args, n, result);
}

uint8_t* CallByIndex(int32_t f, int32_t n, uint8_t* sp, VMExecFrame* frame) {
    if (f < kFunctionScriptBase) return CallBuiltin(f, n, sp, frame);
    if (f == kFunctionScriptExecute) return CallScriptExecute(n, sp, frame);
    if (f < kFunctionExtensionBase) return CallScriptIndex(f - kFunctionScriptBase, n, sp, frame);
    return CallExtension(f, n, sp, frame);
}

// A call through a value: the callee on top, "this" under it, then the arguments. Callable objects
// are the script-object runtime's: script functions run here as script calls, natives are called
// directly; anything else raises.
ZVObjectBase* ThisObjectOf(const RValue& thisValue, RValue* converted, VMExecFrame* frame) {
    const uint32_t kind = thisValue.Kind();
    if (kind == VALUE_OBJECT || kind == VALUE_PTR) return static_cast<ZVObjectBase*>(thisValue.ptr);
    if (F_JS_ToObject(converted, &thisValue) == kJSDone && converted->Kind() == VALUE_OBJECT) return converted->obj;
    VM_Error(frame, "could not convert rvalue of kind=%d to object", static_cast<int>(kind));
    return nullptr;
}

uint8_t* CallValue(int32_t n, uint8_t* sp, VMExecFrame* frame) {
    if (!OnStack(sp, n + 2, frame)) return StackTooShort(sp, frame);
    RValue callee, thisValue;
    std::memcpy(&callee, sp, kValueBytes);
    std::memcpy(&thisValue, sp + kValueBytes, kValueBytes);
    ZVObjectBase* function = callee.Kind() == VALUE_OBJECT ? callee.obj : nullptr;
    auto* script = function != nullptr ? static_cast<CScript*>(JS_InternalPointer(function, "[[Call_Script]]")) : nullptr;
    auto native = function != nullptr ? reinterpret_cast<JSNativeFunction>(JS_InternalPointer(function, "[[Call_Cpp]]"))
                                      : nullptr;
    if (script == nullptr && native == nullptr) {
        if (callee.Kind() == VALUE_UNSET) JS_ThrowReferenceError("Invalid callv target");
        else if (callee.Kind() != VALUE_OBJECT) JS_ThrowTypeError("Invalid callv target #2");
        else JS_ThrowTypeError("Invalid callv target #1");
        RValue_Release(&callee);
        return sp + kValueBytes;
    }
    uint8_t* const arguments = sp + 2 * kValueBytes;
    RValue converted;
    RValue_InitUnset(&converted);
    ZVObjectBase* thisObject = ThisObjectOf(thisValue, &converted, frame);
    if (script != nullptr) {
        ZVObjectBase* locals = ZVObjectBase::Alloc(g_VariableCounts.locals > 1 ? g_VariableCounts.locals : 1, VALUE_UNSET, true);
        locals->outerScope = JS_ScopeOf(function);
        RValue argumentsObject;
        RValue_InitUnset(&argumentsObject);
        // Only object mode reads an arguments object, and only its collector would free one.
        if (g_GameHeader.objectMode) {
            // The arguments object copies the values; an aligned view of them serves its reader.
            std::vector<RValue> view(static_cast<size_t>(n));
            if (n > 0) std::memcpy(static_cast<void*>(view.data()), arguments, static_cast<size_t>(n) * kValueBytes);
            JS_CreateArgumentsObject(&argumentsObject, function, n, view.data(), false);
        }
        RValue_Release(&thisValue);
        uint8_t* top = VM_CallScript(script, n, arguments, frame, locals, argumentsObject.obj);
        if (frame->locals == locals) {
            // The call began: its return frees the locals as any call's, unless a function made
            // inside it closes over them. Outside object mode nothing else ever would.
            frame->localsSupplied = 0;
            frame->self = thisObject;
        } else {
            ZVObjectBase::Free(locals);
        }
        RValue_Release(&converted);
        return top;
    }
    RValue result = RValue_MakeUndefined();
    RValue* args = AlignedArguments(arguments, n);
    // Through the runtime's call, so the native sees itself as the callee (natives shared by
    // several function objects tell them apart that way).
    JS_CallFunction(function, thisObject, &result, n, args);
    VM_CurrentFrame = frame;
    RValue_Release(&converted);
    RValue_Release(&thisValue);
    if (VM_PendingThrow.pending) return VM_AbandonBuiltinCall(arguments, args, n, &result);
    return PopArgumentsPushResult(arguments, args, n, result);
}

// The returned entry as a value of its own; false with undefined when the type names no entry or
// the function's stack does not hold it.
int32_t TakeReturned(uint32_t word, uint8_t* sp, const VMExecFrame* frame, RValue* value) {
    const uint32_t type = VM_TypeByte(word);
    MakeUndefined(value);
    if (type > VM_TYPE_STRING) return 0;
    const int32_t width = VM_StackEntrySize(type);
    if (width > reinterpret_cast<const uint8_t*>(frame->callRecord) - sp) return 0;
    VM_ReadStackEntry(value, type, sp);
    return width;
}

}  // namespace

VM_HANDLER(DoBranch) {
    (void)operand;
    CountBranch();
    return Jump(word, sp, frame);
}

VM_HANDLER(DoBranchTrue) {
    (void)operand;
    CountBranch();
    if (PopBool(sp) != 0) return Jump(word, sp, frame);
    return VM_KeepRunRoom(sp, frame);
}

VM_HANDLER(DoBranchFalse) {
    (void)operand;
    CountBranch();
    if (PopBool(sp) == 0) return Jump(word, sp, frame);
    return VM_KeepRunRoom(sp, frame);
}

VM_HANDLER(DoCall) {
    const int32_t n = VM_ArgumentCount(word);
    switch (VM_Type1(word)) {
        case VM_TYPE_INT32: return CallByIndex(static_cast<int32_t>(ReadOperand(operand)), n, sp, frame);
        case VM_TYPE_VARIABLE: return CallValue(n, sp, frame);
        default: VM_Error(frame, "DoCall :: Execution Engine type error"); return sp;
    }
}

VM_HANDLER(VM_CallBuiltinFast) {
    return CallBuiltin(static_cast<int32_t>(ReadOperand(operand)), VM_ArgumentCount(word), sp, frame);
}

VM_HANDLER(VM_CallScriptFast) {
    return CallScriptIndex(static_cast<int32_t>(ReadOperand(operand)) - kFunctionScriptBase, VM_ArgumentCount(word),
                           sp, frame);
}

VM_HANDLER(DoRet) {
    (void)operand;
    RValue value;
    const int32_t width = TakeReturned(word, sp, frame, &value);
    if (frame->callDepth <= 0) {
        // The entry stays on top as a whole value, where the loop's finish takes the result.
        frame->pc = frame->codeLength;
        frame->nextHandler = frame->offsetMap[frame->pc / 4];
        uint8_t* slot = sp + width - kValueBytes;
        std::memcpy(slot, &value, kValueBytes);
        return slot;
    }
    uint8_t* slot = VM_PopFrame(sp, frame) - kValueBytes;
    std::memcpy(slot, &value, kValueBytes);
    return slot;
}

VM_HANDLER(DoExit) {
    (void)word;
    (void)operand;
    if (frame->callDepth <= 0) {
        frame->pc = frame->codeLength;
        frame->nextHandler = frame->offsetMap[frame->pc / 4];
        return sp;
    }
    sp = VM_PopFrame(reinterpret_cast<uint8_t*>(frame->callRecord), frame) - kValueBytes;
    VM_StoreZero(sp);
    return sp;
}
