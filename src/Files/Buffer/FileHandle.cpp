/*
 * Offers calls shaped like the C library's over a file held in memory, so loading happens in
 * LoadSave_FOpen and saving in LoadSave_FClose. Two sizes matter throughout: reads stop at the
 * buffer's used size, which End gives, while writes pass through WriteAtPosition, where Reserve
 * enlarges the block first. The two lists of allowed paths are separate from the handles; adding
 * an entry hands their checks to the file layer, which decides with them through ReadAllows and
 * WriteAllows.
 */
#include "Files/Buffer/FileHandle.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Files/Buffer/Buffer.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Common.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"
#include "Platform/Utf8.h"

Whitelist ReadWhitelist;
Whitelist WriteWhitelist;

namespace {

constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
// A data byte of 0xFF gives the same answer, so a caller that must tell them apart asks
// LoadSave_FEof before reading.
constexpr int32_t kEndOfFile = 0xFF;

struct OpenMode {
    bool text;
    bool read;
    bool append;
    bool writeBack;
};

// Letters count wherever they stand: "a+" sets read, append and writeBack, "r+" read and
// writeBack, "wb" writeBack alone. A null mode sets nothing, and the open then gives null.
OpenMode ParseMode(const char* mode) {
    auto has = [mode](char c) { return mode != nullptr && std::strchr(mode, c) != nullptr; };
    const bool append = has('a');
    const bool write = has('w') || append;
    return {has('t'), has('r') || append, append, has('+') || write};
}

// The whole file: the game folder first, then the save area. The reading rule refuses quietly,
// so a file the player picked to read opens without a word from the save rule; callers that
// want the save area's copy to win pass its path.
uint8_t* ReadWholeFile(const char* path, int32_t* size) {
    if (uint8_t* bytes = LoadSave_ReadBundleFile(path, size)) return bytes;
    return LoadSave_ReadSaveFile(path, size);
}

// The end of a handle's data. The block may be larger: writes grow it by doubling, so a file
// written byte by byte costs no more than one copy per doubling.
int32_t End(const FileHandle* handle) { return handle->buffer->usedSize; }

// Makes room for count bytes at the position.
bool Reserve(FileHandle* handle, int64_t count) {
    IBuffer* buffer = handle->buffer;
    // Summed in 64 bits, since position and count together can pass the 32-bit range before the
    // limit is checked.
    const int64_t end = static_cast<int64_t>(std::max(buffer->position, 0)) + count;
    if (end <= buffer->size) return true;
    if (end > IBuffer::kLargestSize) return false;
    // With a block of 100 and the position at 90, 20 more bytes need 110 and get 200, while 300
    // more need 390 and get exactly that. An empty block doubles to 0, so there the need decides.
    const int64_t doubled = std::min<int64_t>(static_cast<int64_t>(buffer->size) * 2, IBuffer::kLargestSize);
    buffer->Resize(static_cast<int32_t>(std::max(end, doubled)));
    // The new size shows whether Resize got its memory.
    return buffer->size >= end;
}

int32_t WriteAtPosition(FileHandle* handle, const void* source, int64_t count) {
    // When Reserve succeeds, count is no larger than the block, so the narrowing below loses
    // nothing.
    if (source == nullptr || count <= 0 || !Reserve(handle, count)) return 0;
    return handle->buffer->WriteBytes(source, 1, static_cast<int32_t>(count));
}

FileHandle* NewHandle(int32_t size) {
    FileHandle* handle = new FileHandle;
    handle->buffer = new Buffer_Standard(size, buffer_grow, 1);
    return handle;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The folder's path is the path itself, or the path continues below it after a separator: a
// folder "saves" does not cover "savesX/file".
bool FolderHolds(const char* folder, const char* path) {
    const int32_t length = Utf8Length(folder);
    // An empty folder entry covers nothing; without this test it would match every path, and the
    // look at its last byte would fall before the text.
    if (length == 0 || Utf8CompareN(folder, path, length) != 0) return false;
    const size_t bytes = std::strlen(folder);
    return IsSeparator(folder[bytes - 1]) || path[bytes] == '\0' || IsSeparator(path[bytes]);
}

bool ReadAllows(const char* path) { return Whitelist_Allows(ReadWhitelist, path); }
bool WriteAllows(const char* path) { return Whitelist_Allows(WriteWhitelist, path); }

}  // namespace

FileHandle* LoadSave_FOpen(const char* path, const char* mode) {
    if (path == nullptr) return nullptr;
    const OpenMode open = ParseMode(mode);
    FileHandle* handle = nullptr;
    if (open.read) {
        int32_t size = 0;
        uint8_t* bytes = ReadWholeFile(path, &size);
        if (bytes != nullptr) {
            handle = NewHandle(size);
            if (size > 0) std::memcpy(handle->buffer->data, bytes, static_cast<size_t>(size));
            // Only the position skips the mark. It stays in the data, so a handle that writes back
            // keeps it in the file.
            if (open.text && size >= 3 && std::memcmp(bytes, kByteOrderMark, sizeof kByteOrderMark) == 0)
                handle->buffer->Seek(0, sizeof kByteOrderMark);
            MemoryManager::Free(bytes);
        }
    }
    if (open.writeBack) {
        // A missing file still gets an empty handle here, also with "r+". With "r+" on an existing
        // file the position stays at the start; only append moves it to the end.
        if (handle == nullptr)
            handle = NewHandle(0);
        else if (open.append)
            handle->buffer->Seek(2, 0);
        // The handle keeps its own copy of the path, as the caller's text may be gone by the time
        // it closes.
        handle->fileName = VM_StrDup(path);
        handle->writeOnClose = true;
    }
    if (handle != nullptr) handle->textMode = open.text;
    return handle;
}

FileHandle* LoadSave_FOpenFromMemory(const void* bytes, int32_t size) {
    FileHandle* handle = NewHandle(std::max(size, 0));
    if (bytes != nullptr && size > 0) std::memcpy(handle->buffer->data, bytes, static_cast<size_t>(size));
    return handle;
}

void LoadSave_FClose(FileHandle* handle) {
    if (handle == nullptr) return;
    // Saves the used size, not the block, so the spare room from doubling never reaches the file.
    // The handle is freed even when saving fails, and the message is the only sign of it.
    if (handle->writeOnClose && handle->fileName != nullptr &&
        !handle->buffer->Save(handle->fileName, 0, handle->buffer->usedSize))
        RunnerConsole->Output("Failed to write file %s\n", handle->fileName);
    MemoryManager::Free(handle->fileName);
    delete handle->buffer;
    delete handle;
}

int32_t LoadSave_FGetC(FileHandle* handle) {
    IBuffer* buffer = handle->buffer;
    if (buffer->position >= End(handle)) {
        buffer->Seek(1, 1);
        return kEndOfFile;
    }
    // The typed read delivers its byte as a number in the real field, hence the cast back.
    buffer->Read(buffer_u8, &buffer->scratch);
    return static_cast<int32_t>(buffer->scratch.real);
}

int32_t LoadSave_FPuts(FileHandle* handle, const char* text) {
    if (text == nullptr || text[0] == '\0') return 0;
    const size_t length = std::strlen(text);
    int32_t bareFeeds = 0;
    // Looks only inside this text: an LF at its start counts as bare even if the previous call
    // ended with a CR.
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++bareFeeds;
    if (bareFeeds == 0) return WriteAtPosition(handle, text, static_cast<int64_t>(length));
    // One CR is added per bare LF: "a\nb\r\n" has 5 bytes and one bare LF, so 6 are written, and
    // the result counts the added CR.
    const size_t total = length + static_cast<size_t>(bareFeeds);
    char* copy = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(total), false));
    if (copy == nullptr) return 0;
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) copy[out++] = '\r';
        copy[out++] = text[i];
    }
    const int32_t written = WriteAtPosition(handle, copy, static_cast<int64_t>(total));
    MemoryManager::Free(copy);
    return written;
}

