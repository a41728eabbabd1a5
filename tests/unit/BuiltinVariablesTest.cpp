/*
 * Checks the table of built-in variables: entries are added in order, found by name, and read or
 * written through their accessors by index. The first tests fill an empty table with the stub
 * accessors GetSeven, GetEight and SetRecord; the later ones call Variable_BuiltIn_Init and read
 * what the runner registers, mostly through ReadVariable. The table and the game header are shared
 * by the whole process, so the fixture clears the table before and after a test and the header
 * after it. Tests that change other global state, such as the last error text, the font page size
 * or the game file, put it back themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Font/Font.h"
#include "Files/Graphics/Surface.h"
#include "Files/IO/FileSystem.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/Variables.h"
#include "ScratchRun.h"

namespace {

// What the last accessor call saw.
struct Call {
    CInstance* self = nullptr;
    int32_t arrayIndex = 0;
    double value = 0.0;
    // Carried on by the stubs, which build the new record from the old count plus one; an
    // unchanged count shows that no recording stub ran.
    int count = 0;
};
Call s_call;

bool GetSeven(CInstance* self, int32_t arrayIndex, RValue* out) {
    s_call = {self, arrayIndex, 0.0, s_call.count + 1};
    out->real = 7.0;
    out->kind = VALUE_REAL;
    return true;
}
bool GetEight(CInstance*, int32_t, RValue* out) {
    out->real = 8.0;
    out->kind = VALUE_REAL;
    return true;
}
// Takes the payload as a real without looking at the kind, so tests must pass it a number such as
// Number() builds.
bool SetRecord(CInstance* self, int32_t arrayIndex, RValue* value) {
    s_call = {self, arrayIndex, value->real, s_call.count + 1};
    return true;
}

RValue Number(double v) {
    RValue r{};
    r.real = v;
    r.kind = VALUE_REAL;
    return r;
}

class BuiltinVariablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_call = {};
        // Indices are given out from 0 in order of adding, so tests that name fixed indices need
        // an empty table first.
        Variable_BuiltIn_Clear();
    }
    void TearDown() override {
        Variable_BuiltIn_Clear();
        g_GameHeader = GameHeader{};
    }
    std::string RunnerLog() const { return m_scratch.RunnerLog(); }

    ScratchRun m_scratch{"builtinvars"};
};

TEST_F(BuiltinVariablesTest, NamesResolveToTheFirstEntryExactly) {
    Variable_BuiltIn_Add("speed", GetSeven, SetRecord);
    Variable_BuiltIn_Add("Speed", GetEight, nullptr);
    // A second "speed" is stored and counted as entry 2, yet lookup by name still gives entry 0;
    // entry 2 is reachable by index alone.
    Variable_BuiltIn_Add("speed", GetEight, nullptr);
    EXPECT_EQ(Variable_BuiltIn_Count(), 3);
    EXPECT_EQ(Variable_BuiltIn_Find("speed"), 0);
    EXPECT_EQ(Variable_BuiltIn_Find("Speed"), 1);
    EXPECT_EQ(Variable_BuiltIn_Find("SPEED"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find("spee"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find(nullptr), -1);

    EXPECT_STREQ(Variable_BuiltIn_GetName(1), "Speed");
    // 3 is the first index past these three entries and 500 the first past a full table; such an
    // index gets a fixed text, not null.
    for (int32_t index : {-1, 3, 500, kBuiltinNoArrayIndex})
        EXPECT_STREQ(Variable_BuiltIn_GetName(index), "<unknown built-in variable>") << index;
}

TEST_F(BuiltinVariablesTest, AccessorsAreReachedByIndex) {
    Variable_BuiltIn_Add("score", GetSeven, SetRecord);
    Variable_BuiltIn_Add("fps", GetEight, nullptr);
    ASSERT_NE(Variable_BuiltIn_Get(0), nullptr);
    EXPECT_EQ(Variable_BuiltIn_Get(0)->settable, 1);
    EXPECT_EQ(Variable_BuiltIn_Get(1)->settable, 0);
    EXPECT_EQ(Variable_BuiltIn_Get(2), nullptr);

    // GetSeven stores this pointer and never follows it, so a made-up address is enough to show
    // that self is passed through unchanged.
    auto* self = reinterpret_cast<CInstance*>(0x1000);
    RValue out = Number(0);
    ASSERT_TRUE(Variable_BuiltIn_Read(0, self, 32001, &out));
    EXPECT_EQ(out.real, 7.0);
    EXPECT_EQ(s_call.self, self);
    EXPECT_EQ(s_call.arrayIndex, 32001);

    RValue value = Number(42);
    ASSERT_TRUE(Variable_BuiltIn_Write(0, nullptr, kBuiltinNoArrayIndex, &value));
    EXPECT_EQ(s_call.value, 42.0);
    EXPECT_EQ(s_call.arrayIndex, kBuiltinNoArrayIndex);

    // A read-only variable refuses the write without calling anything.
    const int calls = s_call.count;
    EXPECT_FALSE(Variable_BuiltIn_Write(1, nullptr, kBuiltinNoArrayIndex, &value));
    EXPECT_FALSE(Variable_BuiltIn_Write(-1, nullptr, kBuiltinNoArrayIndex, &value));
    EXPECT_FALSE(Variable_BuiltIn_Read(2, nullptr, kBuiltinNoArrayIndex, &out));
    // One read and one write were recorded, so the count stays 2: entry 1 has no setter, and -1
    // and 2 lie outside the table.
    EXPECT_EQ(s_call.count, calls);
}

TEST_F(BuiltinVariablesTest, TheTableHoldsAtMost500) {
    for (int32_t i = 0; i < kBuiltinVariableCapacity; ++i)
        Variable_BuiltIn_Add(("v" + std::to_string(i)).c_str(), GetSeven, nullptr);
    // The empty log shows that entry 499, the last of the 500, still fits and that the message
    // below comes from the extra one.
    EXPECT_EQ(RunnerLog(), "");
    Variable_BuiltIn_Add("one_too_many", GetSeven, nullptr);
    EXPECT_EQ(Variable_BuiltIn_Count(), 500);
    EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find("v499"), 499);
    EXPECT_EQ(RunnerLog(), "INTERNAL ERROR: Adding too many variables\n");
}

TEST_F(BuiltinVariablesTest, ClearEmptiesTheTableAndTheDeclaredGlobals) {
    Variable_BuiltIn_Add("score", GetSeven, SetRecord);
    Variable_InitDeclaredGlobals();
    EXPECT_EQ(Variable_DeclaredGlobalCount(), 10000);
    Variable_BuiltIn_Clear();
    EXPECT_EQ(Variable_BuiltIn_Count(), 0);
    EXPECT_EQ(Variable_BuiltIn_Find("score"), -1);
    EXPECT_EQ(Variable_DeclaredGlobalCount(), 0);
}

TEST_F(BuiltinVariablesTest, InitRegistersTheRunnersVariablesOnce) {
    Variable_BuiltIn_Init();
    const int32_t count = Variable_BuiltIn_Count();
    EXPECT_GT(count, 0);
    Variable_BuiltIn_Init();
    EXPECT_EQ(Variable_BuiltIn_Count(), count);
    EXPECT_EQ(Variable_BuiltIn_FirstGlobal, Variable_BuiltIn_Find("argument_relative"));
    // The argument family comes first among the globals, in numeric order.
    EXPECT_EQ(Variable_BuiltIn_Find("argument"), Variable_BuiltIn_FirstGlobal + 1);
    // argument stands at +1 and argument0 to argument15 fill +2 to +17, hence 17 here and 18 for
    // argument_count.
    EXPECT_EQ(Variable_BuiltIn_Find("argument15"), Variable_BuiltIn_FirstGlobal + 17);
    EXPECT_EQ(Variable_BuiltIn_Find("argument_count"), Variable_BuiltIn_FirstGlobal + 18);
    EXPECT_EQ(Variable_BuiltIn_Find("debug_mode"), Variable_BuiltIn_FirstGlobal + 19);
    // Every registered variable resolves to itself; exactly those with a setter are settable.
    for (int32_t i = 0; i < count; ++i) {
        // Find gives the first match, so a name registered twice would fail here at its second
        // entry.
        EXPECT_EQ(Variable_BuiltIn_Find(Variable_BuiltIn_GetName(i)), i);
        EXPECT_EQ(Variable_BuiltIn_Get(i)->settable != 0, Variable_BuiltIn_Get(i)->setter != nullptr)
            << Variable_BuiltIn_GetName(i);
    }
}

// The runs other subsystems own (physics, the date, graphics), as the runner hands them over, each
// at its place in the table's order: the indices a package's names resolve to stay where they were.
TEST_F(BuiltinVariablesTest, HandedOverRunsStandAtTheirPlaces) {
    Variable_BuiltIn_Init();
    const struct {
        const char* before;
        const char* first;
        const char* last;
        const char* after;
        size_t length;
    } kRuns[] = {
        {"iap_data", "phy_rotation", "phy_col_normal_y", "display_aa", 28},
        {"current_time", "current_year", "current_second", "event_type", 7},
        {"error_last", "application_surface", "font_texture_page_size", "os_type", 2},
    };
    for (const auto& run : kRuns) {
        SCOPED_TRACE(run.first);
        const int32_t first = Variable_BuiltIn_Find(run.first);
        ASSERT_GE(first, 0);
        EXPECT_EQ(Variable_BuiltIn_Find(run.before), first - 1);
        // For the physics run of 28, the last name is at first + 27 and the next neighbour at
        // first + 28; an entry added or lost inside the run shows up here.
        EXPECT_EQ(Variable_BuiltIn_Find(run.last), first + static_cast<int32_t>(run.length) - 1);
        EXPECT_EQ(Variable_BuiltIn_Find(run.after), first + static_cast<int32_t>(run.length));
    }
}

// Reads a registered variable by name; the value is released by the caller.
RValue ReadVariable(const char* name) {
    RValue out{};
    const int32_t index = Variable_BuiltIn_Find(name);
    // A function that returns a value cannot use ASSERT, so an unknown name goes on with -1; Read
    // refuses it and the caller gets the empty out.
    EXPECT_GE(index, 0) << name;
    EXPECT_TRUE(Variable_BuiltIn_Read(index, nullptr, kBuiltinNoArrayIndex, &out)) << name;
    return out;
}

TEST_F(BuiltinVariablesTest, GameAndPointerVariablesGiveTheirKinds) {
    Variable_BuiltIn_Init();
    // The fields are filled after registration and the getters still give them: the header is
    // consulted at the read, not copied by Init.
    g_GameHeader.gameName = "quest";
    g_GameHeader.displayName = "Quest Deluxe";
    g_GameHeader.gameId = 77;

    struct Case {
        const char* name;
        uint32_t kind;
    };
    const Case kinds[] = {{"pointer_invalid", VALUE_PTR}, {"pointer_null", VALUE_PTR}, {"undefined", VALUE_UNDEFINED},
                          {"game_guid", VALUE_STRING},    {"secure_mode", VALUE_REAL}};
    for (const Case& c : kinds) {
        RValue v = ReadVariable(c.name);
        EXPECT_EQ(v.Kind(), c.kind) << c.name;
        EXPECT_EQ(v.flags, 0u) << c.name;
        RValue_Release(&v);
    }
    RValue v = ReadVariable("pointer_null");
    EXPECT_EQ(v.ptr, nullptr);
    v = ReadVariable("pointer_invalid");
    EXPECT_NE(v.ptr, nullptr);
    v = ReadVariable("game_guid");
    // A string kind does not promise text: game_guid is VALUE_STRING with a null text here, so
    // callers must check before using it.
    EXPECT_EQ(RValue_GetStringText(&v), nullptr);
    RValue_Release(&v);

    v = ReadVariable("game_project_name");
    EXPECT_STREQ(RValue_GetStringText(&v), "quest");
    RValue_Release(&v);
    v = ReadVariable("game_display_name");
    EXPECT_STREQ(RValue_GetStringText(&v), "Quest Deluxe");
    RValue_Release(&v);
    v = ReadVariable("game_id");
    EXPECT_EQ(v.real, 77);
}

TEST_F(BuiltinVariablesTest, ErrorOccurredTakesThePayloadAsADoubleAndHealthHasItsCaption) {
    Variable_BuiltIn_Init();
    struct Case {
        RValue written;
        double read;
    };
    RValue asInt{};
    asInt.v64 = 1;  // an int64 1 read as a double is a tiny positive number
    asInt.kind = VALUE_INT64;
    // The cases put the threshold between 0.4 and 0.5, with 0.5 itself counting as true. A NaN
    // fails an ordered comparison and reads 0, and the int64 1, taken as about 4.9e-324, falls
    // below the threshold.
    const Case cases[] = {{RValue_MakeReal(0.5), 1}, {RValue_MakeReal(0.4), 0}, {RValue_MakeReal(2), 1},
                          {RValue_MakeReal(std::nan("")), 0}, {RValue_MakeBool(true), 1}, {asInt, 0}};
    const int32_t index = Variable_BuiltIn_Find("error_occurred");
    for (const Case& c : cases) {
        RValue written = c.written;
        ASSERT_TRUE(Variable_BuiltIn_Write(index, nullptr, kBuiltinNoArrayIndex, &written));
        RValue v = ReadVariable("error_occurred");
        EXPECT_EQ(v.real, c.read) << c.written.real;
    }
    g_ErrorOccurred = false;

    RValue caption = ReadVariable("caption_health");
    EXPECT_STREQ(RValue_GetStringText(&caption), "Health: ");
    RValue_Release(&caption);
}

// error_last hands out the stored record itself; a string replaces it, other kinds do not.
TEST_F(BuiltinVariablesTest, ErrorLastSharesTheStoredRecord) {
    Variable_BuiltIn_Init();
    // Starts from no stored error: whatever an earlier test left is released, and the returned
    // value replaces the pointer so that it does not dangle.
    g_LastErrorText = RValueString_SafeRelease(g_LastErrorText);
    RValue before = ReadVariable("error_last");
    EXPECT_EQ(before.Kind(), VALUE_STRING);
    EXPECT_EQ(RValue_GetStringText(&before), nullptr);
    RValue_Release(&before);

    const int32_t index = Variable_BuiltIn_Find("error_last");
    RValue written = RValue_MakeString("custom");
    ASSERT_TRUE(Variable_BuiltIn_Write(index, nullptr, kBuiltinNoArrayIndex, &written));
    // Same address, not just equal text: the write keeps the caller's record and adds a reference
    // of its own.
    EXPECT_EQ(g_LastErrorText, written.str);
    RValue number = RValue_MakeReal(3);
    // Success here means only that the variable accepts writes; the number is ignored and the text
    // stays "custom".
    ASSERT_TRUE(Variable_BuiltIn_Write(index, nullptr, kBuiltinNoArrayIndex, &number));
    RValue read = ReadVariable("error_last");
    EXPECT_EQ(read.str, written.str);
    EXPECT_EQ(written.str->refCount, 3);  // the written value, the stored text and the read one
    RValue_Release(&read);
    RValue_Release(&written);
    // Two of the three references are gone, and the stored one alone must keep the record alive
    // until the next line drops it.
    EXPECT_STREQ(g_LastErrorText->text, "custom");
    g_LastErrorText = RValueString_SafeRelease(g_LastErrorText);
}

TEST_F(BuiltinVariablesTest, DebugModeFollowsTheHeadersFirstBit) {
    Variable_BuiltIn_Init();
    const uint8_t bytes[] = {0, 1, 2, 3};
    // The value is the low bit turned round: byte 2 has it clear and reads 1, byte 3 has it set
    // and reads 0.
    const double expected[] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        g_GameHeader.debuggerDisabled = bytes[i];
        EXPECT_EQ(ReadVariable("debug_mode").real, expected[i]) << int(bytes[i]);
    }
}

TEST_F(BuiltinVariablesTest, ProgramDirectoryHasNoTrailingSeparator) {
    Variable_BuiltIn_Init();
    RValue v = ReadVariable("program_directory");
    const char* text = RValue_GetStringText(&v);
    ASSERT_NE(text, nullptr);
    const std::string folder = text;
    EXPECT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
    RValue_Release(&v);
}

// The temporary folder's text belongs to the file layer, which deletes the folder at shutdown: a
// read copies it and frees nothing, so it reads the same every time.
TEST_F(BuiltinVariablesTest, TempDirectoryReadsTheFoldersTextWithoutTakingIt) {
    Variable_BuiltIn_Init();
    File_InitTempDirectory();
    for (int read = 0; read < 2; ++read) {
        RValue v = ReadVariable("temp_directory");
        EXPECT_STREQ(RValue_GetStringText(&v), File_GetTempDirectory()) << read;
        RValue_Release(&v);
    }
    EXPECT_TRUE(std::filesystem::is_directory(File_GetTempDirectory()));
    File_DeleteTempDirectory();
}

// The folder part of the game file's text with its separator, logged when not empty; a bare file
// name gives "". The first derivation of a pass stands.
TEST_F(BuiltinVariablesTest, WorkingDirectoryIsTheGameFilesFolderAsNamed) {
    Variable_BuiltIn_Init();
    Console_EnableDebugConsole();
    const struct {
        const char* gameFile;
        const char* folder;
    } kCases[] = {
        {"/play/a/data.win", "/play/a/"},
        {"C:\\play\\a\\data.win", "C:\\play\\a\\"},
        {"/play\\b/data.win", "/play\\b/"},
        {"data.win", ""},
    };
    // The cut comes after the last separator of either kind: "/play\b/data.win" keeps "/play\b/",
    // with the backslash untouched.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.gameFile);
        LoadSave_SetGameFile(c.gameFile);
        // InitWorkingDirectory keeps a folder already derived, so each case must reset before
        // calling it.
        Variable_BuiltIn_ResetWorkingDirectory();
        Variable_BuiltIn_InitWorkingDirectory();
        RValue v = ReadVariable("working_directory");
        EXPECT_STREQ(RValue_GetStringText(&v), c.folder);
        RValue_Release(&v);
    }
    LoadSave_SetGameFile("/elsewhere/data.win");
    Variable_BuiltIn_InitWorkingDirectory();
    // The last case derived "", and even an empty result counts as derived; the new game file has
    // no effect until a reset.
    EXPECT_STREQ(LoadSave_GetWorkingDirectory(), "");

    const std::string rule(73, '#');
    std::string expected;
    for (const char* folder : {"/play/a/", "C:\\play\\a\\", "/play\\b/"})
        expected += rule + "\n####!!!!$$$$$$ pwd - " + folder + "\n" + rule + "\n";
    // Three blocks for four cases: the empty folder and the repeated call log nothing.
    EXPECT_EQ(RunnerLog(), expected);

    Console_ResetDebugConsole();
    LoadSave_SetGameFile(nullptr);
    LoadSave_ResetRunState();
    Variable_BuiltIn_ResetWorkingDirectory();
}

// The graphics pair closes the globals: the page size takes any number kind and keeps the low
// 32 bits of an int64; the application surface is read-only.
TEST_F(BuiltinVariablesTest, GraphicsVariablesCloseTheGlobalsAndThePageSizeKeepsItsLow32Bits) {
    Variable_BuiltIn_Init();
    EXPECT_EQ(Variable_BuiltIn_Find("application_surface"), Variable_BuiltIn_Find("error_last") + 1);
    EXPECT_EQ(Variable_BuiltIn_Find("font_texture_page_size"), Variable_BuiltIn_Find("error_last") + 2);
    EXPECT_EQ(Variable_BuiltIn_Get(Variable_BuiltIn_Find("application_surface"))->settable, 0);
    const ApplicationSurfaceState saved = g_ApplicationSurface;
    g_ApplicationSurface.id = 3;
    EXPECT_EQ(ReadVariable("application_surface").real, 3);
    g_ApplicationSurface = saved;
    EXPECT_EQ(ReadVariable("font_texture_page_size").real, 1024);

    RValue wide{};
    // 2^32 + 512 is 4294967808; its low 32 bits are 512, so the upper half is lost and the write
    // still succeeds.
    wide.v64 = (int64_t{1} << 32) + 512;
    wide.kind = VALUE_INT64;
    struct Case {
        RValue written;
        double read;
    };
    // 256.9 is cut to 256, not rounded, and true is stored as 1: the write does not raise a small
    // size or round it to a power of two.
    const Case cases[] = {{RValue_MakeReal(256.9), 256}, {wide, 512}, {RValue_MakeBool(true), 1}};
    const int32_t index = Variable_BuiltIn_Find("font_texture_page_size");
    for (const Case& c : cases) {
        RValue written = c.written;
        ASSERT_TRUE(Variable_BuiltIn_Write(index, nullptr, kBuiltinNoArrayIndex, &written));
        EXPECT_EQ(ReadVariable("font_texture_page_size").real, c.read);
        EXPECT_EQ(Font_GetDynamicTextureSize(), c.read);
    }
    // Puts back the 1024 that was read before the writes, on which a repeat of this test depends.
    Font_SetDynamicTextureSize(1024);
}

}  // namespace
