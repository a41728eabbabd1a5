// Extension packages from EXTN chunks written by the package writer: the reserved package, the
// bindings by id and file kind, argument lists past 16, negative ids, and damaged chunks. The
// library files name the test library (tests/extlib) copied into the game folder.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FileAreaFixture.h"
#include "Files/Code/Code_Function.h"
#include "Files/Extension/Extension.h"
#include "Files/Extension/ExternalDll.h"
#include "Files/Runner/Package.h"
#include "MiscBuiltinFixture.h"
#include "packwriter/PackageText.h"

namespace {

class ExtensionTest : public FileAreaTest {
protected:
    void SetUp() override {
        FileAreaTest::SetUp();
        m_savedPackage = g_Package;
        setenv("ZVEXT_LOG", (root / "calls.txt").c_str(), 1);
        fs::copy_file(CORVANE_TEST_EXTENSION, game / "zvtestext.so");
    }
    void TearDown() override {
        Extension_Clear();
        DLL_FreeAll();
        DLL_ForgetAll();
        g_Package = m_savedPackage;
        unsetenv("ZVEXT_LOG");
        FileAreaTest::TearDown();
    }

    // Builds a package around the EXTN block (lines of the writer's text form) and hands its EXTN
    // chunk to the loader, as the chunk walk does.
    bool Load(const std::string& extn) {
        std::string error;
        m_bytes = Pack_FromText("GEN8\n name \"ExtTest\"\nend\nSTRG\nend\n" + extn, &error);
        EXPECT_FALSE(m_bytes.empty()) << error;
        g_Package.data = m_bytes.data();
        g_Package.size = static_cast<uint32_t>(m_bytes.size());
        for (size_t at = 8; at + 8 <= m_bytes.size();) {
            uint32_t length;
            std::memcpy(&length, &m_bytes[at + 4], 4);
            if (std::memcmp(&m_bytes[at], "EXTN", 4) == 0) return Extension_Load(&m_bytes[at + 8], length, m_bytes.data());
            at += 8 + length;
        }
        ADD_FAILURE() << "no EXTN chunk";
        return false;
    }
    bool LoadAndBind(const std::string& extn) { return Load(extn) && Extension_Prepare(); }

