#include "Files/Support/DsMap.h"

#include <atomic>
#include <cstring>

#include "Files/Support/ErrorReport.h"
#include "Files/Variable/RValueString.h"
#include "Platform/Crc32.h"

namespace {

constexpr int32_t kMapTag = 402;
constexpr int32_t kMapOlderTag = 401;

// Maps are made on other threads too (the HTTP workers' result maps).
std::atomic<uint64_t> s_lastStamp{0};

// The count is taken as given: with a count that is not a power of two only the buckets whose
// number has no bits outside count - 1 are used, and the iteration order follows from that.
int32_t BucketsFor(int32_t requested) {
    if (requested <= 0) return CDS_Map::kDefaultBuckets;
    return requested < CDS_Map::kMaxBuckets ? requested : CDS_Map::kMaxBuckets;
}

// Whether a key is the very value stored: the same kind with the same payload (the same string
// or array record), as a copy of the stored key is. The kinds a copy keeps no payload of are one
// value each.
bool SameValue(const RValue* stored, const RValue* key) {
    constexpr uint32_t kWithPayload = 1u << VALUE_REAL | 1u << VALUE_STRING | 1u << VALUE_ARRAY | 1u << VALUE_PTR |
                                      1u << VALUE_OBJECT | 1u << VALUE_INT64 | 1u << VALUE_BOOL | 1u << VALUE_ITERATOR;
    const uint32_t kind = stored->Kind();
    if (kind != key->Kind()) return false;
    if (kind == VALUE_INT32) return stored->v32 == key->v32;
    return kind >= 32 || ((kWithPayload >> kind) & 1) == 0 || stored->v64 == key->v64;
}

RValue StringValue(const char* text) {
    RValue value;
    value.v64 = 0;
    value.flags = 0;
    RValue_CreateString(&value, text);
    return value;
}


}  // namespace

uint32_t DsMap_HashValue(const RValue* key) {
    switch (key->Kind()) {
        case VALUE_STRING:
            return Crc32_String(RValue_GetStringText(key));
        case VALUE_ARRAY:
        case VALUE_PTR:
        case VALUE_VEC3:
        case VALUE_OBJECT:
        case VALUE_VEC4:
        case VALUE_VEC44:
        case VALUE_ACCESSOR:
            return Crc32_Buffer(&key->v64, 8);
        case VALUE_UNDEFINED:
        case VALUE_UNSET:
            return 0;
        default: {
            double real = 0.0;
            switch (key->Kind()) {
                case VALUE_REAL:
                case VALUE_BOOL: real = key->real; break;
                case VALUE_INT32: real = key->v32; break;
                case VALUE_INT64: real = static_cast<double>(key->v64); break;
                default: break;  // null, iterator and unknown kinds hold no number
            }
            return Crc32_Buffer(&real, 8);
        }
    }
}

// ---------------------------------------------------------------------------------------------

CDS_Map::CDS_Map() : m_hash(kDefaultBuckets), m_stamp(++s_lastStamp) {}

CDS_Map::CDS_Map(int32_t bucketCount) : m_hash(BucketsFor(bucketCount)), m_stamp(++s_lastStamp) {}

CDS_Map::~CDS_Map() { Clear(); }

// The same value finds itself: NaN, the infinities, objects and null compare unequal to
// themselves, and such a key would otherwise be added again each time and never be found.
CDS_Map::MapHash::Node* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
    const int32_t stored = static_cast<int32_t>(hash);
    for (MapHash::Node* node = m_hash.BucketFirst(stored); node != nullptr; node = node->next) {
        if (node->key != stored) continue;
        const RValue* held = &node->value->key;
        if (SameValue(held, key) || Value_Compare(held, key, g_DsPrecision) == 0) return node;
    }
    return nullptr;
}

// A walk hands back the keys it was given: the entry holding that very value comes first, so
// that two entries whose keys compare equal only now (the precision grew after they were added)
// are each found as themselves.
CDS_Map::MapHash::Node* CDS_Map::WalkNode(const RValue* key) const {
    const uint32_t hash = DsMap_HashValue(key);
    const int32_t stored = static_cast<int32_t>(hash);
    for (MapHash::Node* node = m_hash.BucketFirst(stored); node != nullptr; node = node->next)
        if (node->key == stored && SameValue(&node->value->key, key)) return node;
    return FindNode(key, hash);
}

