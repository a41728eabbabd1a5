#include "Files/Variable/SaveGameRecords.h"

#include <array>
#include <string>
#include <unordered_map>

#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/BufferCursor.h"
#include "Files/Buffer/RValueSave.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Support/Common.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/VariableAccess.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/Variables.h"

namespace {

// --- The fixed part of an instance record ---------------------------------------------------------

// One 4-byte field: its buffer type and how it moves between the instance and a number.
struct Field {
    int32_t type;
    double (*get)(const CInstance*);
    void (*set)(CInstance*, double);
};

template <auto M>
constexpr Field S32() {
    return {buffer_s32, [](const CInstance* i) { return static_cast<double>(i->*M); },
            [](CInstance* i, double v) { i->*M = Number_Trunc32(v); }};
}
template <auto M>
constexpr Field F32() {
    return {buffer_f32, [](const CInstance* i) { return static_cast<double>(i->*M); },
            [](CInstance* i, double v) { i->*M = static_cast<float>(v); }};
}
template <auto M>
constexpr Field U32() {
    return {buffer_u32, [](const CInstance* i) { return static_cast<double>(i->*M); },
            [](CInstance* i, double v) { i->*M = static_cast<uint32_t>(Number_Trunc64(v)); }};
}
template <auto M>
constexpr Field Flag() {
    return {buffer_s32, [](const CInstance* i) { return i->*M ? 1.0 : 0.0; },
            [](CInstance* i, double v) { i->*M = v != 0.0; }};
}
// The removal mark, set through the instance so that its list counts it.
constexpr Field MarkFlag() {
    return {buffer_s32, [](const CInstance* i) { return i->i_marked ? 1.0 : 0.0; },
            [](CInstance* i, double v) { i->SetMarked(v != 0.0); }};
}
template <auto M>
constexpr Field Box() {
    return {buffer_s32, [](const CInstance* i) { return static_cast<double>(i->i_bbox.*M); },
            [](CInstance* i, double v) { i->i_bbox.*M = Number_Trunc32(v); }};
}
template <int32_t N>
constexpr Field Timer() {
    return {buffer_s32, [](const CInstance* i) { return static_cast<double>(i->i_timer[N]); },
            [](CInstance* i, double v) { i->i_timer[N] = Number_Trunc32(v); }};
}

using I = CInstance;
using B = CBoundingBox;

// The record's field order. The object index is applied through SetObjectIndex before the rest,
// which overwrite what the object type gave.
constexpr int32_t kIdField = 0;
constexpr int32_t kDeactivatedField = 1;
constexpr int32_t kObjectIndexField = 2;
constexpr std::array kInstanceFields = {
    S32<&I::i_id>(), Flag<&I::i_deactivated>(), S32<&I::i_objindex>(), S32<&I::i_spriteindex>(),
    F32<&I::i_imageindex>(), F32<&I::i_imagespeed>(), F32<&I::i_imagescalex>(), F32<&I::i_imagescaley>(),
    F32<&I::i_imageangle>(), F32<&I::i_imagealpha>(), U32<&I::i_imageblend>(), S32<&I::i_maskindex>(),
    F32<&I::i_depth>(), Flag<&I::i_precise>(),
    F32<&I::i_x>(), F32<&I::i_y>(), F32<&I::i_xstart>(), F32<&I::i_ystart>(), F32<&I::i_xprevious>(),
    F32<&I::i_yprevious>(), F32<&I::i_direction>(), F32<&I::i_speed>(), F32<&I::i_friction>(),
    F32<&I::i_gravitydir>(), F32<&I::i_gravity>(), F32<&I::i_hspeed>(), F32<&I::i_vspeed>(),
    // The box goes left, right, top, bottom: not the order the fields are declared in.
    Box<&B::left>(), Box<&B::right>(), Box<&B::top>(), Box<&B::bottom>(),
    Flag<&I::i_visible>(), Flag<&I::i_solid>(), Flag<&I::i_persistent>(),
    Timer<0>(), Timer<1>(), Timer<2>(), Timer<3>(), Timer<4>(), Timer<5>(),
    Timer<6>(), Timer<7>(), Timer<8>(), Timer<9>(), Timer<10>(), Timer<11>(),
    MarkFlag(), S32<&I::i_pathindex>(),
    F32<&I::i_pathposition>(), F32<&I::i_pathpositionprevious>(), F32<&I::i_pathspeed>(), F32<&I::i_pathscale>(),
    F32<&I::i_pathorientation>(), S32<&I::i_pathend>(), F32<&I::i_pathxstart>(), F32<&I::i_pathystart>(),
    S32<&I::i_timelineindex>(), F32<&I::i_timelinepositionprevious>(), F32<&I::i_timelineposition>(),
    F32<&I::i_timelinespeed>(), Flag<&I::i_timelinerunning>(), Flag<&I::i_timelineloop>(),
    Flag<&I::i_outsideroom>(), S32<&I::i_layerid>(),
};
static_assert(kAlarmCount == 12, "the record holds twelve alarms");
static_assert(kInstanceFields.size() * 4 == kInstanceRecordFixedBytes, "every field is four bytes");

// What a variable that cannot be reached is saved as, so the record keeps its count of values.
void SaveUnset(IBuffer* buffer) {
    RValue unset = RValue_MakeUnset();
    RValue_Save(&unset, buffer);
}

// The value of slot on object, or null when it has none (no object, or past its slot array).
RValue* SlotOf(ZVObjectBase* object, int32_t slot) { return object != nullptr ? object->VariableRef(slot) : nullptr; }

// --- Names made at run time --------------------------------------------------------------------------
//
// A script makes variables by name while the game runs (variable_global_set, variable_instance_set);
// each takes the next free slot of its table, so another process of the package, which made other
// names or made them in another order, holds them at other slots, or not at all. A saved game
// therefore starts its globals record with the names the saving process made, and the reading
// process finds or makes each and moves its values to the slots the names have there. The
// package's own variables keep their slots in every process.

// Where a globals record of the second layout has its count of globals: a count is never negative,
// so a saved game of the first layout (no names, values by slot alone) is told apart by its first
// word and read as before.
constexpr int32_t kGlobalsRecordWithNames = -2;

// The slots of one table's values as the saved game read now moves them: a name the saving
// process made goes to that name's slot here. A slot this process made a name at that the saved
// game did not name takes no saved value (the value there was another variable's); every other
// slot keeps its number.
struct SlotMap {
    std::unordered_map<int32_t, int32_t> moved;
    std::vector<uint8_t> ownRunTime;          // by slot: this process made the name there

