// Numbered handles on whole files held in memory: a file is read when it is opened, reads and
// writes work on the copy, and the disk sees the data when a handle open for writing is closed.
// Names reach the disk only through the file layer's resolver: reads look in the save area,
// then the game folder; writes land in the save area.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Buffer/FileHandle.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_File.h"
#include "Files/IO/FileSystem.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Common.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

// Ids 1 to 31 are handed out; text slot 0 stands for the legacy single file.
constexpr int32_t kFileSlots = 32;
constexpr int32_t kFirstId = 1;

constexpr const char* kNoFreeSlot = "Cannot open another file (maximum exceeded).";
constexpr const char* kBinaryNotOpen = "File is not opened.";
constexpr const char* kTextNotReading = "File is not opened for reading.";
constexpr const char* kTextNotWriting = "File not opened for writing.";
constexpr const char* kFromStringName = "FileFromString";

enum BinaryMode : int32_t { kBinaryRead = 0, kBinaryWrite = 1, kBinaryReadWrite = 2 };
enum TextState : int32_t { kTextClosed = 0, kTextReading = 1, kTextWriting = 2 };

struct BinarySlot {
    char* name = nullptr;  // the resolved path
    std::string savePath;  // where the data goes when it is written
    int32_t mode = kBinaryRead;
    FileHandle* handle = nullptr;
    bool inUse = false;
};

struct TextSlot {
    char* name = nullptr;
    FileHandle* handle = nullptr;
    int32_t state = kTextClosed;
};

BinarySlot g_BinaryFiles[kFileSlots];
TextSlot g_TextFiles[kFileSlots];

void SetName(char*& slotName, const std::string& name) {
    MemoryManager::Free(slotName);
    slotName = VM_StrDup(name.c_str());
}

void FreeName(char*& slotName) {
    MemoryManager::Free(slotName);
    slotName = nullptr;
}

void SetResultText(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }

// ---------------------------------------------------------------------------------------------
// Binary files.

int32_t FreeBinaryId() {
    for (int32_t id = kFirstId; id < kFileSlots; ++id)
        if (!g_BinaryFiles[id].inUse) return id;
    return -1;
}

// The slot of an open id, or null after the report.
BinarySlot* OpenBinary(const RValue* args, const char* message) {
    const int32_t id = ZVGetInt32(args, 0);
    if (id >= kFirstId && id < kFileSlots && g_BinaryFiles[id].inUse) return &g_BinaryFiles[id];
    ErrorReport(message, false);
    return nullptr;
}

void CloseBinary(BinarySlot& slot) {
    LoadSave_FClose(slot.handle);
    slot.handle = nullptr;
    FreeName(slot.name);
    slot.savePath.clear();
    slot.inUse = false;
}

// ---------------------------------------------------------------------------------------------
// Text files.

// A free id with its old name freed, or -1 after the report.
int32_t FreeTextId() {
    for (int32_t id = kFirstId; id < kFileSlots; ++id) {
        if (g_TextFiles[id].state == kTextClosed) {
            FreeName(g_TextFiles[id].name);
            return id;
        }
    }
    ErrorReport(kNoFreeSlot, false);
    return -1;
}

FileHandle* TextHandle(const RValue* args, int32_t state, const char* message) {
    const int32_t id = ZVGetInt32(args, 0);
    if (id >= kFirstId && id < kFileSlots && g_TextFiles[id].state == state) return g_TextFiles[id].handle;
    ErrorReport(message, false);
    return nullptr;
}

void CloseText(TextSlot& slot) {
    FreeName(slot.name);
    LoadSave_FClose(slot.handle);
    slot.handle = nullptr;
    slot.state = kTextClosed;
}

// Stores an opened handle in the slot, or prints the failure; the id or -1.
double FinishTextOpen(int32_t id, FileHandle* handle, const std::string& path, int32_t state) {
    if (handle == nullptr) {
        RunnerConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return -1;
    }
    TextSlot& slot = g_TextFiles[id];
    SetName(slot.name, path);
    slot.handle = handle;
    slot.state = state;
    return id;
}

// Opens a save-area file for writing: its folders are made now, its data written at close.
double OpenTextForWriting(const char* name, const char* mode) {
    const int32_t id = FreeTextId();
    if (id < 0) return -1;
    const std::string path = LoadSave_ResolveSavePath(name);
    if (path.empty()) {
        RunnerConsole->Output("ERROR!!! :: Failed to open file: %s\n", name != nullptr ? name : "");
        return -1;
    }
    // A file of the game folder is appended to as a copy in the save area: the game folder is
    // never written.
    if (mode[0] == 'a') LoadSave_CopyBundleFileToSave(name);
    File_EnsureParentDirectory(path.c_str());
    return FinishTextOpen(id, LoadSave_FOpen(path.c_str(), mode), path, kTextWriting);
}

}  // namespace

