// For tests of the real dialog back end: an X server of the test's own (Xvfb), without which no
// dialog is shown at all, and the dialog processes the game under test starts.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"

namespace dialog_processes {

// Xvfb on a display of the test's own, stopped with the object. available() is false without it.
class Xvfb {
public:
    Xvfb() : m_name(":" + std::to_string(200 + getpid() % 500)) {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        m_server = fork();
        if (m_server == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1), dup2(null, 2);
            execl("/usr/bin/Xvfb", "Xvfb", m_name.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::filesystem::path socket = "/tmp/.X11-unix/X" + m_name.substr(1);
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Xvfb() {
        if (m_server <= 0) return;
        kill(m_server, SIGTERM);
        waitpid(m_server, nullptr, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool available() const { return m_server > 0; }
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
    pid_t m_server = -1;
};

// The parent of a process, 0 when it is gone or a zombie.
inline pid_t ParentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return 0;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    return state == 'Z' ? pid_t(0) : parent;
}

// The process ids whose command line holds text and whose parent's parent is this test.
inline std::vector<pid_t> GrandchildrenRunning(const std::string& text) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = pid_t(std::stol(name));
        std::string cmdline = Harness_ReadFile(entry.path() / "cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(text) == std::string::npos) continue;
        const pid_t parent = ParentOf(pid);
        if (parent != 0 && ParentOf(parent) == getpid()) found.push_back(pid);
    }
    return found;
}

inline bool Running(pid_t pid) { return ParentOf(pid) != 0; }

// Waits up to about two seconds for the process to be gone.
inline bool GoneSoon(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        if (!Running(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits, on a thread of its own, for the game under test to show a dialog in a process of its own
// (a grandchild of this test whose command line holds marker), then sends the game each signal of
// the list at once, back to back. box() is that process, 0 when none was seen by the end of wait().
class SignalOnDialog {
public:
    SignalOnDialog(std::string marker, std::vector<int> signals)
        : m_thread([this, marker = std::move(marker), signals = std::move(signals)] {
              while (!m_stop) {
                  const std::vector<pid_t> found = GrandchildrenRunning(marker);
                  if (!found.empty()) {
                      const pid_t game = ParentOf(found[0]);
                      for (int signal : signals) kill(game, signal);
                      m_box = found[0];
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~SignalOnDialog() { wait(); }
    SignalOnDialog(const SignalOnDialog&) = delete;
    SignalOnDialog& operator=(const SignalOnDialog&) = delete;

    // Stops watching (call when the game has ended).
    void wait() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    pid_t box() const { return m_box; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<pid_t> m_box{0};
    std::thread m_thread;
};

}  // namespace dialog_processes
