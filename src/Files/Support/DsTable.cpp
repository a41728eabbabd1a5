#include "Files/Support/DsTable.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "Files/Support/Common.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsQueue.h"
#include "Files/Support/Random.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

double g_DsPrecision = 0.00000001;

DsTable<CDS_Map> g_DsMaps;
DsTable<CDS_List> g_DsLists;
DsTable<CDS_Stack> g_DsStacks;
DsTable<CDS_Queue> g_DsQueues;
DsTable<CDS_Grid> g_DsGrids;
DsTable<CDS_Priority> g_DsPriorities;

void DsPrecision_Set(double x) { g_DsPrecision = std::fabs(x); }

// ---------------------------------------------------------------------------------------------
// Value_Compare

namespace {

bool IsRealOrBool(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_BOOL; }

int32_t Sign(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// 0 within epsilon, else the sign of d; a NaN difference counts as greater.
int32_t Within(double d, double epsilon) {
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

// Doubles beyond the float range become infinities (the hardware conversion, spelled out).
float ToFloat(double d) {
    if (d > FLT_MAX) return INFINITY;
    if (d < -FLT_MAX) return -INFINITY;
    return static_cast<float>(d);
}

int32_t RealAgainstInt32(double real, int32_t integer, double epsilon, bool realFirst) {
    const float r = ToFloat(real);
    const float i = static_cast<float>(integer);
    const float d = realFirst ? r - i : i - r;
    return Within(d, epsilon);
}

// Equal, else the sign of the wrapping 32-bit difference a - b.
int32_t WrappingInt32(int32_t a, int32_t b) {
    if (a == b) return 0;
    const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    return d < 0 ? -1 : 1;
}

int32_t CompareStrings(const RValue* a, const RValue* b) {
    if (a->str == nullptr || b->str == nullptr) return 1;
    const char* ta = a->str->text;
    const char* tb = b->str->text;
    if (ta != nullptr && tb != nullptr) {
        const int r = std::strcmp(ta, tb);  // compares as unsigned bytes
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    const char* other = ta != nullptr ? ta : tb;
    return other == nullptr || other[0] == '\0' ? 0 : 1;
}

}  // namespace

int32_t Value_Compare(const RValue* a, const RValue* b, double epsilon) {
    const uint32_t ka = a->Kind();
    const uint32_t kb = b->Kind();

    if (IsRealOrBool(ka) && IsRealOrBool(kb)) return Within(a->real - b->real, epsilon);
    if (ka == VALUE_REAL && kb == VALUE_INT32) return RealAgainstInt32(a->real, b->v32, epsilon, true);
    if (ka == VALUE_INT32 && kb == VALUE_REAL) return RealAgainstInt32(b->real, a->v32, epsilon, false);
    if (IsRealOrBool(ka) && kb == VALUE_INT64) return Sign(Number_Trunc64(a->real), b->v64);
    if (ka == VALUE_INT64 && IsRealOrBool(kb)) return Sign(a->v64, Number_Trunc64(b->real));
    if (ka == VALUE_INT32 && kb == VALUE_INT32) return WrappingInt32(a->v32, b->v32);
    if (ka == VALUE_INT32 && kb == VALUE_INT64) return Sign(a->v32, b->v64);
    if (ka == VALUE_INT64 && kb == VALUE_INT32) return Sign(a->v64, b->v32);
    if (ka == VALUE_INT64 && kb == VALUE_INT64) return Sign(a->v64, b->v64);
    if (ka == VALUE_INT32 && kb == VALUE_BOOL) return WrappingInt32(a->v32, Number_Trunc32(b->real));
    if (ka == VALUE_BOOL && kb == VALUE_INT32) return WrappingInt32(Number_Trunc32(a->real), b->v32);

    if (ka == kb) {
        switch (ka) {
            case VALUE_STRING:
                return CompareStrings(a, b);
            case VALUE_ARRAY:
                return a->arr != nullptr && a->arr == b->arr ? 0 : 1;
            case VALUE_PTR: {
                const uintptr_t pa = reinterpret_cast<uintptr_t>(a->ptr);
                const uintptr_t pb = reinterpret_cast<uintptr_t>(b->ptr);
                // The lower address orders after: the comparison has always been written so.
                return pa == pb ? 0 : (pa < pb ? 1 : -1);
            }
            case VALUE_UNDEFINED:
                return 0;
            default:
                break;
        }
    }
    return ka == VALUE_REAL ? -1 : 1;
}

// ---------------------------------------------------------------------------------------------
// The lock

Mutex& DsMutex() {
    // Never destroyed: a worker thread may still take it while the process exits.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = ::new (storage) Mutex("DsMutex");
    return *mutex;
}

// ---------------------------------------------------------------------------------------------
// Slots

namespace {
// The memory manager sizes blocks in 32 bits; slot blocks stay well below that.
constexpr int64_t kMaxSlots = (int64_t{1} << 31) / static_cast<int64_t>(sizeof(RValue)) - 1;
}  // namespace

void DsValue_Swap(RValue* a, RValue* b) {
    if (a == b) return;
    RValue held;
    DsValue_Move(&held, a);
    DsValue_Move(a, b);
    DsValue_Move(b, &held);
}

RValue* DsValue_AllocSlots(int64_t count) {
    if (count <= 0 || count > kMaxSlots) return nullptr;
    return static_cast<RValue*>(MM_ALLOC(static_cast<uint32_t>(count * sizeof(RValue)), true));
}

bool DsValue_GrowSlots(RValue** slots, int64_t count) {
    if (count <= 0 || count > kMaxSlots) return false;
    void* grown = MemoryManager::ReAlloc(*slots, static_cast<uint32_t>(count * sizeof(RValue)), __FILE__, __LINE__);
    if (grown == nullptr) return false;
    *slots = static_cast<RValue*>(grown);
    return true;
}

void DsValue_FreeSlots(RValue* slots, int64_t count) {
    if (slots == nullptr) return;
    for (int64_t i = 0; i < count; ++i) RValue_Release(&slots[i]);
    MemoryManager::Free(slots);
}

// ---------------------------------------------------------------------------------------------
// Tables

int32_t Ds_Exists(int32_t index, int32_t kind) {
    CDsScopedLock lock;
    switch (kind) {
        case ds_type_map: return g_DsMaps.Get(index) != nullptr ? 1 : 0;
        case ds_type_list: return g_DsLists.Get(index) != nullptr ? 1 : 0;
        case ds_type_stack: return g_DsStacks.Get(index) != nullptr ? 1 : 0;
        case ds_type_queue: return g_DsQueues.Get(index) != nullptr ? 1 : 0;
        case ds_type_grid: return g_DsGrids.Get(index) != nullptr ? 1 : 0;
        case ds_type_priority: return g_DsPriorities.Get(index) != nullptr ? 1 : 0;
        default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Nested destruction. The work list and the depth are touched only under DsMutex.

namespace {

struct PendingDestroy {
    int32_t kind;  // ds_type_map or ds_type_list
    int32_t index;
};

PendingDestroy* s_pending = nullptr;
int32_t s_pendingCount = 0;
int32_t s_pendingCapacity = 0;
int32_t s_clearDepth = 0;

bool PushPending(PendingDestroy item) {
    if (s_pendingCount == s_pendingCapacity) {
        const int32_t grown = s_pendingCapacity < 16 ? 16 : s_pendingCapacity * 2;
        void* block = MemoryManager::ReAlloc(s_pending, static_cast<uint32_t>(grown * sizeof(PendingDestroy)),
                                             __FILE__, __LINE__);
        if (block == nullptr) return false;  // the nested structure then outlives the clear
        s_pending = static_cast<PendingDestroy*>(block);
        s_pendingCapacity = grown;
    }
    s_pending[s_pendingCount++] = item;
    return true;
}

template <class T>
void DestroyUnlessClearing(DsTable<T>& table, int32_t index) {
    T* item = table.Get(index);
    if (item != nullptr && !item->InClear()) table.Free(index);
}

void DrainPending() {
    while (s_pendingCount > 0) {
        const PendingDestroy item = s_pending[--s_pendingCount];
        if (item.kind == ds_type_map)
            DestroyUnlessClearing(g_DsMaps, item.index);
        else
            DestroyUnlessClearing(g_DsLists, item.index);
    }
}

}  // namespace

DsNestedClear::DsNestedClear(bool& flag) : m_flag(flag), m_outermost(s_clearDepth == 0) {
    ++s_clearDepth;
    m_flag = true;
}

DsNestedClear::~DsNestedClear() {
    if (m_outermost) DrainPending();
    m_flag = false;
    --s_clearDepth;
}

void DsNestedClear::Destroy(const RValue* value) {
    if ((value->kind & 0xFFFF) != 0 || (value->kind & kDsMarkBits) == 0) return;
    const int32_t kind = (value->kind & kDsMapMark) != 0 ? ds_type_map : ds_type_list;
    PushPending({kind, Number_Trunc32(value->real)});
}

// ---------------------------------------------------------------------------------------------
// DsWriter

namespace {
// A container's text is twice its bytes; both must stay addressable in 32 bits.
constexpr int32_t kMaxWrittenBytes = 1 << 30;

int32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

DsWriter::~DsWriter() { MemoryManager::Free(m_data); }

void DsWriter::Bytes(const void* bytes, int32_t count) {
    if (m_failed || count <= 0) return;
    if (count > kMaxWrittenBytes - m_size) {
        m_failed = true;
        return;
    }
    const int32_t needed = m_size + count;
    if (needed > m_capacity) {
        int64_t grown = m_capacity < 64 ? 64 : int64_t{m_capacity} * 2;
        if (grown < needed) grown = needed;
        if (grown > kMaxWrittenBytes) grown = kMaxWrittenBytes;
        void* block = MemoryManager::ReAlloc(m_data, static_cast<uint32_t>(grown), __FILE__, __LINE__);
        if (block == nullptr) {
            m_failed = true;
            return;
        }
        m_data = static_cast<uint8_t*>(block);
        m_capacity = static_cast<int32_t>(grown);
    }
    std::memcpy(m_data + m_size, bytes, static_cast<size_t>(count));
    m_size = needed;
}

void DsWriter::String(const char* text) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > static_cast<size_t>(kMaxWrittenBytes)) {
        m_failed = true;
        return;
    }
    Int32(static_cast<int32_t>(length));
    Bytes(text, static_cast<int32_t>(length));
}

char* DsWriter::ToHex() const {
    if (m_failed || m_size <= 0) return nullptr;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char* text = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(m_size) * 2 + 1, true));
    if (text == nullptr) return nullptr;
    for (int32_t i = 0; i < m_size; ++i) {
        text[2 * i] = kDigits[m_data[i] >> 4];
        text[2 * i + 1] = kDigits[m_data[i] & 15];
    }
    text[2 * m_size] = '\0';
    return text;
}

// ---------------------------------------------------------------------------------------------
// DsReader

DsReader::DsReader(const char* text) {
    if (text == nullptr) return;
    int64_t pairs = 0;
    while (pairs < kMaxWrittenBytes && HexDigit(text[2 * pairs]) >= 0 && HexDigit(text[2 * pairs + 1]) >= 0) ++pairs;
    if (pairs == 0) return;
    m_data = static_cast<uint8_t*>(MM_ALLOC(static_cast<uint32_t>(pairs), false));
    if (m_data == nullptr) {
        m_failed = true;
        return;
    }
    for (int64_t i = 0; i < pairs; ++i)
        m_data[i] = static_cast<uint8_t>(HexDigit(text[2 * i]) * 16 + HexDigit(text[2 * i + 1]));
    m_size = static_cast<int32_t>(pairs);
}

DsReader::~DsReader() { MemoryManager::Free(m_data); }

bool DsReader::Bytes(void* out, int32_t count) {
    if (m_failed || count < 0 || count > Remaining()) {
        m_failed = true;
        std::memset(out, 0, count > 0 ? static_cast<size_t>(count) : 0);
        return false;
    }
    std::memcpy(out, m_data + m_position, static_cast<size_t>(count));
    m_position += count;
    return true;
}

int32_t DsReader::Int32() {
    int32_t value;
    Bytes(&value, 4);
    return value;
}

int64_t DsReader::Int64() {
    int64_t value;
    Bytes(&value, 8);
    return value;
}

double DsReader::Real() {
    double value;
    Bytes(&value, 8);
    return value;
}

int32_t DsReader::Count(int32_t itemBytes) {
    const int32_t count = Int32();
    if (m_failed) return 0;
    if (count < 0 || count > Remaining() / itemBytes) {
        m_failed = true;
        return 0;
    }
    return count;
}

char* DsReader::String() {
    const int32_t length = Count(1);
    if (m_failed || length == 0) return nullptr;
    char* text = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(length) + 1, true));
    if (text == nullptr) {
        m_failed = true;
        return nullptr;
    }
    Bytes(text, length);
    return text;
}