    // The slot a saved value of slot goes to, or -1 when it goes nowhere.
    int32_t Target(int32_t slot) const {
        if (const auto it = moved.find(slot); it != moved.end()) return it->second;
        if (static_cast<size_t>(slot) < ownRunTime.size() && ownRunTime[static_cast<size_t>(slot)] != 0) return -1;
        return slot;
    }
};

// The map of a table for the names a saved game listed, each with its slot in the saving process.
// The names this process lacks are made here, as a script's first use would make them (a load that
// fails later leaves them made, holding nothing: a name without a value reads as no variable).
SlotMap MapSavedNames(int32_t table, const std::vector<int32_t>& savedSlots, const std::vector<std::string>& names) {
    SlotMap map;
    for (const auto& [slot, name] : Code_Variable_RunTimeNames(table)) {
        (void)name;
        if (static_cast<size_t>(slot) >= map.ownRunTime.size()) map.ownRunTime.resize(static_cast<size_t>(slot) + 1, 0);
        map.ownRunTime[static_cast<size_t>(slot)] = 1;
    }
    const std::vector<int32_t> here = Code_Variable_SlotsOfNames(table, names);
    // -1 (a name no slot can hold): the value is dropped.
    for (size_t i = 0; i < names.size(); ++i) map.moved[savedSlots[i]] = here[i];
    return map;
}

// The instance slots of the saved game being read: set while its globals record is parsed, for the
// instance records after it. Inactive for a saved game of the first layout: values keep their slots.
struct InstanceSlots {
    bool active = false;
    bool declaredDiffers = false;  // the saved game's package declared another count
    SlotMap map;
};
InstanceSlots s_instanceSlots;

// Whether an instance record carries the instance's numbered variables. An instance of a package
// that declares no instance variable has no slots, yet outside object mode the variables a script
// makes on it by name live in its numbered-variable map: a saved game that names what it made
// carries them too. Saved games written before they did (no names, slots only) carry them when the
// instance has slots, as they were written.
bool WritesVariables(const CInstance* instance) { return instance->slotCount != 0 || instance->namedVars == nullptr; }
bool ReadsVariables(const CInstance* instance) {
    return instance->slotCount != 0 || (s_instanceSlots.active && instance->namedVars == nullptr);
}

// The count of values a table's slots hold: the global object's are numbered by the table of
// Code_Variable_TableOf(true), and compiled globals by the global table.
int32_t TableCount(int32_t table) {
    return table == kVariableTableGlobals ? Code_Variable_GlobalCount() : Code_Variable_InstanceCount();
}
int32_t GlobalObjectCount() {
    const int32_t globals = Code_Variable_GlobalCount();
    const int32_t numbered = TableCount(Code_Variable_TableOf(true));
    return globals > numbered ? globals : numbered;
}

void SaveSlots(ZVObjectBase* object, int32_t count, IBuffer* buffer) {
    for (int32_t slot = 0; slot < count; ++slot) {
        if (const RValue* value = SlotOf(object, slot)) RValue_Save(value, buffer);
        else SaveUnset(buffer);
    }
}

// A value a saved game gives a variable: attributes are not saved, so a variable that holds one is
// an ordinary variable (Variable_Assign's first write), which member stores can write again.
void AsLoaded(RValue* value) { value->flags = value->Kind() == VALUE_UNSET ? 0u : kVariableFlagsOfNew; }

// Values with no slot to go to are read and dropped, so the stream stays in step. A map moves each
// value to its name's slot.
void LoadSlots(ZVObjectBase* object, int32_t count, IBuffer* buffer, const SlotMap* map = nullptr) {
    for (int32_t slot = 0; slot < count; ++slot) {
        const int32_t to = map != nullptr ? map->Target(slot) : slot;
        RValue* target = to >= 0 ? SlotOf(object, to) : nullptr;
        if (target == nullptr) {
            RValue_Skip(buffer);
            continue;
        }
        RValue_Release(target);
        RValue_Load(target, buffer);
        AsLoaded(target);
    }
}

// --- Checking a record before it is read ------------------------------------------------------------

// Walks a record from the buffer's position as the readers will consume it (each value at the
// buffer's alignment), failing as soon as something does not fit. Every count is only trusted as
// far as the bytes behind it reach: each entry takes at least four bytes, so a huge count runs out
// of bytes.
class RecordWalker {
public:
    explicit RecordWalker(const IBuffer* buffer) : m_cursor(buffer) {}

