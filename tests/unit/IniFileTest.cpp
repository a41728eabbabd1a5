#include <cstring>
#include <random>

#include "FileAreaFixture.h"
#include "Files/Support/IniFile.h"
#include "Platform/MemoryManager.h"

namespace {

std::string FlushText(CIniFile& ini) {
    char* text = ini.Flush();
    std::string copy(text ? text : "<null>");
    MemoryManager::Free(text);
    return copy;
}

// The pairs of a flushed text: each ends in a closing quote and CR LF, which no value holds.
int Pairs(const std::string& flushed) {
    int count = 0;
    for (size_t at = flushed.find("\"\r\n"); at != std::string::npos; at = flushed.find("\"\r\n", at + 1)) ++count;
    return count;
}

std::string Parsed(const char* text) {
    CIniFile ini;
    ini.ParseText(text);
    return FlushText(ini);
}

TEST(IniParse, TableOfDocuments) {
    struct Case {
        const char* text;
        const char* flushed;  // the document as Flush writes it: in the text's order
    } cases[] = {
        {"[a]\r\nx=1\r\n[b]\r\ny = hello ; note\r\nz=2\r\n", "[a]\r\nx=\"1\"\r\n[b]\r\ny=\"hello\"\r\nz=\"2\"\r\n"},
        {"[s]\nx=\ny=2\n", "[s]\r\ny=\"2\"\r\n"},                  // empty value on its line: dropped
        {"[s]\nx=\"\"\n", "[s]\r\nx=\"\"\r\n"},                    // quoted empty value: kept
        {"[s]\nx=\"  padded  \"\n", "[s]\r\nx=\"  padded\"\r\n"},  // trailing blanks cut in quotes too
        {"[s]\nx='single' trailing\n", "[s]\r\nx=\"single\"\r\n"},
        {"[s]\njunk\nkey=1\n", "[s]\r\njunk\nkey=\"1\"\r\n"},  // a line without '=' is glued on
        {"k=0\nz=9\n[s]\nx=1\n", "[s]\r\nx=\"1\"\r\n"},        // keys before a section ignored
        {"[s]\nx=a\"b\n", "[s]\r\nx=\"a\"b\"\r\n"},
        {"[s]\nx= ;only a comment\ny=2\n", "[s]\r\ny=\"2\"\r\n"},
        {"[s]\rx=\ry=2\r", "[s]\r\nx=\"y=2\"\r\n"},  // CR-only: next line is the value
        {"\xEF\xBB\xBF[bom]\nk=v\n", "[bom]\r\nk=\"v\"\r\n"},
        {"[s]\n  # comment\n\t; another\nk\t =\tv\t\n", "[s]\r\nk=\"v\"\r\n"},
        {"[multi\nline]\nk=v\n", "[multi\nline]\r\nk=\"v\"\r\n"},
        {"[s]\n=v\n", "[s]\r\n=\"v\"\r\n"},
        {"[\xC3\xA9t\xC3\xA9]\nk=\xE2\x82\xAC \n", "[\xC3\xA9t\xC3\xA9]\r\nk=\"\xE2\x82\xAC\"\r\n"},
        // Malformed ends: nothing is read past the text.
        {"", ""},
        {"[unterminated", ""},
        {"[a]\nk=\"unterminated", "[a]\r\nk=\"unterminated\"\r\n"},
        {"[a]\nk=v;", "[a]\r\nk=\"v\"\r\n"},
        {"[a]\nk=", "[a]\r\nk=\"\"\r\n"},
        {"[a]\nk", "[a]\r\n"},
        {"[a]\n# trailing comment", "[a]\r\n"},
        {"[a]\n[b", "[a]\r\n"},
        {"[a]=[b]", "[a]\r\n=\"[b]\"\r\n"},
        {"[a]\nk='", "[a]\r\nk=\"\"\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.flushed) << c.text;
}

TEST(IniParse, LookupsAndDuplicates) {
    CIniFile ini;
    ini.ParseText("[A]\nk=upper\n[a]\nk=first\nk=second\nn=  -42xyz\nr=2.5e1\n[a]\nk=hidden\n");
    EXPECT_STREQ(ini.ReadString("A", "k", "d"), "upper");
    EXPECT_STREQ(ini.ReadString("a", "k", "d"), "hidden");  // the later section of the name wins
    EXPECT_STREQ(ini.ReadString("a", "n", "d"), "d");       // keys of the earlier one are unreachable
    EXPECT_EQ(ini.FindKey("a", "K"), nullptr);
    EXPECT_EQ(ini.FindSection(nullptr), nullptr);

    CIniFile two;
    two.ParseText("[s]\nk=first\nk=second\nn=  -42xyz\nbad=abc\nr=2.5e1\nbig=99999999999\n");
    EXPECT_STREQ(two.ReadString("s", "k", "d"), "second");
    EXPECT_EQ(two.ReadInt("s", "n", 7), -42);
    EXPECT_EQ(two.ReadInt("s", "bad", 7), 0);
    EXPECT_EQ(two.ReadInt("s", "none", 7), 7);
    EXPECT_EQ(two.ReadInt("s", "big", 7), static_cast<int32_t>(99999999999LL & 0xFFFFFFFF));
    EXPECT_FLOAT_EQ(two.ReadReal("s", "r", 0.0f), 25.0f);
    EXPECT_FLOAT_EQ(two.ReadReal("s", "none", 1.5f), 1.5f);
}

TEST(IniParse, ArbitraryBytesNeverCrash) {
    // Texts built from the characters the parser reacts to, so that every branch meets every
    // kind of end; the sanitizers do the checking.
    const char alphabet[] = "[]=\"';#\r\n \tab\xC3\xEF\xBB\xBF";
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 40, ' ');
        for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
        CIniFile ini;
        ini.ParseText(text.c_str());
        MemoryManager::Free(ini.Flush());
    }
}

TEST(IniEdit, WriteDeleteAndFlushWithoutAFile) {
    CIniFile ini;
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_FALSE(ini.WriteString("s", nullptr, "v"));
    EXPECT_TRUE(ini.WriteString("s", "a", "1"));
    EXPECT_TRUE(ini.WriteString("s", "b", nullptr));
    EXPECT_TRUE(ini.WriteString("t", "c", "3"));
    EXPECT_TRUE(ini.WriteString("s", "a", "replaced"));
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_EQ(FlushText(ini), "[s]\r\na=\"replaced\"\r\nb=\"\"\r\n[t]\r\nc=\"3\"\r\n");
    EXPECT_FALSE(ini.IsDirty());

    EXPECT_TRUE(ini.DeleteKey("s", "b"));
    EXPECT_FALSE(ini.DeleteKey("s", "b"));
    EXPECT_TRUE(ini.DeleteSection("t"));
    EXPECT_FALSE(ini.DeleteSection("t"));
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_EQ(FlushText(ini), "[s]\r\na=\"replaced\"\r\n");

    ini.Clear();
    EXPECT_EQ(FlushText(ini), "");
    EXPECT_EQ(ini.FileName(), nullptr);
}

// A file with a key, or a section, that appears twice: the game's write goes to the copy that
// lookups find, and must still be the one they find after each reopening.
TEST(IniEdit, WritesSurviveReopeningAFileWithDuplicates) {
    std::string text = "[a]\nk=first\nk=second\n[b]\nx=1\n[a]\nk=third\nj=1\n";
    for (int reopen = 0; reopen < 3; ++reopen) {
        CIniFile ini;
        ini.ParseText(text.c_str());
        EXPECT_STREQ(ini.ReadString("a", "k", "none"), reopen == 0 ? "third" : "written") << reopen;
        EXPECT_STREQ(ini.ReadString("a", "added", "none"), reopen == 0 ? "none" : "new") << reopen;
        EXPECT_STREQ(ini.ReadString("b", "x", "none"), "1") << reopen;
        ini.WriteString("a", "k", "written");
        ini.WriteString("a", "added", "new");
        text = FlushText(ini);
    }
    EXPECT_EQ(text,
              "[a]\r\nk=\"first\"\r\nk=\"second\"\r\n[b]\r\nx=\"1\"\r\n"
              "[a]\r\nk=\"written\"\r\nj=\"1\"\r\nadded=\"new\"\r\n");
}

// What the written form cannot hold is never written as something that reads back as other keys:
// a value is cut at its first line end, and a key or section that would not read back as itself
// stays out of the file. Every other key of the document reads back unchanged.
TEST(IniEdit, WhatTheTextCannotHoldNeverBecomesOtherKeys) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const char* readBack;  // the written key's value after reopening; null: not in the file
    } cases[] = {
        {"s", "note", "line one\nother=evil", "line one"},
        {"s", "note", "line one\r[t]\r\nz=evil", "line one"},
        {"s", "note", "\n", ""},
        {"s", "[t]", "v", nullptr},
        {"s", "[", "v", nullptr},
        {"s", "a=b", "v", nullptr},
        {"s", " x", "v", nullptr},
        {"s", "x\t", "v", nullptr},
        {"s", ";x", "v", nullptr},
        {"s", "x#", "v", nullptr},
        {"s", "", "empty key", "empty key"},
        {"s", "in\nside", "v", "v"},  // a key runs to its '=' across a line end
        {"s]\nz=evil\n[t", "k", "v", nullptr},
        {"t]x", "k", "v", nullptr},
        {"[t", "k", "v", "v"},
        {"multi\nline", "k", "v", "v"},
    };
    for (const Case& c : cases) {
        CIniFile ini;
        ini.ParseText("[s]\nfirst=1\nx=2\n[t]\nz=3\nlast=4\n");
        ASSERT_TRUE(ini.WriteString(c.section, c.key, c.value));
        const std::string text = FlushText(ini);
        CIniFile again;
        again.ParseText(text.c_str());
        const std::string label = std::string(c.section) + "/" + c.key + "/" + c.value;
        EXPECT_STREQ(again.ReadString("s", "first", "lost"), "1") << label << "\n" << text;
        EXPECT_STREQ(again.ReadString("s", "x", "lost"), "2") << label << "\n" << text;
        EXPECT_STREQ(again.ReadString("t", "z", "lost"), "3") << label << "\n" << text;
        EXPECT_STREQ(again.ReadString("t", "last", "lost"), "4") << label << "\n" << text;
        EXPECT_EQ(again.FindSection("z"), nullptr) << label;
        EXPECT_EQ(again.FindKey("s", "other"), nullptr) << label;
        if (c.readBack != nullptr) EXPECT_STREQ(again.ReadString(c.section, c.key, "lost"), c.readBack) << label;
        EXPECT_EQ(Pairs(FlushText(again)), c.readBack != nullptr ? 5 : 4) << label << "\n" << text;
        // The document itself still holds what the game wrote until it is closed.
        EXPECT_STREQ(ini.ReadString(c.section, c.key, "lost"), c.value) << label;
    }
}

