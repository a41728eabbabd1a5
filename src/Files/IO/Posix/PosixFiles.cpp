/*
 * Supplies the path, folder and process primitives on which the file layer's rules can be built.
 * Names are first made absolute and free of ".." as plain text, then matched against the disk
 * ignoring case, and finally checked with symbolic links resolved to see whether they stay inside
 * a root. The process half starts programs either detached, with a callback while waiting, or with
 * their output captured. A PosixChildSlot lets another thread cancel a captured child, its lock
 * guarding both the process id and the cancelled flag.
 */
#include "Files/IO/Posix/PosixFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

// Process ids travel as int32_t through Posix_StartInSlot and Posix_WaitInSlot.
static_assert(sizeof(pid_t) == sizeof(int32_t), "a child slot holds a process id");

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Only A to Z are folded, whatever the locale; the bytes of other UTF-8 characters must match
// exactly.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// "/a/b" gives "/a" and "/a" gives "/". The root is its own parent, which is where walks up the
// tree stop.
std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// realpath of the longest part of path that exists, followed by the rest unchanged. Empty when
// an existing entry cannot be followed (a dangling or looping link, no permission).
std::string RealPathOfExistingPart(const std::string& path) {
    // With only /save on disk, itself a link to /data/s, "/save/new/a.txt" becomes
    // "/data/s/new/a.txt". The path must be absolute, since each step cuts at a '/'.
    std::string existing = path;
    std::string missing;
    for (;;) {
        struct stat st;
        // lstat counts a dangling link as existing, so realpath then fails and the result is
        // empty; with stat the link would pass for a name yet to be created.
        if (lstat(existing.c_str(), &st) == 0) break;
        if (errno != ENOENT && errno != ENOTDIR) return {};
        if (existing == "/") return {};
        const size_t slash = existing.rfind('/');
        missing = existing.substr(slash) + missing;
        existing = ParentOf(existing);
    }
    char* real = realpath(existing.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string result(real);
    std::free(real);
    // missing starts with '/', so appending it to the root would give "//name".
    if (result == "/") return missing.empty() ? result : missing;
    return result + missing;
}

PosixPathKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return PosixPathKind::File;
    if (S_ISDIR(mode)) return PosixPathKind::Directory;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return PosixPathKind::Device;
    return PosixPathKind::Other;
}

}  // namespace

PosixPathKind Posix_PathKind(const std::string& path, bool followLinks) {
    struct stat st;
    const int rc = followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
    return rc == 0 ? KindOf(st.st_mode) : PosixPathKind::Missing;
}

std::string Posix_CurrentDirectory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::strlen(buffer.c_str()));
            return buffer;
        }
        // ERANGE means the buffer was too small. It doubles from 256 bytes, and the last size
        // tried is 2 MiB.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

// Works on the text alone and never asks the disk. With the base "/x/y", the name "..\b//./c"
// gives "/x/b/c". A ".." at the root is dropped, so "/../a" gives "/a", and an absolute name
// ignores the base.
std::string Posix_NormalisePath(const std::string& name, const std::string& base) {
    std::vector<std::string> parts;
    auto add = [&parts](const std::string& text) {
        size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && IsSeparator(text[i])) ++i;
            size_t j = i;
            while (j < text.size() && !IsSeparator(text[j])) ++j;
            if (j > i) {
                const std::string part = text.substr(i, j - i);
                if (part == "..") {
                    if (!parts.empty()) parts.pop_back();
                } else if (part != ".") {
                    parts.push_back(part);
                }
            }
            i = j;
        }
    };
    const bool absolute = !name.empty() && IsSeparator(name[0]);
    if (!absolute) add(base);
    add(name);
    std::string result;
    for (const std::string& part : parts) result += "/" + part;
    return result.empty() ? "/" : result;
}

