// corvane-pack from the command line: the mistakes it refuses or warns about, with the file and
// line, and its exit codes.
#include <fstream>

#include "Harness.h"

namespace fs = std::filesystem;

namespace {

// A header, the string and variable chunks, and a room whose creation code is given; the code's
// first line is line 22 (23 with a header line given), the tail's line 27.
std::string Game(const std::string& code, const std::string& tail = "", const std::string& headerLine = "") {
    return "GEN8\n name \"P\"\n rooms r0\n" + headerLine + "end\nSTRG\nend\nVARI\nend\nSCPT\n script scr_hello\nend\nFUNC\nend\n"
           "CODE\n entry scr_hello\n  exit.i\n end\nend\n"
           "ROOM\n room r0\n  code\n" +
           code + "\n   exit.i\n  end\n end\nend\n" + tail;
}
// Code lines calling each function with that many number arguments, dropping each result.
std::string Calls(const std::vector<std::pair<std::string, int>>& calls) {
    std::string lines;
    for (const auto& [name, count] : calls) {
        for (int i = 0; i < count; ++i) lines += "   push.i " + std::to_string(i) + "\n   conv.i.v\n";
        lines += "   call.i " + name + " " + std::to_string(count) + "\n   popz.v\n";
    }
    // Game() puts its own newline after the code, so the last one goes; left in, it would add a
    // blank line and move the tail down. The list must therefore hold at least one call, as there
    // has to be a character to remove.
    lines.pop_back();
    return lines;
}
// Game() with a line in VARI (line 8, moving every later line down one) when given, and "args N"
// on scr_hello's entry when given.
std::string GameWith(const std::string& code, const std::string& variLine, const std::string& tail = "", int scriptArgs = -1) {
    std::string text = Game(code, tail);
    // The 9 is the length of the searched text, newlines included. The replacement writes the
    // block's end again after the new line. Should Game() stop writing an empty VARI block in just
    // this form, find would return npos and replace would throw std::out_of_range.
    if (!variLine.empty()) text.replace(text.find("VARI\nend\n"), 9, "VARI\n" + variLine + "\nend\n");
    // The 17 covers the leading space through the newline. The leading " entry " matters: the SCPT
    // block also names scr_hello, earlier in the text, and must stay as it is. The default of -1
    // leaves the entry without args, while 0 would write "args 0", which is a different
    // declaration.
    if (scriptArgs >= 0) text.replace(text.find(" entry scr_hello\n"), 17, " entry scr_hello args " + std::to_string(scriptArgs) + "\n");
    return text;
}
// A newer-format package (header major version 2).
std::string NewerGame(const std::string& code) { return Game(code, "", " major 2\n"); }

// A pixel stage of a shader "sh" whose bytecode lines follow its signature (line 33 is the first).
std::string PixelShader(const std::string& lines) {
    return "SHDR\n shader sh\n  pixel\n   dxbc\n    ps_4_0\n    osgn SV_Target 0 0 15\n" + lines +
           "\n   end\n  end\n end\nend\n";
}

// Fixture for the command-line tests. The text goes to in.cvp and the package to out.win, both in
// the test's folder, and the tests rely on these two names: they look for out.win afterwards, run
// it, or search standard error for the path of in.cvp.
class PackTool : public E2ETest {
protected:
    RunResult Pack(const std::string& text, const std::vector<std::string>& extra = {}) {
        const fs::path in = dir() / "in.cvp";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tool opens the file. Binary mode keeps the bytes as given, which matters for
        // the byte order mark, for the row with zero bytes and for line ends on Windows.
        std::ofstream(in, std::ios::binary) << text;
        std::vector<std::string> args{in.string(), (dir() / "out.win").string()};
        // Anything extra goes after the two paths, so input and output keep the first two places
        // on the command line.
        args.insert(args.end(), extra.begin(), extra.end());
        RunOptions options;
        // The tool runs in the folder that also holds the text, so a relative name such as
        // crate.png is found whichever of the two it is resolved against. The test of files beside
        // the package runs from another folder to tell the two apart.
        options.workDir = dir();
        return Harness_Run(CORVANE_PACK_BINARY, args, options);
    }
};

// One texture whose bytes the pack tool does not look into.
const std::string kOneTexture = "TXTR\n texture 0\n  hex 00\nend\n";

// One text and the outcome the tool must give for it. Refusals and warnings share the table
// because both are reported on standard error in the same form; the exit code tells them apart.
struct BadInput {
    const char* label;
    // A std::string rather than a C string: rows are put together by the helpers above, and one of
    // them contains zero bytes, at which a C string would end.
    std::string text;
    // 1 for a refusal, where no package may be left behind, and 0 for a warning, where the package
    // is still written. The loop below derives from this whether out.win must exist.
    int exitCode;
    const char* message;  // expected on standard error, after "corvane-pack: <dir>/in.cvp"
};

// Each row is meant to hold a single mistake in an otherwise acceptable text, so that the message
// found belongs to that mistake. The loop after the table packs the rows one by one in the same
// folder.
TEST_F(PackTool, RefusesOrWarnsAboutAuthoringMistakesWithTheLine) {
    // The file has to exist and be readable: the row that names it expects a complaint about its
    // content not being PNG, not about a missing file.
    std::ofstream(dir() / "crate.png", std::ios::binary) << "a text file that was meant to be a picture\n";
    // Nine points, one more than the limit of 8. They run clockwise on screen around an outline
    // with no inward corner, so the count is the only thing wrong with the shape and the order and
    // concavity checks have nothing to report.
    const std::string oneAtEachCorner = " point 0 0 point 4 0 point 8 0 point 12 4 point 12 8 point 8 12 point 4 12 point 0 8 point 0 4";
    const BadInput cases[] = {
        {"empty input", "", 1, ": nothing to pack: no GEN8 header"},
        {"only comments", "; nothing here\n", 1, ": nothing to pack: no GEN8 header"},
        {"object defined twice",
         Game("", "OBJT\n object oMover\n end\n object oWall\n end\n object oMover\n end\nend\n"), 1,
         ":32: object 'oMover' is defined twice (first at line 28)"},
        {"code entry defined twice",
         "GEN8\nend\nCODE\n entry a\n  exit.i\n end\n entry a\n  exit.i\n end\nend\n", 1,
         ":7: code entry 'a' is defined twice (first at line 4)"},
        {"script defined twice", "GEN8\nend\nCODE\n entry a\n  exit.i\n end\nend\nSCPT\n script s a\n script s a\nend\n", 1,
         ":10: script 's' is defined twice (first at line 9)"},
        {"FUNC before SCPT with a script called",
         "GEN8\n rooms r0\nend\nSTRG\nend\nVARI\nend\nFUNC\nend\nCODE\n entry scr_a\n  exit.i\n end\n"
         " entry main\n  call.i scr_a 0\n  popz.v\n  exit.i\n end\nend\nSCPT\n script scr_a\nend\n"
         "ROOM\n room r0\n  code main\n end\nend\n",
         1,
         ":8: the FUNC block comes before SCPT, so the runner cannot find script 'scr_a' that the code calls: "
         "move the SCPT block above the FUNC block"},
        {"a package, not its text", std::string("FORM\x08\0\0\0GEN8\0\0\0\0", 16), 1,
         ": is a game package, not package text: corvane-pack makes packages from the text that describes them "
         "(docs/package-text.md)"},
        // Names, counts and code as the runner registers and checks them for the package's format.
        {"unknown call.i name", Game("   call.i shwo_debug_message 0\n   popz.v"), 1,
         ":22: 'shwo_debug_message' is neither a script nor a built-in function: did you mean 'show_debug_message'?"},
        {"a newer-format built-in in an older package", Game("   call.i matrix_stack_push 0\n   popz.v"), 1,
         ":22: 'matrix_stack_push' is a built-in function only where the header's major version is 2 or more, and this "
         "package's is 1: the runner does not find it at load"},
        {"an older-format built-in in a newer package", NewerGame("   call.i d3d_start 0\n   popz.v"), 1,
         ":23: 'd3d_start' is a built-in function only where the header's major version is below 2, and this "
         "package's is 2: the runner does not find it at load"},
        {"a count the handler refuses although the table says it", Game("   push.i 1\n   conv.i.v\n   call.i shader_reset 1\n   popz.v"),
         1, ":24: 'shader_reset' takes no argument, not 1: corvane-pack --builtins lists every built-in with the counts it takes"},
        // A constant's name stands for its value where the push keeps it as it is.
        {"a constant that is no whole number in an integer push", Game("   push.i pi\n   conv.i.v\n   popz.v"), 1,
         ":22: the constant 'pi' is 3.1415927410125732, not a whole number, which push.i needs: push it with push.d"},
        {"a constant the 16-bit push would turn negative", Game("   pushi.e c_yellow\n   conv.i.v\n   popz.v"), 1,
         ":22: the constant 'c_yellow' is 65535, which pushi.e cannot hold (-32768..32767): push it with push.i"},
        {"a constant's name mistyped", Game("   push.e vk_spcae\n   conv.i.v\n   popz.v"), 1,
         ":22: expected a number for the 16-bit field, got 'vk_spcae': did you mean 'vk_space'?"},
        {"a constant of the older format only in a newer package", NewerGame("   push.d os_psp\n   conv.d.v\n   popz.v"), 1,
         ":23: expected a number, got 'os_psp': did you mean 'os_ps3'?"},
        {"an unknown built-in variable", Game("   pushbltn.v fsp\n   popz.v"), 1,
         ":22: 'fsp' is not a built-in variable: did you mean 'fps'?"},
        {"an unknown built-in variable declared in VARI", GameWith("", " var alarn builtin"), 1,
         ":8: 'alarn' is not a built-in variable: did you mean 'alarm'?"},
        {"a built-in variable written through builtin without its VARI line",
         Game("   push.i 1\n   conv.i.v\n   pop.v.v builtin.score"), 1,
         ":24: 'builtin.score' names a built-in variable that VARI does not declare: add 'var score builtin' to VARI"},
        {"a script called with another count than its entry's args", GameWith("   call.i scr_hello 0\n   popz.v", "", "", 2), 0,
         ":22: warning: script 'scr_hello' is called with 0 arguments, but its code entry 'scr_hello' has args 2 (only a "
         "warning: a script may read argument_count)"},
        {"a call whose count was raised without a value pushed", Game("   call.i show_debug_message 1\n   popz.v"), 1,
         ":22: 'call.i show_debug_message 1' pops more than the stack holds: the runner refuses code entry "
         "'zv_RoomCreate_r0' as damaged code"},
        {"a popz.v too many", Game("   push.i 1\n   conv.i.v\n   popz.v\n   popz.v"), 1,
         ":25: 'popz.v' pops more than the stack holds: the runner refuses code entry 'zv_RoomCreate_r0' as damaged code"},
        // A sharing entry runs its owner's words from its label, code the owner never reaches.
        {"a popz.v too many reached only through a sharing entry",
         "GEN8\n rooms r0\nend\nSTRG\nend\nVARI\nend\nCODE\n entry lib\n  exit.i\n body:\n  popz.v\n  exit.i\n end\n"
         " entry shared shares lib at body\nend\nROOM\n room r0\n end\nend\n",
         1, ":12: 'popz.v' pops more than the stack holds: the runner refuses code entry 'shared' as damaged code"},
        {"a text file named as a texture's picture", Game("", "TXTR\n texture 0\n  file crate.png\nend\n"), 1,
         ":29: the file 'crate.png' is not an image the runner reads: it is not a PNG file, and a texture page's image "
         "is read only as PNG"},
        {"a physics polygon of two points", Game("", "OBJT\n object oCrate physics on shape 2 point 0 0 point 16 0\n end\nend\n"), 1,
         ":28: object 'oCrate': a physics polygon (shape 2) takes 3 to 8 points (the most the physics library takes), not 2"},
        {"a physics box of nine points", Game("", "OBJT\n object oCrate physics on" + oneAtEachCorner + "\n end\nend\n"), 1,
         ":28: object 'oCrate': a physics box (shape 1) takes 3 to 8 points (the most the physics library takes), not 9"},
        // The runner checks the polygon so far as it adds each point: the fourth makes this one concave.
        {"a concave physics polygon",
         Game("", "OBJT\n object oCrate physics on shape 2 point 0 0 point 16 0 point 8 4 point 16 16 point 0 16\n end\nend\n"), 1,
         ":28: object 'oCrate': a physics polygon (shape 2) is concave or ordered anti-clockwise by its point 4: the "
         "runner stops the game with \"ERROR: The polygon shape for fixture N is concave or ordered anti-clockwise\" when "
         "it makes the body; give the points clockwise on screen (y down) around a convex shape"},
        {"a physics box ordered anti-clockwise",
         Game("", "OBJT\n object oCrate physics on shape 1 point 0 0 point 0 16 point 16 16 point 16 0\n end\nend\n"), 1,
         ":28: object 'oCrate': a physics box (shape 1) is concave or ordered anti-clockwise by its point 3"},
        // Shader bytecode: the instruction's own line, and masks in the form each place takes.
        {"a signature mask in letters", Game("", PixelShader("    isgn SV_Position 0 0 xyzw 1")), 1,
         ":33: sh pixel bytecode: 'xyzw' is not a mask number: the component bits, 1 x, 2 y, 4 z, 8 w (15 for xyzw)"},
        {"an operand mask in numbers", Game("", PixelShader("    dcl_output o0.1111")), 1,
         ":33: sh pixel bytecode: unknown component '1' in 'o0.1111': components are the letters x y z w (or r g b a)"},
        {"an immediate that is not a number", Game("", PixelShader("    dcl_output o0.xyzw\n    mov o0.xyzw l(1, 0, zero, 1)")), 1,
         ":34: sh pixel bytecode: 'zero' is not a number of an immediate"},
        // What the runner would get wrong without a word.
        {"sprite without a bbox", Game("", kOneTexture + "SPRT\n sprite sBox size 16 8 frames 1\nend\n"), 0,
         ":32: warning: sprite 'sBox' has no bbox, so its collision box is the whole 16 x 8 frame (bbox 0 0 15 7): "
         "give 'bbox LEFT TOP RIGHT BOTTOM' for another"},
        {"bbox outside the frame", Game("", kOneTexture + "SPRT\n sprite sBox size 16 8 bbox 0 0 15 8 frames 1\nend\n"), 1,
         ":32: sprite 'sBox': bbox 0 0 15 8 lies outside its 16 x 8 frame: the box runs from 0 0 to 15 7 at most"},
        {"a second file of one name beside the package", "beside font.dat /dev/null\nbeside font.dat /dev/null\n" + Game(""), 1,
         ":2: a second file 'font.dat' beside the package (first at line 1): give each file its own name"},
        {"built-in called with another argument count", Game("   push.i 1\n   conv.i.v\n   push.i 2\n   conv.i.v\n"
                                                                "   call.i string 2\n   popz.v"),
         1, ":26: 'string' takes 1 argument, not 2: corvane-pack --builtins lists every built-in with the counts it takes"},
        // "empty" writes a damaged record for loader tests.
        {"an event with no actions", Game("", "OBJT\n object oCrate\n  event create empty\n end\nend\n"), 1,
         ":29: object 'oCrate': an event written 'empty' has no actions, and the runner refuses the package (\"an event "
         "has no actions\"): give the event code, if only exit.i"},
        // Registered with 3, its handler stores only with the row, column and value.
        {"a 2-D setter with its registered count", Game(Calls({{"array_set_2D", 3}})), 1,
         ":28: 'array_set_2D' takes 4 arguments, not 3"},
        {"pushenv of a variable", Game("   push.v self.target\n   pushenv done\n   popenv leave\n  done:"), 1,
         ":23: pushenv takes its target as a number, but the instruction before it leaves a variable: "
         "convert it with conv.v.i, or write 'pushenv object LABEL'"},
        {"object sprite out of range",
         Game("", kOneTexture + "SPRT\n sprite s size 8 8 bbox 0 0 7 7 frames 1\nend\nOBJT\n object o\n  sprite 5\n end\nend\n"), 1,
         ":36: object 'o': sprite 5 is out of range: there is 1 sprite (-1 for none)"},
        {"object-mode global and instance variable declared in one slot",
         "GEN8\n flags 0x8000\nend\nVARI\n var hp instance 3\n var score global 3\nend\n", 1,
         ":6: in object mode global 'score' and instance variable 'hp' take the same slot 3: give one of them another"},
        // What the runner refuses, or would misread, in a package the writer could make.
        {"a 16-bit push of a number it would read as another", Game("   pushi.e 40000\n   conv.i.v\n   popz.v"), 1,
         ":22: pushi.e cannot hold 40000 (-32768..32767): the runner would read it as -25536; push it with push.i"},
        {"a with whose label follows its popenv",
         Game("   pushi.e -3\n   pushenv done\n  body:\n   popenv body\n  done:"), 1,
         ":23: pushenv jumps to 'done' when there is no instance to visit, so the label must be on the popenv that ends "
         "the body ('done: popenv BODY'): anywhere else the with-block stays on the stack"},
        {"TXTR before TPAG", Game("", kOneTexture + "TPAG\n page 0 0 8 8 0 0 8 8 8 8 0\nend\n"), 1,
         ":27: the TXTR block comes before TPAG, and the runner reads the texture pages before the textures they name (it "
         "refuses the package: \"chunk TXTR could not be loaded\"): move the TPAG block above the TXTR block"},
        {"a block above the header", "STRG\nend\nGEN8\n rooms r0\nend\nROOM\n room r0\n end\nend\n", 1,
         ":1: a block comes before the header (GEN8), and the runner reads every chunk in the layout the header names "
         "(it would misread this one or refuse the package): move the header to the top"},
        {"sounds above the options that pick their system",
         "GEN8\n rooms r0\nend\nSTRG\nend\nSOND\n sound s1\nend\nOPTN\n new-audio on\nend\nROOM\n room r0\n end\nend\n", 1,
         ":6: a sound block comes before OPTN, whose new-audio switch picks the sound system that reads it (the runner "
         "would lose these sounds without a word): move the OPTN block above SOND, AGRP and AUDO"},
        {"a room with layers of a record version without them",
         "GEN8\n rooms r0\nend\nSTRG\nend\nROOM\n room r0\n  layer Walls instances 0\n end\nend\n", 1,
         ":7: room 'r0' has layers, but its record-version is 0, and the runner reads layers only from record-version 2 "
         "on (it would ignore every layer): add 'record-version 2' to the room"},
        {"a built-in variable's name written without its VARI line", Game("   push.i 1\n   conv.i.v\n   pop.v.v self.x"), 0,
         ":24: warning: 'x' is a built-in variable, but VARI has no 'var x builtin', so this writes an ordinary variable "
         "of that name and the built-in one does not change: add 'var x builtin' to VARI"},
        {"a built-in variable's name read without its VARI line", Game("   push.v self.id\n   popz.v"), 0,
         ":22: warning: 'id' is a built-in variable, but VARI has no 'var id builtin', so this reads an ordinary "
         "variable of that name, which no code sets, not the built-in one: add 'var id builtin' to VARI"},
        {"page on a missing texture", Game("", "TPAG\n page 0 0 8 8 0 0 8 8 8 8 7\nend\n" + kOneTexture), 1,
         ":28: page on texture 7 is out of range: there is 1 texture"},
    };
    for (const BadInput& c : cases) {
        // Adds the row's label to any failure below; without it the shared expectations would not
        // tell which text failed.
        SCOPED_TRACE(c.label);
        const RunResult r = Pack(c.text);
        EXPECT_TRUE(r.ExitedWith(c.exitCode)) << r.Describe();
        // The message is joined directly to the path, so a row checks file, line number and
        // wording in one search. It is a search for a part, not a comparison: a row may give just
        // the start of a long message, as the anti-clockwise box does, and other output around it
        // is allowed.
        EXPECT_NE(r.stderrText.find("corvane-pack: " + (dir() / "in.cvp").string() + c.message), std::string::npos)
            << r.stderrText;
        // Checked in both directions: a warning must still produce the package, and a refusal must
        // not leave one that could be mistaken for a good result.
        EXPECT_EQ(fs::exists(dir() / "out.win"), c.exitCode == 0);
        // The rows share one folder, so a package left by a warning row would make the next
        // refusal look as if it had written one. Removing a file that does not exist is no error,
        // so refusals need no special case.
        fs::remove(dir() / "out.win");
    }
}

// The text is written by hand instead of through Pack(), because Pack() runs the tool in the
// text's own folder, where a path resolved against the wrong folder would go unnoticed.
TEST_F(PackTool, FilesBesideThePackageAreWrittenThereAndPathsAreReadBesideTheText) {
    // Run from another folder: relative paths in the text name files beside the text. Writing the
    // files beside the package is the command-line tool's own work, which the writer leaves to it.
    std::ofstream(dir() / "font.src", std::ios::binary) << "FONT BYTES";
    // Two kinds of extra file are asked for: font.dat, copied from font.src, and the audio group,
    // whose sound is generated from the tone line. Both blocks stand before GEN8.
    std::ofstream(dir() / "in.cvp", std::ios::binary)
        << "beside font.dat font.src\nAUDIOGROUP 1\n tone 440 0.01 8000 1 8\nend\n" + Game("");
    fs::create_directory(dir() / "elsewhere");
    RunOptions options;
    // font.src is not in this folder, so the run can succeed only if the tool looks for it beside
    // in.cvp. The paths on the command line are given in full and do not depend on the working
    // folder.
    options.workDir = dir() / "elsewhere";
    const RunResult r = Harness_Run(CORVANE_PACK_BINARY, {(dir() / "in.cvp").string(), (dir() / "out.win").string()}, options);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    // Comparing the content, not just the existence, shows that the bytes came from font.src and
    // landed under the new name next to out.win.
    EXPECT_EQ(Harness_ReadFile(dir() / "font.dat"), "FONT BYTES");
    EXPECT_TRUE(fs::exists(dir() / "audiogroup1.dat"));
    // The listings read the text's header, and so its files, the same way.
    for (const char* listing : {"--builtins", "--variables", "--constants"}) {
        // The same working folder is kept on purpose: a listing that resolved font.src against it
        // would not find the file, and the exit code or standard error would show that.
        const RunResult listed = Harness_Run(CORVANE_PACK_BINARY, {listing, (dir() / "in.cvp").string()}, options);
        EXPECT_TRUE(listed.ExitedWith(0)) << listing << ": " << listed.Describe();
        EXPECT_EQ(listed.stderrText, "") << listing;
    }
}

// The counterpart of the table of mistakes: texts that come close to a refusal or a warning but
// must give neither. When a check in the tool is made stricter, this is where a false alarm shows
// up.
TEST_F(PackTool, KnownNamesByteOrderMarkAndEveryKindApartPackCleanly) {
    // The counts are those the handlers read, which may differ from the registered ones, so a
    // check against the table alone would refuse some of these calls. The names are passed to
    // Calls() like those of ordinary built-ins.
    const std::string helperCalls = Calls({{"@@script_ref@@", 1},
                                           {"@@new@@", 3},
                                           {"@@NewCVRArray@@", 2},
                                           {"@@NewArray@@", 3},
                                           {"@@NewObject@@", 4},
                                           {"@@NewProperty@@", 2},
                                           {"@@ForInIterator@@", 1},
                                           {"@@ForInIteratorGetNext@@", 1},
                                           {"@@ForInIteratorDelete@@", 1}});
    // No exit code or message is stored, as each row expects 0 and silence. Several rows pair with
    // a mistake above: self.id read alone gets a warning, but here code sets it first and it
    // passes; three polygon points pass where two are refused; array_set_2D passes with 4
    // arguments and is refused with 3. The first row puts a byte order mark before GEN8, gives an
    // object the room's name r0, and calls scr_hello with 0 and with 2 arguments, which is fine
    // because its entry declares no args.
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        // A sprite-like name shared between kinds is fine; built-ins and scripts are known names,
        // and a script takes any number of arguments.
        {"names", "\xEF\xBB\xBF" + Game("   call.i scr_hello 0\n   popz.v\n   push.s \"hi\"\n   conv.s.v\n"
                                        "   call.i show_debug_message 1\n   popz.v\n   push.i 1\n   conv.i.v\n   push.i 2\n"
                                        "   conv.i.v\n   call.i scr_hello 2\n   popz.v\n   pushbltn.v fps\n   popz.v",
                                        "OBJT\n object r0\n end\nend\n")},
        {"a newer-format built-in in a newer package", NewerGame("   call.i matrix_stack_push 0\n   popz.v")},
        // The tool registers the steam_ names with Steam off: no start-up lines, no id file.
        {"a Steam game's header", Game("   call.i steam_initialised 0\n   popz.v", "", " steam-app-id 480\n")},
        {"built-ins whose handlers take more counts than their table's",
         Game("   call.i shader_reset 0\n   popz.v\n   push.i 1\n   conv.i.v\n   call.i game_get_speed 1\n   popz.v")},
        // Compiled code's helpers take the arguments their handlers read, whatever their table counts.
        {"compiled-code helpers with the counts compiled code passes", Game(helperCalls)},
        {"_read built-ins given their legacy flag",
         Game(Calls({{"ds_list_read", 3}, {"ds_map_read", 3}, {"ds_stack_read", 3}, {"ds_grid_read", 3}}))},
        {"an immediate written with blanks",
         Game("", PixelShader("    dcl_output o0.xyzw\n    mov o0.xyzw l(1, 0, 0, 1.5)\n    ret"))},
        {"a physics polygon of three points",
         Game("", "OBJT\n object oCrate physics on shape 2 point 0 0 point 16 0 point 16 16\n end\nend\n")},
        {"ds_queue_enqueue with its queue alone", Game(Calls({{"ds_queue_enqueue", 1}, {"ds_queue_enqueue", 3}}))},
        {"built-ins whose handlers read past their registered count",
         Game(Calls({{"array_set_2D", 4}, {"array_set_2D_pre", 4}, {"array_set_2D_post", 4}, {"network_send_broadcast", 4}}))},
        {"an object's sprite and mask by name",
         Game("", kOneTexture + "SPRT\n sprite sBall size 8 8 bbox 0 0 7 7 frames 1\nend\n"
                                "OBJT\n object oBall sprite sBall mask sBall\n end\nend\n")},
        // Object mode finds a member's or a key's name on the object, built-in variables too.
        {"built-in variables' names as members in object mode",
         Game("   push.i 1\n   conv.i.v\n   call.i @@This@@ 0\n   pop.v.v member.x\n   call.i @@This@@ 0\n"
              "   push.v member.id\n   popz.v", "", " flags 0x8000\n")},
        // A variable named like a read-only built-in that code sets is the game's own.
        {"a variable named like a read-only built-in, set and read",
         Game("   push.i 1\n   conv.i.v\n   pop.v.v self.id\n   push.v self.id\n   popz.v")},
        {"a script called with its entry's args, a built-in variable declared in VARI",
         GameWith("   push.i 1\n   conv.i.v\n   call.i scr_hello 1\n   popz.v", " var alarm builtin", "", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const RunResult r = Pack(c.text);
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        // The exit code alone would not do, since a text that only draws a warning also exits with
        // 0.
        EXPECT_EQ(r.stderrText, "");
        EXPECT_TRUE(fs::exists(dir() / "out.win"));
        // Without this, a package from the row before would satisfy the existence check even if
        // this row wrote nothing.
        fs::remove(dir() / "out.win");
    }
}

// A constant's name in a push is its value in the runner's table, in each push that takes numbers.
TEST_F(PackTool, ConstantNamesArePushedAsTheirValues) {
    // One push per instruction type, each converted to a value, turned into text and printed, so
    // that the running game shows what was really stored. Each constant fits its push: c_yellow,
    // 65535, goes through push.i because pushi.e ends at 32767, while mb_any, -1, fits the 16-bit
    // form.
    std::string code;
    for (const char* push : {"push.i c_yellow\n   conv.i.v", "pushi.e mb_any\n   conv.i.v", "push.e vk_space\n   conv.i.v",
                             "push.l c_white\n   conv.l.v", "push.d pi\n   conv.d.v", "push.f ev_other\n   conv.f.v"})
        code += std::string("   ") + push + "\n   call.i string 1\n   call.i show_debug_message 1\n   popz.v\n";
    // game_end makes the game stop by itself after the prints, so the run below can finish with
    // exit code 0.
    const RunResult packed = Pack(Game(code + "   call.i game_end 0\n   popz.v"));
    // An assertion, not an expectation: without a package there is nothing to run, and the later
    // failures would only hide this one.
    ASSERT_TRUE(packed.ExitedWith(0)) << packed.Describe();
    EXPECT_EQ(packed.stderrText, "");
    const RunResult run = RunGame(dir() / "out.win");
    EXPECT_TRUE(run.ExitedWith(0)) << run.Describe();
    // The lines come in the order of the pushes above. The white constant prints as 16777215,
    // which is 0xFFFFFF, and pi as 3.14 because string keeps two decimals here. The comparison
    // covers the whole output, so an extra line fails it too.
    EXPECT_EQ(run.outputLines, (std::vector<std::string>{"65535", "-1", "32", "16777215", "3.14", "7"})) << run.Describe();
}

// The built-in variables that physics, the date and graphics own join the runner's table as runs
// at fixed places; the pack tool's table must be the runner's, or its names and the indices after
// them would be wrong. Each run: the variable before it, its first and last, and the one after.
TEST_F(PackTool, VariablesListsTheRunnersTableWithEveryRunInItsPlace) {
    RunOptions options;
    options.workDir = dir();
    const RunResult list = Harness_Run(CORVANE_PACK_BINARY, {"--variables"}, options);
    ASSERT_TRUE(list.ExitedWith(0)) << list.Describe();
    struct Listed {
        int index;
        std::string scope, access;
    };
    // The listing is kept in two forms: by name, to look up a variable's index, scope and access,
    // and by position, to walk a run from its first to its last variable.
    std::map<std::string, Listed> table;
    std::vector<std::string> byIndex;
    std::istringstream lines(list.stdoutText);
    // Reads four words per variable, name, index, scope and access, until no further name follows.
    // A listing with another column would throw this reading out of step, and the index check
    // below would report it.
    for (std::string name; lines >> name;) {
        Listed l;
        lines >> l.index >> l.scope >> l.access;
        // The index must equal the number of names read so far, so the list starts at 0 and has no
        // gaps or repeats. The loop over the runs depends on this when it uses a variable's index
        // as a position in byIndex.
        EXPECT_EQ(l.index, int(byIndex.size())) << name;
        table[name] = l;
        byIndex.push_back(name);
    }
    ASSERT_FALSE(byIndex.empty());
    EXPECT_EQ(byIndex[0], "x");

    const struct {
        const char* run;
        const char* before;
        const char* first;
        const char* last;
        const char* after;
        const char* scope;
    } runs[] = {
        {"physics", "iap_data", "phy_rotation", "phy_col_normal_y", "display_aa", "instance"},
        {"date", "current_time", "current_year", "current_second", "event_type", "global"},
        {"graphics", "error_last", "application_surface", "font_texture_page_size", "os_type", "global"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.run);
        // Checked first because operator[] on the map would silently add an empty entry for a
        // missing name, and the comparisons after it would then work with made-up indices.
        ASSERT_TRUE(table.count(r.before) && table.count(r.first) && table.count(r.last) && table.count(r.after));
        // The two checks pin both ends of the run to its neighbours. If a run were inserted one
        // place off, or had a variable outside its first and last, one of the differences would no
        // longer be 1.
        EXPECT_EQ(table[r.first].index, table[r.before].index + 1);
        EXPECT_EQ(table[r.after].index, table[r.last].index + 1);
        // Every variable of the run packs when code reads it.
        std::string code;
        // Walks the run by index, both ends included, and collects one read and one drop per
        // variable. All of them go into a single package, so the tool starts once per run and not
        // once per variable.
        for (int i = table[r.first].index; i <= table[r.last].index; ++i) {
            EXPECT_EQ(table[byIndex[size_t(i)]].scope, r.scope) << byIndex[size_t(i)];
            code += "   pushbltn.v " + byIndex[size_t(i)] + "\n   popz.v\n";
        }
        code.pop_back();
        const RunResult packed = Pack(Game(code));
        EXPECT_TRUE(packed.ExitedWith(0)) << packed.Describe();
        // Silence matters as well as success: a name the tool knew only in part could still pack
        // with a warning.
        EXPECT_EQ(packed.stderrText, "");
    }
    // Access belongs to the single variable, not to its run: in the graphics run
    // application_surface is read-only while font_texture_page_size can be written.
    const std::pair<const char*, const char*> access[] = {{"x", "writable"},
                                                          {"fps", "read-only"},
                                                          {"phy_rotation", "writable"},
                                                          {"current_year", "read-only"},
                                                          {"application_surface", "read-only"},
                                                          {"font_texture_page_size", "writable"}};
    // A name missing from the listing gets an empty entry here, so the comparison fails with that
    // name instead of stopping the test.
    for (const auto& [name, expected] : access) EXPECT_EQ(table[name].access, expected) << name;
}

TEST_F(PackTool, HelpBuiltinsAndDirectories) {
    RunOptions options;
    options.workDir = dir();
    const RunResult help = Harness_Run(CORVANE_PACK_BINARY, {"--help"}, options);
    EXPECT_TRUE(help.ExitedWith(0));
    // rfind with position 0 can match only at the very start, so the usage text must be the first
    // thing printed, with nothing before it.
    EXPECT_EQ(help.stdoutText.rfind("usage: corvane-pack", 0), 0u) << help.stdoutText;

    const RunResult noArgs = Harness_Run(CORVANE_PACK_BINARY, {}, options);
    // Wrong use of the command line exits with 2 and prints the usage on standard error. A text or
    // path that is refused exits with 1, and asking for help exits with 0 and prints on standard
    // output.
    EXPECT_TRUE(noArgs.ExitedWith(2));
    EXPECT_NE(noArgs.stderrText.find("usage:"), std::string::npos);

    // Each built-in with its arguments, its result and the counts its handler takes, for the format
    // of the text given.
    const RunResult list = Harness_Run(CORVANE_PACK_BINARY, {"--builtins"}, options);
    EXPECT_TRUE(list.ExitedWith(0));
    // The newline at both ends makes each search match a whole line, not part of a longer one.
    // Brackets mark optional arguments, and the counts follow: ds_map_create with its one optional
    // argument takes 0 or 1, choose needs at least one value, and script_execute, where all are
    // optional, takes any number.
    for (const char* line : {"\npath_start(path I, speed F, end action I, absolute B)  takes 4\n",
                             "\ninstance_create(x F, y F, obj I) -> id  takes 3\n", "\nds_map_create([buckets I]) -> id  takes 0,1\n",
                             "\nshader_reset()  takes 0\n", "\nchoose(value V, ...) -> value  takes 1+\n",
                             "\nscript_execute([script I], [argument V], ...) -> value  takes any\n"})
        EXPECT_NE(list.stdoutText.find(line), std::string::npos) << line;
    // Without a text the list is that of the older format, so a built-in of major version 2 must
    // be absent.
    EXPECT_EQ(list.stdoutText.find("\nmatrix_stack_push("), std::string::npos);
    std::ofstream(dir() / "newer.cvp", std::ios::binary) << NewerGame("");
    // With a text whose header says major 2 the list changes both ways: matrix_stack_push appears
    // and d3d_start disappears. Checking only one would miss a listing that simply joins the two
    // formats.
    const RunResult newer = Harness_Run(CORVANE_PACK_BINARY, {"--builtins", (dir() / "newer.cvp").string()}, options);
    EXPECT_TRUE(newer.ExitedWith(0)) << newer.Describe();
    EXPECT_NE(newer.stdoutText.find("\nmatrix_stack_push([matrix A])  takes 0,1\n"), std::string::npos);
    EXPECT_EQ(newer.stdoutText.find("\nd3d_start("), std::string::npos);

    const RunResult constants = Harness_Run(CORVANE_PACK_BINARY, {"--constants"}, options);
    EXPECT_TRUE(constants.ExitedWith(0)) << constants.Describe();
    // Colours carry a second, hexadecimal column and other constants do not. Red is in the lowest
    // byte: c_red is 255, and c_blue is 255 times 65536, or 16711680. On failure just the first
    // 2000 characters are shown, to keep the report readable.
    for (const char* line : {"\nc_red 255 0x0000FF\n", "\nc_blue 16711680 0xFF0000\n", "\nvk_space 32\n", "\npi 3.1415927410125732\n"})
        EXPECT_NE(constants.stdoutText.find(line), std::string::npos) << line << constants.stdoutText.substr(0, 2000);

    // A folder given as the input must be reported as such, with the exit code of a refusal and
    // not that of wrong use.
    const RunResult folder = Harness_Run(CORVANE_PACK_BINARY, {dir().string(), (dir() / "o.win").string()}, options);
    EXPECT_TRUE(folder.ExitedWith(1));
    EXPECT_NE(folder.stderrText.find(": is a directory"), std::string::npos) << folder.stderrText;
}

// The worked example of the README, taken from the README itself so the two cannot drift apart.
std::string ReadmeExample() {
    // If the README cannot be opened, the loop does not run and the result is empty; the caller's
    // check for GEN8 then reports it.
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/README.md");
    std::string line, text;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside) {
            // The line with this sentence only switches the copying on and is not copied itself.
            // Rewording it in the README means changing it here too.
            inside = line.find("Save this as `first.cvp`:") != std::string::npos;
            continue;
        }
        // A blank line does not end the block, since the example may contain some. It is copied as
        // an empty line, so blank lines just before and after the example are included as well.
        if (line.empty()) {
            text += "\n";
            continue;
        }
        if (line.rfind("    ", 0) != 0) break;  // the first unindented line ends the block
        // Only the four spaces that mark the block are removed. Deeper indentation stays, so a
        // line indented by five keeps one space.
        text += line.substr(4) + "\n";
    }
    return text;
}

// Follows the steps a reader of the README would take: save the text, pack it, start the game.
TEST_F(PackTool, TheReadmeFirstGamePacksAndRunsToItsEnd) {
    const std::string text = ReadmeExample();
    ASSERT_NE(text.find("GEN8"), std::string::npos) << "the example was not found in README.md";
    const RunResult packed = Pack(text);
    ASSERT_TRUE(packed.ExitedWith(0)) << packed.Describe();
    // The first example a newcomer tries must not draw even a warning.
    EXPECT_EQ(packed.stderrText, "");
    const RunResult run = RunWindowed(dir() / "out.win");
    EXPECT_TRUE(run.ExitedWith(0)) << run.Describe();
    std::vector<std::string> ticks;  // the game's own lines, among the runner's
    // The run's output also holds lines of the runner, so it cannot be compared as a whole as in
    // the constants test. Keeping the lines that begin with "tick" still checks their number and
    // order: a missing, repeated or fourth tick fails.
    for (const std::string& line : run.outputLines)
        if (line.rfind("tick", 0) == 0) ticks.push_back(line);
    EXPECT_EQ(ticks, (std::vector<std::string>{"tick 1", "tick 2", "tick 3"})) << run.Describe();
}

}  // namespace
