#include "Files/Buffer/BufferAsync.h"

#include <cstdio>
#include <cstring>

#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/FileHandle.h"
#include "Files/Code/Code_Error.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr char kIllegalIndex[] = "Illegal Buffer Index";
// A pair whose value is the real: the variadic builder reads a const char* there.
constexpr const char* kNoText = nullptr;
constexpr char kMixing[] = "mixing async save and loads in the same group";
constexpr char kOneGroup[] = "only one buffer group at a time";
constexpr char kBadGroupName[] = "Group name should not contain whitespace or slash characters.";
constexpr char kGroupNameTooLong[] = "Group name is too long.";
constexpr char kNoGroup[] = "no matching buffer_group_begin";
constexpr char kEmptyGroup[] = "no content in group to save";
constexpr char kMixedBundle[] = "Do not mix buffer loads from bundle and savedata in one group.";
constexpr char kGroupNameRefused[] = " \t\r\n\\/";

// Module state: the open group and the queued entries, each list most recent call first.
struct QueueState {
    bool groupOpen = false;
    std::string groupName;
    BufferAsyncEntry* pendingSaves = nullptr;
    BufferAsyncEntry* pendingLoads = nullptr;
};
QueueState g_Queue;
BufferAsyncGroupOptions g_Options;

// The group new requests go to: the open one, else "default".
const char* CurrentGroup() { return g_Queue.groupOpen ? g_Queue.groupName.c_str() : kBufferAsyncDefaultGroup; }

// Whether group + "/" + file name fits the path area.
bool PathFits(const char* group, const char* fileName) {
    return std::strlen(group) + 1 + std::strlen(fileName) + 1 <= static_cast<size_t>(kBufferAsyncPathBytes);
}

// A load's buffer may be used only while its slot still holds it: the same buffer, not a new one
// that took the slot (and perhaps the address) of a deleted one.
bool LoadTargetAlive(const BufferAsyncEntry* entry) {
    const IBuffer* now = Buffer_Get(entry->bufferIndex);
    return entry->buffer != nullptr && now == entry->buffer && now->serial == entry->bufferSerial;
}

void FreeEntries(BufferAsyncEntry* entry) {
    while (entry != nullptr) {
        BufferAsyncEntry* following = entry->next;
        if (LoadTargetAlive(entry) && entry->buffer->inUseCount > 0) --entry->buffer->inUseCount;
        MemoryManager::Free(entry->fileName);
        MemoryManager::Free(entry->data);
        MM_Delete(entry);
        entry = following;
    }
}

void PushEntry(BufferAsyncEntry*& list, BufferAsyncEntry* entry) {
    entry->next = list;
    list = entry;
}

BufferAsyncEntry* NewEntry(const char* fileName, int32_t offset, int32_t size) {
    auto* entry = MM_New<BufferAsyncEntry>(__FILE__, __LINE__);
    if (entry == nullptr) return nullptr;
    entry->bufferIndex = -1;
    entry->bufferSerial = 0;
    entry->fileName = VM_StrDup(fileName);
    entry->offset = offset;
    entry->size = size;
    if (entry->fileName == nullptr) {
        MM_Delete(entry);
        return nullptr;
    }
    return entry;
}

// The common refusals of a queued file: a name the path area cannot hold.
bool AcceptFileName(const char* builtin, const char* fileName) {
    if (fileName == nullptr) return false;
    if (!PathFits(CurrentGroup(), fileName)) {
        char text[128];
        std::snprintf(text, sizeof text, "%s: file name is too long", builtin);
        ErrorReport(text, false);
        return false;
    }
    return true;
}

// The bytes of a load: the group's path in the save area, then in the game folder; then the
// plain name in the save area, then in the game folder. Null when none reads.
uint8_t* ReadLoadFile(const char* group, const char* fileName, int32_t* length) {
    const std::string grouped = std::string(group) + "/" + fileName;
    for (const char* name : {grouped.c_str(), fileName}) {
        uint8_t* bytes =
            LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, length) : LoadSave_ReadBundleFile(name, length);
        if (bytes != nullptr) return bytes;
    }
    return nullptr;
}

void ProcessSaves(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
    const std::string folder = LoadSave_ResolveSavePath(request->groupName);
    const bool folderFits = !folder.empty() && folder.size() < static_cast<size_t>(kBufferAsyncFolderBytes);
    // Most recent call first: of two saves to one name the older call's data is written last.
    for (const BufferAsyncEntry* entry = request->entries; entry != nullptr; entry = entry->next) {
        const std::string path = folder + "/" + entry->fileName;
        const bool written = folderFits && path.size() < static_cast<size_t>(kBufferAsyncPathBytes) &&
                             LoadSave_WriteSaveFile(path.c_str(), entry->data, static_cast<size_t>(entry->size));
        if (!written) request->requestStatus = 0;
    }
}

