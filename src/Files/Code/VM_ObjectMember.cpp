// Member (target -9) and keyed (target -10) reads, stores and deletes in object mode: they go
// through the script-object runtime's [[Get]], [[Put]] and [[Delete]], so prototypes, accessors,
// Array elements and the attribute rules apply to compiled code as to the library.
#include <cstring>
#include <vector>

#include "Files/Code/VM_Record.h"
#include "Files/Code/VM_Variable.h"
#include "Files/Javascript/JSArray.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Platform/Crc32.h"

namespace {

// The object a member access works on: an object value as it is, another value through ToObject
// (a number reads its Number wrapper's properties). False, with the exception raised, when there
// is none: undefined is a TypeError, unset a ReferenceError.
bool AccessObject(VMExecFrame* frame, const VMVariableAccess& a, RValue* holder) {
    RValue_InitUnset(holder);
    const uint32_t kind = a.object.Kind();
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) {
        VM_ThrowScriptError(frame, kind == VALUE_UNSET ? "ReferenceError" : "TypeError",
                            "Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>",
                            VM_VariableName(frame, a.target, a.index), a.index, a.arrayIndex);
        return false;
    }
    if (F_JS_ToObject(holder, &a.object) != kJSDone || holder->Kind() != VALUE_OBJECT || holder->obj == nullptr) {
        RValue_Release(holder);
        VM_ThrowScriptError(frame, "TypeError", "unable to convert to object");
        return false;
    }
    return true;
}

// The property name a keyed access addresses; false with the TypeError raised when the key has
// no text.
bool KeyName(VMExecFrame* frame, const RValue& key, RValue* text, const char* failure) {
    RValue_InitUnset(text);
    if (JS_ToString(text, &key) == kJSDone && text->Kind() == VALUE_STRING) return true;
    RValue_Release(text);
    if (failure != nullptr) VM_ThrowScriptError(frame, "TypeError", "%s", failure);
    return false;
}

