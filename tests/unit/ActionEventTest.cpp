// The actions that run game code: the create event after a created instance's motion is set, a
// script with its five arguments, the parent's event, and the events of the last life and health.
#include "VMHarness.h"

#include "BuiltinCall.h"
#include "Files/Context/RunState.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"

namespace {

// Prints the text (one show_debug_message).
#define PRINT(text) "            push.s \"" text "\"\n            conv.s.v\n            call.i show_debug_message 1\n            popz.v\n"

// Objects: 0 oMover prints its speed and direction in its create event; 1 oParent prints "parent"
// in its step; 2 oChild (parent oParent) runs the inherited step, then prints "child"; 3 oLone runs
// the inherited step without a parent, then prints "lone"; 4 oWatch prints in the no-more-lives
// and no-more-health events. Script 0 sArgs prints argument_count and gives argument4.
constexpr char kPackage[] = "GEN8\nend\nSTRG\nend\nVARI\n    var speed builtin\n    var direction builtin\nend\nFUNC\nend\n"
                            "CODE\n"
                            "    entry sArgs\n"
                            "        pushbltn.v argument_count\n"
                            "        call.i show_debug_message 1\n"
                            "        popz.v\n"
                            "        pushbltn.v argument4\n"
                            "        ret.v\n"
                            "    end\n"
                            "end\n"
                            "SCPT\n    script sArgs\nend\n"
                            "OBJT\n"
                            "    object oMover\n"
                            "        event create\n"
                            "            push.v self.speed\n"
                            "            call.i show_debug_message 1\n"
                            "            popz.v\n"
                            "            push.v self.direction\n"
                            "            call.i show_debug_message 1\n"
                            "            popz.v\n"
                            "            exit.i\n"
                            "        end\n"
                            "    end\n"
                            "    object oParent\n"
                            "        event step\n" PRINT("parent") "            exit.i\n        end\n"
                            "    end\n"
                            "    object oChild parent 1\n"
                            "        event step\n"
                            "            call.i action_inherited 0\n"
                            "            popz.v\n" PRINT("child") "            exit.i\n        end\n"
                            "    end\n"
                            "    object oLone\n"
                            "        event step\n"
                            "            call.i action_inherited 0\n"
                            "            popz.v\n" PRINT("lone") "            exit.i\n        end\n"
                            "    end\n"
                            "    object oWatch\n"
                            "        event other 6\n" PRINT("no more lives") "            exit.i\n        end\n"
                            "        event other 9\n" PRINT("no more health") "            exit.i\n        end\n"
                            "    end\n"
                            "end\n";

// The fixture loads the package afresh for each test and puts back the globals the actions write.
// Printed lines pile up during a test, so m_printed marks where the part being checked begins.
class ActionEventTest : public VMHarness {
protected:
    void SetUp() override {
        VMHarness::SetUp();
        m_scalars = g_RunScalars;
        m_newRoom = Run_NewRoom;
        // No room change is pending when the test's code starts, whatever an earlier test left
        // behind.
        Run_NewRoom = kRoomNone;
        g_ArgumentRelative = false;
        // A failed load skips the test body but still runs TearDown. That is why the globals are
        // saved above this line: TearDown always has real values to write back.
        ASSERT_TRUE(Load(kPackage));
    }
    void TearDown() override {
        // The instances go while the harness that ran their events is still up. The base class
        // comes down last, the reverse of SetUp.
        Instance_DeleteAll();
        g_ArgumentRelative = false;
        g_RunScalars = m_scalars;
        Run_NewRoom = m_newRoom;
        VMHarness::TearDown();
    }
    // The action on self with numeric arguments; its result.
    static OwnedValue Act(const char* name, const std::vector<double>& numbers, CInstance* self = nullptr) {
        // The arguments are plain reals, which hold no reference, so nothing has to be released
        // after the call.
        std::vector<RValue> args;
        for (double n : numbers) args.push_back(RValue_MakeReal(n));
        // The result starts as the real 0, so an action that writes no result reads as 0.
        OwnedValue result(0.0);
        // One pointer serves as both self and other. The calls in these tests leave it null, so
        // the actions run without an instance.
        Builtin_CallByName(name, result.get(), args, self, self);
        return result;
    }
    // Nothing is erased; the mark moves to the end of what has been printed. After three lines
    // m_printed is 3, and the fourth line is the first that NewLines gives.
    void ClearOutput() { m_printed = OutputLines().size(); }
    std::vector<std::string> NewLines() const {
        const std::vector<std::string> all = OutputLines();
        // The offset is in range as long as the output has only grown since the mark was set. With
        // nothing new the two iterators meet and the list is empty.
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(m_printed), all.end());
    }

private:
    RunScalars m_scalars;
    int32_t m_newRoom = kRoomNone;
    size_t m_printed = 0;
};

