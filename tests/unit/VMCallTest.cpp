// Script calls into callees that need no locals object, and the returns that drop their arguments:
// both loops give the same values, and the caller's locals and arguments come back intact.
#include "VMHarness.h"

#include <string>
#include <vector>

#include "Files/Code/VM_CallForms.h"
#include "Files/Code/VM_Engine.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Variable/ObjectBase.h"

namespace {

void Probe(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, 100); }

class VMCall : public VMHarness {
public:
    void SetUp() override {
        VMHarness::SetUp();
        AddBuiltin("probe", Probe, -1);
    }
};

const char kPackage[] = R"(
GEN8
end
STRG
end
VARI
end
CODE
    entry fib              ; fib(n) from its argument alone
        pushbltn.v argument0
        pushi.e 2
        set.i.v lt
        bf recurse
        pushbltn.v argument0
        ret.v
    recurse:
        pushbltn.v argument0
        pushi.e 1
        sub.i.v
        call.i fib 1
        pushbltn.v argument0
        pushi.e 2
        sub.i.v
        call.i fib 1
        add.v.v
        ret.v
    end
    entry second           ; its second argument
        pushbltn.v argument1
        ret.v
    end
    entry doubled          ; y = argument0 * 2, through a local
        pushbltn.v argument0
        pushi.e 2
        mul.i.v
        pop.v.v local.y
        pushloc.v y
        ret.v
    end
    entry relay            ; doubled(argument0), with no local of its own
        pushbltn.v argument0
        call.i doubled 1
        ret.v
    end
    entry counts           ; argument_count
        pushbltn.v argument_count
        ret.v
    end
    entry probes           ; a built-in may read the locals object
        pushbltn.v argument0
        call.i probe 1
        ret.v
    end
    entry call_fib
        push.i 15
        conv.i.v
        call.i fib 1
        ret.v
    end
    entry ends_in_call     ; fib(6) as the last instruction: the return resumes at the end
        push.i 6
        conv.i.v
        call.i fib 1
    end
    entry gives_text       ; "t", with no arguments: the value goes where the call record lay
        push.s "t"
        conv.s.v
        ret.v
    end
    entry call_gives_text
        call.i gives_text 0
        ret.v
    end
    entry call_second      ; "a" (the last argument is pushed first), both texts dropped
        push.s "a"
        conv.s.v
        push.s "b"
        conv.s.v
        call.i second 2
        ret.v
    end
    entry keeps_local      ; x = 7; second("a", "b") dropped; fib(x) + relay(x) + x = 13 + 14 + 7
        push.i 7
        conv.i.v
        pop.v.v local.x
        push.s "a"
        conv.s.v
        push.s "b"
        conv.s.v
        call.i second 2
        popz.v
        pushloc.v x
        call.i fib 1
        pushloc.v x
        call.i relay 1
        add.v.v
        pushloc.v x
        add.v.v
        ret.v
    end
    entry nobody           ; with (an instance id nobody has) { }, then argument0: the handlers
        push.i 100500      ; read the callee's words, which the fast call left to the next sync
        pushenv end_n
    body_n:
        pushbltn.v argument0
        popz.v
    end_n:
        popenv body_n
        pushbltn.v argument0
        ret.v
    end
    entry call_nobody
        push.i 5
        conv.i.v
        call.i nobody 1
        ret.v
    end
    entry sets_text        ; local t = "abc"
        push.s "abc"
        conv.s.v
        pop.v.v local.t
        push.i 1
        conv.i.v
        ret.v
    end
    entry reads_text       ; local t, never set in this run
        pushloc.v t
        ret.v
    end
    entry closes           ; local x = 5; global.F = a script function closing over these locals
        push.i 5
        conv.i.v
        pop.v.v local.x
        push.i 100000
        conv.i.v
        call.i @@script_ref@@ 1
        pop.v.v global.F
        push.i 1
        conv.i.v
        ret.v
    end
    entry overwrites       ; local x = 99
        push.i 99
        conv.i.v
        pop.v.v local.x
        push.i 1
        conv.i.v
        ret.v
    end
    entry call_closes      ; closes(), then overwrites(): a recycled locals object would be the same
        call.i closes 0
        popz.v
        call.i overwrites 0
        ret.v
    end
    entry call_f_many      ; F(1) through the value call, 100000 times, with F as this
        push.i 100000
        conv.i.v
        pop.v.v global.n
    again:
        push.i 1
        conv.i.v
        push.v global.F
        push.v global.F
        call.v 1
        popz.v
        push.v global.n
        push.i 1
        conv.i.v
        sub.v.v
        pop.v.v global.n
        push.v global.n
        pushi.e 0
        set.i.v gt
        bt again
        push.i 1
        conv.i.v
        ret.v
    end
    entry callv_number     ; a call through a value that is no function
        push.i 1
        conv.i.v
        push.i 2
        conv.i.v
        call.v 0
        ret.v
    end
end
SCPT
    script fib
    script second
    script doubled
    script relay
    script nobody
    script closes
    script overwrites
    script gives_text
end
FUNC
end
)";

TEST_F(VMCall, CalleesWithoutLocalsGiveTheSameValuesInBothLoops) {
    ASSERT_TRUE(Load(kPackage));
    // A call record runs the handler until its callee is ready; the second run of each entry
    // makes its calls through the fast loop's own call form.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(RunBoth("call_fib").real, 610) << pass;
        VMRun given = RunBoth("call_gives_text");
        EXPECT_EQ(given.text, "t") << given;
        VMRun last = RunBoth("ends_in_call");
        EXPECT_TRUE(last.errors.empty()) << last;
        VMRun text = RunBoth("call_second");
        EXPECT_EQ(text.kind, VALUE_STRING) << pass;
        EXPECT_EQ(text.text, "a") << pass;
        VMRun with = RunBoth("call_nobody");
        EXPECT_EQ(with.real, 5) << pass;
        EXPECT_TRUE(with.errors.empty()) << with;
        VMRun run = RunBoth("keeps_local");
        EXPECT_EQ(run.real, 34) << pass;
        EXPECT_TRUE(run.errors.empty()) << run;
    }
}

