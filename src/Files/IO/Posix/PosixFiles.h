// The POSIX layer beneath file access: path texts, directory walks, folder creation and removal,
// environment and XDG folders, and starting programs (detached, waited for, or with their output
// read). Nothing above src/Files/IO calls the C
// library's file-system functions for game files directly.
//
// The POSIX door: files and program starts with argument vectors, detached, waited for or with
// their output read (PosixFiles); system facts, program priority and file search (PosixSystem);
// SIGINT and SIGTERM heard by a watcher thread that asks for a quit and forces the end only on a
// second request (PosixSignals); libraries loaded at run time (PosixLibrary: by absolute
// path, or a bare name through the system's search when the caller asks for it; nothing else opens
// libraries); the process itself, its crash signals and helper processes that end with it
// (PosixProcess); IPv4 TCP and UDP sockets (PosixSockets: non-blocking handles, poll for readiness,
// sends without SIGPIPE, the error texts keyed by errno).
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

enum class PosixPathKind { Missing, File, Directory, Device, Other };

// What lstat (nofollow) or stat (follow) says the path is.
PosixPathKind Posix_PathKind(const std::string& path, bool followLinks = true);
// What an open file is (Missing when the system cannot tell).
PosixPathKind Posix_OpenFileKind(std::FILE* file);
// The path itself (a link is not followed) carries its owner's write permission.
bool Posix_OwnerMayWrite(const std::string& path);
// The user may run the file (a folder passes too: callers check the kind).
bool Posix_MayExecute(const std::string& path);

// The names in a folder, "." and ".." left out, in the order the system lists them; empty when
// the folder cannot be read.
std::vector<std::string> Posix_ListFolder(const std::string& folder);
// Creates one folder (mode 0777 before the umask); false when it failed, or exists already.
bool Posix_MakeDirectory(const std::string& path);
// Removes a file or link (never a folder).
bool Posix_RemoveFile(const std::string& path);

// The process's current directory, without a trailing separator ("/" for the root); empty when
// it cannot be read.
std::string Posix_CurrentDirectory();

// Turns a name into an absolute path without touching the disk: '\\' and '/' both separate,
// a relative name is taken relative to base, empty and "." components go, ".." removes the
// component before it (never climbing above "/"). The result has no trailing separator.
std::string Posix_NormalisePath(const std::string& name, const std::string& base);

// When path equals folder or lies below it (on a component boundary), stores in rest what
// follows the folder, starting with its separator (empty for the folder itself).
// Both texts must be normalised.
bool Posix_PathBelow(const std::string& path, const std::string& folder, std::string* rest);

// Resolves the relative part rel (normalised, starting with '/', or empty) below root: each
// component that does not exist under its exact name is matched ignoring ASCII case against
// the folder's entries; from the first component that matches nothing the rest is kept as
// given. Returns root + the resolved rest.
std::string Posix_LookupCaseInsensitive(const std::string& root, const std::string& rel);

// True when path, after following every symbolic link of the part that exists, still lies in
// root (itself taken through its links). A link that cannot be followed counts as outside.
bool Posix_StaysInside(const std::string& path, const std::string& root);

// mkdir -p: creates every missing folder of path; true when it is a folder afterwards.
bool Posix_MakeDirectories(const std::string& path);

// Deletes a folder tree without following symbolic links (a link is removed, never walked).
// Stops at the first entry that cannot be removed and answers false.
bool Posix_RemoveTree(const std::string& path);

// A new private folder "<base>/<prefix><pid>-XXXXXX" (mode 0700) carrying this process's id;
// empty when it cannot be made.
std::string Posix_MakeTempDirectory(const std::string& base, const char* prefix);
// Removes the folders "<base>/<prefix><pid>-XXXXXX" of this user that Posix_MakeTempDirectory
// made for processes that no longer exist (a crashed run leaves its folder behind). A folder whose
// process is alive, or whose id cannot be told, is kept. Returns the number removed.
int32_t Posix_RemoveStaleTempDirectories(const std::string& base, const char* prefix);

std::optional<std::string> Posix_GetEnv(const char* name);

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; empty without a home.
std::string Posix_XdgDataHome();

// Splits a command line into words: blanks separate, double quotes group.
std::vector<std::string> Posix_SplitCommandLine(const std::string& commandLine);

// Starts argv[0] (searched on PATH) in folder (the current one when empty). With a waiter, it is
// called every 50 ms until the child ends. False when the program did not start.
bool Posix_StartProcess(const std::vector<std::string>& argv, const std::string& folder,
                        void (*waiter)());

// A child that another thread may end while a run waits for it.
struct PosixChildSlot {
    std::mutex lock;
    int32_t pid = 0;  // the running child's process id
    bool cancelled = false;  // set: no run starts in this slot any more
};
// Ends the slot's running child (SIGTERM) and keeps any later run of the slot from starting. Any
// thread.
void Posix_CancelChild(PosixChildSlot& slot);
// Lets runs start in a cancelled slot again.
void Posix_ReopenChildSlot(PosixChildSlot& slot);
// Whether the slot is cancelled: a run refused there was not a failure to start.
bool Posix_ChildCancelled(PosixChildSlot& slot);
// The door's runs of a child in a slot (null: none). spawn starts the child and gives its process
// id, 0 when it did not start; it is called under the slot's lock unless the slot is cancelled, so
// that a cancel either comes first, and nothing starts, or finds the child. The child's id, or 0.
int32_t Posix_StartInSlot(PosixChildSlot* slot, const std::function<int32_t()>& spawn);
// Waits for a child Posix_StartInSlot started: its wait status. The slot forgets the child before
// it is reaped, so that a cancel never reaches another process given its id.
int Posix_WaitInSlot(PosixChildSlot* slot, int32_t pid);

// Runs argv[0] (searched on PATH) with its standard output read into output and its standard
// error discarded, and waits for it. False when it did not start (or the slot was cancelled);
// exitCode is the child's exit status, -1 when it did not exit normally.
bool Posix_RunCapturingOutput(const std::vector<std::string>& argv, std::string& output, int& exitCode,
                              PosixChildSlot* slot);
