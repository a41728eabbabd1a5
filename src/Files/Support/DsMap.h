// The script map, and the maps that asynchronous events carry.
//
// Entries (a key value and a stored value) hang in a Hash keyed by the key's hash. Two keys are
// one key when their hashes are equal and they are the same value (kind and payload: NaN,
// infinities, objects and null, which Value_Compare never calls equal, find themselves) or
// Value_Compare calls them equal. Iteration runs over the buckets in order and, inside a bucket,
// in insertion order; there is no iterator state, so a map may change between steps.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "Files/Support/DsTable.h"
#include "Files/Variable/RValue.h"
#include "Platform/Hash.h"

struct DsMapEntry {
    RValue key;
    RValue value;
};

// The bucket of a key is this hash AND the map's mask. A string hashes its text, the pointer-like
// kinds their 8 payload bytes, undefined 0, and every number its 8 bytes as a real: the int32 5,
// the int64 5 and the real 5 hash alike, while 0 and -0 do not.
uint32_t DsMap_HashValue(const RValue* key);

class CDS_Map {
public:
    static constexpr int32_t kDefaultBuckets = 256;
    static constexpr int32_t kMaxBuckets = 1 << 20;

    CDS_Map();
    // ds_map_create (n): n buckets with the mask n - 1, n as given; n <= 0 gives 256 buckets,
    // and the count stops at kMaxBuckets (a bucket array of 16 MiB).
    explicit CDS_Map(int32_t bucketCount);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    DsMapEntry* Find(const RValue* key) const;
    // The entry of a string key, as a script's text key finds it; null when absent.
    DsMapEntry* Find(const char* keyText) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    // True when added; false when the key is present (nothing changes) or memory ran out.
    bool Add(const RValue* key, const RValue* value);
    // A string key, with a string value when text is given, else the real.
    bool AddRealOrString(const char* keyText, double real, const char* text);
    // True when the key was present and its value replaced; otherwise adds and returns false.
    bool Replace(const RValue* key, const RValue* value);
    // Present: out (if given) gets the old value, the entry the new one. Absent: out gets the new
    // value and the entry is added.
    void Set(const RValue* key, const RValue* value, RValue* out);
    // Removes the entry of the key (releasing key and value); false when absent.
    bool Delete(const RValue* key);

    int32_t Size() const { return m_hash.Count(); }
    bool IsEmpty() const { return m_hash.Count() == 0; }
    int32_t BucketCount() const { return m_hash.BucketCount(); }

    // Empties the map under DsMutex, destroying the maps and lists its marked values name.
    void Clear();
    // Holds copies of the source's entries (its own entries released, marks not looked at).
    void Copy(const CDS_Map* source);

    DsMapEntry* FindFirst() const;
    DsMapEntry* FindLast() const;
    // The entry after / before the entry of the key in iteration order; null when the key is
    // absent or has no neighbour there. The key's entry is found by its hash, preferring the
    // entry that holds this very value, so a walk that hands back each key it was given visits
    // every entry once and ends, whatever the keys and the precision.
    DsMapEntry* FindNext(const RValue* key) const;
    DsMapEntry* FindPrevious(const RValue* key) const;

    // visit(entry) for each entry in iteration order; the map must not change meanwhile.
    template <class Visit>
    void ForEach(Visit&& visit) const {
        for (MapHash::Node* node = m_hash.First(); node != nullptr; node = m_hash.Next(node)) visit(*node->value);
    }
    // The entry at a place of the iteration order (0 first), or null.
    DsMapEntry* EntryAt(int32_t place) const;

    // Tag 402, the entry count, then key and value of each entry in iteration order. *text is a
    // new memory-manager text (null when memory ran out); the caller frees it. Each container's
    // WriteToString answers how many values the text could not keep (WriteValue).
    int32_t WriteToString(char** text) const;
    // Clears the map first, whatever follows. Reads the hex form (tags 401, 402; with legacy, its
    // values in the legacy value form) or, when the second character is ':', the legacy text.
    // False for a null or short text, a wrong tag, or a text that is damaged (the map then stays
    // empty).
    bool ReadFromString(const char* text, bool legacy = false);

    // Every key and value, in iteration order.
    void Mark(DsMarkFn mark, void* context);

    bool InClear() const { return m_inClear; }
    // A number no other map of the process had: an index is handed out again once its map is
    // destroyed, a stamp never is.
    uint64_t Stamp() const { return m_stamp; }

private:
    using MapHash = Hash<DsMapEntry>;

    MapHash::Node* FindNode(const RValue* key, uint32_t hash) const;
    MapHash::Node* WalkNode(const RValue* key) const;
    // Appends an entry holding copies; false when memory ran out.
    bool Insert(const RValue* key, const RValue* value, uint32_t hash);
    void FreeEntries();
    bool ReadHex(const char* text, DsReadMode mode);
    bool ReadLegacy(const char* text);

    MapHash m_hash;
    bool m_inClear = false;
    uint64_t m_stamp;
};

// Each call takes DsMutex for the table read or change it makes.
// A new index of the map table (the caller stores the map there).
int32_t DsMap_NewIndex();
// Takes an index and stores the map there in one hold of the lock; -1 when the table is full.
int32_t DsMap_Register(CDS_Map* map);
// The map of an index, or null.
CDS_Map* DsMap_Get(int32_t index);

// A map of 256 buckets from count triples {key text, real, text or null}: each key holds the text
// as a string when it is given, else the real; the first pair of a key wins. Registered in the
// map table; returns its index (-1 when memory ran out).
int32_t DsMap_CreateFromPairs(int32_t count, ...);
int32_t DsMap_CreateFromPairsV(int32_t count, va_list pairs);

// Add (string key, real or string) to the map of an index. False for a null key text or a
// missing map; true otherwise, whether or not the key was new.
bool DsMap_AddRealByIndex(int32_t index, const char* key, double real);
bool DsMap_AddStringByIndex(int32_t index, const char* key, const char* text);

// Destroys the map of an index under DsMutex, as ds_map_destroy does: an index outside the table
// is reported as one that does not exist, a free slot is left alone.
void DsMap_Destroy(int32_t index);
// The stamp of the map of an index (0 for none), and the destruction of that map only while the
// index still names it: code that made a map for a script to read destroys its own map, not one
// the script made in the slot after destroying the first.
uint64_t DsMap_Stamp(int32_t index);
void DsMap_DestroyIfStamped(int32_t index, uint64_t stamp);

// An empty map in the table, of the given number of buckets as ds_map_create (n) makes it; -1
// when memory ran out.
int32_t DsMap_Create(int32_t bucketCount = CDS_Map::kDefaultBuckets);
// Empties the map of an index (nothing for an index that names no map).
void DsMap_Clear(int32_t index);
// Adds a key and a value made from C data under DsMutex: false for an index that names no map or
// a key the map holds already.
bool DsMap_AddString(int32_t map, const char* key, const char* value);
bool DsMap_AddReal(int32_t map, const char* key, double value);
bool DsMap_AddRealKeyReal(int32_t map, double key, double value);
bool DsMap_AddRealKeyString(int32_t map, double key, const char* value);