// ---------------------------------------------------------------------------------------------
// WriteValue / ReadValue

namespace {

// Kind words written and read with a payload. A word with other bits set has no serial form.
enum : uint32_t {
    kWordReal = VALUE_REAL,
    kWordString = VALUE_STRING,
    kWordArray = VALUE_ARRAY,
    kWordPointer = VALUE_PTR,
    kWordUndefined = VALUE_UNDEFINED,
    kWordInt32 = VALUE_INT32,
    kWordInt64 = VALUE_INT64,
    kWordBool = VALUE_BOOL,
};

// The arrays being written, outermost first: an array met again inside itself is written empty,
// as is every array nested beyond the limit.
struct ArrayPath {
    const RValueArray* arrays[kValueNestingLimit];
    int32_t depth = 0;

    bool Contains(const RValueArray* array) const {
        for (int32_t i = 0; i < depth; ++i)
            if (arrays[i] == array) return true;
        return false;
    }
};

void Write(DsWriter& writer, const RValue* value, ArrayPath& path) {
    if (writer.Failed()) return;
    writer.Int32(static_cast<int32_t>(value->kind));
    switch (value->kind) {
        case kWordReal:
        case kWordBool:
            writer.Real(value->real);
            break;
        case kWordString:
            writer.String(RValue_GetStringText(value));
            break;
        case kWordArray: {
            const RValueArray* array = value->arr;
            const bool entered = array != nullptr && path.depth < kValueNestingLimit && !path.Contains(array);
            const int32_t rows = entered ? array->rowCount : 0;
            writer.Int32(rows);
            if (rows == 0) break;
            path.arrays[path.depth++] = array;
            for (int32_t r = 0; r < rows && !writer.Failed(); ++r) {
                const RValueArrayRow& row = array->rows[r];
                writer.Int32(row.length);
                for (int32_t c = 0; c < row.length && !writer.Failed(); ++c) Write(writer, &row.items[c], path);
            }
            --path.depth;
            break;
        }
        case kWordPointer:
            writer.Int64(static_cast<int64_t>(reinterpret_cast<intptr_t>(value->ptr)));
            break;
        case kWordUndefined:
            break;
        case kWordInt32:
            writer.Int32(value->v32);
            break;
        case kWordInt64:
            writer.Int64(value->v64);
            break;
        default:
            DebugConsole->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int32_t>(value->kind));
            break;
    }
}

