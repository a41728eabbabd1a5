// The with-statement (pushenv/popenv) over the targets it accepts, run in both interpreter loops
// with real instances as self and other.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Files/Code/VM.h"
#include "Files/Code/VM_With.h"
#include "Files/Object/Object.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Variable/Instance.h"
#include "InstanceFixture.h"
#include "Platform/MemoryManager.h"
#include "VMHarness.h"

namespace {

// The instance world of the tests, made by the instance fixture after the package is loaded (the
// loader resets the object table).
struct World : InstanceFixture {
    void TestBody() override {}
    using InstanceFixture::Define;
    using InstanceFixture::SetUp;
    using InstanceFixture::TearDown;
};

// Every probe() call notes "self/other" by instance id (-1 for none).
std::string g_trace;
void Probe(RValue* result, CInstance* self, CInstance* other, int32_t, RValue*) {
    g_trace += std::to_string(self != nullptr ? self->i_id : -1) + "/" +
               std::to_string(other != nullptr ? other->i_id : -1) + " ";
    result->kind = VALUE_UNDEFINED;
}
// note(n) notes the number n.
void Note(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    g_trace += std::to_string(static_cast<int64_t>(args[0].real)) + " ";
    result->kind = VALUE_UNDEFINED;
}

// A throw caught outside every with-statement of the running code: the statements are left as the
// catch would leave them, the restored self and other are noted as "U:self/other", and the code
// ends there.
void Unwind(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    VMExecFrame* frame = VM_CurrentFrame;
    VM_WithUnwind(frame, reinterpret_cast<uint8_t*>(frame->callRecord));
    const auto* self = static_cast<CInstance*>(frame->self);
    const auto* other = static_cast<CInstance*>(frame->other);
    g_trace += "U:" + std::to_string(self->i_id) + "/" + std::to_string(other->i_id) + " ";
    frame->pc = frame->codeLength;
    result->kind = VALUE_UNDEFINED;
}

// A with-statement over TARGET (the code that pushes it) whose body probes and then runs BODY;
// "after_NAME" labels what follows it.
std::string Statement(const std::string& name, const std::string& target, const std::string& body = "") {
    return target + "\n pushenv end_" + name + "\n body_" + name + ": call.i probe 0\n popz.v\n" + body + "end_" +
           name + ": popenv body_" + name + "\n after_" + name + ":\n";
}
const char kProbe[] = " call.i probe 0\n popz.v\n";
// An entry of one statement followed by a probe of the restored self and other.
std::string WithProgram(const std::string& name, const std::string& target, const std::string& body = "") {
    return "entry " + name + "\n" + Statement(name, target, body) + kProbe + "end\n";
}

struct Outcome {
    std::string trace;
    std::vector<std::string> errors;
    int32_t blocksKept = 0;  // memory-manager blocks the run left allocated
};

int32_t BlocksInUse() {
    int32_t n = MemoryManager::BlockCount();
    for (int pool = 0; pool < MemoryManager::kPoolCount; ++pool) n += MemoryManager::PoolStats(pool).handedOut;
    return n;
}

class VMWithTest : public VMHarness {
protected:
    void SetUp() override {
        VMHarness::SetUp();
        AddBuiltin("probe", Probe, 0);
        AddBuiltin("unwind", Unwind, 0);
        AddBuiltin("note", Note, 1);
    }
    void TearDown() override {
        if (m_world) m_world->TearDown();
        VMHarness::TearDown();
    }

    // Loads the programs, then makes the world: object 0 "base" with its child object 1, object 2
    // apart, object 3 without instances; instances a (0), b (1), c (2), d (1) and a destroyed e (1).
    void LoadWorld(const std::string& code) {
        ASSERT_TRUE(Load("GEN8\nend\nSTRG\nend\nVARI\nend\nCODE\n" + code + "end\nSCPT\nend\nFUNC\nend\n"));
        m_world = std::make_unique<World>();
        m_world->SetUp();
        World::Define(0, "base");
        World::Define(1, "child", 0);
        World::Define(2, "apart");
        World::Define(3, "empty");
        a = Instance_Create(0, 0, 0);
        b = Instance_Create(0, 0, 1);
        c = Instance_Create(0, 0, 2);
        d = Instance_Create(0, 0, 1);
        e = Instance_Create(0, 0, 1);
        ASSERT_TRUE(a && b && c && d && e);
        e->Mark();
    }

