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

std::string Parsed(const char* text) {
    CIniFile ini;
    ini.ParseText(text);
    return FlushText(ini);
}

TEST(IniParse, TableOfDocuments) {
    struct Case {
        const char* text;
        const char* flushed;  // the document as Flush writes it: newest first
    } cases[] = {
        {"[a]\r\nx=1\r\n[b]\r\ny = hello ; note\r\n", "[b]\r\ny=\"hello\"\r\n[a]\r\nx=\"1\"\r\n"},
        {"[s]\nx=\ny=2\n", "[s]\r\ny=\"2\"\r\n"},                       // empty value on its line: dropped
        {"[s]\nx=\"\"\n", "[s]\r\nx=\"\"\r\n"},                          // quoted empty value: kept
        {"[s]\nx=\"  padded  \"\n", "[s]\r\nx=\"  padded\"\r\n"},       // trailing blanks cut in quotes too
        {"[s]\nx='single' trailing\n", "[s]\r\nx=\"single\"\r\n"},
        {"[s]\njunk\nkey=1\n", "[s]\r\njunk\nkey=\"1\"\r\n"},           // a line without '=' is glued on
        {"k=0\nz=9\n[s]\nx=1\n", "[s]\r\nx=\"1\"\r\n"},                 // keys before a section ignored
        {"[s]\nx=a\"b\n", "[s]\r\nx=\"a\"b\"\r\n"},
        {"[s]\nx= ;only a comment\ny=2\n", "[s]\r\ny=\"2\"\r\n"},
        {"[s]\rx=\ry=2\r", "[s]\r\nx=\"y=2\"\r\n"},                     // CR-only: next line is the value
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
    EXPECT_EQ(FlushText(ini), "[t]\r\nc=\"3\"\r\n[s]\r\nb=\"\"\r\na=\"replaced\"\r\n");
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
    EXPECT_EQ(Read(save / "cfg/settings.ini"), "[video]\r\nname=\"\xC3\xA9" "cran\"\r\nwidth=\"640\"\r\n");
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
