/*
 * Keeps script values in a growable array, with m_count slots in use out of m_capacity, and offers
 * the script's list operations on them. Calls that may grow the array first retain the value, then
 * make room through Reserve, store with Place and drop their own reference, so a value living in
 * the list itself survives the array being moved. Slots past m_count must still hold a proper
 * value, because a later store releases what it finds there.
 */
#include "Files/Support/DsList.h"

#include <algorithm>

namespace {
constexpr int32_t kListTag = 302;
constexpr int32_t kListOlderTag = 301;
constexpr int32_t kGrowStep = 16;
// Leaves room for one more step below the int32_t limit, so a capacity cast from 64 bits fits.
constexpr int32_t kMaxPositions = 0x7FFFFFFF - kGrowStep;

// A slot that holds nothing: the real 0, as fresh storage reads.
void ZeroSlot(RValue* slot) {
    // Overwrites without releasing, so it is only for a slot whose value has been released or
    // moved away.
    slot->v64 = 0;
    slot->flags = 0;
    slot->kind = VALUE_REAL;
}
}  // namespace

// Stores a retained copy into a slot (the slot's old value released).
void CDS_List::Place(int32_t position, const RValue* copy) { DsValue_Store(&m_items[position], copy); }

CDS_List::~CDS_List() {
    Clear();
    DsValue_FreeSlots(m_items, m_capacity);
}

// needed is what must fit, grown the size to allocate when it does not. Both are 64-bit so the
// callers' sums cannot wrap. On false the count and capacity are unchanged.
bool CDS_List::Reserve(int64_t needed, int64_t grown) {
    if (needed <= m_capacity) return true;
    if (grown > kMaxPositions || !DsValue_GrowSlots(&m_items, grown)) return false;
    m_capacity = static_cast<int32_t>(grown);
    return true;
}

void CDS_List::Add(const RValue* value) {
    // Taken before any growth: the value may be one of this list's own slots.
    RValue copy = RValue_Retained(value);
    // Grows by 16 slots or an eighth of the capacity, whichever is more: a full list of 16 goes to
    // 32, one of 160 to 180. The larger step keeps long runs of additions from reallocating too
    // often.
    if (m_count < m_capacity || Reserve(int64_t{m_count} + 1, int64_t{m_count} + std::max(kGrowStep, m_capacity / 8)))
        Place(m_count++, &copy);
    RValue_Release(&copy);
}

void CDS_List::Insert(int32_t position, const RValue* value) {
    if (position < 0 || position > m_count) return;
    RValue copy = RValue_Retained(value);
    if (m_count < m_capacity || Reserve(int64_t{m_count} + 1, int64_t{m_count} + kGrowStep)) {
        // Goes from the end down so that no item is overwritten before it has moved. A position
        // equal to m_count moves nothing and appends.
        for (int32_t i = m_count; i > position; --i) DsValue_Move(&m_items[i], &m_items[i - 1]);
        // Place releases the slot's old value; without the zeroing it would release the item now
        // living one slot higher.
        ZeroSlot(&m_items[position]);  // its bytes moved up; it holds nothing now
        Place(position, &copy);
        ++m_count;
    }
    RValue_Release(&copy);
}

void CDS_List::Replace(int32_t position, const RValue* value) {
    if (position < 0 || position >= m_count) return;
    DsValue_Store(&m_items[position], value);
}

// out receives the value the slot held before the store, or the real 0 for a position past the old
// end.
void CDS_List::Set(int32_t position, const RValue* value, RValue* out) {
    if (position < 0) return;
    RValue copy = RValue_Retained(value);
    bool room = true;
    if (position >= m_count) {
        const int64_t count = int64_t{position} + 1;
        // Setting position 9 of an empty list gives count = 10 and asks for 26 slots; 0 to 9 are
        // zeroed before 9 is stored.
        room = count < m_capacity || Reserve(count + 1, count + kGrowStep);
        if (room) {
            // The places a set past the end makes read the real 0, whatever the slot held last (a
            // cleared list's slots are undefined): a game that refills a list by position and adds
            // to its items must not meet undefined.
            for (int32_t i = m_count; i <= position; ++i) {
                RValue_Release(&m_items[i]);
                ZeroSlot(&m_items[i]);
            }
            m_count = static_cast<int32_t>(count);
        }
    }
    if (room) {
        if (out != nullptr) RValue_Copy(out, &m_items[position]);
        Place(position, &copy);
    }
    RValue_Release(&copy);
}