    // Extension_Call with real arguments; the result starts as the text "caller", so a call that
    // leaves it shows.
    static OwnedValue Call(int32_t id, std::vector<OwnedValue> arguments, bool* bound = nullptr) {
        std::vector<RValue> args;
        for (const OwnedValue& a : arguments) args.push_back(RValue_Retained(a.get()));
        OwnedValue result("caller");
        const bool answered = Extension_Call(id, static_cast<int32_t>(args.size()), args.data(), result.get());
        if (bound != nullptr) *bound = answered;
        for (RValue& a : args) RValue_Release(&a);
        return result;
    }
    std::string Calls() const { return Read(root / "calls.txt"); }

private:
    std::vector<uint8_t> m_bytes;
    LoadedPackage m_savedPackage;
};

OwnedValue R(double x) { return OwnedValue(x); }
OwnedValue T(const char* text) { return OwnedValue(text); }

TEST_F(ExtensionTest, TheReservedPackageIsDroppedAndItsLowerCaseTwinKept) {
    ASSERT_TRUE(LoadAndBind(R"(EXTN
    package ZarvoGames
    file zvtestext.dll init zvext_setup final zvext_setup
    function zvext_setup id 3 external zvext_init
    package zarvogames
    file zvtestext.dll
    function kept_mark id 1 external zvext_mark
end
)"));
    EXPECT_EQ(Extension_Count(), 2);
    EXPECT_EQ(Extension_GetPackage(0), nullptr);
    ASSERT_NE(Extension_GetPackage(1), nullptr);
    EXPECT_EQ(Extension_FindFunction("zvext_setup"), -1);
    EXPECT_EQ(Extension_FindFunction("kept_mark"), 1);
    EXPECT_EQ(Extension_GetArgCount(3), -100);
    EXPECT_EQ(Code_GetArgCount(kFunctionExtensionBase + 3), -100);
    bool bound = true;
    Call(3, {}, &bound);
    EXPECT_FALSE(bound);
    EXPECT_TRUE(Extension_RunInitFunctions());
    EXPECT_TRUE(Extension_RunFinalFunctions());
    EXPECT_EQ(DLL_Count(), 1);
    EXPECT_EQ(Calls(), "");
}

TEST_F(ExtensionTest, AnEmptyChunkBindsOnlyIdZeroToNothing) {
    ASSERT_TRUE(LoadAndBind("EXTN\nend\n"));
    EXPECT_EQ(Extension_Count(), 0);
    bool bound = false;
    const OwnedValue zero = Call(0, {R(1)}, &bound);
    EXPECT_TRUE(bound);
    EXPECT_EQ(zero.Kind(), VALUE_REAL);
    EXPECT_EQ(zero.Real(), 0.0);
    Call(1, {}, &bound);
    EXPECT_FALSE(bound);
    Call(-1, {}, &bound);
    EXPECT_FALSE(bound);
}

// Library files call their library; placeholder files answer without a call and leave the
// caller's result; other kinds are found and counted but answer 0.
TEST_F(ExtensionTest, FileKindsDecideHowFunctionsAnswer) {
    ASSERT_TRUE(LoadAndBind(R"(EXTN
    package Kinds
    file zvtestext.dll kind 1
    function add id 1 external zvext_add args 0 0
    file nothing.dll kind 4
    function placeholder id 2 args 0
    file other.js kind 2
    function scripted id 3 args 0 0 0
    file other.txt kind 3
    function listed id 4 args 1
end
)"));
    struct Case {
        const char* function;
        std::vector<OwnedValue> args;
        int32_t argCount;
        uint32_t kind;
        double real;  // for a real answer
    };
    const Case cases[] = {
        {"add", {R(2), R(3)}, 2, VALUE_REAL, 5},
        {"placeholder", {R(1), R(2), R(3)}, 1, VALUE_STRING, 0},  // counts are not checked; nothing runs
        {"scripted", {R(1), R(2), R(3)}, 3, VALUE_REAL, 0},
        {"listed", {T("x")}, 1, VALUE_REAL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        const int32_t id = Extension_FindFunction(c.function);
        ASSERT_GE(id, 1);
        EXPECT_EQ(Extension_GetArgCount(id), c.argCount);
        int32_t index = -1;
        ASSERT_TRUE(Code_FindFunction(c.function, index));
        EXPECT_EQ(Code_GetArgCount(index), c.argCount) << "the interpreter's count of an extension function";
        bool bound = false;
        const OwnedValue result = Call(id, c.args, &bound);
        EXPECT_TRUE(bound);
        EXPECT_EQ(result.Kind(), c.kind);
        if (c.kind == VALUE_REAL) EXPECT_EQ(result.Real(), c.real);
        else EXPECT_EQ(result.Text(), "caller");
    }
    EXPECT_EQ(DLL_Count(), 1);
    EXPECT_EQ(Calls(), "add 2 3\n");
}

TEST_F(ExtensionTest, LibraryFunctionsBindByIdWithinTheLibraryLimits) {
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += " 2";
    ASSERT_TRUE(LoadAndBind(R"(EXTN
    package Library
    file zvtestext.dll
    function first id 0 external zvext_add args 0 0
    function repeat id 2 external zvext_repeat return 1 args 1 0
    function negative id -5 external zvext_mark
    function twenty id 4 external zvext_weigh16 args)" + twenty + R"(
    function any id 5 external zvext_mark argcount -1
end
)"));
    // Id 0 is an ordinary id.
    EXPECT_EQ(Extension_FindFunction("first"), 0);
    EXPECT_EQ(Call(0, {R(2), R(5)}).Real(), 7.0);
    EXPECT_EQ(Call(2, {T("ab"), R(2)}).Text(), "abab");

    // A negative id binds nothing and is not found by name.
    EXPECT_EQ(Extension_FindFunction("negative"), -1);
    bool bound = true;
    Call(-5, {}, &bound);
    EXPECT_FALSE(bound);

    // Twenty argument types: sixteen kept, the count stays 20 and the library table refuses it.
    const CExtensionFunction* twentyTypes = Extension_GetPackage(0)->files[0]->functions[3].get();
    EXPECT_EQ(twentyTypes->argCount, 20);
    EXPECT_EQ(Extension_GetArgCount(4), 20);
    EXPECT_NE(Log().find("ERROR :: DLL_Define :: function zvext_weigh16 has too many parameters (limit 16) - has 20\n"),
              std::string::npos)
        << Log();
    std::vector<OwnedValue> args20;
    for (int i = 0; i < 20; ++i) args20.push_back(R(1));
    EXPECT_EQ(Call(4, args20).Real(), 0.0);

    // A count of -1 matches no call, with or without arguments.
    EXPECT_EQ(Call(5, {}).Real(), 0.0);
    EXPECT_EQ(Call(5, {R(1)}).Real(), 0.0);
    EXPECT_EQ(Calls(), "add 2 5\nrepeat ab 2\n");
}

// Offsets and counts are checked against the package: a damaged chunk is refused whole, with
// one message, and reads nothing outside.
TEST_F(ExtensionTest, DamagedChunksAreRefusedWithOneMessage) {
    const struct {
        const char* label;
        const char* body;
    } cases[] = {
        {"a package count past the chunk", "u32 1000\n"},
        {"a package record outside the package", "u32 1\nu32 0x7FFFFFF0\n"},
        {"a package record cut by the package's end", "u32 1\noffset pkg\nlabel pkg\nu32 0\n"},
        {"a name outside the package", "u32 1\noffset pkg\nlabel pkg\nu32 0x7FFFFFF0\nu32 0\nu32 0\nu32 0\n"},
        {"a file count past the package", "u32 1\noffset pkg\nlabel pkg\nu32 0\nu32 0\nu32 0\nu32 0x10000000\n"},
        {"a function offset of 0",
         "u32 1\noffset pkg\nlabel pkg\nu32 0\nu32 0\nu32 0\nu32 1\noffset file\n"
         "label file\nu32 0\nu32 0\nu32 0\ni32 1\nu32 1\nu32 0\n"},
        {"an argument count past the package",
         "u32 1\noffset pkg\nlabel pkg\nu32 0\nu32 0\nu32 0\nu32 1\noffset file\n"
         "label file\nu32 0\nu32 0\nu32 0\ni32 1\nu32 1\noffset fn\n"
         "label fn\nu32 0\ni32 1\ni32 12\ni32 2\nu32 0\ni32 0x3FFFFFFF\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::ofstream(root / "log.txt", std::ios::trunc).close();
        EXPECT_FALSE(Load(std::string("RAW EXTN\n") + c.body + "end\n"));
        EXPECT_EQ(Extension_Count(), 0);
        const std::string log = Log();
        size_t messages = 0;
        for (size_t at = log.find("The EXTN chunk is damaged"); at != std::string::npos;
             at = log.find("The EXTN chunk is damaged", at + 1))
            ++messages;
        EXPECT_EQ(messages, 1u) << log;
    }
}

}  // namespace
