// A run of code with no arguments and no locals object given (an instance's event) through every
// way VM_Execute sets one up: its first run (the code not yet ready), the ready runs after it, the
// general loop, a running debugger, a run nested inside a built-in and a run with arguments. Each
// must show the code the same frame and leave the engine as it found it.
#include "VMHarness.h"

#include <string>

#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Engine.h"
#include "Files/Debug/DebugServer.h"

namespace {

// look(): notes the running frame as a built-in sees it, relative to the frame s_outer.
std::vector<std::string> s_looks;
VMExecFrame* s_outer = nullptr;
void Look(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    const VMExecFrame* f = VM_CurrentFrame;
    std::string line;
    if (f == nullptr) line = "no frame";
    else
        line = std::string(VM_FrameName(f) != nullptr ? VM_FrameName(f) : "?") + (f->outer == s_outer ? " outer ok" : " outer WRONG") +
               (f->inner == nullptr ? " inner none" : " inner SET") + " depth " + std::to_string(f->callDepth) +
               " args " + std::to_string(VM_ArgCount) + " supplied " + std::to_string(f->localsSupplied) +
               (f->self != nullptr && f->self == f->other ? " self=other" : " self/other differ");
    s_looks.push_back(line);
    RValue_SetReal(result, 0);
}

// nest(): runs the entry s_nested on self and other inside the built-in, then notes whether the
// engine came back as it was.
CCode* s_nested = nullptr;
void Nest(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    VMExecFrame* const frame = VM_CurrentFrame;
    const int32_t count = VM_ArgCount;
    RValue* const args = VM_Args;
    s_outer = frame;
    VM_Execute(s_nested, frame->self, frame->other, nullptr, nullptr, 0, nullptr, 0, nullptr);
    s_outer = nullptr;
    const bool restored = VM_CurrentFrame == frame && frame->inner == nullptr && VM_ArgCount == count && VM_Args == args;
    s_looks.push_back(restored ? "restored" : "NOT restored");
    RValue_SetReal(result, 0);
}

constexpr const char kPackage[] = R"(GEN8
end
STRG
end
VARI
    var pad0 instance
    var pad1 instance
    var pad2 instance
    var pad3 instance
    var pad4 instance
    var pad5 instance
    var pad6 instance
    var pad7 instance
    var pad8 instance
    var pad9 instance
    var pad10 instance
    var pad11 instance
    var pad12 instance
    var pad13 instance
    var pad14 instance
    var pad15 instance
    var pad16 instance
    var pad17 instance
    var pad18 instance
    var pad19 instance
    var pad20 instance
    var pad21 instance
    var pad22 instance
    var pad23 instance
    var seen instance
    var never instance
end
CODE
    entry event
        push.v self.seen
        pushi.e 1
        add.i.v
        pop.v.v self.seen
        call.i look 0
        popz.v
        exit.i
    end
    entry plain
        push.v self.seen
        pushi.e 1
        add.i.v
        pop.v.v self.seen
        exit.i
    end
    entry reads_unset
        push.v self.never
        pop.v.v self.seen
        exit.i
    end
    entry outer
        call.i nest 0
        popz.v
        call.i look 0
        popz.v
        exit.i
    end
end
SCPT
end
FUNC
end
)";

class VMEventRun : public VMHarness {
public:
    void SetUp() override {
        VMHarness::SetUp();
        s_looks.clear();
        AddBuiltin("look", Look, 0);
        AddBuiltin("nest", Nest, 0);
        ASSERT_TRUE(Load(kPackage));
        m_self = ZVObjectBase::Alloc(Code_Variable_InstanceCount(), VALUE_UNSET, false);
        RValue_SetReal(Seen(), 0);
    }
    void TearDown() override {
        ZVObjectBase::Free(m_self);
        g_DebugServerRunning = false;
        VMHarness::TearDown();
    }

    // Runs the entry as an event of m_self (or with one argument) and answers the looks and
    // reports it made, checking the engine state it leaves.
    std::vector<std::string> RunEvent(const char* name, bool withArgument = false) {
        s_looks.clear();
        s_errors.clear();
        RValue argument = Real(5);
        RValue* const savedArgs = VM_Args;
        VM_ArgCount = 7;
        VM_Execute(Entry(name), m_self, m_self, nullptr, nullptr, withArgument ? 1 : 0, withArgument ? &argument : nullptr,
                   0, nullptr);
        EXPECT_EQ(VM_CurrentFrame, nullptr);
        EXPECT_EQ(VM_NestingDepth(), 0);
        EXPECT_EQ(VM_ArgCount, 7);
        EXPECT_EQ(VM_Args, savedArgs);
        VM_ArgCount = 0;
        std::vector<std::string> seen = s_looks;
        for (const std::string& e : s_errors) seen.push_back("report: " + e);
        return seen;
    }

    RValue* Seen() { return m_self->VariableRef(Code_Variable_FindInstance("seen")); }

    ZVObjectBase* m_self = nullptr;
};

