#include "Files/Variable/SavedObjects.h"

#include <algorithm>
#include <string>

#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/BufferCursor.h"
#include "Files/Code/CodeChunks.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Javascript/JSArray.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Script/Script.h"
#include "Files/Support/Common.h"
#include "Files/Variable/GarbageCollector.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/VariableList.h"

namespace {

enum Form : int32_t {
    kNotKept = 0,
    kInstance = 1,
    kGlobal = 2,
    kBuiltIn = 3,
    kPlain = 4,
    kAccessorPair = 5,
    kEndedInstance = 6,
};

enum PointerForm : int32_t {
    kRawPointer = 0,
    kRoutinePointer = 1,
    kScriptPointer = 2,
    kCodePointer = 3,
    kScriptCodePointer = 4,  // the code a script runs, by the script's index
};

// The routines of the runtime that objects hold in their internal entries (hooks, constructors),
// by the number a saved game names them with: append only, never reorder.
const std::vector<void*>& Routines() {
    static const std::vector<void*> routines = {
        reinterpret_cast<void*>(&JS_DefaultGetOwnProperty),
        reinterpret_cast<void*>(&JS_DefaultDelete),
        reinterpret_cast<void*>(&JS_DefaultDefineOwnProperty),
        reinterpret_cast<void*>(&JS_Array_DefineOwnProperty),
        reinterpret_cast<void*>(&JS_HasInstance),
        reinterpret_cast<void*>(&JS_ConstructScriptFunction),
        reinterpret_cast<void*>(&JS_NewObject),
        reinterpret_cast<void*>(&JS_Arguments_GetOwnProperty),
    };
    return routines;
}

int32_t CodeIndexOf(const void* pointer) {
    for (int32_t i = 0; i < Code_Count(); ++i)
        if (Code_Get(i) == pointer) return i;
    return -1;
}

int32_t ScriptOfCode(const void* pointer) {
    for (int32_t i = 0; i < Script_Count(); ++i)
        if (const CScript* script = Script_Get(i); script != nullptr && script->code == pointer) return i;
    return -1;
}

// A pointer as a saved game names it; false when it is none of the runtime's routines, scripts or
// code entries.
bool MapPointer(const void* pointer, PointerForm& form, int32_t& index) {
    const std::vector<void*>& routines = Routines();
    if (const auto at = std::find(routines.begin(), routines.end(), pointer); at != routines.end()) {
        form = kRoutinePointer;
        index = static_cast<int32_t>(at - routines.begin());
        return true;
    }
    if ((index = Script_IndexOf(static_cast<const CScript*>(pointer))) >= 0) {
        form = kScriptPointer;
        return true;
    }
    if ((index = ScriptOfCode(pointer)) >= 0) {
        form = kScriptCodePointer;
        return true;
    }
    if ((index = CodeIndexOf(pointer)) >= 0) {
        form = kCodePointer;
        return true;
    }
    return false;
}

void* PointerAt(PointerForm form, int32_t index) {
    switch (form) {
        case kRoutinePointer: {
            const std::vector<void*>& routines = Routines();
            return index >= 0 && static_cast<size_t>(index) < routines.size() ? routines[static_cast<size_t>(index)]
                                                                              : nullptr;
        }
        case kScriptPointer: return Script_Get(index);
        case kCodePointer: return index >= 0 && index < Code_Count() ? Code_Get(index) : nullptr;
        case kScriptCodePointer: {
            const CScript* script = Script_Get(index);
            return script != nullptr ? script->code : nullptr;
        }
        default: return nullptr;
    }
}

bool IsInternalName(const RValue& key) {
    const char* text = key.Kind() == VALUE_STRING ? RValue_GetStringText(&key) : nullptr;
    return text != nullptr && JS_IsInternalName(text);
}

// Whether the object's content can be written: every pointer of its internal entries is named.
bool KeptByContent(const ZVObjectBase* object) {
    if (object->namedVars == nullptr) return true;
    bool named = true;
    object->namedVars->ForEach([&named](const VariableNode* node) {
        if (!named || node->value.Kind() != VALUE_PTR || node->value.ptr == nullptr || !IsInternalName(node->key))
            return;
        PointerForm form;
        int32_t index;
        named = MapPointer(node->value.ptr, form, index);
    });
    return named;
}

// The values a plain object holds, as they are written: slot values (its slot array, or its
// numbered variables), then its named entries (key and value).
template <class SlotFn, class NamedFn>
void ForEachHeld(const ZVObjectBase* object, SlotFn slot, NamedFn named) {
    if (object->slots != nullptr) {
        const int32_t held = std::min(object->slotCount, object->slotCapacity);
        for (int32_t i = 0; i < held; ++i) slot(i, object->slots[i]);
    } else if (const CHashMap* map = object->varMap) {
        for (int32_t i = 0; i < map->capacity; ++i)
            if (map->entries[i].hash != 0 && map->entries[i].value != nullptr)
                slot(map->entries[i].key, *map->entries[i].value);
    }
    if (object->namedVars != nullptr)
        object->namedVars->ForEach([&named](const VariableNode* node) { named(node->key, node->value); });
}

// Calls fn for every object a value holds (itself, or the elements of an array), as the writer
// goes: arrays nested past the limit are written empty.
template <class Fn>
void ForEachObjectIn(const RValue& value, Fn&& fn, int32_t depth = 0) {
    switch (value.kind) {
        case VALUE_OBJECT:
        case VALUE_ACCESSOR: fn(value.obj); break;
        case VALUE_ARRAY:
            if (value.arr == nullptr || depth >= kValueNestingLimit) break;
            for (int32_t r = 0; r < value.arr->rowCount; ++r)
                for (int32_t c = 0; c < value.arr->rows[r].length; ++c)
                    ForEachObjectIn(value.arr->rows[r].items[c], fn, depth + 1);
            break;
        default: break;
    }
}

}  // namespace