BUILTIN(F_FileBinOpen) {
    RValue_SetReal(result, -1);
    const int32_t id = FreeBinaryId();
    if (id < 0) {
        ErrorReport(kNoFreeSlot, false);
        return;
    }
    const char* name = ZVGetString(args, 0);
    int32_t mode = ZVGetInt32(args, 1);
    if (mode != kBinaryRead && mode != kBinaryWrite) mode = kBinaryReadWrite;
    std::string savePath;
    std::string path = LoadSave_ResolveExistingFile(name, &savePath);
    if (path.empty()) path = savePath;

    BinarySlot& slot = g_BinaryFiles[id];
    FileHandle* handle = nullptr;
    if (mode == kBinaryRead) {
        handle = path.empty() ? nullptr : LoadSave_FOpen(path.c_str(), "rb");
    } else if (!savePath.empty()) {
        File_EnsureParentDirectory(savePath.c_str());
        // Read and write keeps the current data (the game folder's when only it has the file);
        // either way the data goes to the save area at close.
        handle = LoadSave_FOpen(path.c_str(), mode == kBinaryWrite ? "wb" : "rw");
        if (handle != nullptr) {
            MemoryManager::Free(handle->fileName);
            handle->fileName = VM_StrDup(savePath.c_str());
        }
    }
    if (handle == nullptr) {
        RunnerConsole->Output("Error opening binary file %s\n", name != nullptr ? name : "");
        return;
    }
    SetName(slot.name, path);
    slot.savePath = savePath;
    slot.handle = handle;
    slot.mode = mode;
    slot.inUse = true;
    RValue_SetReal(result, id);
}

BUILTIN(F_FileBinRewrite) {
    BinarySlot* slot = OpenBinary(args, "Trying to rewrite unopened file.");
    if (slot == nullptr) return;
    LoadSave_FClose(slot->handle);
    // The same file, emptied: writes go to the save area even for a file read from the game folder.
    slot->handle = slot->savePath.empty() ? nullptr : LoadSave_FOpen(slot->savePath.c_str(), "wb+");
    if (slot->handle == nullptr) {
        CloseBinary(*slot);
        return;
    }
    slot->mode = kBinaryWrite;
}

BUILTIN(F_FileBinClose) {
    if (BinarySlot* slot = OpenBinary(args, "Trying to close unopened file.")) CloseBinary(*slot);
}

BUILTIN(F_FileBinPosition) {
    if (BinarySlot* slot = OpenBinary(args, kBinaryNotOpen)) RValue_SetReal(result, LoadSave_FTell(slot->handle));
}

BUILTIN(F_FileBinSize) {
    BinarySlot* slot = OpenBinary(args, kBinaryNotOpen);
    if (slot == nullptr) return;
    const int32_t position = LoadSave_FTell(slot->handle);
    RValue_SetReal(result, LoadSave_FSeek(slot->handle, 0, 2));
    LoadSave_FSeek(slot->handle, position, 0);
}

BUILTIN(F_FileBinSeek) {
    if (BinarySlot* slot = OpenBinary(args, kBinaryNotOpen)) LoadSave_FSeek(slot->handle, ZVGetInt32(args, 1), 0);
}

BUILTIN(F_FileBinReadByte) {
    BinarySlot* slot = OpenBinary(args, kBinaryNotOpen);
    if (slot == nullptr) return;
    uint8_t byte = 0;
    if (slot->mode == kBinaryWrite || LoadSave_FRead(&byte, 1, 1, slot->handle) != 1) {
        ErrorReport("Error reading byte.", false);
        return;
    }
    RValue_SetReal(result, byte);
}

BUILTIN(F_FileBinWriteByte) {
    BinarySlot* slot = OpenBinary(args, kBinaryNotOpen);
    if (slot == nullptr || slot->mode == kBinaryRead) return;
    const uint8_t byte = static_cast<uint8_t>(ZVGetInt32(args, 1));
    LoadSave_FWrite(&byte, 1, 1, slot->handle);
}

