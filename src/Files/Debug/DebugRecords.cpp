/*
 * Writes the running game's state into a DebugWriter for a debugger, and turns what the debugger
 * sends back into live records and code positions. Arrays, objects and raw pointers are never
 * written out in place: Debug_WriteValue sends an id from one shared table, and a later request
 * passes that id back to be looked up. The frame, instance, property and data-structure writers
 * are built on Debug_WriteValue, so writing a record can itself add ids to the table. Records
 * carry no field names: counts, kinds and field order are all that a reader has, so a part that
 * was not asked for still writes a placeholder word.
 */
#include "Files/Debug/DebugRecords.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Files/Code/Code_Code.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Debug.h"
#include "Files/Debug/DebugServer.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/Surface.h"
#include "Files/Javascript/JSEnumerate.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsQueue.h"
#include "Files/Support/DsTable.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueString.h"

namespace {

// --- The table of live records ------------------------------------------------------------------

enum class RefKind : uint8_t { Array, Object, Pointer };

// `record` is the plain address and also the key of the reverse map. `held` stays unset for
// objects and pointers, which the table does not keep alive.
struct RefEntry {
    RefKind kind;
    void* record;
    RValue held;  // arrays: the reference that keeps the array while its id is known
};

// Arrays are kept alive while their id is known; past this many the oldest is let go (its id then
// names nothing), so a debugger watching a game that makes arrays every frame does not keep them
// all.
constexpr size_t kHeldArrays = 4096;

// `byId` and `byRecord` mirror each other: a record has one id at a time, and both maps gain and
// lose it together. `arrays` may still list ids that were already forgotten; letting such an id go
// again does nothing.
struct RefTable {
    uint64_t nextId = 1;  // 0 is the null reference
    std::unordered_map<uint64_t, RefEntry> byId;
    std::unordered_map<const void*, uint64_t> byRecord;
    std::deque<uint64_t> arrays;  // oldest first
};

// The one table behind every DebugRef function, made on first use.
RefTable& Refs() {
    static RefTable table;
    return table;
}

// Drops an id from both maps; an unknown id is ignored.
void Forget(uint64_t id) {
    RefTable& refs = Refs();
    auto found = refs.byId.find(id);
    if (found == refs.byId.end()) return;
    // Copied out, because the erase below destroys the entry while its record and held reference
    // are still needed.
    RefEntry entry = found->second;
    refs.byId.erase(found);
    refs.byRecord.erase(entry.record);
    // The release comes last, so that whatever it sets off finds the maps already without this
    // record.
    if (entry.kind == RefKind::Array) RValue_Release(&entry.held);
}

// Installed as the object hook by IdOf. Without it a new object at a reused address would answer
// to the old object's id, and a lookup would hand out a dead pointer.
void ObjectGone(const ZVObjectBase* object) {
    RefTable& refs = Refs();
    auto found = refs.byRecord.find(object);
    if (found != refs.byRecord.end()) Forget(found->second);
}

// Answers the id a record already has, or gives it the next one. Asking twice for the same record
// and kind gives the same number, which lets a debugger recognise shared and circular references.
uint64_t IdOf(RefKind kind, void* record) {
    if (record == nullptr) return 0;
    RefTable& refs = Refs();
    auto known = refs.byRecord.find(record);
    if (known != refs.byRecord.end()) {
        // The same address under another kind is another record, so the old id is dropped and a
        // fresh one given.
        if (refs.byId.at(known->second).kind == kind) return known->second;
        Forget(known->second);
    }
    const uint64_t id = refs.nextId++;
    RefEntry entry{kind, record, RValue_MakeUnset()};
    if (kind == RefKind::Array) {
        // The counted reference is built by hand around the array: raising refCount here is what
        // RValue_Release in Forget or DebugRef_Clear later undoes.
        entry.held.kind = VALUE_ARRAY;
        entry.held.flags = 0;
        entry.held.arr = static_cast<RValueArray*>(record);
        ++entry.held.arr->refCount;
        refs.arrays.push_back(id);
    }
    // Set for each new object and not just once, since DebugRef_Clear takes the hook away.
    if (kind == RefKind::Object) ZVObjectBase_GoneHook = ObjectGone;
    refs.byId.emplace(id, entry);
    refs.byRecord.emplace(record, id);
    // Newest ids are at the back, so the id about to be returned is not the one let go. With 4096
    // arrays held, the next new one pushes out the first.
    while (refs.arrays.size() > kHeldArrays) {
        Forget(refs.arrays.front());
        refs.arrays.pop_front();
    }
    return id;
}

// The kind must match as well as the id: callers cast the result to the kind's type, so an
// object's id asked for as an array has to give null.
void* RecordOf(RefKind kind, uint64_t id) {
    const RefTable& refs = Refs();
    auto found = refs.byId.find(id);
    return found != refs.byId.end() && found->second.kind == kind ? found->second.record : nullptr;
}

// --- Helpers -------------------------------------------------------------------------------------

uint32_t InstanceIdOf(const ZVObjectBase* object) {
    // Kind 1 marks a CInstance; the cast below is valid for no other object. Globals, locals and
    // plain objects therefore answer 0.
    if (object == nullptr || object->objectKind != 1) return 0;
    return static_cast<uint32_t>(static_cast<const CInstance*>(object)->i_id);
}

// A null pointer and an unset value both count as empty, so callers can pass map entries without
// checking them first.
bool HoldsValue(const RValue* value) { return value != nullptr && value->Kind() != VALUE_UNSET; }

// The values of an object that hold something, by slot: the slot array, then the numbered map.
std::vector<std::pair<int32_t, const RValue*>> HeldVariables(ZVObjectBase* object) {
    // The pairs point into the object's own storage: they are good only until the object's
    // variables change, so use them at once.
    std::vector<std::pair<int32_t, const RValue*>> held;
    if (object == nullptr) return held;
    if (object->slots != nullptr) {
        for (int32_t slot = 0; slot < object->slotCount; ++slot)
            if (HoldsValue(&object->slots[slot])) held.emplace_back(slot, &object->slots[slot]);
    }
    if (const CHashMap* map = object->varMap) {
        for (int32_t i = 0; i < map->capacity; ++i) {
            const CHashMapEntry& entry = map->entries[i];
            // The walk covers the map's whole capacity, and a hash of 0 marks a place without an
            // entry.
            if (entry.hash != 0 && HoldsValue(entry.value)) held.emplace_back(entry.key, entry.value);
        }
    }
    // The map yields its keys in table order; sorting gives the reader rising slot numbers
    // whichever store a value came from.
    std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return held;
}

// The built-in variable's value for an instance as a single-precision number (0 when it has none).
float BuiltinNumber(CInstance* instance, const char* name) {
    // An unknown name, or a variable the instance cannot answer, gives 0 instead of an error, so
    // the record keeps its length.
    const int32_t index = Variable_BuiltIn_Find(name);
    RValue value = RValue_MakeReal(0.0);
    if (index < 0 || !Variable_BuiltIn_Read(index, instance, -1, &value)) return 0.0f;
    double number = 0.0;
    switch (value.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: number = value.real; break;
        case VALUE_INT32: number = value.v32; break;
        case VALUE_INT64: number = static_cast<double>(value.v64); break;
        default: break;
    }
    // The read may have left a counted value such as a string; the number is already copied out,
    // so it can be let go.
    RValue_Release(&value);
    return static_cast<float>(number);
}

// The 18 physics words: each read through its built-in variable, so the record shows what scripts
// read; without a body all are 0.
void WritePhysics(DebugWriter& out, CInstance* instance) {
    struct Word {
        const char* name;
        bool flag;  // written as u32 0 or 1, else as f32
    };
    // The order is part of the record: a word is known only by its place.
    static const Word kWords[] = {
        {"phy_active", true},           {"phy_fixed_rotation", true},   {"phy_angular_velocity", false},
        {"phy_linear_velocity_x", false}, {"phy_linear_velocity_y", false}, {"phy_speed_x", false},
        {"phy_speed_y", false},         {"phy_position_x", false},      {"phy_position_y", false},
        {"phy_rotation", false},        {"phy_bullet", true},           {"phy_com_x", false},
        {"phy_com_y", false},           {"phy_dynamic", true},          {"phy_kinematic", true},
        {"phy_inertia", false},         {"phy_mass", false},            {"phy_sleeping", true},
    };
    // Catches an entry added or removed here, which would shift everything that follows the
    // physics block in an instance record.
    static_assert(sizeof kWords / sizeof kWords[0] == 18, "eighteen physics words");
    // Looked up once; without a body the built-in variables are not read at all.
    const bool body = Physics_ObjectOf(instance) != nullptr;
    for (const Word& word : kWords) {
        const float number = body ? BuiltinNumber(instance, word.name) : 0.0f;
        if (word.flag)
            out.U32(number != 0.0f ? 1u : 0u);
        else
            out.F32(number);
    }
}

void WriteCallStack(DebugWriter& out, const VMExecFrame* frame) {
    // A negative argument count is written as 0, since the cast alone would turn -1 into
    // 4294967295.
    out.U32(static_cast<uint32_t>(std::max(VM_ArgCount, 0)));
    for (int32_t i = 0; i < VM_ArgCount && VM_Args != nullptr; ++i) Debug_WriteValue(&VM_Args[i], out);
    const std::vector<VMCallPlace> places = VM_WalkCallRecords(frame);
    out.U32(static_cast<uint32_t>(places.size()));
    for (const VMCallPlace& place : places) {
        out.U64(Debug_CodeAddress(place.caller));
        out.U32(static_cast<uint32_t>(place.pc));
        out.U32(InstanceIdOf(place.self));
        out.U32(InstanceIdOf(place.other));
        out.U32(static_cast<uint32_t>(place.argc));
        for (int32_t i = 0; i < place.argc; ++i) Debug_WriteValue(&place.args[i], out);
        Debug_WriteVariables(out, frame->locals, 200000);
    }
}

// Left out, the globals look the same as an empty variable list: a count of 0 with nothing after
// it.
void WriteGlobals(DebugWriter& out, int32_t flags) {
    if ((flags & kFrameGlobals) != 0)
        Debug_WriteVariables(out, g_GlobalObject, 0);
    else
        out.U32(0);
}

// Six counts in a fixed order: lists, stacks, maps, queues, priorities, grids. They are written
// whatever the flags say.
void WriteDsCounts(DebugWriter& out) {
    out.U32(static_cast<uint32_t>(g_DsLists.count));
    out.U32(static_cast<uint32_t>(g_DsStacks.count));
    out.U32(static_cast<uint32_t>(g_DsMaps.count));
    out.U32(static_cast<uint32_t>(g_DsQueues.count));
    out.U32(static_cast<uint32_t>(g_DsPriorities.count));
    out.U32(static_cast<uint32_t>(g_DsGrids.count));
}

void WriteInstanceList(DebugWriter& out, int32_t flags) {
    if ((flags & kFrameInstances) == 0 || Run_CurrentRoom == nullptr) {
        out.U32(0);
        return;
    }
    // The length of the linked list is known only after the walk, so the count's place is reserved
    // here and filled in at the end.
    const int32_t count = out.CountPlaceholder();
    uint32_t n = 0;
    for (CInstance* instance = Run_CurrentRoom->active.first; instance != nullptr; instance = instance->i_depthnext) {
        out.U32(static_cast<uint32_t>(instance->i_id));
        out.U32(static_cast<uint32_t>(instance->i_objindex));
        ++n;
    }
    out.Patch(count, n);
}

void WriteGraphicsState(DebugWriter& out, int32_t flags) {
    if ((flags & kFrameGraphics) == 0) {
        out.U32(0);
        return;
    }
    // The cache's states are gathered in a buffer first, because the word count has to go out
    // before them.
    std::vector<uint8_t> states;
    g_RenderStateCache.WriteRenderStates(states);
    // Counts 32-bit words: the states plus the colour, alpha and 3D mode written below. 40 bytes
    // of states give 10 + 3 = 13.
    out.U32(static_cast<uint32_t>(states.size() / 4 + 3));
    out.Bytes(states.data(), static_cast<int32_t>(states.size()));
    out.U32(GR_Draw_GetColour());
    // Clamped before scaling so the result fits 0 to 255, and the fraction is cut off: an alpha of
    // 0.5 is written as 127.
    out.U32(static_cast<uint32_t>(std::clamp(GR_Draw_GetAlpha(), 0.0f, 1.0f) * 255.0f));
    out.U32(g_GraphicsSettings.mode3D ? 1u : 0u);
}

void WriteSurfaces(DebugWriter& out, int32_t flags) {
    if ((flags & kFrameSurfaces) == 0) {
        out.U32(0);
        return;
    }
    const int32_t textures = GR_Texture_Count();
    out.S32(textures);
    // With no textures the record ends at the count, so a reader must not expect the application
    // surface or the id list after it.
    if (textures < 1) return;
    out.S32(g_ApplicationSurface.id);
    const std::vector<int32_t> ids = GR_Surface_Ids();
    out.U32(static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids) out.U32(static_cast<uint32_t>(id));
}

}  // namespace

