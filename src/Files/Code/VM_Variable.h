// What the push and pop instructions share: the variable reference word, the entries a variable
// access takes off the stack, the bounds of the stack block, and the texts of their reports.
//
// A variable access lays its parts on the stack, from the top down: the array index (an int32,
// when the reference word's bit 31 is clear), the instance target (an int32, when bit 29 is
// clear), then for target -9 the object value and for -10 the object and the key values (16 bytes
// each). Without an operand ("pushv", "popv") the variable index is -1, the target is the
// instruction's 16-bit field and there is no array index.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Operand.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValue.h"

// A decoded variable access.
struct VMVariableAccess {
    int32_t index = -1;
    int32_t target = 0;
    int32_t arrayIndex = INT32_MIN;  // kArrayNoIndex
    bool clearConfigurable = false;
    uint8_t* end = nullptr;  // the stack past the reference parts (array index and target)
    RValue object{};         // -9 and -10: the object value taken from the stack (holds its reference)
    RValue key{};            // -10: the key value
    bool complete = true;    // false when the stack holds fewer entries than the access needs
};

// Decodes the reference of a push or pop of a variable whose reference parts begin at parts, and
// takes them off: index, target, the object and key values. A stack too short for them leaves
// the access incomplete (nothing read past the block).
VMVariableAccess VM_TakeVariableAccess(uint32_t word, const uint8_t* operand, uint8_t* parts, const VMExecFrame* frame);

// Bytes of entries between sp and the end of the frame's stack block (a frame without a block
// answers a size that never limits: tests build stacks by hand).
inline int64_t VM_StackBytesAbove(const VMExecFrame* frame, const uint8_t* sp) {
    if (frame == nullptr || frame->stackBase == nullptr) return INT64_MAX / 2;
    return (frame->stackBase + frame->stackSize) - sp;
}
// Bytes free below sp.
inline int64_t VM_StackBytesBelow(const VMExecFrame* frame, const uint8_t* sp) {
    if (frame == nullptr || frame->stackBase == nullptr) return INT64_MAX / 2;
    return sp - frame->stackBase;
}
// Reported when an instruction would take entries the stack does not hold (malformed code).
[[gnu::cold]] void VM_StackUnderflow(VMExecFrame* frame, const char* instruction);

// Object mode: the game header flag that gives objects named properties (an unset read is then no
// error).
bool VM_ObjectMode();

