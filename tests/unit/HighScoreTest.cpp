// The high-score table: ranking, the file's bytes, and loading damaged or short files.
#include <cstring>
#include <string>
#include <vector>

#include "FileAreaFixture.h"
#include "Files/Run/HighScore.h"

namespace {

// The header is a four-byte magic followed by a four-byte word stating the file's length.
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kShortEntryBytes = 12;  // a name of 1..4 bytes: length, padded name, score

// The score table outlives a single test, so the fixture resets it on both sides of each one. A
// name set as the cleared name shows up in the rows only after a clear, hence the order of the two
// calls.
class HighScores : public FileAreaTest {
protected:
    void SetUp() override {
        FileAreaTest::SetUp();
        HighScore_SetClearedName("<nobody>");
        HighScore_Clear();
    }
    void TearDown() override {
        HighScore_SetClearedName("<nobody>");
        HighScore_Clear();
        HighScore_Load(nullptr);  // unchanged again
        FileAreaTest::TearDown();
    }

    // Ten entries "p0" 100, "p1" 90, ..., "p9" 10.
    static void Fill() {
        // Goes from the lowest score up, so each entry beats those already in and has to be
        // inserted at the top, pushing them down: p9 with 10 first, p0 with 100 last.
        for (int i = 9; i >= 0; --i) HighScore_Add(("p" + std::to_string(i)).c_str(), 100 - 10 * i);
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int32_t rank = 1; rank <= kHighScoreEntries; ++rank) {
            const char* name = HighScore_GetName(rank);
            // A null name cannot become a std::string, so it is listed as text that the tests can
            // compare.
            names.push_back(name ? name : "(null)");
        }
        return names;
    }
    static std::vector<int32_t> Scores() {
        std::vector<int32_t> scores;
        for (int32_t rank = 1; rank <= kHighScoreEntries; ++rank) scores.push_back(HighScore_GetValue(rank));
        return scores;
    }
    // Overwrites four bytes in place in the machine's byte order; at + 4 must not pass the end of
    // the string.
    static void PutWord(std::string& bytes, size_t at, uint32_t word) { std::memcpy(bytes.data() + at, &word, 4); }
};

TEST_F(HighScores, AScoreGoesBelowTheScoresItDoesNotBeat) {
    struct Case {
        const char* name;
        int32_t score;
        int32_t rank;  // 0: not in the table
    };
    // With Fill's table, 55 ranks below p0 to p4 (100 to 60) and above p5 (50), so it lands at
    // rank 6. A tie goes below the older entry, so 10 against a full table is dropped.
    const Case cases[] = {
        {"ties the tenth", 10, 0}, {"one above the tenth", 11, 10}, {"ties the first", 100, 2},
        {"beats the first", 101, 1}, {"between", 55, 6},
    };
    for (const Case& c : cases) {
        HighScore_Clear();
        Fill();
        // Filling marked the table as changed; a null load drops that mark and keeps the rows, so
        // the check below sees only what the next add did.
        HighScore_Load(nullptr);
        HighScore_Add("new", c.score);
        EXPECT_EQ(HighScore_IsChanged(), c.rank != 0) << c.name;
        for (int32_t rank = 1; rank <= kHighScoreEntries; ++rank) {
            const bool isNew = rank == c.rank;
            // For 55 at rank 6, rank 7 gives old = 6, which is p5 with 110 - 60 = 50.
            const int32_t old = c.rank != 0 && rank > c.rank ? rank - 1 : rank;  // entries below move down
            EXPECT_STREQ(HighScore_GetName(rank), isNew ? "new" : ("p" + std::to_string(old - 1)).c_str()) << c.name;
            EXPECT_EQ(HighScore_GetValue(rank), isNew ? c.score : 110 - 10 * old) << c.name;
        }
    }
}