// --- References ---------------------------------------------------------------------------------

uint64_t DebugRef_OfArray(RValueArray* array) { return IdOf(RefKind::Array, array); }
uint64_t DebugRef_OfObject(ZVObjectBase* object) { return IdOf(RefKind::Object, object); }
uint64_t DebugRef_OfPointer(void* pointer) { return IdOf(RefKind::Pointer, pointer); }
// Null for an id that was let go, never given, or belongs to another kind; callers must check
// before use.
RValueArray* DebugRef_Array(uint64_t id) { return static_cast<RValueArray*>(RecordOf(RefKind::Array, id)); }
ZVObjectBase* DebugRef_Object(uint64_t id) { return static_cast<ZVObjectBase*>(RecordOf(RefKind::Object, id)); }

// Gives up every held array and starts numbering at 1 again. Ids handed out earlier must not be
// used afterwards, as the same numbers will name other records.
void DebugRef_Clear() {
    RefTable& refs = Refs();
    for (auto& [id, entry] : refs.byId)
        if (entry.kind == RefKind::Array) RValue_Release(&entry.held);
    refs.byId.clear();
    refs.byRecord.clear();
    refs.arrays.clear();
    refs.nextId = 1;
    ZVObjectBase_GoneHook = nullptr;
}

// Counts arrays, objects and pointers together.
int32_t DebugRef_Count() { return static_cast<int32_t>(Refs().byId.size()); }