bool IsNumberKey(const RValue& key) {
    const uint32_t kind = key.Kind();
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

// An element of an array-valued property ([i] or [i, j] on the member): read from a copy of the
// whole value.
void ReadIndexed(RValue* result, RValue* whole, int32_t arrayIndex) {
    if (arrayIndex == kArrayNoIndex) {
        RValue_Release(result);
        *result = *whole;
        RValue_InitUnset(whole);
        return;
    }
    RValue_GetIndexed(result, whole, arrayIndex);
    RValue_Release(whole);
}

// [[Put]] of value under name, or of one element of the property when the access has an index: an
// own writable data property is changed in place; otherwise the changed copy goes through [[Put]].
void PutNamed(ZVObjectBase* object, const char* name, const RValue* value, int32_t arrayIndex) {
    if (arrayIndex == kArrayNoIndex) {
        JS_Put(object, value, name, 0);
        return;
    }
    RValue* own = JS_OwnPropertySlot(object, name);
    if (own != nullptr && own->Kind() != VALUE_UNSET && JS_AccessorOf(own) == nullptr) {
        if ((own->flags & kRValueWritable) == 0) return;
        const uint32_t flags = own->flags;
        RValue_SetIndexed(own, value, arrayIndex);
        own->flags = flags;
        return;
    }
    RValue whole;
    RValue_InitUnset(&whole);
    JS_Get(object, &whole, name);
    if (whole.Kind() == VALUE_UNDEFINED) RValue_InitUnset(&whole);
    RValue_SetIndexed(&whole, value, arrayIndex);
    JS_Put(object, &whole, name, 0);
    RValue_Release(&whole);
}

RValue BoolValue(bool on) { return RValue_MakeBool(on); }

// --- The common member access without the general property machinery ----------------------------
// A read or store of a named (not indexed) member whose object holds it as its own data property
// takes the property's variable directly; everything else (inherited, absent, accessor, element
// and "prototype" names, values a definition treats apart) goes the general way, which gives the
// same result for these cases by a longer road.

// Names the general way treats apart: element indices (digits) and a function's "prototype".
bool PlainMemberName(const char* name) {
    return name != nullptr && !(*name >= '0' && *name <= '9') && std::strcmp(name, "prototype") != 0;
}

// A member name as the accesses of one variable index use it, worked out once: its text, its
// hash and whether it is plain. Beside it the last answer of the named-property
// lookup: the node found and the layout of the list it was found in. While an object's list
// still has that layout (no node joined or left it since) the node is that object's property of
// the name, found without hashing or comparing; another object, or a changed list, looks again.
struct MemberSite {
    const char* name = nullptr;
    int32_t hash = 0;
    bool plain = false;
    int32_t slot = -1;  // the name's slot in the instance table, which numbers every object's variables
    uint64_t layout = 0;  // 0: no answer kept (lists never have layout 0)
    VariableNode* node = nullptr;
};
std::vector<MemberSite> s_memberSites;  // by variable index less kVariableUserBase

// The site of a user variable's member accesses, or null for a built-in variable's index.
MemberSite* SiteOf(int32_t index) {
    const int32_t slot = index - kVariableUserBase;
    if (slot < 0) return nullptr;
    if (static_cast<size_t>(slot) >= s_memberSites.size()) s_memberSites.resize(static_cast<size_t>(slot) + 1);
    MemberSite& site = s_memberSites[static_cast<size_t>(slot)];
    // The names of member variables do not depend on the code that reads them; the sites are
    // forgotten whenever a name changes (a slot without one reads as the unknown name's text).
    if (site.name == nullptr) {
        site.name = Code_Variable_GetName(nullptr, kVariableKindMember, index);
        site.hash = static_cast<int32_t>(Crc32_String(site.name));
        site.plain = PlainMemberName(site.name);
        site.slot = Code_Variable_FindInstance(site.name);
    }
    return &site;
}

// The variable slot of the site's name on the object, as JS_OwnPropertySlot finds it. In object
// mode the instance table numbers every object's variables (the global object's too), so a plain
// name's slot is known without looking it up again.
RValue* SiteSlot(ZVObjectBase* object, const MemberSite& site) {
    if (!site.plain || !VM_ObjectMode() || object->objectKind == kObjectKindAccessor)
        return JS_OwnPropertySlot(object, site.name);
    return object->AnswersForSlot(site.slot) ? object->VariableRef(site.slot) : nullptr;
}

// The object's own property slot of the site's name, as JS_OwnPropertySlot finds it: from the
// named properties (the kept node while the list's layout stands), else its variable slot.
RValue* OwnSlot(ZVObjectBase* object, MemberSite& site) {
    CVariableList* list = object->namedVars;
    if (list == nullptr) return SiteSlot(object, site);
    if (list->layout != site.layout) {
        VariableNode* node = list->FindByNameHashed(site.name, site.hash);
        if (node == nullptr) return SiteSlot(object, site);
        site.layout = list->layout;
        site.node = node;
    }
    return &site.node->value;
}

// The object's own data property of the site's name, as [[Get]] and [[Put]] would find it; null
// when the general way must decide.
RValue* OwnDataProperty(ZVObjectBase* object, MemberSite& site) {
    RValue* own = OwnSlot(object, site);
    if (own == nullptr) return nullptr;
    const uint32_t kind = own->Kind();
    if (kind == VALUE_UNSET || kind == VALUE_UNDEFINED || JS_AccessorOf(own) != nullptr) return nullptr;
    return own;
}

// The names' hashes, worked out once: the hook lookup below runs on every store.
int32_t HashOf(const char* name) { return static_cast<int32_t>(Crc32_String(name)); }
const int32_t s_defineHookHash = HashOf(kJSDefineOwnPropertyHook);
const int32_t s_prototypeHash = HashOf(kJSPrototype);

const RValue* OwnNamed(const ZVObjectBase* object, const char* name, int32_t hash) {
    if (object->namedVars == nullptr) return nullptr;
    VariableNode* node = object->namedVars->FindByNameHashed(name, hash);
    return node != nullptr ? &node->value : nullptr;
}

// Whether a definition on the object runs the default definition: its nearest definition hook
// along the prototypes is the default one, a null one, or none (a chain as long as the runtime
// follows it, which stops at a cycle back to the object).
bool DefinesByDefault(ZVObjectBase* object) {
    constexpr int32_t kMaxPrototypeDepth = 10000;
    ZVObjectBase* at = object;
    for (int32_t depth = 0; at != nullptr && depth < kMaxPrototypeDepth; ++depth) {
        if (const RValue* hook = OwnNamed(at, kJSDefineOwnPropertyHook, s_defineHookHash)) {
            return hook->Kind() != VALUE_PTR || hook->ptr == nullptr ||
                   hook->ptr == reinterpret_cast<void*>(&JS_DefaultDefineOwnProperty);
        }
        const RValue* prototype = OwnNamed(at, kJSPrototype, s_prototypeHash);
        at = prototype != nullptr && prototype->Kind() == VALUE_OBJECT ? prototype->obj : nullptr;
        if (at == object) break;
    }
    return true;
}

// Values a default definition stores as they are (undefined, unset and accessor holders are
// definitions of other kinds).
bool PlainValue(const RValue* value) {
    switch (value->Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
        case VALUE_STRING:
        case VALUE_INT32:
        case VALUE_INT64: return true;
        default: return false;
    }
}

// [[Get]] of an own data property: a copy with its flags.
bool ReadOwnMember(ZVObjectBase* object, MemberSite& site, RValue* result) {
    if (!site.plain) return false;
    const RValue* own = OwnDataProperty(object, site);
    if (own == nullptr) return false;
    RValue_Release(result);
    RValue_InitUnset(result);
    RValue_Copy(result, own);
    result->flags = own->flags;
    return true;
}

// [[Put]] into an own data property through the default definition: a writable one takes the
// value and keeps its attributes (nothing changes when it holds the same value already), a
// read-only one refuses silently.
bool StoreOwnMember(ZVObjectBase* object, MemberSite& site, const RValue* value) {
    if (!site.plain || !PlainValue(value)) return false;
    RValue* own = OwnDataProperty(object, site);
    if (own == nullptr || !DefinesByDefault(object)) return false;
    const uint32_t flags = own->flags;
    if ((flags & kRValueWritable) == 0) return true;
    RValue kept = *value;
    kept.flags = flags;
    if (JS_SameValue(own, &kept)) return true;
    RValue_Copy(own, &kept);
    own->flags = flags;
    return true;
}

}  // namespace

