// The unit tests run the runner's code without its entry point: the layers below the runner get
// the runner's consoles, error paths and message pump before any test starts.
#include <gtest/gtest.h>
#include <signal.h>

#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Startup.h"
#include "Files/Steam/Steam.h"
#include "Files/Variable/ObjectBase.h"

namespace {

// What a running game keeps for the whole process, put back after every test: a test that sets an
// option (-headless, -noaudio) or starts a game whose Steam start fails leaves nothing to the next.
// The recycled-object pool is emptied as the end of a run empties it: objects a test freed with
// slot arrays would otherwise come back as the next test's global object or instances.
class ProcessStateRestorer : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { m_commandLine = g_CommandLine; }
    void OnTestEnd(const ::testing::TestInfo&) override {
        g_CommandLine = m_commandLine;
        Steam_ForgetFailedStart();
        ZVObjectBase::FreePool();
    }
    RunnerCommandLine m_commandLine;
};

// A run that CTest's time-out (or a user) ends with SIGTERM or SIGINT must end. The windowing
// library, once its events start, turns both into a quit event unless the program handles them
// itself, and no test reads that event: so the tests handle them first, ending the process as the
// default action does. A signal the run was started ignoring stays ignored.
void EndAsTheSignalWould(int signal) { raise(signal); }  // the handler was reset on entry
bool HandleEndingSignals() {
    for (const int signal : {SIGTERM, SIGINT}) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        if (action.sa_handler == SIG_IGN) continue;
        action.sa_handler = EndAsTheSignalWould;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal, &action, nullptr);
    }
    return true;
}

[[maybe_unused]] const bool kSignalsEnd = HandleEndingSignals();
[[maybe_unused]] const bool kHooksInstalled = (Runner_InstallHooks(), true);
[[maybe_unused]] const bool kRestorerInstalled =
    (::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateRestorer), true);

}  // namespace