struct Way {
    const char* name;
    bool predecoded;
    bool debugger;
    bool withArgument;
};
const Way kWays[] = {
    {"ready predecoded run", true, false, false},
    {"general loop", false, false, false},
    {"debugger running", true, true, false},
    {"with an argument", true, false, true},
};

TEST_F(VMEventRun, EveryWayOfSettingUpARunShowsTheSameFrame) {
    const std::vector<std::string> expected = {"event outer ok inner none depth 0 args 0 supplied 0 self=other"};
    // The first run makes the code ready; the ones after it take the ready path.
    EXPECT_EQ(RunEvent("event"), expected) << "first run";
    for (const Way& way : kWays) {
        VM_UsePredecoded = way.predecoded;
        g_DebugServerRunning = way.debugger;
        std::vector<std::string> want = expected;
        if (way.withArgument) want[0] = "event outer ok inner none depth 0 args 1 supplied 0 self=other";
        EXPECT_EQ(RunEvent("event", way.withArgument), want) << way.name;
        VM_UsePredecoded = true;
        g_DebugServerRunning = false;
    }
    // The variable counted every run of the event.
    EXPECT_EQ(Seen()->real, 1 + std::size(kWays));
}

TEST_F(VMEventRun, ARunNestedInABuiltinLinksToTheOuterFrameAndRestoresIt) {
    s_nested = Entry("event");
    for (int pass = 0; pass < 2; ++pass) {  // the second pass runs both entries ready
        EXPECT_EQ(RunEvent("outer"), (std::vector<std::string>{"event outer ok inner none depth 0 args 0 supplied 0 self=other",
                                                               "restored",
                                                               "outer outer ok inner none depth 0 args 0 supplied 0 self=other"}))
            << "pass " << pass;
    }
}

TEST_F(VMEventRun, AReportInsideAnEventIsTheSameOnEveryPath) {
    const std::vector<std::string> first = RunEvent("reads_unset");
    ASSERT_FALSE(first.empty()) << "reading a variable never set is reported";
    EXPECT_EQ(RunEvent("reads_unset"), first) << "ready run";
    VM_UsePredecoded = false;
    EXPECT_EQ(RunEvent("reads_unset"), first) << "general loop";
    VM_UsePredecoded = true;
}

// A debugger running sends every run to the general loop, which makes a locals object even for
// code that cannot reach one; the register-resident loop makes none for such code.
TEST_F(VMEventRun, ARunningDebuggerSendsEventsToTheGeneralLoop) {
    RunEvent("plain");  // ready now
    VM_FreeLocalsPool();
    RunEvent("plain");
    EXPECT_EQ(VM_FreeLocalsList, nullptr) << "the fast run made no locals object";
    g_DebugServerRunning = true;
    RunEvent("plain");
    g_DebugServerRunning = false;
    EXPECT_NE(VM_FreeLocalsList, nullptr) << "the debugger's run went through the general loop";
    VM_FreeLocalsPool();
}

}  // namespace

namespace {

// Instances of one object keep a variable at the same place in their maps, and an event finds it
// there first; an instance whose map is smaller, or holds another variable there, is looked up.
TEST_F(VMEventRun, EachInstanceFindsItsOwnVariableWhereverItKeepsIt) {
    ZVObjectBase* big = ZVObjectBase::Alloc(Code_Variable_InstanceCount(), VALUE_UNSET, false);
    ZVObjectBase* other = ZVObjectBase::Alloc(Code_Variable_InstanceCount(), VALUE_UNSET, false);
    const int32_t seen = Code_Variable_FindInstance("seen");
    for (int32_t i = 0; i < 60; ++i) RValue_SetReal(big->VariableRef(1000 + i), i);  // the map grows
    RValue_SetReal(big->VariableRef(seen), 100);
    // seen's slot lies past a small map's capacity, so its place differs between big and small
    // maps; other holds a variable at seen's place in a small map (the same home), seen after it.
    ASSERT_GE(seen, 16);
    RValue_SetReal(other->VariableRef(seen + 1600), 1);
    RValue_SetReal(other->VariableRef(seen), 200);
    CCode* const plain = Entry("plain");
    for (int pass = 0; pass < 2; ++pass) {
        for (ZVObjectBase* self : {big, m_self, other, big})
            VM_Execute(plain, self, self, nullptr, nullptr, 0, nullptr, 0, nullptr);
        // Variables made between runs grow m_self's map: seen moves within it.
        for (int32_t i = 0; i < 40; ++i) RValue_SetReal(m_self->VariableRef(2000 + i), i);
    }
    EXPECT_EQ(big->VariableRef(seen)->real, 104);
    EXPECT_EQ(Seen()->real, 2);
    VM_Execute(plain, m_self, m_self, nullptr, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ(Seen()->real, 3);
    EXPECT_EQ(other->VariableRef(seen)->real, 202);
    for (int32_t i = 0; i < 60; ++i) EXPECT_EQ(big->VariableRef(1000 + i)->real, i) << "variable " << i << " untouched";
    EXPECT_TRUE(s_errors.empty());
    ZVObjectBase::Free(big);
    ZVObjectBase::Free(other);
}

}  // namespace