void ProcessLoads(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
    for (const BufferAsyncEntry* entry = request->entries; entry != nullptr; entry = entry->next) {
        if (!LoadTargetAlive(entry)) {
            request->requestStatus = 0;
            continue;
        }
        int32_t length = 0;
        uint8_t* bytes = ReadLoadFile(request->groupName, entry->fileName, &length);
        if (bytes == nullptr) {
            request->requestStatus = 0;
            continue;
        }
        // Growing whatever the kind: the destination always holds offset + size afterwards.
        const bool copied = length == 0 || Buffer_CopyMemory(entry->buffer, bytes, length, 0, entry->size,
                                                             entry->offset, true, false, false) >= 0;
        if (!copied) request->requestStatus = 0;
        MemoryManager::Free(bytes);
    }
}

// Walks a group of loads for the first file found in the game folder, logging each; true when
// the group may go on (none found, or the most recent one).
bool LoadsFromOnePlace(const BufferAsyncEntry* entries) {
    int32_t walked = 0;
    bool found = false;
    for (const BufferAsyncEntry* entry = entries; entry != nullptr && !found; entry = entry->next) {
        RunnerConsole->Output("LOAD: checking file %s\n", entry->fileName);
        ++walked;
        found = LoadSave_BundleFileExists(entry->fileName);
    }
    RunnerConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", walked, found ? 1 : 0);
    return !found || walked == 1;
}

// A text option's value; a text that reads as nothing stores the empty text.
std::string TextOf(const RValue* value) {
    const char* text = ZVGetString(value, 0);
    return text != nullptr ? text : "";
}

// Options of buffer_async_group_option, compared exactly.
struct GroupOptionRow {
    const char* name;
    void (*apply)(const RValue* value);
    int32_t result;
};

constexpr GroupOptionRow kGroupOptions[] = {
    {"subtitle", [](const RValue* v) { g_Options.subtitle = TextOf(v); }, 1},
    {"slottitle", [](const RValue* v) { g_Options.slotTitle = TextOf(v); }, 1},
    {"showdialog", [](const RValue* v) { g_Options.showDialog = ZVGetBool(v, 0); }, 1},
    {"temprloc",
     [](const RValue* v) {
         if (const char* folder = ZVGetString(v, 0)) Whitelist_Add(WriteWhitelist, folder, true);
     },
     0},
    {"savepadindex", [](const RValue* v) { g_Options.savePadIndex = ZVGetInt32(v, 0); }, 0},
    {"saveslotsize", [](const RValue* v) { g_Options.saveSlotSize = ZVGetInt32(v, 0); }, 0},
};

// A posted event's clean-up, then its buffer's deletion.
void PostedBufferCleanup(HTTP_REQ_CONTEXT* node) {
    const auto* record = static_cast<const ASYNC_EVENT_DATA*>(node->userData);
    const int32_t buffer = record != nullptr ? record->bufferIndex : -1;
    Async_PostedEventCleanup(node);
    if (buffer >= 0) Buffer_Delete(buffer);
}

}  // namespace

HTTP_REQ_CONTEXT* Async_PostEventWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t eventNumber) {
    return Async_PostEventWithCleanup(mapIndex, bufferIndex, eventNumber, PostedBufferCleanup);
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(BufferAsyncEntry* list, const char* group, bool save,
                                                         bool grouped)
    : HTTP_REQ_CONTEXT(nullptr, 0, BufferAsync_ResultHandler, nullptr, nullptr, false),
      entries(list),
      groupName(VM_StrDup(group)),
      isSave(save),
      isGroup(grouped) {
    process = BufferAsync_Process;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
    FreeEntries(entries);
    entries = nullptr;
    MemoryManager::Free(groupName);
}

int32_t BufferAsync_Save(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t size) {
    if (g_Queue.pendingLoads != nullptr) {
        ScriptError("%s", kMixing);
        return -1;
    }
    const IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr) {
        ErrorReport(kIllegalIndex, false);
        return -1;
    }
    // The bytes are taken now, so the range must lie inside the buffer.
    if (offset < 0 || size < 0 || static_cast<int64_t>(offset) + size > buffer->size) {
        ErrorReport("buffer_save_async: offset and size lie outside the buffer", false);
        return -1;
    }
    if (!AcceptFileName("buffer_save_async", fileName)) return -1;
    BufferAsyncEntry* entry = NewEntry(fileName, offset, size);
    if (entry == nullptr) return -1;
    if (size > 0) {
        entry->data = static_cast<uint8_t*>(MM_ALLOC(static_cast<uint32_t>(size), false));
        if (entry->data == nullptr) {
            FreeEntries(entry);
            return -1;
        }
        std::memcpy(entry->data, buffer->data + offset, static_cast<size_t>(size));
    }
    PushEntry(g_Queue.pendingSaves, entry);
    if (g_Queue.groupOpen) return -1;
    return BufferAsync_Request(true, g_Queue.pendingSaves, kBufferAsyncDefaultGroup, false);
}

