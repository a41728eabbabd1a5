/*
 * Runs a helper process over two pipes and holds the transfer loops for both ends of them.
 * Posix_StartChild fills a PosixChild with the process id and the runner's two pipe ends, the
 * child read and write calls work on those ends, and Posix_StopChild closes them, reaps the
 * process and leaves the struct as if nothing had been started. Deadlines are absolute values on
 * the Posix_Milliseconds clock, so a caller adds its waiting time to that clock's current value.
 */
#include "Files/IO/Posix/PosixChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// The -1 makes a second call harmless; closing the same number twice could hit an unrelated file
// that has since been given it.
void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

bool Posix_WriteAll(int fd, const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string Posix_ExecutableFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::string();
    std::string folder(path, static_cast<size_t>(n));
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

bool Posix_StartChild(const std::string& path, const std::vector<std::string>& argv, PosixChild* child) {
    // A write into a pipe whose reader died must fail, not end the runner.
    struct sigaction old {};
    // Only the default action is replaced, so a handler installed elsewhere stays in force.
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    // Close-on-exec keeps the original pipe ends out of the child; the dup2 copies below lose the
    // flag and survive as its standard input and output.
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies by now. If the runner kept out[1] open, reading would never
    // report the end of a dead child's output.
    close(in[0]);
    close(out[1]);
    if (failed != 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    child->pid = pid;
    child->toChild = in[1];
    child->fromChild = out[0];
    return true;
}

bool Posix_ChildWrite(PosixChild& child, const void* bytes, size_t size) {
    return Posix_WriteAll(child.toChild, bytes, size);
}

bool Posix_ChildRead(PosixChild& child, void* bytes, size_t size, int64_t deadlineMs) {
    auto* p = static_cast<uint8_t*>(bytes);
    while (size > 0) {
        // Computed anew in each round, so a child sending byte by byte cannot stretch the
        // deadline: of 1000 ms, 300 already spent leave 700 for the next poll.
        const int64_t left = deadlineMs - Posix_Milliseconds();
        if (left <= 0) return false;
        pollfd fd{child.fromChild, POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = read(child.fromChild, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void Posix_StopChild(PosixChild& child) {
    Close(child.toChild);
    Close(child.fromChild);
    if (child.pid > 0) {
        // SIGKILL cannot be caught or ignored, so the wait below is not left to the child's
        // goodwill; the wait itself removes the zombie.
        kill(child.pid, SIGKILL);
        int status = 0;
        while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    child.pid = -1;
}

int64_t Posix_Milliseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // For example, 12 s and 345678901 ns give 12345.
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void Posix_LimitAddressSpace(uint64_t bytes) {
    rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_AS, &limit);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

bool Posix_ReadStandardInput(void* bytes, size_t size) {
    auto* p = static_cast<uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t n = read(STDIN_FILENO, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool Posix_WriteStandardOutput(const void* bytes, size_t size) { return Posix_WriteAll(STDOUT_FILENO, bytes, size); }

void Posix_WriteStandardError(const char* text) { Posix_WriteAll(STDERR_FILENO, text, std::strlen(text)); }
