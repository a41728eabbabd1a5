// Object mode: a script function closes over the locals object of the call that made it. The
// locals outlive that call while anything reaches them (the function's scope, or the scope link of
// a call's locals made inside them) and the collector frees them at its next pass once nothing
// does, as a game's frames collect.
#include "VMHarness.h"

#include <string>

#include "Files/Variable/GarbageCollector.h"
#include "Files/Variable/ObjectBase.h"

namespace {

// maker(v) keeps v in its local x and answers read, a function of x through the lexical chain.
// pair(v) sets global.inc (x += 1, then x) and global.get (x) over one locals object. outer(v)
// keeps v in x and answers mid; mid() answers read made inside mid's own call, whose locals reach
// x only through their scope link: mid drops its arguments object first (slot 0), whose callee
// would otherwise lead to outer's locals as well. Slot 0 of a call's locals is its arguments
// object, so the bodies keep x in slot 1.
const char kPackage[] = R"(
GEN8
    flags 0x8000
end
STRG
end
VARI
    var x instance 1
    var n global
    var sum global
    var f global
    var kept global
    var inc global
    var get global
end
CODE
    entry zv_lib
        exit.i
    maker_body:
        push.i 0
        conv.i.v
        pop.v.v local.zero
        pushbltn.v argument0
        pop.v.v local.x
        push.i 100001
        conv.i.v
        call.i @@script_ref@@ 1
        ret.v
    read_body:
        push.v lexical.x
        ret.v
    pair_body:
        pushbltn.v argument0
        pop.v.v local.x
        push.i 100003
        conv.i.v
        call.i @@script_ref@@ 1
        pop.v.v global.inc
        push.i 100001
        conv.i.v
        call.i @@script_ref@@ 1
        pop.v.v global.get
        push.i 0
        conv.i.v
        ret.v
    inc_body:
        push.v lexical.x
        push.i 1
        conv.i.v
        add.v.v
        pop.v.v lexical.x
        push.v lexical.x
        ret.v
    mid_body:
        push.i 0
        conv.i.v
        pop.v.v local.zero
        push.i 100001
        conv.i.v
        call.i @@script_ref@@ 1
        ret.v
    outer_body:
        push.i 0
        conv.i.v
        pop.v.v local.zero
        pushbltn.v argument0
        pop.v.v local.x
        push.i 100004
        conv.i.v
        call.i @@script_ref@@ 1
        ret.v
    end
    entry zv_Script_maker shares zv_lib at maker_body args 1 locals 2
    entry zv_Script_read shares zv_lib at read_body args 0 locals 2
    entry zv_Script_pair shares zv_lib at pair_body args 1 locals 2
    entry zv_Script_inc shares zv_lib at inc_body args 0 locals 2
    entry zv_Script_mid shares zv_lib at mid_body args 0 locals 2
    entry zv_Script_outer shares zv_lib at outer_body args 1 locals 2
    entry churn            ; argument0 times: sum += maker(n)(), n counting down
        pushbltn.v argument0
        pop.v.v global.n
        push.i 0
        conv.i.v
        pop.v.v global.sum
    again:
        push.v global.n
        call.i maker 1
        pop.v.v global.f
        push.v global.f
        push.v global.f
        call.v 0
        push.v global.sum
        add.v.v
        pop.v.v global.sum
        push.v global.n
        push.i 1
        conv.i.v
        sub.v.v
        pop.v.v global.n
        push.v global.n
        pushi.e 0
        set.i.v gt
        bt again
        push.i 0
        conv.i.v
        pop.v.v global.f
        push.v global.sum
        ret.v
    end
    entry escape           ; global.kept = maker(42)
        push.i 42
        conv.i.v
        call.i maker 1
        pop.v.v global.kept
        push.i 0
        conv.i.v
        ret.v
    end
    entry nest             ; global.kept = outer(42)(), outer's function dropped
        push.i 42
        conv.i.v
        call.i outer 1
        pop.v.v global.f
        push.v global.f
        push.v global.f
        call.v 0
        pop.v.v global.kept
        push.i 0
        conv.i.v
        pop.v.v global.f
        push.i 0
        conv.i.v
        ret.v
    end
    entry call_kept
        push.v global.kept
        push.v global.kept
        call.v 0
        ret.v
    end
    entry make_pair        ; pair(7), then inc(): 8
        push.i 7
        conv.i.v
        call.i pair 1
        popz.v
        push.v global.inc
        push.v global.inc
        call.v 0
        ret.v
    end
    entry drop_inc
        push.i 0
        conv.i.v
        pop.v.v global.inc
        push.i 0
        conv.i.v
        ret.v
    end
    entry call_get
        push.v global.get
        push.v global.get
        call.v 0
        ret.v
    end
end
SCPT
    script maker zv_Script_maker
    script read zv_Script_read
    script pair zv_Script_pair
    script inc zv_Script_inc
    script mid zv_Script_mid
    script outer zv_Script_outer
end
FUNC
end
)";

