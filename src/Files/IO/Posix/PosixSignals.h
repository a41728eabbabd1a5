// Stopping the process by signal. SIGINT and SIGTERM ask the program to quit; only a second request
// ends it by force. The handlers only write the signal's number into a pipe; a watcher thread reads
// it and calls the program's callbacks, so they run in an ordinary thread and may do what any code
// does.
//
// One request, however it is delivered: a supervisor that signals the process and then its process
// group (GNU timeout, a shell's job control, a service manager) delivers it twice within a
// millisecond, and a person's double press lands close together too. Every signal within the same-
// request window of the one that asked is that request again and changes nothing. However long the
// program then takes to end (a long event, a game's own end), the request never turns into a forced
// end by itself: only a signal that comes later than the window, after the program was told and said
// so, is a second request and ends the process at once.
#pragma once
#include <cstdint>

struct PosixQuitSignalEvents {
    // A request: ask the program to quit (called on the watcher thread with the signal's number).
    void (*quit)(int signal) = nullptr;
    // A second request: must end the process.
    void (*forceEnd)(int signal) = nullptr;
};

// What one signal means, by the rule above; the watcher's state, kept apart so that the rule can be
// read and tried without signals.
enum class PosixQuitAction {
    SameRequest,  // the request already taken, delivered again: nothing to do
    Quit,
    ForceEnd,
};
class PosixQuitRule {
public:
    explicit PosixQuitRule(int64_t sameRequestMs) : m_sameRequestMs(sameRequestMs) {}
    // A signal at nowMs (a monotonic clock).
    PosixQuitAction OnSignal(int64_t nowMs);
    // The program quit as asked (its main loop ended): nothing of the request is left to honour.
    void Honoured() { m_pending = false; }
    // Another program's run begins: unless a request is still waiting to be honoured, the next one
    // asks this run to quit first.
    void Anew() {
        if (!m_pending) m_asked = false;
    }

private:
    int64_t m_sameRequestMs;
    bool m_asked = false;    // a request was taken in this run
    bool m_pending = false;  // and not honoured yet
    bool m_taken = false;    // m_takenAt holds the last request taken (in any run)
    int64_t m_takenAt = 0;
};

// Installs the handlers of SIGINT and SIGTERM and starts the watcher; signals within sameRequestMs
// of a request taken are that request again. Once per process; false when the pipe or the thread
// cannot be made (the signals then keep their earlier handling).
bool Posix_WatchQuitSignals(const PosixQuitSignalEvents& events, int sameRequestMs);

// The quit a request asked for has been honoured (the main loop ended). A later request still ends
// the process at once, until Posix_QuitSignalsAnew.
void Posix_QuitSignalHonoured();
// Another program's run begins (a game started by the one before, or the one returned to): the
// next request asks it to quit first, as the process's first request did. A quit not yet honoured
// stays as it was.
void Posix_QuitSignalsAnew();
