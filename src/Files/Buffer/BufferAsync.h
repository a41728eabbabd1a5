// Asynchronous buffer saves and loads: the built-ins only queue files; the next asynchronous pass
// writes or reads them and runs asynchronous event 72 with {"id", "status", "error"}. Saves, or
// loads, may be gathered into a named group whose files live in a folder of that name; outside a
// group every call is a request of its own in the group "default".
//
// Main thread only: the queueing happens in built-ins, the file work in the pass.
#pragma once
#include <cstdint>
#include <string>

#include "Files/Services/AsyncRequests.h"
#include "Files/Variable/RValue.h"

class IBuffer;

// Paths are built from the group's folder and a file name within this many bytes (terminator
// included); the resolved folder takes at most kBufferAsyncFolderBytes of them. Longer names are
// refused when they are queued.
constexpr int32_t kBufferAsyncPathBytes = 2048;
constexpr int32_t kBufferAsyncFolderBytes = 1024;

// The group of calls made outside buffer_async_group_begin / _end.
constexpr char kBufferAsyncDefaultGroup[] = "default";

// One queued file.
struct BufferAsyncEntry {
    BufferAsyncEntry* next;
    // Loads: the destination and the slot it was in. The queued load raises the buffer's in-use
    // count (buffer_delete refuses it until the request is gone) and the pass checks that the
    // slot still holds it before writing.
    IBuffer* buffer;
    int32_t bufferIndex;
    uint64_t bufferSerial;
    char* fileName;
    uint8_t* data;  // saves: the bytes taken when the call was made
    int32_t size;
    int32_t offset;
};

class ASYNC_SAVE_LOAD_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    // Pushed at the head of the pending requests; takes the entries over.
    ASYNC_SAVE_LOAD_REQ_CONTEXT(BufferAsyncEntry* entries, const char* groupName, bool isSave, bool isGroup);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    BufferAsyncEntry* entries;
    char* groupName;
    bool isSave;
    int32_t requestStatus = 1;  // 0 once any file fails
    int32_t error = 0;
    bool isGroup;
};

// The built-ins' work. Each returns what the built-in returns.
// -1 inside a group (queued), the request id outside one, -1 when refused.
int32_t BufferAsync_Save(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t size);
int32_t BufferAsync_Load(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t size);
void BufferAsync_GroupBegin(const char* name);
// The request id of the group's files, or -1.
int32_t BufferAsync_GroupEnd();
// 1 for the options that are kept and shown (subtitle, slot title, show-dialog), else 0.
int32_t BufferAsync_GroupOption(const char* option, const RValue* value);

// Makes the request of a list of entries (the pending lists are emptied: the entries belong to
// the request). -1 when a group of loads mixes game-folder files with saved ones.
int32_t BufferAsync_Request(bool isSave, BufferAsyncEntry* entries, const char* groupName, bool isGroup);
void BufferAsync_Process(HTTP_REQ_CONTEXT* node);
int32_t BufferAsync_ResultHandler(HTTP_REQ_CONTEXT* node, void* data, int32_t* outMap);

// What buffer_async_group_option keeps (nothing else reads it on this platform).
struct BufferAsyncGroupOptions {
    std::string subtitle;
    std::string slotTitle;
    bool showDialog = false;
    int32_t savePadIndex = 0;
    int32_t saveSlotSize = 0;
};
const BufferAsyncGroupOptions& BufferAsync_GetGroupOptions();

// The end of a game's run, before its pending requests are discarded: the saves it asked for that
// no pass wrote (made in the step the game ended in, or in its game end event) are written, in
// the order a pass would write them. No event follows: the game has ended. Loads are not done.
void BufferAsync_WriteQueuedSaves();
// Closes the group, drops queued entries and forgets the options (game restart, tests).
void BufferAsync_Reset();

// Async_PostEvent (Services/AsyncRequests.h) of an event that carries a buffer: the clean-up after
// its delivery deletes the buffer with the map.
HTTP_REQ_CONTEXT* Async_PostEventWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t eventNumber);
