#include "Files/Variable/VariableList.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/RValueSave.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Context/Options.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/DsTable.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/VariableAccess.h"
#include "Platform/Crc32.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr double kMissingVariableMarker = 12345678.9;
constexpr int32_t kVariableIndexKind = -1;  // names are looked up among instance variables

VariableNode* s_nodePool = nullptr;
int32_t s_poolFree = 0;
int32_t s_allocated = 0;

void SetUndefinedRaw(RValue* value) {
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNDEFINED;
}

void SetZero(RValue* value) {
    value->real = 0.0;
    value->flags = 0;
    value->kind = VALUE_REAL;
}

// A node from the pool, else a new one. Nodes live for the process (the pool keeps them
// reachable), so their block is never given back.
VariableNode* TakeNode(int32_t hash) {
    VariableNode* node = s_nodePool;
    if (node != nullptr) {
        s_nodePool = node->poolNext;
        --s_poolFree;
    } else {
        node = static_cast<VariableNode*>(MM_ALLOC(sizeof(VariableNode), true));
        if (node == nullptr) return nullptr;
        ++s_allocated;
    }
    node->bucketNext = nullptr;
    node->poolNext = nullptr;
    SetUndefinedRaw(&node->key);
    SetZero(&node->value);
    node->hash = hash;
    return node;
}

void GiveNode(VariableNode* node) {
    RValue_Release(&node->key);
    SetUndefinedRaw(&node->key);
    RValue_Release(&node->value);
    SetUndefinedRaw(&node->value);
    node->bucketNext = nullptr;
    node->poolNext = s_nodePool;
    s_nodePool = node;
    ++s_poolFree;
}

bool IsIndexKey(const RValue& key) { return key.Kind() == VALUE_INT32; }

bool IsPointerKey(const RValue& key) {
    switch (key.Kind()) {
        case VALUE_PTR:
        case VALUE_OBJECT:
        case VALUE_ITERATOR:
            return true;
        default:
            return false;
    }
}

// The name a node is saved under: the variable name of an index key, the text of a name key. An
// accessor pair is not saved: a value saves its kind alone, so it would come back as a null object
// in place of the pair, and the pairs an object has are made with it (an instance's built-in
// variables), not by what it was given.
const char* SavedName(const VariableNode* node) {
    if (JS_AccessorOf(&node->value) != nullptr) return nullptr;
    if (IsIndexKey(node->key)) return Code_Variable_GetName(nullptr, kVariableIndexKind, node->key.v32);
    return RValue_GetStringText(&node->key);
}

// The variable index a saved name stands for, or -1: packages of the new bytecode layout name
// their instance variables in the instance table, older ones in the user-name list.
int32_t SavedNameIndex(const char* name) {
    if (!g_GameHeader.newBytecode) return Code_Variable_FindUser(name);
    const int32_t slot = Code_Variable_FindInstance(name);
    return slot >= 0 ? slot + kVariableUserBase : -1;
}

}  // namespace

// --- Nodes -----------------------------------------------------------------------------------------

VariableNode* VariableNode_NewByName(const char* name) {
    if (name == nullptr) name = "";
    VariableNode* node = TakeNode(static_cast<int32_t>(Crc32_String(name)));
    if (node != nullptr) RValue_CreateString(&node->key, name);
    return node;
}

VariableNode* VariableNode_NewById(int32_t index) {
    VariableNode* node = TakeNode(index);
    if (node == nullptr) return nullptr;
    node->key.v64 = 0;
    node->key.v32 = index;
    node->key.kind = VALUE_INT32;
    return node;
}

VariableNode* VariableNode_NewByKey(const RValue* key) {
    VariableNode* node = TakeNode(RValue_ToHash(key));
    if (node != nullptr) RValue_Copy(&node->key, key);
    return node;
}

VariableNode* VariableNode_NewFromPair(const RValue* key, const RValue* value) {
    VariableNode* node = VariableNode_NewByKey(key);
    if (node != nullptr) RValue_Copy(&node->value, value);
    return node;
}

VariableNode* VariableNode_NewCopy(const VariableNode* source) {
    VariableNode* node = TakeNode(source->hash);
    if (node == nullptr) return nullptr;
    RValue_Copy(&node->key, &source->key);
    RValue_Copy(&node->value, &source->value);
    return node;
}

int32_t VariableNodePool_FreeCount() { return s_poolFree; }
int32_t VariableNodePool_AllocatedCount() { return s_allocated; }

// --- CVariableList --------------------------------------------------------------------------------

uint64_t VariableList_NewLayout() {
    // Lists may be made on other threads (the asynchronous requests fill maps there).
    static std::atomic<uint64_t> s_layouts{0};
    return s_layouts.fetch_add(1, std::memory_order_relaxed) + 1;
}

CVariableList::~CVariableList() { Clear(); }

void CVariableList::Insert(VariableNode* node) {
    if (node == nullptr) return;
    VariableNode*& head = buckets[BucketOf(node->hash)];
    node->bucketNext = head;
    head = node;
    ++count;
    layout = VariableList_NewLayout();
}

VariableNode* CVariableList::FindByName(const char* name) const {
    if (name == nullptr) return nullptr;
    return FindByNameHashed(name, static_cast<int32_t>(Crc32_String(name)));
}

VariableNode* CVariableList::FindByNameHashed(const char* name, int32_t hash) const {
    for (VariableNode* node = buckets[BucketOf(hash)]; node != nullptr; node = node->bucketNext) {
        if (node->hash != hash || node->key.kind != VALUE_STRING || node->key.str == nullptr) continue;
        const char* text = node->key.str->text;
        if (text != nullptr && std::strcmp(text, name) == 0) return node;
    }
    return nullptr;
}

