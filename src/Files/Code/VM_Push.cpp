// The push instructions (constants and variable reads), dup and popz, and what push and pop share
// (VM_Variable.h).
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/Variables.h"

namespace {

constexpr int32_t kValueBytes = sizeof(RValue);
constexpr int32_t kInt32Bytes = sizeof(int32_t);
constexpr int32_t kStringBytes = sizeof(RValueString*);

// Borrowed: VM_SetDebuggerStrings keeps the caller's pointer and copies nothing, so the array and
// its texts must stay alive for as long as debugger string pushes can run.
const char* const* s_debuggerStrings = nullptr;
// Zero whenever the table is null or came with a count of zero or less, so DebuggerString can cast
// it to unsigned without a negative count turning into a huge one.
int32_t s_debuggerStringCount = 0;

// Operand bytes for a constant push whose word says no operand follows (malformed code): it
// pushes zero instead of reading past the instruction.
constexpr uint8_t kNoOperand[8] = {};

// Makes sure bytes lie free below sp (the block may move: pointers into it are taken after).
inline uint8_t* Reserve(uint8_t* sp, VMExecFrame* frame, int32_t bytes) {
    // The stack grows downward, so a push of n bytes is Reserve(sp, frame, n) - n. Callers must go
    // on with the returned pointer and drop the one they passed in.
    if (VM_StackBytesBelow(frame, sp) < bytes) [[unlikely]]
        return VM_EnsureStack(sp, frame, bytes);
    return sp;
}

// Unset means that nothing was read, which differs from undefined: PushVariable and
// PushUserVariable test for it to decide whether a read has to be reported.
inline RValue UnsetValue() {
    RValue value;
    RValue_InitUnset(&value);
    return value;
}

// A copy of a variable for the stack: strings and arrays counted, and an array without an owner
// owned by the variable (never by the stack entry, which moves and dies).
inline RValue CopyOut(RValue* variable) {
    // This writes to the variable's array, not to the copy, which is why the parameter is not
    // const. An array that already has an owner keeps it, even when it is read through another
    // variable.
    if (variable->Kind() == VALUE_ARRAY && variable->arr != nullptr && variable->arr->owner == nullptr)
        variable->arr->owner = variable;
    return RValue_Retained(variable);
}

// --- Constants ---------------------------------------------------------------------------------

[[gnu::cold]] RValueString* BadStringConstant(VMExecFrame* frame, uint32_t number) {
    VM_Error(frame, "Push :: Execution Error - String constant %u is not in the string table (%u strings)", number,
             g_PackageLists.stringCount);
    return nullptr;
}

// A new record of string number of the package's table: a 4-byte length, then the text.
RValueString* PackageString(VMExecFrame* frame, uint32_t number) {
    const char* text = nullptr;
    size_t bytes = 0;
    // Two outcomes must be kept apart here: false means a bad number or a damaged table and is
    // reported, while true with a null text is a valid entry that has no string.
    if (!VM_PackageStringText(number, &text, &bytes)) return BadStringConstant(frame, number);
    if (text == nullptr) return nullptr;  // no text: the null string
    RValueString* record = VM_NewStringRecord(static_cast<int64_t>(bytes));
    if (record != nullptr) std::memcpy(record->text, text, bytes);
    return record;
}

RValueString* DebuggerString(uint32_t number) {
    // A number past the end gives the null string without a report, unlike PackageString. With no
    // table set the count is 0, so no number passes.
    if (s_debuggerStrings == nullptr || number >= static_cast<uint32_t>(s_debuggerStringCount)) return nullptr;
    const char* text = s_debuggerStrings[number];
    if (text == nullptr) return nullptr;
    const size_t bytes = std::strlen(text);
    RValueString* record = VM_NewStringRecord(static_cast<int64_t>(bytes));
    if (record != nullptr) std::memcpy(record->text, text, bytes);
    return record;
}

// --- Reads by target ---------------------------------------------------------------------------

[[gnu::cold]] void NoArgumentScope(VMExecFrame* frame, int32_t index) {
    VM_Error(frame, "Unable to find any instance for argument scope '%d / %d'", VM_ArgScopeArgument(index),
             VM_ArgScopeLevels(index));
}

bool ReadLocal(VMExecFrame* frame, int32_t index, int32_t arrayIndex, RValue* result) {
    // Returning true with an unset result sends PushVariable to the "not set" message outside
    // object mode; in object mode the unset value is pushed without a report.
    if (frame->locals == nullptr) return true;  // nothing read: the result stays unset
    // A locals object with such a list is read by id through the list alone; the slot lookup below
    // is not tried for it.
    if (CVariableList* list = frame->locals->SlotlessList()) [[unlikely]]
        return list->GetById(index, arrayIndex, result);
    RValue* variable = Variable_UserRef(frame->locals, index);
    return variable != nullptr && RValue_GetIndexed(result, variable, arrayIndex);
}

bool ReadSelf(ZVObjectBase* self, const VMVariableAccess& a, RValue* result) {
    return self != nullptr && Variable_GetValue(self, a.index, a.arrayIndex, result);
}

// Member of an object value: outside object mode objects hold members only in their slots.
bool ReadMember(VMExecFrame* frame, const VMVariableAccess& a, RValue* result) {
    // After an error below, control still runs to the end and the result becomes undefined. As
    // that is neither unset nor a failed read, those two tests in PushVariable do not add a second
    // message, and the caller still gets to release the object.
    if (VM_ObjectMode()) return VM_ReadObjectMember(frame, a, result);
    const uint32_t kind = a.object.Kind();
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) {
        VM_ThrowScriptError(frame, kind == VALUE_UNSET ? "ReferenceError" : "TypeError",
                            "Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>",
                            VM_VariableName(frame, a.target, a.index), a.index, a.arrayIndex);
    } else if (ZVObjectBase* object = VM_ObjectOf(a.object)) {
        // The outcome of the indexed read is ignored on purpose of the last step: a missing
        // member, or an element that left the result unset, comes out as undefined.
        if (RValue* member = Variable_UserRef(object, a.index)) RValue_GetIndexed(result, member, a.arrayIndex);
    } else {
        VM_ThrowScriptError(frame, "TypeError", "unable to convert to object");
    }
    if (result->Kind() == VALUE_UNSET) RValue_SetUndefined(result);
    return true;
}