// The folder itself counts as below, with an empty rest; otherwise rest keeps its leading '/', as
// "/c" for "/a/b/c" in "/a/b". Apart from the root, folder must not end in '/'. Both paths are
// compared as text, so they need to be normalised first.
bool Posix_PathBelow(const std::string& path, const std::string& folder, std::string* rest) {
    if (folder.empty()) return false;
    if (folder == "/") {
        if (path.empty() || path[0] != '/') return false;
        if (rest) *rest = path == "/" ? std::string() : path;
        return true;
    }
    if (path.compare(0, folder.size(), folder) != 0) return false;
    // Without this test "/a/bc" would count as below "/a/b".
    if (path.size() > folder.size() && path[folder.size()] != '/') return false;
    if (rest) *rest = path.substr(folder.size());
    return true;
}

// Walks rel one component at a time, so each folder found is the one searched for the next. With
// "data/img.png" on disk below "/game", the name "Data/Img.PNG" gives "/game/data/img.png". A ".."
// gets no special treatment here and has to be resolved beforehand.
std::string Posix_LookupCaseInsensitive(const std::string& root, const std::string& rel) {
    std::string current = root;
    size_t i = 0;
    while (i < rel.size()) {
        while (i < rel.size() && rel[i] == '/') ++i;
        size_t j = i;
        while (j < rel.size() && rel[j] != '/') ++j;
        if (j == i) break;
        const std::string part = rel.substr(i, j - i);
        std::string candidate = Join(current, part);
        // An exact spelling wins; the folder is listed only when there is none.
        if (Posix_PathKind(candidate, false) == PosixPathKind::Missing) {
            // Several entries can differ only in case; the smallest name wins so that the
            // choice does not depend on the order of the directory listing.
            std::string match;
            if (DIR* dir = opendir(current.c_str())) {
                while (dirent* entry = readdir(dir)) {
                    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
                    if (EqualsIgnoringAsciiCase(part, entry->d_name) &&
                        (match.empty() || std::strcmp(entry->d_name, match.c_str()) < 0))
                        match = entry->d_name;
                }
                closedir(dir);
            }
            // The remainder is kept as spelled, so a new file still lands in the existing folders
            // matched so far.
            if (match.empty()) return Join(current, rel.substr(i));
            candidate = Join(current, match);
        }
        current = candidate;
        i = j;
    }
    return current;
}

// Both sides are resolved, because a root reached through a link would otherwise seem to hold none
// of its own files. A path that cannot be resolved counts as outside.
bool Posix_StaysInside(const std::string& path, const std::string& root) {
    const std::string realRoot = RealPathOfExistingPart(root);
    const std::string realPath = RealPathOfExistingPart(path);
    if (realRoot.empty() || realPath.empty()) return false;
    return Posix_PathBelow(realPath, realRoot, nullptr);
}

// Asks about the file actually open, even if its name has been removed or replaced since.
PosixPathKind Posix_OpenFileKind(std::FILE* file) {
    struct stat st {};
    return file != nullptr && fstat(fileno(file), &st) == 0 ? KindOf(st.st_mode) : PosixPathKind::Missing;
}