    // Runs the entry with self a and other c in both loops; they must agree.
    Outcome RunBothAsA(const char* name) {
        Outcome fast = RunAs(name, true);
        Outcome general = RunAs(name, false);
        EXPECT_EQ(fast.trace, general.trace) << name;
        EXPECT_EQ(fast.errors, general.errors) << name;
        // The first run predecodes the blob, which keeps its arrays; the second must keep nothing.
        EXPECT_EQ(general.blocksKept, 0) << name;
        return fast;
    }

    // "id/id " for each instance, in order.
    static std::string Visits(const std::vector<CInstance*>& selves, const CInstance* other) {
        std::string out;
        for (const CInstance* s : selves) out += std::to_string(s->i_id) + "/" + std::to_string(other->i_id) + " ";
        return out;
    }
    // The room's live instances in list order.
    static std::vector<CInstance*> LiveRoom() {
        std::vector<CInstance*> room;
        for (CInstance* i = Instance_RoomList()->first; i != nullptr; i = i->i_depthnext)
            if (i->IsLive()) room.push_back(i);
        return room;
    }
    std::string Restored() const { return Visits({a}, c); }

    CInstance *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;

private:
    Outcome RunAs(const char* name, bool predecoded) {
        Outcome out;
        CCode* code = Entry(name);
        if (code == nullptr) {
            ADD_FAILURE() << "no code entry " << name;
            return out;
        }
        g_trace.clear();
        s_errors.clear();
        g_ErrorFlag = false;
        g_FatalErrorShown = false;
        VM_UsePredecoded = predecoded;
        RValue result{};
        const int32_t before = BlocksInUse();
        VM_Execute(code, a, c, &result, nullptr, 0, nullptr, 0, nullptr);
        VM_UsePredecoded = true;
        RValue_Release(&result);
        out.blocksKept = BlocksInUse() - before;
        out.trace = g_trace;
        out.errors = s_errors;
        return out;
    }