// --- Code addresses -----------------------------------------------------------------------------

uint64_t Debug_CodeAddress(const CCode* code, int32_t offset) {
    if (code == nullptr) return 0;
    // The upper half is the code index plus one, the lower half the offset. Index 4 at offset 16
    // gives 0x500000010. The added one keeps index 0 at offset 0 apart from the 0 that means no
    // code.
    return (static_cast<uint64_t>(static_cast<uint32_t>(code->index + 1)) << 32) + static_cast<uint32_t>(offset);
}

// Undoes Debug_CodeAddress: 0x500000010 gives index 4, offset 16. On failure `out` and `offset`
// are left untouched.
bool Debug_ResolveCodeAddress(uint64_t address, CCode** out, int32_t* offset) {
    const int64_t index = static_cast<int64_t>(address >> 32) - 1;
    const uint32_t at = static_cast<uint32_t>(address);
    // An upper half of 0 names no code, which covers the null address.
    if (index < 0) return false;
    for (CCode* code = Code_FirstEntry(); code != nullptr; code = code->next) {
        // The list is searched by index, and entries without a code buffer are passed over.
        if (code->index != index || code->code == nullptr) continue;
        VMBuffer* blob = code->code;
        // Code may not have been prepared yet when the debugger names it, and the checks below
        // look at the prepared buffer.
        if (!blob->Prepared()) VM_Prepare(blob);
        // Only sound code takes breakpoints, and only where an instruction begins.
        if (blob->fault != nullptr || at >= static_cast<uint32_t>(blob->size) ||
            !blob->IsInstructionStart(static_cast<int32_t>(at)))
            return false;
        *out = code;
        *offset = static_cast<int32_t>(at);
        return true;
    }
    return false;
}

