// Frame pacing on a simulated clock: sleeps and spins advance simulated time only.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Files/Context/FrameTimer.h"
#include "Files/Room/Room.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/RunState.h"
#include "Files/Runner/Timing.h"

namespace {

// Simulated time: the coarse sleep jumps ahead exactly, each pump of the spin costs 1 us.
struct FakeClock {
    static inline int64_t now = 0;
    static inline std::vector<int64_t> sleeps;
    static int64_t Now() { return now; }
    static void Sleep(int64_t micros) {
        sleeps.push_back(micros);
        now += micros;
    }
    static void Pump() { now += 1; }
};

class TimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_header = g_GameHeader;
        m_commandLine = g_CommandLine;
        g_GameHeader.isVersion2 = false;
        g_CommandLine.sleepMargin = 10;
        FakeClock::now = 5'000'000;  // any start: the clock counts from Timer_Init
        FakeClock::sleeps.clear();
        Timer_SetClock({FakeClock::Now, FakeClock::Sleep, FakeClock::Pump});
        Timer_Init();
        Run_Running = true;
        Run_Paused = false;
        Run_NewRoom = kRoomNone;
    }
    void TearDown() override {
        Run_FrameStepHook = nullptr;
        Run_CurrentRoom = nullptr;
        Run_Running = false;
        Timer_SetClock(Timer_SystemClock());
        Timer_Init();
        g_GameFrameTimer.SetFPS(0.0);
        g_GameHeader = m_header;
        g_CommandLine = m_commandLine;
    }

private:
    GameHeader m_header;
    RunnerCommandLine m_commandLine;
};

// Every step takes 5 ms of simulated time and records when it ran.
std::vector<int64_t> g_stepTimes;
void FiveMillisecondStep() {
    g_stepTimes.push_back(Timer_Now());
    FakeClock::now += 5000;
}

TEST_F(TimingTest, RoomSpeedThirtyRunsThirtyStepsASecondAndCountsThem) {
    CRoom room;
    room.speed = 30;
    Run_CurrentRoom = &room;
    g_stepTimes.clear();
    Run_FrameStepHook = FiveMillisecondStep;

    while (Timer_Now() < 2'100'000) EXPECT_EQ(Run_MainLoop(), 30);

    int inFirstSecond = 0;
    for (int64_t t : g_stepTimes) inFirstSecond += t < 1'000'000;
    EXPECT_EQ(inFirstSecond, 30);
    EXPECT_EQ(Run_Fps, 30);
    // A 5 ms step leaves 28333 us to wait: 18 ms asleep, the 10 ms margin spun.
    ASSERT_GE(FakeClock::sleeps.size(), 2u);
    EXPECT_EQ(FakeClock::sleeps[1], 18000);
}

TEST_F(TimingTest, LateFramesStartAtOnceAndRoomSpeedZeroReadsAsOne) {
    CRoom room;
    room.speed = 30;
    Run_CurrentRoom = &room;
    Run_FrameStepHook = [] { FakeClock::now += 50'000; };  // longer than the period
    Run_MainLoop();
    const int64_t before = Timer_Now();
    Run_MainLoop();
    EXPECT_EQ(Timer_Now() - before, 50'000) << "no wait after a late frame";

    room.speed = 0;
    EXPECT_EQ(Run_MainLoop(), 1);
    EXPECT_EQ(room.speed, 1);
}

TEST_F(TimingTest, SleepIsCappedAndIgnoresNonPositiveDurations) {
    const struct {
        int64_t asked;
        int64_t slept;
    } cases[] = {{5'000'000, 3'000'000}, {-20, 0}, {0, 0}, {9'000, 9'000}, {28'333, 28'333}};
    for (const auto& c : cases) {
        const int64_t start = Timer_Now();
        Timer_Sleep(c.asked);
        EXPECT_EQ(Timer_Now() - start, c.slept) << c.asked;
    }
}

TEST_F(TimingTest, NewFormatGameWithoutSpeedIsNotPaced) {
    g_GameHeader.isVersion2 = true;
    g_GameFrameTimer.SetFPS(0.0);
    const int64_t start = Timer_Now();
    Run_MainLoop();
    EXPECT_LT(Timer_Now() - start, 10);
    EXPECT_TRUE(FakeClock::sleeps.empty());
}

// A speed beyond the int range truncates to the smallest int, as every number does: the frame
// waits the longest period instead of converting out of range.
TEST_F(TimingTest, NewFormatSpeedsBeyondTheIntRangePaceTheSlowest) {
    g_GameHeader.isVersion2 = true;
    for (double fps : {1e10, 2147483648.0, std::numeric_limits<double>::infinity()}) {
        g_GameFrameTimer.SetFPS(fps);
        Run_MainLoop();  // the first frame after a change of speed
        const int64_t start = Timer_Now();
        EXPECT_EQ(Run_MainLoop(), INT32_MIN) << fps;
        EXPECT_EQ(Timer_Now() - start, 1'000'000) << fps;
    }
}

TEST_F(TimingTest, EndAndStopRequestsEndTheRun) {
    for (int32_t request : {kRoomEndGame, kRoomStop}) {
        Run_Running = true;
        Run_NewRoom = request;
        EXPECT_EQ(Run_MainLoop(), 60);
        EXPECT_FALSE(Run_Running) << request;
    }
}

}  // namespace
