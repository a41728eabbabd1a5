// The script list: a growable array of values addressed by position. Entries marked as a
// nested list or map take that structure with them when the list is cleared or destroyed.
#pragma once
#include <cstdint>

#include "Files/Support/DsTable.h"
#include "Files/Variable/RValue.h"

class CDS_List {
public:
    CDS_List() = default;
    // Clears (destroying nested structures), then frees the storage.
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // Appends a copy; the storage grows by max(16, capacity / 8) slots.
    void Add(const RValue* value);
    // 0 <= position <= count: shifts the later entries up and stores a copy there.
    void Insert(int32_t position, const RValue* value);
    // 0 <= position < count: stores a copy there.
    void Replace(int32_t position, const RValue* value);
    // position >= 0; past the end the list grows to position + 1 first, its new places the real
    // 0. out (if given) receives what the slot held, then the slot a copy of the value.
    void Set(int32_t position, const RValue* value, RValue* out);
    // 0 <= position < count: releases the entry (no nested destruction) and closes the gap.
    void Delete(int32_t position);
    // The slot at the position, or null outside 0 .. count - 1.
    RValue* GetItem(int32_t position) const;

    int32_t Size() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    int32_t Capacity() const { return m_capacity; }

    // The first position whose entry compares equal (within the precision), or -1.
    int32_t FindIndex(const RValue* value) const;
    // Under DsMutex: destroys the structures marked entries name, releases every entry; count 0,
    // the storage stays.
    void Clear();
    // Count, capacity and every slot become copies of the source's (marks kept, own entries
    // released without nested destruction). A null source clears.
    void Copy(const CDS_List* source);
    // Insertion sort: ascending keeps equal entries in order, descending reverses them.
    void Sort(bool ascending);
    // 8 x count exchanges of two positions drawn with Ds_RandomInt.
    void Shuffle();

    // Tag 302, count, the entries in order.
    int32_t WriteToString(char** text) const;
    // Tags 301 and 302. False (list unchanged) for a wrong tag or a damaged text; otherwise the
    // list is cleared and holds exactly the values read.
    bool ReadFromString(const char* text, bool legacy);

    void Mark(DsMarkFn mark, void* context);

    bool InClear() const { return m_inClear; }

private:
    // Makes room for at least `needed` slots, growing to `grown`; false when it cannot.
    bool Reserve(int64_t needed, int64_t grown);
    void Place(int32_t position, const RValue* copy);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_items = nullptr;
    bool m_inClear = false;
};
