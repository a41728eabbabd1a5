// Stopping the process by signal. SIGINT and SIGTERM first ask the program to quit; a second one,
// or a first one that is not honoured in time, ends it. The handlers only write the signal's
// number into a pipe; a watcher thread reads it and calls the program's callbacks, so they run in
// an ordinary thread and may do what any code does.
#pragma once

struct PosixQuitSignalEvents {
    // The first signal: ask the program to quit (called on the watcher thread).
    void (*quit)() = nullptr;
    // The second signal, or the first one's deadline passed: must end the process.
    void (*forceEnd)(int signal) = nullptr;
};

// Installs the handlers of SIGINT and SIGTERM and starts the watcher; a quit not honoured within
// graceMs is forced. Once per process; false when the pipe or the thread cannot be made (the
// signals then keep their earlier handling).
bool Posix_WatchQuitSignals(const PosixQuitSignalEvents& events, int graceMs);

// The quit the first signal asked for has been honoured (the main loop ended): its deadline no
// longer runs. A later signal still ends the process at once, until Posix_QuitSignalsAnew.
void Posix_QuitSignalHonoured();
// Another program's run begins (a game started by the one before, or the one returned to): the
// next signal asks it to quit first, as the process's first signal did. A quit not yet honoured
// stays as it was.
void Posix_QuitSignalsAnew();
