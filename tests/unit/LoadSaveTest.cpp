#include <sys/stat.h>

#include <climits>
#include <cstring>

#include "FileAreaFixture.h"
#include "Files/IO/FileSystem.h"
#include "Platform/MemoryManager.h"

namespace {

using LoadSaveTest = FileAreaTest;

std::string Bundle(const std::string& name) { return LoadSave_ResolveBundlePath(name.c_str()); }
std::string Save(const std::string& name) { return LoadSave_ResolveSavePath(name.c_str()); }

std::string ReadBlock(uint8_t* block, int32_t size) {
    std::string text(reinterpret_cast<char*>(block), static_cast<size_t>(size));
    MemoryManager::Free(block);
    return text;
}

TEST_F(LoadSaveTest, ReadingRuleMapsNamesIntoTheGameFolder) {
    Write(game / "data/level1.txt", "L1");
    const std::string level = (game / "data/level1.txt").string();
    struct Case {
        std::string name;
        std::string expected;  // empty: refused
    } cases[] = {
        {"data/level1.txt", level},
        {"data\\level1.txt", level},
        {"DATA/Level1.TXT", level},                   // case-insensitive fallback
        {"./data/../data//level1.txt", level},        // normalised before the checks
        {level, level},                               // absolute, already in the game folder
        {"data/new/file.txt", (game / "data/new/file.txt").string()},  // missing parts kept
        {"Data/New/File.txt", (game / "data/New/File.txt").string()},
        {"../outside/x.txt", ""},
        {"data/../../outside/x.txt", ""},
        {"..\\..\\..\\..\\..\\..\\etc\\passwd", ""},
        {"/etc/passwd", ""},
        {std::string(PATH_MAX + 1, 'a'), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Bundle(c.name), c.expected) << c.name;
    EXPECT_EQ(LoadSave_ResolveBundlePath(nullptr), "");
}

TEST_F(LoadSaveTest, ReadingRuleTakesRelativeNamesFromAnyCurrentDirectory) {
    Write(game / "data/level1.txt", "L1");
    fs::current_path(outside);
    EXPECT_EQ(Bundle("data/level1.txt"), (game / "data/level1.txt").string());
    // The working directory rule: an absolute name inside the game folder is kept.
    EXPECT_EQ(Bundle((game / "data/level1.txt").string()), (game / "data/level1.txt").string());
    EXPECT_EQ(Bundle((root / "xdg/MyGame/x").string()), "");
}

TEST_F(LoadSaveTest, WritingRuleMapsNamesIntoTheSaveArea) {
    const std::string area = save.string();
    struct Case {
        std::string name;
        std::string expected;
    } cases[] = {
        {"save1.dat", area + "/save1.dat"},
        {"slots\\one\\save.dat", area + "/slots/one/save.dat"},
        {(game / "save1.dat").string(), area + "/save1.dat"},  // the current directory's name
        {area + "/deep/x.dat", area + "/deep/x.dat"},           // already in the save area
        {"../outside/x.dat", ""},
        {"/etc/passwd", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Save(c.name), c.expected) << c.name;
    EXPECT_STREQ(Win32_GetSavePrePend(), (area + "/").c_str());
    const std::string log = Log();
    EXPECT_NE(log.find("Error! not allowing save with filename '/etc/passwd'\n"), std::string::npos);
    EXPECT_NE(log.find("Error! not allowing save with filename '" + (outside / "x.dat").string() + "'\n"),
              std::string::npos);
    EXPECT_EQ(log.find("Warning!"), std::string::npos);
}

TEST_F(LoadSaveTest, SaveAreaNameStaysBelowTheDataFolder) {
    for (const char* name : {"../../escape", "..", "a/b\\c"}) {
        LoadSave_ResetRunState();
        LoadSave_SetGameName(name, false);
        const fs::path prefix = Win32_GetSavePrePend();
        EXPECT_EQ(prefix.parent_path().parent_path(), xdg) << name;
        EXPECT_NE(prefix.parent_path().filename(), "..") << name;
    }
    // Without a name there is no save area and nothing is written, silently.
    LoadSave_ResetRunState();
    EXPECT_EQ(Save("x.dat"), "");
    EXPECT_FALSE(LoadSave_WriteSaveFile("x.dat", "1", 1));
    EXPECT_EQ(Log().find("Error!"), std::string::npos);
}

TEST_F(LoadSaveTest, SaveAreaFallsBackToHomeWithoutXdgDataHome) {
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", (root / "home").c_str(), 1);
    LoadSave_ResetRunState();
    LoadSave_SetGameName("MyGame", false);
    EXPECT_EQ(std::string(Win32_GetSavePrePend()), (root / "home/.local/share/MyGame/").string());
}

TEST_F(LoadSaveTest, SymbolicLinksCannotLeadOutOfTheAreas) {
    Write(outside / "secret.txt", "secret");
    fs::create_directories(save);
    fs::create_directory_symlink(outside, save / "out");
    fs::create_symlink(outside / "secret.txt", save / "secret.txt");
    fs::create_symlink(outside / "missing.txt", save / "dangling.txt");
    fs::create_directory_symlink(outside, game / "out");
    // A link that stays inside is fine.
    Write(save / "real/inner.txt", "in");
    fs::create_directory_symlink(save / "real", save / "alias");

    EXPECT_EQ(Save("out/new.txt"), "");
    EXPECT_EQ(Save("OUT/new.txt"), "");  // through the case-insensitive match as well
    EXPECT_EQ(Save("secret.txt"), "");
    EXPECT_EQ(Save("dangling.txt"), "");
    EXPECT_EQ(Bundle("out/secret.txt"), "");
    EXPECT_EQ(Save("alias/inner.txt"), (save / "alias/inner.txt").string());

    EXPECT_FALSE(LoadSave_WriteSaveFile("out/new.txt", "x", 1));
    EXPECT_FALSE(LoadSave_WriteSaveFile("secret.txt", "x", 1));
    EXPECT_FALSE(LoadSave_WriteSaveFile("dangling.txt", "x", 1));
    EXPECT_EQ(LoadSave_ReadSaveFile("secret.txt", nullptr), nullptr);
    EXPECT_FALSE(LoadSave_DeleteFile("secret.txt"));
    EXPECT_FALSE(fs::exists(outside / "new.txt"));
    EXPECT_FALSE(fs::exists(outside / "missing.txt"));
    EXPECT_EQ(Read(outside / "secret.txt"), "secret");
}

// The runner's temporary folder is read and written where it is, by both rules, even when it
// lies inside the game folder, whose names the writing rule would otherwise move into the save
// area; its folders are made and removed like the save area's, and links out of it are refused.
TEST_F(LoadSaveTest, TheTemporaryFolderIsWrittenAndReadWhereItIs) {
    setenv("TMPDIR", (game / "tmp").c_str(), 1);
    fs::create_directories(game / "tmp");
    const std::string temp = File_InitTempDirectory();
    ASSERT_EQ(fs::path(temp).parent_path(), game / "tmp");
    fs::create_directory_symlink(outside, fs::path(temp) / "out");

    struct Case {
        std::string name;
        std::string path;  // what both rules give; empty: refused
    } cases[] = {
        {temp + "/notes.txt", temp + "/notes.txt"},
        {temp + "\\deep\\slot.ini", temp + "/deep/slot.ini"},
        {temp + "/out/x.txt", ""},
        {temp, temp},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Save(c.name), c.path) << c.name;
        EXPECT_EQ(Bundle(c.name), c.path) << c.name;
    }
    // Leaving it by ".." falls back to the usual rules.
    EXPECT_EQ(Save(temp + "/../x.txt"), (save / "tmp/x.txt").string());

    ASSERT_TRUE(LoadSave_WriteSaveFile((temp + "/deep/slot.ini").c_str(), "[s]", 3));
    EXPECT_EQ(Read(fs::path(temp) / "deep/slot.ini"), "[s]");
    EXPECT_TRUE(LoadSave_SaveFileExists((temp + "/deep/slot.ini").c_str()));
    EXPECT_TRUE(LoadSave_BundleFileExists((temp + "/deep/slot.ini").c_str()));
    EXPECT_TRUE(LoadSave_InWritableArea(temp + "/deep"));
    EXPECT_FALSE(LoadSave_InWritableArea(temp));
    EXPECT_FALSE(fs::exists(save));  // nothing moved into the save area
    EXPECT_TRUE(File_DeleteTempDirectory());
}

TEST_F(LoadSaveTest, GameFolderAndSaveAreaAreReadSeparately) {
    Write(game / "config.txt", "from game");
    int32_t size = -1;
    EXPECT_EQ(ReadBlock(LoadSave_ReadBundleFile("config.txt", &size), 9), "from game");
    EXPECT_EQ(size, 9);
    EXPECT_FALSE(LoadSave_SaveFileExists("config.txt"));

    // Writing the same name never touches the game folder.
    ASSERT_TRUE(LoadSave_WriteSaveFile("config.txt", "from save", 9));
    EXPECT_EQ(Read(game / "config.txt"), "from game");
    EXPECT_EQ(Read(save / "config.txt"), "from save");
    // The size is read after the call that writes it.
    uint8_t* block = LoadSave_ReadSaveFile("config.txt", &size);
    EXPECT_EQ(ReadBlock(block, size), "from save");
    block = LoadSave_ReadBundleFile("config.txt", &size);
    EXPECT_EQ(ReadBlock(block, size), "from game");

    // A file only in the save area is not seen by the reading rule.
    ASSERT_TRUE(LoadSave_WriteSaveFile("only/saved.txt", "s", 1));
    EXPECT_TRUE(LoadSave_SaveFileExists("only/saved.txt"));
    EXPECT_TRUE(LoadSave_SaveFileExists("ONLY\\SAVED.TXT"));
    EXPECT_FALSE(LoadSave_BundleFileExists("only/saved.txt"));
    EXPECT_FALSE(fs::exists(game / "only"));

    EXPECT_TRUE(LoadSave_DeleteFile("config.txt"));
    EXPECT_FALSE(fs::exists(save / "config.txt"));
    EXPECT_TRUE(fs::exists(game / "config.txt"));
    EXPECT_FALSE(LoadSave_DeleteFile("config.txt"));
    EXPECT_FALSE(LoadSave_DeleteFile("only"));  // folders are never deleted
}

TEST_F(LoadSaveTest, WholeFileReads) {
    Write(game / "empty.txt", "");
    int32_t size = -1;
    uint8_t* block = LoadSave_ReadFile((game / "empty.txt").c_str(), &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(block[0], 0);
    MemoryManager::Free(block);

    EXPECT_EQ(LoadSave_ReadFile((game / "nothing.txt").c_str(), &size), nullptr);
    EXPECT_EQ(LoadSave_ReadFile(game.c_str(), &size), nullptr);  // a folder is no file
    EXPECT_FALSE(LoadSave_FileExists(game.c_str()));
    EXPECT_FALSE(LoadSave_BundleFileExists("."));
    // A FIFO would block the open for ever.
    ASSERT_EQ(mkfifo((game / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(LoadSave_BundleFileExists("pipe"));
    EXPECT_EQ(LoadSave_ReadBundleFile("pipe", &size), nullptr);

    const std::string big(100000, 'z');
    Write(game / "big.bin", big);
    EXPECT_EQ(LoadSave_FileSize((game / "big.bin").c_str()), 100000);
    EXPECT_EQ(LoadSave_FileSize((game / "nothing.txt").c_str()), -1);
    EXPECT_EQ(ReadBlock(LoadSave_ReadBundleFile("big.bin", &size), 100000), big);
}

TEST_F(LoadSaveTest, PickedFilesAreAllowedOutsideTheAreas) {
    static std::string picked;
    picked = (outside / "picked.txt").string();
    LoadSave_SetAllowListHooks([](const char* p) { return picked == p; },
                               [](const char* p) { return picked == p; });
    EXPECT_EQ(Bundle(picked), picked);
    EXPECT_EQ(Save(picked), picked);
    EXPECT_TRUE(LoadSave_WriteSaveFile(picked.c_str(), "p", 1));
    EXPECT_EQ(Read(picked), "p");
    EXPECT_EQ(Bundle((outside / "other.txt").string()), "");

    // A picked file inside the current directory is still redirected into the save area.
    picked = (game / "inside.txt").string();
    EXPECT_EQ(Save(picked), (save / "inside.txt").string());
    EXPECT_NE(Log().find("Warning! Save location - redirected to: '" + (save / "inside.txt").string() + "'\n"),
              std::string::npos);
}

TEST_F(LoadSaveTest, GameFolderComesFromTheGameFile) {
    EXPECT_EQ(std::string(Win32_GetGameDirectory()), game.string() + "/");
    // Computed once per run: a new game file counts after the reset only.
    LoadSave_SetGameFile((outside / "other.win").string().c_str());
    EXPECT_EQ(std::string(Win32_GetGameDirectory()), game.string() + "/");
    LoadSave_ResetRunState();
    EXPECT_EQ(std::string(Win32_GetGameDirectory()), outside.string() + "/");
    LoadSave_SetGameFile(nullptr);
    LoadSave_ResetRunState();
    EXPECT_STREQ(Win32_GetGameDirectory(), "");
    EXPECT_EQ(Bundle("data.win"), "");
}

}  // namespace
