#include "Files/IO/LoadSave.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "Files/IO/FileSystem.h"
#include "Files/IO/Posix/PosixFiles.h"
#include "Files/Support/Common.h"
#include "Platform/MemoryManager.h"

namespace {

// Largest file a whole-file read accepts: sizes travel as signed 32-bit numbers.
constexpr long kMaxWholeFileBytes = INT32_MAX - 1;
// The read buffer given to every whole-file read.
constexpr size_t kReadBufferBytes = 0x8000;

struct RunState {
    std::string gameDirectory;  // with trailing '/'
    std::string savePrePend;    // with trailing '/'
    std::string gameName;
    bool hasWorkingDirectory = false;
    std::string workingDirectory;
};

RunState s_run;
// The game package as the runner last gave it; the game folder is computed from it on first use.
std::string s_gameFile;
// The save folder a game that started this one asked for (with trailing '/'); empty: the save area
// comes from the game's name. Kept across runs until the runner replaces or drops it.
std::string s_saveFolder;
// Files are also read from worker threads (audio groups): the lazily filled state is shared.
std::mutex s_runLock;
LoadSave_AllowHook s_readAllows = nullptr;
LoadSave_AllowHook s_writeAllows = nullptr;

bool TooLong(const std::string& path) { return path.size() > PATH_MAX; }

// A folder text as the resolver compares it: absolute, normalised, no trailing separator.
std::string FolderForCompare(const std::string& folder) {
    if (folder.empty()) return {};
    return Posix_NormalisePath(folder, Posix_CurrentDirectory());
}

// The game's name becomes exactly one folder name: separators cannot open further levels and
// "." or ".." cannot stand for the data folder or its parent.
std::string SaveFolderName(const std::string& name) {
    std::string folder;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        folder += (c == '/' || c == '\\' || u < 0x20) ? '_' : c;
    }
    if (folder == "." || folder == "..") folder.assign(folder.size(), '_');
    return folder;
}

// Maps rest (normalised, below root) to a real entry and makes sure that it stays in root
// once links are followed. Empty when refused.
std::string FinishInside(const std::string& root, const std::string& rest) {
    const std::string path = Posix_LookupCaseInsensitive(root, rest);
    if (TooLong(path) || !Posix_StaysInside(path, root)) return {};
    return path;
}

// The runner's temporary folder (temp_directory) is a third place a game reads and writes: a name
// below it stays there, even when the folder lies below the current directory or the game folder,
// whose rules would move it into the save area. path receives its place there, empty when a link
// leads out of the folder.
bool BelowTempFolder(const std::string& full, std::string& path) {
    path.clear();
    const std::string temp = FolderForCompare(File_TempDirectoryCopy());
    std::string rest;
    if (temp.empty() || !Posix_PathBelow(full, temp, &rest)) return false;
    path = FinishInside(temp, rest);
    return true;
}

// The working directory as the resolver compares it; empty while unset.
std::string WorkingDirectoryForCompare() {
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(s_runLock);
        if (!s_run.hasWorkingDirectory) return {};
        folder = s_run.workingDirectory;
    }
    return folder.empty() ? std::string() : FolderForCompare(folder);
}

// Only plain files are opened for reading: opening a FIFO would wait for a writer forever.
bool IsPlainFile(const char* path) {
    if (path == nullptr) return false;
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return Posix_PathKind(native) == PosixPathKind::File;
}

LoadSave_AllowHook AllowHook(bool forWriting) {
    std::lock_guard<std::mutex> guard(s_runLock);
    return forWriting ? s_writeAllows : s_readAllows;
}

// True when the player picked the file at this full path to read (the open dialog's list).
bool PickedToRead(const std::string& full) {
    const LoadSave_AllowHook readAllows = AllowHook(false);
    return readAllows != nullptr && !TooLong(full) && readAllows(full.c_str());
}

}  // namespace

const char* Win32_GetGameDirectory() {
    std::lock_guard<std::mutex> guard(s_runLock);
    if (s_run.gameDirectory.empty() && !s_gameFile.empty()) {
        const std::string file = Posix_NormalisePath(s_gameFile, Posix_CurrentDirectory());
        s_run.gameDirectory = file.substr(0, file.rfind('/') + 1);
    }
    return s_run.gameDirectory.c_str();
}

void LoadSave_SetGameFile(const char* gameFile) {
    std::lock_guard<std::mutex> guard(s_runLock);
    s_gameFile = gameFile != nullptr ? gameFile : "";
}

std::string LoadSave_GameFile() {
    std::lock_guard<std::mutex> guard(s_runLock);
    return s_gameFile;
}