    // One eight-byte value.
    bool Wide() {
        m_cursor.F64();
        return m_cursor.ok;
    }
    // count four-byte values.
    bool Words(int64_t count) {
        for (int64_t i = 0; i < count && m_cursor.ok; ++i) m_cursor.U32();
        return m_cursor.ok;
    }
    bool S32(int32_t* out) {
        *out = m_cursor.S32();
        return m_cursor.ok;
    }
    // A count written by this runner: never negative.
    bool Count(int32_t* out) { return S32(out) && *out >= 0; }
    bool String() {
        m_cursor.String();
        return m_cursor.ok;
    }
    bool Values(int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            if (!Value(0)) return false;
        return true;
    }
    bool Value(int32_t depth) {
        int32_t kind = 0;
        if (!S32(&kind)) return false;
        switch (static_cast<uint32_t>(kind)) {
            case VALUE_REAL:
            case VALUE_BOOL:
            case VALUE_PTR:
            case VALUE_INT64: return Wide();
            case VALUE_INT32: return Words(1);
            case VALUE_STRING:
                return String();
            case VALUE_ARRAY:
                return Array(depth);
            default:
                return true;
        }
    }

private:
    bool Array(int32_t depth) {
        int32_t rows = 0;
        if (!Count(&rows)) return false;
        // The writer empties arrays nested past the limit, and the reader reads no rows there.
        if (depth >= kValueNestingLimit) return rows == 0;
        for (int32_t r = 0; r < rows; ++r) {
            int32_t length = 0;
            if (!Count(&length)) return false;
            for (int32_t c = 0; c < length; ++c)
                if (!Value(depth + 1)) return false;
        }
        return true;
    }

    BufferCursor m_cursor;
};

// A fast buffer's typed reads refuse everything but single bytes.
bool Readable(const IBuffer* buffer) { return buffer != nullptr && buffer->kind != buffer_fast; }

bool GlobalsRecordFits(const IBuffer* buffer, int32_t globalCount) {
    RecordWalker walk(buffer);
    int32_t stored = 0;
    int32_t flags = 0;
    return walk.S32(&stored) && walk.Values(globalCount) && walk.Count(&flags) && walk.Words(flags);
}

// The second layout: the word, two declared counts, the names of each table, then the record of
// the first layout with its own count of values.
bool NamedGlobalsRecordFits(const IBuffer* buffer) {
    RecordWalker walk(buffer);
    int32_t word = 0;
    int32_t declared = 0;
    if (!walk.S32(&word) || !walk.S32(&declared) || !walk.S32(&declared)) return false;
    for (int32_t table = 0; table < 2; ++table) {
        int32_t names = 0;
        if (!walk.Count(&names)) return false;
        for (int32_t i = 0; i < names; ++i)
            if (!walk.S32(&declared) || !walk.String()) return false;
    }
    int32_t values = 0;
    int32_t flags = 0;
    return walk.Count(&values) && walk.Values(values) && walk.Count(&flags) && walk.Words(flags);
}

bool InstanceRecordFits(const IBuffer* buffer, const CInstance* instance) {
    RecordWalker walk(buffer);
    if (!walk.Words(static_cast<int64_t>(kInstanceFields.size()))) return false;
    if (instance->namedVars != nullptr) {
        int32_t named = 0;
        if (!walk.Count(&named)) return false;
        for (int32_t i = 0; i < named; ++i)
            if (!walk.String() || !walk.Value(0)) return false;
    }
    if (ReadsVariables(instance)) {
        int32_t stored = 0;
        if (!walk.Count(&stored) || !walk.Values(stored)) return false;
    }
    return true;
}

}  // namespace

