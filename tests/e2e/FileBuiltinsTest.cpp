// The file built-ins as a game sees them: handles on whole files (written at close, or at the
// game's end), the save area before the game folder, the legacy single file, files and folders,
// the search, file names, archives, programs and the environment.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "FileGameText.h"
#include "Harness.h"
#include "ShownSteps.h"

namespace fs = std::filesystem;

namespace {

using namespace file_text;
using namespace shown_steps;

// The lines the game printed itself (error reports and the runner's lines left out).
std::vector<std::string> GameLines(const RunResult& r) {
    std::vector<std::string> lines;
    bool inReport = false;
    bool afterReport = false;
    for (const std::string& line : r.outputLines) {
        if (line.find("#####") != std::string::npos) {  // the rules above and below a report
            inReport = !inReport;
            afterReport = !inReport;
            continue;
        }
        // A report ends with an empty line of its own.
        const bool reportEnd = afterReport && line.empty();
        afterReport = false;
        // The runner's own lines on the output console (the scripted player logs its dialogs there).
        const bool runnerLine = line.rfind("UNZIP: ", 0) == 0 || line.rfind("Unable to open ", 0) == 0 ||
                                line.rfind("dialog: ", 0) == 0;
        if (inReport || reportEnd || runnerLine) continue;
        lines.push_back(line);
    }
    return lines;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class FileBuiltins : public E2ETest {
protected:
    fs::path Save() const { return saveRoot() / "Files"; }
    RunResult Run(const std::vector<Shown>& steps, const std::vector<std::string>& env = {}) {
        RunResult r = RunUntilQuit(WritePackage(CreateThenEnd("Files", Body(steps))), 20000, env);
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        return r;
    }
};

std::string G(const char* name) { return Global(name); }

TEST_F(FileBuiltins, HandlesReadWholeFilesAndWriteThemAtClose) {
    WriteFile(dir() / "both.txt", "game");
    WriteFile(Save() / "both.txt", "save");
    WriteFile(dir() / "gameonly.txt", "base");
    WriteFile(dir() / "ab.txt", "a\r\nb");

    std::vector<Shown> steps = {
        // Written at close, with CR LF line ends, and not before.
        {SetGlobal("f", Call("file_text_open_write", {Str("out/x.txt")})), ""},
        Do(Call("file_text_write_string", {G("f"), Str("x\ny")})),
        Line(Call("file_exists", {Str("out/x.txt")}), "0"),
        Do(Call("file_text_close", {G("f")})),
        Line(Call("file_exists", {Str("out/x.txt")}), "1"),
        // The save area's copy wins.
        {SetGlobal("t", Call("file_text_open_read", {Str("both.txt")})), ""},
        Line(Call("file_text_read_string", {G("t")}), "save"),
        Do(Call("file_text_close", {G("t")})),
        // Appending to a game-folder file appends to a copy in the save area.
        {SetGlobal("a", Call("file_text_open_append", {Str("gameonly.txt")})), ""},
        Do(Call("file_text_write_string", {G("a"), Str("+more")})),
        Do(Call("file_text_close", {G("a")})),
        // a CR LF b: the line end stays for readln.
        {SetGlobal("t", Call("file_text_open_read", {Str("ab.txt")})), ""},
        Line(Call("file_text_read_string", {G("t")}), "a"),
        Line(Call("file_text_eoln", {G("t")}), "1"),
        {SetGlobal("line", Call("file_text_readln", {G("t")})), ""},
        Line(Join({Call("string_length", {G("line")}), Call("ord", {G("line")})}), "2 13"),
        Line(Call("file_text_read_string", {G("t")}), "b"),
        Line(Call("file_text_eof", {G("t")}), "1"),
        Do(Call("file_text_close", {G("t")})),
        // Numbers as text, and a handle on a string.
        {SetGlobal("n", Call("file_text_open_write", {Str("num.txt")})), ""},
        Do(Call("file_text_write_real", {G("n"), Num(3.5)})),
        Do(Call("file_text_writeln", {G("n")})),
        Do(Call("file_text_close", {G("n")})),
        {SetGlobal("s", Call("file_text_open_from_string", {Str("  12.5e1abc")})), ""},
        Line(Call("file_text_read_real", {G("s")}), "125"),
        Line(Call("file_text_read_string", {G("s")}), "abc"),
        Do(Call("file_text_close", {G("s")})),
        // Binary: a missing file does not open for reading; written files appear at close.
        Line(Call("file_bin_open", {Str("missing.bin"), Int(0)}), "-1"),
        {SetGlobal("b", Call("file_bin_open", {Str("new1.bin"), Int(1)})), ""},
        Do(Call("file_bin_write_byte", {G("b"), Int(0x141)})),
        Line(Call("file_bin_read_byte", {G("b")}), "0"),
        Line(Call("file_exists", {Str("new1.bin")}), "0"),
        Do(Call("file_bin_close", {G("b")})),
        {SetGlobal("b", Call("file_bin_open", {Str("new2.bin"), Int(2)})), ""},
        Line(Call("file_bin_size", {G("b")}), "0"),
        Line(Call("file_exists", {Str("new2.bin")}), "0"),
        Do(Call("file_bin_close", {G("b")})),
        Line(Call("file_exists", {Str("new2.bin")}), "1"),
        // Ids 0 and 32 name no text file; a closed id in range is quietly ignored.
        Do(Call("file_text_close", {Int(0)})),
        Do(Call("file_text_close", {Int(32)})),
        Do(Call("file_text_close", {Int(5)})),
    };
    // 31 files of each kind are open at once; a 32nd is refused.
    for (int i = 0; i < 31; ++i) steps.push_back(Do(Call("file_text_open_read", {Str("ab.txt")})));
    steps.push_back(Line(Call("file_text_open_read", {Str("ab.txt")}), "-1"));
    for (int i = 1; i <= 31; ++i) steps.push_back(Do(Call("file_text_close", {Int(i)})));
    for (int i = 0; i < 31; ++i) steps.push_back(Do(Call("file_bin_open", {Str("ab.txt"), Int(0)})));
    steps.push_back(Line(Call("file_bin_open", {Str("ab.txt"), Int(0)}), "-1"));
    for (int i = 1; i <= 31; ++i) steps.push_back(Do(Call("file_bin_close", {Int(i)})));
    // Left open: written when the game ends, like the open INI document.
    steps.push_back({SetGlobal("left", Call("file_text_open_write", {Str("left.txt")})), ""});
    steps.push_back(Do(Call("file_text_write_string", {G("left"), Str("kept")})));
    steps.push_back(Do(Call("ini_open", {Str("left.ini")})));
    steps.push_back(Do(Call("ini_write_string", {Str("s"), Str("k"), Str("v")})));

    const RunResult r = Run(steps);
    EXPECT_EQ(GameLines(r), Expected(steps)) << r.Describe();
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    EXPECT_EQ(Count(out, "Cannot open another file (maximum exceeded)."), 2u) << out;
    EXPECT_EQ(Count(out, "Error reading byte."), 1u) << out;
    EXPECT_EQ(Count(out, "Trying to close text file that has not been opened."), 2u) << out;
    EXPECT_NE(Harness_ReadFile(dir() / "debug.txt").find("Error opening binary file missing.bin"), std::string::npos);

    EXPECT_EQ(Harness_ReadFile(Save() / "out" / "x.txt"), "x\r\ny");
    EXPECT_EQ(Harness_ReadFile(Save() / "num.txt"), "3.5 \r\n");
    EXPECT_EQ(Harness_ReadFile(Save() / "gameonly.txt"), "base+more");
    EXPECT_EQ(Harness_ReadFile(dir() / "gameonly.txt"), "base");
    EXPECT_EQ(Harness_ReadFile(Save() / "new1.bin"), "A");
    EXPECT_TRUE(fs::exists(Save() / "new2.bin"));
    EXPECT_FALSE(fs::exists(Save() / "missing.bin"));
    EXPECT_EQ(Harness_ReadFile(Save() / "left.txt"), "kept");
    EXPECT_EQ(Harness_ReadFile(Save() / "left.ini"), "[s]\r\nk=\"v\"\r\n");
}

TEST_F(FileBuiltins, FilesFoldersSearchAndNames) {
    WriteFile(dir() / "gameonly.txt", "base");
    WriteFile(dir() / "both.txt", "game");
    WriteFile(Save() / "both.txt", "save");
    WriteFile(Save() / "keep.txt", "keep");
    WriteFile(Save() / "other.txt", "other");
    WriteFile(Save() / "sub" / "f.txt", "f");
    fs::create_directories(Save() / "afolder");
    WriteFile(Save() / "t.csv", "a,b\n1,2\n");
    const std::string saveFolder = fs::canonical(Save()).string();

    std::vector<Shown> steps = {
        Line(Call("file_delete", {Str("gameonly.txt")}), "0"),
        Line(Call("file_rename", {Str("keep.txt"), Str("other.txt")}), "0"),
        Line(Call("file_rename", {Str("keep.txt"), Str("renamed.txt")}), "1"),
        Line(Call("file_copy", {Str("both.txt"), Str("copies/both.txt")}), "0"),
        Line(Call("file_copy", {Str("nothing.txt"), Str("copies/x.txt")}), "-1"),
        Line(Call("file_copy", {Str("both.txt"), Str("afolder")}), "-1"),  // a folder is in the way
        // Found once though both places hold it; past the last name only empty texts follow.
        Line(Call("file_find_first", {Str("both*.txt"), Int(0)}), "both.txt"),
        Line(Call("file_find_next"), ""),
        Line(Call("file_find_next"), ""),
        Do(Call("file_find_close")),
        // An empty name or one that means the save area itself deletes nothing.
        Do(Call("directory_destroy", {Str("")})),
        Do(Call("directory_destroy", {Str(".")})),
        Do(Call("directory_destroy", {Str("sub/..")})),
        Line(Call("directory_exists", {Str("sub")}), "1"),
        Do(Call("directory_destroy", {Str("sub")})),
        Line(Call("directory_exists", {Str("sub")}), "0"),
        Line(Call("directory_create", {Str("made/deep")}), "1"),
        // File names.
        Line(Call("filename_ext", {Str("noext")}), ""),
        Line(Call("filename_ext", {Str("a/b.txt")}), ".txt"),
        Line(Call("filename_ext", {Str("dir.d/noext")}), ".d/noext"),  // the last dot, in a folder name too
        Line(Call("filename_change_ext", {Str("a.txt"), Str(".png")}), "a.png"),
        Line(Call("filename_change_ext", {Str("a"), Str("png")}), "a.png"),
        Line(Call("filename_change_ext", {Str("a.txt"), Str("png")}), "apng"),
        Line(Call("filename_change_ext", {Str("a"), Str(".png")}), "a.png"),
        // A point in a folder name is no extension's: the file name is kept whole.
        Line(Call("filename_change_ext", {Str("dir.d/noext"), Str(".png")}), "dir.d/noext.png"),
        Line(Call("filename_path", {Str("x/y.txt")}), "x\\"),
        Line(Call("filename_path", {Str("both.txt")}), saveFolder + "\\"),
        Line(Call("filename_path", {Str("nowhere.txt")}), ""),
        Line(Call("filename_dir", {Str("x\\y.txt")}), "x"),
        Line(Call("filename_name", {Str("x\\y.txt")}), "y.txt"),
        Line(Call("filename_drive", {Str("C:\\x")}), ""),
        // Attributes of a file in either place; a folder is not a file.
        Line(Call("file_attributes", {Str("other.txt"), Int(0)}), "32"),
        Line(Call("file_attributes", {Str("gameonly.txt"), Int(0)}), "32"),
        Line(Call("file_attributes", {Str("afolder"), Int(0)}), "0"),
        Line(Call("file_attributes", {Str("nowhere.txt"), Int(0)}), "0"),
        {SetGlobal("g", Call("load_csv", {Str("t.csv")})), ""},
        Line(Call("ds_grid_get", {G("g"), Int(1), Int(1)}), "2"),
        Line(Call("load_csv", {Str("nowhere.csv")}), "-1"),
    };
    // Folders: never "." or "..", whatever else is found.
    steps.push_back(Line(Call("file_find_first", {Str("*"), Int(16)}), "?"));
    for (int i = 0; i < 8; ++i) steps.push_back(Line(Call("file_find_next"), "?"));

    const RunResult r = Run(steps);
    std::vector<std::string> lines = GameLines(r);
    const std::vector<std::string> expected = Expected(steps);
    ASSERT_EQ(lines.size(), expected.size()) << r.Describe();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (expected[i] == "?")
            EXPECT_TRUE(lines[i] != "." && lines[i] != "..") << i;
        else
            EXPECT_EQ(lines[i], expected[i]) << i;
    }
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "sub") == lines.end());
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "made") != lines.end());

    EXPECT_EQ(Harness_ReadFile(dir() / "gameonly.txt"), "base");
    EXPECT_FALSE(fs::exists(Save() / "keep.txt"));  // renamed away afterwards
    EXPECT_EQ(Harness_ReadFile(Save() / "other.txt"), "other");
    EXPECT_EQ(Harness_ReadFile(Save() / "renamed.txt"), "keep");
    EXPECT_EQ(Harness_ReadFile(Save() / "copies" / "both.txt"), "save");
    EXPECT_TRUE(fs::exists(Save() / "both.txt"));
    EXPECT_TRUE(fs::is_directory(Save() / "made" / "deep"));
    const std::string log = Harness_ReadFile(dir() / "debug.txt");
    EXPECT_NE(log.find("Unable to open source file nothing.txt"), std::string::npos) << log;
    EXPECT_NE(log.find("Unable to open destination file afolder"), std::string::npos) << log;
}

