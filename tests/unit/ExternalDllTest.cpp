// External library functions against the test library (tests/extlib) copied into a game folder:
// the definition limits and their lines, the call signatures, where libraries may come from, one
// load per path with DLL_Free, "-ext", and the callbacks handed to "RegisterCallbacks".
#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FileAreaFixture.h"
#include "Files/Extension/ExternalDll.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/RValueArray.h"
#include "MiscBuiltinFixture.h"

namespace {

constexpr char kLibrary[] = "zvtestext.dll";

class ExternalDllTest : public FileAreaTest {
protected:
    void SetUp() override {
        FileAreaTest::SetUp();
        g_CommandLine.output = true;
        g_CommandLine.outputFile = (root / "out.txt").string();
        setenv("ZVEXT_LOG", (root / "calls.txt").c_str(), 1);
        Install(game / "zvtestext.so");
    }
    void TearDown() override {
        DLL_FreeAll();
        DLL_ForgetAll();
        Async_DiscardPending();
        unsetenv("ZVEXT_LOG");
        FileAreaTest::TearDown();
    }

    static void Install(const fs::path& as) {
        fs::create_directories(as.parent_path());
        fs::copy_file(CORVANE_TEST_EXTENSION, as, fs::copy_options::overwrite_existing);
    }
    static int32_t Define(const char* name, std::vector<int32_t> flags, bool returnsText = false,
                          const char* dll = kLibrary) {
        return DLL_Define(dll, name, 0, static_cast<int32_t>(flags.size()), flags.data(), returnsText);
    }
    static OwnedValue Call(int32_t index, std::initializer_list<OwnedValue> arguments = {}) {
        std::vector<RValue> args;
        for (const OwnedValue& a : arguments) args.push_back(RValue_Retained(a.get()));
        OwnedValue result("not touched");
        External_Call(index, static_cast<int32_t>(args.size()), args.data(), result.get());
        for (RValue& a : args) RValue_Release(&a);
        return result;
    }
    // The entry points the library ran, in order.
    std::vector<std::string> Calls() const {
        std::vector<std::string> lines;
        std::istringstream in(Read(root / "calls.txt"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string Output() const { return Read(root / "out.txt"); }
    static bool IsLoaded(const fs::path& path) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr) dlclose(handle);
        return handle != nullptr;
    }
};

OwnedValue Real(double x) { return OwnedValue(x); }
OwnedValue Text(const char* text) { return OwnedValue(text); }
OwnedValue Array() {
    OwnedValue array;
    RValue_ArrayElementForWrite(array.get(), 0);
    return array;
}

TEST_F(ExternalDllTest, DefinitionsHoldAtMost16ArgumentsAndTextsOnlyAmongFour) {
    const std::vector<int32_t> reals16(16, 0), reals17(17, 0), oneTextOfFive = {1, 0, 0, 0, 0};
    EXPECT_GE(Define("zvext_weigh16", reals16), 0);
    EXPECT_GE(Define("zvext_join4", {1, 1, 1, 1}, true), 0);
    EXPECT_EQ(Define("zvext_weigh16", reals17), -1);
    EXPECT_EQ(Define("zvext_weigh5", oneTextOfFive), -1);
    EXPECT_EQ(DLL_Count(), 2);
    const std::string log = Log();
    EXPECT_NE(log.find("ERROR :: DLL_Define :: function zvext_weigh16 has too many parameters (limit 16) - has 17\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR :: DLL_Define :: function zvext_weigh5 has more than 4 parameters and they are not all "
                       "numbers\n"),
              std::string::npos)
        << log;
}

// Each argument travels in the form its definition gives it; texts come back copied.
TEST_F(ExternalDllTest, CallsPassEachArgumentInItsDefinedForm) {
    struct Case {
        const char* label;
        const char* function;
        std::vector<int32_t> flags;
        bool returnsText;
        std::vector<OwnedValue> args;
        double real;       // the answer of a real function
        const char* text;  // the answer of a text function
    };
    const std::vector<int32_t> reals16(16, 0);
    std::vector<OwnedValue> ones16;
    for (int i = 0; i < 16; ++i) ones16.push_back(Real(i + 1));
    const Case cases[] = {
        {"(real, real)", "zvext_add", {0, 0}, false, {Real(2.5), Real(4)}, 6.5, nullptr},
        {"five reals in order", "zvext_weigh5", {0, 0, 0, 0, 0}, false, {Real(1), Real(2), Real(3), Real(4), Real(5)}, 55,
         nullptr},
        {"sixteen reals in order", "zvext_weigh16", reals16, false, ones16, 1496, nullptr},
        {"(text, real) -> text", "zvext_repeat", {1, 0}, true, {Text("ab"), Real(3)}, 0, "ababab"},
        {"four texts", "zvext_join4", {1, 1, 1, 1}, true, {Text("a"), Text("b"), Text("c"), Text("d")}, 0, "a|b|c|d"},
        {"reals and texts interleaved", "zvext_mixed", {0, 1, 0, 1}, true, {Real(1), Text("x"), Real(2), Text("y")}, 0,
         "1|x|2|y"},
        {"(text) -> real", "zvext_length", {1}, false, {Text("hello")}, 5, nullptr},
        {"a string in a real place is read as a number", "zvext_add", {0, 0}, false, {Text("12"), Real(1)}, 13, nullptr},
        {"an array in a real place is 0", "zvext_add", {0, 0}, false, {Array(), Real(1)}, 1, nullptr},
        {"a real in a text place is a null pointer", "zvext_length", {1}, false, {Real(7)}, -1, nullptr},
        {"a null text is an empty text", "zvext_null_text", {}, true, {}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int32_t index = Define(c.function, c.flags, c.returnsText);
        ASSERT_GE(index, 0);
        std::vector<RValue> args;
        for (const OwnedValue& a : c.args) args.push_back(RValue_Retained(a.get()));
        OwnedValue result("not touched");
        External_Call(index, static_cast<int32_t>(args.size()), args.data(), result.get());
        for (RValue& a : args) RValue_Release(&a);
        if (c.text != nullptr) {
            EXPECT_EQ(result.Kind(), VALUE_STRING);
            EXPECT_EQ(result.Text(), c.text);
        } else {
            EXPECT_EQ(result.Kind(), VALUE_REAL);
            EXPECT_EQ(result.Real(), c.real);
        }
    }
    // The library writes every text answer into one buffer: the first answer must be a copy.
    const int32_t repeat = Define("zvext_repeat", {1, 0}, true);
    const OwnedValue first = Call(repeat, {Text("x"), Real(2)});
    const OwnedValue second = Call(repeat, {Text("y"), Real(3)});
    EXPECT_EQ(first.Text(), "xx");
    EXPECT_EQ(second.Text(), "yyy");
}

TEST_F(ExternalDllTest, CallsThatMatchNoDefinitionGiveZeroAndCallNothing) {
    const int32_t add = Define("zvext_add", {0, 0});
    const int32_t anyCount = DLL_Define(kLibrary, "zvext_add", 0, -1, nullptr, false);
    ASSERT_GE(anyCount, 0);
    struct Case {
        const char* label;
        int32_t index;
        std::vector<OwnedValue> args;
    };
    const Case cases[] = {
        {"one argument fewer", add, {Real(1)}},
        {"one argument more", add, {Real(1), Real(2), Real(3)}},
        {"no definition of that index", 99, {Real(1), Real(2)}},
        {"a negative index", -1, {Real(1), Real(2)}},
        {"a definition of count -1, called without arguments", anyCount, {}},
        {"a definition of count -1, called with two", anyCount, {Real(1), Real(2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<RValue> args;
        for (const OwnedValue& a : c.args) args.push_back(RValue_Retained(a.get()));
        OwnedValue result("not touched");
        External_Call(c.index, static_cast<int32_t>(args.size()), args.data(), result.get());
        for (RValue& a : args) RValue_Release(&a);
        EXPECT_EQ(result.Kind(), VALUE_REAL);
        EXPECT_EQ(result.Real(), 0.0);
    }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ExternalDllTest, ALibraryLoadsOncePerPathAndDllFreeTakesThatPath) {
    const int32_t init = Define("zvext_init", {});
    const int32_t mark = Define("zvext_mark", {});
    ASSERT_GE(mark, 0);
    const CDllFunction* first = DLL_Get(init);
    EXPECT_EQ(first->path, (game / "zvtestext.so").string());
    EXPECT_EQ(DLL_Get(mark)->module, first->module);
    Call(init);
    EXPECT_EQ(Call(mark).Real(), 42.0);

    DLL_Free(kLibrary);  // the name as given is not the resolved path: nothing is freed
    EXPECT_EQ(Call(mark).Real(), 42.0);

    DLL_Free(first->path.c_str());
    EXPECT_FALSE(IsLoaded(game / "zvtestext.so"));
    EXPECT_EQ(Call(init).Real(), 0.0);
    EXPECT_EQ(Call(mark).Real(), 0.0);
    EXPECT_EQ(DLL_Count(), 2);  // definitions stay

    // A new definition loads the library afresh: the mark its earlier load kept is gone.
    const int32_t again = Define("zvext_mark", {});
    EXPECT_NE(DLL_Get(again)->module, nullptr);
    EXPECT_EQ(Call(again).Real(), 0.0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"init", "mark", "mark", "mark"}));

    // The path as the game knows it, with the Windows name, frees the library loaded for it.
    DLL_Free((game / "zvtestext.dll").string().c_str());
    EXPECT_EQ(DLL_Get(again)->module, nullptr);
    EXPECT_FALSE(IsLoaded(game / "zvtestext.so"));
}

TEST_F(ExternalDllTest, WithoutLibraryCallsDefinitionsStillLoadAndRegisterCallbacksStillRuns) {
    g_CommandLine.noDllCalls = true;
    EXPECT_GE(Define("RegisterCallbacks", {0, 0, 0, 0}), 0);
    const int32_t add = Define("zvext_add", {0, 0});
    ASSERT_GE(add, 0);
    EXPECT_TRUE(IsLoaded(game / "zvtestext.so"));
    const OwnedValue result = Call(add, {Real(1), Real(2)});
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.Real(), 0.0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"register 4"}));
}

// Only the game folder, or the system's search for a bare name: never the save area, never a
// folder reached through "..", never an absolute path elsewhere.
TEST_F(ExternalDllTest, LibrariesComeFromTheGameFolderOrTheSystemSearchOnly) {
    Install(save / "saved.so");
    Install(outside / "outside.so");
    Install(game / "plugins" / "libnested.so");
    struct Case {
        const char* dll;
        const char* function;
        bool defined;
        const char* line;  // the load failure printed, or null
    };
    const std::string absoluteOutside = (outside / "outside.so").string();
    const Case cases[] = {
        {"saved.dll", "zvext_add", false, "LoadLibraryA failed with error code 2\n"},
        {"../outside/outside.so", "zvext_add", false, "LoadLibraryA failed with error code 22\n"},
        {absoluteOutside.c_str(), "zvext_add", false, "LoadLibraryA failed with error code 2\n"},
        {"plugins/nested.dll", "zvext_add", true, nullptr},  // found as "plugins/libnested.so"
        {"PLUGINS\\libnested.so", "zvext_add", true, nullptr},
        {"libc.so.6", "strlen", true, nullptr},  // a bare name the system's search finds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dll);
        fs::remove(root / "out.txt");
        EXPECT_EQ(Define(c.function, {1}, false, c.dll) >= 0, c.defined);
        EXPECT_EQ(Output(), c.line != nullptr ? c.line : "");
    }
    EXPECT_FALSE(IsLoaded(save / "saved.so"));
    EXPECT_FALSE(IsLoaded(outside / "outside.so"));
}

TEST_F(ExternalDllTest, AMissingEntryPointLeavesNoLibraryLoaded) {
    EXPECT_EQ(Define("zvext_no_such_function", {0}), -1);
    EXPECT_EQ(Output(), "");
    EXPECT_FALSE(IsLoaded(game / "zvtestext.so"));
    // One that other definitions use stays.
    ASSERT_GE(Define("zvext_mark", {}), 0);
    EXPECT_EQ(Define("zvext_no_such_function", {0}), -1);
    EXPECT_TRUE(IsLoaded(game / "zvtestext.so"));
}

TEST_F(ExternalDllTest, TheDecoratedNameCountsFourBytesPerTextAndEightPerReal) {
    const int32_t realText[] = {0, 1};
    const int32_t texts[] = {1, 1, 1, 1};
    EXPECT_EQ(DLL_DecoratedName("f", 2, realText), "_f@12");
    EXPECT_EQ(DLL_DecoratedName("g", 4, texts), "_g@16");
    EXPECT_EQ(DLL_DecoratedName("h", 0, nullptr), "_h@0");
    EXPECT_EQ(DLL_ArgBytes(16, nullptr), 128);
}

// The callbacks a library gets: map adders that answer 0 for a map that does not exist, and an
// event post that refuses one, from the caller's thread or the library's own.
TEST_F(ExternalDllTest, TheCallbacksFillMapsAndPostOnlyForMapsThatExist) {
    ASSERT_GE(Define("RegisterCallbacks", {0, 0, 0, 0}), 0);
    const int32_t postNow = Define("zvext_post_now", {0, 0});
    const int32_t post = Define("zvext_post", {0, 0});
    const int32_t addTo = Define("zvext_add_to", {0});
    const int32_t final = Define("zvext_final", {});
    const int32_t lastMap = Define("zvext_last_map", {});
    const int32_t map = DsMap_CreateFromPairs(0);
    ASSERT_GE(map, 0);

    EXPECT_EQ(Call(addTo, {Real(map)}).Real(), 11.0);
    EXPECT_EQ(Call(addTo, {Real(map + 1000)}).Real(), 0.0);
    Call(postNow, {Real(map + 1000), Real(70)});
    EXPECT_EQ(Async_PendingCount(), 0);
    Call(postNow, {Real(map), Real(70)});
    EXPECT_EQ(Async_PendingCount(), 1);

    // From the library's thread, with a map it made through the pairs callback.
    Call(post, {Real(-1), Real(70)});
    Call(final);  // joins the thread
    EXPECT_EQ(Async_PendingCount(), 2);
    CDS_Map* made = DsMap_Get(static_cast<int32_t>(Call(lastMap).Real()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Size(), 3);  // "origin", then "status" and "value" from the adders
}

}  // namespace