class VMClosure : public VMHarness {
protected:
    // A frame's collection, then other closures made and dropped, which take whatever objects the
    // collection freed.
    void CollectAndReuse() {
        GC_Collect();
        const VMRun run = Run("churn", {Real(50)});
        ASSERT_EQ(run.real, 50 * 51 / 2) << run;
        GC_Collect();
    }
};

// 100,000 closures made and called, in batches as a game's frames would make them, with a
// collection after each batch: the count of live objects comes back to the same figure each time.
TEST_F(VMClosure, TheLocalsOfClosuresAreFreedOnceNothingReachesThem) {
    ASSERT_TRUE(Load(kPackage));
    ASSERT_TRUE(g_GameHeader.objectMode);
    ASSERT_EQ(Run("churn", {Real(3)}).real, 6);  // prepares the code
    GC_Collect();
    const int32_t live = g_GCObjectTable.count;
    constexpr int kBatches = 100, kCalls = 1000;
    for (int batch = 0; batch < kBatches; ++batch) {
        // Both loops: the predecoded one makes the calls through its own call forms.
        const VMRun run = Run("churn", {Real(kCalls)}, batch % 2 == 0);
        ASSERT_EQ(run.real, kCalls * (kCalls + 1) / 2) << run;
        GC_Collect();
        ASSERT_EQ(g_GCObjectTable.count, live) << "after batch " << batch;
    }
}

// Closures still reached keep their locals through collections: one kept in a global, one of two
// sharing a locals object when the other is dropped, and one whose enclosing locals are reached
// only through the scope link of the call it was made in.
TEST_F(VMClosure, ReachedClosuresKeepTheirLocals) {
    ASSERT_TRUE(Load(kPackage));
    struct Case {
        const char* what;
        const char* make;    // entry run first, answering first
        double first;
        const char* drop;    // entry run before the collection ("" none)
        const char* call;    // entry run after it, answering later
        double later;
    };
    const Case cases[] = {
        {"kept in a global", "escape", 0, "", "call_kept", 42},
        {"sharing locals with a dropped closure", "make_pair", 8, "drop_inc", "call_get", 8},
        {"enclosing locals reached through the scope link", "nest", 0, "", "call_kept", 42},
    };
    for (const Case& c : cases) {
        const VMRun made = Run(c.make);
        ASSERT_EQ(made.real, c.first) << c.what << " " << made;
        if (*c.drop != '\0') ASSERT_EQ(Run(c.drop).real, 0) << c.what;
        CollectAndReuse();
        const VMRun later = Run(c.call);
        EXPECT_EQ(later.kind, VALUE_REAL) << c.what << " " << later;
        EXPECT_EQ(later.real, c.later) << c.what << " " << later;
        EXPECT_TRUE(later.errors.empty()) << c.what << " " << later;
    }
}

}  // namespace