TEST_F(FileBuiltins, TheLegacyFileReadsLinesInPiecesAndWritesTextLineEnds) {
    WriteFile(dir() / "lines.txt", "one\r\n" + std::string(1500, 'x') + "\nlast");
    fs::create_directories(dir() / "sub");
    const std::vector<Shown> steps = {
        Do(Call("file_open_read", {Str("lines.txt")})),
        Line(Call("string_length", {Call("file_readln")}), "4"),  // "one" and LF
        Line(Call("string_length", {Call("file_readln")}), "1023"),
        Line(Call("string_length", {Call("file_readln")}), "478"),
        Line(Call("file_readln"), "last"),
        Line(Call("file_eof"), "1"),
        Do(Call("file_open_write", {Str("legacy.txt")})),
        Do(Call("file_write_string", {Str("a\nb")})),
        Do(Call("file_write_real", {Num(1.5)})),
        Do(Call("file_writeln")),
        Do(Call("file_close")),
        Do(Call("file_open_append", {Str("legacy.txt")})),
        Do(Call("file_write_string", {Str("c")})),
        Do(Call("file_close")),
        Line(Call("file_read_string"), "0"),  // nothing open for reading: reported, the result untouched
        // A name with backslashes reads back what it wrote.
        Do(Call("file_open_write", {Str("sub\\w.txt")})),
        Do(Call("file_write_string", {Str("back")})),
        Do(Call("file_close")),
        Do(Call("file_open_read", {Str("sub\\w.txt")})),
        Line(Call("file_read_string"), "back"),
        Do(Call("file_close")),
        // It writes into the save area, where file_exists sees it, and nowhere else.
        Line(Call("file_exists", {Str("legacy.txt")}), "1"),
        Do(Call("file_open_write", {Str("../escape.txt")})),
        Do(Call("file_write_string", {Str("out")})),
        Do(Call("file_close")),
        Do(Call("file_open_write", {Str((dir().parent_path() / "absolute.txt").string())})),
        Do(Call("file_close")),
        // Appending to a file of the game folder appends to its copy.
        Do(Call("file_open_append", {Str("lines.txt")})),
        Do(Call("file_write_string", {Str("!")})),
        Do(Call("file_close")),
    };
    const RunResult r = Run(steps);
    EXPECT_EQ(GameLines(r), Expected(steps)) << r.Describe();
    EXPECT_EQ(Harness_ReadFile(Save() / "sub" / "w.txt"), "back");
    EXPECT_EQ(Harness_ReadFile(Save() / "legacy.txt"), "a\r\nb    1.5000\r\nc");
    EXPECT_FALSE(fs::exists(dir() / "legacy.txt"));
    EXPECT_FALSE(fs::exists(dir().parent_path() / "escape.txt"));
    EXPECT_FALSE(fs::exists(dir().parent_path() / "absolute.txt"));
    EXPECT_EQ(Harness_ReadFile(Save() / "lines.txt"), Harness_ReadFile(dir() / "lines.txt") + "!");
    EXPECT_EQ(Count(Harness_ReadFile(dir() / "debug.txt"), "Error! not allowing save with filename"), 2);
    EXPECT_NE(Harness_ReadOutputFile(dir() / "out.txt").find("File not opened for reading."), std::string::npos);
}

