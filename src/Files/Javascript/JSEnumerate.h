// Walking the property names of an object: its named variable slots (from slot 2), the elements of
// its element store, then its property map; optionally its prototypes after it, leaving out names
// the object shadows. It drives for-in (through three helper built-ins) and the library's key
// lists.
//
// Each level takes its names when the walk reaches it, so properties deleted (or objects freed)
// during the walk are never read through the iterator: a name whose property has gone is skipped,
// one added later is not seen.
#pragma once
#include <cstdint>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Variable/RValue.h"

class ZVObjectBase;

class CPropertyIterator {
public:
    // flagMask 1 lists enumerable properties only; 0 lists all.
    CPropertyIterator(ZVObjectBase* object, uint32_t flagMask);
    ~CPropertyIterator();
    CPropertyIterator(const CPropertyIterator&) = delete;
    CPropertyIterator& operator=(const CPropertyIterator&) = delete;

    // The next name that passes the filters, as a new string value; false at the end.
    bool Next(RValue* name);

    bool includeInternal = false;  // list names beginning "[[" too
    bool walkPrototypes = false;
    ZVObjectBase* startObject = nullptr;  // for a prototype's iterator: where the walk began

private:
    enum Source : int32_t { kSlot, kElement, kMapEntry };
    struct Entry {
        Source source;
        int32_t index;
        RValue key;  // owned: the slot's name, the element's index text or the map key
    };

    void Snapshot();
    // The property an entry names as it stands now; null when it has gone.
    const RValue* Current(const Entry& entry) const;

    ZVObjectBase* m_object;
    uint32_t m_mask;
    std::vector<Entry> m_entries;
    size_t m_position = 0;
    bool m_snapped = false;
    CPropertyIterator* m_child = nullptr;
};

BUILTIN(F_JS_ForInIterator);
BUILTIN(F_JS_ForInIteratorGetNext);
BUILTIN(F_JS_ForInIteratorDelete);
