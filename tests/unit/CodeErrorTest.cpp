// The error report's text, the one error path and the ways a fatal error ends the game.
#include <gtest/gtest.h>

#include <string>

#include "FakeCallStack.h"
#include "Files/Code/Code_Error.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Options.h"
#include "Files/Runner/RunState.h"
#include "Files/Variable/RValue.h"
#include "ScratchRun.h"

namespace {

// Both rules end in their own newline, so an expected report is built by plain concatenation, and
// whatever stands before a rule must already have ended its line.
const std::string kHashes = std::string(92, '#') + "\n";
const std::string kDashes = std::string(92, '-') + "\n";

// The error state is global, so each test starts from the same flags and a default event. SetUp
// takes the catcher out, which sends errors down the real path to the log, and TearDown puts back
// the saved event and catcher and drops any name lookups a test installed.
class CodeError : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedCatcher = Error_SetCatcher(nullptr);
        m_savedEvent = CurrentEvent;
        CurrentEvent = CurrentEventState{};
        Reset();
    }
    void TearDown() override {
        Reset();
        CurrentEvent = m_savedEvent;
        Error_SetCatcher(m_savedCatcher);
        Error_ResetNameLookups();
    }
    // Tests that raise two independent errors call this in between too. A set g_FatalErrorShown
    // silences every later error, so leaving it set would carry over into the next check.
    static void Reset() {
        g_ErrorFlag = false;
        g_FatalErrorShown = false;
        g_ErrorOccurred = false;
        g_DebuggerEvaluating = false;
        g_Options.errorsFatal = false;
        g_StartedByAnotherGame = false;
        Run_NewRoom = kRoomNone;
    }

    std::string Output() const { return m_scratch.Output(); }
    // Gives an empty string while no error text has been kept yet, so callers can compare without
    // testing for null.
    static std::string LastError() {
        return g_LastErrorText != nullptr && g_LastErrorText->text != nullptr ? g_LastErrorText->text : "";
    }

private:
    ScratchRun m_scratch{"error"};
    ErrorCatcher m_savedCatcher = nullptr;
    CurrentEventState m_savedEvent;
};

// Each case pairs an event state with the header it must give. The expected report is first rule,
// header, line end, second rule, with no place line and no stack frames because no code is
// running.
TEST_F(CodeError, OutsideAnyScriptTheReportIsTheHeaderBetweenTwoRules) {
    struct Case {
        const char* what;
        CurrentEventState event;
        bool fatal;
        std::string header;
    };
    CurrentEventState step;
    step.type = 3;
    step.number = 2;
    // Actions are stored from 0 and reported from 1, so 4 here reads "action number 5" and a
    // default event reads "action number 1".
    step.action = 4;
    CurrentEventState timeLine;
    timeLine.type = kEventTypeTimeLine;
    // For a time line the event number is the time step: 30 gives "at time step30", with no space
    // before the number.
    timeLine.number = 30;
    timeLine.object = 2;
    CurrentEventState shader;
    shader.type = kEventTypeShaderCompile;
    // A shader report names the shader instead of an action and object. It begins with FATAL ERROR
    // even though the case passes fatal as false, and its header ends in a line end of its own, so
    // an empty line precedes the closing rule.
    shader.fragmentShader = true;
    shader.shaderName = "sh_blur";
    CurrentEventState unknown;
    unknown.type = 42;
    const Case cases[] = {
        {"start-up code", CurrentEventState{}, true,
         "FATAL ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nboom"},
        {"non-fatal step event", step, false, "ERROR in\naction number 5\nof  Step Event2\nfor object <undefined>:\n\n\nboom"},
        {"time line", timeLine, true,
         "FATAL ERROR in\naction number 1\nat time step30\nof time line <undefined>:\n\n\nboom"},
        {"shader: no FATAL prefix of its own", shader, false,
         "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_blur\n\n\nboom\n"},
        {"unknown event type", unknown, true,
         "FATAL ERROR in\naction number 1\nof <Unknown Event>\nfor object <undefined>:\n\n\nboom"},
    };
    for (const Case& c : cases) {
        CurrentEvent = c.event;
        EXPECT_EQ(Error_BuildReport("boom", c.fatal), kHashes + c.header + "\n" + kHashes) << c.what;
    }

    CurrentEvent = CurrentEventState{};
    CurrentEvent.object = 7;
    // With lookups installed, the event and object names come from these callbacks. The object
    // callback answers only for 7, so obj_player in the report shows that the event's object was
    // passed on.
    Error_SetNameLookups({[](int32_t, int32_t) { return "Other Event: Game Start"; },
                          [](int32_t object) { return object == 7 ? "obj_player" : "?"; },
                          [](int32_t) { return "?"; }});
    EXPECT_EQ(Error_BuildReport("boom", true),
              kHashes + "FATAL ERROR in\naction number 1\nof Other Event: Game Start\nfor object obj_player:\n\n\nboom\n" +
                  kHashes);
}