// --- Globals ----------------------------------------------------------------------------------------

void Variable_SaveGlobals(IBuffer* buffer) {
    buffer->WriteS32(kGlobalsRecordWithNames);
    buffer->WriteS32(Code_Variable_DeclaredGlobalCount());
    buffer->WriteS32(Code_Variable_DeclaredInstanceCount());
    for (const int32_t table : {kVariableTableGlobals, kVariableTableInstances}) {
        const auto names = Code_Variable_RunTimeNames(table);
        buffer->WriteS32(static_cast<int32_t>(names.size()));
        for (const auto& [slot, name] : names) {
            buffer->WriteS32(slot);
            buffer->WriteString(name);
        }
    }
    const int32_t globals = GlobalObjectCount();
    buffer->WriteS32(globals);
    SaveSlots(g_GlobalObject, globals, buffer);
    const int32_t flags = Variable_DeclaredGlobalCount();
    buffer->WriteS32(flags);
    for (int32_t i = 0; i < flags; ++i) buffer->WriteS32(Variable_IsDeclaredGlobal(kVariableUserBase + i) ? 1 : 0);
}

SavedGlobals::~SavedGlobals() {
    for (RValue& value : values) RValue_Release(&value);
}

namespace {

// The first layout, as every saved game was written before names made at run time were saved:
// values by slot, as many as the game has globals.
bool ParseSlotGlobals(IBuffer* buffer, SavedGlobals* out) {
    const int32_t globals = Code_Variable_GlobalCount();
    // A saved game of another set of globals is refused at its first word, before the rest is
    // walked: read on with this game's count, the blocks after it would no longer line up and the
    // load would fail as damaged without saying why.
    BufferCursor stored(buffer);
    if (const int32_t count = stored.S32(); stored.ok && count != globals) ScriptError("Save game format has changed");
    if (!GlobalsRecordFits(buffer, globals)) return false;
    buffer->ReadS32();  // the stored count, weighed above
    out->values.assign(static_cast<size_t>(globals), RValue_MakeUndefined());
    for (RValue& value : out->values) RValue_Load(&value, buffer);
    out->slots.clear();
    s_instanceSlots = InstanceSlots{};
    return true;
}

// The second layout: the names the saving process made find their slots here (made when new),
// and each value is staged with the slot it goes to.
bool ParseNamedGlobals(IBuffer* buffer, SavedGlobals* out) {
    if (!NamedGlobalsRecordFits(buffer)) return false;
    BufferCursor read = BufferCursor::Moving(buffer);
    read.S32();  // the layout's word
    const int32_t declaredGlobals = read.S32();
    const int32_t declaredInstances = read.S32();
    // Another build of the package numbers its own variables otherwise: no name can say where.
    if (declaredGlobals != Code_Variable_DeclaredGlobalCount()) ScriptError("Save game format has changed");
    std::vector<int32_t> savedSlots[2];
    std::vector<std::string> names[2];
    for (int32_t table = 0; table < 2; ++table) {
        const int32_t count = read.S32();
        for (int32_t i = 0; i < count; ++i) {
            savedSlots[table].push_back(read.S32());
            names[table].push_back(read.String());
        }
    }
    const SlotMap maps[2] = {
        MapSavedNames(kVariableTableGlobals, savedSlots[kVariableTableGlobals], names[kVariableTableGlobals]),
        MapSavedNames(kVariableTableInstances, savedSlots[kVariableTableInstances], names[kVariableTableInstances])};
    const SlotMap& globalMap = maps[Code_Variable_TableOf(true)];
    const int32_t count = read.S32();
    out->values.assign(static_cast<size_t>(count), RValue_MakeUndefined());
    out->slots.assign(static_cast<size_t>(count), -1);
    for (int32_t slot = 0; slot < count; ++slot) {
        RValue_Load(&out->values[static_cast<size_t>(slot)], buffer);
        out->slots[static_cast<size_t>(slot)] = globalMap.Target(slot);
    }
    s_instanceSlots.active = true;
    s_instanceSlots.declaredDiffers = declaredInstances != Code_Variable_DeclaredInstanceCount();
    s_instanceSlots.map = maps[Code_Variable_TableOf(false)];
    return true;
}

}  // namespace

