// Object values in saved games. The five blocks keep an object value's kind word alone, and by
// itself it loads as a null object; the objects section of the trailing block says what each one
// was, so that a saved game loaded by any process gives the game its instances and script objects
// back (structures, arrays, functions and what they hold, shared and cyclic ones as they were).
//
// The section, at the buffer's alignment like the rest of the saved game:
//   s32 R, then R s32: the entry of each object value of the five blocks and of the ended
//   instances' records, in stream order (-1: none)
//   s32 E, then E entry heads: s32 form, then by form
//     instance:        s32 id (the instance of that id among the saved game's)
//     ended instance:  s32 n (the n-th record of the saved game's ended instances: those the rooms
//                      had let go of while values still named them)
//     built-in:        string root (a held prototype's name, or "[[global]]"), s32 step count, and
//                      each step's property name: the path by which the runtime reaches the object
//     plain object:    s32 slot count, s32 slot-array flag, u32 default kind
//     accessor pair:   s32 getter entry, s32 setter entry
//     global object, not kept: nothing
//   then for each plain entry in order: s32 outer-scope entry; s32 count of slot values, each s32
//   slot and a value; s32 count of named entries, each a key value and a value
//   a value: u32 kind word, u32 flags, then by kind: f64 (number, bool), string, s32 (int32), u64
//   (int64), s32 entry (object, accessor; -1 none), an array as s32 row count and per row s32
//   length and its values, a pointer as s32 form and the pointer (0 raw u64, 1 runtime routine s32,
//   2 script s32, 3 code entry s32, 4 a script's code by the script s32); nothing for the other
//   kinds.
//
// A plain object is kept by its content when each pointer its internal entries ("[[...]]") hold
// names a routine of the runtime, a script or a code entry of the package; one that holds another
// (a native function) is kept as the path by which the runtime reaches it, and with no path it is
// not kept: it loads as null, and the save warns on the debug console.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Files/Buffer/RValueSave.h"

class CInstance;
class IBuffer;
class ZVObjectBase;

// Notes the object values of the five blocks while they are written (installed from construction to
// destruction), then writes the section.
class SavedObjectsWriter final : public RValueObjectCodec {
public:
    SavedObjectsWriter();
    ~SavedObjectsWriter();
    SavedObjectsWriter(const SavedObjectsWriter&) = delete;
    SavedObjectsWriter& operator=(const SavedObjectsWriter&) = delete;

    void Saved(const RValue* value) override;
    void Loaded(RValue*) override {}
    // The instances the rooms let go of that the noted values reach, in the order their entries
    // name them. The saved game writes their records before the section, while the values they
    // hold are noted.
    const std::vector<CInstance*>& EndedInstances();
    // The section's bytes; writes the warning when an object could not be kept.
    void Write(IBuffer* buffer);

    struct Entry;

private:
    int32_t EntryOf(ZVObjectBase* object);
    void Reach();

    RValueObjectCodec* m_outer;
    std::vector<int32_t> m_values;  // the entry of each object value of the blocks
    std::vector<Entry*> m_entries;
    size_t m_reached = 0;  // the entries Reach has walked
    std::vector<CInstance*> m_ended;
    std::unordered_map<const ZVObjectBase*, int32_t> m_index;
    struct Paths;
    Paths* m_paths = nullptr;  // built when the first object that needs a path is met
};

// Notes where each object value of the five blocks and of the ended instances' records is read
// into (installed from construction to Stop or destruction), reads the section into objects, and
// gives each noted value its object.
class SavedObjectsReader final : public RValueObjectCodec {
public:
    SavedObjectsReader();
    ~SavedObjectsReader();
    SavedObjectsReader(const SavedObjectsReader&) = delete;
    SavedObjectsReader& operator=(const SavedObjectsReader&) = delete;

    void Saved(const RValue*) override {}
    void Loaded(RValue* value) override;
    // The blocks and the ended instances' records are read: no more values are noted.
    void Stop();

    using FindInstance = CInstance* (*)(int32_t key, void* user);
    // Reads the section at the buffer's position and makes its objects, finding instances through
    // find (by id) and findEnded (by place among the ended ones). False, with the objects made
    // given back, for a damaged section.
    bool Parse(IBuffer* buffer, FindInstance find, FindInstance findEnded, void* user);
    // Gives each noted value its object; from then on the objects are the game's. Without a parsed
    // section (a saved game written before it existed) the values stay null objects.
    void Apply();

private:
    void FreeMade();

    RValueObjectCodec* m_outer;
    bool m_installed = true;
    std::vector<RValue*> m_targets;        // null: a value read and dropped
    std::vector<int32_t> m_values;         // the entry of each value, from the section
    std::vector<ZVObjectBase*> m_objects;  // by entry
    std::vector<ZVObjectBase*> m_made;     // made here, given back unless applied
};