TEST_F(CodeError, ReportNamesThePlaceAndEveryCaller) {
    // Each pair is a bytecode offset and the position in the source where that statement starts:
    // {16, 10} says that code from offset 16 on belongs to "three;", which begins at character 10.
    FakeCode outer("outer", "one;\ntwo;\nthree;", {{0, 0}, {8, 5}, {16, 10}});
    FakeCode middle("middle", "m1;\nm2;", {{0, 0}});
    FakeCode inner("inner", "x;\ny;", {{0, 0}, {4, 3}});
    FakeCallStack stack(outer, 0);
    stack.Call(20, middle, 8);
    stack.Call(12, inner, 4);
    CurrentFrameScope scope(&stack.frame);
    EXPECT_EQ(Error_BuildReport("boom", true),
              kHashes + "FATAL ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nboom\n" +
                  " at inner (line 2) - y;\n" + kHashes + kDashes + "stack frame is\ninner (line 2)\n" +
                  "called from - middle (line 1) - m1;\n" + "called from - outer (line 3) - three;\n");
}

TEST_F(CodeError, CodeWithoutLineTablesIsNamedOnly) {
    FakeCode outer("zv_Object_obj_Step_0");
    FakeCode callee("zv_Script_fail");
    FakeCallStack stack(outer, 0);
    {
        CurrentFrameScope scope(&stack.frame);
        EXPECT_EQ(Error_BuildReport("boom", false),
                  kHashes + "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nboom\n" +
                      "at zv_Object_obj_Step_0\n" + kHashes)
            << "no call stack at depth 0";
    }
    stack.Call(4, callee, 0);
    CurrentFrameScope scope(&stack.frame);
    EXPECT_EQ(Error_BuildReport("boom", false),
              kHashes + "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nboom\n" +
                  "at zv_Script_fail\n" + kHashes + kDashes + "stack frame is\nzv_Script_fail (line 0)\n" +
                  "zv_Object_obj_Step_0\n");
}

TEST_F(CodeError, ObjectLineMarkersNameTheActionAndTheOutermostWins) {
    // Position 26 is the start of "call();", just after the marker line. The marker replaces the
    // code's name and line in the report, and the number ending its name, 3, becomes the action
    // number.
    FakeCode event("zv_Object_a", "#x\n#line cvr_Object_a_3 1\ncall();", {{0, 26}});
    FakeCode script("zv_Script_s", "#x\n#line cvr_Object_b_12 7\nfail();", {{0, 27}});
    FakeCallStack stack(event, 0);
    {
        CurrentFrameScope scope(&stack.frame);
        EXPECT_EQ(Error_BuildReport("boom", true),
                  kHashes + "FATAL ERROR in\naction number 3\nof Create Event\nfor object <undefined>:\n\n\nboom\n" +
                      " at cvr_Object_a_3 (line 1) - call();\n" + kHashes);
    }
    stack.Call(4, script, 0);
    CurrentFrameScope scope(&stack.frame);
    const std::string report = Error_BuildReport("boom", true);
    EXPECT_NE(report.find("action number 3\n"), std::string::npos) << report;
    EXPECT_NE(report.find(" at cvr_Object_b_12 (line 7) - fail();\n"), std::string::npos) << report;
    EXPECT_NE(report.find("called from - cvr_Object_a_3 (line 1) - call();\n"), std::string::npos) << report;
}

TEST_F(CodeError, DialogTextEndsLinesWithCrLfAndWidensTabs) {
    const std::string rule = "\r\n" + std::string(43, '_') + "\r\n";
    EXPECT_EQ(Error_DialogText("one\r\n\ttwo"), rule + "one\r\n       two");
    // A lone LF, a lone CR and the pair LF CR each become one CR LF.
    EXPECT_EQ(Error_DialogText("a\nb\rc\n\rd"), rule + "a\r\nb\r\nc\r\nd");
    // The second LF is swallowed by the first and the third stands alone, so three line ends come
    // out as two.
    EXPECT_EQ(Error_DialogText("a\n\n\nb"), rule + "a\r\n\r\nb") << "a line end takes one CR or LF after it";
    EXPECT_EQ(Error_DialogText(""), rule);
}

TEST_F(CodeError, ShowErrorLogsKeepsTheTextAndAFatalErrorStopsTheGame) {
    // ShowError logs its text as given, without the rules and header that the report builder adds.
    ShowError("first", false);
    EXPECT_EQ(Output(), "ERROR!!! :: first\n");
    EXPECT_EQ(LastError(), "first");
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_EQ(Run_NewRoom, kRoomNone) << "a non-fatal error lets the game go on";

    ShowError("second", true);
    EXPECT_EQ(LastError(), "second");
    EXPECT_EQ(Run_NewRoom, kRoomStop);
    EXPECT_TRUE(g_FatalErrorShown);

    // Both calls must leave log and last text untouched, whether the error is fatal or not and
    // whichever entry point it comes through.
    ShowError("third", false);
    ErrorReport("fourth", true);
    EXPECT_EQ(Output(), "ERROR!!! :: first\nERROR!!! :: second\n") << "nothing after the first fatal error";
    EXPECT_EQ(LastError(), "second");
}