// Raises a script exception of the named error constructor ("ReferenceError", "TypeError") with
// the formatted text as its message.
[[gnu::cold]] void VM_ThrowScriptError(VMExecFrame* frame, const char* errorName, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Object mode's member (-9) and keyed (-10) accesses, through the script-object runtime's
// [[Get]], [[Put]] and [[Delete]]: a read of what is not there gives undefined, a store into a
// value that is not an object is silent, a delete answers what [[Delete]] answers.
bool VM_ReadObjectMember(VMExecFrame* frame, const VMVariableAccess& a, RValue* result);
bool VM_ReadObjectKeyed(VMExecFrame* frame, const VMVariableAccess& a, RValue* result);
void VM_StoreObjectMember(VMExecFrame* frame, const VMVariableAccess& a, const RValue* value);
void VM_StoreObjectKeyed(VMExecFrame* frame, const VMVariableAccess& a, const RValue* value);
RValue VM_DeleteObjectMember(VMExecFrame* frame, const VMVariableAccess& a);
// Forgets the member names the accesses worked out: a variable name changed or the names are going.
// VM_MemberNames changes with it, so what the access sites kept is looked for again.
void VM_ForgetMemberSites();
extern uint32_t VM_MemberNames;
// Works out a member's name at predecoding, so the first access finds it ready.
void VM_InternMemberName(int32_t index);
// Finds the site's member among the object's named properties and keeps it (VMMemberSite); false,
// with nothing kept, when the general way must decide (no such own property, or a name the
// general way treats apart).
bool VM_KeepMemberSite(struct VMMemberSite* site, ZVObjectBase* object);

// The name of a variable for messages, in the name table its target reads.
const char* VM_VariableName(const VMExecFrame* frame, int32_t target, int32_t index);

// The text of string number of the package's table and its bytes up to the first NUL (a text of
// null for an entry without one); false when the number or the text lies outside the package.
bool VM_PackageStringText(uint32_t number, const char** text, size_t* bytes);

// The string table the debugger sends with code it runs (".ds" constants); null entries and
// entries past the count push the null string. The table must outlive the code that uses it.
void VM_SetDebuggerStrings(const char* const* strings, int32_t count);

// A typed stack entry as the value a pop stores (a variable entry bit for bit, holding the
// entry's reference). variableForm: the value lies under the reference parts (int64 stays int64).
// False for a type that has no value form (float, or 7 and above).
bool VM_ValueFromEntry(RValue* out, uint32_t type, const uint8_t* entry, bool variableForm);

// The locals store shared by Pop (target -7) and the predecoded direct local store: value goes to
// variable index of the frame's locals object. False when the index names no local.
bool VM_StoreLocal(VMExecFrame* frame, int32_t index, int32_t arrayIndex, const RValue* value);

// ---------------------------------------------------------------------------------------------
// The scope walks that reads and stores share.

// The named variable of an index in the object's list (an object without slots keeps its variables
// there), or null.
RValue* VM_NamedById(const ZVObjectBase* object, int32_t index);

// The object a value holds, or null for any other kind.
inline ZVObjectBase* VM_ObjectOf(const RValue& value) { return value.Kind() == VALUE_OBJECT ? value.obj : nullptr; }

// The variable of argument scope index (levels in bits 8-15, argument number in bits 0-7): slot 0
// of the scope reached holds object A, slot 1 of A object B, and the argument is slot n of B.
inline RValue* VM_ArgumentScopeRef(VMExecFrame* frame, int32_t index) {
    const int32_t levels = VM_ArgScopeLevels(index);
    const int32_t n = VM_ArgScopeArgument(index);
    ZVObjectBase* scope = frame->locals;
    for (int32_t i = 0; i < levels && scope != nullptr; ++i) scope = scope->outerScope;
    if (scope == nullptr) return nullptr;
    RValue* a = scope->VariableRef(0);
    ZVObjectBase* objectA = a != nullptr ? VM_ObjectOf(*a) : nullptr;
    RValue* b = objectA != nullptr ? objectA->VariableRef(1) : nullptr;
    ZVObjectBase* objectB = b != nullptr ? VM_ObjectOf(*b) : nullptr;
    return objectB != nullptr ? objectB->VariableRef(n) : nullptr;
}

// The first set value of slot (index - 100000) along the lexical chain from the locals object,
// each scope's slot first, then (withNamed) its named variable of the index. Slots only: where a
// store finds its variable before it looks in the named lists.
inline RValue* VM_LexicalRef(VMExecFrame* frame, int32_t index, bool withNamed = true) {
    const int32_t slot = index - kVariableUserBase;
    if (slot < 0) return nullptr;
    for (ZVObjectBase* scope = frame->locals; scope != nullptr; scope = scope->outerScope) {
        if (scope->slotCount > slot) {
            RValue* variable = scope->VariableRef(slot);
            if (variable != nullptr && variable->Kind() != VALUE_UNSET) return variable;
        }
        if (withNamed && scope->namedVars != nullptr) [[unlikely]]
            if (RValue* named = VM_NamedById(scope, index); named != nullptr && named->Kind() != VALUE_UNSET)
                return named;
    }
    return nullptr;
}

// The first named variable of the index along the lexical chain, set or not (a store's second
// choice, a delete's second look); null when no scope's list holds it.
RValue* VM_LexicalNamedRef(VMExecFrame* frame, int32_t index);