// temp_directory names the runner's own folder (here below the game folder, as TMPDIR is): a game
// writes there and reads back, and nothing moves into the save area. Only a run has the folder the
// variable names and the built-ins together.
TEST_F(FileBuiltins, TheTemporaryFolderIsAPlaceToWriteAndReadBack) {
    const auto In = [](const char* name) { return "pushbltn.v temp_directory\n" + Str(name) + "add.v.v\n"; };
    const std::vector<Shown> steps = {
        {SetGlobal("f", Call("file_text_open_write", {In("/notes.txt")})), ""},
        Do(Call("file_text_write_string", {G("f"), Str("kept")})),
        Do(Call("file_text_close", {G("f")})),
        Line(Call("file_exists", {In("/notes.txt")}), "1"),
        {SetGlobal("f", Call("file_text_open_read", {In("/notes.txt")})), ""},
        Line(Call("file_text_read_string", {G("f")}), "kept"),
        Do(Call("file_text_close", {G("f")})),
        Do(Call("ini_open", {In("/cfg/opts.ini")})),
        Do(Call("ini_write_string", {Str("s"), Str("k"), Str("v")})),
        Do(Call("ini_close")),
        Do(Call("ini_open", {In("/cfg/opts.ini")})),
        Line(Call("ini_read_string", {Str("s"), Str("k"), Str("none")}), "v"),
        Do(Call("ini_close")),
        Line(Call("directory_exists", {"pushbltn.v temp_directory\n"}), "1"),
        Line(Call("directory_create", {In("/made")}), "1"),
        Line(Call("directory_exists", {In("/made")}), "1"),
        Do(Call("directory_destroy", {In("/made")})),
        Line(Call("directory_exists", {In("/made")}), "0"),
        Line(Call("file_delete", {In("/notes.txt")}), "1"),
        Line(Call("file_exists", {In("/notes.txt")}), "0"),
    };
    const std::string package = MiniPackage("Files").Rooms("r0").Variables({"temp_directory"}).Text() +
                                "OBJT\n object oMain\n" + Event("create", Body(steps)) +
                                Event("step", Drop(Call("game_end"))) +
                                " end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oMain\n end\nend\n";
    const RunResult r = RunUntilQuit(WritePackage(package), 20000);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r), Expected(steps)) << r.Describe();
    EXPECT_EQ(Harness_ReadFile(dir() / "debug.txt").find("not allowing save"), std::string::npos) << r.Describe();
    for (const char* moved : {"tmp", "notes.txt", "cfg", "made"}) EXPECT_FALSE(fs::exists(Save() / moved)) << moved;
}

