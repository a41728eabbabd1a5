/*
 * Drives the LoadSave file handles against real files and checks both what the calls return and
 * what is left on disk. A handle works on a memory buffer, so the tests look for written bytes in
 * the save folder only after LoadSave_FClose. Names without a folder are read from the game folder
 * first and written to the save folder. Paths outside both depend on the read and write allow
 * lists, which are global and are therefore emptied after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "FileAreaFixture.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/FileHandle.h"

namespace {

class FileHandles : public FileAreaTest {
protected:
    void TearDown() override {
        Whitelist_Clear(ReadWhitelist);
        Whitelist_Clear(WriteWhitelist);
        FileAreaTest::TearDown();
    }
};

TEST_F(FileHandles, TextModeSkipsTheByteOrderMark) {
    Write(game / "bom.txt", "\xEF\xBB\xBFhi");
    for (auto [mode, first] : {std::pair{"rt", 'h'}, std::pair{"rb", '\xEF'}}) {
        FileHandle* h = LoadSave_FOpen("bom.txt", mode);
        ASSERT_NE(h, nullptr) << mode;
        // LoadSave_FGetC gives a byte as 0 to 255, while a plain char of 0xEF can be negative; the
        // cast puts both on the same scale.
        EXPECT_EQ(LoadSave_FGetC(h), static_cast<uint8_t>(first)) << mode;
        LoadSave_FClose(h);
    }
    EXPECT_EQ(LoadSave_FOpen("missing.txt", "r"), nullptr);
    EXPECT_FALSE(fs::exists(save / "bom.txt"));  // read-only handles write nothing back
}

TEST_F(FileHandles, WritesGoBackIntoTheSaveArea) {
    FileHandle* h = LoadSave_FOpen("out.txt", "w");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LoadSave_FWrite("abcde", 1, 5, h), 5);
    // Writing after a seek replaces bytes in place and does not cut the rest: "XY" over "abcde"
    // leaves "XYcde".
    LoadSave_FSeek(h, 0, 0);
    LoadSave_FWrite("XY", 1, 2, h);
    LoadSave_FClose(h);
    EXPECT_EQ(Read(save / "out.txt"), "XYcde");

    Write(save / "log.txt", "0123456789");
    h = LoadSave_FOpen("log.txt", "a");
    EXPECT_EQ(LoadSave_FTell(h), 10);
    // A lone line feed becomes CR LF and an existing CR LF stays one, so six characters turn into
    // seven bytes, and the result counts the bytes written.
    EXPECT_EQ(LoadSave_FPuts(h, "a\nb\r\nc"), 7);
    LoadSave_FClose(h);
    EXPECT_EQ(Read(save / "log.txt"), "0123456789a\r\nb\r\nc");
}

TEST_F(FileHandles, ReadingToTheEnd) {
    Write(game / "n.txt", "  12.5x\n");
    FileHandle* h = LoadSave_FOpen("n.txt", "r");
    double value = 0;
    // The text has 8 bytes. The number skips two spaces and reports only its own 4 characters,
    // which leaves the position at 6, on the 'x'.
    EXPECT_EQ(LoadSave_FReadReal(h, &value), 4);
    EXPECT_EQ(value, 12.5);
    EXPECT_EQ(LoadSave_FGetC(h), 'x');
    EXPECT_TRUE(LoadSave_FEoln(h));
    EXPECT_EQ(LoadSave_FGetC(h), '\n');
    EXPECT_TRUE(LoadSave_FEof(h));
    EXPECT_EQ(LoadSave_FGetC(h), 0xFF);
    // A read past the end returns 0xFF and still moves the position, from 8 to 9.
    EXPECT_EQ(LoadSave_FTell(h), 9);
    EXPECT_EQ(LoadSave_FReadReal(h, &value), 0);
    // An unknown origin moves nothing and returns the current position.
    EXPECT_EQ(LoadSave_FSeek(h, 3, 9), 9);
    LoadSave_FClose(h);

    // A buffer grown by writes has no zero after its digits: the number ends with the data.
    h = LoadSave_FOpen("grown.txt", "w");
    LoadSave_FWrite("7777777", 1, 7, h);
    h->buffer->Resize(7);
    LoadSave_FSeek(h, 0, 0);
    EXPECT_EQ(LoadSave_FReadReal(h, &value), 7);
    EXPECT_EQ(value, 7777777);
    LoadSave_FClose(h);
}

TEST_F(FileHandles, TheGameFolderIsReadFirstAndTheDataEndsWhereWritesEnded) {
    Write(game / "both.txt", "game");
    Write(save / "both.txt", "save");
    FileHandle* h = LoadSave_FOpen("both.txt", "r");
    EXPECT_EQ(LoadSave_FGetC(h), 'g');
    LoadSave_FClose(h);
    // The save area's copy, by its path.
    h = LoadSave_FOpen((save / "both.txt").c_str(), "r");
    EXPECT_EQ(LoadSave_FGetC(h), 's');
    LoadSave_FClose(h);
    // A file the player picked to read opens without a word from the save rule.
    const fs::path picked = outside / "picked.txt";
    Write(picked, "picked");
    Whitelist_Add(ReadWhitelist, picked.c_str(), false);
    h = LoadSave_FOpen(picked.c_str(), "r");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LoadSave_FGetC(h), 'p');
    LoadSave_FClose(h);
    EXPECT_EQ(Log().find("Error! not allowing save"), std::string::npos) << Log();

    // Byte by byte: the block grows ahead of the data, the data ends at the last byte written.
    h = LoadSave_FOpen("bytes.bin", "wb");
    for (char c : std::string("abc")) LoadSave_FWrite(&c, 1, 1, h);
    // Origin 2 counts from the end of the data, not of the larger block, so offset 0 gives 3. From
    // position 1 only "bc" is left, hence 2 of the 8 bytes asked for.
    EXPECT_EQ(LoadSave_FSeek(h, 0, 2), 3);
    EXPECT_TRUE(LoadSave_FEof(h));
    LoadSave_FSeek(h, 1, 0);
    char rest[8] = {};
    EXPECT_EQ(LoadSave_FRead(rest, 1, 8, h), 2);
    EXPECT_EQ(LoadSave_FGetC(h), 0xFF);
    LoadSave_FClose(h);
    EXPECT_EQ(Read(save / "bytes.bin"), "abc");
}

TEST_F(FileHandles, AWriteThatFailsAtCloseIsReported) {
    fs::create_directories(save / "taken.txt");  // a folder where the file should go
    FileHandle* h = LoadSave_FOpen("taken.txt", "w");
    LoadSave_FPuts(h, "lost");
    LoadSave_FClose(h);
    EXPECT_NE(Log().find("Failed to write file taken.txt"), std::string::npos) << Log();
}

TEST_F(FileHandles, AllowListsMatchFoldersOnTheirBoundary) {
    const std::string folder = (outside / "saves").string();
    Whitelist_Add(WriteWhitelist, folder.c_str(), true);
    Whitelist_Add(WriteWhitelist, (outside / "Picked.TXT").c_str(), false);
    const struct {
        std::string path;
        bool allowed;
    } cases[] = {
        {folder, true},
        {folder + "/a.sav", true},
        {folder + "X/a.sav", false},
        {(outside / "picked.txt").string(), true},
        {(outside / "other.txt").string(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(Whitelist_Allows(WriteWhitelist, c.path.c_str()), c.allowed) << c.path;
    // Only the folder entry covers paths; the single-file entry does not, even for its own exact
    // path.
    EXPECT_TRUE(Whitelist_CoversPath(WriteWhitelist, (folder + "/x").c_str()));
    EXPECT_FALSE(Whitelist_CoversPath(WriteWhitelist, (outside / "Picked.TXT").c_str()));

    EXPECT_EQ(LoadSave_ResolveSavePath((folder + "/a.sav").c_str()), folder + "/a.sav");
    EXPECT_EQ(LoadSave_ResolveSavePath((folder + "X/a.sav").c_str()), "");
    // The two lists are separate: an entry for writing grants no reading.
    EXPECT_FALSE(Whitelist_Allows(ReadWhitelist, folder.c_str()));
}

}  // namespace