TEST_F(HighScores, TheFileHoldsPaddedNamesAndItsOwnLength) {
    HighScore_SetClearedName("-");
    HighScore_Clear();
    // The lower score is added first, so the expected bytes also show that entries are written by
    // rank and not in the order they were added.
    HighScore_Add("abcde", 5);
    HighScore_Add("wxyz", 7);
    HighScore_Save("hiscore.dat");
    EXPECT_FALSE(HighScore_IsChanged());

    std::string expected = "HISC";
    // Room for the length, filled in once the whole string is built. The explicit sizes keep the
    // zero bytes, at which a plain literal would end.
    expected += std::string("\0\0\0\0", 4);
    expected += std::string("\x04\0\0\0wxyz\x07\0\0\0", 12);
    // Five name bytes are padded with 0xF0 to eight, while the four of "wxyz" need no padding.
    expected += std::string("\x05\0\0\0abcde\xF0\xF0\xF0\x05\0\0\0", 16);
    for (int i = 0; i < 8; ++i) expected += std::string("\x01\0\0\0-\xF0\xF0\xF0\0\0\0\0", 12);
    // The length counts the header too: 8 + 12 + 16 + 8 * 12 = 132.
    PutWord(expected, 4, static_cast<uint32_t>(expected.size()));
    EXPECT_EQ(Read(save / "hiscore.dat"), expected);
}

TEST_F(HighScores, ASavedTableLoadsBackWhole) {
    HighScore_SetClearedName("nemo");
    HighScore_Clear();
    HighScore_Add("ann", 30);
    HighScore_Add(nullptr, 20);  // a name-less entry
    HighScore_Add(std::string(300, 'x').c_str(), 10);  // longer than a file entry may be
    HighScore_SaveIfChanged();
    ASSERT_TRUE(fs::exists(save / "hiscore.dat"));
    const std::vector<int32_t> scores = Scores();

    // A different cleared name, so "nemo" in the lower ranks can only have come from the file.
    HighScore_SetClearedName("<nobody>");
    HighScore_Clear();
    HighScore_LoadDefault();
    EXPECT_FALSE(HighScore_IsChanged());
    EXPECT_EQ(Scores(), scores);
    std::vector<std::string> names(kHighScoreEntries, "nemo");
    names[0] = "ann";
    names[1] = "(null)";
    // The 300-byte name comes back cut to 256 bytes, the longest that loading accepts.
    names[2] = std::string(256, 'x');
    EXPECT_EQ(Names(), names);
}

// A game's clear is written back at the end like any other change, so that the next start does
// not bring the old table back; start-up's own clear, before the file is read, writes nothing.
TEST_F(HighScores, AGamesClearIsWrittenBackAndStartUpsIsNot) {
    Fill();
    HighScore_SaveIfChanged();
    const std::string saved = Read(save / "hiscore.dat");
    HighScore_Clear();
    HighScore_SaveIfChanged();
    EXPECT_EQ(Read(save / "hiscore.dat"), saved);

    HighScore_LoadDefault();
    HighScore_ClearByGame();
    EXPECT_TRUE(HighScore_IsChanged());
    HighScore_SaveIfChanged();
    // Puts a row in memory that the load must replace; without it the checks would pass even if
    // the file were never read.
    HighScore_Add("p0", 100);
    HighScore_LoadDefault();
    EXPECT_EQ(Scores(), std::vector<int32_t>(kHighScoreEntries, 0));
    EXPECT_EQ(Names(), std::vector<std::string>(kHighScoreEntries, "<nobody>"));
}

