// The room and game built-ins: room-change requests and their fatal errors, the room order's
// neighbours, the transition answers and sleep, called through the built-in function table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Room/RoomRequests.h"
#include "Files/Room/Room.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/RunState.h"
#include "Files/Runner/Timing.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// Holds its own copy of the text, so a report can be checked after the call that raised it has
// returned.
struct Report {
    std::string text;
    bool fatal;
};
// Lives outside the fixture because the catcher is a plain function and gets no pointer to the
// running test.
std::vector<Report> s_reports;
void CatchReport(const char* text, bool fatal) { s_reports.push_back({text, fatal}); }

// Rooms 0..3, of which only 2, 0 and 3 are in the order, in that order.
class FunctionRoomTest : public ::testing::Test {
protected:
    // Room 1 is in the table but not in the order, and the order differs from the index order. A
    // neighbour found by index instead of by order therefore gives a wrong answer.
    void SetUp() override {
        Code_Function_Free();
        InitGameFunctions();
        Room_InitTable();
        for (int i = 0; i < 4; ++i) Room_Add();
        Room_LoadOrder({2, 0, 3});
        // Saved whole because tests overwrite the transition kind; Run_NewRoom is simply set back
        // to kRoomNone at both ends.
        m_savedScalars = g_RunScalars;
        Run_NewRoom = kRoomNone;
        s_reports.clear();
        // Installing a catcher hands back the previous one, which TearDown needs to restore.
        m_savedCatcher = Error_SetCatcher(CatchReport);
    }
    void TearDown() override {
        Error_SetCatcher(m_savedCatcher);
        Room_FreeAll();
        Code_Function_Free();
        g_RunScalars = m_savedScalars;
        Run_NewRoom = kRoomNone;
    }

    // The number the built-in gives for integer arguments; the result starts as 0, as the
    // interpreter leaves it.
    static double Call(const char* name, std::vector<double> numbers = {}) { return Builtin_Number(name, numbers); }

private:
    RunScalars m_savedScalars;
    ErrorCatcher m_savedCatcher = nullptr;
};

TEST_F(FunctionRoomTest, RegistersTheRoomFamilyInOrder) {
    const struct {
        const char* name;
        int32_t argc;
    } registered[] = {{"room_goto", 1},         {"room_goto_next", 0},   {"room_goto_previous", 0},
                      {"room_restart", 0},      {"room_next", 1},        {"room_previous", 1},
                      {"game_end", 0},          {"game_restart", 0},     {"game_save", 1},
                      {"game_load", 1},         {"game_save_buffer", 1}, {"game_load_buffer", 1},
                      {"transition_define", 2}, {"transition_exists", 1}, {"sleep", 1}};
    // Starts below the first valid index, so a family registered at index 0 passes. The check asks
    // only for rising indices, not adjacent ones.
    int32_t previous = -1;
    for (const auto& r : registered) {
        int32_t index = -1;
        ASSERT_TRUE(Code_FindFunction(r.name, index)) << r.name;
        EXPECT_EQ(Code_GetFunction(index)->argc, r.argc) << r.name;
        EXPECT_GT(index, previous) << r.name << " is registered out of order";
        previous = index;
    }
}