// --- Writing --------------------------------------------------------------------------------------

namespace {

// The name a prototype the runtime holds goes by, or null.
const char* HeldName(const ZVObjectBase* object) {
    for (const auto& [name, prototype] : JS_HeldPrototypes())
        if (prototype == object) return name;
    return nullptr;
}

}  // namespace

struct SavedObjectsWriter::Entry {
    ZVObjectBase* object = nullptr;
    Form form = kNotKept;
    int32_t ended = -1;  // an ended instance's place in the saved game's list of them
    std::string root;
    std::vector<std::string> steps;
};

// The paths by which the runtime reaches its objects now (JS_WalkFromRoots): for those not kept by
// content that the set-up did not make. The first path found for an object is its path.
struct SavedObjectsWriter::Paths {
    std::unordered_map<const ZVObjectBase*, JSRuntimePath> found;

    Paths() {
        JS_WalkFromRoots(
            [this](ZVObjectBase* object, uint32_t, const JSRuntimePath& path) { found.emplace(object, path); });
    }
};

SavedObjectsWriter::SavedObjectsWriter() : m_outer(RValue_SetObjectCodec(this)) {}

SavedObjectsWriter::~SavedObjectsWriter() {
    RValue_SetObjectCodec(m_outer);
    for (Entry* entry : m_entries) delete entry;
    delete m_paths;
}

void SavedObjectsWriter::Saved(const RValue* value) { m_values.push_back(EntryOf(value->obj)); }

int32_t SavedObjectsWriter::EntryOf(ZVObjectBase* object) {
    // An instance deleted while a value still refers to it is gone: the value loads as null.
    if (object == nullptr || GC_IsFreedInstance(object)) return -1;
    if (const auto found = m_index.find(object); found != m_index.end()) return found->second;
    const auto index = static_cast<int32_t>(m_entries.size());
    m_index.emplace(object, index);
    auto* entry = new Entry();
    entry->object = object;
    m_entries.push_back(entry);
    const auto byPath = [this, entry] {
        if (m_paths == nullptr) m_paths = new Paths();
        const auto path = m_paths->found.find(entry->object);
        if (path == m_paths->found.end()) return false;
        entry->form = kBuiltIn;
        entry->root = path->second.root;
        entry->steps = path->second.steps;
        return true;
    };
    if (object == g_GlobalObject) {
        entry->form = kGlobal;
    } else if (const char* held = HeldName(object)) {
        // The runtime's prototypes are its own: a saved game names them, never copies them.
        entry->form = kBuiltIn;
        entry->root = held;
    } else if (const JSRuntimePath* path = JS_RuntimeObjectPath(object)) {
        // So is the library its set-up made (JSON, Math, the constructors and their methods),
        // wherever the game keeps it: a global of the same name included.
        entry->form = kBuiltIn;
        entry->root = path->root;
        entry->steps = path->steps;
    } else if (object->objectKind == kObjectKindInstance) {
        // One the room let go of is in none of the saved rooms: the saved game keeps it apart.
        const auto* instance = static_cast<CInstance*>(object);
        entry->form = instance->i_deleted ? kEndedInstance : kInstance;
        if (instance->i_deleted) {
            entry->ended = static_cast<int32_t>(m_ended.size());
            m_ended.push_back(static_cast<CInstance*>(object));
        }
    } else if (object->objectKind == kObjectKindAccessor) {
        // A pair of the runtime's own functions is reached as the runtime reaches it; a pair of
        // the game's functions is kept as the pair of those functions.
        const auto* pair = static_cast<const JSAccessorPair*>(object);
        const auto kept = [](const ZVObjectBase* f) {
            return f == nullptr || (f->objectKind == 0 && KeptByContent(f));
        };
        if (!byPath() && kept(pair->Getter()) && kept(pair->Setter())) entry->form = kAccessorPair;
    } else if (object->objectKind == kObjectKindPlain) {
        if (KeptByContent(object))
            entry->form = kPlain;
        else
            byPath();
    }
    return index;
}

