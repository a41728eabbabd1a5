#include "Files/IO/Posix/PosixSignals.h"

#include "Files/IO/Posix/PosixChild.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace {

int s_pipe[2] = {-1, -1};

// The bytes Posix_QuitSignalHonoured and Posix_QuitSignalsAnew write: no signal has either number.
constexpr unsigned char kHonoured = 0;
constexpr unsigned char kAnew = 0xFF;

void WriteByte(unsigned char byte) {
    const int saved = errno;  // the interrupted code may be about to read errno
    ssize_t ignored = write(s_pipe[1], &byte, 1);
    (void)ignored;  // a full pipe already holds enough to act on
    errno = saved;
}

void OnSignal(int signal) { WriteByte(static_cast<unsigned char>(signal)); }

// Reads one byte at a time: a signal's number, or the main thread's kHonoured and kAnew, in the
// order they happened. A request's callback runs before the next byte is read.
void Watch(PosixQuitSignalEvents events, int sameRequestMs) {
    PosixQuitRule rule(sameRequestMs);
    for (;;) {
        unsigned char byte;
        const ssize_t got = read(s_pipe[0], &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) return;
        if (byte == kHonoured) {
            rule.Honoured();
        } else if (byte == kAnew) {
            rule.Anew();
        } else {
            switch (rule.OnSignal(Posix_Milliseconds())) {
                case PosixQuitAction::SameRequest: break;
                case PosixQuitAction::Quit: events.quit(byte); break;
                case PosixQuitAction::ForceEnd: events.forceEnd(byte); break;
            }
        }
    }
}

}  // namespace

PosixQuitAction PosixQuitRule::OnSignal(int64_t nowMs) {
    // Checked first, across runs too: a request's second delivery must not ask the game run next.
    if (m_taken && nowMs - m_takenAt < m_sameRequestMs) return PosixQuitAction::SameRequest;
    if (m_asked) return PosixQuitAction::ForceEnd;
    m_asked = m_pending = m_taken = true;
    m_takenAt = nowMs;
    return PosixQuitAction::Quit;
}

bool Posix_WatchQuitSignals(const PosixQuitSignalEvents& events, int sameRequestMs) {
    if (s_pipe[0] >= 0 || events.quit == nullptr || events.forceEnd == nullptr) return false;
    if (pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    // The reading end blocks the watcher; the writing end must never block a handler.
    fcntl(s_pipe[0], F_SETFL, 0);
    try {
        std::thread(Watch, events, sameRequestMs).detach();
    } catch (...) {
        close(s_pipe[0]);
        close(s_pipe[1]);
        s_pipe[0] = s_pipe[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the interrupted thread's calls go on as if nothing came
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return true;
}

void Posix_QuitSignalHonoured() {
    if (s_pipe[1] >= 0) WriteByte(kHonoured);
}

void Posix_QuitSignalsAnew() {
    if (s_pipe[1] >= 0) WriteByte(kAnew);
}
