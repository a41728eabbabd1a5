/*
 * Checks the File_ functions for path text, file and folder tests, folder trees, the runner's
 * temporary folder, the environment and running programs. The path tests work on text alone, while
 * the others use real files below the fixture's private root. The temporary folder is process-wide
 * state: File_InitTempDirectory picks it from TMPDIR, so a test sets that variable first and the
 * fixture restores it afterwards. Text that the functions return as char* goes through Take, which
 * frees it.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "FileAreaFixture.h"
#include "Files/IO/FileSystem.h"
#include "Platform/MemoryManager.h"

namespace {

using FileSystemTest = FileAreaTest;

// Takes ownership of text allocated by MemoryManager: it copies, then frees. Null becomes
// "<null>", so a missing value cannot pass for an empty one.
std::string Take(char* text) {
    if (text == nullptr) return "<null>";
    std::string copy(text);
    MemoryManager::Free(text);
    return copy;
}

// Both separators end a folder name, and a file directly below "/" has the directory "", not "/".
// The extension starts at the last dot and includes it: "c.tar.gz" gives ".gz".
TEST(FileSystemPathText, NameDirectoryAndExtension) {
    struct Case {
        const char* path;
        const char* name;
        const char* directory;
        const char* extension;
    } cases[] = {
        {"dir\\file.txt", "file.txt", "dir", ".txt"},
        {"a/b/c.tar.gz", "c.tar.gz", "a/b", ".gz"},
        {"file", "file", "", ""},
        {"/root.ini", "root.ini", "", ".ini"},
        {"a/b.txt", "b.txt", "a", ".txt"},
        {"dir.v2/name", "name", "dir.v2", ".v2/name"},  // the last dot, wherever it is
        {"a.b.c", "a.b.c", "", ".c"},
        {"dir/", "", "dir", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Take(File_GetName(c.path)), c.name) << c.path;
        EXPECT_EQ(Take(File_GetDirectory(c.path)), c.directory) << c.path;
        EXPECT_EQ(Take(File_GetExtension(c.path)), c.extension) << c.path;
    }
    EXPECT_EQ(Take(File_GetDrive("C:\\x")), "");

    // The function edits its argument in place, so it needs a writable array and not a literal. A
    // lone "/" stays, since stripping it would leave no path.
    char text[] = "abc\\";
    File_StripTrailingSeparator(text);
    EXPECT_STREQ(text, "abc");
    char root[] = "/";
    File_StripTrailingSeparator(root);
    EXPECT_STREQ(root, "/");
}

TEST_F(FileSystemTest, KindsOfPaths) {
    Write(root / "f.txt", "x");
    EXPECT_TRUE(File_Exists((root / "f.txt").c_str()));
    EXPECT_FALSE(File_Exists(root.c_str()));
    // A character device is no regular file, so it counts as absent just as a folder does.
    EXPECT_FALSE(File_Exists("/dev/null"));
    EXPECT_FALSE(File_Exists((root / "none").c_str()));
    EXPECT_TRUE(File_DirectoryExists(root.c_str()));
    EXPECT_FALSE(File_DirectoryExists((root / "f.txt").c_str()));
    EXPECT_FALSE(File_Exists(nullptr));
}

TEST_F(FileSystemTest, CreateAndDeleteFolderTrees) {
    Write(root / "a/keep.txt", "k");
    std::string path = (root / "a/b/c/").string();
    path.back() = '\\';  // either separator ends a folder name
    EXPECT_TRUE(File_CreateDirectoryPath(path.data()));
    EXPECT_TRUE(fs::is_directory(root / "a/b/c"));
    EXPECT_TRUE(File_CreateDirectoryPath(path.data()));  // already there
    // Creating a single folder that already exists fails, while creating the whole path to it
    // succeeds.
    EXPECT_FALSE(File_CreateDirectory((root / "a/b/c").c_str()));
    EXPECT_TRUE(File_CreateDirectory((root / "a/b/d").c_str()));
    char empty[] = "";
    EXPECT_FALSE(File_CreateDirectoryPath(empty));

    // A link inside the tree is removed, and what it points at survives.
    Write(outside / "precious.txt", "p");
    fs::create_directory_symlink(outside, root / "a/b/c/link");
    Write(root / "a/b/c/file.txt", "f");
    EXPECT_TRUE(File_DeleteDirectory((root / "a").c_str()));
    EXPECT_FALSE(fs::exists(root / "a"));
    EXPECT_EQ(Read(outside / "precious.txt"), "p");

    // A link named as the tree itself is not walked.
    fs::create_directory_symlink(outside, root / "alias");
    EXPECT_FALSE(File_DeleteDirectory((root / "alias").c_str()));
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
    EXPECT_FALSE(File_DeleteDirectory(nullptr));
    EXPECT_FALSE(File_DeleteDirectory((root / "none").c_str()));
}

TEST_F(FileSystemTest, TemporaryFolderIsPrivateAndRemovedAlone) {
    const fs::path base = root / "tmp";
    fs::create_directories(base);
    Write(base / "system-file.txt", "keep");
    setenv("TMPDIR", base.c_str(), 1);

    const fs::path first = File_InitTempDirectory();
    EXPECT_EQ(first.parent_path(), base);
    EXPECT_TRUE(fs::is_directory(first));
    // Owner access only (0700); the mask leaves just the permission bits for the comparison.
    EXPECT_EQ(fs::status(first).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::path(File_GetTempDirectory()), first);
    Write(first / "sub/scratch.bin", "s");

    // A second start (a restart) replaces the folder of the first.
    const fs::path second = File_InitTempDirectory();
    EXPECT_NE(second, first);
    EXPECT_FALSE(fs::exists(first));

    EXPECT_TRUE(File_DeleteTempDirectory());
    EXPECT_FALSE(fs::exists(second));
    // After the deletion no folder is remembered: the path is empty and a second deletion has
    // nothing to remove.
    EXPECT_STREQ(File_GetTempDirectory(), "");
    EXPECT_FALSE(File_DeleteTempDirectory());
    EXPECT_EQ(Read(base / "system-file.txt"), "keep");

    // Without a private folder the base is handed out but never deleted.
    setenv("TMPDIR", (base / "system-file.txt").c_str(), 1);
    // A regular file cannot hold a folder, so creating one below it fails and the base path itself
    // comes back.
    EXPECT_EQ(fs::path(File_InitTempDirectory()), base / "system-file.txt");
    EXPECT_FALSE(File_DeleteTempDirectory());
    EXPECT_EQ(Read(base / "system-file.txt"), "keep");
}

// Folders that crashed runs left behind go at the next start; only a folder of this form whose
// process is certainly gone is removed. A child that has exited and been waited for gives a dead id.
TEST_F(FileSystemTest, StartRemovesTheTemporaryFoldersOfProcessesThatAreGone) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // copied from the test process.
    if (child == 0) _exit(0);
    // Until it is waited for, an exited child still holds its process id and would count as
    // existing.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    // The parent's id belongs to a running process and differs from this one's, which names the
    // folder made below.
    const std::string dead = std::to_string(child), live = std::to_string(getppid());

    const fs::path base = root / "tmp";
    const struct {
        std::string name;
        bool folder;
        bool removed;
    } cases[] = {
        {"corvane-" + dead + "-a1B2c3", true, true},
        {"corvane-" + live + "-a1B2c3", true, false},   // its process runs
        {"corvane-" + dead + "-abc", true, false},      // not the form this runner makes
        {"corvane-a1B2c3", true, false},
        {"other-" + dead + "-a1B2c3", true, false},
        {"corvane-" + dead + "-file00", false, false},  // a file, not a folder
    };
    for (const auto& c : cases) {
        // The file inside makes the folder non-empty, so removing it takes a recursive delete.
        if (c.folder) Write(base / c.name / "left.txt", "x");
        else Write(base / c.name, "x");
    }
    // The link's name has the right form and a dead id; only its being a link keeps it.
    fs::create_directory_symlink(base / ("corvane-" + live + "-a1B2c3"), base / ("corvane-" + dead + "-link00"));
    setenv("TMPDIR", base.c_str(), 1);

    const fs::path made = File_InitTempDirectory();
    // rfind with position 0 matches only at the start, so this tests the prefix with this
    // process's id.
    EXPECT_EQ(made.filename().string().rfind("corvane-" + std::to_string(getpid()) + "-", 0), 0u) << made;
    for (const auto& c : cases) EXPECT_EQ(fs::exists(base / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_symlink(base / ("corvane-" + dead + "-link00"))) << "a link is never followed";
    EXPECT_TRUE(File_DeleteTempDirectory());
}

TEST_F(FileSystemTest, EnvironmentAndCurrentDirectory) {
    setenv("CORVANE_FILES_TEST", "v\xC3\xA9", 1);
    EXPECT_EQ(Take(File_GetEnvironmentVariable("CORVANE_FILES_TEST")), "v\xC3\xA9");
    unsetenv("CORVANE_FILES_TEST");
    EXPECT_EQ(Take(File_GetEnvironmentVariable("CORVANE_FILES_TEST")), "<null>");
    EXPECT_EQ(Take(File_GetCurrentDirectory()), game.string());
}

TEST_F(FileSystemTest, ExecuteProgramWaitsInItsFolder) {
    // The pause puts the write well after the start, so reading the file at once fails unless the
    // call waited. The inner quotes keep the command as one argument of -c, and the relative
    // out.txt shows which folder it ran in.
    EXPECT_TRUE(File_ExecuteProgram("sh", "-c \"sleep 0.1; echo done > out.txt\"", outside.c_str(), true));
    EXPECT_EQ(Read(outside / "out.txt"), "done\n");
    EXPECT_TRUE(File_ExecuteProgram("\"sh\"", "-c \"echo quoted > quoted.txt\"", outside.c_str(), true))
        << "a program named in double quotes";
    EXPECT_EQ(Read(outside / "quoted.txt"), "quoted\n");
    // A program that cannot be found is reported as false, not as a successful start.
    EXPECT_FALSE(File_ExecuteProgram("corvane-no-such-program", "", nullptr, true));
    EXPECT_FALSE(File_ExecuteProgram(nullptr, "", nullptr, false));
}

}  // namespace
