#include "Files/Buffer/RValueSave.h"

#include <algorithm>

#include "Files/Buffer/Buffer.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

// The kind words are compared whole, so a word with bits above the kind saves as its kind word
// alone.
enum : uint32_t {
    kSavedNumber = VALUE_REAL,
    kSavedString = VALUE_STRING,
    kSavedArray = VALUE_ARRAY,
    kSavedPointer = VALUE_PTR,
    kSavedInt32 = VALUE_INT32,
    kSavedInt64 = VALUE_INT64,
    kSavedBool = VALUE_BOOL,
};

// A count read from the stream, bounded by what the rest of the buffer could hold when every
// entry took at least four bytes: a damaged stream cannot ask for more memory than that.
int32_t ReadCount(IBuffer* buffer) {
    const int32_t count = buffer->ReadS32();
    const int32_t left = std::max(buffer->size - buffer->position, 0);
    return std::clamp(count, 0, left / 4);
}

RValueObjectCodec* s_codec = nullptr;
// Set while RValue_Skip reads: the object values met have no place to be given back to.
bool s_skipping = false;

void Save(const RValue* value, IBuffer* buffer, int32_t depth) {
    buffer->WriteS32(static_cast<int32_t>(value->kind));
    switch (value->kind) {
        case kSavedNumber:
        case kSavedBool:
            buffer->WriteF64(value->real);
            break;
        case kSavedString:
            buffer->WriteString(RValue_GetStringText(value));
            break;
        case kSavedArray: {
            const RValueArray* array = value->arr;
            // Arrays nested past the limit are saved empty, which keeps the stream loadable.
            const bool entered = array != nullptr && depth < kValueNestingLimit;
            const int32_t rows = entered ? array->rowCount : 0;
            buffer->WriteS32(rows);
            for (int32_t r = 0; r < rows; ++r) {
                const RValueArrayRow& row = array->rows[r];
                buffer->WriteS32(row.length);
                for (int32_t c = 0; c < row.length; ++c) Save(&row.items[c], buffer, depth + 1);
            }
            break;
        }
        case kSavedPointer:
            // Pointers are 8 bytes here: the stored u64 is the whole pointer, which for the
            // 32-bit pointer values scripts hold (sign-extended) is the original's encoding.
            buffer->WriteU64(static_cast<int64_t>(reinterpret_cast<intptr_t>(value->ptr)));
            break;
        case kSavedInt32:
            buffer->WriteS32(value->v32);
            break;
        case kSavedInt64:
            buffer->WriteU64(value->v64);
            break;
        case VALUE_OBJECT:
            if (s_codec != nullptr) s_codec->Saved(value);
            break;
        default:
            break;
    }
}

void Load(RValue* value, IBuffer* buffer, int32_t depth) {
    value->v64 = 0;
    value->kind = static_cast<uint32_t>(buffer->ReadS32());
    switch (value->kind) {
        case kSavedNumber:
        case kSavedBool:
            value->real = buffer->ReadNumber(buffer_f64);
            break;
        case kSavedString: {
            char* text = buffer->ReadString();
            RValue_SetString(value, text);
            MemoryManager::Free(text);
            break;
        }
        case kSavedArray: {
            RValueArray* array = RValueArray_Create(value);
            value->arr = array;
            const int32_t rows = ReadCount(buffer);
            // Saving writes the level at the limit without rows; a stream with rows there is
            // damaged, and the array stays empty.
            if (array == nullptr || depth >= kValueNestingLimit) break;
            if (!RValueArray_GrowRows(array, rows)) break;
            for (int32_t r = 0; r < rows; ++r) {
                const int32_t length = ReadCount(buffer);
                if (!RValueArray_GrowRow(array, r, length)) break;
                for (int32_t c = 0; c < length; ++c) Load(&array->rows[r].items[c], buffer, depth + 1);
            }
            break;
        }
        case kSavedPointer:
            value->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(buffer->ReadU64()));
            break;
        case kSavedInt32:
            value->v32 = buffer->ReadS32();
            break;
        case kSavedInt64:
            value->v64 = buffer->ReadU64();
            break;
        case VALUE_OBJECT:
            if (s_codec != nullptr) s_codec->Loaded(s_skipping ? nullptr : value);
            break;
        default:
            break;
    }
}

}  // namespace

void RValue_Save(const RValue* value, IBuffer* buffer) { Save(value, buffer, 0); }

void RValue_Load(RValue* value, IBuffer* buffer) { Load(value, buffer, 0); }

void RValue_Skip(IBuffer* buffer) {
    RValue dropped;
    dropped.v64 = 0;
    dropped.flags = 0;
    dropped.kind = VALUE_UNDEFINED;
    const bool outer = s_skipping;
    s_skipping = true;
    Load(&dropped, buffer, 0);
    s_skipping = outer;
    RValue_Release(&dropped);
}

RValueObjectCodec* RValue_SetObjectCodec(RValueObjectCodec* codec) {
    RValueObjectCodec* const before = s_codec;
    s_codec = codec;
    return before;
}
