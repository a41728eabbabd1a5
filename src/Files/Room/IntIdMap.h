// A map from a 32-bit id to a pointer, used by a room for its layers, its layer elements and the
// instance elements by instance id.
//
// Open addressing with Robin Hood placement: each entry keeps its key, its value and the hash of
// its key, (key + 1) & 0x7FFFFFFF; a hash of 0 marks an empty entry. The home slot of a key is its
// hash & (capacity - 1). The capacity starts at 128 and doubles, with every entry placed again,
// when an insertion finds more entries than 80 % of it.
//
// Lookups compare the keys, not only the hashes: distinct keys may share a hash (-2 and
// 0x7FFFFFFE) and 0x7FFFFFFF hashes to 0, so it is stored under a stand-in hash of 1. The key -1,
// the id of nothing, is never stored and never found.
#pragma once
#include <cstdint>

class IntIdMap {
public:
    static constexpr int32_t kFirstCapacity = 128;

    IntIdMap() = default;
    ~IntIdMap();
    IntIdMap(const IntIdMap&) = delete;
    IntIdMap& operator=(const IntIdMap&) = delete;

    // Inserts or replaces; false (nothing changed) for the key -1 or when memory runs out.
    bool Insert(int32_t key, void* value);
    // The value of the key, or null.
    void* Find(int32_t key) const;
    // Removes the key's entry when there is one.
    void Remove(int32_t key);
    // Empties the map and frees its storage; the next insertion allocates the given capacity.
    void Free(int32_t nextCapacity = kFirstCapacity);

    int32_t Count() const { return m_count; }
    // The capacity the storage has, or will have once the first entry is inserted.
    int32_t Capacity() const { return m_capacity; }

    // Calls fn(key, value) for every entry, in slot order. fn must not change the map.
    template <class Fn>
    void ForEach(Fn fn) const {
        for (int32_t i = 0; m_entries != nullptr && i < m_capacity; ++i)
            if (m_entries[i].hash != 0) fn(m_entries[i].key, m_entries[i].value);
    }

private:
    struct Entry {
        int32_t key;
        void* value;
        int32_t hash;
    };

    static int32_t HashOf(int32_t key);
    int32_t Home(int32_t hash) const { return hash & (m_capacity - 1); }
    int32_t Distance(int32_t slot, int32_t hash) const { return (slot - Home(hash)) & (m_capacity - 1); }
    int32_t SlotOf(int32_t key) const;
    bool Grow(int32_t capacity);
    void Place(Entry entry);

    Entry* m_entries = nullptr;
    int32_t m_capacity = kFirstCapacity;
    int32_t m_count = 0;
};