TEST(IniTrim, TrimCopy) {
    struct Case {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"  name \t\r\n", "name"},
        {"   ", ""},
        {"\x01inner space\x1F", "inner space"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // bytes 128..255 are kept
        {"\xA0x\xA0", "\xA0x\xA0"},
        {"\x7F", "\x7F"},
    };
    char* out = nullptr;
    for (const Case& c : cases) {
        String_TrimCopy(&out, c.text);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, c.trimmed) << c.text;
    }
    String_TrimCopy(&out, nullptr);
    EXPECT_EQ(out, nullptr);
}

using IniFileTest = FileAreaTest;

TEST_F(IniFileTest, RoundTripThroughTheSaveArea) {
    {
        CIniFile ini("cfg/settings.ini", true);
        EXPECT_EQ(FlushText(ini), "");  // missing file: empty document, nothing written
        EXPECT_FALSE(fs::exists(save / "cfg/settings.ini"));
        ini.WriteString("video", "width", "640");
        ini.WriteString("video", "name", "\xC3\xA9" "cran");
        MemoryManager::Free(ini.Flush());
    }
    EXPECT_EQ(Read(save / "cfg/settings.ini"),
              "[video]\r\nwidth=\"640\"\r\nname=\"\xC3\xA9"
              "cran\"\r\n");
    // Folders are made in the save area only, never beside the current directory.
    EXPECT_FALSE(fs::exists(game / "cfg"));

    CIniFile again("cfg\\settings.ini", false);
    EXPECT_EQ(again.ReadInt("video", "width", 0), 640);
    EXPECT_STREQ(again.ReadString("video", "name", ""), "\xC3\xA9" "cran");
    again.DeleteKey("video", "width");
    MemoryManager::Free(again.Flush());
    EXPECT_EQ(Read(save / "cfg/settings.ini"), "[video]\r\nname=\"\xC3\xA9" "cran\"\r\n");
}

