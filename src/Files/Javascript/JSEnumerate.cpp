/*
 * Walks the property names of an object and its prototypes for script for-in loops. The iterator
 * lists an object's keys once, on the first step, then looks each key up again as it reaches it,
 * so properties removed during the loop are skipped and names added to an object already listed do
 * not appear. When an object's own keys run out, a child iterator takes over for its prototype,
 * and so on up the chain. The three builtins create, step and delete the iterator, which travels
 * between them as a raw pointer in a VALUE_ITERATOR value.
 */
#include "Files/Javascript/JSEnumerate.h"

#include <cstdio>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/VariableList.h"

namespace {

RValue TextValue(const char* text) {
    RValue value = RValue_MakeUndefined();
    RValue_SetString(&value, text);
    return value;
}

// The text is borrowed from value, so it is usable only while that value is held.
const char* TextOf(const RValue* value) {
    const char* text = value->Kind() == VALUE_STRING ? RValue_GetStringText(value) : nullptr;
    return text != nullptr ? text : "";
}

// Whether the start object sees the prototype's property of the name: both lookups give the same
// kind and payload. An own property holding the very same number is taken for the prototype's, so
// the name is listed again.
bool SeenFromStart(ZVObjectBase* start, ZVObjectBase* owner, const char* name) {
    RValue seen, here;
    RValue_InitUnset(&seen);
    RValue_InitUnset(&here);
    JS_GetProperty(start, &seen, name);
    JS_GetProperty(owner, &here, name);
    // With x = 2 on the start object and x = 1 on the prototype the payloads differ, so the
    // prototype's x is dropped as shadowed.
    const bool same = seen.kind == here.kind && seen.v64 == here.v64;
    RValue_Release(&seen);
    RValue_Release(&here);
    return same;
}

}  // namespace

// The object is kept as a plain pointer and must outlive the iterator. Nothing is read from it
// yet, so the public options can still be set before the first Next.
CPropertyIterator::CPropertyIterator(ZVObjectBase* object, uint32_t flagMask) : m_object(object), m_mask(flagMask) {}

CPropertyIterator::~CPropertyIterator() {
    for (Entry& entry : m_entries) RValue_Release(&entry.key);
    delete m_child;
}

// Fixes the order of the names: named slots, then elements by rising index, then map entries.
// Unset values are listed too and are left for Next to filter.
void CPropertyIterator::Snapshot() {
    m_snapped = true;
    ZVObjectBase* object = m_object;
    if (object == nullptr) return;
    // Named variable slots: only those made already, and never 0 and 1 (prototype, elements).
    if (object->slots != nullptr || object->varMap != nullptr) {
        for (int32_t slot = 2; slot < object->slotCount; ++slot) {
            const char* name = Code_Variable_GetName(nullptr, kVariableKindSelf, slot + kVariableUserBase);
            m_entries.push_back({kSlot, slot, TextValue(name)});
        }
    }
    if (ZVObjectBase* store = JS_ElementStore(object)) {
        char digits[16];
        for (int32_t i = 0; i < store->slotCount; ++i) {
            std::snprintf(digits, sizeof digits, "%d", i);
            m_entries.push_back({kElement, i, TextValue(digits)});
        }
    }
    if (object->namedVars != nullptr) {
        object->namedVars->ForEach([this](VariableNode* node) {
            // The key keeps its own kind, which need not be string, because Current needs the
            // original to find the node again. The entry holds its own reference, released by the
            // destructor.
            m_entries.push_back({kMapEntry, 0, RValue_Retained(&node->key)});
        });
    }
}

const RValue* CPropertyIterator::Current(const Entry& entry) const {
    switch (entry.source) {
        case kSlot: {
            // The object may have changed since the snapshot, so the index is checked against the
            // present count.
            if (entry.index >= m_object->slotCount) return nullptr;
            if (m_object->slots != nullptr) return &m_object->slots[entry.index];
            const int32_t at = m_object->varMap != nullptr ? m_object->varMap->Find(entry.index) : -1;
            return at >= 0 ? m_object->varMap->entries[at].value : nullptr;
        }
        case kElement: {
            ZVObjectBase* store = JS_ElementStore(m_object);
            return store != nullptr && entry.index < store->slotCount ? &store->slots[entry.index] : nullptr;
        }
        case kMapEntry: {
            if (m_object->namedVars == nullptr) return nullptr;
            const VariableNode* node = entry.key.Kind() == VALUE_STRING ? m_object->namedVars->FindByName(TextOf(&entry.key))
                                                                        : m_object->namedVars->FindByKey(&entry.key);
            return node != nullptr ? &node->value : nullptr;
        }
    }
    return nullptr;
}

