#include "Files/Javascript/JSThrow.h"

#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Engine.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

// Touched only on the game thread.
struct JSExceptionState {
    RValue value = RValue_MakeUndefined();
    bool throwing = false;
    VMExecFrame* handlerFrame = nullptr;
};
JSExceptionState s_state;

// The first node of the record that names a handler (a node with neither offset is passed over).
VMTryRecord* HandlerOf(const VMCallRecord* record) {
    for (VMTryRecord* node = record->tryRecord; node != nullptr; node = node->next)
        if (node->catchOffset != -1 || node->finallyOffset != -1) return node;
    return nullptr;
}

// An error object that has no text form of its own reads as "name: message".
void ErrorText(RValue* text, const RValue* value) {
    std::string joined;
    if (value->Kind() == VALUE_OBJECT && value->obj != nullptr) {
        for (const char* field : {"name", "message"}) {
            RValue part;
            RValue_InitUnset(&part);
            JS_Get(value->obj, &part, field);
            const char* partText = part.Kind() == VALUE_STRING ? RValue_GetStringText(&part) : nullptr;
            if (partText != nullptr) joined += (joined.empty() ? "" : ": ") + std::string(partText);
            RValue_Release(&part);
        }
    }
    RValue_SetString(text, joined.c_str());
}

// Whether any running script call has a try handler: without one a raise cannot be caught.
bool HandlerExists() {
    for (VMExecFrame* frame = VM_CurrentFrame; frame != nullptr; frame = frame->outer) {
        if (frame->stackBase == nullptr) continue;
        for (VMCallRecord* record = frame->callRecord; record != nullptr; record = VM_RecordAtFromEnd(frame, record->previousFromEnd))
            if (HandlerOf(record) != nullptr) return true;
    }
    return false;
}

void RaiseNamed(const char* name, const char* message) {
    if (!HandlerExists()) {
        // Nothing could catch it: report it as its error object's toString would read ("name" alone
        // for an empty message), and make none.
        if (message == nullptr || *message == '\0') ScriptError("Unable to find a handler for exception %s", name);
        else ScriptError("Unable to find a handler for exception %s: %s", name, message);
        VM_AbandonRuns();
        return;
    }
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, message != nullptr ? message : "");
    RValue error;
    RValue_InitUnset(&error);
    JS_NewError(name, JS_NamedPrototype(name), &error, 1, &text);
    JS_Throw(&error);
    RValue_Release(&text);
    RValue_Release(&error);
}

}  // namespace

bool JS_IsThrowing() { return s_state.throwing; }
const RValue* JS_ExceptionValue() { return &s_state.value; }

void JS_ResetExceptionState() {
    RValue_Release(&s_state.value);
    s_state.value = RValue_MakeUndefined();
    s_state.throwing = false;
    s_state.handlerFrame = nullptr;
}

void JS_Throw(const RValue* value) {
    // Retained before the old value goes: the new one may live inside it.
    RValue taken = RValue_Retained(value);
    RValue_Release(&s_state.value);
    s_state.value = taken;
    s_state.throwing = true;
    JS_Unwind();
}

void JS_Unwind() {
    for (VMExecFrame* frame = VM_CurrentFrame; frame != nullptr; frame = frame->outer) {
        if (frame->stackBase == nullptr || frame->callRecord == nullptr) continue;
        while (frame->callDepth > 0 && HandlerOf(frame->callRecord) == nullptr)
            VM_PopFrame(reinterpret_cast<uint8_t*>(frame->callRecord), frame);
        VMTryRecord* node = HandlerOf(frame->callRecord);
        if (node == nullptr) continue;
        frame->pc = node->catchOffset != -1 ? node->catchOffset : node->finallyOffset;
        s_state.handlerFrame = frame;
        // The stack's copy takes a reference of its own; the interpreter moves it onto the stack.
        VM_PendingThrow.value = RValue_Retained(&s_state.value);
        VM_PendingThrow.stackPosition = VM_BlockEnd(frame) - node->resumeFromEnd;
        VM_PendingThrow.frame = frame;
        VM_PendingThrow.pending = true;
        return;
    }
    VM_PendingThrow.pending = false;
    s_state.throwing = false;
    RValue text = RValue_MakeUndefined();
    if (JS_ToString(&text, &s_state.value) != kJSDone || text.Kind() != VALUE_STRING) ErrorText(&text, &s_state.value);
    // A getter run by the conversion may itself have thrown: only one report.
    VM_PendingThrow.pending = false;
    ScriptError("Unable to find a handler for exception %s", RValue_GetStringText(&text));
    RValue_Release(&text);
    VM_AbandonRuns();
}

