// Helper programs that talk to the runner through two pipes (their standard input and output):
// started beside the runner's executable, read from with a deadline, ended at any time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PosixChild {
    int pid = -1;
    int toChild = -1;    // the child's standard input
    int fromChild = -1;  // its standard output
};

// Writes all bytes to a file descriptor, retrying after signals and short writes; false on an
// error.
bool Posix_WriteAll(int fd, const void* bytes, size_t size);

// The folder of the running executable, with a trailing '/'; empty when unknown.
std::string Posix_ExecutableFolder();
// Starts path with argv (argv[0] its name) and the same environment; standard error stays the
// runner's. False when it could not start.
bool Posix_StartChild(const std::string& path, const std::vector<std::string>& argv, PosixChild* child);
// Writes all bytes; false when the child is gone (no SIGPIPE is raised).
bool Posix_ChildWrite(PosixChild& child, const void* bytes, size_t size);
// Reads exactly size bytes, waiting until the deadline (Posix_Milliseconds clock); false on the end
// of the child's output or at the deadline.
bool Posix_ChildRead(PosixChild& child, void* bytes, size_t size, int64_t deadlineMs);
// Kills the child, waits for it and closes the pipes; nothing for a child never started.
void Posix_StopChild(PosixChild& child);
// A monotonic clock in milliseconds, for deadlines.
int64_t Posix_Milliseconds();

// For a helper program: a limit on its address space (a runaway allocation fails instead of
// taking the machine), and its end with the parent's.
void Posix_LimitAddressSpace(uint64_t bytes);
// Standard input and output as blocking byte streams: read exactly size bytes (false at the end)
// and write all of them.
bool Posix_ReadStandardInput(void* bytes, size_t size);
bool Posix_WriteStandardOutput(const void* bytes, size_t size);
// Writes text to standard error directly, without the C library's stream and its lock: safe from
// any thread, whatever another one holds.
void Posix_WriteStandardError(const char* text);
