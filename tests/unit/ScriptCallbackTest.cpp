// Script calls queued from another thread run on the main thread in the next asynchronous pass,
// in order, with their arguments; the texts they report reach the consoles as written.
#include <thread>

#include "Files/Code/Code_Error.h"
#include "Files/Run/PlatformServices.h"
#include "Files/Variable/RValueConvert.h"
#include "VMHarness.h"

namespace {

// report(text): hands its argument to the error path as the text of a report.
void Report(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc >= 1) ErrorReport(ZVGetString(args, 0), false);
}

// fail(text): leaves an error behind, as a script that failed while the debugger held its report.
void Fail(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc >= 1) Error_SetLastText(ZVGetString(args, 0));
    g_ErrorFlag = true;
}

class ScriptCallbackTest : public VMHarness {
public:
    void SetUp() override {
        VMHarness::SetUp();
        AddBuiltin("report", Report, 1);
        AddBuiltin("fail", Fail, 1);
    }
    void TearDown() override {
        g_ErrorFlag = false;
        VMHarness::TearDown();
    }
};

const char kPackage[] = R"(
GEN8
end
STRG
end
VARI
end
SCPT
    script reports
    script fails
end
FUNC
    func report
    func fail
end
CODE
    entry reports          ; report(argument0)
        pushbltn.v argument0
        call.i report 1
        popz.v
        exit.i
    end
    entry fails            ; fail(argument0)
        pushbltn.v argument0
        call.i fail 1
        popz.v
        exit.i
    end
end
)";

TEST_F(ScriptCallbackTest, CallsQueuedByAnotherThreadRunInTheNextPassWithTheirTextAsWritten) {
    ASSERT_TRUE(Load(kPackage));
    std::thread worker([] {
        for (const char* text : {"%s%n", "second"}) {
            RValue argument = RValue_MakeString(text);
            ScriptCallback_Queue(0, 1, &argument);
            RValue_Release(&argument);
        }
    });
    worker.join();
    EXPECT_TRUE(s_errors.empty()) << "nothing runs before the pass";
    RunQueuedScriptCallbacks();
    ASSERT_EQ(s_errors.size(), 2u);
    EXPECT_EQ(s_errors[0].rfind("%s%n", 0), 0u) << s_errors[0];
    EXPECT_EQ(s_errors[1].rfind("second", 0), 0u) << s_errors[1];
    RunQueuedScriptCallbacks();
    EXPECT_EQ(s_errors.size(), 2u) << "each call runs once";
}

TEST_F(ScriptCallbackTest, AnErrorTheCallLeavesIsReportedNotFatally) {
    ASSERT_TRUE(Load(kPackage));
    RValue argument = RValue_MakeString("the call failed");
    ScriptCallback_Queue(1, 1, &argument);
    RValue_Release(&argument);
    RunQueuedScriptCallbacks();
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0].rfind("the call failed", 0), 0u) << s_errors[0];
}

}  // namespace