const char* Win32_GetSavePrePend() {
    std::lock_guard<std::mutex> guard(s_runLock);
    if (s_run.savePrePend.empty() && !s_saveFolder.empty()) {
        s_run.savePrePend = s_saveFolder;
        DebugConsole->Output("SavePrePend = %s\n", s_run.savePrePend.c_str());
    } else if (s_run.savePrePend.empty() && !s_run.gameName.empty()) {
        const std::string base = Posix_XdgDataHome();
        if (!base.empty()) {
            s_run.savePrePend = base + "/" + SaveFolderName(s_run.gameName) + "/";
            DebugConsole->Output("SavePrePend = %s\n", s_run.savePrePend.c_str());
        }
    }
    return s_run.savePrePend.c_str();
}

void LoadSave_SetSaveFolder(const char* folder) {
    std::lock_guard<std::mutex> guard(s_runLock);
    s_saveFolder = folder != nullptr ? folder : "";
    if (!s_saveFolder.empty() && s_saveFolder.back() != '/') s_saveFolder += '/';
    s_run.savePrePend.clear();
}

void LoadSave_SetGameName(const char* name, bool /*roamingAppData*/) {
    std::lock_guard<std::mutex> guard(s_runLock);
    const std::string text = name ? name : "";
    if (text != s_run.gameName) s_run.savePrePend.clear();
    s_run.gameName = text;
}

void LoadSave_SetWorkingDirectory(const char* folder) {
    std::lock_guard<std::mutex> guard(s_runLock);
    s_run.hasWorkingDirectory = folder != nullptr;
    s_run.workingDirectory = folder ? folder : "";
}

const char* LoadSave_GetWorkingDirectory() {
    std::lock_guard<std::mutex> guard(s_runLock);
    return s_run.hasWorkingDirectory ? s_run.workingDirectory.c_str() : nullptr;
}

void LoadSave_SetAllowListHooks(LoadSave_AllowHook readAllows, LoadSave_AllowHook writeAllows) {
    std::lock_guard<std::mutex> guard(s_runLock);
    s_readAllows = readAllows;
    s_writeAllows = writeAllows;
}

void LoadSave_ResetRunState() {
    std::lock_guard<std::mutex> guard(s_runLock);
    s_run = RunState{};
}

std::string LoadSave_ResolveBundlePath(const char* name) {
    if (name == nullptr || std::strlen(name) > PATH_MAX) return {};
    const std::string cwd = Posix_CurrentDirectory();
    const std::string full = Posix_NormalisePath(name, cwd);
    std::string inTemp;
    if (BelowTempFolder(full, inTemp)) return inTemp.empty() && PickedToRead(full) ? full : inTemp;
    const std::string gameDir = FolderForCompare(Win32_GetGameDirectory());
    std::string rest;
    if (!gameDir.empty()) {
        if (Posix_PathBelow(full, cwd, &rest)) {
            std::string inGame;
            if (Posix_PathBelow(full, gameDir, &inGame)) return FinishInside(gameDir, inGame);
            return FinishInside(gameDir, rest);
        }
        const std::string working = WorkingDirectoryForCompare();
        if (!working.empty() && Posix_PathBelow(full, working, &rest)) return FinishInside(gameDir, rest);
    }
    return PickedToRead(full) ? full : std::string();
}

namespace {

// The writing rule. A lookup made only to read (does the save area hold the name?) passes
// forReading: a file the player picked to read lies outside the save area by design, and the
// reading rule takes it next, so its refusal here is no failed save and goes unreported.
std::string ResolveSave(const char* name, bool forReading) {
    if (name == nullptr) return {};
    const std::string cwd = Posix_CurrentDirectory();
    const std::string full = Posix_NormalisePath(name, cwd);
    std::string inTemp;
    const bool temporary = BelowTempFolder(full, inTemp);
    if (!inTemp.empty()) return inTemp;
    const LoadSave_AllowHook writeAllows = AllowHook(true);
    const bool chosen = writeAllows != nullptr && !TooLong(full) && writeAllows(full.c_str());
    const std::string prefix = FolderForCompare(Win32_GetSavePrePend());

    std::string rest;
    bool mapped = false;
    if (!prefix.empty() && !temporary && std::strlen(name) <= PATH_MAX) {
        // A name already in the save area is taken before the current-directory rule, so that
        // it stays unchanged even when the save area lies below the current directory.
        const std::string working = WorkingDirectoryForCompare();
        mapped = Posix_PathBelow(full, prefix, &rest) || Posix_PathBelow(full, cwd, &rest) ||
                 (!working.empty() && Posix_PathBelow(full, working, &rest));
    }
    if (mapped) {
        const std::string path = FinishInside(prefix, rest);
        if (!path.empty()) {
            if (chosen) RunnerConsole->Output("Warning! Save location - redirected to: '%s'\n", path.c_str());
            return path;
        }
    } else if (chosen) {
        return full;
    } else if (prefix.empty()) {
        return {};  // no save area yet: nothing can be written, and nothing to report
    }
    if (!forReading || !PickedToRead(full))
        RunnerConsole->Output("Error! not allowing save with filename '%s'\n", full.c_str());
    return {};
}

}  // namespace