TEST_F(HighScores, FilesThatDoNotHoldATableChangeNothing) {
    Fill();
    HighScore_Save("hiscore.dat");
    const std::string good = Read(save / "hiscore.dat");
    std::string longer = good;
    // States 129 bytes in a file of 128, one more than it holds.
    PutWord(longer, 4, static_cast<uint32_t>(good.size() + 1));
    std::string otherMagic = good;
    otherMagic[0] = 'h';
    for (const std::string& bytes : {longer, otherMagic, std::string("HISC"), std::string()}) {
        Write(save / "hiscore.dat", bytes);
        HighScore_Clear();
        // A marker row: it survives only if the load leaves the table alone.
        HighScore_Add("kept", 1);
        HighScore_Load("hiscore.dat");
        // The add had marked the table as changed, and even a load that reads no entries takes the
        // mark away.
        EXPECT_FALSE(HighScore_IsChanged());
        EXPECT_STREQ(HighScore_GetName(1), "kept") << bytes.size();
        EXPECT_STREQ(HighScore_GetName(2), "<nobody>") << bytes.size();
    }
    fs::remove(save / "hiscore.dat");
    HighScore_Load("hiscore.dat");
    EXPECT_STREQ(HighScore_GetName(1), "kept");
}

TEST_F(HighScores, ReadingStopsAtTheFirstEntryThatIsCutShortOrTooLong) {
    Fill();
    HighScore_Save("hiscore.dat");
    const std::string good = Read(save / "hiscore.dat");
    ASSERT_EQ(good.size(), kHeaderBytes + kHighScoreEntries * kShortEntryBytes);

    struct Case {
        const char* name;
        std::string bytes;
        int32_t loaded;  // entries read before the reading stopped
    };
    std::vector<Case> cases;
    for (uint32_t cut : {8u, 10u, 12u, 19u, 20u, 31u, 32u, 124u}) {
        std::string bytes = good.substr(0, cut);
        // The length is set to the cut size, so the file passes the length check and the reading
        // gets as far as the entries.
        if (bytes.size() >= kHeaderBytes) PutWord(bytes, 4, cut);
        // Only whole entries count: a cut at 31 leaves 23 bytes after the header, so one entry,
        // and a cut at 32 leaves two.
        cases.push_back({"cut", bytes, static_cast<int32_t>((cut - kHeaderBytes) / kShortEntryBytes)});
    }
    // The length field is only a lower bound of the size: a file stating less is read in full.
    std::string statesLess = good;
    PutWord(statesLess, 4, kHeaderBytes);
    cases.push_back({"states less", statesLess, kHighScoreEntries});
    std::string hugeName = good;
    // The third entry's length word, at offset 32, goes one above the limit of 256; the two
    // entries before it still load.
    PutWord(hugeName, kHeaderBytes + 2 * kShortEntryBytes, 257);
    cases.push_back({"name of 257 bytes", hugeName, 2});
    std::string nameRunsOff = good.substr(0, kHeaderBytes + kShortEntryBytes + 4);
    PutWord(nameRunsOff, 4, static_cast<uint32_t>(nameRunsOff.size()));
    // A length of 200 is within the limit, but the file ends right after this word, so the second
    // entry fails for lack of bytes.
    PutWord(nameRunsOff, kHeaderBytes + kShortEntryBytes, 200);
    cases.push_back({"name past the end", nameRunsOff, 1});

    for (const Case& c : cases) {
        Write(save / "hiscore.dat", c.bytes);
        HighScore_Clear();
        HighScore_Load("hiscore.dat");
        for (int32_t rank = 1; rank <= kHighScoreEntries; ++rank) {
            const bool read = rank <= c.loaded;
            EXPECT_STREQ(HighScore_GetName(rank), read ? ("p" + std::to_string(rank - 1)).c_str() : "<nobody>")
                << c.name << " " << c.bytes.size() << " rank " << rank;
            EXPECT_EQ(HighScore_GetValue(rank), read ? 110 - 10 * rank : 0) << c.name << " rank " << rank;
        }
    }
}

TEST_F(HighScores, RanksOutsideTheTableAnswerNothing) {
    Fill();
    // Ranks start at 1, so 0 and 11 lie just outside. The table is full of named entries, so a
    // null can only come from the rank.
    for (int32_t rank : {0, 11, -1}) {
        EXPECT_EQ(HighScore_GetName(rank), nullptr);
        EXPECT_EQ(HighScore_GetValue(rank), 0);
    }
}

}  // namespace
