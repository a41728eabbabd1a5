// Platform services: address cleaning and the launcher start, the machine identity, the video
// adapter map and the bounded wide formatter.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "FakeLauncher.h"
#include "Files/Run/ServiceBackends.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/RValueString.h"
#include "Platform/MemoryManager.h"
#include "ScriptErrorCatcher.h"

namespace fs = std::filesystem;

namespace {

// Each row is one call with one expected text. The third row sets the bound of the exception: of
// three slashes after the scheme two stay and one goes. The four slashes in a////b shrink to a
// single one, so a run of any length has to collapse, not just one pair.
TEST(UrlCleanTest, BackslashesTurnAndDoubledSlashesCollapseExceptAfterTheScheme) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://example.com//a//b", "http://example.com/a/b"},
        {"http:\\\\example.com\\a\\\\b", "http://example.com/a/b"},  // backslashes first
        {"http:///example.com", "http://example.com"},  // the third slash goes, the scheme's two stay
        {"//share/x", "/share/x"},                       // at the very start
        {"a////b", "a/b"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Url_Clean(c.in), c.out) << c.in;
}

TEST(OpenUrlTest, StartsTheLauncherWithTheCleanedAddressAsItsOnlyArgument) {
    FakeLauncher launcher;
    ScriptErrorCatcher catcher;
    // Shell syntax in the address stays text: nothing here passes through a shell.
    const std::string tail = "?x=1;touch " + (launcher.dir() / "p1").string() + "&y=$(touch " +
                             (launcher.dir() / "p2").string() + ") `touch " + (launcher.dir() / "p3").string() + "`" +
                             "&z=';touch " + (launcher.dir() / "p4").string() + ";'";
    // The doubled slash after the host is there to be cleaned, so the launcher must receive the
    // cleaned text and not the raw argument. An answer of 0.0 means the launcher was started.
    EXPECT_EQ(OpenURL(("http://example.com//a" + tail).c_str()), 0.0);
    // The record begins with the argument count, then the argument itself. An address split at the
    // spaces in the tail would give a count above 1.
    EXPECT_EQ(launcher.TakeArguments(), "1\nhttp://example.com/a" + tail + "\n");
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    // Each marker file belongs to one shell form: a semicolon, a $( ) substitution, backticks and
    // a closing quote. If a shell had run one of them, its file would exist.
    for (const char* name : {"p1", "p2", "p3", "p4"}) EXPECT_FALSE(fs::exists(launcher.dir() / name)) << name;
}

TEST(OpenUrlTest, FailuresReportAndAnswerOne) {
    FakeLauncher launcher;
    ScriptErrorCatcher catcher;
    EXPECT_EQ(OpenURL("--help"), 1.0);  // would be an option of the launcher
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Could not launch openUrl"));

    // The earlier report has to go first, because ReportedOnce below must count the second failure
    // alone.
    ScriptErrorCatcher::Clear();
    Platform_SetUrlLauncher((launcher.dir() / "no-such-launcher").c_str());
    EXPECT_EQ(OpenURL("http://example.com"), 1.0);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Could not launch openUrl"));
    // Neither attempt may have reached the fake launcher: the first address is refused and the
    // second launcher path names no file.
    EXPECT_FALSE(launcher.Ran());
}

TEST(DeviceIdTest, ReadsTheMachineIdentifierElseNotSupported) {
    // The process id in the name keeps test processes that run at the same time from sharing the
    // file.
    const fs::path file = fs::temp_directory_path() / ("corvane-machine-id-" + std::to_string(getpid()));
    const struct {
        const char* what;
        const char* contents;  // null: no file
        const char* id;
    } cases[] = {
        {"an identifier", "0123456789abcdef0123456789abcdef\n", "0123456789abcdef0123456789abcdef"},
        {"an empty file", "", "NOT SUPPORTED"},
        {"no file", nullptr, "NOT SUPPORTED"},
    };
    for (const auto& c : cases) {
        // The file of the row before has to go, or the row without contents would still find one.
        fs::remove(file);
        // The stream is a temporary, so it is closed and its text written out at the end of this
        // statement, before the identifier is read.
        if (c.contents != nullptr) std::ofstream(file) << c.contents;
        Platform_SetMachineIdPath(file.c_str());
        char* id = nullptr;
        Platform_GetDeviceId(&id);
        ASSERT_NE(id, nullptr) << c.what;
        EXPECT_STREQ(id, c.id) << c.what;
        MemoryManager::Free(id);
    }
    fs::remove(file);
    // The path set in the loop names a file that is gone by now, so it must not stay in force for
    // later tests.
    Platform_SetMachineIdPath(nullptr);
}

TEST(VideoAdapterTest, TheMapHoldsTheDescriptionNumbersAndPointers) {
    VideoAdapterInfo info;
    info.description = "Test Adapter";
    info.vendorId = 0x10DE;
    info.dedicatedVideoMemory = 0x100000000ull;  // beyond 32 bits
    // Only the address of this variable matters: the map has to hand back the same pointer, typed
    // as a pointer and not as a number.
    int marker = 0;
    info.device = &marker;
    Platform_SetVideoAdapterInfo(info);

    const int32_t index = Platform_GetVideoAdapterInfo();
    ASSERT_GE(index, 0);
    CDS_Map* map = DsMap_Get(index);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->Find("video_adapter_description"), nullptr);
    EXPECT_STREQ(RValue_GetStringText(&map->Find("video_adapter_description")->value), "Test Adapter");
    // 0x10DE is 4318 in decimal; the map keeps numbers as reals.
    EXPECT_EQ(map->Find("video_adapter_vendorid")->value.real, 4318.0);
    // 0x100000000 is 2 to the power 32. Cut to 32 bits anywhere on the way it would arrive as 0.
    EXPECT_EQ(map->Find("video_adapter_dedicatedvideomemory")->value.real, 4294967296.0);
    EXPECT_EQ(map->Find("video_adapter_sharedsystemmemory")->value.real, 0.0);
    EXPECT_EQ(map->Find("video_d3d11_device")->value.Kind(), VALUE_PTR);
    EXPECT_EQ(map->Find("video_d3d11_device")->value.ptr, &marker);
    EXPECT_EQ(map->Find("video_d3d11_context")->value.Kind(), VALUE_PTR);
    // Only four fields were filled in, yet the map has all ten keys: unset numbers come as 0 and
    // the unset context still comes as a pointer.
    EXPECT_EQ(map->Size(), 10);
    DsMap_Destroy(index);
    Platform_SetVideoAdapterInfo(VideoAdapterInfo{});
}

TEST(FormatWideTest, CountsCharactersAndFailsWhenTheTextDoesNotFit) {
    wchar_t buffer[8];
    EXPECT_EQ(Platform_FormatWide(buffer, 8, L"%d-%ls", 42, L"ab"), 5);
    EXPECT_STREQ(buffer, L"42-ab");
    // Five characters and the terminator need six places, so four are too few. The answer is then
    // -1 and not the length of a shortened text.
    EXPECT_EQ(Platform_FormatWide(buffer, 4, L"%d-%ls", 42, L"ab"), -1);
}

TEST(PlatformServiceStubTest, ServicesOfOtherPlatformsGiveNeutralAnswers) {
    char* challenge = Platform_AcceptChallenge();
    ASSERT_NE(challenge, nullptr);
    EXPECT_STREQ(challenge, "");
    MemoryManager::Free(challenge);
    EXPECT_EQ(Platform_GetOrientation(), 0);
}

}  // namespace