    std::unique_ptr<World> m_world;
};

TEST_F(VMWithTest, VisitsEachTargetAndRestoresSelfAndOther) {
    LoadWorld(WithProgram("self", "pushi.e -1") + WithProgram("other", "pushi.e -2") +
              WithProgram("noone", "pushi.e -4") + WithProgram("all", "pushi.e -3") +
              WithProgram("parent", "pushi.e 0") + WithProgram("child", "pushi.e 1") +
              WithProgram("empty", "pushi.e 3") + WithProgram("missing", "pushi.e 50") +
              WithProgram("below", "pushi.e -20") + WithProgram("id", "push.i 100002") +
              WithProgram("dead", "push.i 100004") + WithProgram("unknown", "push.i 100077"));
    const std::vector<CInstance*> room = LiveRoom();
    ASSERT_EQ(room.size(), 4u);

    struct Case {
        const char* entry;
        std::string body;  // the probes inside the statement
    };
    const Case cases[] = {
        {"self", Visits({a}, a)},
        {"other", Visits({c}, a)},
        {"noone", ""},
        // Three or more are visited from the last back to the first.
        {"all", Visits({room[3], room[2], room[1], room[0]}, a)},
        {"parent", Visits({d, b, a}, a)},  // the object with its descendants, destroyed e left out
        {"child", Visits({b, d}, a)},      // two keep their order
        {"empty", ""},
        {"missing", ""},
        {"below", ""},
        {"id", Visits({c}, a)},
        {"dead", ""},
        {"unknown", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entry);
        const Outcome run = RunBothAsA(k.entry);
        EXPECT_EQ(run.trace, k.body + Restored());
        EXPECT_TRUE(run.errors.empty());
    }
}

TEST_F(VMWithTest, BreakAndNestingRestoreTheOuterSelfAndOther) {
    const auto leave = [](const std::string& name) { return " popenv leave\n b after_" + name + "\n"; };
    LoadWorld(WithProgram("list", "pushi.e 0", leave("list")) + WithProgram("chain", "pushi.e 1", leave("chain")) +
              WithProgram("single", "pushi.e -2", leave("single")) +
              WithProgram("nested", "pushi.e 1", Statement("inner", "pushi.e -2") + kProbe) +
              WithProgram("nestedBreak", "pushi.e 0", Statement("innerAll", "pushi.e -3", leave("innerAll")) + kProbe));
    const std::vector<CInstance*> room = LiveRoom();
    ASSERT_EQ(room.size(), 4u);
    CInstance* const last = room.back();
    struct Case {
        const char* entry;
        std::string body;
    };
    const Case cases[] = {
        {"list", Visits({d}, a)},    // the list block is freed
        {"chain", Visits({b}, a)},   // the unvisited d is dropped with the chain
        {"single", Visits({c}, a)},
        // Inside with (child), with (other) swaps back to a; the outer turn resumes after it.
        {"nested", Visits({b}, a) + Visits({a}, b) + Visits({b}, a) + Visits({d}, a) + Visits({a}, d) + Visits({d}, a)},
        // A break out of the inner with (all) after its first turn (the room's last instance).
        {"nestedBreak", Visits({d}, a) + Visits({last}, d) + Visits({d}, a) + Visits({b}, a) + Visits({last}, b) +
                            Visits({b}, a) + Visits({a}, a) + Visits({last}, a) + Visits({a}, a)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entry);
        const Outcome run = RunBothAsA(k.entry);
        EXPECT_EQ(run.trace, k.body + Restored());
        EXPECT_TRUE(run.errors.empty());
    }
}

TEST_F(VMWithTest, RefusedTargetsReportAndSkipTheStatement) {
    LoadWorld(WithProgram("global", "pushi.e -5") + WithProgram("local", "pushi.e -7") +
              "entry notObject\n push.i 1\n conv.i.v\n pushenv object end_o\n body_o: call.i probe 0\n popz.v\n"
              "end_o: popenv body_o\n" + kProbe + "end\n");
    struct Case {
        const char* entry;
        const char* error;
    };
    const Case cases[] = {
        {"global", "Cannot use global in with statement"},
        {"local", "Cannot use local in with statement"},
        {"notObject", "FOo"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entry);
        const Outcome run = RunBothAsA(k.entry);
        EXPECT_EQ(run.trace, Restored());
        ASSERT_EQ(run.errors.size(), 1u);
        EXPECT_NE(run.errors[0].find(k.error), std::string::npos) << run.errors[0];
    }
}

// Damaged code whose body ends with an entry more on the stack, or one fewer, than it began with:
// its popenv would read that entry as the with-block. It is stopped there instead, in both forms
// of popenv, over a chain, a list and one instance, and the run keeps no list block.
TEST_F(VMWithTest, ABodyThatLeavesTheStackUnevenIsStoppedAtItsPopenv) {
    const auto leave = [](const std::string& name) { return " popenv leave\n b after_" + name + "\n"; };
    LoadWorld(WithProgram("chainExtra", "pushi.e 1", " push.i 7\n") +
              WithProgram("listExtra", "pushi.e 0", " push.i 7\n conv.i.v\n") +
              WithProgram("selfExtra", "pushi.e -1", " push.d 2.5\n") +
              WithProgram("leaveExtra", "pushi.e 0", " push.i 7\n" + leave("leaveExtra")) +
              WithProgram("chainShort", "pushi.e 1", " popz.i\n") +
              WithProgram("listShort", "pushi.e 0", " popz.i\n popz.i\n"));
    for (const char* entry : {"chainExtra", "listExtra", "selfExtra", "leaveExtra", "chainShort", "listShort"}) {
        SCOPED_TRACE(entry);
        const Outcome run = RunBothAsA(entry);
        ASSERT_FALSE(run.errors.empty());
        EXPECT_NE(run.errors[0].find("DoPopEnv :: Execution Engine type error"), std::string::npos) << run.errors[0];
    }
}

// Instances changed to an object or re-activated during the step are visited with it: each once,
// and only for exactly that object.
TEST_F(VMWithTest, PendingChangesAndActivationsJoinAnObjectTarget) {
    LoadWorld(WithProgram("empty", "pushi.e 3") + WithProgram("base", "pushi.e 0") + WithProgram("child", "pushi.e 1"));
    c->i_objindex = 3;  // changed to "empty" during this step
    ObjectChangeList.AddUnique(c);
    ActivationChangeList.AddUnique(b);  // already in its objects' lists
    ActivationChangeList.AddUnique(e);  // destroyed: never visited
    struct Case {
        const char* entry;
        std::string body;
    };
    // c is empty's at once. b, on the activation list though it never left its objects' lists
    // (deactivated and activated again in one step), is visited once, where the lists have it.
    const Case cases[] = {{"empty", Visits({c}, a)}, {"base", Visits({d, b, a}, a)}, {"child", Visits({b, d}, a)}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entry);
        EXPECT_EQ(RunBothAsA(k.entry).trace, k.body + Restored());
    }
    ObjectChangeList.Clear();
    ActivationChangeList.Clear();
}

