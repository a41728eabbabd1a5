// An object's handler loaded through the real chunk walk and run: argument_relative is cleared
// while the handler's code runs and restored afterwards.
#include "VMHarness.h"

#include "Files/Object/Object.h"
#include "Files/Variable/BuiltinVariables.h"

namespace {

class ObjectEventRun : public VMHarness {};

TEST_F(ObjectEventRun, HandlerRunsWithArgumentRelativeCleared) {
    ASSERT_TRUE(Load(R"(GEN8
end
STRG
end
VARI
    var argument_relative builtin
end
FUNC
end
CODE
end
OBJT
    object oProbe
        event create
            pushbltn.v argument_relative
            call.i show_debug_message 1
            popz.v
            exit.i
        end
    end
end
)"));
    CEvent* event = Object_Get(0) != nullptr ? Object_Get(0)->GetEvent(kEventCreate, 0) : nullptr;
    ASSERT_NE(event, nullptr);
    g_ArgumentRelative = true;
    EXPECT_TRUE(event->Execute(nullptr, nullptr));
    EXPECT_TRUE(g_ArgumentRelative);
    EXPECT_EQ(OutputLines(), std::vector<std::string>{"0"});
    EXPECT_TRUE(s_errors.empty());
    g_ArgumentRelative = false;
}

void DeleteObjectZero(RValue*, CInstance*, CInstance*, int32_t, RValue*) { Object_Delete(0); }

// The object (with the running handler) goes while its code runs; the run still ends normally.
TEST_F(ObjectEventRun, HandlerMayDeleteItsOwnObject) {
    AddBuiltin("delete_own_object", DeleteObjectZero, 0);
    ASSERT_TRUE(Load(R"(GEN8
end
STRG
end
VARI
end
FUNC
end
CODE
end
OBJT
    object oGone
        event step
            call.i delete_own_object 0
            popz.v
            pushi.e 7
            conv.i.v
            call.i show_debug_message 1
            popz.v
            exit.i
        end
    end
end
)"));
    CEvent* event = Object_Get(0)->GetEvent(kEventStep, 0);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(event->Execute(nullptr, nullptr));
    EXPECT_FALSE(Object_Exists(0));
    EXPECT_EQ(OutputLines(), std::vector<std::string>{"7"});
}

}  // namespace