// Reads the owner's permission bit only; it does not tell whether this process could write the
// file.
bool Posix_OwnerMayWrite(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

bool Posix_MayExecute(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Names come in the order the system lists them, unsorted. A folder that cannot be opened gives
// the same empty list as an empty one.
std::vector<std::string> Posix_ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

bool Posix_MakeDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

bool Posix_RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

// Climbs to the nearest existing folder and creates downwards from there: with only "/a" present,
// "/a/b/c" makes "/a/b" and then "/a/b/c". Folders already made stay when a later one fails.
bool Posix_MakeDirectories(const std::string& path) {
    if (path.empty()) return false;
    const PosixPathKind kind = Posix_PathKind(path);
    if (kind == PosixPathKind::Directory) return true;
    if (kind != PosixPathKind::Missing) return false;
    const std::string parent = ParentOf(path);
    if (parent != path && !Posix_MakeDirectories(parent)) return false;
    // EEXIST is accepted because someone else may have created the folder since the check above;
    // the last line then makes sure that it is a folder.
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
    return Posix_PathKind(path) == PosixPathKind::Directory;
}

// Contents go first, as rmdir takes only an empty folder. The first failure stops the walk, and
// what was removed until then stays removed.
bool Posix_RemoveTree(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return false;
    bool ok = true;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const std::string child = Join(path, entry->d_name);
        // lstat: a link to a folder is removed as a link, never walked into.
        if (Posix_PathKind(child, false) == PosixPathKind::Directory) {
            ok = Posix_RemoveTree(child);
        } else {
            ok = unlink(child.c_str()) == 0;
        }
        if (!ok) break;
    }
    closedir(dir);
    return ok && rmdir(path.c_str()) == 0;
}

std::string Posix_MakeTempDirectory(const std::string& base, const char* prefix) {
    std::string pattern = Join(base, std::string(prefix) + std::to_string(getpid()) + "-XXXXXX");
    // mkdtemp writes the chosen name over the X's in place and creates the folder for this user
    // only. The process id in the name is what TempFolderOwner reads back.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

namespace {
// The process id of a name "<prefix><digits>-XXXXXX", or 0 when the name is not of that form.
pid_t TempFolderOwner(const char* name, const char* prefix) {
    const size_t prefixLength = std::strlen(prefix);
    if (std::strncmp(name, prefix, prefixLength) != 0) return 0;
    const char* digits = name + prefixLength;
    const char* end = digits;
    while (*end >= '0' && *end <= '9') ++end;
    // At most nine digits, so the number fits a 32-bit id. With the prefix "corvane-",
    // "corvane-1234-abcdef" gives 1234 and "corvane-1234-abc" gives 0.
    if (end == digits || end - digits > 9 || *end != '-' || std::strlen(end + 1) != 6) return 0;
    return static_cast<pid_t>(std::strtol(digits, nullptr, 10));
}
}  // namespace

int32_t Posix_RemoveStaleTempDirectories(const std::string& base, const char* prefix) {
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr) return 0;
    // Collected first and removed after the listing is closed, so that the folder does not change
    // while it is being read.
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir)) {
        const pid_t owner = TempFolderOwner(entry->d_name, prefix);
        if (owner <= 0 || owner == getpid()) continue;
        const std::string folder = Join(base, entry->d_name);
        struct stat info {};
        // lstat keeps a link from passing for a folder, and folders of other users are left alone.
        if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) continue;
        // Only a process that is certainly gone gives up its folder: EPERM means it lives on.
        if (kill(owner, 0) == 0 || errno != ESRCH) continue;
        stale.push_back(folder);
    }
    closedir(dir);
    int32_t removed = 0;
    for (const std::string& folder : stale) removed += Posix_RemoveTree(folder) ? 1 : 0;
    return removed;
}

// Keeps an unset variable apart from one set to empty text.
std::optional<std::string> Posix_GetEnv(const char* name) {
    if (name == nullptr) return std::nullopt;
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string Posix_XdgDataHome() {
    // A relative value is ignored, as the XDG rules demand. Next comes HOME, then the user
    // database; a home of "/home/me" gives "/home/me/.local/share".
    if (auto xdg = Posix_GetEnv("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
        return Posix_NormalisePath(*xdg, "/");
    std::string home = Posix_GetEnv("HOME").value_or("");
    if (home.empty() || home[0] != '/') {
        if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) home = pw->pw_dir;
    }
    if (home.empty() || home[0] != '/') return {};
    return Posix_NormalisePath(".local/share", home);
}

// Quotes group and are dropped, even inside a word: a"b c"d "" gives the two words "ab cd" and an
// empty one. A backslash is an ordinary character, so a quote cannot be escaped, and an unclosed
// quote runs to the end of the text.
std::vector<std::string> Posix_SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            // Marks a word even if nothing follows, which is how "" becomes an empty argument.
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// Looks the program up in PATH when argv[0] has no '/'. With a waiter the call lasts until the
// program ends, running the waiter on the calling thread about every 50 ms. True means that it
// started, whatever its exit status.
bool Posix_StartProcess(const std::vector<std::string>& argv, const std::string& folder,
                        void (*waiter)()) {
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The started program inherits no files or sockets of ours beyond the standard three.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;

    if (waiter == nullptr) {
        // Nobody waits for this child: a detached reaper keeps it from lingering as a zombie.
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        }).detach();
        return true;
    }
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // waitpid gives 0 while the child runs. An error other than an interruption, such as the
        // child having been reaped elsewhere, ends the loop too, or it would never finish.
        if (done == pid || (done < 0 && errno != EINTR)) break;
        waiter();
        usleep(50 * 1000);
    }
    return true;
}

