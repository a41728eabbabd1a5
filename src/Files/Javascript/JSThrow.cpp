#include "Files/Javascript/JSThrow.h"

#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Engine.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

// A finally entered by an exception holds that exception until "@@finish_finally@@" raises it
// again. The finally's activation is marked by a node of its call record's try list (neither
// offset, so the unwinder passes it over): every way out of the activation (a return, a throw that
// unwinds past it, the end of the run) frees the node with the record, and a finish_finally raises
// the held exception only while its node is there, in the running call. A finally left by return
// or break therefore loses its exception, as one that ends with return does.
struct HeldFinally {
    VMTryRecord* marker;
    RValue value;
};

// Touched only on the game thread.
struct JSExceptionState {
    RValue value = RValue_MakeUndefined();
    VMExecFrame* handlerFrame = nullptr;
    std::vector<HeldFinally> finallies;  // innermost last
};
JSExceptionState s_state;

// A marker node tells itself apart by a resume distance no try_hook can give.
constexpr int32_t kFinallyMarker = INT32_MIN;

bool IsFinallyMarker(const VMTryRecord* node) {
    return node->catchOffset == -1 && node->finallyOffset == -1 && node->resumeFromEnd == kFinallyMarker;
}

// The first node of the record that names a handler (a node with neither offset is passed over).
VMTryRecord* HandlerOf(const VMCallRecord* record) {
    for (VMTryRecord* node = record->tryRecord; node != nullptr; node = node->next)
        if (node->catchOffset != -1 || node->finallyOffset != -1) return node;
    return nullptr;
}

// Calls f for every call record of every running interpreter frame.
template <class F>
void ForEachLiveRecord(F&& f) {
    for (VMExecFrame* frame = VM_CurrentFrame; frame != nullptr; frame = frame->outer) {
        if (frame->stackBase == nullptr) continue;
        for (VMCallRecord* record = frame->callRecord; record != nullptr;
             record = VM_RecordAtFromEnd(frame, record->previousFromEnd))
            f(record);
    }
}

bool MarkerIsLive(const VMTryRecord* marker) {
    bool live = false;
    ForEachLiveRecord([&](const VMCallRecord* record) {
        for (const VMTryRecord* node = record->tryRecord; node != nullptr && !live; node = node->next)
            live = node == marker && IsFinallyMarker(node);
    });
    return live;
}