void SetWord(RValue* value, uint32_t word) {
    value->v64 = 0;
    value->flags = 0;
    value->kind = word;
}

// A string value of the record read next (a null text for length 0).
void ReadString(RValue* value, DsReader& reader) {
    char* text = reader.String();
    RValue_CreateString(value, text);
    value->flags = 0;
    MemoryManager::Free(text);
}

// Older texts keep an unknown kind word with a zero payload; only kinds for which a zero payload
// is a sound value keep it, the rest read as undefined.
bool ZeroPayloadIsSound(uint32_t kind) {
    switch (kind) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_ARRAY:
        case VALUE_UNDEFINED:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL:
            return true;
        default:
            return false;
    }
}

bool Read(RValue* value, DsReader& reader, DsReadMode mode, int32_t depth);

void ReadArray(RValue* value, DsReader& reader, DsReadMode mode, int32_t depth) {
    SetWord(value, kWordArray);
    RValueArray* array = RValueArray_Create(value);
    value->arr = array;
    const int32_t rows = reader.Count(4);
    if (reader.Failed()) return;
    if (array == nullptr || (rows > 0 && depth >= kValueNestingLimit) || !RValueArray_GrowRows(array, rows)) {
        reader.Fail();
        return;
    }
    const int32_t itemBytes = DsValue_MinBytes(mode);
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t length = reader.Count(itemBytes);
        if (reader.Failed()) return;
        if (!RValueArray_GrowRow(array, r, length)) {
            reader.Fail();
            return;
        }
        for (int32_t c = 0; c < length; ++c)
            if (!Read(&array->rows[r].items[c], reader, mode, depth + 1)) return;
    }
}