std::string LoadSave_ResolveSavePath(const char* name) { return ResolveSave(name, false); }

bool LoadSave_InWritableArea(const std::string& path) {
    for (const std::string& area :
         {FolderForCompare(Win32_GetSavePrePend()), FolderForCompare(File_TempDirectoryCopy())}) {
        std::string rest;
        if (!area.empty() && Posix_PathBelow(path, area, &rest) && !rest.empty()) return true;
    }
    return false;
}

std::string LoadSave_ResolveExistingFile(const char* name, std::string* savePath) {
    if (savePath != nullptr) savePath->clear();
    if (name == nullptr) return {};
    std::string saved = ResolveSave(name, true);
    if (savePath != nullptr) *savePath = saved;
    if (!saved.empty() && LoadSave_FileExists(saved.c_str())) return saved;
    if (LoadSave_BundleFileExists(name)) return LoadSave_ResolveBundlePath(name);
    return {};
}

bool LoadSave_FileExists(const char* path) {
    if (!IsPlainFile(path)) return false;
    FILE* f = LoadSave_FOpenUtf8(path, "rb");
    if (f == nullptr) return false;
    const PosixPathKind kind = Posix_OpenFileKind(f);
    const bool plain = kind != PosixPathKind::Missing && kind != PosixPathKind::Directory;
    std::fclose(f);
    return plain;
}

bool LoadSave_BundleFileExists(const char* name) {
    const std::string path = LoadSave_ResolveBundlePath(name);
    return !path.empty() && LoadSave_FileExists(path.c_str());
}

bool LoadSave_SaveFileExists(const char* name) {
    const std::string path = ResolveSave(name, true);
    return !path.empty() && LoadSave_FileExists(path.c_str());
}

uint8_t* LoadSave_ReadFile(const char* path, int32_t* size) {
    if (!IsPlainFile(path)) return nullptr;
    FILE* f = LoadSave_FOpenUtf8(path, "rb");
    if (f == nullptr) return nullptr;
    const PosixPathKind kind = Posix_OpenFileKind(f);
    if (kind == PosixPathKind::Missing || kind == PosixPathKind::Directory) {
        std::fclose(f);
        return nullptr;
    }
    std::setvbuf(f, nullptr, _IOFBF, kReadBufferBytes);
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    if (length < 0 || length > kMaxWholeFileBytes || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(
        MemoryManager::Alloc(static_cast<uint32_t>(length == 0 ? 1 : length), __FILE__, __LINE__, true));
    if (block != nullptr) {
        // A short read leaves the rest of the block zero.
        (void)std::fread(block, 1, static_cast<size_t>(length), f);
        if (size != nullptr) *size = static_cast<int32_t>(length);
    }
    std::fclose(f);
    return block;
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size) {
    const std::string path = LoadSave_ResolveBundlePath(name);
    return path.empty() ? nullptr : LoadSave_ReadFile(path.c_str(), size);
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size) {
    const std::string path = LoadSave_ResolveSavePath(name);
    return path.empty() ? nullptr : LoadSave_ReadFile(path.c_str(), size);
}

FILE* LoadSave_CreateSaveFile(const char* name) {
    const std::string path = LoadSave_ResolveSavePath(name);
    if (path.empty()) return nullptr;
    // Folders are only ever made inside the save area and the temporary folder; a file the
    // player picked elsewhere must lie in a folder that exists.
    if (LoadSave_InWritableArea(path)) Posix_MakeDirectories(path.substr(0, path.rfind('/')));
    return LoadSave_FOpenUtf8(path.c_str(), "wb");
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t count) {
    if (data == nullptr && count != 0) return false;
    FILE* f = LoadSave_CreateSaveFile(name);
    if (f == nullptr) return false;
    const bool written = count == 0 || std::fwrite(data, 1, count, f) == count;
    const bool closed = std::fclose(f) == 0;
    return written && closed;
}

void LoadSave_CopyBundleFileToSave(const char* name) {
    if (LoadSave_SaveFileExists(name) || !LoadSave_BundleFileExists(name)) return;
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadBundleFile(name, &size);
    if (bytes != nullptr) LoadSave_WriteSaveFile(name, bytes, static_cast<size_t>(size));
    MemoryManager::Free(bytes);
}

bool LoadSave_DeleteFile(const char* name) {
    const std::string path = LoadSave_ResolveSavePath(name);
    return !path.empty() && Posix_RemoveFile(path);
}

FILE* LoadSave_FOpenUtf8(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    std::string native(path);
    for (char& c : native)
        if (c == '\\') c = '/';
    return std::fopen(native.c_str(), mode);
}

int32_t LoadSave_FileSize(const char* path) {
    FILE* f = LoadSave_FOpenUtf8(path, "rb");
    if (f == nullptr) return -1;
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    std::fclose(f);
    return (length < 0 || length > kMaxWholeFileBytes) ? -1 : static_cast<int32_t>(length);
}