TEST_F(VMCall, ACallThroughANumberRaisesATypeError) {
    ASSERT_TRUE(Load(kPackage));
    const VMRun run = RunBoth("callv_number");
    ASSERT_EQ(run.errors.size(), 1u) << run;
    EXPECT_NE(run.errors[0].find("TypeError: Invalid callv target #2"), std::string::npos) << run;
}

TEST_F(VMCall, ARecycledLocalsObjectComesBackUnset) {
    ASSERT_TRUE(Load(kPackage));
    const VMRun fresh = RunBoth("reads_text");
    ASSERT_FALSE(fresh.errors.empty()) << fresh;
    EXPECT_EQ(RunBoth("sets_text").real, 1);
    // The object that held the text is the next run's locals object.
    EXPECT_EQ(RunBoth("reads_text"), fresh);
}

TEST_F(VMCall, OnlyCodeThatCannotReachALocalsObjectRunsWithoutOne) {
    ASSERT_TRUE(Load(kPackage));
    const struct {
        const char* entry;
        bool needsNone;
    } cases[] = {
        {"fib", true},         // arguments, numbers, branches and script calls
        {"second", true},      //
        {"relay", true},       // its callee makes its own
        {"nobody", true},      // a with-statement
        {"doubled", false},    // a local variable
        {"counts", false},     // argument_count goes through the built-in variables
        {"probes", false},     // a built-in call
        {"keeps_local", false},
    };
    for (const auto& c : cases) {
        CCode* code = Entry(c.entry);
        ASSERT_NE(code, nullptr) << c.entry;
        if (!code->code->Prepared()) VM_Prepare(code->code);
        EXPECT_EQ(VM_NeedsNoLocals(code->code), c.needsNone) << c.entry;
        EXPECT_EQ(code->code->noLocals, c.needsNone) << c.entry << ": predecoding's note";
    }
}

// An event or a script run from the engine whose code cannot reach a locals object takes none in
// the register-resident loop (an event's has a slot for every local of the game); the general loop
// and code with a local still get one, which goes back to the pool afterwards.
TEST_F(VMCall, ARunOfCodeWithoutLocalsTakesNoLocalsObject) {
    ASSERT_TRUE(Load(kPackage));
    VMRun first = Run("call_fib");  // prepares the callees
    ASSERT_EQ(first.real, 610) << first;
    VM_FreeLocalsPool();
    EXPECT_EQ(Run("call_fib").real, 610);
    EXPECT_EQ(VM_FreeLocalsList, nullptr) << "the fast run made no locals object";
    EXPECT_EQ(Run("call_fib", {}, false).real, 610);
    EXPECT_NE(VM_FreeLocalsList, nullptr) << "the general loop's run made one";
    VM_FreeLocalsPool();
    EXPECT_EQ(Run("keeps_local").real, 34);
    EXPECT_NE(VM_FreeLocalsList, nullptr) << "code with a local made one";
}

// A script function made inside a call closes over the call's locals object: the return leaves that
// object to the function instead of the free list, so a later call's locals cannot overwrite what
// the function's scope holds.
TEST_F(VMCall, LocalsAFunctionClosesOverStayOutOfThePool) {
    ASSERT_TRUE(Load(kPackage));
    for (bool predecoded : {true, false}) {
        for (int pass = 0; pass < 2; ++pass) {  // the second pass makes the calls through the fast form
            VMRun run = Run("call_closes", {}, predecoded);
            ASSERT_EQ(run.real, 1) << run;
            RValue* f = g_GlobalObject->FindOrAddByName("F");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(f->Kind(), VALUE_OBJECT);
            ZVObjectBase* scope = JS_ScopeOf(f->obj);
            ASSERT_NE(scope, nullptr);
            for (ZVObjectBase* pooled = VM_FreeLocalsList; pooled != nullptr; pooled = pooled->poolNext)
                EXPECT_NE(pooled, scope) << "predecoded " << predecoded << " pass " << pass;
            // x is the one local set: the scope holds its 5, not the later call's 99.
            std::vector<double> numbers;
            for (int32_t i = 0; i < scope->slotCount; ++i)
                if (scope->slots[i].Kind() == VALUE_REAL) numbers.push_back(scope->slots[i].real);
            EXPECT_EQ(numbers, std::vector<double>{5}) << "predecoded " << predecoded << " pass " << pass;
        }
    }
}

// Outside object mode nothing collects script objects: a call through a function value gives its
// locals back when it returns, so a long loop of such calls leaves the count of live objects as it
// was (each call used to leave its locals object and an arguments object behind).
TEST_F(VMCall, CallsThroughAFunctionValueLeaveNoObjectBehind) {
    ASSERT_TRUE(Load(kPackage));
    ASSERT_FALSE(g_GameHeader.objectMode);
    ASSERT_EQ(Run("closes").real, 1);  // global.F: fib as a function value
    for (bool predecoded : {true, false}) {
        const int32_t before = g_GCObjectTable.count;
        const VMRun run = Run("call_f_many", {}, predecoded);
        ASSERT_EQ(run.real, 1) << run;
        EXPECT_TRUE(run.errors.empty()) << run;
        EXPECT_LE(g_GCObjectTable.count, before + 1) << "predecoded " << predecoded;
    }
}

}  // namespace