void JS_NewError(const char* name, ZVObjectBase* prototype, RValue* result, int32_t argc, RValue* args) {
    RValue message = RValue_MakeUndefined();
    if (argc > 0 && args != nullptr) {
        if (JS_ToString(&message, &args[0]) != kJSDone || message.Kind() != VALUE_STRING) RValue_SetString(&message, "");
    } else {
        RValue_SetString(&message, "");
    }
    ZVObjectBase* error = JS_NewObjectValue(result);
    if (prototype != nullptr) error->AddObject(kJSPrototype, prototype, 0);
    error->AddString(kJSClass, "Error", 0);
    error->AddReal(kJSExtensible, 1.0, 0);
    error->AddRValue("message", &message, 0);
    error->AddString("name", name, 0);
    RValue_Release(&message);

    JS_SetConstructorLink(error);
}

void JS_ThrowTypeError(const char* message) { RaiseNamed("TypeError", message); }
void JS_ThrowReferenceError(const char* message) { RaiseNamed("ReferenceError", message); }
void JS_ThrowRangeError(const char* message) { RaiseNamed("RangeError", message); }
void JS_ThrowSyntaxError(const char* message) { RaiseNamed("SyntaxError", message); }

BUILTIN(F_JS_Throw) {
    if (argc < 1) {
        const RValue undefined = RValue_MakeUndefined();
        JS_Throw(&undefined);
        return;
    }
    JS_Throw(&args[0]);
}

BUILTIN(F_JS_TryHook) {
    VMExecFrame* frame = VM_CurrentFrame;
    if (frame == nullptr || frame->callRecord == nullptr || frame->stackBase == nullptr) return;
    auto* node = static_cast<VMTryRecord*>(MemoryManager::Alloc(sizeof(VMTryRecord), __FILE__, __LINE__, true));
    if (node == nullptr) return;
    node->catchOffset = argc > 0 ? ZVGetInt32(args, 0) : -1;
    node->finallyOffset = argc > 1 ? ZVGetInt32(args, 1) : -1;
    // The handler resumes with the stack as it stands once this call's arguments and result are gone.
    const uint8_t* resume = VM_BuiltinStackTop + int64_t(argc) * 16;
    node->resumeFromEnd = static_cast<int32_t>(VM_BlockEnd(frame) - resume);
    node->next = frame->callRecord->tryRecord;
    frame->callRecord->tryRecord = node;
    VM_BreakPasses();
}

BUILTIN(F_JS_TryUnhook) {
    VMExecFrame* frame = VM_CurrentFrame;
    if (frame == nullptr || frame->callRecord == nullptr) return;
    VMTryRecord* node = frame->callRecord->tryRecord;
    if (node == nullptr) return;
    frame->callRecord->tryRecord = node->next;
    MemoryManager::Free(node);
}

BUILTIN(F_JS_FinishCatch) {
    s_state.throwing = false;
    s_state.handlerFrame = nullptr;
    RValue_Release(&s_state.value);
    s_state.value = RValue_MakeUndefined();
}

BUILTIN(F_JS_FinishFinally) {
    if (!s_state.throwing) return;
    JS_Unwind();
    RValue_Copy(result, &s_state.value);
}

#define JS_DEFINE_ERROR_CONSTRUCTOR(ident, name) \
    BUILTIN(F_JS_##ident) { JS_NewError(name, JS_NamedPrototype(name), result, argc, args); }
JS_ERROR_TYPES(JS_DEFINE_ERROR_CONSTRUCTOR)
#undef JS_DEFINE_ERROR_CONSTRUCTOR
