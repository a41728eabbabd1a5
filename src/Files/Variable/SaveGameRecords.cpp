#include "Files/Variable/SaveGameRecords.h"

#include <array>

#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/BufferCursor.h"
#include "Files/Buffer/RValueSave.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Support/Common.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueConvert.h"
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

void SaveSlots(ZVObjectBase* object, int32_t count, IBuffer* buffer) {
    for (int32_t slot = 0; slot < count; ++slot) {
        if (const RValue* value = SlotOf(object, slot)) RValue_Save(value, buffer);
        else SaveUnset(buffer);
    }
}

// Values with no slot to go to are read and dropped, so the stream stays in step.
void LoadSlots(ZVObjectBase* object, int32_t count, IBuffer* buffer) {
    for (int32_t slot = 0; slot < count; ++slot) {
        RValue* target = SlotOf(object, slot);
        if (target == nullptr) {
            RValue_Skip(buffer);
            continue;
        }
        RValue_Release(target);
        RValue_Load(target, buffer);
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

bool InstanceRecordFits(const IBuffer* buffer, const CInstance* instance) {
    RecordWalker walk(buffer);
    if (!walk.Words(static_cast<int64_t>(kInstanceFields.size()))) return false;
    if (instance->namedVars != nullptr) {
        int32_t named = 0;
        if (!walk.Count(&named)) return false;
        for (int32_t i = 0; i < named; ++i)
            if (!walk.String() || !walk.Value(0)) return false;
    }
    if (instance->slotCount != 0) {
        int32_t stored = 0;
        if (!walk.Count(&stored) || !walk.Values(stored)) return false;
    }
    return true;
}

}  // namespace

// --- Globals ----------------------------------------------------------------------------------------

void Variable_SaveGlobals(IBuffer* buffer) {
    const int32_t globals = Code_Variable_GlobalCount();
    buffer->WriteS32(globals);
    SaveSlots(g_GlobalObject, globals, buffer);
    const int32_t flags = Variable_DeclaredGlobalCount();
    buffer->WriteS32(flags);
    for (int32_t i = 0; i < flags; ++i) buffer->WriteS32(Variable_IsDeclaredGlobal(kVariableUserBase + i) ? 1 : 0);
}

SavedGlobals::~SavedGlobals() {
    for (RValue& value : values) RValue_Release(&value);
}

bool Variable_ParseGlobals(IBuffer* buffer, SavedGlobals* out) {
    const int32_t globals = Code_Variable_GlobalCount();
    if (!Readable(buffer)) return false;
    // A saved game of another set of globals is refused at its first word, before the rest is
    // walked: read on with this game's count, the blocks after it would no longer line up and the
    // load would fail as damaged without saying why.
    BufferCursor stored(buffer);
    if (const int32_t count = stored.S32(); stored.ok && count != globals) ScriptError("Save game format has changed");
    if (!GlobalsRecordFits(buffer, globals)) return false;
    for (RValue& value : out->values) RValue_Release(&value);
    buffer->ReadS32();  // the stored count, weighed above
    out->values.assign(static_cast<size_t>(globals), RValue_MakeUndefined());
    for (RValue& value : out->values) RValue_Load(&value, buffer);
    const int32_t count = buffer->ReadS32();
    out->flags.assign(static_cast<size_t>(count), 0);
    for (uint8_t& flag : out->flags) flag = buffer->ReadS32() != 0;
    return true;
}

void Variable_ApplyGlobals(SavedGlobals* saved) {
    const int32_t globals = static_cast<int32_t>(saved->values.size());
    for (int32_t slot = 0; slot < globals; ++slot) {
        RValue& value = saved->values[static_cast<size_t>(slot)];
        // The value moves into its slot; one with no slot to go to is dropped.
        if (RValue* target = SlotOf(g_GlobalObject, slot)) {
            RValue_Release(target);
            *target = value;
        } else {
            RValue_Release(&value);
        }
        value = RValue_MakeUndefined();
    }
    Variable_SetDeclaredGlobals(saved->flags.data(), static_cast<int32_t>(saved->flags.size()));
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
    if (instance->slotCount != 0) {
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
    if (instance->slotCount != 0) {
        const int32_t stored = buffer->ReadS32();
        if (stored != Code_Variable_InstanceCount())
            RunnerConsole->Output("WARNING! game_load variable mismatch - unpredictable results!");
        LoadSlots(instance, stored, buffer);
    }
    return true;
}