// --- Records ------------------------------------------------------------------------------------

void Debug_WriteValue(const RValue* value, DebugWriter& out) {
    // The kind goes first because it decides what follows: eight bytes for most numbers, a text,
    // an id or four bytes for a 32-bit integer. Kinds that reach the default case have no payload,
    // so the kind word is the whole value.
    out.U32(value->kind);
    switch (value->Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: out.F64(value->real); break;
        case VALUE_STRING: out.String(value->str != nullptr ? value->str->text : nullptr); break;
        // Writing an array, object or pointer enters it in the reference table; a null one is
        // written as id 0. Contents are not followed, so self-containing data cannot loop here.
        case VALUE_ARRAY: out.U64(DebugRef_OfArray(value->arr)); break;
        case VALUE_PTR: out.U64(DebugRef_OfPointer(value->ptr)); break;
        case VALUE_OBJECT: out.U64(DebugRef_OfObject(value->obj)); break;
        case VALUE_INT32: out.S32(value->v32); break;
        case VALUE_INT64: out.U64(static_cast<uint64_t>(value->v64)); break;
        default: break;
    }
}

// Writes a count, then a number and value for each variable that holds something. `base` keeps the
// scopes apart: globals start at 0, instance variables at 100000 and locals at 200000, so slot 5
// of the locals goes out as 200005.
void Debug_WriteVariables(DebugWriter& out, ZVObjectBase* object, int32_t base) {
    const auto held = HeldVariables(object);
    out.U32(static_cast<uint32_t>(held.size()));
    for (const auto& [slot, value] : held) {
        out.S32(base + slot);
        Debug_WriteValue(value, out);
    }
}