uint32_t VM_MemberNames = 1;

void VM_ForgetMemberSites() {
    std::vector<MemberSite>().swap(s_memberSites);
    ++VM_MemberNames;
}

void VM_InternMemberName(int32_t index) { SiteOf(index); }

bool VM_KeepMemberSite(VMMemberSite* site, ZVObjectBase* object) {
    site->layout = 0;
    MemberSite* member = SiteOf(site->index);
    CVariableList* list = object->namedVars;
    if (member == nullptr || !member->plain || list == nullptr) return false;
    // As JS_OwnPropertySlot finds an own property: in the list, else in the object's variable
    // slot of the name (never slot 0 or 1 of the runtime's plain objects).
    VariableNode* node = list->FindByNameHashed(member->name, member->hash);
    int32_t slot = -1;
    if (node == nullptr) {
        if (object->objectKind == kObjectKindAccessor) return false;
        slot = object->SlotOfName(member->name);
        if (slot < 0) return false;
    }
    site->node = node;
    site->slot = slot;
    site->hook = list->FindByNameHashed(kJSDefineOwnPropertyHook, s_defineHookHash);
    site->names = VM_MemberNames;
    site->layout = list->layout;
    return true;
}

bool VM_ReadObjectMember(VMExecFrame* frame, const VMVariableAccess& a, RValue* result) {
    if (a.arrayIndex == kArrayNoIndex && a.object.Kind() == VALUE_OBJECT && a.object.obj != nullptr) {
        MemberSite* site = SiteOf(a.index);
        if (site != nullptr && ReadOwnMember(a.object.obj, *site, result)) return true;
    }
    RValue holder;
    if (AccessObject(frame, a, &holder)) {
        RValue whole;
        RValue_InitUnset(&whole);
        JS_Get(holder.obj, &whole, VM_VariableName(frame, kTargetMember, a.index));
        ReadIndexed(result, &whole, a.arrayIndex);
        RValue_Release(&holder);
    }
    if (result->Kind() == VALUE_UNSET) RValue_SetUndefined(result);
    return true;
}