// Forgets the held exceptions whose finally was left some other way than its finish_finally.
void DropLeftFinallies() {
    auto& held = s_state.finallies;
    for (size_t i = held.size(); i-- > 0;) {
        if (MarkerIsLive(held[i].marker)) continue;
        RValue_Release(&held[i].value);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Takes a marker node out of the record's list and frees it; false when the list has none such.
bool UnlinkMarker(VMCallRecord* record, const VMTryRecord* marker) {
    for (VMTryRecord** link = &record->tryRecord; *link != nullptr; link = &(*link)->next) {
        VMTryRecord* node = *link;
        if (node != marker || !IsFinallyMarker(node)) continue;
        *link = node->next;
        MemoryManager::Free(node);
        return true;
    }
    return false;
}

// The markers above the handler node of a record belong to finallies inside the try that is
// being handled: the raise leaves them.
void DropMarkersAbove(VMCallRecord* record, const VMTryRecord* handler) {
    VMTryRecord** link = &record->tryRecord;
    while (*link != nullptr && *link != handler) {
        VMTryRecord* node = *link;
        if (!IsFinallyMarker(node)) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        MemoryManager::Free(node);
    }
}

// Control reaches a finally because of the exception: the exception waits for its finish_finally,
// marked just under the handler's node (which the finally's code unhooks).
void HoldForFinally(VMTryRecord* handler) {
    DropLeftFinallies();
    auto* marker = static_cast<VMTryRecord*>(MemoryManager::Alloc(sizeof(VMTryRecord), __FILE__, __LINE__, true));
    if (marker == nullptr) return;
    marker->catchOffset = -1;
    marker->finallyOffset = -1;
    marker->resumeFromEnd = kFinallyMarker;
    marker->next = handler->next;
    handler->next = marker;
    s_state.finallies.push_back({marker, RValue_Retained(&s_state.value)});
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

bool JS_IsThrowing() { return VM_PendingThrow.pending; }
const RValue* JS_ExceptionValue() { return &s_state.value; }

void JS_ResetExceptionState() {
    RValue_Release(&s_state.value);
    s_state.value = RValue_MakeUndefined();
    s_state.handlerFrame = nullptr;
    // The marker nodes belong to their records, which free them.
    for (HeldFinally& held : s_state.finallies) RValue_Release(&held.value);
    s_state.finallies.clear();
}

void JS_Throw(const RValue* value) {
    // Retained before the old value goes: the new one may live inside it.
    RValue taken = RValue_Retained(value);
    RValue_Release(&s_state.value);
    s_state.value = taken;
    JS_Unwind();
}

void JS_Unwind() {
    for (VMExecFrame* frame = VM_CurrentFrame; frame != nullptr; frame = frame->outer) {
        if (frame->stackBase == nullptr || frame->callRecord == nullptr) continue;
        while (frame->callDepth > 0 && HandlerOf(frame->callRecord) == nullptr)
            VM_PopFrame(reinterpret_cast<uint8_t*>(frame->callRecord), frame);
        VMTryRecord* node = HandlerOf(frame->callRecord);
        if (node == nullptr) continue;
        DropMarkersAbove(frame->callRecord, node);
        frame->pc = node->catchOffset != -1 ? node->catchOffset : node->finallyOffset;
        s_state.handlerFrame = frame;
        // A catch takes the exception for good (however it is left: by its end, a return or a
        // break); a finally holds it until its end raises it again.
        if (node->catchOffset == -1) HoldForFinally(node);
        // The stack's copy takes a reference of its own; the interpreter moves it onto the stack.
        VM_PendingThrow.value = RValue_Retained(&s_state.value);
        VM_PendingThrow.stackPosition = VM_BlockEnd(frame) - node->resumeFromEnd;
        VM_PendingThrow.frame = frame;
        VM_PendingThrow.pending = true;
        return;
    }
    VM_PendingThrow.pending = false;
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
    // A finally's marker on top means the code is leaving a try around that finally: the finally
    // was left (by a break) without its finish_finally, and its exception with it.
    VMCallRecord* record = frame->callRecord;
    while (record->tryRecord != nullptr && IsFinallyMarker(record->tryRecord)) UnlinkMarker(record, record->tryRecord);
    VMTryRecord* node = record->tryRecord;
    if (node == nullptr) return;
    record->tryRecord = node->next;
    MemoryManager::Free(node);
}

BUILTIN(F_JS_FinishCatch) {
    s_state.handlerFrame = nullptr;
    RValue_Release(&s_state.value);
    s_state.value = RValue_MakeUndefined();
}

// Raises again the exception that entered this finally; a finally that ran without one (or that
// runs inside another one's code, in a call of its own) does nothing.
BUILTIN(F_JS_FinishFinally) {
    if (s_state.finallies.empty()) return;
    DropLeftFinallies();
    VMExecFrame* frame = VM_CurrentFrame;
    if (s_state.finallies.empty() || frame == nullptr || frame->callRecord == nullptr ||
        !UnlinkMarker(frame->callRecord, s_state.finallies.back().marker))
        return;
    RValue value = s_state.finallies.back().value;
    s_state.finallies.pop_back();
    JS_Throw(&value);
    RValue_Release(&value);
    RValue_Copy(result, &s_state.value);
}

#define JS_DEFINE_ERROR_CONSTRUCTOR(ident, name) \
    BUILTIN(F_JS_##ident) { JS_NewError(name, JS_NamedPrototype(name), result, argc, args); }
JS_ERROR_TYPES(JS_DEFINE_ERROR_CONSTRUCTOR)
#undef JS_DEFINE_ERROR_CONSTRUCTOR