// A fixed sequence of fields followed by the instance's own variables. Adding, removing or
// resizing a field moves all later ones, so the reader has to change with it.
void Debug_WriteInstance(DebugWriter& out, CInstance* in) {
    out.U32(static_cast<uint32_t>(in->i_id));
    out.U32(static_cast<uint32_t>(in->i_objindex));
    for (float f : {in->i_x, in->i_y, in->i_direction, in->i_friction, in->i_gravity, in->i_gravitydir, in->i_hspeed,
                    in->i_vspeed, in->i_speed, in->i_xprevious, in->i_yprevious})
        out.F32(f);
    out.U32(static_cast<uint32_t>(in->i_spriteindex));
    out.F32(in->i_imagealpha);
    out.F32(in->i_imageangle);
    out.U32(in->i_imageblend);
    out.F32(in->i_imageindex);
    out.U32(static_cast<uint32_t>(in->GetImageNumber()));
    out.F32(in->i_imagespeed);
    out.F32(in->i_imagescalex);
    out.F32(in->i_imagescaley);
    for (int32_t alarm : in->i_timer) out.U32(static_cast<uint32_t>(alarm));
    out.U32(static_cast<uint32_t>(in->i_pathindex));
    out.F32(in->i_pathposition);
    out.F32(in->i_pathpositionprevious);
    out.U32(static_cast<uint32_t>(in->i_pathend));
    out.F32(in->i_pathscale);
    out.F32(in->i_pathspeed);
    out.F32(in->i_pathorientation);
    out.F32(in->i_xstart);
    out.F32(in->i_ystart);
    out.U32(in->i_persistent ? 1u : 0u);
    out.F32(in->i_depth);
    out.U32(in->i_visible ? 1u : 0u);
    out.S32(in->i_maskindex);
    out.U32(in->i_solid ? 1u : 0u);
    // The box is worked out lazily; without this the sides of an instance that has just moved
    // could be those of its former place.
    if (in->i_bboxdirty) Compute_BoundingBox(in, true);
    out.S32(in->i_bbox.top);
    out.S32(in->i_bbox.bottom);
    out.S32(in->i_bbox.left);
    out.S32(in->i_bbox.right);
    const CSprite* sprite = Sprite_Get(in->i_spriteindex);
    // Size and origin as drawn, in the instance's scale: a sprite 32 wide at scale -2 gives -64.
    // Without a sprite the four words are 0, keeping the record's length.
    out.F32(sprite != nullptr ? static_cast<float>(sprite->width) * in->i_imagescalex : 0.0f);
    out.F32(sprite != nullptr ? static_cast<float>(sprite->height) * in->i_imagescaley : 0.0f);
    out.F32(sprite != nullptr ? static_cast<float>(sprite->xOrigin) * in->i_imagescalex : 0.0f);
    out.F32(sprite != nullptr ? static_cast<float>(sprite->yOrigin) * in->i_imagescaley : 0.0f);
    WritePhysics(out, in);
    out.U32(static_cast<uint32_t>(in->i_timelineindex));
    out.U32(in->i_timelinerunning ? 1u : 0u);
    out.F32(in->i_timelinespeed);
    out.F32(in->i_timelineposition);
    out.U32(in->i_timelineloop ? 1u : 0u);
    Debug_WriteVariables(out, in, 100000);
}

