// The legacy single file, files and folders of the save area, the file search, file names,
// archives and CSV.
//
// Every name resolves through the file layer, the legacy single file's too: reads look in the save
// area, then the game folder; changes happen only in the save area (or the temporary folder).
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Window.h"
#include "Files/IO/FileSystem.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/Posix/PosixFileOps.h"
#include "Files/IO/Posix/PosixFiles.h"
#include "Files/Object/Commands/Command_Unzip.h"
#include "Files/Support/Common.h"
#include "Files/Support/Csv.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The legacy file.

enum LegacyState : int32_t { kLegacyClosed = 0, kLegacyReading = 1, kLegacyWriting = 2 };

struct LegacyFile {
    std::string name;
    FILE* stream = nullptr;
    int32_t state = kLegacyClosed;
};

LegacyFile g_Legacy;

// Both readers stop after this many characters; the rest of the line comes with the next read.
constexpr size_t kLegacyLineChars = 1023;
constexpr const char* kLegacyNotReading = "File not opened for reading.";
constexpr const char* kLegacyNotWriting = "File not opened for writing.";

void CloseLegacy() {
    if (g_Legacy.state == kLegacyClosed) return;
    if (g_Legacy.stream != nullptr) std::fclose(g_Legacy.stream);
    g_Legacy = LegacyFile{};
}

void OpenLegacy(const char* name, const std::string& path, const char* mode, LegacyState state) {
    FILE* stream = path.empty() ? nullptr : LoadSave_FOpenUtf8(path.c_str(), mode);
    if (stream == nullptr) return;
    g_Legacy.name = name;
    g_Legacy.stream = stream;
    g_Legacy.state = state;
}

// The legacy file writes where every other file does: a name outside the save area is refused
// (the resolver says so), and appending to a file of the game folder appends to its copy.
void OpenLegacyForWriting(const char* name, const char* mode, const char* message) {
    if (name == nullptr) {
        ErrorReport(message, false);
        return;
    }
    CloseLegacy();
    const std::string path = LoadSave_ResolveSavePath(name);
    if (path.empty()) return;
    if (mode[0] == 'a') LoadSave_CopyBundleFileToSave(name);
    if (LoadSave_InWritableArea(path)) File_EnsureParentDirectory(path.c_str());
    OpenLegacy(name, path, mode, kLegacyWriting);
}

FILE* LegacyStream(LegacyState state, const char* message) {
    if (g_Legacy.state == state && g_Legacy.stream != nullptr) return g_Legacy.stream;
    ErrorReport(message, false);
    return nullptr;
}

// The stream is a text stream: CR LF on disk reads as LF, and LF writes as CR LF.
int ReadTextChar(FILE* stream) {
    const int c = std::fgetc(stream);
    if (c != '\r') return c;
    const int next = std::fgetc(stream);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, stream);
    return c;
}

void WriteText(FILE* stream, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') std::fputc('\r', stream);
        std::fputc(*p, stream);
    }
}

// ---------------------------------------------------------------------------------------------
// Names in the save area and the game folder.

std::string TakeText(char* text) {
    std::string copy = text != nullptr ? text : "";
    MemoryManager::Free(text);
    return copy;
}

void SetResultText(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }

// ---------------------------------------------------------------------------------------------
// The file search.

struct FileFindList {
    std::vector<std::string> names;
    size_t cursor = 0;
    bool active = false;

    void Add(const std::string& name) {
        if (name == "." || name == "..") return;
        for (const std::string& known : names)
            if (known == name) return;
        names.push_back(name);
    }
    void Clear() {
        names.clear();
        cursor = 0;
        active = false;
    }
};

FileFindList g_FileFind;

// The directory part of a path that has one, else of the file the name finds; empty otherwise.
std::string DirectoryOf(const char* path) {
    std::string directory = TakeText(File_GetDirectory(path));
    if (!directory.empty()) return directory;
    const std::string found = LoadSave_ResolveExistingFile(path);
    return found.empty() ? std::string() : TakeText(File_GetDirectory(found.c_str()));
}

