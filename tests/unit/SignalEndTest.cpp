// The unit-test binary ends on SIGTERM, as CTest's time-out expects, even after the window's
// events have started (the windowing library would otherwise take the signal as a quit event).
// The binary runs itself on the one disabled test below, which starts the events and waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "SDL/Window.h"

extern char** environ;

namespace {

constexpr char kReady[] = "events up\n";

// Run only as the child of the test below (disabled tests are left out of the suite's runs).
TEST(SignalEnd, DISABLED_WaitsWithTheWindowEventsUp) {
    ASSERT_TRUE(Window_InitEvents());
    ASSERT_EQ(write(STDOUT_FILENO, kReady, sizeof kReady - 1), ssize_t(sizeof kReady - 1));
    for (int i = 0; i < 600; ++i) {
        Win32_ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

TEST(SignalEnd, SigtermEndsTheBinaryWithTheWindowEventsUp) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string filter = "--gtest_filter=SignalEnd.DISABLED_WaitsWithTheWindowEventsUp";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    ASSERT_EQ(spawned, 0);
    // The child says when its events are up; until then a signal would come too early to test.
    std::string seen;
    char buffer[256];
    for (ssize_t n; seen.find(kReady) == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0;)
        seen.append(buffer, size_t(n));
    close(out[0]);
    EXPECT_NE(seen.find(kReady), std::string::npos) << seen;
    kill(child, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 300 && ended == 0; ++i) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "still running 30 s after SIGTERM";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
}

}  // namespace