TEST_F(CodeError, OptionMakesEveryErrorFatal) {
    g_Options.errorsFatal = true;
    ShowError("minor", false);
    EXPECT_EQ(Run_NewRoom, kRoomStop);
    EXPECT_TRUE(g_FatalErrorShown);
}

TEST_F(CodeError, WhileTheDebuggerEvaluatesErrorsOnlySetTheFlag) {
    // Reset does not clear the last error text, so an earlier test may have left one. The check is
    // therefore that it stays the same, not that it is empty.
    const std::string before = LastError();
    g_DebuggerEvaluating = true;
    ScriptError("bad %d", 1);
    EXPECT_TRUE(g_ErrorFlag);

    FakeCode code("expr");
    FakeCallStack stack(code, 0);
    FakeCode callee("callee");
    stack.Call(0, callee, 0);
    // VM_Error ends the code by moving pc to the code's length, so the frame needs a length that
    // differs from its current pc. It also unwinds the call made above, back to depth 0.
    stack.frame.codeLength = 64;
    g_ErrorFlag = false;
    VM_Error(&stack.frame, "bad %d", 2);
    EXPECT_TRUE(g_ErrorFlag);
    EXPECT_EQ(stack.frame.pc, 64) << "the running code ends";
    EXPECT_EQ(stack.frame.callDepth, 0);
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(LastError(), before);
    EXPECT_FALSE(g_FatalErrorShown);
}

TEST_F(CodeError, AGameStartedByAnotherGameEndsInsteadOfTheProcess) {
    g_StartedByAnotherGame = true;
    g_CommandLine.exitFile = "first.win";
    ScriptError("argument %d incorrect type", 1);
    EXPECT_EQ(Run_NewRoom, kRoomEndGame);
    EXPECT_NE(Output().find("ERROR!!! :: " + kHashes + "FATAL ERROR in\n"), std::string::npos) << Output();

    // Run_NewRoom already holds kRoomEndGame from the first error. Without the reset the last
    // check would pass even if VM_Error did nothing.
    Reset();
    g_StartedByAnotherGame = true;
    VM_Error(nullptr, "stack broken");
    EXPECT_EQ(Run_NewRoom, kRoomEndGame);
}

using CodeErrorDeathTest = CodeError;

// EXPECT_EXIT runs its statement in a child process, so the flags set there never reach this one
// and the second error starts from a fresh state. The log can still be checked here because the
// child writes it to a file. ScriptError exits with 1, VM_Error with 255.
TEST_F(CodeErrorDeathTest, FatalErrorsEndTheProcessWithTheirExitCodes) {
    EXPECT_EXIT(ScriptError("%s argument %d incorrect type", "abs", 1), ::testing::ExitedWithCode(1), "");
    const std::string afterScriptError = Output();
    EXPECT_NE(afterScriptError.find("ERROR!!! :: " + kHashes + "FATAL ERROR in\naction number 1\n"), std::string::npos)
        << afterScriptError;
    EXPECT_NE(afterScriptError.find("abs argument 1 incorrect type\n" + kHashes), std::string::npos) << afterScriptError;

    EXPECT_EXIT(VM_Error(nullptr, "DoCall :: Execution Engine type error"), ::testing::ExitedWithCode(255), "");
    EXPECT_NE(Output().find("DoCall :: Execution Engine type error\n"), std::string::npos) << Output();
}

TEST_F(CodeError, ACatcherTakesTheUnframedTextAndNothingEnds) {
    // The catcher is a plain function pointer, so its lambda cannot capture and needs static
    // storage to write to. Clearing it keeps a repeated run in the same process from counting
    // earlier catches.
    static std::vector<std::pair<std::string, bool>> caught;
    caught.clear();
    Error_SetCatcher([](const char* text, bool fatal) { caught.emplace_back(text, fatal); });
    ScriptError("%s", std::string(2000, 'x').c_str());
    ErrorReport("plain", false);
    ShowError("direct", true);
    Error_SetCatcher(nullptr);
    ASSERT_EQ(caught.size(), 3u);
    EXPECT_EQ(caught[0].first, std::string(kErrorMessageBytes - 1, 'x')) << "messages are cut to 1023 bytes";
    EXPECT_TRUE(caught[0].second);
    EXPECT_EQ(caught[1], std::make_pair(std::string("plain"), false));
    EXPECT_EQ(caught[2], std::make_pair(std::string("direct"), true));
    EXPECT_EQ(Output(), "");
    // Even ShowError with fatal set leaves the game running: with a catcher installed, neither the
    // log nor the room change is reached.
    EXPECT_EQ(Run_NewRoom, kRoomNone);
}

}  // namespace