bool VM_ReadObjectKeyed(VMExecFrame* frame, const VMVariableAccess& a, RValue* result) {
    RValue holder;
    if (AccessObject(frame, a, &holder)) {
        // A number addresses an Array's element directly; any other key (a text such as "length"
        // included) is a property name.
        if (!(IsNumberKey(a.key) && std::strcmp(JS_ClassOf(holder.obj), "Array") == 0 &&
              JS_Array_GetElement(&holder, &a.key, result))) {
            RValue name;
            if (KeyName(frame, a.key, &name, nullptr)) {
                JS_Get(holder.obj, result, RValue_GetStringText(&name));
                RValue_Release(&name);
            }
        }
        RValue_Release(&holder);
    }
    if (result->Kind() == VALUE_UNSET) RValue_SetUndefined(result);
    return true;
}

void VM_StoreObjectMember(VMExecFrame* frame, const VMVariableAccess& a, const RValue* value) {
    ZVObjectBase* object = VM_ObjectOf(a.object);
    if (object == nullptr) return;  // stores into a value that is not an object are silent
    if (a.arrayIndex == kArrayNoIndex) {
        MemberSite* site = SiteOf(a.index);
        if (site != nullptr && StoreOwnMember(object, *site, value)) return;
    }
    // A member the object does not hold yet goes where [[Put]] defines it: the variable slot of its
    // name when the object has one (the same variable compiled code reaches by index), else a new
    // named property.
    PutNamed(object, VM_VariableName(frame, kTargetMember, a.index), value, a.arrayIndex);
}

void VM_StoreObjectKeyed(VMExecFrame* frame, const VMVariableAccess& a, const RValue* value) {
    ZVObjectBase* object = VM_ObjectOf(a.object);
    if (object == nullptr) return;
    RValue name;
    if (!KeyName(frame, a.key, &name, "could not convert array-style access key to a string")) return;
    JS_Put(object, value, RValue_GetStringText(&name), 0);
    RValue_Release(&name);
}

RValue VM_DeleteObjectMember(VMExecFrame* frame, const VMVariableAccess& a) {
    RValue result = RValue_MakeUnset();
    if (a.object.Kind() == VALUE_UNSET) {
        VM_ThrowScriptError(frame, "ReferenceError", "Cannot find variable to delete");
        return result;
    }
    ZVObjectBase* object = VM_ObjectOf(a.object);
    if (object == nullptr) return a.target == kTargetKeyed ? BoolValue(false) : RValue_MakeReal(0.0);
    if (a.target == kTargetMember) {
        JS_Delete(object, &result, VM_VariableName(frame, kTargetMember, a.index), 0);
        return result;
    }
    RValue name;
    if (!KeyName(frame, a.key, &name, "could not convert array-style access key to a string")) return result;
    JS_Delete(object, &result, RValue_GetStringText(&name), 0);
    RValue_Release(&name);
    return result;
}