void ReadLegacy(RValue* value, DsReader& reader, uint32_t word) {
    const double real = reader.Real();
    char* text = reader.String();
    if (word == kWordReal && text == nullptr) {
        RValue_SetReal(value, real);
    } else {
        RValue_SetString(value, text);
    }
    MemoryManager::Free(text);
}

void ReadOlder(RValue* value, DsReader& reader, uint32_t word, int32_t depth) {
    switch (word) {
        case kWordReal:
            value->real = reader.Real();
            break;
        case kWordString:
            ReadString(value, reader);
            break;
        case kWordArray:
            ReadArray(value, reader, kDsReadOlder, depth);
            break;
        default:
            // A mark on a zero payload would name structure 0, which the text never meant.
            if ((word & ~kKindMask) != 0 || !ZeroPayloadIsSound(word)) SetWord(value, VALUE_UNDEFINED);
            break;
    }
}

void ReadCurrent(RValue* value, DsReader& reader, uint32_t word, int32_t depth) {
    switch (word) {
        case kWordReal:
        case kWordBool:
            value->real = reader.Real();
            break;
        case kWordString:
            ReadString(value, reader);
            break;
        case kWordArray:
            ReadArray(value, reader, kDsReadCurrent, depth);
            break;
        case kWordPointer:
            // An address from a text names nothing in this process: keep its bits as a number.
            value->v64 = reader.Int64();
            value->kind = VALUE_INT64;
            break;
        case kWordUndefined:
            break;
        case kWordInt32:
            value->v32 = reader.Int32();
            break;
        case kWordInt64:
            value->v64 = reader.Int64();
            break;
        default:
            DebugConsole->Output("Attempting to ReadValue for unsupported type %d\n", static_cast<int32_t>(word));
            SetWord(value, VALUE_UNDEFINED);
            break;
    }
}