// With the order 2, 0, 3, the room after 0 is 3 and the room before 3 is 0. Stepping off either
// end has its own message, while room 1, outside the order, has no neighbour and is reported as
// room -1. Each failure leaves kRoomStop as the request and exactly one fatal report.
TEST_F(FunctionRoomTest, RequestsFollowTheOrderAndStopOnRoomsThatDoNotExist) {
    const struct Case {
        const char* what;
        int32_t current;
        const char* call;
        std::vector<double> args;
        int32_t request;
        const char* fatal;  // the report, "" for none
    } cases[] = {
        {"goto", 0, "room_goto", {3}, 3, ""},
        {"goto missing", 0, "room_goto", {7}, kRoomStop, "Unexisting room number: 7"},
        {"goto negative", 0, "room_goto", {-3}, kRoomStop, "Unexisting room number: -3"},
        {"next by order, not by index", 0, "room_goto_next", {}, 3, ""},
        {"next in the last", 3, "room_goto_next", {}, kRoomStop, "Moving to next room after the last room."},
        {"next of a room outside the order", 1, "room_goto_next", {}, kRoomStop, "Unexisting room number: -1"},
        {"previous", 3, "room_goto_previous", {}, 0, ""},
        {"previous in the first", 2, "room_goto_previous", {}, kRoomStop,
         "Moving to previous room before the first room."},
        {"restart", 0, "room_restart", {}, 0, ""},
        {"restart without a room", -1, "room_restart", {}, kRoomStop, "Unexisting room number: -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run_CurrentRoomIndex = c.current;
        // Cleared for each case, so a request left by the case before cannot make this one pass.
        Run_NewRoom = kRoomNone;
        // A non-zero kind makes the reset visible: a request that names a room must bring it back
        // to 0.
        g_RunScalars.transitionKind = 5;
        s_reports.clear();
        Call(c.call, c.args);
        EXPECT_EQ(Run_NewRoom, c.request);
        if (*c.fatal == '\0') {
            EXPECT_TRUE(s_reports.empty());
        } else {
            ASSERT_EQ(s_reports.size(), 1u);
            EXPECT_EQ(s_reports[0].text, c.fatal);
            EXPECT_TRUE(s_reports[0].fatal);
        }
        if (c.request >= 0) {
            EXPECT_EQ(g_RunScalars.transitionKind, 0);
        }
    }
}

// There is a single pending request and each call overwrites it: end game, then room 2, then
// restart, then end game again.
TEST_F(FunctionRoomTest, GameRequestsKeepTheTransitionAndTheLastRequestWins) {
    g_RunScalars.transitionKind = 5;
    Call("game_end");
    EXPECT_EQ(Run_NewRoom, kRoomEndGame);
    Call("room_goto", {2});
    EXPECT_EQ(Run_NewRoom, 2);
    Call("game_restart");
    EXPECT_EQ(Run_NewRoom, kRoomRestartGame);
    // The direct C++ call leaves the same request as the game_end built-in.
    Game_End();
    EXPECT_EQ(Run_NewRoom, kRoomEndGame);
    EXPECT_TRUE(s_reports.empty());
}

// The room is passed as an argument, unlike room_goto_next, which starts from the current room. In
// the order 2, 0, 3 the ends are 2 and 3; room 9 does not exist and room 1 is not in the order, so
// both answer -1.
TEST_F(FunctionRoomTest, NeighboursAreMinusOneAtTheEndsAndForMissingRooms) {
    const struct {
        const char* call;
        int32_t room;
        double expected;
    } cases[] = {
        {"room_next", 2, 0},      {"room_next", 0, 3},      {"room_next", 3, -1},     {"room_next", 9, -1},
        {"room_next", -1, -1},    {"room_next", 1, -1},     {"room_previous", 3, 0},  {"room_previous", 0, 2},
        {"room_previous", 2, -1}, {"room_previous", 9, -1}, {"room_previous", 1, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.call, {double(c.room)}), c.expected) << c.call << "(" << c.room << ")";
    EXPECT_EQ(Call("transition_exists", {4}), -1);
    EXPECT_EQ(Call("transition_define", {4, 1}), -1);
    EXPECT_EQ(Run_NewRoom, kRoomNone) << "queries request nothing";
}

// Simulated time: the coarse sleep jumps ahead exactly, each spin costs 1 us.
struct FakeClock {
    // Keeps running from case to case, so each case measures the difference from its own start.
    static inline int64_t now = 0;
    static int64_t Now() { return now; }
    static void Sleep(int64_t micros) { now += micros; }
    // The spin must move the clock itself: nothing else advances it after the coarse sleep, and
    // the wait would never end.
    static void Pump() { now += 1; }
};

// 20 ms gives 20000 us, negative times give no wait, and 5000 ms is cut to 3 seconds. 2147484 ms
// is 2147484000 us, just above the 32-bit limit of 2147483647, so a product held in 32 bits would
// wrap before the cut.
TEST_F(FunctionRoomTest, SleepBlocksForItsMillisecondsUpToThreeSeconds) {
    const RunnerCommandLine savedCommandLine = g_CommandLine;
    g_CommandLine.sleepMargin = 10;
    Timer_SetClock({FakeClock::Now, FakeClock::Sleep, FakeClock::Pump});
    Timer_Init();
    const struct {
        double milliseconds;
        int64_t slept;
    } cases[] = {{20, 20'000}, {0, 0}, {-5, 0}, {5000, 3'000'000}, {2'147'484, 3'000'000}};
    for (const auto& c : cases) {
        const int64_t start = Timer_Now();
        Call("sleep", {c.milliseconds});
        EXPECT_EQ(Timer_Now() - start, c.slept) << c.milliseconds << " ms";
    }
    // The system clock goes back before the test ends, since later tests share the timer and would
    // otherwise run on simulated time.
    Timer_SetClock(Timer_SystemClock());
    Timer_Init();
    g_CommandLine = savedCommandLine;
}

}  // namespace