// Writes the full state in one fixed order. The flags decide how much each part says, not whether
// it has a place.
void Debug_WriteFrameState(DebugWriter& out, int32_t flags) {
    const VMExecFrame* frame = VM_CurrentFrame;
    if (frame != nullptr) {
        out.U64(Debug_CodeAddress(frame->code));
        out.U32(static_cast<uint32_t>(frame->pc));
        out.U32(InstanceIdOf(frame->self));
        out.U32(InstanceIdOf(frame->other));
        if ((flags & kFrameLocals) != 0)
            Debug_WriteVariables(out, frame->locals, 200000);
        else
            out.U32(0);
        // Self can be an object that is not an instance; it then gets the same 0 as a self that
        // was not asked for.
        if ((flags & kFrameSelf) != 0 && frame->self != nullptr && frame->self->objectKind == 1) {
            out.U32(1);
            Debug_WriteInstance(out, static_cast<CInstance*>(frame->self));
        } else {
            out.U32(0);
        }
        if ((flags & kFrameCallStack) != 0)
            WriteCallStack(out, frame);
        else
            out.U32(kDebugMissing);
    } else {
        // Outside running code this one word replaces the whole frame part, from code address to
        // call stack; the globals follow directly.
        out.U64(~uint64_t{0});
    }
    WriteGlobals(out, flags);
    out.String(Debug_TakeOutput());
    WriteDsCounts(out);
    WriteInstanceList(out, flags);
    WriteGraphicsState(out, flags);
    WriteSurfaces(out, flags);
    out.String(Debug_TakePendingError());
}

// The short form for when the running code is of no interest: no frame, texts, graphics state or
// surfaces.
void Debug_WriteFrameSummary(DebugWriter& out, int32_t flags) {
    WriteGlobals(out, flags);
    WriteDsCounts(out);
    WriteInstanceList(out, flags);
}

