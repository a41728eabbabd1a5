// The platform layer beneath the built-ins: locale facts, priorities, the file search, the Misc
// family's window and clipboard built-ins, and url_open's choice between files and addresses.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "BuiltinCall.h"
#include "FakeLauncher.h"
#include "FileAreaFixture.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Window.h"
#include "MiscBuiltinFixture.h"
#include "SDL/Window.h"
#include "ScriptErrorCatcher.h"
#include "WindowFixture.h"

namespace {

// Runs a registered built-in on copies of the arguments; the result starts as the number 0.
OwnedValue CallBuiltin(const char* name, std::initializer_list<OwnedValue> arguments = {}) {
    return Builtin_Call(name, arguments);
}

TEST(OsLocaleTest, LanguageAndRegionComeFromTheLocaleName) {
    const struct {
        const char* locale;
        const char* language;
        const char* region;
    } cases[] = {
        {"da_DK.UTF-8", "da", "DK"},
        {"gsw_CH", "gsw", "CH"},            // a three-letter code of the list
        {"de_at.ISO-8859-1@euro", "de", "AT"},
        {"en", "en", ""},
        // Languages that share the system's number take the first code listed for it.
        {"nb_NO.UTF-8", "no", "NO"},
        {"nn_NO", "no", "NO"},
        {"sr_RS@latin", "hr", "RS"},
        {"bs_BA", "hr", "BA"},
        {"hsb_DE", "dsb", "DE"},
        {"se_NO", "smn", "NO"},
        // Codes the list spells its own way.
        {"km_KH", "kh", "KH"},
        {"ckb_IQ", "ku", "IQ"},
        {"fa_IR", "--", "IR"},              // numbered by the system, but no code listed
        {"xx_YY", "--", "YY"},              // not a listed language
        {"C", "--", ""},
        {"", "--", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(OS_LanguageOfLocale(c.locale), c.language) << c.locale;
        EXPECT_EQ(OS_RegionOfLocale(c.locale), c.region) << c.locale;
    }
}

TEST(ProgramPriorityTest, EachValueStandsForItsNiceLevel) {
    const struct {
        int32_t priority, nice;
    } cases[] = {{3, -20}, {2, -10}, {1, -2}, {0, 0}, {7, 0}, {-1, 2}, {-2, 5}, {-3, 19}, {-4, 0}};
    for (const auto& c : cases) EXPECT_EQ(Program_NiceFor(c.priority), c.nice) << c.priority;
}

// Idle, then normal again: back at nice 0 where the system allows it, else said to be refused
// with the idle level kept. On a thread of its own, whose level dies with it.
TEST(ProgramPriorityTest, NormalAfterIdleIsAppliedOrReportedRefused) {
    std::thread([] {
        const id_t self = static_cast<id_t>(gettid());
        ASSERT_TRUE(Program_SetPriority(-3));
        EXPECT_EQ(getpriority(PRIO_PROCESS, self), 19);
        const bool applied = Program_SetPriority(0);
        EXPECT_EQ(getpriority(PRIO_PROCESS, self), applied ? 0 : 19);
    }).join();
}

TEST(FileAttributesTest, FoldersPassOnlyWhenAskedForAndFilesByASharedBit) {
    const struct {
        uint32_t attributes, mask;
        bool passes;
    } cases[] = {
        {kFileDirectory, kFileDirectory, true},
        {kFileDirectory, 0, false},
        {kFileDirectory | kFileHidden, kFileHidden, false},  // a folder needs the folder bit
        {kFileArchive, kFileDirectory, true},                 // nothing asked but folders
        {kFileArchive, 0, true},
        {kFileArchive, kFileHidden, false},
        {kFileArchive | kFileHidden, kFileHidden, true},
        {kFileArchive | kFileReadOnly, kFileReadOnly | kFileDirectory, true},
        {kFileArchive, 0x40, false},                          // bits beyond 0x37 never match
    };
    for (const auto& c : cases)
        EXPECT_EQ(File_MatchAttributes(c.attributes, c.mask), c.passes) << c.attributes << " / " << c.mask;
}

// A game lists its save slots by name, whatever order the directory keeps: each pattern's names
// in name order (letters compared as capitals), the first pattern's before the second's.
TEST(FileSearchTest, EachPatternListsItsNamesInNameOrder) {
    std::string pattern = (fs::temp_directory_path() / "corvane-order-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    for (const char* name : {"save_0", "save_7", "save_6", "save_10", "Save_2", "save_b", "SAVE_A", "save_", "save"})
        std::ofstream(dir / "one" / name) << "x";
    for (const char* name : {"z", "B", "a"}) std::ofstream(dir / "two" / name) << "x";
    std::vector<std::string> names;
    File_FindAll(names, (dir / "one" / "*").c_str(), (dir / "two" / "*").c_str(), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"save", "save_", "save_0", "save_10", "Save_2", "save_6", "save_7",
                                               "SAVE_A", "save_b", "a", "B", "z"}));
    EXPECT_TRUE(File_NameOrder("Abc", "abc"));  // names equal but for case: byte order decides
    EXPECT_FALSE(File_NameOrder("abc", "Abc"));
    fs::remove_all(dir);
}

TEST(FileSearchTest, ListsTheEntriesOfEachPatternThatPassTheMask) {
    std::string pattern = (fs::temp_directory_path() / "corvane-find-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    for (const char* name : {"a.txt", ".hidden", "b.dat"}) std::ofstream(dir / name) << "x";
    fs::create_directory(dir / "sub");

    auto find = [&](const std::string& first, uint32_t mask) {
        std::vector<std::string> names;
        File_FindAll(names, first.c_str(), nullptr, mask);
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string all = (dir / "*.*").string();
    using Names = std::vector<std::string>;
    EXPECT_EQ(find(all, kFileDirectory), (Names{".hidden", "a.txt", "b.dat", "sub"}));
    EXPECT_EQ(find(all, 0), (Names{".hidden", "a.txt", "b.dat"}));
    EXPECT_EQ(find(all, kFileHidden), (Names{".hidden"}));
    EXPECT_EQ(find((dir / "*.TXT").string(), 0), (Names{"a.txt"}));  // case does not matter

    std::vector<std::string> both;
    File_FindAll(both, (dir / "a.*").string().c_str(), (dir / "b.*").string().c_str(), 0);
    EXPECT_EQ(both, (Names{"a.txt", "b.dat"}));  // the first pattern's names first

    EXPECT_EQ(File_GetAttributes((dir / "sub").c_str()), kFileDirectory);
    EXPECT_EQ(File_GetAttributes((dir / ".hidden").c_str()), kFileArchive | kFileHidden);
    EXPECT_EQ(File_GetAttributes((dir / "*.dat").c_str()), kFileArchive);
    EXPECT_EQ(File_GetAttributes((dir / "missing").c_str()), 0u);
    if (geteuid() != 0) {  // the superuser may write anything
        chmod((dir / "a.txt").c_str(), 0444);
        EXPECT_EQ(File_GetAttributes((dir / "a.txt").c_str()), kFileArchive | kFileReadOnly);
    }
    fs::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// The Misc family's window-layer built-ins.

using MiscWindowTest = MiscBuiltinTest;

TEST_F(MiscWindowTest, HandlesArePointerValuesAndNullWithoutAWindow) {
    for (const char* name : {"window_handle", "window_device"}) {
        OwnedValue v = Call(name);
        EXPECT_EQ(v.Kind(), VALUE_PTR) << name;
        EXPECT_EQ(v.get()->ptr, nullptr) << name;
    }
    EXPECT_EQ(Call("clipboard_has_text").Real(), 0.0);
    EXPECT_EQ(Call("clipboard_get_text").Text(), "");
}

class ClipboardTest : public OffscreenWindowTest {
protected:
    void SetUp() override {
        OffscreenWindowTest::SetUp();
        Code_Function_Free();
        InitMiscFunctions();
    }
    void TearDown() override {
        Code_Function_Free();
        OffscreenWindowTest::TearDown();
    }
};

TEST_F(ClipboardTest, TextRoundTripsAndAnEmptyTextEmptiesTheClipboard) {
    ASSERT_TRUE(CreateWindow(64, 64));
    EXPECT_EQ(CallBuiltin("clipboard_set_text", {OwnedValue("h\xC3\xA9llo")}).Real(), 0.0);
    EXPECT_EQ(CallBuiltin("clipboard_has_text").Real(), 1.0);
    EXPECT_EQ(CallBuiltin("clipboard_get_text").Text(), "h\xC3\xA9llo");

    CallBuiltin("clipboard_set_text", {OwnedValue("")});
    EXPECT_EQ(CallBuiltin("clipboard_has_text").Real(), 0.0);
    EXPECT_EQ(CallBuiltin("clipboard_get_text").Text(), "");

    EXPECT_EQ(CallBuiltin("window_handle").Kind(), VALUE_PTR);
    EXPECT_NE(CallBuiltin("window_handle").get()->ptr, nullptr);
}

// set_application_title titles the window only: the caption that window_get_caption and the
// dialogs read stays the game's, and the next caption set titles the window again.
TEST_F(ClipboardTest, ApplicationTitleTitlesTheWindowAndLeavesTheCaption) {
    ASSERT_TRUE(CreateWindow(64, 64, 0, "My Game"));
    CallBuiltin("set_application_title", {OwnedValue("Level 3")});
    EXPECT_EQ(Window_GetTitle(), "Level 3");
    EXPECT_EQ(Window_GetCaption(), "My Game");
    Window_SetCaption("Paused");
    EXPECT_EQ(Window_GetTitle(), "Paused");
}

// ---------------------------------------------------------------------------------------------
// url_open.

class UrlOpenTest : public FileAreaTest {
protected:
    void SetUp() override {
        FileAreaTest::SetUp();
        Code_Function_Free();
        InitZarvoFunctions();
    }
    void TearDown() override {
        Code_Function_Free();
        FileAreaTest::TearDown();
    }
};

TEST_F(UrlOpenTest, FileNamesBecomeFileAddressesAndOtherTextsGoToTheBrowser) {
    Write(game / "manual.txt", "read me");
    Write(save / "notes.txt", "mine");
    const struct {
        const char* what;
        const char* name;
        std::string text;
        std::string opened;  // the launcher's one argument; empty: it does not run
        const char* report;
    } cases[] = {
        {"an address", "url_open", "http://example.com//x", "http://example.com/x", nullptr},
        {"the url of url_open_ext", "url_open_ext", "mailto:a@b.c", "mailto:a@b.c", nullptr},
        {"a file of the game's folder only", "url_open", "manual.txt", "file:/" + (game / "manual.txt").string().substr(1),
         nullptr},
        {"the save area first", "Zarvo_OpenURL", "notes.txt", "file:/" + (save / "notes.txt").string().substr(1),
         nullptr},
        {"a longer text that begins file:/", "url_open", "file:/x/y.html", "file:/x/y.html", nullptr},
        {"file:/ alone", "url_open", "FILE:/", "", "file URI protocol not support."},
        {"a file that is nowhere", "url_open", "missing.txt", "missing.txt",
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
         "file."},
    };
    for (const auto& c : cases) {
        FakeLauncher launcher;
        ScriptErrorCatcher catcher;
        OwnedValue url(c.text.c_str());
        const bool ext = std::string(c.name) == "url_open_ext";
        const OwnedValue result = ext ? CallBuiltin(c.name, {url, OwnedValue("_blank")}) : CallBuiltin(c.name, {url});
        EXPECT_EQ(result.Real(), 0.0) << c.what;
        if (c.opened.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(launcher.Ran()) << c.what;
        } else {
            EXPECT_EQ(launcher.TakeArguments(), "1\n" + c.opened + "\n") << c.what;
        }
        if (c.report != nullptr)
            EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce(c.report)) << c.what;
        else
            EXPECT_TRUE(ScriptErrorCatcher::Reports().empty()) << c.what;
    }
}

TEST_F(UrlOpenTest, ArgumentsOtherThanOneTextAreRefused) {
    FakeLauncher launcher;
    ScriptErrorCatcher catcher;
    EXPECT_EQ(CallBuiltin("url_open", {OwnedValue(3.0)}).Real(), 0.0);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Illegal argument type"));
    ScriptErrorCatcher::Clear();
    EXPECT_EQ(CallBuiltin("url_open").Real(), 0.0);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Illegal argument count"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(launcher.Ran());
}

}  // namespace
