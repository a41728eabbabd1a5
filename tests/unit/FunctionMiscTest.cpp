/*
 * Drives the miscellaneous script built-ins through the registered function table, then checks the
 * frame timer on its own and inside the main loop. Registering the family fills a table that is
 * read back by index, so order and argument counts can be compared with written-out lists. The
 * speed and overlay tests call a built-in by name and look at the global it changes, the game
 * frame timer or the command line flags. Those globals are shared by the whole test program, so
 * the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Context/FrameTimer.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Timing.h"
#include "MiscBuiltinFixture.h"
#include "ScriptErrorCatcher.h"

namespace {

// Keeps copies of the two globals that tests overwrite. The frame timer has no saved copy; it is
// set to rate 0 at both ends instead.
class MiscTest : public MiscBuiltinTest {
protected:
    void SetUp() override {
        MiscBuiltinTest::SetUp();
        m_header = g_GameHeader;
        m_commandLine = g_CommandLine;
        // Rate 0 means no target. A fresh FrameTimer starts at 30, so without this the first speed
        // query would not read 0.
        g_GameFrameTimer.SetFPS(0.0);
    }
    void TearDown() override {
        g_GameFrameTimer.SetFPS(0.0);
        // The globals go back before the base fixture tears down, the reverse of the order in
        // SetUp.
        g_GameHeader = m_header;
        g_CommandLine = m_commandLine;
        MiscBuiltinTest::TearDown();
    }

private:
    GameHeader m_header;
    RunnerCommandLine m_commandLine;
};

// The defaulted comparison covers both name and argument count, which lets whole vectors be
// compared in one check.
struct Registered {
    std::string name;
    int32_t argc;
    bool operator==(const Registered&) const = default;
};

// Walks the table by index, so the result keeps registration order. An entry that
// Code_GetFunctionEntry refuses is left out, and a later size check would then notice the gap.
std::vector<Registered> RegisteredFunctions() {
    std::vector<Registered> all;
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = 0;
        if (Code_GetFunctionEntry(i, name, handler, argc)) all.push_back({name, argc});
    }
    return all;
}

// The family in its order: the event built-ins, the 21 external library calls while the
// external-library switch is clear, the rest of the family before the dates, the 49 dates and the
// game speed.
TEST_F(MiscTest, TheFamilyRegistersInItsOrder) {
    const std::vector<Registered> events = {
        {"event_inherited", 0}, {"event_perform", 2}, {"event_user", 1}, {"event_perform_object", 3},
    };
    const std::vector<Registered> externals = {
        {"external_define", -1}, {"external_call", -1}, {"external_free", 1},   {"external_define0", 3},
        {"external_call0", 1},   {"external_define1", 4}, {"external_call1", 2}, {"external_define2", 5},
        {"external_call2", 3},   {"external_define3", 6}, {"external_call3", 4}, {"external_define4", 7},
        {"external_call4", 5},   {"external_define5", 3}, {"external_call5", 6}, {"external_define6", 3},
        {"external_call6", 7},   {"external_define7", 3}, {"external_call7", 8}, {"external_define8", 3},
        {"external_call8", 9},
    };
    const std::vector<Registered> rest = {
        {"window_handle", 0}, {"window_device", 0}, {"show_debug_message", 1},     {"show_debug_overlay", 1},
        {"debug_event", 1},          {"debug_get_callstack", 0},    {"set_program_priority", 1}, {"set_application_title", 1},
        {"alarm_set", 2},            {"alarm_get", 1},              {"variable_global_exists", 1},
        {"variable_global_get", 1},  {"variable_global_set", 2},    {"variable_instance_exists", 2},
        {"variable_instance_get", 2}, {"variable_instance_set", 3}, {"variable_instance_get_names", 1}, {"clipboard_has_text", 0}, {"clipboard_set_text", 1}, {"clipboard_get_text", 0},
    };
    // The dates are not listed in full: the first, fourth and last are compared exactly, and the
    // others only by their "date_" prefix.
    const size_t kDates = 49;
    for (const bool switchSet : {false, true}) {
        SCOPED_TRACE(switchSet ? "external-library switch set" : "external-library switch clear");
        // Empties the table on each pass, so that the counts cover one registration and not the
        // previous one as well.
        Code_Function_Free();
        g_GameHeader.steam = switchSet;
        InitMiscFunctions();
        std::vector<Registered> before = events;
        if (!switchSet) before.insert(before.end(), externals.begin(), externals.end());
        before.insert(before.end(), rest.begin(), rest.end());

        const std::vector<Registered> all = RegisteredFunctions();
        // 4 events, 20 others, 49 dates and 2 speed functions make 75; the 21 externals bring it
        // to 96. These are ASSERTs because the indexing below would run past the end of a shorter
        // table.
        ASSERT_EQ(all.size(), switchSet ? 75u : 96u);
        ASSERT_EQ(all.size(), before.size() + kDates + 2);
        EXPECT_EQ(std::vector<Registered>(all.begin(), all.begin() + before.size()), before);
        EXPECT_EQ(all[before.size()], (Registered{"date_current_datetime", 0}));
        EXPECT_EQ(all[before.size() + 3], (Registered{"date_create_datetime", 6}));
        EXPECT_EQ(all[before.size() + kDates - 1], (Registered{"date_get_timezone", 0}));
        for (size_t i = before.size(); i < before.size() + kDates; ++i) EXPECT_EQ(all[i].name.rfind("date_", 0), 0u);
        EXPECT_EQ(all[all.size() - 2], (Registered{"game_set_speed", 2}));
        EXPECT_EQ(all.back(), (Registered{"game_get_speed", 2}));
    }
}

// The interpreter does not hold calls to the registered count: a call with no arguments must
// read none. Only external_define, which takes any count, says so.
TEST_F(MiscTest, NoBuiltinReadsArgumentsItWasNotGiven) {
    ScriptErrorCatcher catcher;
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        BuiltinFunction* entry = Code_GetFunction(i);
        OwnedValue result(0.0);
        // The argument pointer is null as well as the count being 0, so a handler that reads an
        // argument unasked dereferences null and brings the test down.
        entry->handler(result.get(), nullptr, nullptr, 0, nullptr);
    }
    EXPECT_EQ(ScriptErrorCatcher::Only(), "Wrong number of arguments to external_define()");
}

// Type 0 counts frames per second and type 1 microseconds per frame, each being 1000000 divided by
// the other. 30 fps reads back as 33333.33 us, and 16666 us gives 60.0024 fps.
TEST_F(MiscTest, GameSpeedInFramesPerSecondOrMicrosecondsPerFrame) {
    EXPECT_EQ(Number("game_get_speed", {0}), 0.0);  // no target yet

    Number("game_set_speed", {30, 0});
    EXPECT_EQ(Number("game_get_speed", {0}), 30.0);
    EXPECT_NEAR(Number("game_get_speed", {1}), 33333.33, 0.01);

    Number("game_set_speed", {16666, 1});
    EXPECT_NEAR(g_GameFrameTimer.TargetFPS(), 60.0024, 0.0001);

    Number("game_set_speed", {45, 2});  // an unknown type changes nothing
    EXPECT_NEAR(Number("game_get_speed", {0}), 60.0024, 0.0001);

    {
        ScriptErrorCatcher catcher;
        Number("game_set_speed", {-1, 0});
        EXPECT_EQ(ScriptErrorCatcher::Only(), "game_set_speed() - game time can't run backwards");
    }
    // The refused negative speed left the earlier target in place.
    EXPECT_NEAR(Number("game_get_speed", {0}), 60.0024, 0.0001);

    // Zero microseconds turns the target off instead of dividing by zero, and with no target both
    // units read 0.
    Number("game_set_speed", {0, 1});
    EXPECT_EQ(Number("game_get_speed", {0}), 0.0);
    EXPECT_EQ(Number("game_get_speed", {1}), 0.0);
}

// The built-in owns only bit 0x02: 0x10 becomes 0x12 when switched on and 0x10 again when switched
// off.
TEST_F(MiscTest, OverlaySwitchKeepsTheOtherFlags) {
    g_CommandLine.debugOverlayFlags = 0x10;
    Number("show_debug_overlay", {1});
    EXPECT_EQ(g_CommandLine.debugOverlayFlags, 0x12);
    Number("show_debug_overlay", {0});
    EXPECT_EQ(g_CommandLine.debugOverlayFlags, 0x10);
}

TEST(FrameTimerTest, WithATargetEachTickIsExactlyOnePeriod) {
    FrameTimer timer;
    EXPECT_EQ(timer.GetFPS(), 30.0);
    timer.SetFPS(60.0);
    for (int i = 0; i < 3; ++i) timer.Tick();
    // 1000000 / 60 is 16666.67, cut to 16666 whole microseconds. GetFPS still answers the 60 that
    // was asked for, not the 60.0024 this period would give.
    EXPECT_EQ(timer.LastPeriod(), 16666);
    EXPECT_EQ(timer.Total(), 3u * 16666u);
    EXPECT_EQ(timer.GetFPS(), 60.0);

    timer.SetPaused(true);
    timer.Tick();
    EXPECT_EQ(timer.Total(), 3u * 16666u);
    timer.Reset();  // unpauses and starts again at the same rate
    EXPECT_EQ(timer.Total(), 0u);
    EXPECT_EQ(timer.TargetFPS(), 60.0);

    // Without a target it follows the clock and reports the rate of the last period.
    timer.SetFPS(0.0);
    timer.Tick();
    timer.Tick();
    EXPECT_GE(timer.LastPeriod(), 0);
    // Two ticks can fall within the same microsecond, and a period of 0 has no rate to compare.
    if (timer.LastPeriod() > 0) {
        EXPECT_EQ(timer.GetFPS(), 1000000.0 / timer.LastPeriod());
    }

    // Rates whose period does not fit a whole microsecond, or any number, stay defined.
    for (double rate : {1e300, 1e-300}) {
        timer.SetFPS(rate);
        timer.Tick();
        EXPECT_GE(timer.LastPeriod(), 0) << rate;
    }
}

TEST_F(MiscTest, NewFormatGamesPaceByTheFrameTimer) {
    g_GameHeader.isVersion2 = true;
    const auto frameTime = [] {
        const int64_t start = Timer_Now();
        Run_MainLoop();
        return Timer_Now() - start;
    };
    Timer_Init();
    EXPECT_LT(frameTime(), 20000);  // no target: no wait
    g_GameFrameTimer.SetFPS(20.0);
    Timer_Init();
    // At 20 fps a frame lasts 50000 us. The lower bound allows 10000 us of slack, and the wide
    // upper bound keeps a busy machine from failing the test.
    const int64_t paced = frameTime();
    EXPECT_GE(paced, 40000);
    EXPECT_LT(paced, 500000);
}

}  // namespace