void Debug_WriteObjectProperties(DebugWriter& out, ZVObjectBase* object) {
    // The iterator does not say beforehand how many names it will give, so the count is patched in
    // afterwards.
    const int32_t count = out.CountPlaceholder();
    uint32_t n = 0;
    CPropertyIterator names(object, 1);
    RValue name = RValue_MakeUnset();
    while (names.Next(&name)) {
        const char* text = RValue_GetStringText(&name);
        // Starts as undefined, so a property the lookup does not fill is still written as a valid
        // value.
        RValue value = RValue_MakeUndefined();
        JS_GetOwnProperty(object, &value, text != nullptr ? text : "");
        out.String(text);
        Debug_WriteValue(&value, out);
        // Both are released on each turn, once written, so the loop holds one name and one value
        // at a time.
        RValue_Release(&value);
        RValue_Release(&name);
        ++n;
    }
    out.Patch(count, n);
}

// Chooses the entries to send and writes the total size and the number that follow. A negative
// start asks for everything, given only if it fits one page; otherwise 0 entries tell the reader
// to ask page by page. With pages of 100 and a size of 250, start 200 gives 50 entries and start
// 300 gives none.
void Debug_WritePageHeader(DebugWriter& out, int32_t size, int32_t start, int32_t* first, int32_t* n) {
    if (start < 0) {
        *first = 0;
        *n = size <= kDebugPageEntries ? size : 0;
    } else {
        *first = start;
        *n = std::clamp(size - start, 0, kDebugPageEntries);
    }
    out.U32(static_cast<uint32_t>(size));
    out.U32(static_cast<uint32_t>(*n));
}

// A break from the switch means the structure does not exist, and the missing marker goes out
// where the header would be. Cases that find theirs return instead.
void Debug_WriteDsPage(DebugWriter& out, uint32_t type, int32_t index, int32_t start) {
    int32_t first = 0, n = 0;
    switch (type) {
        case kDebugDsList: {
            const CDS_List* list = g_DsLists.Get(index);
            if (list == nullptr) break;
            Debug_WritePageHeader(out, list->Size(), start, &first, &n);
            for (int32_t i = 0; i < n; ++i) Debug_WriteValue(list->GetItem(first + i), out);
            return;
        }
        case kDebugDsMap: {
            // Held until the case is left, so the size in the header and the entries walked belong
            // to the same state of the map.
            CDsScopedLock lock;
            const CDS_Map* map = g_DsMaps.Get(index);
            if (map == nullptr) break;
            Debug_WritePageHeader(out, map->Size(), start, &first, &n);
            int32_t place = 0, written = 0;
            map->ForEach([&](const DsMapEntry& entry) {
                // The walk cannot be cut short, so unwanted entries are skipped. With first 2 and
                // n 2, places 0 and 1 are passed over, 2 and 3 written, and the rest ignored.
                if (place++ < first || written == n) return;
                Debug_WriteValue(&entry.key, out);
                Debug_WriteValue(&entry.value, out);
                ++written;
            });
            for (; written < n; ++written)
                DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map->Size(), first, n);
            return;
        }
        case kDebugDsStack: {
            const CDS_Stack* stack = g_DsStacks.Get(index);
            if (stack == nullptr) break;
            Debug_WritePageHeader(out, stack->Size(), start, &first, &n);
            // Entry 0 is the top of the stack, and Debug_WriteDsValue counts the same way.
            for (int32_t i = 0; i < n; ++i) Debug_WriteValue(stack->FromTop(first + i), out);
            return;
        }
        case kDebugDsQueue: {
            const CDS_Queue* queue = g_DsQueues.Get(index);
            if (queue == nullptr) break;
            Debug_WritePageHeader(out, queue->Size(), start, &first, &n);
            for (int32_t i = 0; i < n; ++i) Debug_WriteValue(queue->FromHead(first + i), out);
            return;
        }
        case kDebugDsPriority: {
            const CDS_Priority* priority = g_DsPriorities.Get(index);
            if (priority == nullptr) break;
            Debug_WritePageHeader(out, priority->Size(), start, &first, &n);
            for (int32_t i = 0; i < n; ++i) {
                Debug_WriteValue(priority->ValueAt(first + i), out);
                const RValue* weight = priority->PriorityAt(first + i);
                // The weight is sent as a bare number without a kind, so one that is not a real is
                // written as 0.
                out.F64(weight->Kind() == VALUE_REAL ? weight->real : 0.0);
            }
            return;
        }
        case kDebugDsGrid: {
            const CDS_Grid* grid = g_DsGrids.Get(index);
            if (grid == nullptr) break;
            const int32_t width = grid->Width(), height = grid->Height();
            // Grids do not use the page header: they send width, height and the number of columns
            // that follow, and `start` is a column number.
            out.U32(static_cast<uint32_t>(width));
            out.U32(static_cast<uint32_t>(height));
            int32_t from = 0, columns = 0;
            // In a grid 4 wide and 3 high, start 2 sends one column of 3 cells, while start 4 is
            // past the edge and sends none.
            if (start >= 0) {
                from = start;
                columns = start < width ? 1 : 0;
            } else if (static_cast<int64_t>(width) * height <= kDebugGridCellsShown) {
                columns = width;
            }
            // The cells follow column by column, top to bottom, so the reader needs the height to
            // split them.
            out.U32(static_cast<uint32_t>(columns));
            for (int32_t x = from; x < from + columns; ++x)
                for (int32_t y = 0; y < height; ++y) Debug_WriteValue(grid->Cell(x, y), out);
            return;
        }
        default: return;  // other types write nothing more
    }
    out.U32(kDebugMissing);
}