bool CDS_Map::Insert(const RValue* key, const RValue* value, uint32_t hash) {
    DsMapEntry* entry = MM_New<DsMapEntry>(__FILE__, __LINE__);
    if (entry == nullptr) return false;
    if (m_hash.Insert(static_cast<int32_t>(hash), entry) == nullptr) {
        MM_Delete(entry);
        return false;
    }
    DsValue_Store(&entry->key, key);
    DsValue_Store(&entry->value, value);
    return true;
}

DsMapEntry* CDS_Map::Find(const RValue* key) const {
    MapHash::Node* node = FindNode(key, DsMap_HashValue(key));
    return node != nullptr ? node->value : nullptr;
}

DsMapEntry* CDS_Map::Find(const char* keyText) const {
    RValue key = StringValue(keyText);
    DsMapEntry* entry = Find(&key);
    RValue_Release(&key);
    return entry;
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
    const uint32_t hash = DsMap_HashValue(key);
    if (FindNode(key, hash) != nullptr) return false;
    return Insert(key, value, hash);
}

bool CDS_Map::AddRealOrString(const char* keyText, double real, const char* text) {
    RValue key = StringValue(keyText);
    RValue value = text != nullptr ? StringValue(text) : RValue_MakeReal(real);
    const bool added = Add(&key, &value);
    RValue_Release(&key);
    RValue_Release(&value);
    return added;
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
    DsMapEntry* entry = Find(key);
    if (entry == nullptr) {
        Add(key, value);
        return false;
    }
    DsValue_Store(&entry->value, value);
    return true;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* out) {
    DsMapEntry* entry = Find(key);
    if (entry != nullptr) {
        if (out != nullptr) RValue_Copy(out, &entry->value);
        DsValue_Store(&entry->value, value);
        return;
    }
    if (out != nullptr) RValue_Copy(out, value);
    Insert(key, value, DsMap_HashValue(key));
}

bool CDS_Map::Delete(const RValue* key) {
    MapHash::Node* node = FindNode(key, DsMap_HashValue(key));
    if (node == nullptr) return false;
    DsMapEntry* entry = node->value;
    m_hash.Unlink(node);
    RValue_Release(&entry->key);
    RValue_Release(&entry->value);
    MM_Delete(entry);
    return true;
}

void CDS_Map::FreeEntries() {
    for (MapHash::Node* node = m_hash.First(); node != nullptr; node = m_hash.Next(node)) {
        RValue_Release(&node->value->key);
        RValue_Release(&node->value->value);
    }
    m_hash.Clear(kHashDestroy);
}

void CDS_Map::Clear() {
    DsNestedClear scope(m_inClear);
    for (MapHash::Node* node = m_hash.First(); node != nullptr; node = m_hash.Next(node))
        scope.Destroy(&node->value->value);
    FreeEntries();
}

void CDS_Map::Copy(const CDS_Map* source) {
    if (source == this) return;
    FreeEntries();
    if (source == nullptr) return;
    for (MapHash::Node* node = source->m_hash.First(); node != nullptr; node = source->m_hash.Next(node))
        Insert(&node->value->key, &node->value->value, static_cast<uint32_t>(node->key));
}

DsMapEntry* CDS_Map::FindFirst() const {
    MapHash::Node* node = m_hash.First();
    return node != nullptr ? node->value : nullptr;
}

DsMapEntry* CDS_Map::FindLast() const {
    MapHash::Node* node = m_hash.Last();
    return node != nullptr ? node->value : nullptr;
}

// Each step finds the key's own entry by its hash, as Find does. Taking the first entry of the
// whole walk that compares equal instead would take the entry of 0 for the key -0, or of 1 for
// 1.000000001, and a walk over both would go back from the second to the first for ever.
DsMapEntry* CDS_Map::FindNext(const RValue* key) const {
    MapHash::Node* node = WalkNode(key);
    MapHash::Node* next = node != nullptr ? m_hash.Next(node) : nullptr;
    return next != nullptr ? next->value : nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const RValue* key) const {
    MapHash::Node* node = WalkNode(key);
    MapHash::Node* previous = node != nullptr ? m_hash.Prev(node) : nullptr;
    return previous != nullptr ? previous->value : nullptr;
}

DsMapEntry* CDS_Map::EntryAt(int32_t place) const {
    if (place < 0 || place >= Size()) return nullptr;
    MapHash::Node* node = m_hash.First();
    for (int32_t i = 0; i < place && node != nullptr; ++i) node = m_hash.Next(node);
    return node != nullptr ? node->value : nullptr;
}

