// The stack-type check of predecoding: code that reads a stack entry as a type it certainly is not
// (or pops an empty stack) is refused before it runs; sound code of every shape still runs, and
// so does code whose types the check cannot follow.
#include "VMHarness.h"

#include <string>

namespace {

// Feeds two tables of small assembly programs through the virtual machine and compares each
// outcome with its table row. Each test joins its whole table into one package, one entry per row
// plus the script twice, loads it once and then runs the entries by index. For the refused rows
// the exact error text and byte offset must match, and the probe counter shared with the built-in
// must stay at zero. For the sound rows only the returned number counts, along with the absence of
// a damage report.
int g_probes = 0;
// probe(...): counts its calls and answers 100 + the sum of its numbers.
void Probe(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Counted before anything else, so a single call from a program that should have been refused
    // shows up in the counter.
    ++g_probes;
    double sum = 100;
    // Reads the number without looking at the kind, so the programs turn each argument into a
    // variable with conv.i.v before the call. probe(1, 2) gives 103, and passing that to probe
    // again gives 203.
    for (int32_t i = 0; i < argc; ++i) sum += args[i].real;
    RValue_SetReal(result, sum);
}

// Wraps finished entries into package text. Every entry in the code must bring its own end line,
// because the first end added here closes the CODE section. The order of the script lines matters:
// twice is script 0, the number the script_execute programs push.
std::string Package(const std::string& code) {
    return "GEN8\nend\nSTRG\nend\nVARI\nend\nCODE\n" + code +
           "end\nSCPT\nscript twice\nscript ghost -1\nend\nFUNC\nend\n";
}

// A script the programs call: twice(x) = x + x (script 0); ghost has no code.
const char kTwice[] = "entry twice\n pushi.e 0\n conv.i.v\n call.i test_arg 1\n dup.v 0\n add.v.v\n ret.v\nend\n";

// Hands a script its own argument by index, which is how twice reads x. An index outside 0 to
// VM_ArgCount - 1 leaves the result as the caller set it up.
void TestArg(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t i = static_cast<int32_t>(args[0].real);
    if (i >= 0 && i < VM_ArgCount) RValue_Copy(result, &VM_Args[i]);
}

class VMVerify : public VMHarness {
protected:
    void SetUp() override {
        VMHarness::SetUp();
        g_probes = 0;
        // The count of -1 lets programs call probe with any number of arguments; they use none,
        // one and two. test_arg is fixed at one.
        AddBuiltin("probe", Probe, -1);
        AddBuiltin("test_arg", TestArg, 1);
    }
};

// Each program starts with a probe call, so a refused one shows that nothing of it ran.
struct Refused {
    const char* name;
    const char* code;
    int32_t at;  // byte offset of the faulty instruction, counted after the 12-byte probe call
    // Compared as part of the whole message, so a rewording in the checker has to be repeated in
    // the two constants below.
    const char* why;
};
constexpr char kWrongType[] = "instruction reads a stack entry of another type";
constexpr char kUnderflow[] = "instruction pops more than the stack holds";
const Refused kRefused[] = {
    {"add.v.v over two int32 entries", "push.i 1\n push.i 2\n add.v.v\n ret.v", 16, kWrongType},
    {"pop.v.v of an int32 entry", "push.i 5\n pop.v.v global.g\n pushglb.v g\n ret.v", 8, kWrongType},
    {"a conflict kept on both paths of a merge",
     "push.i 1\n bf other\n push.i 2\n b join\n other: push.i 3\n join: push.i 4\n add.v.v\n ret.v", 40,
     kWrongType},
    {"a conflict after a loop",
     "push.i 0\n top: push.i 1\n add.i.i\n dup.i 0\n push.i 3\n set.i.i lt\n bt top\n ret.v", 40, kWrongType},
    {"a string read as a double", "push.s \"a\"\n push.d 1\n add.d.d\n ret.d", 20, kWrongType},
    {"a double read as a string", "push.d 1\n push.s \"a\"\n add.s.s\n ret.v", 20, kWrongType},
    {"an int64 read as an int32", "push.l 1\n push.i 2\n mul.i.i\n ret.i", 20, kWrongType},
    {"a variable tested as a bool", "pushi.e 1\n conv.i.v\n bt end\n end: exit.i", 8, kWrongType},
    {"a built-in given an int32 argument", "push.i 1\n call.i probe 1\n ret.v", 8, kWrongType},
    {"a script given an int32 argument", "push.i 1\n call.i twice 1\n ret.v", 8, kWrongType},
    {"a conflict behind a break word", "push.i 1\n push.i 2\n break.e 5\n add.v.v\n ret.v", 20, kWrongType},
    {"dup.v over an int32", "push.i 1\n dup.v 0\n ret.v", 8, kWrongType},
    {"an array index that is a string", "push.s \"k\"\n push.i 7\n pop.i.i local.a[]\n exit.i", 16, kWrongType},
    {"conv.v.i of a bool", "push.b true\n conv.v.i\n ret.i", 8, kWrongType},
    {"pushenv over a variable-typed target",
     "pushi.e 1\n conv.i.v\n pushenv end\n body: call.i probe 0\n popz.v\n end: popenv body\n exit.i", 8, kWrongType},
    {"pushenv object over an int32",
     "push.i 1\n pushenv object end\n body: call.i probe 0\n popz.v\n end: popenv body\n exit.i", 8, kWrongType},
    {"pushenv of an empty stack", "pushenv end\n body: popenv body\n end: exit.i", 0, kUnderflow},
    {"popz.v of an empty stack", "popz.v\n exit.i", 0, kUnderflow},
    {"add of one entry", "push.i 1\n add.i.i\n ret.i", 8, kUnderflow},
    {"a call with more arguments than entries", "pushi.e 1\n conv.i.v\n call.i probe 2\n ret.v", 8, kUnderflow},
    // A script call replaces its arguments by one value: checking goes on after it.
    {"a store's index and value swapped after a script call",
     "pushi.e 2\n conv.i.v\n call.i twice 1\n popz.v\n pushi.e 0\n push.i 1\n conv.i.v\n pop.v.v global.a[]\n exit.i",
     36, kWrongType},
    {"a script's result read as an int32", "pushi.e 2\n conv.i.v\n call.i twice 1\n push.i 1\n add.i.i\n ret.i", 24,
     kWrongType},
    {"script_execute's result tested as a bool",
     "pushi.e 4\n conv.i.v\n pushi.e 0\n conv.i.v\n call.i script_execute 2\n bt end\n end: exit.i", 24, kWrongType},
    {"two entries taken after a script call that left one",
     "pushi.e 2\n conv.i.v\n call.i twice 1\n popz.v\n popz.v\n exit.i", 20, kUnderflow},
};

TEST_F(VMVerify, CertainTypeConflictsAreRefusedBeforeAnythingRuns) {
    std::string code;
    // Entries are named by their index, so rows can be added or moved freely. The popz.v drops the
    // probe's result, which gives every row an empty stack to start from; the underflow rows
    // depend on that.
    for (size_t i = 0; i < std::size(kRefused); ++i)
        code += "entry r" + std::to_string(i) + "\n call.i probe 0\n popz.v\n" + kRefused[i].code + "\nend\n";
    // Loading succeeds although every r entry is damaged: the refusal belongs to running an entry,
    // not to loading the package.
    ASSERT_TRUE(Load(Package(code + kTwice)));
    for (size_t i = 0; i < std::size(kRefused); ++i) {
        const Refused& c = kRefused[i];
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so the counter is cleared per row to keep one
        // failing row from failing the rest.
        g_probes = 0;
        VMRun run = RunBoth(("r" + std::to_string(i)).c_str());
        EXPECT_EQ(g_probes, 0) << "nothing of the code runs";
        EXPECT_FALSE(run.gotResult);
        // The 12 bytes are the call (8) and popz.v (4) put before each row. Row 0 has its fault at
        // 16, so its message must end in "at byte 28".
        const std::string expected = "Damaged code in r" + std::to_string(i) + ": " + c.why + " at byte " +
                                     std::to_string(c.at + 12);
        // Comparing the whole list also demands that the refusal is reported exactly once, with no
        // follow-up error.
        EXPECT_EQ(run.errors, std::vector<std::string>{expected}) << run;
    }
}

struct Runs {
    const char* name;
    const char* code;
    // Integer and bool results are compared as doubles too, so one field serves every return type.
    double result;
};
// The last value pushed is on top. pop.i.i to an array takes the value from the top and the index
// below it, while pop.v.i and pop.v.v take the index from the top; the array row writes 42 and 7
// through both forms and adds them to 49. In the dup row, dup.i 1 copies two entries, so 2 3 2 3
// sums to 10. In script_execute the script number is pushed last, making it the first argument:
// twice(4) + 1 = 9.
const Runs kRuns[] = {
    {"typed arithmetic", "push.i 2\n push.i 3\n add.i.i\n push.d 1.5\n mul.d.i\n ret.d", 7.5},
    {"int64 with int32 gives a wide result", "push.l 4\n push.i 3\n sub.i.l\n ret.l", 1},
    {"strings join and convert", "push.s \"4\"\n push.s \"2\"\n add.s.s\n conv.s.d\n ret.d", 42},
    {"a variable beside a number", "push.i 5\n conv.i.v\n push.i 2\n add.i.v\n ret.v", 7},
    {"neg and not keep their type", "push.i 5\n neg.i\n push.b false\n not.b\n conv.b.i\n add.i.i\n ret.i", -4},
    {"a comparison feeds a branch",
     "push.i 1\n push.i 2\n set.i.i lt\n bf no\n push.i 10\n b end\n no: push.i 20\n end: ret.i", 10},
    {"a loop keeps its stack on the back edge",
     "push.i 0\n top: push.i 1\n add.i.i\n dup.i 0\n push.i 3\n set.i.i lt\n bt top\n ret.i", 3},
    {"a merge of different stacks is not checked past it",
     "push.i 1\n bt a\n push.d 2.5\n b join\n a: push.i 4\n join: popz.i\n push.i 9\n ret.i", 9},
    {"dup copies several entries", "push.i 2\n push.i 3\n dup.i 1\n add.i.i\n add.i.i\n add.i.i\n ret.i", 10},
    {"stores and loads", "push.i 6\n conv.i.v\n dup.v 0\n pop.v.v global.g\n pushglb.v g\n add.v.v\n ret.v", 12},
    {"an array element through both pop forms",
     "pushi.e 1\n push.i 42\n pop.i.i local.a[]\n push.i 7\n pushi.e 2\n pop.v.i local.a[]\n"
     "pushi.e 1\n push.v local.a[]\n pushi.e 2\n push.v local.a[]\n add.v.v\n ret.v", 49},
    {"a string stored by the variable form", "push.s \"ab\"\n pop.v.s global.t\n push.i 1\n ret.i", 1},
    {"built-in calls", "push.i 2\n conv.i.v\n push.i 1\n conv.i.v\n call.i probe 2\n call.i probe 1\n ret.v", 203},
    {"script calls", "push.i 4\n conv.i.v\n call.i twice 1\n push.i 1\n add.i.v\n ret.v", 9},
    {"a store after a script call",
     "pushi.e 2\n conv.i.v\n call.i twice 1\n push.i 1\n conv.i.v\n pushi.e 0\n pop.v.v global.a[]\n"
     " pushi.e 0\n push.v global.a[]\n add.v.v\n ret.v", 5},
    {"script_execute",
     "pushi.e 4\n conv.i.v\n pushi.e 0\n conv.i.v\n call.i script_execute 2\n push.i 1\n add.i.v\n ret.v", 9},
    {"a script without code leaves 0 for its arguments",
     "push.i 5\n conv.i.v\n push.i 6\n conv.i.v\n call.i ghost 2\n push.i 7\n add.i.v\n ret.v", 7},
    {"a with-loop over no instance", "pushi.e -4\n pushenv end\n body: call.i probe 0\n popz.v\n end: popenv body\n"
                                     " push.i 5\n ret.i", 5},
    {"a target from the stack", "push.i 3\n conv.i.v\n pushi.e -5\n pop.v.v stack.x\n push.i 8\n ret.i", 8},
    {"the index check leaves its index", "push.i 4\n break.e chkindex\n ret.i", 4},
    {"falling off the end", "push.i 1\n popz.i", 0},
};

TEST_F(VMVerify, SoundCodeOfEveryShapeRuns) {
    std::string code;
    // No probe is put in front here, since the returned number already shows that the entry ran to
    // its end.
    for (size_t i = 0; i < std::size(kRuns); ++i) code += "entry s" + std::to_string(i) + "\n" + kRuns[i].code + "\nend\n";
    ASSERT_TRUE(Load(Package(code + kTwice)));
    for (size_t i = 0; i < std::size(kRuns); ++i) {
        SCOPED_TRACE(kRuns[i].name);
        VMRun run = RunBoth(("s" + std::to_string(i)).c_str());
        // Only a damage report fails this check; other errors are let through, and the result
        // below still has to match.
        EXPECT_TRUE(run.errors.empty() || run.errors[0].find("Damaged code") == std::string::npos) << run;
        // An entry that ends without a ret is expected to leave 0 here, as the last row does.
        EXPECT_EQ(run.real, kRuns[i].result) << run;
    }
}

}  // namespace
