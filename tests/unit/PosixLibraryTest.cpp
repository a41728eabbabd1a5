// The run-time library door (absolute paths only, symbols by name, the system's error codes) and
// the Steam library loaded through it. The libraries are the tests' fake Steam client and its
// variant that lacks two entry points.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Files/IO/Posix/PosixLibrary.h"
#include "Steam/SteamLibrary.h"

namespace {

TEST(PosixLibrary, OpensByAbsolutePathAndFindsExportedSymbols) {
    int32_t code = -1;
    PosixLibrary* library = Posix_OpenLibrary(CORVANE_FAKE_STEAM, &code);
    ASSERT_NE(library, nullptr) << Posix_LibraryErrorText();
    EXPECT_EQ(code, 0);
    EXPECT_NE(Posix_FindSymbol(library, "SteamAPI_InitSafe", &code), nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Posix_FindSymbol(library, "NoSuchEntryPoint", &code), nullptr);
    EXPECT_EQ(code, ENOENT);
    EXPECT_NE(std::string(Posix_LibraryErrorText()).find("NoSuchEntryPoint"), std::string::npos);
    Posix_CloseLibrary(library);
}

// A bare or relative name would go through the loader's search order: refused before loading.
TEST(PosixLibrary, RefusesNamesThatAreNotAbsoluteAndReportsMissingFiles) {
    struct Case {
        const char* path;
        int32_t code;
    };
    const Case cases[] = {
        {"libc.so.6", EINVAL},
        {"./libsteam_api.so", EINVAL},
        {"", EINVAL},
        {nullptr, EINVAL},
        {"/nonexistent-folder/libsteam_api.so", ENOENT},
    };
    for (const Case& c : cases) {
        int32_t code = 0;
        EXPECT_EQ(Posix_OpenLibrary(c.path, &code), nullptr) << (c.path ? c.path : "null");
        EXPECT_EQ(code, c.code) << (c.path ? c.path : "null");
    }
    int32_t code = 0;
    EXPECT_EQ(Posix_FindSymbol(nullptr, "x", &code), nullptr);
    EXPECT_EQ(code, EINVAL);
    Posix_CloseLibrary(nullptr);
}

// A library that lacks entry points is reported name by name and not kept loaded.
TEST(SteamLibrary, ALibraryLackingEntryPointsIsReportedAndUnloaded) {
    static std::vector<std::string> missing;
    missing.clear();
    int32_t code = -1;
    const SteamLoad load = SteamLibrary_Load(CORVANE_FAKE_STEAM_PARTIAL, &code,
                                             [](const char* name, int32_t) { missing.emplace_back(name); });
    EXPECT_EQ(load, SteamLoad::MissingEntryPoints);
    EXPECT_EQ(missing, (std::vector<std::string>{"SteamAPI_Shutdown", "SteamAPI_GetHSteamUser"}));
    EXPECT_FALSE(SteamLibrary_IsLoaded());
    EXPECT_FALSE(SteamLib_InitSafe());  // nothing is called through a forgotten entry point

    EXPECT_EQ(SteamLibrary_Load(CORVANE_FAKE_STEAM, &code, nullptr), SteamLoad::Loaded);
    EXPECT_TRUE(SteamLibrary_IsLoaded());
    SteamLibrary_Unload();
    EXPECT_FALSE(SteamLibrary_IsLoaded());
    EXPECT_EQ(SteamLibrary_Load("/nonexistent/libsteam_api.so", &code, nullptr), SteamLoad::NotLoaded);
}

}  // namespace