// The reports the output file holds, in the order they were made, out of the texts given.
std::vector<std::string> ReportsInOrder(const std::string& out, const std::vector<std::string>& texts) {
    std::vector<std::pair<size_t, std::string>> found;
    for (const std::string& text : texts)
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) found.emplace_back(at, text);
    std::sort(found.begin(), found.end());
    std::vector<std::string> reports;
    for (const auto& [at, text] : found) reports.push_back(text);
    return reports;
}

TEST_F(FileBuiltins, EveryHandleBuiltinWithoutItsFileReportsAndLeavesTheRealZero) {
    const std::string notOpen = "File is not opened.";
    const std::string textNotReading = "File is not opened for reading.";
    const std::string notReading = "File not opened for reading.";
    const std::string notWriting = "File not opened for writing.";
    // Each call, made with no file of its kind open (or one open the other way), and its report.
    const struct {
        std::string call;
        std::string report;
    } rows[] = {
        {Call("file_bin_rewrite", {Int(5)}), "Trying to rewrite unopened file."},
        {Call("file_bin_close", {Int(5)}), "Trying to close unopened file."},
        {Call("file_bin_position", {Int(5)}), notOpen},
        {Call("file_bin_size", {Int(5)}), notOpen},
        {Call("file_bin_seek", {Int(5), Int(0)}), notOpen},
        {Call("file_bin_read_byte", {Int(5)}), notOpen},
        {Call("file_bin_write_byte", {Int(5), Int(1)}), notOpen},
        {Call("file_bin_write_byte", {G("r"), Int(1)}), ""},  // open for reading: nothing happens
        {Call("file_text_read_string", {Int(5)}), textNotReading},
        {Call("file_text_read_string", {G("w")}), textNotReading},
        {Call("file_text_readln", {G("w")}), textNotReading},
        {Call("file_text_read_real", {G("w")}), textNotReading},
        {Call("file_text_eof", {G("w")}), textNotReading},
        {Call("file_text_eoln", {G("w")}), textNotReading},
        {Call("file_text_write_string", {G("s"), Str("x")}), notWriting},
        {Call("file_text_write_real", {G("s"), Num(1)}), notWriting},
        {Call("file_text_writeln", {G("s")}), notWriting},
        {Call("file_text_close", {Int(32)}), "Trying to close text file that has not been opened."},
        {Call("file_read_string"), notReading},
        {Call("file_readln"), notReading},
        {Call("file_read_real"), notReading},
        {Call("file_eof"), textNotReading},
        {Call("file_write_string", {Str("x")}), notWriting},
        {Call("file_write_real", {Num(1)}), notWriting},
        {Call("file_writeln"), notWriting},
        {Call("file_find_next"), ""},  // no search
    };
    WriteFile(dir() / "r.bin", "r");
    std::vector<Shown> steps = {
        {SetGlobal("r", Call("file_bin_open", {Str("r.bin"), Int(0)})), ""},
        {SetGlobal("w", Call("file_text_open_write", {Str("w.txt")})), ""},
        {SetGlobal("s", Call("file_text_open_from_string", {Str("text")})), ""},
    };
    std::vector<std::string> reports;
    for (const auto& row : rows) {
        steps.push_back(Line(row.call, "0"));
        if (!row.report.empty()) reports.push_back(row.report);
    }
    const RunResult r = Run(steps);
    EXPECT_EQ(GameLines(r), Expected(steps)) << r.Describe();
    std::vector<std::string> texts = reports;
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    EXPECT_EQ(ReportsInOrder(Harness_ReadOutputFile(dir() / "out.txt"), texts), reports);
}

