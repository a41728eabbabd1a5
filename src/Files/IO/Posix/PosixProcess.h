// The process itself: its ids, whether a thread is its first, ending it on a crash signal, and the
// runner's own program started again as a helper that must not outlive the game.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PosixChildSlot;  // PosixFiles.h

int32_t Posix_ProcessId();
int32_t Posix_ParentProcessId();
// The calling thread is the process's first (its thread id is the process id).
bool Posix_OnFirstThread();

// On SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: writes message (kept, not copied) to standard
// output and ends the process with exitCode at once, running nothing else.
void Posix_EndOnCrashSignals(const char* message, int exitCode);

// Runs this process's own executable with argv (argv[0] is only its name) and the same
// environment, and waits for it; in slot (may be null) another thread may end it. False when it did
// not start (or the slot was cancelled); exitCode is the child's exit status, -1 when it did not
// exit normally.
bool Posix_RunOwnProgram(const std::vector<std::string>& argv, int* exitCode, PosixChildSlot* slot);

// For such a helper: makes this process the leader of a new process group, and has the kernel end
// it, with the whole group, when the parent ends by any way (a signal included). A parent that
// ended before this call is never told: compare Posix_ParentProcessId afterwards.
void Posix_EndGroupWithParent();
// SIGINT (Ctrl+C in a terminal) is ignored from now on.
void Posix_IgnoreInterrupt();
