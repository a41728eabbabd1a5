// The unit tests run the runner's code without its entry point: the layers below the runner get
// the runner's consoles, error paths and message pump before any test starts.
#include <gtest/gtest.h>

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

[[maybe_unused]] const bool kHooksInstalled = (Runner_InstallHooks(), true);
[[maybe_unused]] const bool kRestorerInstalled =
    (::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateRestorer), true);

}  // namespace
