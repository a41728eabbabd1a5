// The external_ built-ins as scripts call them: external_define's checks and reports, the
// numbered forms, external_call's refusals and external_free, against the test library.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "FileAreaFixture.h"
#include "Files/Extension/ExternalDll.h"
#include "Files/Runner/GameHeader.h"
#include "MiscBuiltinFixture.h"
#include "ScriptErrorCatcher.h"

namespace {

// Each test starts from an emptied function table that holds only what InitMiscFunctions enters,
// with a copy of the test library in the game folder. The library log is the witness for whether a
// call reached native code, so a test can tell a refusal from a call that merely returned 0.
class ExternalBuiltinsTest : public FileAreaTest {
protected:
    void SetUp() override {
        FileAreaTest::SetUp();
        // The whole header is kept, not just the steam flag, and TearDown copies it back, so a
        // test may change other header fields without affecting the next one.
        m_header = g_GameHeader;
        g_GameHeader.steam = false;
        Code_Function_Free();
        InitMiscFunctions();
        // Set before a test makes its first call. The same path is read back by Calls(), and the
        // file lies under root, so each test needs the base SetUp to have run by this point.
        setenv("ZVEXT_LOG", (root / "calls.txt").c_str(), 1);
        fs::copy_file(CORVANE_TEST_EXTENSION, game / "zvtestext.so");
    }
    void TearDown() override {
        // Libraries and definitions are dropped while the game folder still stands; the base
        // TearDown comes last, mirroring SetUp.
        DLL_FreeAll();
        DLL_ForgetAll();
        unsetenv("ZVEXT_LOG");
        Code_Function_Free();
        g_GameHeader = m_header;
        FileAreaTest::TearDown();
    }