namespace {

void WriteValue(IBuffer* b, const RValue& value, const std::unordered_map<const ZVObjectBase*, int32_t>& index,
                int32_t depth = 0) {
    b->WriteNumber(buffer_u32, value.kind);
    b->WriteNumber(buffer_u32, value.flags & ~kRValueOwnsPointer);
    const auto entryOf = [&index](const ZVObjectBase* object) {
        const auto found = object != nullptr ? index.find(object) : index.end();
        return found != index.end() ? found->second : -1;
    };
    switch (value.kind) {
        case VALUE_REAL:
        case VALUE_BOOL: b->WriteF64(value.real); break;
        case VALUE_STRING: b->WriteString(RValue_GetStringText(&value)); break;
        case VALUE_INT32: b->WriteS32(value.v32); break;
        case VALUE_INT64: b->WriteU64(value.v64); break;
        case VALUE_OBJECT:
        case VALUE_ACCESSOR: b->WriteS32(entryOf(value.obj)); break;
        case VALUE_ARRAY: {
            const bool entered = value.arr != nullptr && depth < kValueNestingLimit;
            const int32_t rows = entered ? value.arr->rowCount : 0;
            b->WriteS32(rows);
            for (int32_t r = 0; r < rows; ++r) {
                const RValueArrayRow& row = value.arr->rows[r];
                b->WriteS32(row.length);
                for (int32_t c = 0; c < row.length; ++c) WriteValue(b, row.items[c], index, depth + 1);
            }
            break;
        }
        case VALUE_PTR: {
            PointerForm form = kRawPointer;
            int32_t at = -1;
            if (value.ptr != nullptr && MapPointer(value.ptr, form, at)) {
                b->WriteS32(form);
                b->WriteS32(at);
            } else {
                b->WriteS32(kRawPointer);
                b->WriteU64(static_cast<int64_t>(reinterpret_cast<intptr_t>(value.ptr)));
            }
            break;
        }
        default: break;
    }
}

}  // namespace

// Every object the noted ones reach gets its entry (the heads come before the contents), through
// plain objects and through the variables of ended instances, whose records are written first.
// Each entry is walked once: a later call goes on from the entries made since.
void SavedObjectsWriter::Reach() {
    for (; m_reached < m_entries.size(); ++m_reached) {
        const Entry& entry = *m_entries[m_reached];
        if (entry.form == kAccessorPair) {
            const auto* pair = static_cast<const JSAccessorPair*>(entry.object);
            EntryOf(pair->Getter());
            EntryOf(pair->Setter());
        }
        if (entry.form != kPlain && entry.form != kEndedInstance) continue;
        const auto reach = [this](const RValue& value) {
            ForEachObjectIn(value, [this](ZVObjectBase* o) { EntryOf(o); });
        };
        // An instance's accessors are its built-in variables, which its record does not hold.
        const bool instance = entry.form == kEndedInstance;
        if (!instance) EntryOf(entry.object->outerScope);
        ForEachHeld(
            entry.object, [&](int32_t, const RValue& value) { reach(value); },
            [&](const RValue& key, const RValue& value) {
                if (instance && value.Kind() == VALUE_ACCESSOR) return;
                reach(key);
                reach(value);
            });
    }
}

const std::vector<CInstance*>& SavedObjectsWriter::EndedInstances() {
    Reach();
    return m_ended;
}