TEST_F(IniFileTest, ReadsTheSaveAreaBeforeTheGameFolder) {
    Write(game / "opts.ini", "[s]\nk=game\n");
    EXPECT_STREQ(CIniFile("opts.ini", true).ReadString("s", "k", ""), "game");
    Write(save / "opts.ini", "[s]\nk=save\n");
    EXPECT_STREQ(CIniFile("opts.ini", true).ReadString("s", "k", ""), "save");
    EXPECT_STREQ(CIniFile((game / "opts.ini").c_str(), true).ReadString("s", "k", ""), "save");
    // Outside both places: an empty document that is never written.
    Write(outside / "opts.ini", "[s]\nk=outside\n");
    CIniFile stray((outside / "opts.ini").c_str(), true);
    EXPECT_STREQ(stray.ReadString("s", "k", "none"), "none");
    stray.WriteString("s", "k", "changed");
    MemoryManager::Free(stray.Flush());
    EXPECT_EQ(Read(outside / "opts.ini"), "[s]\nk=outside\n");
}

TEST_F(IniFileTest, SystemCommandChannelFlushes) {
    CIniFile ini("cmd.ini", true);
    ini.WriteString("s", "k", "v");
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "LATER"));
    EXPECT_FALSE(fs::exists(save / "cmd.ini"));
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "OTHER", "NOW"));
    EXPECT_FALSE(fs::exists(save / "cmd.ini"));
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_EQ(Read(save / "cmd.ini"), "[s]\r\nk=\"v\"\r\n");
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
    EXPECT_FALSE(ini.IsDirty());
}

}  // namespace