int32_t CDS_Map::WriteToString(char** text) const {
    DsWriter writer;
    writer.Int32(kMapTag);
    writer.Int32(Size());
    for (MapHash::Node* node = m_hash.First(); node != nullptr; node = m_hash.Next(node)) {
        WriteValue(writer, &node->value->key);
        WriteValue(writer, &node->value->value);
    }
    return writer.Finish(text);
}

bool CDS_Map::ReadFromString(const char* text, bool legacy) {
    Clear();
    if (text == nullptr || text[0] == '\0' || text[1] == '\0') return false;
    const bool read = text[1] == ':' ? ReadLegacy(text) : ReadHex(text, legacy ? kDsReadLegacy : kDsReadCurrent);
    // Values read from text carry no marks, so a damaged text is undone without nested clears.
    if (!read) FreeEntries();
    return read;
}

bool CDS_Map::ReadHex(const char* text, DsReadMode mode) {
    DsReader reader(text);
    const int32_t tag = reader.Int32();
    if (reader.Failed() || (tag != kMapTag && tag != kMapOlderTag)) return false;
    const int32_t count = reader.Count(2 * DsValue_MinBytes(mode));
    RValue key = RValue_MakeReal(0.0);
    RValue value = RValue_MakeReal(0.0);
    bool read = !reader.Failed();
    for (int32_t i = 0; read && i < count; ++i) {
        read = ReadValue(&key, reader, mode) && ReadValue(&value, reader, mode);
        if (read) Add(&key, &value);
    }
    RValue_Release(&key);
    RValue_Release(&value);
    return read;
}

// ---------------------------------------------------------------------------------------------
// The legacy text: entries "d:K:V" separated by ','. Bit 0 of the digit d makes K a string, bit 1
// makes V one. Strings are their bytes as upper-case hex pairs; reals are up to 16 upper-case hex
// digits, most significant byte first. Anything else is refused.

namespace {

int32_t UpperHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The run of upper-case hex digits at p; -1 when it has an odd length or does not end at a
// delimiter.
int32_t HexRun(const char* p, const char* delimiters) {
    int32_t length = 0;
    while (UpperHexDigit(p[length]) >= 0) ++length;
    if ((length & 1) != 0) return -1;
    if (std::strchr(delimiters, p[length]) == nullptr) return -1;  // also matches the terminator
    return length;
}

// One field as a string or a real; advances p past it. False for a malformed field.
bool ReadLegacyField(const char*& p, bool isString, const char* delimiters, RValue* out) {
    const int32_t length = HexRun(p, delimiters);
    if (length < 0) return false;
    const int32_t bytes = length / 2;
    if (isString) {
        char* text = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(bytes) + 1, true));
        if (text == nullptr) return false;
        for (int32_t i = 0; i < bytes; ++i) text[i] = static_cast<char>(UpperHexDigit(p[2 * i]) * 16 + UpperHexDigit(p[2 * i + 1]));
        RValue_SetString(out, text);
        MemoryManager::Free(text);
    } else {
        if (bytes > 8) return false;
        uint64_t bits = 0;
        for (int32_t i = 0; i < bytes; ++i) {
            const uint64_t byte = static_cast<uint64_t>(UpperHexDigit(p[2 * i]) * 16 + UpperHexDigit(p[2 * i + 1]));
            bits |= byte << (56 - 8 * i);
        }
        double real;
        std::memcpy(&real, &bits, 8);
        RValue_SetReal(out, real);
    }
    p += length;
    return true;
}

}  // namespace

bool CDS_Map::ReadLegacy(const char* text) {
    const char* p = text;
    RValue key = RValue_MakeReal(0.0);
    RValue value = RValue_MakeReal(0.0);
    bool read = true;
    while (read) {
        const char flag = *p;
        read = flag >= '0' && flag <= '9' && p[1] == ':';
        if (!read) break;
        const int32_t bits = flag - '0';
        p += 2;
        read = ReadLegacyField(p, (bits & 1) != 0, ":", &key) && *p == ':';
        if (!read) break;
        ++p;
        read = ReadLegacyField(p, (bits & 2) != 0, ",", &value);
        if (!read) break;
        // Through Add, as every entry: keys stay unique.
        Add(&key, &value);
        if (*p == '\0') break;
        ++p;  // the ','; another entry must follow
    }
    RValue_Release(&key);
    RValue_Release(&value);
    return read;
}

void CDS_Map::Mark(DsMarkFn mark, void* context) {
    for (MapHash::Node* node = m_hash.First(); node != nullptr; node = m_hash.Next(node)) {
        mark(&node->value->key, true, context);
        mark(&node->value->value, false, context);
    }
}