int32_t LoadSave_FRead(void* destination, int32_t elementSize, int32_t count, FileHandle* handle) {
    IBuffer* buffer = handle->buffer;
    const int64_t wanted = static_cast<int64_t>(elementSize) * count;
    const int64_t left = static_cast<int64_t>(End(handle)) - std::max(buffer->position, 0);
    if (destination == nullptr || wanted <= 0 || left <= 0) return 0;
    // Asked for in single bytes, so an incomplete element at the end is still delivered: 3
    // elements of 4 with 10 bytes left copy 10.
    return buffer->ReadBytes(destination, 1, static_cast<int32_t>(std::min(wanted, left)));
}

int32_t LoadSave_FWrite(const void* source, int32_t elementSize, int32_t count, FileHandle* handle) {
    return WriteAtPosition(handle, source, static_cast<int64_t>(elementSize) * count);
}

int32_t LoadSave_FReadReal(FileHandle* handle, double* out) {
    IBuffer* buffer = handle->buffer;
    const int32_t end = End(handle);
    while (buffer->position >= 0 && buffer->position < end && std::isspace(buffer->data[buffer->position]) != 0)
        buffer->Seek(1, 1);
    *out = 0.0;
    // With nothing but white space left, the position stays at the end and out is 0.
    if (buffer->position < 0 || buffer->position >= end) return 0;
    // Only the bytes that are there: the data has no zero after it.
    const uint8_t* start = buffer->data + buffer->position;
    const size_t available = static_cast<size_t>(end - buffer->position);
    // A zero byte ends the number's text early, which keeps the copy short when the data holds
    // one.
    const void* zero = std::memchr(start, 0, available);
    const size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - start) : available;
    char* text = static_cast<char*>(MM_ALLOC(static_cast<uint32_t>(length + 1), false));
    if (text == nullptr) return 0;
    std::memcpy(text, start, length);
    text[length] = '\0';
    char* parsed = text;
    *out = Text_StrtodC(text, &parsed);
    const int32_t consumed = static_cast<int32_t>(parsed - text);
    MemoryManager::Free(text);
    // Moves over the number alone: for " 12.5x" the loop skips the space, 4 characters are
    // consumed and the position rests on the x.
    buffer->Seek(1, consumed);
    return consumed;
}