void SavedObjectsWriter::Write(IBuffer* b) {
    Reach();
    b->WriteS32(static_cast<int32_t>(m_values.size()));
    for (int32_t value : m_values) b->WriteS32(value);
    b->WriteS32(static_cast<int32_t>(m_entries.size()));
    int32_t notKept = 0;
    for (const Entry* entry : m_entries) {
        b->WriteS32(entry->form);
        switch (entry->form) {
            case kInstance: b->WriteS32(static_cast<const CInstance*>(entry->object)->i_id); break;
            case kEndedInstance: b->WriteS32(entry->ended); break;
            case kBuiltIn:
                b->WriteString(entry->root.c_str());
                b->WriteS32(static_cast<int32_t>(entry->steps.size()));
                for (const std::string& step : entry->steps) b->WriteString(step.c_str());
                break;
            case kPlain:
                b->WriteS32(entry->object->slotCount);
                b->WriteS32(entry->object->slots != nullptr);
                b->WriteNumber(buffer_u32, entry->object->defaultKind);
                break;
            case kAccessorPair: {
                const auto* pair = static_cast<const JSAccessorPair*>(entry->object);
                b->WriteS32(EntryOf(pair->Getter()));
                b->WriteS32(EntryOf(pair->Setter()));
                break;
            }
            case kNotKept: ++notKept; break;
            default: break;
        }
    }
    for (const Entry* entry : m_entries) {
        if (entry->form != kPlain) continue;
        const ZVObjectBase* object = entry->object;
        const auto outer = object->outerScope != nullptr ? m_index.find(object->outerScope) : m_index.end();
        b->WriteS32(outer != m_index.end() ? outer->second : -1);
        int32_t slots = 0;
        int32_t named = 0;
        ForEachHeld(
            object, [&slots](int32_t, const RValue&) { ++slots; }, [&named](const RValue&, const RValue&) { ++named; });
        b->WriteS32(slots);
        ForEachHeld(
            object,
            [&](int32_t slot, const RValue& value) {
                b->WriteS32(slot);
                WriteValue(b, value, m_index);
            },
            [](const RValue&, const RValue&) {});
        b->WriteS32(named);
        ForEachHeld(
            object, [](int32_t, const RValue&) {},
            [&](const RValue& key, const RValue& value) {
                WriteValue(b, key, m_index);
                WriteValue(b, value, m_index);
            });
    }
    if (notKept > 0)
        DebugConsole->Output(
            "WARNING: game_save cannot keep %d script object(s) (native functions the runtime does not name); "
            "they load as null\n",
            notKept);
}

// --- Reading --------------------------------------------------------------------------------------

SavedObjectsReader::SavedObjectsReader() : m_outer(RValue_SetObjectCodec(this)) {}

SavedObjectsReader::~SavedObjectsReader() {
    Stop();
    FreeMade();
}

void SavedObjectsReader::Loaded(RValue* value) { m_targets.push_back(value); }

void SavedObjectsReader::Stop() {
    if (!m_installed) return;
    RValue_SetObjectCodec(m_outer);
    m_installed = false;
}

void SavedObjectsReader::FreeMade() {
    for (ZVObjectBase* object : m_made) ZVObjectBase::Free(object);
    m_made.clear();
}

namespace {

// Bytes each record of the section takes at least: a value (kind and flags), an entry head (its
// form), a slot value (slot and value), a named entry (two values).
constexpr int64_t kValueBytes = 2 * 4;
constexpr int64_t kHeadBytes = 4;
constexpr int64_t kSlotValueBytes = 4 + kValueBytes;
constexpr int64_t kNamedBytes = 2 * kValueBytes;

struct SectionReader {
    BufferCursor& c;
    const std::vector<ZVObjectBase*>& objects;

    ZVObjectBase* ObjectAt(int32_t entry) const {
        return entry >= 0 && static_cast<size_t>(entry) < objects.size() ? objects[static_cast<size_t>(entry)]
                                                                         : nullptr;
    }

