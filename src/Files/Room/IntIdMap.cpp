#include "Files/Room/IntIdMap.h"

#include <cstddef>
#include <new>

namespace {
constexpr uint32_t kHashMask = 0x7FFFFFFF;
constexpr float kGrowAt = 0.8f;
}  // namespace

IntIdMap::~IntIdMap() { delete[] m_entries; }

int32_t IntIdMap::HashOf(int32_t key) {
    const auto hash = static_cast<int32_t>((static_cast<uint32_t>(key) + 1u) & kHashMask);
    // Only -1 and 0x7FFFFFFF hash to 0; the second still needs an entry of its own.
    return hash == 0 && key != -1 ? 1 : hash;
}

void IntIdMap::Free(int32_t nextCapacity) {
    delete[] m_entries;
    m_entries = nullptr;
    m_count = 0;
    m_capacity = nextCapacity >= kFirstCapacity ? nextCapacity : kFirstCapacity;
}

// The walk ends at an empty entry or at one nearer its home than the walked distance: Robin Hood
// placement would have put the key before it.
int32_t IntIdMap::SlotOf(int32_t key) const {
    if (m_entries == nullptr || key == -1) return -1;
    const int32_t hash = HashOf(key);
    int32_t slot = Home(hash);
    for (int32_t walked = 0; walked < m_capacity; ++walked) {
        const Entry& entry = m_entries[slot];
        if (entry.hash == 0 || Distance(slot, entry.hash) < walked) return -1;
        if (entry.hash == hash && entry.key == key) return slot;
        slot = (slot + 1) & (m_capacity - 1);
    }
    return -1;
}

void* IntIdMap::Find(int32_t key) const {
    const int32_t slot = SlotOf(key);
    return slot < 0 ? nullptr : m_entries[slot].value;
}

// The entry's key is known to be absent and a free slot to exist.
void IntIdMap::Place(Entry entry) {
    int32_t slot = Home(entry.hash);
    int32_t walked = 0;
    for (;;) {
        Entry& here = m_entries[slot];
        if (here.hash == 0) {
            here = entry;
            ++m_count;
            return;
        }
        const int32_t theirs = Distance(slot, here.hash);
        if (theirs < walked) {
            const Entry displaced = here;
            here = entry;
            entry = displaced;
            walked = theirs;
        }
        slot = (slot + 1) & (m_capacity - 1);
        ++walked;
    }
}

bool IntIdMap::Grow(int32_t capacity) {
    auto* entries = new (std::nothrow) Entry[static_cast<size_t>(capacity)]();
    if (entries == nullptr) return false;
    Entry* const old = m_entries;
    const int32_t oldCapacity = old != nullptr ? m_capacity : 0;
    m_entries = entries;
    m_capacity = capacity;
    m_count = 0;
    for (int32_t i = 0; i < oldCapacity; ++i)
        if (old[i].hash != 0) Place(old[i]);
    delete[] old;
    return true;
}

bool IntIdMap::Insert(int32_t key, void* value) {
    if (key == -1) return false;
    if (m_entries == nullptr && !Grow(m_capacity)) return false;
    const int32_t present = SlotOf(key);
    if (present >= 0) {
        m_entries[present].value = value;
        return true;
    }
    const auto threshold = static_cast<int32_t>(static_cast<float>(m_capacity) * kGrowAt);
    // A map that cannot grow still takes entries while it has a free slot.
    if (m_count > threshold && !Grow(m_capacity * 2) && m_count + 1 >= m_capacity) return false;
    Place({key, value, HashOf(key)});
    return true;
}

// Backward-shift deletion keeps every walk from its home unbroken.
void IntIdMap::Remove(int32_t key) {
    int32_t slot = SlotOf(key);
    if (slot < 0) return;
    for (;;) {
        const int32_t next = (slot + 1) & (m_capacity - 1);
        const Entry& following = m_entries[next];
        if (following.hash == 0 || Distance(next, following.hash) == 0) break;
        m_entries[slot] = following;
        slot = next;
    }
    m_entries[slot] = Entry{};
    --m_count;
}