bool ReadKeyed(VMExecFrame* frame, const VMVariableAccess& a, RValue* result) {
    // Outside object mode the outcome is undefined whatever the key is; the tests that follow just
    // choose which error, if any, is raised for the object value.
    if (VM_ObjectMode()) return VM_ReadObjectKeyed(frame, a, result);
    const uint32_t kind = a.object.Kind();
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET)
        VM_ThrowScriptError(frame, kind == VALUE_UNSET ? "ReferenceError" : "TypeError",
                            "Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>",
                            VM_VariableName(frame, a.target, a.index), a.index, a.arrayIndex);
    else if (VM_ObjectOf(a.object) == nullptr)
        VM_ThrowScriptError(frame, "TypeError", "unable to convert to object");
    // Keyed properties live in the named-property lists of object mode only.
    RValue_SetUndefined(result);
    return true;
}

// Reads the variable of the access into result; false when the read reports failure.
bool ReadByTarget(VMExecFrame* frame, const VMVariableAccess& a, RValue* result) {
    // The return value and the result are separate signals. True with an unset result means that
    // nothing was found, false means that the read itself failed, and ReportRead words its message
    // from both.
    const int32_t target = a.target;
    if (target >= 0 || target == kTargetAll) return Variable_GetByTarget(target, a.index, a.arrayIndex, result);
    switch (target) {
        case kTargetSelf: return ReadSelf(frame->self, a, result);
        case kTargetOther: return ReadSelf(frame->other, a, result);
        // The target is negative, so ReportRead's first branch does not apply: outside object mode
        // the unset result gives the "not set" message, and in object mode the flag set here
        // selects the "Unable to find any instance" one.
        case kTargetNoone: Variable_NoInstance = true; return false;
        case kTargetGlobal: return Variable_GetGlobal(a.index, a.arrayIndex, result);
        // The choice is made for each variable index at run time: a declared global is read from
        // the global object, any other name from self. VM_VariableName repeats the same test so
        // that a message names the right variable.
        case kTargetDeclaredGlobal:
            if (Variable_IsDeclaredGlobal(a.index)) return Variable_GetGlobal(a.index, a.arrayIndex, result);
            return ReadSelf(frame->self, a, result);
        case kTargetLocal: return ReadLocal(frame, a.index, a.arrayIndex, result);
        case kTargetLocalElseSelf: {
            RValue* variable = frame->locals != nullptr ? Variable_UserRef(frame->locals, a.index) : nullptr;
            // A local that exists but cannot supply the element also falls through to self, not
            // just a local that is missing.
            if (variable != nullptr && RValue_GetIndexed(result, variable, a.arrayIndex)) return true;
            // Forgets a range error left by the attempt on the local; otherwise a later failure on
            // self would be reported with the local's bounds.
            ArrayBoundsError.pending = false;
            // Without a self the read counts as done and the result stays unset, where the plain
            // self target would return false.
            return frame->self == nullptr || ReadSelf(frame->self, a, result);
        }
        case kTargetMember: return ReadMember(frame, a, result);
        case kTargetKeyed: return ReadKeyed(frame, a, result);
        case kTargetScopeChain: return Variable_GetInScopeChain(a.index, a.arrayIndex, result);
        case kTargetLexical: {
            if (RValue* variable = VM_LexicalRef(frame, a.index)) return RValue_GetIndexed(result, variable, a.arrayIndex);
            return true;
        }
        case kTargetArgumentScope: {
            RValue* variable = VM_ArgumentScopeRef(frame, a.index);
            if (variable == nullptr) {
                NoArgumentScope(frame, a.index);
                return true;  // reported: the result stays unset
            }
            return RValue_GetIndexed(result, variable, a.arrayIndex);
        }
        case kTargetNone: return true;
        default: return false;
    }
}

