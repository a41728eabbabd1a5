// File handles that hold the whole file in a grow buffer: opening reads the file at once, reads
// and writes work on the buffer, and closing writes it back (always into the save area) when the
// handle was opened for writing. And the two allow-lists of paths the player or the game chose
// outside the game folder and the save area.
#pragma once
#include <cstdint>

class IBuffer;

struct FileHandle {
    IBuffer* buffer = nullptr;  // grow, alignment 1
    bool textMode = false;
    char* fileName = nullptr;  // memory manager; null when the handle is not written back
    bool writeOnClose = false;
};

// Modes as the C library's ("rb", "rt", "wb", "a+", ...): "r" reads the file (the game folder
// first, then the save area), "w" starts empty, "a" reads and continues at the end, "+" or "w"
// write back at close. Null when reading found nothing and nothing is to be written. The data
// ends at the buffer's used size; the block behind it may be larger.
FileHandle* LoadSave_FOpen(const char* path, const char* mode);
// A read-only handle on a copy of the bytes (nothing is skipped, nothing written back).
FileHandle* LoadSave_FOpenFromMemory(const void* bytes, int32_t size);
// Writes the data back when the handle writes ("Failed to write file %s" on RunnerConsole when
// that fails), then frees it. Null is ignored.
void LoadSave_FClose(FileHandle* handle);
// The next byte, or 0xFF at the end (the position still moves on).
int32_t LoadSave_FGetC(FileHandle* handle);
// Writes text with every LF that follows no CR written as CR LF; the bytes written.
int32_t LoadSave_FPuts(FileHandle* handle, const char* text);
int32_t LoadSave_FRead(void* destination, int32_t elementSize, int32_t count, FileHandle* handle);
int32_t LoadSave_FWrite(const void* source, int32_t elementSize, int32_t count, FileHandle* handle);
// Skips white space and converts a number ("C" locale); the characters the number took (the
// skipped white space not counted), 0 when there is none.
int32_t LoadSave_FReadReal(FileHandle* handle, double* out);
// origin 0 start, 1 relative, 2 end; any other origin changes nothing. The position.
int32_t LoadSave_FSeek(FileHandle* handle, int32_t offset, int32_t origin);
int32_t LoadSave_FTell(FileHandle* handle);
bool LoadSave_FEof(FileHandle* handle);
// At or past the end, or at a CR or LF.
bool LoadSave_FEoln(FileHandle* handle);

struct WhitelistEntry {
    WhitelistEntry* next;
    char* path;  // memory manager, UTF-8
    int32_t isFolder;
};

struct Whitelist {
    WhitelistEntry* head = nullptr;
};

// Files picked in the open dialog: readable wherever they are.
extern Whitelist ReadWhitelist;
// Files picked in the save dialog, folders registered by the game for asynchronous saves and the
// folders of installed Workshop items: writable, and readable through the save-area rule.
extern Whitelist WriteWhitelist;

// Pushes a copy of path at the head and returns the copy. Also hands the file layer the checks
// of both lists.
const char* Whitelist_Add(Whitelist& list, const char* path, bool isFolder);
// Some folder entry holds path: the path is the folder itself or lies below it.
bool Whitelist_CoversPath(const Whitelist& list, const char* path);
// Covered by a folder entry, or equal to a file entry with the letter case ignored.
bool Whitelist_Allows(const Whitelist& list, const char* path);
// Forgets every entry (tests).
void Whitelist_Clear(Whitelist& list);