// The file name part: the text after the last separator.
size_t NameStart(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? 0 : separator + 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The legacy file.

BUILTIN(F_FileOpenRead) {
    const char* name = ZVGetString(args, 0);
    CloseLegacy();
    // Only a plain file: a pipe would hold the open until something writes to it.
    const std::string path = LoadSave_ResolveExistingFile(name);
    if (!path.empty()) OpenLegacy(name, path, "r", kLegacyReading);
}

BUILTIN(F_FileOpenWrite) { OpenLegacyForWriting(ZVGetString(args, 0), "w+", "Error opening file for writing."); }

BUILTIN(F_FileOpenAppend) { OpenLegacyForWriting(ZVGetString(args, 0), "a+", "Error opening file for appending."); }

BUILTIN(F_FileClose) { CloseLegacy(); }

BUILTIN(F_FileReadString) {
    FILE* stream = LegacyStream(kLegacyReading, kLegacyNotReading);
    if (stream == nullptr) return;
    std::string text;
    while (text.size() < kLegacyLineChars) {
        const int c = ReadTextChar(stream);
        if (c == EOF || c == '\n' || c == '\r') break;
        text += static_cast<char>(c);
    }
    SetResultText(result, text);
}

BUILTIN(F_FileReadReal) {
    FILE* stream = LegacyStream(kLegacyReading, kLegacyNotReading);
    if (stream == nullptr) return;
    double value = 0;
    if (std::fscanf(stream, "%lf", &value) != 1) value = 0;
    RValue_SetReal(result, value);
}

BUILTIN(F_FileReadln) {
    FILE* stream = LegacyStream(kLegacyReading, kLegacyNotReading);
    if (stream == nullptr) return;
    std::string line;
    while (line.size() < kLegacyLineChars) {
        const int c = ReadTextChar(stream);
        if (c == EOF) break;
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    SetResultText(result, line);
}

BUILTIN(F_FileEof) {
    if (FILE* stream = LegacyStream(kLegacyReading, "File is not opened for reading."))
        RValue_SetReal(result, std::feof(stream) != 0 ? 1 : 0);
}

BUILTIN(F_FileWriteString) {
    FILE* stream = LegacyStream(kLegacyWriting, kLegacyNotWriting);
    const char* text = stream != nullptr ? ZVGetString(args, 0) : nullptr;
    if (text != nullptr) WriteText(stream, text);
}

BUILTIN(F_FileWriteReal) {
    if (FILE* stream = LegacyStream(kLegacyWriting, kLegacyNotWriting))
        std::fprintf(stream, "%10.4f", ZVGetReal(args, 0));
}

BUILTIN(F_FileWriteln) {
    if (FILE* stream = LegacyStream(kLegacyWriting, kLegacyNotWriting)) WriteText(stream, "\n");
}

void FileSystem_ResetLegacyFile() {
    CloseLegacy();
    g_FileFind.Clear();
}

// ---------------------------------------------------------------------------------------------
// Files and folders.

BUILTIN(F_FileExists) {
    const char* name = ZVGetString(args, 0);
    RValue_SetReal(result, LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name) ? 1 : 0);
}

BUILTIN(F_FileDelete) {
    const char* name = ZVGetString(args, 0);
    RValue_SetReal(result, LoadSave_SaveFileExists(name) && LoadSave_DeleteFile(name) ? 1 : 0);
}

BUILTIN(F_FileRename) {
    const char* from = ZVGetString(args, 0);
    const char* to = ZVGetString(args, 1);
    if (!LoadSave_SaveFileExists(from)) return;
    const std::string source = LoadSave_ResolveSavePath(from);
    const std::string target = LoadSave_ResolveSavePath(to);
    // An existing target is kept, never replaced.
    if (!source.empty() && !target.empty() && Posix_RenameNoReplace(source, target)) RValue_SetReal(result, 1);
}

BUILTIN(F_FileCopy) {
    RValue_SetReal(result, -1);
    const char* from = ZVGetString(args, 0);
    const char* to = ZVGetString(args, 1);
    const std::string source = LoadSave_ResolveExistingFile(from);
    if (source.empty()) {
        RunnerConsole->Output("Unable to open source file %s\n", from != nullptr ? from : "");
        return;
    }
    const std::string destination = LoadSave_ResolveSavePath(to);
    if (!destination.empty()) File_EnsureParentDirectory(destination.c_str());
    const PosixCopyResult copied =
        destination.empty() ? PosixCopyResult::DestinationFailed : Posix_CopyFile(source, destination);
    if (copied == PosixCopyResult::SourceFailed) {
        RunnerConsole->Output("Unable to open source file %s\n", from != nullptr ? from : "");
        return;
    }
    // A destination that could not be opened, written or closed: the copy is not there.
    if (copied == PosixCopyResult::DestinationFailed) {
        RunnerConsole->Output("Unable to open destination file %s\n", to != nullptr ? to : "");
        return;
    }
    RValue_SetReal(result, 0);
}

BUILTIN(F_DirectoryExists) {
    const char* name = ZVGetString(args, 0);
    const std::string saved = LoadSave_ResolveSavePath(name);
    if (!saved.empty() && File_DirectoryExists(saved.c_str())) {
        RValue_SetReal(result, 1);
        return;
    }
    const std::string bundled = LoadSave_ResolveBundlePath(name);
    RValue_SetReal(result, !bundled.empty() && File_DirectoryExists(bundled.c_str()) ? 1 : 0);
}

BUILTIN(F_DirectoryCreate) {
    std::string path = LoadSave_ResolveSavePath(ZVGetString(args, 0));
    RValue_SetReal(result, !path.empty() && File_CreateDirectoryPath(path.data()) ? 1 : 0);
}

BUILTIN(F_DirectoryDestroy) {
    const char* name = ZVGetString(args, 0);
    if (name == nullptr || name[0] == '\0') return;
    const std::string path = LoadSave_ResolveSavePath(name);
    // Only folders below the save area or the temporary folder go: a name that resolves to the
    // save area itself (".", "x/..") would delete every save.
    if (!path.empty() && LoadSave_InWritableArea(path)) File_DeleteDirectory(path.c_str());
}

BUILTIN(F_FileFindFirst) {
    RValue_SetString(result, "");
    g_FileFind.Clear();
    const char* mask = ZVGetString(args, 0);
    const uint32_t attributes = ZVGetUint32(args, 1);
    const std::string saved = LoadSave_ResolveSavePath(mask);
    const std::string bundled = LoadSave_ResolveBundlePath(mask);
    std::vector<std::string> found;
    File_FindAll(found, saved.c_str(), bundled.c_str(), attributes);
    for (const std::string& name : found) g_FileFind.Add(name);
    if (g_FileFind.names.empty()) return;
    g_FileFind.active = true;
    SetResultText(result, g_FileFind.names[0]);
}

BUILTIN(F_FileFindNext) {
    if (!g_FileFind.active) return;
    RValue_SetString(result, "");
    if (g_FileFind.cursor < g_FileFind.names.size()) ++g_FileFind.cursor;
    if (g_FileFind.cursor < g_FileFind.names.size()) SetResultText(result, g_FileFind.names[g_FileFind.cursor]);
}

BUILTIN(F_FileFindClose) { g_FileFind.Clear(); }

BUILTIN(F_FileAttributes) {
    const std::string path = LoadSave_ResolveExistingFile(ZVGetString(args, 0));
    RValue_SetReal(result, path.empty() ? 0 : File_GetAttributes(path.c_str()) & kFileAttributeMask);
}

// ---------------------------------------------------------------------------------------------
// File names.

BUILTIN(F_FilenameName) { SetResultText(result, TakeText(File_GetName(ZVGetString(args, 0)))); }

BUILTIN(F_FilenamePath) {
    const char* path = ZVGetString(args, 0);
    if (path == nullptr) {
        ErrorReport("null string passed to filename_path", true);
        return;
    }
    const std::string directory = DirectoryOf(path);
    SetResultText(result, directory.empty() ? directory : directory + "\\");
}

BUILTIN(F_FilenameDir) {
    const char* path = ZVGetString(args, 0);
    if (path == nullptr) {
        ErrorReport("null string passed to filename_dir", true);
        return;
    }
    std::string directory = DirectoryOf(path);
    File_StripTrailingSeparator(directory.data());
    SetResultText(result, directory.c_str());
}

BUILTIN(F_FilenameDrive) { SetResultText(result, TakeText(File_GetDrive(ZVGetString(args, 0)))); }

BUILTIN(F_FilenameExt) { SetResultText(result, TakeText(File_GetExtension(ZVGetString(args, 0)))); }

BUILTIN(F_FilenameChangeExt) {
    const char* text = ZVGetString(args, 0);
    const char* extension = ZVGetString(args, 1);
    if (text == nullptr) {
        SetResultText(result, "");
        return;
    }
    const std::string path = text;
    const std::string ext = extension != nullptr ? extension : "";
    // The extension is the file name's: a point in a folder name is not one.
    const size_t point = path.rfind('.');
    if (point != std::string::npos && point >= NameStart(path)) {
        SetResultText(result, path.substr(0, point) + ext);
    } else if (!ext.empty() && ext[0] != '.') {
        SetResultText(result, path + "." + ext);
    } else {
        SetResultText(result, path + ext);
    }
}

// ---------------------------------------------------------------------------------------------
// Archives and CSV.

BUILTIN(F_ZipUnzip) {
    const char* archive = ZVGetString(args, 0);
    std::string path = LoadSave_ResolveExistingFile(archive);
    if (path.empty()) path = LoadSave_ResolveSavePath(archive);
    const std::string destination = LoadSave_ResolveSavePath(ZVGetString(args, 1));
    // A refused destination (the resolver has said why) writes nothing anywhere.
    RValue_SetReal(result, destination.empty() ? 0 : Command_Unzip(path.c_str(), destination.c_str()));
}

BUILTIN(F_LoadCsv) {
    if (args[0].Kind() != VALUE_STRING) {
        ErrorReport("load_csv - parameter should be a filename", false);
        RValue_SetReal(result, -1);
        return;
    }
    RValue_SetReal(result, CSV_LoadToGrid(ZVGetString(args, 0)));
}