// ---------------------------------------------------------------------------------------------
// By index

int32_t DsMap_NewIndex() {
    CDsScopedLock lock;
    return g_DsMaps.NewIndex();
}

int32_t DsMap_Register(CDS_Map* map) {
    CDsScopedLock lock;
    return g_DsMaps.Add(map);
}

CDS_Map* DsMap_Get(int32_t index) {
    CDsScopedLock lock;
    return g_DsMaps.Get(index);
}

int32_t DsMap_CreateFromPairsV(int32_t count, va_list pairs) {
    CDS_Map* map = MM_New<CDS_Map>(__FILE__, __LINE__);
    if (map == nullptr) return -1;
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(pairs, const char*);
        const double real = va_arg(pairs, double);
        const char* text = va_arg(pairs, const char*);
        map->AddRealOrString(key, real, text);
    }
    // Private until its index is stored: built without the lock, published under it.
    const int32_t index = DsMap_Register(map);
    if (index < 0) MM_Delete(map);
    return index;
}

int32_t DsMap_CreateFromPairs(int32_t count, ...) {
    va_list pairs;
    va_start(pairs, count);
    const int32_t index = DsMap_CreateFromPairsV(count, pairs);
    va_end(pairs);
    return index;
}

namespace {
bool AddByIndex(int32_t index, const char* key, double real, const char* text) {
    if (key == nullptr) return false;
    CDsScopedLock lock;
    CDS_Map* map = g_DsMaps.Get(index);
    if (map == nullptr) return false;
    map->AddRealOrString(key, real, text);
    return true;
}
}  // namespace

bool DsMap_AddRealByIndex(int32_t index, const char* key, double real) { return AddByIndex(index, key, real, nullptr); }

bool DsMap_AddStringByIndex(int32_t index, const char* key, const char* text) {
    // A null text stores the real 0, as an absent text does for every pair of these maps.
    return AddByIndex(index, key, 0.0, text);
}

void DsMap_Destroy(int32_t index) {
    // As ds_map_destroy does: an index the table never handed out is reported, a free slot is
    // left alone.
    CDsScopedLock lock;
    if (index < 0 || index >= g_DsMaps.count) {
        ErrorReport(kDsNoSuchIndex, false);
        return;
    }
    g_DsMaps.Free(index);
}

uint64_t DsMap_Stamp(int32_t index) {
    CDsScopedLock lock;
    const CDS_Map* map = g_DsMaps.Get(index);
    return map != nullptr ? map->Stamp() : 0;
}

void DsMap_DestroyIfStamped(int32_t index, uint64_t stamp) {
    CDsScopedLock lock;
    const CDS_Map* map = g_DsMaps.Get(index);
    if (map != nullptr && map->Stamp() == stamp) g_DsMaps.Free(index);
}

namespace {
// Builds a key and a value from C data, adds them under the lock, releases the temporaries.
bool AddDirect(int32_t index, RValue key, RValue value) {
    bool added = false;
    {
        CDsScopedLock lock;
        if (CDS_Map* map = g_DsMaps.Get(index)) added = map->Add(&key, &value);
    }
    RValue_Release(&key);
    RValue_Release(&value);
    return added;
}
}  // namespace

bool DsMap_AddString(int32_t map, const char* key, const char* value) {
    return AddDirect(map, RValue_MakeString(key), RValue_MakeString(value));
}
bool DsMap_AddReal(int32_t map, const char* key, double value) {
    return AddDirect(map, RValue_MakeString(key), RValue_MakeReal(value));
}
bool DsMap_AddRealKeyReal(int32_t map, double key, double value) {
    return AddDirect(map, RValue_MakeReal(key), RValue_MakeReal(value));
}
bool DsMap_AddRealKeyString(int32_t map, double key, const char* value) {
    return AddDirect(map, RValue_MakeReal(key), RValue_MakeString(value));
}

void DsMap_Clear(int32_t index) {
    CDsScopedLock lock;
    if (CDS_Map* map = g_DsMaps.Get(index)) map->Clear();
}

int32_t DsMap_Create(int32_t bucketCount) {
    CDsScopedLock lock;
    CDS_Map* map = MM_New<CDS_Map>(__FILE__, __LINE__, bucketCount);
    if (map == nullptr) return -1;
    const int32_t index = DsMap_Register(map);
    if (index < 0) MM_Delete(map);
    return index;
}
