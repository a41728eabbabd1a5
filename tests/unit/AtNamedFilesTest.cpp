// Files named with '@' in the game folder become files in folders at start-up (the run of the
// real program, with read-only and hidden files, is in the end-to-end EntryPoint tests): only
// plain files move, never a link or a folder.
#include <gtest/gtest.h>

#include "FileAreaFixture.h"
#include "Files/Runner/EntryPoint.h"

namespace {

using AtNamedFiles = FileAreaTest;

TEST_F(AtNamedFiles, OnlyPlainFilesMoveAndAnExistingFolderIsUsed) {
    Write(game / "a@b@c.txt", "abc");
    Write(game / "one@two", "12");
    fs::create_directories(game / "one");  // a folder that exists already is used
    fs::create_symlink("a@b@c.txt", game / "link@x");
    fs::create_directories(game / "dir@x");

    Win32_MoveAtNamedFiles();

    EXPECT_EQ(Read(game / "a" / "b" / "c.txt"), "abc");
    EXPECT_FALSE(fs::exists(game / "a@b@c.txt"));
    EXPECT_EQ(Read(game / "one" / "two"), "12");
    EXPECT_TRUE(fs::is_directory(game / "dir@x"));
    EXPECT_TRUE(fs::is_symlink(game / "link@x"));
    EXPECT_FALSE(fs::exists(game / "link"));
    EXPECT_FALSE(fs::exists(game / "dir"));
}

}  // namespace