bool CPropertyIterator::Next(RValue* name) {
    if (!m_snapped) Snapshot();
    while (m_position < m_entries.size()) {
        // The position moves on before any test, so a rejected entry is never tried twice.
        const Entry& entry = m_entries[m_position++];
        RValue text = RValue_MakeUndefined();
        if (entry.key.Kind() == VALUE_STRING) RValue_Copy(&text, &entry.key);
        else if (JS_ToString(&text, &entry.key) != kJSDone) continue;
        const char* key = TextOf(&text);
        const RValue* value = Current(entry);
        // A mask of 0 accepts any flags; otherwise one shared bit is enough.
        bool accepted = value != nullptr && value->Kind() != VALUE_UNSET &&
                        (includeInternal || !JS_IsInternalName(key)) && (m_mask == 0 || (value->flags & m_mask) != 0);
        if (accepted && startObject != nullptr) accepted = SeenFromStart(startObject, m_object, key);
        if (accepted) {
            // The text's reference passes to the caller here, which is why only the rejected path
            // below releases it.
            RValue_Release(name);
            *name = text;
            return true;
        }
        RValue_Release(&text);
    }
    if (!walkPrototypes) return false;
    if (m_child == nullptr) {
        ZVObjectBase* prototype = JS_PrototypeOf(m_object);
        // An object that is its own prototype ends the walk instead of recursing forever.
        if (prototype == nullptr || prototype == m_object) return false;
        m_child = new CPropertyIterator(prototype, m_mask);
        m_child->walkPrototypes = true;
        m_child->includeInternal = includeInternal;
        // The first object is handed down unchanged, so a name found two prototypes up is still
        // compared with what the loop's own object sees.
        m_child->startObject = startObject != nullptr ? startObject : m_object;
    }
    if (m_child->Next(name)) return true;
    walkPrototypes = false;  // the chain is done: a further call answers false at once
    delete m_child;
    m_child = nullptr;
    return false;
}

namespace {

constexpr const char kStackImbalance[] =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";

}  // namespace

BUILTIN(F_JS_ForInIterator) {
    RValue_SetUndefined(result);
    // The result stays undefined, for which the delete builtin does nothing but the step builtin
    // reports an error, so a caller has to test for it before stepping.
    if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED || args[0].Kind() == VALUE_NULL) return;
    RValue object;
    RValue_InitUnset(&object);
    // Primitives are wrapped first, so a number or string can be looped over as well.
    if (F_JS_ToObject(&object, &args[0]) != kJSDone || object.Kind() != VALUE_OBJECT) {
        RValue_Release(&object);
        JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
        return;
    }
    auto* iterator = new CPropertyIterator(object.obj, kRValueEnumerable);
    iterator->walkPrototypes = true;
    result->ptr = iterator;
    result->flags = 0;
    result->kind = VALUE_ITERATOR;
}

BUILTIN(F_JS_ForInIteratorGetNext) {
    RValue_SetUndefined(result);
    if (argc < 1 || args[0].Kind() != VALUE_ITERATOR || args[0].ptr == nullptr) {
        ScriptError("%s", kStackImbalance);
        return;
    }
    // Next writes only when it finds a name, so the undefined set above marks the end of the loop.
    static_cast<CPropertyIterator*>(args[0].ptr)->Next(result);
}

BUILTIN(F_JS_ForInIteratorDelete) {
    RValue_SetUndefined(result);
    if (argc < 1 || args[0].Kind() == VALUE_UNDEFINED) return;
    if (args[0].Kind() != VALUE_ITERATOR) {
        ScriptError("%s", kStackImbalance);
        return;
    }
    delete static_cast<CPropertyIterator*>(args[0].ptr);
    // The kind remains VALUE_ITERATOR, so a second delete through this value frees nothing and a
    // further step reports the imbalance.
    args[0].ptr = nullptr;
}