int32_t BufferAsync_Load(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t size) {
    if (g_Queue.pendingSaves != nullptr) {
        ScriptError("%s", kMixing);
        return -1;
    }
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr) {
        ErrorReport(kIllegalIndex, false);
        return -1;
    }
    if (!AcceptFileName("buffer_load_async", fileName)) return -1;
    BufferAsyncEntry* entry = NewEntry(fileName, offset, size);
    if (entry == nullptr) return -1;
    entry->buffer = buffer;
    entry->bufferIndex = bufferIndex;
    entry->bufferSerial = buffer->serial;
    ++buffer->inUseCount;
    PushEntry(g_Queue.pendingLoads, entry);
    if (g_Queue.groupOpen) return -1;
    return BufferAsync_Request(false, g_Queue.pendingLoads, kBufferAsyncDefaultGroup, false);
}

void BufferAsync_GroupBegin(const char* name) {
    if (g_Queue.groupOpen) {
        ScriptError("%s", kOneGroup);
        return;
    }
    if (name == nullptr) return;
    if (std::strpbrk(name, kGroupNameRefused) != nullptr) {
        ScriptError("%s", kBadGroupName);
        return;
    }
    if (std::strlen(name) >= static_cast<size_t>(kBufferAsyncFolderBytes)) {
        ScriptError("%s", kGroupNameTooLong);
        return;
    }
    g_Queue.groupOpen = true;
    g_Queue.groupName = name;
}

int32_t BufferAsync_GroupEnd() {
    if (!g_Queue.groupOpen) {
        ScriptError("%s", kNoGroup);
        return -1;
    }
    int32_t result = -1;
    if (g_Queue.pendingLoads != nullptr)
        result = BufferAsync_Request(false, g_Queue.pendingLoads, g_Queue.groupName.c_str(), true);
    else if (g_Queue.pendingSaves != nullptr)
        result = BufferAsync_Request(true, g_Queue.pendingSaves, g_Queue.groupName.c_str(), true);
    else
        ScriptError("%s", kEmptyGroup);
    g_Queue.groupOpen = false;
    g_Queue.groupName.clear();
    return result;
}

int32_t BufferAsync_GroupOption(const char* option, const RValue* value) {
    if (option == nullptr) return 0;
    for (const GroupOptionRow& row : kGroupOptions) {
        if (std::strcmp(row.name, option) != 0) continue;
        row.apply(value);
        return row.result;
    }
    RunnerConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    return 0;
}

int32_t BufferAsync_Request(bool isSave, BufferAsyncEntry* entries, const char* groupName, bool isGroup) {
    g_Queue.pendingSaves = nullptr;
    g_Queue.pendingLoads = nullptr;
    if (!isSave && !LoadsFromOnePlace(entries)) {
        ScriptError("%s", kMixedBundle);
        FreeEntries(entries);
        return -1;
    }
    // Made and set up in one hold of the lock: no pass sees it without its process function.
    CDsScopedLock lock;
    auto* request = MM_New<ASYNC_SAVE_LOAD_REQ_CONTEXT>(__FILE__, __LINE__, entries, groupName, isSave, isGroup);
    if (request == nullptr) {
        FreeEntries(entries);
        return -1;
    }
    return request->id;
}

void BufferAsync_Process(HTTP_REQ_CONTEXT* node) {
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(node);
    if (node->status.load(std::memory_order_acquire) == kAsyncStatusFinished) return;
    if (request->isSave)
        ProcessSaves(request);
    else
        ProcessLoads(request);
    node->status.store(kAsyncStatusFinished, std::memory_order_release);
}

int32_t BufferAsync_ResultHandler(HTTP_REQ_CONTEXT* node, void*, int32_t* outMap) {
    const auto* request = static_cast<const ASYNC_SAVE_LOAD_REQ_CONTEXT*>(node);
    *outMap = DsMap_CreateFromPairs(3, "id", static_cast<double>(request->id), kNoText, "status",
                                    static_cast<double>(request->requestStatus), kNoText, "error",
                                    static_cast<double>(request->error), kNoText);
    return kAsyncSaveLoad;
}

void BufferAsync_WriteQueuedSaves() {
    CDsScopedLock lock;
    // From the head, as the pass walks: of two requests that save one name, the older writes last.
    for (HTTP_REQ_CONTEXT* node = PendingRequests; node != nullptr; node = node->next)
        if (node->process == BufferAsync_Process && static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(node)->isSave)
            BufferAsync_Process(node);
}

const BufferAsyncGroupOptions& BufferAsync_GetGroupOptions() { return g_Options; }

void BufferAsync_Reset() {
    FreeEntries(g_Queue.pendingSaves);
    FreeEntries(g_Queue.pendingLoads);
    g_Queue = QueueState{};
    g_Options = BufferAsyncGroupOptions{};
}