// The object name of a read's target for the "not set" message: for self, the object of the
// frame's self instance.
const char* ReadTargetName(const VMExecFrame* frame, int32_t target) {
    // Self may be an object that is not an instance, or null; the cast then gives null and the
    // general target name is used.
    if (target == kTargetSelf)
        if (const CInstance* self = Variable_AsInstance(frame->self)) return Variable_ObjectName(self->i_objindex);
    return Variable_TargetName(target);
}

// The reports of a variable read, at most one: the first that applies.
[[gnu::cold]] void ReportRead(VMExecFrame* frame, const VMVariableAccess& a, const RValue& result, bool read) {
    // The order of the branches decides the message. In object mode a read that returned true with
    // an unset result matches none of the later ones, so it passes without a report unless the
    // first branch applies.
    const char* name = VM_VariableName(frame, a.target, a.index);
    const bool byTarget = a.target >= 0 || a.target == kTargetAll;
    // A pending range error blocks this branch, because the trouble is then the element and not a
    // missing instance.
    if (byTarget && Variable_NoInstance && !ArrayBoundsError.pending) {
        // Outside object mode the next test catches each unset result, so the detailed messages
        // for a failed read are reached there just when the result holds something; in object mode
        // they are reached for unset results too.
        VM_Error(frame, "Unable to find any instance for object index '%d' name '%s'", a.target,
                 Variable_ObjectName(a.target));
    } else if (result.Kind() == VALUE_UNSET && !VM_ObjectMode()) {
        VM_Error(frame, "Variable %s.%s(%d, %d) not set before reading it.", ReadTargetName(frame, a.target), name, a.index,
                 a.arrayIndex);
    } else if (!read) {
        if (ArrayBoundsError.pending)
            VM_Error(frame, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                     ArrayBoundsError.row, ArrayBoundsError.column, ArrayBoundsError.rowCount,
                     ArrayBoundsError.rowLength, a.target, name, a.index, a.arrayIndex);
        else if (Variable_NoInstance)
            VM_Error(frame, "Unable to find any instance for object index '%d' name '%s'", a.target,
                     Variable_ObjectName(a.target));
        else
            VM_Error(frame, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", a.target, name, a.index,
                     a.arrayIndex);
    }
}

uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecFrame* frame) {
    // Room is made before the access is taken because a.end points into the stack block and would
    // be stale if the block moved afterwards. A full value is reserved since a read with no parts
    // on the stack frees no room of its own.
    sp = Reserve(sp, frame, kValueBytes);
    VMVariableAccess a = VM_TakeVariableAccess(word, operand, sp, frame);
    // An incomplete access took nothing off the stack, so there is nothing to release. An unset
    // value is still pushed, which keeps the entry count at what the following instructions
    // expect.
    if (!a.complete) [[unlikely]] {
        VM_StackUnderflow(frame, "Push");
        sp -= kValueBytes;
        VM_Store(sp, UnsetValue());
        return sp;
    }
    RValue result = UnsetValue();
    // Both are shared state that the read routines set. Clearing them here ties what ReportRead
    // sees to this read and not to an earlier one.
    Variable_NoInstance = false;
    ArrayBoundsError.pending = false;
    const bool read = ReadByTarget(frame, a, &result);
    if (!read || result.Kind() == VALUE_UNSET || Variable_NoInstance) [[unlikely]]
        ReportRead(frame, a, result, read);
    // For these two targets the references were moved off the stack into the access, so this is
    // where they end. It must come after the read, which works on the object, and the result must
    // hold its own reference by then.
    if (a.target == kTargetMember || a.target == kTargetKeyed) {
        RValue_Release(&a.object);
        RValue_Release(&a.key);
    }
    // The entry ends where the consumed parts ended. With an array index and a target on the
    // stack, a.end is sp + 8 and the value goes to sp + 8 - kValueBytes; with no parts it goes to
    // sp - kValueBytes.
    uint8_t* slot = a.end - kValueBytes;
    VM_Store(slot, result);  // the entry takes over the result's references
    return slot;
}

// push.l and push.g: a copy of one user variable of an object, reported when it is unset. entry is
// the pushed copy, unset.
[[gnu::cold]] void UnsetLocal(VMExecFrame* frame, int32_t index, uint8_t*) {
    VM_Error(frame, "local variable %s(%d, %d) not set before reading it.",
             VM_VariableName(frame, kTargetLocal, index), index, kArrayNoIndex);
}
// In object mode a global that its slot does not hold is looked for as push.v global.NAME looks
// (a property of the global object made by name, then a built-in function's callable), and one
// whose slot holds an accessor pair reads through its getter, so one name reads the same through
// either instruction; only what neither finds is reported.
[[gnu::cold]] void UnsetGlobal(VMExecFrame* frame, int32_t index, uint8_t* entry) {
    // The lookup's return value is ignored: the kind of found alone tells whether it produced a
    // value. If it stays unset, control goes on to the report and the entry keeps what it held.
    if (VM_ObjectMode()) {
        RValue found = UnsetValue();
        Variable_GetGlobal(index, kArrayNoIndex, &found);
        if (found.Kind() != VALUE_UNSET) {
            VM_Store(entry, found);  // the entry held an unset copy or a pair's: nothing to release
            return;
        }
    }
    VM_Error(frame, "global variable name '%s' index (%d) not set before reading it.",
             VM_VariableName(frame, kTargetGlobal, index), index);
}

// --- dup ---------------------------------------------------------------------------------------

// Copies count entries of a type from source to target (both on the stack), each copy taking its
// own reference.
void CopyEntries(uint32_t type, uint8_t* target, const uint8_t* source, int32_t count, int32_t width) {
    // The raw bytes go first and the references are counted on the copies afterwards. Numeric
    // types need nothing more, and a null string record has no count to raise.
    std::memmove(target, source, static_cast<size_t>(count) * width);
    if (type == VM_TYPE_STRING) {
        for (int32_t i = 0; i < count; ++i)
            if (RValueString* record = VM_Load<RValueString*>(target + i * width)) ++record->refCount;
    } else if (type == VM_TYPE_VARIABLE) {
        for (int32_t i = 0; i < count; ++i) {
            const RValue original = VM_Load<RValue>(target + i * width);
            VM_Store(target + i * width, RValue_Retained(&original));
        }
    }
}