// The arguments are object, x, y, speed and direction. The create event prints what it finds, so
// "3" and "90" prove that the motion was set before the event ran. Set afterwards, it would print
// zeros, as the call without motion does.
TEST_F(ActionEventTest, CreatedWithMotionTheCreateEventSeesSpeedAndDirection) {
    ClearOutput();
    Act("action_create_object_motion", {0, 10, 20, 3, 90});
    EXPECT_EQ(NewLines(), (std::vector<std::string>{"3", "90"}));
    ClearOutput();
    Act("action_create_object", {0, 10, 20});
    EXPECT_EQ(NewLines(), (std::vector<std::string>{"0", "0"}));
}

TEST_F(ActionEventTest, ExecuteScriptGivesTheResultOfExactlyFiveArguments) {
    ClearOutput();
    // The leading 0 is the script and 11 to 15 become argument0 to argument4. The script returns
    // argument4, so a shifted argument changes the 15, and a missing or extra one changes the
    // printed count.
    EXPECT_EQ(Act("action_execute_script", {0, 11, 12, 13, 14, 15}).Real(), 15.0);
    EXPECT_EQ(NewLines(), std::vector<std::string>{"5"});
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(ActionEventTest, InheritedRunsTheParentsHandlerAndNothingWithoutAParent) {
    CInstance* child = Instance_Create(0, 0, 2);
    CInstance* lone = Instance_Create(0, 0, 3);
    ClearOutput();
    // The step event is performed directly, with no game loop. "parent" ahead of "child" shows
    // that the inherited handler runs in place and control then returns to the rest of the child's
    // handler.
    Event_Perform(child, child, kEventStep, 0);
    EXPECT_EQ(NewLines(), (std::vector<std::string>{"parent", "child"}));
    ClearOutput();
    // Without a parent the inherited call must be a no-op that lets the handler go on: "lone" is
    // printed after it.
    Event_Perform(lone, lone, kEventStep, 0);
    EXPECT_EQ(NewLines(), std::vector<std::string>{"lone"});
}

// Lives and health go through their variables' setters: the event runs once on the way down.
TEST_F(ActionEventTest, LastLifeAndHealthPerformTheirEventsOnceOnTheWayDown) {
    // The events need an instance of oWatch to run on; without one no row could print anything.
    Instance_Create(0, 0, 4);
    // An event needs a value above zero that ends at zero or below. Lives 1 with a relative -1
    // give 0 and print; lives already at 0 and set to 0 stay silent, and so does health going from
    // 0 to -5.
    const struct {
        const char* name;
        double lives, health, value;
        bool relative;
        std::vector<std::string> lines;
        double livesAfter, healthAfter;
    } steps[] = {
        {"action_set_life", 3, 100, 0, false, {"no more lives"}, 0, 100},
        {"action_set_life", 0, 100, 0, false, {}, 0, 100},
        {"action_set_life", 1, 100, -1, true, {"no more lives"}, 0, 100},
        {"action_set_life", 1, 100, 2, true, {}, 3, 100},
        {"action_set_health", 3, 100, 50, true, {}, 3, 150},
        {"action_set_health", 3, 100, -100, true, {"no more health"}, 3, 0},
        {"action_set_health", 3, 0, -5, false, {}, 3, -5},
    };
    for (const auto& s : steps) {
        // The starting values are written straight to the fields, not through an action, so the
        // rows do not depend on one another.
        g_RunScalars.lives = static_cast<int32_t>(s.lives);
        g_RunScalars.health = s.health;
        g_ArgumentRelative = s.relative;
        ClearOutput();
        Act(s.name, {s.value});
        EXPECT_EQ(NewLines(), s.lines) << s.name << "(" << s.value << ") from " << s.lives << " lives, " << s.health;
        EXPECT_EQ(g_RunScalars.lives, s.livesAfter) << s.name << "(" << s.value << ")";
        EXPECT_EQ(g_RunScalars.health, s.healthAfter) << s.name << "(" << s.value << ")";
    }
}

}  // namespace
