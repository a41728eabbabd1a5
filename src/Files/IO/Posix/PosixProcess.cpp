/*
 * Process ids, a handler that ends the process on a crash signal, and the two sides of a helper
 * run. Posix_RunOwnProgram starts and reaps the child through the slot calls, so a cancel from
 * another thread can reach it. Posix_EndGroupWithParent is for the child's side and ties its group
 * to the parent's life.
 */
#include "Files/IO/Posix/PosixProcess.h"

#include "Files/IO/Posix/PosixFiles.h"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

const char* s_crashMessage = "";
int s_crashExitCode = 1;

// Only async-signal-safe calls: the process may be in any state.
void EndOnCrash(int) {
    ssize_t ignored = write(STDOUT_FILENO, s_crashMessage, std::strlen(s_crashMessage));
    (void)ignored;
    _exit(s_crashExitCode);
}

// The group's end: SIGTERM, sent by the kernel when the parent ends, takes the whole group along.
void EndGroup(int) { kill(0, SIGKILL); }

}  // namespace

int32_t Posix_ProcessId() { return getpid(); }

int32_t Posix_ParentProcessId() { return getppid(); }

bool Posix_OnFirstThread() { return syscall(SYS_gettid) == getpid(); }

void Posix_EndOnCrashSignals(const char* message, int exitCode) {
    s_crashMessage = message != nullptr ? message : "";
    s_crashExitCode = exitCode;
    // The handler reads both statics, so they are stored before it can run.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, EndOnCrash);
}

bool Posix_RunOwnProgram(const std::vector<std::string>& argv, int* exitCode, PosixChildSlot* slot) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = Posix_StartInSlot(slot, [&] {
        pid_t started = 0;
        // The path names the running executable whatever argv[0] says.
        return posix_spawn(&started, "/proc/self/exe", nullptr, nullptr, args.data(), environ) == 0 ? started : 0;
    });
    if (pid == 0) return false;
    const int status = Posix_WaitInSlot(slot, pid);
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

void Posix_EndGroupWithParent() {
    // EndGroup kills group 0, the caller's own: without a new group first, that would take the
    // parent's group along.
    setpgid(0, 0);
    signal(SIGTERM, EndGroup);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

void Posix_IgnoreInterrupt() { signal(SIGINT, SIG_IGN); }