uint8_t* DupSwap(uint32_t word, uint8_t* sp, VMExecFrame* frame) {
    const uint32_t type = VM_TypeByte(word);
    if (type != VM_TYPE_VARIABLE) {
        if (type <= VM_TYPE_STRING) ScriptError("Argument type %d currently unhandled by DoDup swap mode", type);
        return sp;
    }
    // The top upper entries trade places with the lower entries beneath them. With upper 1 and
    // lower 2, entries A B C from the top become B C A. They are moved, not copied, so no
    // reference count changes and sp stays where it was.
    const int32_t upper = VM_DupUpper(word) * kValueBytes;
    const int32_t lower = VM_DupLower(word) * kValueBytes;
    if (VM_StackBytesAbove(frame, sp) < upper + lower) [[unlikely]] {
        VM_StackUnderflow(frame, "DoDup");
        return sp;
    }
    // Room for 15 values, so VM_DupUpper must not yield more than 15. The lower group needs no
    // buffer because memmove copes with the overlap.
    uint8_t saved[15 * kValueBytes];
    std::memcpy(saved, sp, upper);
    std::memmove(sp, sp + upper, lower);
    std::memcpy(sp + lower, saved, upper);
    return sp;
}

}  // namespace

// On success text points into the package data and is not a copy, so it lasts as long as that
// data. The length is cut at the first zero byte: a stored length of 5 over "ab", a zero and two
// more bytes gives 2. On failure both outputs stay null and 0.
bool VM_PackageStringText(uint32_t number, const char** text, size_t* bytes) {
    *text = nullptr;
    *bytes = 0;
    if (number >= g_PackageLists.stringCount || g_PackageLists.stringOffsets == nullptr) return false;
    const uint32_t offset = VM_Load<uint32_t>(g_PackageLists.stringOffsets + sizeof(uint32_t) * number);
    if (offset == 0) return true;
    // The four length bytes are checked before they are read, and the text they announce is
    // checked separately afterwards.
    if (!Package_Contains(offset, sizeof(uint32_t))) return false;
    const uint32_t length = VM_Load<uint32_t>(g_Package.data + offset);
    // The sum is made in 64 bits so that it cannot wrap: in 32 bits an offset of 0xFFFFFFFE plus 4
    // would come out as 2 and look like a valid place.
    if (!Package_Contains(uint64_t{offset} + sizeof(uint32_t), length)) return false;
    *text = reinterpret_cast<const char*>(g_Package.data + offset + sizeof(uint32_t));
    *bytes = strnlen(*text, length);
    return true;
}

// --- Shared with pop -------------------------------------------------------------------------------

