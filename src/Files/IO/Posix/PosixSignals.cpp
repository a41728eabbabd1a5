#include "Files/IO/Posix/PosixSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

void Watch(PosixQuitSignalEvents events, int graceMs) {
    using Clock = std::chrono::steady_clock;
    bool asked = false;
    bool armed = false;
    int lastSignal = 0;
    Clock::time_point deadline;
    for (;;) {
        int timeout = -1;
        if (armed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd fd{s_pipe[0], POLLIN, 0};
        const int ready = poll(&fd, 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (ready == 0) {
            if (armed && Clock::now() >= deadline) events.forceEnd(lastSignal);
            continue;
        }
        unsigned char byte;
        if (read(s_pipe[0], &byte, 1) != 1) continue;
        if (byte == kHonoured) {
            armed = false;
            continue;
        }
        if (byte == kAnew) {
            // A quit still waiting to be honoured keeps its deadline, and a signal then ends it.
            if (!armed) asked = false;
            continue;
        }
        lastSignal = byte;
        if (asked) events.forceEnd(lastSignal);
        asked = true;
        armed = true;
        deadline = Clock::now() + std::chrono::milliseconds(graceMs);
        events.quit();
    }
}

}  // namespace

bool Posix_WatchQuitSignals(const PosixQuitSignalEvents& events, int graceMs) {
    if (s_pipe[0] >= 0 || events.quit == nullptr || events.forceEnd == nullptr) return false;
    if (pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    // The reading end blocks in poll only; the writing end must never block a handler.
    fcntl(s_pipe[0], F_SETFL, 0);
    try {
        std::thread(Watch, events, graceMs).detach();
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
