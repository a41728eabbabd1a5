#include "Files/Variable/RValueString.h"

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

// A record made by RValueString_Alloc keeps its text right behind it, in the same block.
char* InlineText(RValueString* record) { return reinterpret_cast<char*>(record + 1); }

}  // namespace

void RValueString::Release() {
    if (--refCount > 0) return;
    if (text == InlineText(this)) {
        MemoryManager::Free(this);
        return;
    }
    MemoryManager::Free(text);
    text = nullptr;
    length = 0;
    MM_Delete(this);
}

RValueString* RValueString_Alloc(int64_t length) {
    // The records count bytes in 32 bits; a longer text is refused like a failed allocation.
    if (length < 0 || length >= 0x7FFFFFFF - static_cast<int64_t>(sizeof(RValueString))) return nullptr;
    auto* record = static_cast<RValueString*>(
        MM_ALLOC(static_cast<uint32_t>(sizeof(RValueString) + static_cast<uint64_t>(length) + 1), false));
    if (record == nullptr) return nullptr;
    record->text = InlineText(record);
    record->text[length] = '\0';
    record->refCount = 1;
    record->length = static_cast<int32_t>(length);
    return record;
}

namespace {

// The block of a record that one holder alone refers to, with its text inline, grown for length
// more bytes of text (in place while the memory manager's block has room): the record, moved when
// the block moved, its text pointer set and its length and text as they were. Null with the
// record unchanged when it is not such a record, or the memory is not there.
RValueString* GrowSole(RValueString* record, int32_t length) {
    if (record == nullptr || record->refCount != 1 || record->text != InlineText(record) || length < 0) return nullptr;
    const int64_t total = int64_t{record->length} + length;
    if (total >= 0x7FFFFFFF - static_cast<int64_t>(sizeof(RValueString))) return nullptr;
    const auto needed = static_cast<uint32_t>(sizeof(RValueString) + static_cast<uint64_t>(total) + 1);
    // The block was asked for with room for the text so far at least: a short text's pool block
    // mostly takes the longer one without a lookup.
    if (MemoryManager::HoldsInPlace(record, static_cast<uint32_t>(sizeof(RValueString) + record->length + 1), needed))
        return record;
    auto* grown = static_cast<RValueString*>(MemoryManager::ReAllocUncleared(record, needed, __FILE__, __LINE__));
    if (grown == nullptr) return nullptr;
    grown->text = InlineText(grown);
    return grown;
}

}  // namespace

RValueString* RValueString_AppendSole(RValueString* record, const char* text, int32_t length) {
    RValueString* grown = GrowSole(record, length);
    if (grown == nullptr) return nullptr;
    if (length > 0) std::memcpy(grown->text + grown->length, text, static_cast<size_t>(length));
    grown->length += length;
    grown->text[grown->length] = '\0';
    return grown;
}

RValueString* RValueString_PrependSole(RValueString* record, const char* text, int32_t length) {
    RValueString* grown = GrowSole(record, length);
    if (grown == nullptr) return nullptr;
    if (length > 0) {
        std::memmove(grown->text + length, grown->text, static_cast<size_t>(grown->length));
        std::memcpy(grown->text, text, static_cast<size_t>(length));
    }
    grown->length += length;
    grown->text[grown->length] = '\0';
    return grown;
}

RValueString* RValueString_SafeRelease(RValueString* record) {
    if (record != nullptr) record->Release();
    return nullptr;
}

void RValue_CreateString(RValue* value, const char* text) {
    value->kind = VALUE_STRING;
    value->v64 = 0;
    if (text == nullptr) {
        RValueString* record = MM_New<RValueString>(__FILE__, __LINE__);
        if (record == nullptr) return;
        record->text = nullptr;
        record->length = 0;
        record->refCount = 1;
        value->str = record;
        return;
    }
    const size_t bytes = std::strlen(text);
    RValueString* record = RValueString_Alloc(static_cast<int64_t>(bytes));
    if (record == nullptr) {
        // A text that could not be copied leaves an empty record rather than a length without text.
        record = MM_New<RValueString>(__FILE__, __LINE__);
        if (record == nullptr) return;
        record->refCount = 1;
        value->str = record;
        return;
    }
    std::memcpy(record->text, text, bytes);
    value->str = record;
}

RValue RValue_MakeString(const char* text) {
    RValue value;
    value.flags = 0;
    RValue_CreateString(&value, text);
    return value;
}

void RValue_SetString(RValue* value, const char* text) {
    // Built aside first: text may belong to the record that the release below frees.
    RValue made;
    RValue_CreateString(&made, text);
    RValue_Release(value);
    value->str = made.str;
    value->flags = 0;
    value->kind = VALUE_STRING;
}

void RValue_TakeString(RValue* value, RValueString* record) {
    RValue_Release(value);
    value->v64 = 0;
    value->str = record;
    value->flags = 0;
    value->kind = VALUE_STRING;
}

void RValue_ShareString(RValue* value, RValueString* record) {
    if (record != nullptr) ++record->refCount;  // before the release, which may drop this record
    RValue_TakeString(value, record);
}

void RValueString_Store(RValueString*& stored, const RValue* value) {
    if (value->Kind() != VALUE_STRING) return;
    RValueString* record = value->str;
    if (record != nullptr) ++record->refCount;  // first: the value may hold the stored record
    RValueString_SafeRelease(stored);
    stored = record;
}

const char* RValue_GetStringText(const RValue* value) {
    if (value->Kind() != VALUE_STRING || value->str == nullptr) return nullptr;
    return value->str->text;
}

char* VM_StrDupLen(const char* text, int32_t& length) {
    length = 0;
    if (text == nullptr) return nullptr;
    const size_t bytes = std::strlen(text);
    // The records count bytes in 32 bits; a longer text is refused like a failed allocation.
    if (bytes >= 0x7FFFFFFF) return nullptr;
    char* copy = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(bytes + 1), false));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, bytes + 1);
    length = static_cast<int32_t>(bytes);
    return copy;
}

char* VM_StrDup(const char* text) {
    int32_t length;
    return VM_StrDupLen(text, length);
}

void* Code_Alloc(uint32_t size) { return MM_ALLOC(size, false); }
void* Code_Realloc(void* block, uint32_t size) { return MemoryManager::ReAlloc(block, size, __FILE__, __LINE__); }
void Code_Free(void* block) { MemoryManager::Free(block); }
void VM_Free(void* block) { MemoryManager::Free(block); }