VMVariableAccess VM_TakeVariableAccess(uint32_t word, const uint8_t* operand, uint8_t* parts,
                                       const VMExecFrame* frame) {
    // Parts are read upward from the top of the stack in a fixed order: array index, target,
    // object, key. Each is optional, so the position of one depends on which of the earlier ones
    // are there. Push and pop must both go on from a.end.
    VMVariableAccess a;
    bool hasIndex = false;
    bool targetOnStack = false;
    bool instanceId = false;
    if (VM_HasOperand(word)) {
        const uint32_t ref = VM_Load<uint32_t>(operand);
        a.index = VM_RefVariable(ref);
        hasIndex = !VM_RefHasNoIndex(ref);
        targetOnStack = !VM_RefHasNoTarget(ref);
        instanceId = VM_RefTargetIsInstanceId(ref);
        a.clearConfigurable = VM_RefClearsConfigurable(ref);
    }
    const int64_t available = VM_StackBytesAbove(frame, parts);
    const int64_t needed = (hasIndex ? kInt32Bytes : 0) + (targetOnStack ? kInt32Bytes : 0);
    // Set before the checks so that an incomplete access reports nothing consumed.
    a.end = parts;
    if (available < needed) {
        // The object and key are not initialised by this function on this path, so a caller has to
        // test complete before it reads or releases them.
        a.complete = false;
        return a;
    }
    uint8_t* p = parts;
    if (hasIndex) {
        a.arrayIndex = VM_Load<int32_t>(p);
        p += kInt32Bytes;
    }
    if (targetOnStack) {
        a.target = VM_Load<int32_t>(p);
        p += kInt32Bytes;
    } else {
        a.target = VM_Field16(word);
    }
    // Turns an instance id into a target in the id range. The addition is done unsigned because
    // signed overflow would be undefined behaviour.
    if (instanceId) a.target = static_cast<int32_t>(static_cast<uint32_t>(a.target) + kTargetInstanceIdBase);
    // How many values follow is known only once the target is, and the target may itself come from
    // the stack; hence a second room test after the first.
    const int32_t values = a.target == kTargetMember ? 1 : a.target == kTargetKeyed ? 2 : 0;
    RValue_InitUnset(&a.object);
    RValue_InitUnset(&a.key);
    if (values > 0) {
        if (available < needed + values * kValueBytes) {
            a.complete = false;
            return a;
        }
        a.object = VM_Load<RValue>(p);
        // The value is moved, not copied: marking the old entry undefined means that a later
        // release of that part of the stack cannot drop the same reference twice.
        VM_Store<uint32_t>(p + kEntryKind, VALUE_UNDEFINED);  // the stack gives up its reference
        p += kValueBytes;
        if (values == 2) {
            a.key = VM_Load<RValue>(p);
            VM_Store<uint32_t>(p + kEntryKind, VALUE_UNDEFINED);
            p += kValueBytes;
        }
    }
    a.end = p;
    return a;
}

// The result points into the list's node, so it is good only while that node exists. Null covers
// both an object without a list and a name that is not in it.
RValue* VM_NamedById(const ZVObjectBase* object, int32_t index) {
    if (object->namedVars == nullptr) return nullptr;
    VariableNode* node = object->namedVars->FindById(index);
    return node != nullptr ? &node->value : nullptr;
}

RValue* VM_LexicalNamedRef(VMExecFrame* frame, int32_t index) {
    // The walk goes outward from the frame's locals and the first match wins, so an inner name
    // hides an outer one. Variable slots are not searched here.
    for (ZVObjectBase* scope = frame->locals; scope != nullptr; scope = scope->outerScope)
        if (RValue* named = VM_NamedById(scope, index)) return named;
    return nullptr;
}

// This only reports; each caller decides what sp becomes if control returns.
void VM_StackUnderflow(VMExecFrame* frame, const char* instruction) {
    VM_Error(frame, "%s :: Execution Error - the stack holds fewer entries than the instruction takes", instruction);
}

bool VM_ObjectMode() { return g_GameHeader.objectMode; }