TEST_F(FileBuiltins, IniBuiltinsWithAndWithoutADocument) {
    WriteFile(dir() / "game.ini", "[S]\nk=\"v\"\nK=\"upper\"\n[T]\nx=\"1\"\n");
    const std::string read = "Trying to read from undefined INI file";
    const std::string change = "Trying to change undefined INI file";
    const struct {
        std::string call;
        std::string shows;
        std::string report;
    } rows[] = {
        // No document: reported, the result left the real 0.
        {Call("ini_read_string", {Str("S"), Str("k"), Str("d")}), "0", read},
        {Call("ini_write_string", {Str("S"), Str("k"), Str("v")}), "0", read},
        {Call("ini_key_exists", {Str("S"), Str("k")}), "0", read},
        {Call("ini_section_exists", {Str("S")}), "0", read},
        {Call("ini_key_delete", {Str("S"), Str("k")}), "0", change},
        {Call("ini_section_delete", {Str("S")}), "0", change},
        // A document only the game folder holds; names are exact, letter case included.
        {Call("ini_open", {Str("game.ini")}), "0", ""},
        {Call("ini_read_string", {Str("S"), Str("k"), Str("d")}), "v", ""},
        {Call("ini_read_string", {Str("S"), Str("K"), Str("d")}), "upper", ""},
        {Call("ini_read_string", {Str("s"), Str("k"), Num(2.5)}), "2.50", ""},
        {Call("ini_key_exists", {Str("S"), Str("k")}), "1", ""},
        {Call("ini_key_exists", {Str("S"), Str("x")}), "0", ""},
        {Call("ini_section_exists", {Str("T")}), "1", ""},
        {Call("ini_section_exists", {Str("t")}), "0", ""},
        {Call("ini_key_delete", {Str("S"), Str("k")}), "0", ""},
        {Call("ini_key_exists", {Str("S"), Str("k")}), "0", ""},
        {Call("ini_key_delete", {Str("S"), Str("gone")}), "0", ""},
        {Call("ini_section_delete", {Str("T")}), "0", ""},
        {Call("ini_section_exists", {Str("T")}), "0", ""},
        {Call("string_length", {Call("ini_close")}), "16", ""},
        {Call("ini_close"), "", ""},
    };
    std::vector<Shown> steps;
    std::vector<std::string> reports;
    for (const auto& row : rows) {
        steps.push_back(Line(row.call, row.shows));
        if (!row.report.empty()) reports.push_back(row.report);
    }
    const RunResult r = Run(steps);
    EXPECT_EQ(GameLines(r), Expected(steps)) << r.Describe();
    EXPECT_EQ(ReportsInOrder(Harness_ReadOutputFile(dir() / "out.txt"), {read, change}), reports);
    // The changed document went to the save area; the game folder's stays as it was.
    EXPECT_EQ(Harness_ReadFile(Save() / "game.ini"), "[S]\r\nK=\"upper\"\r\n");
    EXPECT_EQ(Harness_ReadFile(dir() / "game.ini"), "[S]\nk=\"v\"\nK=\"upper\"\n[T]\nx=\"1\"\n");
}