void CDS_List::Delete(int32_t position) {
    if (position < 0 || position >= m_count) return;
    RValue_Release(&m_items[position]);
    for (int32_t i = position; i < m_count - 1; ++i) DsValue_Move(&m_items[i], &m_items[i + 1]);
    // The last item's bytes now also sit one slot lower, so leaving them here would have two slots
    // own one reference.
    ZeroSlot(&m_items[m_count - 1]);
    --m_count;
}

RValue* CDS_List::GetItem(int32_t position) const {
    return position >= 0 && position < m_count ? &m_items[position] : nullptr;
}

int32_t CDS_List::FindIndex(const RValue* value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (Value_Compare(&m_items[i], value, g_DsPrecision) == 0) return i;
    return -1;
}

// Empties the items but keeps the storage and its capacity, so refilling the list needs no new
// allocation at first.
void CDS_List::Clear() {
    DsNestedClear scope(m_inClear);
    for (int32_t i = 0; i < m_count; ++i) {
        RValue& item = m_items[i];
        scope.Destroy(&item);
        item.kind &= 0xFFFF;
        DsValue_Empty(&item);
    }
    m_count = 0;
}

void CDS_List::Copy(const CDS_List* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    if (!Reserve(source->m_capacity, source->m_capacity)) return;
    // Slots this list has beyond the source's capacity keep nothing of the old entries.
    for (int32_t i = source->m_capacity; i < m_capacity; ++i) {
        RValue_Release(&m_items[i]);
        ZeroSlot(&m_items[i]);
    }
    for (int32_t i = 0; i < source->m_capacity; ++i) DsValue_Store(&m_items[i], &source->m_items[i]);
    m_capacity = source->m_capacity;  // a larger block stays in use behind it
    m_count = source->m_count;
}

// Insertion sort: each item moves down until its neighbour is in order. Ascending keeps equal
// items in place; descending also exchanges on equality, so equal items end up reversed.
void CDS_List::Sort(bool ascending) {
    for (int32_t i = 1; i < m_count; ++i) {
        for (int32_t j = i; j > 0; --j) {
            const int32_t r = Value_Compare(&m_items[j - 1], &m_items[j], g_DsPrecision);
            const bool exchange = ascending ? r > 0 : r <= 0;
            if (!exchange) break;
            DsValue_Swap(&m_items[j - 1], &m_items[j]);
        }
    }
}

void CDS_List::Shuffle() {
    const int64_t steps = int64_t{8} * m_count;
    for (int64_t s = 0; s < steps; ++s) {
        const int32_t a = Ds_RandomInt(m_count);
        const int32_t b = Ds_RandomInt(m_count);
        DsValue_Swap(&m_items[a], &m_items[b]);
    }
}

int32_t CDS_List::WriteToString(char** text) const {
    DsWriter writer;
    writer.Int32(kListTag);
    writer.Int32(m_count);
    for (int32_t i = 0; i < m_count; ++i) WriteValue(writer, &m_items[i]);
    return writer.Finish(text);
}

bool CDS_List::ReadFromString(const char* text, bool legacy) {
    DsReader reader(text);
    const int32_t tag = reader.Int32();
    if (reader.Failed() || (tag != kListTag && tag != kListOlderTag)) return false;
    const DsReadMode mode = Ds_ModeForTag(legacy, tag, kListOlderTag);
    const int32_t count = reader.Count(DsValue_MinBytes(mode));
    if (reader.Failed()) return false;

    RValue* items = DsValue_AllocSlots(count);
    if (count > 0 && items == nullptr) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadValue(&items[i], reader, mode)) {
            // Slots after i are still fresh and own nothing, so releasing up to the one that
            // failed is enough.
            DsValue_FreeSlots(items, i + 1);
            return false;
        }
    }
    // The old items are dropped only after every value has been read, so a damaged text leaves the
    // list as it was.
    Clear();
    DsValue_FreeSlots(m_items, m_capacity);
    m_items = items;
    m_capacity = count;
    m_count = count;
    return true;
}

void CDS_List::Mark(DsMarkFn mark, void* context) {
    // Stops at m_count; slots kept in reserve are not reported.
    for (int32_t i = 0; i < m_count; ++i) mark(&m_items[i], false, context);
}