// Only index keys answer: the payload of a name key is a pointer whose low word could equal an
// index.
VariableNode* CVariableList::FindById(int32_t index) const {
    for (VariableNode* node = buckets[BucketOf(index)]; node != nullptr; node = node->bucketNext)
        if (IsIndexKey(node->key) && node->key.v32 == index) return node;
    return nullptr;
}

VariableNode* CVariableList::FindByPointer(const void* pointer) const {
    const auto bits = reinterpret_cast<uintptr_t>(pointer);
    for (VariableNode* node = buckets[BucketOf(static_cast<int32_t>(bits))]; node != nullptr; node = node->bucketNext)
        if (IsPointerKey(node->key) && node->key.ptr == pointer) return node;
    return nullptr;
}

VariableNode* CVariableList::FindByKey(const RValue* key) const {
    const int32_t hash = RValue_ToHash(key);
    for (VariableNode* node = buckets[BucketOf(hash)]; node != nullptr; node = node->bucketNext)
        if (node->hash == hash && Value_Compare(&node->key, key, g_DsPrecision) == 0) return node;
    return nullptr;
}

bool CVariableList::GetById(int32_t index, int32_t arrayIndex, RValue* result) const {
    ArrayBoundsError.pending = false;
    Variable_NoInstance = false;
    VariableNode* node = FindById(index);
    if (node != nullptr) return RValue_GetIndexed(result, &node->value, arrayIndex);
    if (g_Options.missingVariableMarker) {
        RValue_SetReal(result, kMissingVariableMarker);
        return false;
    }
    RValue_SetReal(result, 0.0);
    return true;
}

void CVariableList::SetById(int32_t index, int32_t arrayIndex, const RValue* value) {
    ArrayBoundsError.pending = false;
    VariableNode* node = FindById(index);
    if (node == nullptr) {
        node = VariableNode_NewById(index);
        if (node == nullptr) return;
        Insert(node);
    }
    RValue_SetIndexed(&node->value, value, arrayIndex);
}

void CVariableList::Remove(VariableNode* node) {
    if (node == nullptr) return;
    for (VariableNode** link = &buckets[BucketOf(node->hash)]; *link != nullptr; link = &(*link)->bucketNext) {
        if (*link != node) continue;
        *link = node->bucketNext;
        --count;
        layout = VariableList_NewLayout();
        GiveNode(node);
        return;
    }
}

// Nodes are unlinked before their values are released: a release that reaches this list again
// (an owned pointer's destructor) finds it already empty.
void CVariableList::Clear() {
    layout = VariableList_NewLayout();
    for (VariableNode*& head : buckets) {
        VariableNode* node = head;
        head = nullptr;
        while (node != nullptr) {
            VariableNode* next = node->bucketNext;
            GiveNode(node);
            node = next;
        }
    }
    count = 0;
}

void CVariableList::CopyFrom(const CVariableList& other) {
    if (&other == this) return;
    Clear();
    other.ForEach([this](const VariableNode* node) { Insert(VariableNode_NewCopy(node)); });
}

void CVariableList::Save(IBuffer* buffer) const {
    RValue number;
    int32_t saved = 0;
    ForEach([&saved](const VariableNode* node) { saved += SavedName(node) != nullptr; });
    SetZero(&number);
    number.real = saved;
    buffer->Write(buffer_s32, &number);
    ForEach([buffer](const VariableNode* node) {
        const char* name = SavedName(node);
        if (name == nullptr) return;  // an accessor, or a value key with no name to be found by again
        buffer->WriteString(name);
        RValue_Save(&node->value, buffer);
    });
}

// Every entry takes at least a name terminator and a value's kind word, so a count is only believed
// as far as the bytes behind it reach: a damaged record cannot make the loop run on past its end.
constexpr int64_t kSmallestEntryBytes = 1 + 4;
constexpr uint32_t kLoadedPropertyFlags = kRValueEnumerable | kRValueConfigurable | kRValueWritable;

bool CVariableList::Load(IBuffer* buffer, bool indexKeys) {
    Clear();
    if (buffer == nullptr) return false;
    RValue number;
    SetZero(&number);
    if (buffer->Read(buffer_s32, &number) < 0) return false;
    const int32_t saved = RValue_ToInt32(&number);
    const int64_t remaining = buffer->data != nullptr ? int64_t{buffer->size} - buffer->position : 0;
    if (saved < 0 || int64_t{saved} * kSmallestEntryBytes > remaining) return false;
    for (int32_t i = 0; i < saved; ++i) {
        char* name = buffer->ReadString();
        if (name == nullptr) {
            Clear();
            return false;
        }
        // A name the game has no variable of is kept as a named property, as the script that
        // made it (object mode) reaches it; it is saved again under the same name. So is every
        // name of a list whose variables are reached by name only.
        const int32_t index = indexKeys ? SavedNameIndex(name) : -1;
        VariableNode* node = index >= 0 ? VariableNode_NewById(index) : VariableNode_NewByName(name);
        MemoryManager::Free(name);
        if (node == nullptr) {
            RValue_Skip(buffer);
            continue;
        }
        RValue_Release(&node->value);
        SetUndefinedRaw(&node->value);
        RValue_Load(&node->value, buffer);
        // Attributes are not saved: a property comes back as an ordinary one, which the game's
        // member stores can write again.
        if (node->value.Kind() != VALUE_UNSET) node->value.flags = kLoadedPropertyFlags;
        Insert(node);
    }
    return true;
}
