/*
 * Turns script values into bytes and back. WriteValue emits a kind word and then the payload that
 * word calls for, walking nested arrays recursively; ReadValue takes the word first and lets the
 * mode choose one of three readers. Nothing in the bytes marks where a value ends, so writer and
 * reader must agree on the payload of each kind. Failure is a flag that stays set on DsWriter or
 * DsReader, so a caller can run several steps and test it afterwards.
 */
#include "Files/Support/DsText.h"

#include <cstring>
#include <new>

#include "Files/Support/Common.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

// ---------------------------------------------------------------------------------------------
// DsWriter

namespace {
// A container's text is twice its bytes plus a terminator; both must fit the memory manager.
constexpr int64_t kMaxWrittenBytes = 1 << 30;
}  // namespace

void DsWriter::Bytes(const void* bytes, int32_t count) {
    if (m_failed || count <= 0) return;
    // With 1073741820 bytes held, a count of 4 still fits and 5 is refused; the whole text then
    // counts as failed rather than being cut.
    if (count > kMaxWrittenBytes - Size()) {
        m_failed = true;
        return;
    }
    Note(m_stream.Write(bytes, count), count);
}

void DsWriter::String(const char* text) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // Tested as a size_t, before the casts below could turn a huge length into a wrong or negative
    // count.
    if (length > static_cast<size_t>(kMaxWrittenBytes)) {
        m_failed = true;
        return;
    }
    Int32(static_cast<int32_t>(length));
    Bytes(text, static_cast<int32_t>(length));
}

char* DsWriter::ToHex() const {
    // Int32, Int64 and Real do not test the limit, so many small writes can pass it; the size is
    // tested once more before it is doubled.
    if (m_failed || Size() > kMaxWrittenBytes) return nullptr;
    char* text = nullptr;
    m_stream.ToHex(&text);
    return text;
}

// ---------------------------------------------------------------------------------------------
// DsReader

bool DsReader::Bytes(void* out, int32_t count) {
    if (m_failed || count < 0 || count > Remaining()) {
        m_failed = true;
        // Int32, Int64 and Real pass an uninitialized variable, so a refused read must clear it
        // for them to return 0. A negative count clears nothing, since as a size_t it would be
        // enormous.
        std::memset(out, 0, count > 0 ? static_cast<size_t>(count) : 0);
        return false;
    }
    m_stream.Read(out, count);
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
    // With 10 bytes left and 4 per item, 2 items pass and 3 fail, so an impossible count is
    // refused before anything is allocated for it.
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
    // Cannot run out: Count(1) has already shown that length bytes remain.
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
    // Only the first depth entries are set; the rest are uninitialized.
    const RValueArray* arrays[kValueNestingLimit];
    int32_t depth = 0;

    bool Contains(const RValueArray* array) const {
        for (int32_t i = 0; i < depth; ++i)
            if (arrays[i] == array) return true;
        return false;
    }
};

void WriteObject(DsWriter& writer, const RValue* value) {
    int32_t target = 0;
    if (RValue_ObjectTarget(value, &target)) {
        writer.Int32(kWordReal);
        writer.Real(target);
        return;
    }
    writer.Int32(kWordUndefined);
    writer.NoteUnkept();
}

void Write(DsWriter& writer, const RValue* value, ArrayPath& path) {
    if (writer.Failed()) return;
    // Branches off before the kind word goes out, because WriteObject writes a different word,
    // real or undefined, in its place.
    if (value->kind == VALUE_OBJECT) return WriteObject(writer, value);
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
            // A null, cyclic or too deeply nested array goes out with row count 0, the same bytes
            // as an empty one. The depth test also keeps the store into path.arrays within its
            // bounds.
            const bool entered = array != nullptr && path.depth < kValueNestingLimit && !path.Contains(array);
            const int32_t rows = entered ? array->rowCount : 0;
            writer.Int32(rows);
            if (rows == 0) break;
            path.arrays[path.depth++] = array;
            for (int32_t r = 0; r < rows && !writer.Failed(); ++r) {
                const RValueArrayRow& row = array->rows[r];
                // An array of one row with two reals takes 4 bytes for the kind, 4 for the row
                // count, 4 for this length and twice 12 for the items: 36 in all.
                writer.Int32(row.length);
                for (int32_t c = 0; c < row.length && !writer.Failed(); ++c) Write(writer, &row.items[c], path);
            }
            // Popped so that only enclosing arrays count as a cycle: one array held twice side by
            // side is written in full both times.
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
            // The word is already out and gets no payload. ReadCurrent takes no bytes after an
            // unknown word either, so the values that follow stay aligned.
            DebugConsole->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int32_t>(value->kind));
            break;
    }
}

// Overwrites without releasing, so the value must own nothing by now; Read sees to that with
// RValue_SetUndefined.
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
// is a sound value keep it (a pointer's is pointer_null), the rest read as undefined.
bool ZeroPayloadIsSound(uint32_t kind) {
    switch (kind) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_ARRAY:
        case VALUE_PTR:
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
    // Attached before any count is read, so that an early return leaves the partial array on the
    // value, where the caller's release finds it.
    value->arr = array;
    const int32_t rows = reader.Count(4);
    if (reader.Failed()) return;
    // depth counts the enclosing arrays, as path.depth does in Write. At the limit an array
    // without rows is still accepted, because that is what Write puts there.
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

// The legacy form carries a real and a text for every value; the value is always the text.
void ReadLegacy(RValue* value, DsReader& reader) {
    // Read only to step past its 8 bytes.
    reader.Real();
    char* text = reader.String();
    RValue_SetString(value, text);
    MemoryManager::Free(text);
}

// Only a real, a string and an array have bytes after the word here. A bool or integer word keeps
// the zero payload from SetWord.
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
            // Written as the whole address: a text read back in the process that wrote it gives
            // the same pointer.
            value->v64 = reader.Int64();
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
    // Comes before SetWord, and leaves the value undefined if even the kind word cannot be read.
    RValue_SetUndefined(value);
    const uint32_t word = static_cast<uint32_t>(reader.Int32());
    if (reader.Failed()) return false;
    SetWord(value, word);
    switch (mode) {
        case kDsReadLegacy:
            SetWord(value, VALUE_UNDEFINED);
            ReadLegacy(value, reader);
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

// 16 is 4 for the word, 8 for the real and 4 for the length. In the other modes an undefined value
// is its word alone, so a bound above 4 would refuse valid rows of them.
int32_t DsValue_MinBytes(DsReadMode mode) {
    // The legacy form always carries a real and a string length after the kind word.
    return mode == kDsReadLegacy ? 16 : 4;
}

// Each call starts an empty path, so arrays are compared only within one value.
void WriteValue(DsWriter& writer, const RValue* value) {
    ArrayPath path;
    Write(writer, value, path);
}

bool ReadValue(RValue* value, DsReader& reader, DsReadMode mode) { return Read(value, reader, mode, 0); }
