// Built-ins of other targets: each answers its fixed result, some with a console line.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "BuiltinCall.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Function_OtherTargets.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Variable/RValueString.h"
#include "ScratchRun.h"

namespace {

// Registers three families of stub built-ins in an otherwise empty function table, so the tests
// can count the entries and call them by name.
class PlatformStubsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptied first because the table is global: entries left by another test would upset the
        // exact count and the check for duplicates.
        Code_Function_Free();
        InitWin8Functions();
        InitPushFunctions();
        Interaction_RegisterGpio();
    }
    void TearDown() override {
        Code_Function_Free();
    }

    // The runner's log since the last take.
    std::string TakeLog() {
        // Reads the log and then deletes debug.txt, so the next call returns only what was written
        // in between.
        std::string text = m_scratch.RunnerLog();
        std::filesystem::remove(m_scratch.Dir() / "debug.txt");
        return text;
    }

private:
    ScratchRun m_scratch{"stubs"};  // console lines go to its files only
};

TEST_F(PlatformStubsTest, EveryNameIsRegisteredOnceWithItsArgumentCount) {
    std::set<std::string> names;
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Code_GetFunctionEntry(i, name, handler, argc));
        // insert reports false in second when the name is already in the set, which is how a
        // double registration shows up.
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    EXPECT_EQ(names.size(), 33u + 4u + 5u);
    const struct {
        const char* name;
        int32_t argc;
    } samples[] = {
        {"win8_secondarytile_pin", 8}, {"win8_appbar_add_element", 6}, {"win8_livetile_notification_end", 0},
        {"push_local_notification", 4}, {"gpio_set_mode", 2},         {"F_GPIO_Set_Function", 2},
    };
    for (const auto& s : samples) {
        int32_t index = -1;
        ASSERT_TRUE(Code_FindFunction(s.name, index)) << s.name;
        EXPECT_EQ(Code_GetFunction(index)->argc, s.argc) << s.name;
    }
}

TEST_F(PlatformStubsTest, EachAnswersItsFixedResult) {
    constexpr double kUntouched = 1234.5;  // what the interpreter left in the result
    const struct {
        const char* name;
        int32_t argc;
        double result;
        const char* line;  // on the error console, every call
    } cases[] = {
        {"win8_share_url", 3, 0.0, "Windows8 functionality not supported\n"},
        {"win8_livetile_tile_clear", 0, 0.0, "Windows8 functionality not supported\n"},
        {"push_local_notification", 4, 0.0, "Push notification functionality not supported on this platform\n"},
        {"push_get_first_local_notification", 1, -1.0, ""},
        {"push_get_next_local_notification", 1, -1.0, ""},
        {"push_cancel_local_notification", 1, -1.0, ""},
        {"gpio_get", 1, kUntouched, ""},
        {"gpio_set", 2, kUntouched, ""},
    };
    // Throws away what has been logged so far, so that the first case sees only its own lines.
    TakeLog();
    for (const auto& c : cases) {
        // Text is passed even where a number would be natural, since the results must not depend
        // on the arguments.
        const std::vector<OwnedValue> args(static_cast<size_t>(c.argc), OwnedValue("anything"));
        // Called twice to show that the message is repeated on the second call: the log must hold
        // the line two times over.
        for (int call = 0; call < 2; ++call) {
            // The result is preset to 1234.5. The gpio calls leave it as it was, while the others
            // overwrite it with 0 or -1.
            const OwnedValue result = Builtin_Call(c.name, args, OwnedValue(kUntouched));
            EXPECT_EQ(result.Kind(), VALUE_REAL) << c.name;
            EXPECT_EQ(result.Real(), c.result) << c.name;
        }
        EXPECT_EQ(TakeLog(), std::string(c.line) + c.line) << c.name;
    }
}

TEST_F(PlatformStubsTest, PushEventsQueueWithALineAndAreNeverDelivered) {
    TakeLog();
    Push_QueueEvent(3, "payload");
    EXPECT_EQ(TakeLog(), "Queue PushEvent: type=3\n");
    // Processing neither delivers nor removes the event, so the count stays at 1 until the queue
    // is cleared.
    Push_ProcessEvents();
    EXPECT_EQ(Push_QueuedCount(), 1);
    Push_ClearQueue();
    EXPECT_EQ(Push_QueuedCount(), 0);
}

}  // namespace