// A folder beside the test's own: outside the game folder, the current directory and the save
// area, where only the player's pick lets the game in.
struct OutsideFolder {
    explicit OutsideFolder(const fs::path& beside) : path(beside.string() + "-outside") { fs::create_directories(path); }
    ~OutsideFolder() { fs::remove_all(path); }
    fs::path path;
};

TEST_F(FileBuiltins, AFilePickedToReadOpensWithoutARefusalFromTheSaveRule) {
    const OutsideFolder outside(dir());
    const fs::path picked = outside.path / "picked.txt";
    WriteFile(picked, "picked\r\nline");
    const fs::path answers = dir() / "answers.txt";
    std::ofstream(answers) << "ok " << picked.string() << "\n";
    const std::vector<Shown> steps = {
        {SetGlobal("p", Call("get_open_filename", {Str("Text|*.txt"), Str("")})), ""},
        Line(G("p"), picked.string()),
        {SetGlobal("t", Call("file_text_open_read", {G("p")})), ""},
        Line(Call("file_text_read_string", {G("t")}), "picked"),
        Do(Call("file_text_close", {G("t")})),
        {SetGlobal("b", Call("file_bin_open", {G("p"), Int(0)})), ""},
        Line(Call("file_bin_read_byte", {G("b")}), "112"),
        Do(Call("file_bin_close", {G("b")})),
        Line(Call("file_exists", {G("p")}), "1"),
        {SetGlobal("buf", Call("buffer_load", {G("p")})), ""},
        Line(Call("buffer_get_size", {G("buf")}), "12"),
        // Picked to read is not picked to write: the write is refused, with its line.
        Line(Call("file_text_open_write", {G("p")}), "-1"),
    };
    const RunResult r = Run(steps, {"CORVANE_DIALOG_SCRIPT=" + answers.string()});
    EXPECT_EQ(GameLines(r), Expected(steps)) << r.Describe();
    // Each read asks the save area first; a picked file is not there, and that is no refused save.
    const std::string log = Harness_ReadFile(dir() / "debug.txt");
    EXPECT_EQ(Count(log, "Error! not allowing save with filename"), 1u) << log;
    EXPECT_EQ(Count(log, "Error! not allowing save with filename '" + picked.string() + "'"), 1u) << log;
}