// A pid above 0 in the slot has not been reaped yet, so the signal cannot reach a stranger with a
// reused number. The flag stays set until Posix_ReopenChildSlot, so later starts in the slot are
// refused as well.
void Posix_CancelChild(PosixChildSlot& slot) {
    std::lock_guard<std::mutex> guard(slot.lock);
    slot.cancelled = true;
    if (slot.pid > 0) kill(slot.pid, SIGTERM);
}

void Posix_ReopenChildSlot(PosixChildSlot& slot) {
    std::lock_guard<std::mutex> guard(slot.lock);
    slot.cancelled = false;
}

bool Posix_ChildCancelled(PosixChildSlot& slot) {
    std::lock_guard<std::mutex> guard(slot.lock);
    return slot.cancelled;
}

// The lock is held across the spawn: a cancel comes either before it, and nothing starts, or after
// the pid is stored, and the child gets the signal. Returns 0 when cancelled or not started;
// without a slot there is no cancelling.
int32_t Posix_StartInSlot(PosixChildSlot* slot, const std::function<int32_t()>& spawn) {
    if (slot == nullptr) return spawn();
    std::lock_guard<std::mutex> guard(slot->lock);
    if (slot->cancelled) return 0;
    slot->pid = spawn();
    return slot->pid;
}

int Posix_WaitInSlot(PosixChildSlot* slot, int32_t pid) {
    // Waited for without reaping first: until it is reaped the id names no other process.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
    // The pid leaves the slot after the child has ended but before it is reaped, so
    // Posix_CancelChild never sees a number that the system could have given away.
    if (slot != nullptr) {
        std::lock_guard<std::mutex> guard(slot->lock);
        slot->pid = 0;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

// True means the program was started and its output read, not that it succeeded: an exit with 3
// gives exitCode 3, while an end by a signal, as after a cancel, leaves -1.
bool Posix_RunCapturingOutput(const std::vector<std::string>& argv, std::string& output, int& exitCode,
                              PosixChildSlot* slot) {
    output.clear();
    exitCode = -1;
    if (argv.empty() || argv[0].empty()) return false;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = Posix_StartInSlot(slot, [&] {
        pid_t started = 0;
        return posix_spawnp(&started, args[0], &actions, nullptr, args.data(), environ) == 0 ? started : 0;
    });
    posix_spawn_file_actions_destroy(&actions);
    // The runner's copy of the write end has to go before reading, or the loop below would never
    // see the end of the output.
    close(pipeEnds[1]);
    if (pid == 0) {
        close(pipeEnds[0]);
        return false;
    }
    char chunk[4096];
    // Reads to the end before waiting: a child with more output than the pipe holds would block in
    // its write and never exit. The end comes once every process holding the write end has closed
    // it, the child's own children included.
    for (;;) {
        const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
        if (got > 0) {
            output.append(chunk, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeEnds[0]);
    const int status = Posix_WaitInSlot(slot, pid);
    if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
    return true;
}