    // Reads a value into target, which holds nothing that needs releasing (an array made here is
    // owned by target, which therefore stays where it is).
    bool Value(RValue* target, int32_t depth = 0) {
        target->v64 = 0;
        target->kind = c.U32();
        target->flags = c.U32() & ~kRValueOwnsPointer;
        switch (target->kind) {
            case VALUE_REAL:
            case VALUE_BOOL: target->real = c.F64(); break;
            case VALUE_STRING: {
                const std::string text = c.String();
                const uint32_t flags = target->flags;
                target->kind = VALUE_UNDEFINED;
                RValue_CreateString(target, text.c_str());
                target->flags = flags;
                break;
            }
            case VALUE_INT32: target->v32 = c.S32(); break;
            case VALUE_INT64: target->v64 = static_cast<int64_t>(c.U64()); break;
            case VALUE_OBJECT:
            case VALUE_ACCESSOR: target->obj = ObjectAt(c.S32()); break;
            case VALUE_ARRAY: {
                RValueArray* array = RValueArray_Create(target);
                target->arr = array;
                const int32_t rows = c.Count(4);
                if (array == nullptr || depth >= kValueNestingLimit) return c.ok && rows == 0;
                if (!RValueArray_GrowRows(array, rows)) return false;
                for (int32_t r = 0; r < rows && c.ok; ++r) {
                    const int32_t length = c.Count(kValueBytes);
                    if (!RValueArray_GrowRow(array, r, length)) return false;
                    for (int32_t i = 0; i < length && c.ok; ++i) {
                        RValue* item = &array->rows[r].items[i];
                        RValue_Release(item);
                        item->kind = VALUE_UNDEFINED;
                        if (!Value(item, depth + 1)) return false;
                    }
                }
                break;
            }
            case VALUE_PTR: {
                const auto form = static_cast<PointerForm>(c.S32());
                if (form == kRawPointer) {
                    target->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(c.U64()));
                } else {
                    target->ptr = PointerAt(form, c.S32());
                }
                break;
            }
            default: break;
        }
        return c.ok;
    }
};

// Moves a value read into a local to where it stays.
void MoveInto(RValue* destination, RValue* source) {
    *destination = *source;
    if (destination->Kind() == VALUE_ARRAY && destination->arr != nullptr && destination->arr->owner == source)
        destination->arr->owner = destination;
    *source = RValue_MakeUndefined();
}

// The prototype the runtime holds under a name; a name it has not made is none (a saved game names
// only what the runtime makes at its start, and must not make it hold more).
ZVObjectBase* HeldPrototype(const std::string& name) {
    for (const auto& [held, prototype] : JS_HeldPrototypes())
        if (name == held) return prototype;
    return nullptr;
}

// The object a path names: the runtime's own object the set-up made there, else what the path's
// properties hold now (a path the saving process found at its save).
ZVObjectBase* FollowPath(const std::string& root, const std::vector<std::string>& steps) {
    if (ZVObjectBase* own = JS_RuntimeObjectAt(root, steps)) return own;
    ZVObjectBase* object = root == kJSGlobalRoot ? g_GlobalObject : HeldPrototype(root);
    for (const std::string& step : steps) {
        if (object == nullptr) return nullptr;
        const RValue* value = JS_OwnPropertySlot(object, step.c_str());
        const uint32_t kind = value != nullptr ? value->Kind() : VALUE_UNSET;
        object = kind == VALUE_OBJECT || kind == VALUE_ACCESSOR ? value->obj : nullptr;
    }
    return object;
}

}  // namespace