TEST_F(VMWithTest, AThrowOutOfWithBodiesRestoresSelfAndOther) {
    // with (base) { with (all) { unwind } }: two list blocks, both freed by the unwinding.
    LoadWorld("entry nested\n" + Statement("outer", "pushi.e 0", Statement("inner", "pushi.e -3", " call.i unwind 0\n popz.v\n")) +
              kProbe + "end\n" + "entry single\n" + Statement("one", "pushi.e -2", " call.i unwind 0\n popz.v\n") + kProbe +
              "end\n");
    const std::vector<CInstance*> room = LiveRoom();
    ASSERT_EQ(room.size(), 4u);
    const int32_t open = VM_WithOpenCount();
    const Outcome nested = RunBothAsA("nested");
    EXPECT_EQ(nested.trace, Visits({d}, a) + Visits({room.back()}, d) + "U:" + std::to_string(a->i_id) + "/" +
                                std::to_string(c->i_id) + " ");
    EXPECT_TRUE(nested.errors.empty());
    const Outcome single = RunBothAsA("single");
    EXPECT_EQ(single.trace, Visits({c}, a) + "U:" + std::to_string(a->i_id) + "/" + std::to_string(c->i_id) + " ");
    EXPECT_EQ(VM_WithOpenCount(), open);
}

TEST_F(VMWithTest, CodeThatEndsInsideAWithBodyLeavesTheStatement) {
    // with (base) { probe; exit }: the end of the run frees the list block and closes the statement.
    LoadWorld("entry leave\n" + Statement("leave", "pushi.e 0", " exit.i\n") + kProbe + "end\n");
    const int32_t open = VM_WithOpenCount();
    const Outcome run = RunBothAsA("leave");
    EXPECT_EQ(run.trace, Visits({d}, a));
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(VM_WithOpenCount(), open);
    EXPECT_EQ(VM_WithOpenTotal, VM_WithOpenCount());
}

// Bodies of nothing but variable reads and stores: each visit must read and write the variables of
// the instance it visits, in the list form (object 0: d, b, a) and the chain form (object 1: b, d).
TEST_F(VMWithTest, EachVisitStoresIntoItsOwnInstance) {
    const std::string set = " push.i 10\n pop.v.i self.v\n";
    const std::string bump = " push.v self.v\n pushi.e 1\n add.i.v\n pop.v.v self.v\n";
    const std::string hundred = " push.v self.v\n push.i 100\n add.i.v\n pop.v.v self.v\n";
    const auto statement = [](const std::string& name, const std::string& target, const std::string& body) {
        return " " + target + "\n pushenv end_" + name + "\n body_" + name + ":\n" + body + "end_" + name +
               ": popenv body_" + name + "\n";
    };
    LoadWorld("entry stores\n" + statement("set", "pushi.e 0", set) + statement("bump", "pushi.e 0", bump + bump) +
              statement("hundred", "pushi.e 1", hundred) +
              statement("note", "pushi.e 0", " push.v self.v\n call.i note 1\n popz.v\n") + kProbe + "end\n");
    const Outcome run = RunBothAsA("stores");
    EXPECT_EQ(run.trace, "112 112 12 " + Restored());
    EXPECT_TRUE(run.errors.empty());
}

}  // namespace