    // Runs the registered handler of name; the result starts as the number 0.
    static OwnedValue BuiltIn(const char* name, const std::vector<OwnedValue>& arguments) {
        OwnedValue result(0.0);
        int32_t index = -1;
        BuiltinFunction* entry = Code_FindFunction(name, index) ? Code_GetFunction(index) : nullptr;
        EXPECT_NE(entry, nullptr) << name;
        if (entry == nullptr) return result;
        std::vector<RValue> args;
        // Each argument is retained for the call and released after it, so the caller's values
        // keep their own reference and the same OwnedValue can be passed to several calls, as add
        // is below.
        for (const OwnedValue& a : arguments) args.push_back(RValue_Retained(a.get()));
        // The handler gets the true number of values passed, not the count it was registered with.
        // That is what lets the tests send too few or too many.
        entry->handler(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        for (RValue& a : args) RValue_Release(&a);
        return result;
    }
    std::string Calls() const { return Read(root / "calls.txt"); }

private:
    GameHeader m_header;
};

OwnedValue R(double x) { return OwnedValue(x); }
OwnedValue T(const char* text) { return OwnedValue(text); }

// external_define(dll, name, call type, result type, n, n types)
std::vector<OwnedValue> Definition(const char* name, std::vector<double> types) {
    // The fifth value is the number of types, so the count agrees with the list: two types give 5
    // + 2 = 7 arguments. Cases that need a count that disagrees spell out their arguments instead.
    std::vector<OwnedValue> args = {T("zvtestext.dll"), T(name), R(0), R(0), R(static_cast<double>(types.size()))};
    for (double type : types) args.push_back(R(type));
    return args;
}

TEST_F(ExternalBuiltinsTest, ExternalDefineChecksItsArgumentsBeforeDefining) {
    struct Case {
        const char* label;
        std::vector<OwnedValue> args;
        bool defined;
        const char* report;  // null: none
    };
    // The refusals sit on both sides of the limits: 17 arguments fail where 16 pass, and 5 with
    // one string fail where 4 strings pass.
    const Case cases[] = {
        {"a count of 1 among 5 arguments", {T("zvtestext.dll"), T("zvext_add"), R(0), R(0), R(1)}, false,
         "Wrong number of arguments to external_define()"},
        {"4 arguments", {T("zvtestext.dll"), T("zvext_add"), R(0), R(0)}, false,
         "Wrong number of arguments to external_define()"},
        {"17 declared arguments", Definition("zvext_weigh16", std::vector<double>(17, 0)), false,
         "DLL functions can have at most 16 arguments"},
        {"5 arguments, one a string", Definition("zvext_weigh5", {0, 0, 1, 0, 0}), false,
         "DLL functions with more than 4 arguments cannot have string arguments"},
        {"an entry point the library lacks", Definition("zvext_missing", {0}), false,
         "Error defining an external function."},
        {"16 reals", Definition("zvext_weigh16", std::vector<double>(16, 0)), true, nullptr},
        {"4 strings", Definition("zvext_join4", {1, 1, 1, 1}), true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each case, so a report belongs to the case that raised it.
        ScriptErrorCatcher catcher;
        const OwnedValue id = BuiltIn("external_define", c.args);
        if (c.defined)
            EXPECT_GE(id.Real(), 0.0);
        else
            EXPECT_EQ(id.Real(), -1.0);
        EXPECT_EQ(ScriptErrorCatcher::Only(), c.report != nullptr ? c.report : "");
    }
}

TEST_F(ExternalBuiltinsTest, NumberedFormsDeclareTheirArgumentsAndCallWithThem) {
    // external_define2 with types 1 and 0: the first argument is a text.
    const OwnedValue repeat = BuiltIn("external_define2", {T("zvtestext.dll"), T("zvext_repeat"), R(1), R(0), R(1)});
    // An assertion, because the id is used next to fetch the definition and read through the
    // pointer.
    ASSERT_GE(repeat.Real(), 0.0);
    const CDllFunction* defined = DLL_Get(static_cast<int32_t>(repeat.Real()));
    EXPECT_EQ(defined->argc, 2);
    EXPECT_EQ(defined->stringFlags[0], 1);
    EXPECT_EQ(defined->stringFlags[1], 0);
    EXPECT_EQ(defined->returnsString, 1);
    EXPECT_EQ(BuiltIn("external_call2", {R(repeat.Real()), T("ab"), R(2)}).Text(), "abab");

    const OwnedValue weigh = BuiltIn("external_define5", {T("zvtestext.dll"), T("zvext_weigh5"), R(0)});
    ASSERT_GE(weigh.Real(), 0.0);
    // 55 is 1*1 + 2*2 + 3*3 + 4*4 + 5*5, so two values passed in the wrong order would change the
    // answer.
    EXPECT_EQ(BuiltIn("external_call5", {R(weigh.Real()), R(1), R(2), R(3), R(4), R(5)}).Real(), 55.0);
    EXPECT_EQ(BuiltIn("external_call", {R(weigh.Real()), R(1), R(2), R(3), R(4), R(5)}).Real(), 55.0);
    // A numbered call given fewer values than its number reads none it was not given.
    EXPECT_EQ(BuiltIn("external_call5", {R(weigh.Real()), R(1)}).Real(), 0.0);
}

TEST_F(ExternalBuiltinsTest, ExternalCallRefusesNegativeIdsAndMoreThanSixteenArguments) {
    const OwnedValue add = BuiltIn("external_define", Definition("zvext_add", {0, 0}));
    ASSERT_GE(add.Real(), 0.0);
    EXPECT_EQ(BuiltIn("external_call", {R(-1), R(1), R(2)}).Real(), -1.0);
    // The id plus 17 values: one more than the sixteen a function can take, the id not counted.
    std::vector<OwnedValue> seventeen = {add};
    for (int i = 0; i < 17; ++i) seventeen.push_back(R(i));
    EXPECT_EQ(BuiltIn("external_call", seventeen).Real(), 0.0);
    // An empty log shows that both calls were turned down before the library ran; the results -1
    // and 0 alone could not prove it.
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(BuiltIn("external_call", {add, R(1), R(2)}).Real(), 3.0);

    // external_free takes the path as resolved; the definition stays and answers 0.
    BuiltIn("external_free", {T((game / "zvtestext.so").c_str())});
    EXPECT_EQ(BuiltIn("external_call", {add, R(1), R(2)}).Real(), 0.0);
    // One line only: the call made after external_free returned 0 without entering the library.
    EXPECT_EQ(Calls(), "add 1 2\n");
}

}  // namespace