// The message is cut to kErrorMessageBytes by vsnprintf. Callers in this code carry on after the
// call, so they must leave the stack and their result in order themselves.
void VM_ThrowScriptError(VMExecFrame* frame, const char* errorName, const char* format, ...) {
    char text[kErrorMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Object-mode code can catch the error; elsewhere nothing could, and it ends the game.
    if (!VM_ObjectMode()) return VM_Error(frame, "%s: %s", errorName, text);
    // Anything other than this exact name is thrown as a TypeError, so a new error kind needs its
    // own case here.
    if (std::strcmp(errorName, "ReferenceError") == 0) JS_ThrowReferenceError(text);
    else JS_ThrowTypeError(text);
}

const char* VM_VariableName(const VMExecFrame* frame, int32_t target, int32_t index) {
    const char* codeName = nullptr;
    if (frame != nullptr) codeName = VM_FrameName(frame);
    // Targets without a case below, such as object indexes, other and keyed access, are looked up
    // as self variables.
    int32_t kind = kVariableKindSelf;
    switch (target) {
        case kTargetGlobal: kind = kVariableKindGlobal; break;
        case kTargetDeclaredGlobal: kind = Variable_IsDeclaredGlobal(index) ? kVariableKindGlobal : kVariableKindSelf; break;
        case kTargetLocal:
        case kTargetLocalElseSelf:
        case kTargetLexical: kind = kVariableKindLocal; break;
        case kTargetMember: kind = kVariableKindMember; break;
        case kTargetScopeChain: kind = kVariableKindScope; break;
        default: break;
    }
    return Code_Variable_GetName(codeName, kind, index);
}

void VM_SetDebuggerStrings(const char* const* strings, int32_t count) {
    s_debuggerStrings = strings;
    s_debuggerStringCount = strings != nullptr && count > 0 ? count : 0;
}

// --- Handlers ----------------------------------------------------------------------------------

VM_HANDLER(Push) {
    const uint32_t type = VM_Type1(word);
    // Variable reads leave before the operand is replaced, since VM_TakeVariableAccess handles a
    // word without an operand itself.
    if (type == VM_TYPE_VARIABLE) return PushVariable(word, sp, operand, frame);
    if (!VM_HasOperand(word)) [[unlikely]]
        operand = kNoOperand;
    switch (type) {
        case VM_TYPE_DOUBLE:
        case VM_TYPE_INT64:
            sp = Reserve(sp, frame, 8) - 8;
            // Copied bytewise because 4-byte entries share the stack, so an 8-byte entry need not
            // be aligned to 8.
            std::memcpy(sp, operand, 8);
            return sp;
        case VM_TYPE_FLOAT:
        case VM_TYPE_INT32:
        case VM_TYPE_BOOL:
            sp = Reserve(sp, frame, kInt32Bytes) - kInt32Bytes;
            std::memcpy(sp, operand, kInt32Bytes);
            return sp;
        case VM_TYPE_SHORT:
            sp = Reserve(sp, frame, kInt32Bytes) - kInt32Bytes;
            // The value sits in the instruction word itself and becomes an ordinary int32 entry;
            // the operand is not used.
            VM_Store<int32_t>(sp, VM_Field16(word));
            return sp;
        case VM_TYPE_STRING: {
            sp = Reserve(sp, frame, kStringBytes) - kStringBytes;
            VM_Store(sp, PackageString(frame, VM_Load<uint32_t>(operand)));
            return sp;
        }
        case VM_TYPE_DEBUG_STRING:
            sp = Reserve(sp, frame, kStringBytes) - kStringBytes;
            VM_Store(sp, DebuggerString(VM_Load<uint32_t>(operand)));
            return sp;
        // An unknown type pushes nothing and leaves sp unchanged.
        default:
            return sp;
    }
}

namespace {

// push.l and push.g: one user variable of an object (the locals, the global object) onto the
// stack, with the scope's own handling when it is unset or holds an accessor pair.
inline uint8_t* PushUserVariable(uint8_t* sp, const uint8_t* operand, VMExecFrame* frame, ZVObjectBase* object,
                                 void (*unset)(VMExecFrame*, int32_t, uint8_t*)) {
    sp = Reserve(sp, frame, kValueBytes) - kValueBytes;
    const int32_t index = VM_RefVariable(VM_Load<uint32_t>(operand));
    RValue* variable = object != nullptr ? Variable_UserRef(object, index) : nullptr;
    if (variable != nullptr) [[likely]] {
        // The copy is stored before its kind is judged, so the unset handler finds an entry at sp
        // that it may overwrite, and the stack has its new entry whether or not the handler does.
        VM_Store(sp, CopyOut(variable));
        if (variable->Kind() != VALUE_UNSET && !JS_HoldsAccessorPair(variable)) [[likely]]
            return sp;
    } else {
        VM_Store(sp, UnsetValue());
    }
    // Reached when there is no object, no such variable, an unset one or an accessor pair. The
    // handler either replaces the entry, as UnsetGlobal can, or reports.
    unset(frame, index, sp);
    return sp;
}

}  // namespace

VM_HANDLER(VM_PushLocal) { return PushUserVariable(sp, operand, frame, frame->locals, UnsetLocal); }

VM_HANDLER(VM_PushGlobal) { return PushUserVariable(sp, operand, frame, g_GlobalObject, UnsetGlobal); }

VM_HANDLER(DoPushBuiltin) {
    sp = Reserve(sp, frame, kValueBytes) - kValueBytes;
    const int32_t index = VM_RefVariable(VM_Load<uint32_t>(operand));
    RValue result;
    // Starts as the number 0, which is what gets pushed if the index is out of range and the error
    // call returns.
    result.v64 = 0;
    result.real = 0.0;
    result.flags = 0;
    result.kind = VALUE_REAL;
    if (index < Variable_BuiltIn_Count()) [[likely]]
        Variable_BuiltIn_Read(index, nullptr, kArrayNoIndex, &result);
    else
        VM_Error(frame, "DoPushBuiltin :: variable index is out of range %d max is %d", index, Variable_BuiltIn_Count());
    VM_Store(sp, result);
    return sp;
}

VM_HANDLER(VM_PushImmediate) {
    sp = Reserve(sp, frame, kInt32Bytes) - kInt32Bytes;
    VM_Store<int32_t>(sp, VM_Field16(word));
    return sp;
}

VM_HANDLER(DoDup) {
    if (VM_DupIsSwap(word)) return DupSwap(word, sp, frame);
    const uint32_t type = VM_TypeByte(word);
    // Types above VM_TYPE_STRING have no known entry size; width 0 makes the instruction do
    // nothing.
    const int32_t width = type <= VM_TYPE_STRING ? static_cast<int32_t>(VM_StackEntrySize(type)) : 0;
    if (width == 0) return sp;
    const bool deep = VM_DupIsDeep(word);
    // The count field means two things. With a field of 2, a plain dup copies the top three
    // entries as a block, while a deep dup copies the one entry that lies two below the top.
    const int32_t count = deep ? 1 : VM_DupCount(word) + 1;
    // Both forms must reach field + 1 entries: for int32 entries and a field of 2 that is 12
    // bytes. The test comes before any room is made, so a failure leaves the stack as it was.
    const int64_t reach = static_cast<int64_t>(deep ? VM_DupCount(word) + 1 : count) * width;
    if (VM_StackBytesAbove(frame, sp) < reach) [[unlikely]] {
        VM_StackUnderflow(frame, "DoDup");
        return sp;
    }
    const int32_t bytes = count * width;
    sp = Reserve(sp, frame, bytes);
    // Worked out after Reserve, because the block may have moved and an earlier pointer would
    // refer to the old one.
    const uint8_t* source = deep ? sp + static_cast<int64_t>(VM_DupCount(word)) * width : sp;
    CopyEntries(type, sp - bytes, source, count, width);
    return sp - bytes;
}

VM_HANDLER(DoPopNull) {
    // The break instruction shares this handler; it reads its sub-operation from the word as written.
    if (VM_Opcode(word) == OP_BREAK) return DoBreak(word, sp, operand, frame);
    const uint32_t type = VM_Type1(word);
    const int32_t width = type <= VM_TYPE_STRING ? static_cast<int32_t>(VM_StackEntrySize(type)) : 0;
    if (width == 0) return sp;
    if (VM_StackBytesAbove(frame, sp) < width) [[unlikely]] {
        VM_StackUnderflow(frame, "DoPopNull");
        return sp;
    }
    // Discarding an unset variable is an error in itself, but the entry is still released and
    // removed afterwards, so the stack stays balanced if the call returns.
    if (type == VM_TYPE_VARIABLE && VM_EntryKind(sp) == VALUE_UNSET) [[unlikely]]
        VM_ThrowScriptError(frame, "ReferenceError", "DoPopNull : Could not find variable");
    VM_ReleaseEntry(type, sp);
    return sp + width;
}