BUILTIN(F_FileTextOpenFromString) {
    RValue_SetReal(result, -1);
    const int32_t id = FreeTextId();
    if (id < 0) return;
    if (args[0].Kind() != VALUE_STRING) {
        RunnerConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const char* text = ZVGetString(args, 0);
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > INT32_MAX) return;
    RValue_SetReal(result, FinishTextOpen(id, LoadSave_FOpenFromMemory(text, static_cast<int32_t>(length)),
                                          kFromStringName, kTextReading));
}

BUILTIN(F_FileTextOpenRead) {
    RValue_SetReal(result, -1);
    const int32_t id = FreeTextId();
    if (id < 0) return;
    const char* name = ZVGetString(args, 0);
    const std::string path = LoadSave_ResolveExistingFile(name);
    if (path.empty()) {
        RunnerConsole->Output("ERROR!!! :: Failed to open file: %s\n", name != nullptr ? name : "");
        return;
    }
    RValue_SetReal(result, FinishTextOpen(id, LoadSave_FOpen(path.c_str(), "rt"), path, kTextReading));
}

BUILTIN(F_FileTextOpenWrite) { RValue_SetReal(result, OpenTextForWriting(ZVGetString(args, 0), "w")); }

BUILTIN(F_FileTextOpenAppend) { RValue_SetReal(result, OpenTextForWriting(ZVGetString(args, 0), "a+")); }

BUILTIN(F_FileTextClose) {
    const int32_t id = ZVGetInt32(args, 0);
    if (id < kFirstId || id >= kFileSlots) {
        ErrorReport("Trying to close text file that has not been opened.", false);
        return;
    }
    if (g_TextFiles[id].state != kTextClosed) CloseText(g_TextFiles[id]);
}

BUILTIN(F_FileTextReadString) {
    FileHandle* handle = TextHandle(args, kTextReading, kTextNotReading);
    if (handle == nullptr) return;
    std::string text;
    while (!LoadSave_FEof(handle)) {
        const int32_t c = LoadSave_FGetC(handle);
        if (c == '\r' || c == '\n') {
            LoadSave_FSeek(handle, -1, 1);  // the line end stays for the next read
            break;
        }
        if (c != 0xFF) text += static_cast<char>(c);
    }
    SetResultText(result, text);
}

BUILTIN(F_FileTextReadReal) {
    FileHandle* handle = TextHandle(args, kTextReading, kTextNotReading);
    if (handle == nullptr) return;
    double value = 0;
    LoadSave_FReadReal(handle, &value);
    RValue_SetReal(result, value);
}

BUILTIN(F_FileTextReadln) {
    FileHandle* handle = TextHandle(args, kTextReading, kTextNotReading);
    if (handle == nullptr) return;
    std::string line;
    while (!LoadSave_FEof(handle)) {
        const int32_t c = LoadSave_FGetC(handle);
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    SetResultText(result, line);
}

BUILTIN(F_FileTextEof) {
    if (FileHandle* handle = TextHandle(args, kTextReading, kTextNotReading))
        RValue_SetReal(result, LoadSave_FEof(handle) ? 1 : 0);
}

BUILTIN(F_FileTextEoln) {
    if (FileHandle* handle = TextHandle(args, kTextReading, kTextNotReading))
        RValue_SetReal(result, LoadSave_FEoln(handle) ? 1 : 0);
}

BUILTIN(F_FileTextWriteString) {
    if (FileHandle* handle = TextHandle(args, kTextWriting, kTextNotWriting)) LoadSave_FPuts(handle, ZVGetString(args, 1));
}

BUILTIN(F_FileTextWriteReal) {
    FileHandle* handle = TextHandle(args, kTextWriting, kTextNotWriting);
    if (handle == nullptr) return;
    char text[64];
    std::snprintf(text, sizeof text, "%g ", ZVGetReal(args, 1));
    LoadSave_FPuts(handle, text);
}

BUILTIN(F_FileTextWriteln) {
    if (FileHandle* handle = TextHandle(args, kTextWriting, kTextNotWriting)) LoadSave_FPuts(handle, "\n");
}

void FileHandles_Reset() {
    for (BinarySlot& slot : g_BinaryFiles)
        if (slot.inUse) CloseBinary(slot);
    // Text files open for writing are written like binary ones: a game that ends with a file
    // still open keeps what it wrote.
    for (TextSlot& slot : g_TextFiles) {
        if (slot.state != kTextClosed) CloseText(slot);
        FreeName(slot.name);
    }
    for (BinarySlot& slot : g_BinaryFiles) FreeName(slot.name);
}
