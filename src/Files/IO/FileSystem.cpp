#include "Files/IO/FileSystem.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Files/IO/Posix/PosixFiles.h"
#include "Platform/MemoryManager.h"

namespace {

// The temporary folder text, and whether this run made it (only then may it be deleted).
std::string s_tempDirectory;
bool s_tempDirectoryOwned = false;
// A forced end by signal removes the folder from the signal watcher's thread, maybe while the
// main thread makes or removes it.
std::mutex s_tempDirectoryLock;

constexpr const char* kTempFolderPrefix = "corvane-";
constexpr const char* kDefaultTempBase = "/tmp";

void NoMessagePump() {}
void (*s_messagePump)() = NoMessagePump;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char* NewText(const char* text, size_t length) {
    auto* block = static_cast<char*>(MemoryManager::Alloc(static_cast<uint32_t>(length + 1), __FILE__, __LINE__, false));
    if (block == nullptr) return nullptr;
    if (length != 0) std::memcpy(block, text, length);
    block[length] = '\0';
    return block;
}

char* NewText(const std::string& text) { return NewText(text.data(), text.size()); }

// Offset of the last separator, or -1.
long LastSeparator(const char* path) {
    for (long i = static_cast<long>(std::strlen(path)) - 1; i >= 0; --i)
        if (IsSeparator(path[i])) return i;
    return -1;
}

}  // namespace

bool File_Exists(const char* path) {
    if (path == nullptr) return false;
    const PosixPathKind kind = Posix_PathKind(path);
    return kind == PosixPathKind::File || kind == PosixPathKind::Other;
}

bool File_DirectoryExists(const char* path) {
    return path != nullptr && Posix_PathKind(path) == PosixPathKind::Directory;
}

bool File_DeleteDirectory(const char* path) {
    if (path == nullptr) return false;
    // A link named as the tree itself is not walked: only real folders are deleted.
    if (Posix_PathKind(path, false) != PosixPathKind::Directory) return false;
    return Posix_RemoveTree(path);
}

bool File_CreateDirectory(const char* path) {
    return path != nullptr && Posix_MakeDirectory(path);
}

void File_StripTrailingSeparator(char* path) {
    if (path == nullptr) return;
    const size_t length = std::strlen(path);
    if (length >= 2 && IsSeparator(path[length - 1])) path[length - 1] = '\0';
}

bool File_CreateDirectoryPath(char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    File_StripTrailingSeparator(path);
    return Posix_MakeDirectories(Posix_NormalisePath(path, Posix_CurrentDirectory()));
}

void File_EnsureParentDirectory(const char* path) {
    if (path == nullptr) return;
    std::string folder(path);
    size_t cut = folder.rfind('\\');
    if (cut == std::string::npos) cut = folder.rfind('/');
    if (cut == std::string::npos || cut == 0) return;
    folder.resize(cut);
    File_CreateDirectoryPath(folder.data());
}

char* File_GetName(const char* path) {
    if (path == nullptr) return nullptr;
    const long slash = LastSeparator(path);
    const char* name = path + slash + 1;
    return NewText(name, std::strlen(name));
}

char* File_GetDirectory(const char* path) {
    if (path == nullptr) return nullptr;
    const long slash = LastSeparator(path);
    return NewText(path, slash > 0 ? static_cast<size_t>(slash) : 0);
}

char* File_GetExtension(const char* path) {
    if (path == nullptr) return nullptr;
    // From the last dot on, even when that dot is in a folder name and the file has none
    // ("dir.v2/name" gives ".v2/name"): games branch on this text as it has always been.
    const char* dot = std::strrchr(path, '.');
    return dot ? NewText(dot, std::strlen(dot)) : NewText("", 0);
}

char* File_GetDrive(const char* path) {
    (void)path;
    return NewText("", 0);
}

char* File_GetCurrentDirectory() { return NewText(Posix_CurrentDirectory()); }

char* File_GetEnvironmentVariable(const char* name) {
    const auto value = Posix_GetEnv(name);
    return value ? NewText(*value) : nullptr;
}

const char* File_InitTempDirectory() {
    File_DeleteTempDirectory();
    std::lock_guard<std::mutex> hold(s_tempDirectoryLock);
    std::string base = Posix_GetEnv("TMPDIR").value_or("");
    if (base.empty()) base = kDefaultTempBase;
    Posix_RemoveStaleTempDirectories(base, kTempFolderPrefix);
    s_tempDirectory = Posix_MakeTempDirectory(base, kTempFolderPrefix);
    s_tempDirectoryOwned = !s_tempDirectory.empty();
    // Without a private folder the game still gets a usable place, which is never deleted.
    if (!s_tempDirectoryOwned) s_tempDirectory = base;
    return s_tempDirectory.c_str();
}

const char* File_GetTempDirectory() { return s_tempDirectory.c_str(); }

std::string File_TempDirectoryCopy() {
    std::lock_guard<std::mutex> hold(s_tempDirectoryLock);
    return s_tempDirectory;
}

bool File_DeleteTempDirectory() {
    std::lock_guard<std::mutex> hold(s_tempDirectoryLock);
    const bool owned = s_tempDirectoryOwned;
    const std::string folder = s_tempDirectory;
    s_tempDirectory.clear();
    s_tempDirectoryOwned = false;
    return owned && File_DeleteDirectory(folder.c_str());
}

void File_SetMessagePump(void (*pump)()) { s_messagePump = pump != nullptr ? pump : NoMessagePump; }

bool File_ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait) {
    if (program == nullptr || program[0] == '\0') return false;
    // The program and its arguments make one command line, "%s %s", whose first word is the
    // program: "/bin/echo hi" runs /bin/echo with "hi", and "\"a b/c\"" the path inside the
    // quotes. A program that names a file as it stands is that file whole, blanks and all, never
    // a shorter path cut at one of its blanks.
    const std::string path = program;
    const std::string rest = arguments != nullptr ? arguments : "";
    std::vector<std::string> argv;
    if (path.front() != '"' && path.find_first_of(" \t") != std::string::npos &&
        Posix_PathKind(path) == PosixPathKind::File) {
        argv = {path};
        for (const std::string& word : Posix_SplitCommandLine(rest)) argv.push_back(word);
    } else {
        argv = Posix_SplitCommandLine(path + " " + rest);
    }
    return Posix_StartProcess(argv, folder ? folder : "", wait ? s_messagePump : nullptr);
}

bool File_ExecuteShell(const char* file, const char* parameters, const char* folder) {
    if (file == nullptr || file[0] == '\0') return false;
    const std::string where = folder ? folder : "";
    const bool program = Posix_MayExecute(file) && Posix_PathKind(file) == PosixPathKind::File;
    if (program) {
        std::vector<std::string> argv{file};
        for (const std::string& word : Posix_SplitCommandLine(parameters ? parameters : "")) argv.push_back(word);
        return Posix_StartProcess(argv, where, nullptr);
    }
    return Posix_StartProcess({"xdg-open", file}, where, nullptr);
}