bool Read(RValue* value, DsReader& reader, DsReadMode mode, int32_t depth) {
    RValue_SetUndefined(value);
    const uint32_t word = static_cast<uint32_t>(reader.Int32());
    if (reader.Failed()) return false;
    SetWord(value, word);
    switch (mode) {
        case kDsReadLegacy:
            SetWord(value, VALUE_UNDEFINED);
            ReadLegacy(value, reader, word);
            break;
        case kDsReadOlder:
            ReadOlder(value, reader, word, depth);
            break;
        case kDsReadCurrent:
            ReadCurrent(value, reader, word, depth);
            break;
    }
    return !reader.Failed();
}

}  // namespace

int32_t DsValue_MinBytes(DsReadMode mode) {
    // The legacy form always carries a real and a string length after the kind word.
    return mode == kDsReadLegacy ? 16 : 4;
}

void WriteValue(DsWriter& writer, const RValue* value) {
    ArrayPath path;
    Write(writer, value, path);
}

bool ReadValue(RValue* value, DsReader& reader, DsReadMode mode) { return Read(value, reader, mode, 0); }

// ---------------------------------------------------------------------------------------------
// Marking

namespace {
template <class T>
void MarkTable(const DsTable<T>& table, DsMarkFn mark, void* context) {
    for (int32_t i = 0; i < table.count; ++i)
        if (table.items[i] != nullptr) table.items[i]->Mark(mark, context);
}
}  // namespace

void Ds_MarkAll(DsMarkFn mark, void* context) {
    CDsScopedLock lock;
    MarkTable(g_DsMaps, mark, context);
    MarkTable(g_DsLists, mark, context);
    MarkTable(g_DsStacks, mark, context);
    MarkTable(g_DsQueues, mark, context);
    MarkTable(g_DsGrids, mark, context);
    MarkTable(g_DsPriorities, mark, context);
}

// ---------------------------------------------------------------------------------------------
// Random draws

int32_t Ds_RandomInt(int32_t n) { return n > 0 ? static_cast<int32_t>(Random_Int(n)) : 0; }