// An archive made with Python's zipfile: entries and their bytes.
void MakeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string script = "import zipfile\nz = zipfile.ZipFile(r'" + path.string() + "', 'w')\n";
    for (const auto& [name, data] : entries) script += "z.writestr(" + std::string("r'") + name + "', '" + data + "')\n";
    script += "z.close()\n";
    const fs::path file = path.parent_path() / "make_zip.py";
    std::ofstream(file) << script;
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + file.string() + "'").c_str()), 0);
}

TEST_F(FileBuiltins, ArchivesUnpackBelowTheirFolderOnly) {
    MakeZip(dir() / "good.zip", {{"folder/", ""}, {"folder/a.txt", "A"}, {"b.txt", "B"}});
    MakeZip(dir() / "bad.zip", {{"../evil1.txt", "E"}, {"/abs/evil2.txt", "E"}, {"a\\..\\..\\evil3.txt", "E"}});
    const std::vector<Shown> steps = {
        Line(Call("zip_unzip", {Str("good.zip"), Str("unz")}), "3"),
        // Refused entries write nothing, and count as every entry does.
        Line(Call("zip_unzip", {Str("bad.zip"), Str("unz2")}), "3"),
        Line(Call("zip_unzip", {Str("none.zip"), Str("unz3")}), "0"),
    };
    const RunResult r = Run(steps);
    EXPECT_EQ(GameLines(r), Expected(steps)) << r.Describe();
    EXPECT_EQ(Harness_ReadFile(Save() / "unz" / "folder" / "a.txt"), "A");
    EXPECT_EQ(Harness_ReadFile(Save() / "unz" / "b.txt"), "B");
    for (const auto& entry : fs::recursive_directory_iterator(dir()))
        EXPECT_EQ(entry.path().filename().string().rfind("evil", 0), std::string::npos) << entry.path();
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    EXPECT_EQ(Count(out, "UNZIP: Failed to write compressed file entry :o"), 3u) << out;
    EXPECT_EQ(Count(out, "for decompression"), 1u) << out;
}