bool Variable_ParseGlobals(IBuffer* buffer, SavedGlobals* out) {
    if (!Readable(buffer)) return false;
    for (RValue& value : out->values) RValue_Release(&value);
    out->values.clear();
    BufferCursor first(buffer);
    const bool named = first.S32() == kGlobalsRecordWithNames && first.ok;
    if (!(named ? ParseNamedGlobals(buffer, out) : ParseSlotGlobals(buffer, out))) return false;
    const int32_t count = buffer->ReadS32();
    out->flags.assign(static_cast<size_t>(count), 0);
    for (uint8_t& flag : out->flags) flag = buffer->ReadS32() != 0;
    return true;
}

void Variable_ApplyGlobals(SavedGlobals* saved) {
    const int32_t count = static_cast<int32_t>(saved->values.size());
    for (int32_t at = 0; at < count; ++at) {
        RValue& value = saved->values[static_cast<size_t>(at)];
        const int32_t slot = saved->slots.empty() ? at : saved->slots[static_cast<size_t>(at)];
        // The value moves into its slot; one with no slot to go to is dropped.
        if (RValue* target = slot >= 0 ? SlotOf(g_GlobalObject, slot) : nullptr) {
            RValue_Release(target);
            *target = value;
            AsLoaded(target);
        } else {
            RValue_Release(&value);
        }
        value = RValue_MakeUndefined();
    }
    Variable_SetDeclaredGlobals(saved->flags.data(), static_cast<int32_t>(saved->flags.size()));
    // The saved game's instance records have all been read.
    s_instanceSlots = InstanceSlots{};
}

bool Variable_LoadGlobals(IBuffer* buffer, std::vector<uint8_t>* flags) {
    SavedGlobals saved;
    if (!Variable_ParseGlobals(buffer, &saved)) return false;
    Variable_ApplyGlobals(&saved);
    if (flags != nullptr) *flags = std::move(saved.flags);
    return true;
}

// --- Instances --------------------------------------------------------------------------------------

void Instance_SaveToBuffer(CInstance* instance, IBuffer* buffer) {
    if (instance->i_bboxdirty) Compute_BoundingBox(instance, true);
    for (const Field& field : kInstanceFields) buffer->WriteNumber(field.type, field.get(instance));
    if (instance->namedVars != nullptr) instance->namedVars->Save(buffer);
    if (WritesVariables(instance)) {
        const int32_t count = Code_Variable_InstanceCount();
        buffer->WriteS32(count);
        SaveSlots(instance, count, buffer);
    }
}

bool Instance_LoadFromBuffer(CInstance* instance, IBuffer* buffer, bool addToObjectList) {
    if (!Readable(buffer) || !InstanceRecordFits(buffer, instance)) return false;
    for (int32_t f = 0; f < static_cast<int32_t>(kInstanceFields.size()); ++f) {
        const Field& field = kInstanceFields[f];
        const double number = buffer->ReadNumber(field.type);
        if (f == kObjectIndexField) {
            instance->SetObjectIndex(Number_Trunc32(number), addToObjectList && !instance->i_deactivated);
            continue;
        }
        static_assert(kIdField < kObjectIndexField && kDeactivatedField < kObjectIndexField);
        field.set(instance, number);
    }
    if (instance->namedVars != nullptr) {
        // The list is read afresh, and the accessors of the instance's built-in variables, which
        // are not saved, are made again over it (the ones the instance had are its own to free).
        JS_DropOwnedAccessors(instance);
        instance->namedVars->Load(buffer, instance->slotCount == 0);
        JS_AddBuiltinAccessors(instance);
    }
    if (ReadsVariables(instance)) {
        const int32_t stored = buffer->ReadS32();
        // A saved game that names what it made at run time differs in count from this process
        // whenever either made names the other did not; only another package's count is a mismatch.
        const bool mismatch =
            s_instanceSlots.active ? s_instanceSlots.declaredDiffers : stored != Code_Variable_InstanceCount();
        if (mismatch) RunnerConsole->Output("WARNING! game_load variable mismatch - unpredictable results!");
        LoadSlots(instance, stored, buffer, s_instanceSlots.active ? &s_instanceSlots.map : nullptr);
    }
    return true;
}