bool SavedObjectsReader::Parse(IBuffer* buffer, FindInstance find, FindInstance findEnded, void* user) {
    FreeMade();
    m_objects.clear();
    BufferCursor c = BufferCursor::Moving(buffer);
    const int32_t values = c.Count(4);
    m_values.assign(static_cast<size_t>(values), -1);
    for (int32_t& value : m_values) value = c.S32();
    const int32_t entries = c.Count(kHeadBytes);
    if (!c.ok) return false;
    m_objects.assign(static_cast<size_t>(entries), nullptr);
    std::vector<int32_t> plain;
    std::vector<std::pair<int32_t, int32_t>> pairs(static_cast<size_t>(entries), {-1, -1});
    std::vector<bool> isPair(static_cast<size_t>(entries), false);
    // A slot count is believed as far as the package's own objects reach, or the bytes left.
    const int32_t slotBound = std::max({g_VariableCounts.instances, g_VariableCounts.locals, 2});
    for (int32_t i = 0; i < entries && c.ok; ++i) {
        ZVObjectBase*& object = m_objects[static_cast<size_t>(i)];
        switch (c.S32()) {
            case kInstance: object = find(c.S32(), user); break;
            case kEndedInstance: object = findEnded(c.S32(), user); break;
            case kGlobal: object = g_GlobalObject; break;
            case kBuiltIn: {
                const std::string root = c.String();
                std::vector<std::string> steps(static_cast<size_t>(c.Count(1)));
                for (std::string& step : steps) step = c.String();
                if (c.ok) object = FollowPath(root, steps);
                break;
            }
            case kPlain: {
                const int32_t count = c.S32();
                const bool slotArray = c.Flag();
                const uint32_t defaultKind = c.U32();
                if (!c.ok || count < 0 || (count > slotBound && count > c.Left() / kSlotValueBytes)) return false;
                // The runtime's objects start their slots unset or undefined, never as anything
                // that holds a payload.
                if (defaultKind != VALUE_UNSET && defaultKind != VALUE_UNDEFINED) return false;
                object = ZVObjectBase::Alloc(count, defaultKind, slotArray);
                if (object == nullptr || (slotArray && count > 0 && object->slots == nullptr)) return false;
                if (object->namedVars == nullptr) object->namedVars = new CVariableList();
                m_made.push_back(object);
                plain.push_back(i);
                break;
            }
            case kAccessorPair:
                pairs[static_cast<size_t>(i)] = {c.S32(), c.S32()};
                isPair[static_cast<size_t>(i)] = true;
                break;
            default: break;  // not kept: null
        }
    }
    if (!c.ok) return false;
    SectionReader read{c, m_objects};
    // A pair joins functions that are made by now (a pair of pairs is no pair).
    for (int32_t i = 0; i < entries; ++i) {
        if (!isPair[static_cast<size_t>(i)]) continue;
        const auto [getter, setter] = pairs[static_cast<size_t>(i)];
        const auto function = [&](int32_t entry) {
            ZVObjectBase* f = read.ObjectAt(entry);
            return f != nullptr && !isPair[static_cast<size_t>(entry)] ? f : nullptr;
        };
        ZVObjectBase* pair = JS_MakeAccessor(function(getter), function(setter));
        m_made.push_back(pair);
        m_objects[static_cast<size_t>(i)] = pair;
    }
    for (int32_t i : plain) {
        ZVObjectBase* object = m_objects[static_cast<size_t>(i)];
        object->outerScope = read.ObjectAt(c.S32());
        const int32_t slots = c.Count(kSlotValueBytes);
        for (int32_t k = 0; k < slots && c.ok; ++k) {
            const int32_t slot = c.S32();
            RValue value = RValue_MakeUndefined();
            const bool ok = read.Value(&value);
            RValue* target = ok ? object->VariableRef(slot) : nullptr;
            if (target == nullptr) {
                RValue_Release(&value);
                if (!ok) return false;
                continue;
            }
            RValue_Release(target);
            MoveInto(target, &value);
        }
        // Each bucket's chain is written from its head and a node goes in at the head: the nodes
        // are put in from the last, so every chain (and what for-in lists) keeps its order.
        std::vector<VariableNode*> nodes;
        const int32_t named = c.Count(kNamedBytes);
        bool damaged = false;
        for (int32_t k = 0; k < named && c.ok && !damaged; ++k) {
            RValue key = RValue_MakeUndefined();
            RValue value = RValue_MakeUndefined();
            const bool ok = read.Value(&key) && read.Value(&value);
            damaged = !ok;
            VariableNode* node = nullptr;
            if (ok) {
                switch (key.Kind()) {
                    case VALUE_STRING: node = VariableNode_NewByName(RValue_GetStringText(&key)); break;
                    case VALUE_INT32: node = VariableNode_NewById(key.v32); break;
                    default: node = VariableNode_NewByKey(&key); break;
                }
            }
            RValue_Release(&key);
            if (node == nullptr) {
                RValue_Release(&value);
                continue;
            }
            RValue_Release(&node->value);
            MoveInto(&node->value, &value);
            nodes.push_back(node);
        }
        // Inserted even when the section is damaged: the object gives them back when it is freed.
        for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) object->namedVars->Insert(*node);
        if (damaged) return false;
    }
    return c.ok;
}

void SavedObjectsReader::Apply() {
    Stop();
    const size_t count = std::min(m_targets.size(), m_values.size());
    for (size_t i = 0; i < count; ++i) {
        RValue* target = m_targets[i];
        const int32_t entry = m_values[i];
        if (target == nullptr || entry < 0 || static_cast<size_t>(entry) >= m_objects.size()) continue;
        target->obj = m_objects[static_cast<size_t>(entry)];
    }
    m_made.clear();
}