int32_t LoadSave_FSeek(FileHandle* handle, int32_t offset, int32_t origin) {
    IBuffer* buffer = handle->buffer;
    if (origin == 2) {
        const int32_t end = End(handle);
        // From the end, offset counts backwards, unlike in C: with 100 bytes, 10 gives 90.
        // Clamping turns -5 into 100 and 150 into 0.
        buffer->position = end - std::clamp(offset, 0, end);
        return buffer->position;
    }
    if (origin == 0 || origin == 1) return buffer->Seek(origin, offset);
    return buffer->position;
}

int32_t LoadSave_FTell(FileHandle* handle) { return handle->buffer->position; }

// True as soon as the position reaches the end, whereas C's feof waits for a read to fail.
bool LoadSave_FEof(FileHandle* handle) { return handle->buffer->position >= End(handle); }

bool LoadSave_FEoln(FileHandle* handle) {
    const IBuffer* buffer = handle->buffer;
    // Must come first, as there may be no byte to look at beyond the data.
    if (buffer->position >= End(handle)) return true;
    const uint8_t c = buffer->data[buffer->position];
    return c == '\r' || c == '\n';
}

const char* Whitelist_Add(Whitelist& list, const char* path, bool isFolder) {
    if (path == nullptr) return nullptr;
    // Duplicates are not looked for, so a path added twice has two entries. The list owns the
    // copy, and the returned pointer is good until Whitelist_Clear.
    WhitelistEntry* entry = new WhitelistEntry{list.head, VM_StrDup(path), isFolder ? 1 : 0};
    list.head = entry;
    LoadSave_SetAllowListHooks(ReadAllows, WriteAllows);
    return entry->path;
}

// Unlike Whitelist_Allows, passes over file entries, so a path allowed only as a single file is
// not covered.
bool Whitelist_CoversPath(const Whitelist& list, const char* path) {
    if (path == nullptr) return false;
    for (const WhitelistEntry* e = list.head; e != nullptr; e = e->next)
        if (e->isFolder != 0 && FolderHolds(e->path, path)) return true;
    return false;
}

bool Whitelist_Allows(const Whitelist& list, const char* path) {
    if (path == nullptr) return false;
    for (const WhitelistEntry* e = list.head; e != nullptr; e = e->next) {
        if (e->isFolder != 0 ? FolderHolds(e->path, path) : Utf8CompareNoCase(e->path, path) == 0) return true;
    }
    return false;
}

void Whitelist_Clear(Whitelist& list) {
    while (WhitelistEntry* e = list.head) {
        // The next entry is taken before the current one is freed. The hooks stay set, so an
        // emptied list refuses every path until something is added.
        list.head = e->next;
        MemoryManager::Free(e->path);
        delete e;
    }
}