// Stores a value the debugger has edited. `element` counts as in the pages, or is the column of a
// grid; `row` matters for grids alone. False means the place does not exist and nothing was
// stored.
bool Debug_WriteDsValue(uint32_t type, int32_t index, int32_t element, int32_t row, const RValue* value) {
    RValue* target = nullptr;
    switch (type) {
        case kDebugDsList:
            if (const CDS_List* list = g_DsLists.Get(index); list != nullptr && element >= 0 && element < list->Size())
                target = list->GetItem(element);
            break;
        case kDebugDsMap: {
            CDsScopedLock lock;
            if (const CDS_Map* map = g_DsMaps.Get(index); map != nullptr) {
                if (DsMapEntry* entry = map->EntryAt(element)) {
                    // Stored here and not through `target`, because the lock ends with this case
                    // and the entry must not be touched after that.
                    DsValue_Store(&entry->value, value);
                    return true;
                }
            }
            return false;
        }
        case kDebugDsStack:
            // The index is not tested here; a null answer ends in the shared check below.
            if (const CDS_Stack* stack = g_DsStacks.Get(index)) target = stack->FromTop(element);
            break;
        case kDebugDsQueue:
            if (const CDS_Queue* queue = g_DsQueues.Get(index)) target = queue->FromHead(element);
            break;
        case kDebugDsPriority:
            // Only the value is replaced; its priority, and so its place in the order, stays as it
            // was.
            if (const CDS_Priority* priority = g_DsPriorities.Get(index);
                priority != nullptr && element >= 0 && element < priority->Size())
                target = const_cast<RValue*>(priority->ValueAt(element));
            break;
        case kDebugDsGrid:
            if (const CDS_Grid* grid = g_DsGrids.Get(index);
                grid != nullptr && element >= 0 && element < grid->Width() && row >= 0 && row < grid->Height())
                target = grid->Cell(element, row);
            break;
        default: break;
    }
    if (target == nullptr) return false;
    DsValue_Store(target, value);
    return true;
}