TEST_F(FileBuiltins, ProgramsStartFromArgumentVectorsAndTheEnvironmentIsRead) {
    // A program in a folder whose name has a blank, adding its arguments one per line to a file.
    const fs::path program = dir() / "my prog" / "args.sh";
    WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/args.txt\"\n");
    fs::permissions(program, fs::perms::owner_all);
    const std::vector<Shown> steps = {
        Line(Call("execute_program", {Str("/bin/true"), Str(""), Int(1)}), "0"),
        Line(Call("execute_program", {Str(program.string()), Str("one \"two words\" 'three' $HOME;x"), Int(1)}), "0"),
        Line(Call("execute_program", {Str((dir() / "no such program").string()), Str(""), Int(1)}), "-1"),
        // The program and the arguments are one command line: the program's own words come first.
        Line(Call("execute_program", {Str("/bin/echo hi"), Str(""), Int(1)}), "0"),
        Line(Call("execute_program", {Str("\"" + program.string() + "\" zero"), Str("last"), Int(1)}), "0"),
        Line(Call("parameter_string", {Int(-1)}), ""),
        Line(Call("parameter_string", {Call("parameter_count")}), ""),
        Line(Call("parameter_string", {Int(1)}), "-game"),
        Line(Call("environment_get_variable", {Str("CORVANE_TEST_VALUE")}), "set here"),
        Line(Call("environment_get_variable", {Str("CORVANE_TEST_UNSET")}), ""),
    };
    const RunResult r = Run(steps, {"CORVANE_TEST_VALUE=set here"});
    EXPECT_EQ(GameLines(r), Expected(steps)) << r.Describe();
    EXPECT_EQ(Harness_ReadFile(dir() / "my prog" / "args.txt"), "one\ntwo words\n'three'\n$HOME;x\nzero\nlast\n");
    EXPECT_NE(r.stdoutText.find("hi\n"), std::string::npos) << r.Describe();
    EXPECT_NE(Harness_ReadFile(dir() / "debug.txt").find("Cannot execute " + (dir() / "no such program").string()),
              std::string::npos);
}

TEST_F(FileBuiltins, EveryWritingBuiltinKeepsToTheSaveAreaPathTable) {
    const fs::path elsewhere = dir() / "elsewhere";
    MakeZip(dir() / "one.zip", {{"z.txt", "Z"}});
    // Each writing built-in and the code that writes a name; the table's names go through each
    // in a run of their own.
    struct Writer {
        const char* what;
        std::string (*write)(const std::string& name, int index);
        const char* entry;  // the file a folder name receives, or ""
    };
    const Writer writers[] = {
        {"file_text_open_write", [](const std::string& n, int) {
             return SetGlobal("h", Call("file_text_open_write", {Str(n)})) +
                    Drop(Call("file_text_write_string", {Global("h"), Str("x")})) + Drop(Call("file_text_close", {Global("h")}));
         }, ""},
        {"file_text_open_append", [](const std::string& n, int) {
             return SetGlobal("h", Call("file_text_open_append", {Str(n)})) + Drop(Call("file_text_close", {Global("h")}));
         }, ""},
        {"file_bin_open 1", [](const std::string& n, int) {
             return SetGlobal("h", Call("file_bin_open", {Str(n), Int(1)})) +
                    Drop(Call("file_bin_write_byte", {Global("h"), Int(1)})) + Drop(Call("file_bin_close", {Global("h")}));
         }, ""},
        {"file_bin_open 2", [](const std::string& n, int) {
             return SetGlobal("h", Call("file_bin_open", {Str(n), Int(2)})) + Drop(Call("file_bin_close", {Global("h")}));
         }, ""},
        {"file_copy", [](const std::string& n, int) { return Drop(Call("file_copy", {Str("src.txt"), Str(n)})); }, ""},
        {"file_rename", [](const std::string& n, int i) {
             return Drop(Call("file_rename", {Str("src" + std::to_string(i) + ".txt"), Str(n)}));
         }, ""},
        {"directory_create", [](const std::string& n, int) { return Drop(Call("directory_create", {Str(n)})); }, ""},
        {"ini_close", [](const std::string& n, int) {
             return Drop(Call("ini_open", {Str(n)})) + Drop(Call("ini_write_string", {Str("s"), Str("k"), Str("v")})) +
                    Drop(Call("ini_close"));
         }, ""},
        {"zip_unzip", [](const std::string& n, int) { return Drop(Call("zip_unzip", {Str("one.zip"), Str(n)})); }, "z.txt"},
    };
    for (const Writer& writer : writers) {
        fs::remove_all(Save());
        fs::remove_all(elsewhere);
        SaveAreaPaths_Prepare(Save(), elsewhere);
        WriteFile(Save() / "src.txt", "source");
        // A rename moves a file into a folder that is there: it makes none (as the C library's).
        if (std::string(writer.what) == "file_rename") fs::create_directories(Save() / "sub" / "dir");
        std::vector<Shown> steps;
        int index = 0;
        for (const SaveAreaPathCase& c : kSaveAreaPathCases) {
            WriteFile(Save() / ("src" + std::to_string(index) + ".txt"), "source");
            steps.push_back({writer.write(c.name, index++), ""});
        }
        Run(steps);
        EXPECT_EQ(SaveAreaProblems(Save(), dir(), elsewhere, writer.entry), std::vector<std::string>{}) << writer.what;
    }
}

}  // namespace
