// Vertex buffers as a game fills them: the sizes, counts and ids the built-ins answer, the
// release-mode writers that store in call order, and the fatal reports of the validating ones.
#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;

using VertexBuffers = E2ETest;

std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
std::string G(const std::string& name) { return Global(name); }

// One room whose creation code runs body and ends the game.
std::string Game(const std::string& body) {
    return MiniPackage("Vertices").Rooms("r0").Text() + "ROOM\n room r0\n  code\n" + body + Do("game_end") +
           "exit.i\n  end\n end\nend\n";
}

// global.f: a format of a float2 position and a colour, 12 bytes a vertex.
std::string PositionColourFormat() {
    return Do("vertex_format_begin") + Do("vertex_format_add_position") + Do("vertex_format_add_colour") +
           SetGlobal("f", Call("vertex_format_end"));
}

std::string Position(const std::string& buffer, int x) { return Do("vertex_position", {buffer, Int(x), Int(0)}); }
std::string Colour(const std::string& buffer) { return Do("vertex_colour", {buffer, Int(255), Num(0.5)}); }

TEST_F(VertexBuffers, SizesCountsAndIdsAsAScriptSeesThem) {
    std::string body = PositionColourFormat();
    // A buffer asked for 10 bytes holds 256; 30 vertices outgrow it by half its size plus a vertex.
    body += SetGlobal("v", Call("vertex_create_buffer_ext", {Int(10)})) + Show(G("v")) +
            Show(Call("vertex_get_buffer_size", {G("v")}));
    body += Do("vertex_begin", {G("v"), G("f")});
    for (int i = 0; i < 30; ++i) body += Colour(G("v")) + Position(G("v"), i);  // any order within a vertex
    body += Do("vertex_end", {G("v")}) + Show(Call("vertex_get_number", {G("v")})) +
            Show(Call("vertex_get_buffer_size", {G("v")}));
    // The default size, and the first free id taken again after a delete.
    body += SetGlobal("w", Call("vertex_create_buffer")) + Show(Call("vertex_get_buffer_size", {G("w")}));
    body += Show(Call("vertex_delete_buffer", {G("v")})) + Show(Call("vertex_create_buffer"));
    // From a binary buffer: all of its 24 bytes (two vertices) in a block of at least 256; the ext
    // form reads from an offset, wrapping round a wrap buffer.
    body += SetGlobal("b", Call("buffer_create", {Int(24), Int(0), Int(1)}));
    body += SetGlobal("u", Call("vertex_create_buffer_from_buffer", {G("b"), G("f")})) +
            Show(Call("vertex_get_number", {G("u")})) + Show(Call("vertex_get_buffer_size", {G("u")}));
    body += SetGlobal("c", Call("buffer_create", {Int(16), Int(2), Int(1)}));
    body += SetGlobal("u", Call("vertex_create_buffer_from_buffer_ext", {G("c"), G("f"), Int(8), Int(2)})) +
            Show(Call("vertex_get_number", {G("u")})) + Show(Call("vertex_get_buffer_size", {G("u")}));
    // Release mode checks nothing: values land in call order, and every second element ends a
    // vertex, whatever it was.
    body += Do("cvr_release_mode", {Int(1)}) + SetGlobal("r", Call("vertex_create_buffer"));
    body += Do("vertex_begin", {G("r"), G("f")}) + Colour(G("r")) + Colour(G("r")) + Colour(G("r")) +
            Position(G("r"), 0) + Do("vertex_end", {G("r")}) + Show(Call("vertex_get_number", {G("r")}));
    const RunResult r = RunGame(WritePackage(Game(body)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"0", "256", "30", "396", "32768", "-1", "0", "2", "256", "2",
                                                       "24", "2"}))
        << r.Describe();
}

// Each misuse of the validating built-ins is a fatal script error with its own text.
TEST_F(VertexBuffers, MisusesAreFatalWithTheirOwnReports) {
    const std::string begun = PositionColourFormat() + SetGlobal("v", Call("vertex_create_buffer")) +
                              Do("vertex_begin", {G("v"), G("f")});
    const std::string ended = begun + Colour(G("v")) + Position(G("v"), 0) + Do("vertex_end", {G("v")});
    const struct {
        std::string body;
        const char* report;
    } cases[] = {
        {begun + Colour(G("v")) + Colour(G("v")),
         "VERTEX BUILDER: element already written, must write the whole vertex first"},
        {begun + Do("vertex_texcoord", {G("v"), Int(0), Int(0)}),
         "VERTEX BUILDER: Vertex format does not contain selected type."},
        {PositionColourFormat() + SetGlobal("v", Call("vertex_create_buffer")) + Position(G("v"), 0),
         "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
        {begun + Colour(G("v")) + Do("vertex_end", {G("v")}), "vertex_end: Must finish writing vertex before end."},
        {begun + Do("vertex_submit", {G("v"), Int(4), Int(-1)}),
         "vertex_submit: Must finish with vertex_end() before submitting."},
        {ended + Do("vertex_submit", {G("v"), Int(7), Int(-1)}), "vertex_submit: Primitive type error."},
        {begun + Do("vertex_freeze", {G("v")}), "vertex_freeze: must end the vertex builder first"},
        {SetGlobal("v", Call("vertex_create_buffer")) + Do("vertex_begin", {G("v"), Int(0x1000005)}),
         "vertex_create_buffer: Illegal vertex format specified"},
        {Do("vertex_format_begin") + Do("vertex_format_add_position") + Do("vertex_format_add_textcoord") +
             SetGlobal("f", Call("vertex_format_end")) + SetGlobal("v", Call("vertex_create_buffer")) +
             Do("vertex_begin", {G("v"), G("f")}) + Position(G("v"), 0) +
             Do("vertex_texcoord", {G("v"), Int(0), Int(0)}) + Do("vertex_end", {G("v")}) +
             Do("vertex_submit", {G("v"), Int(1), Int(-1)}),
         "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position and "
         "colour)"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunGame(WritePackage(Game(c.body)));
        EXPECT_TRUE(r.ExitedWith(1)) << c.report << "\n" << r.Describe();
        const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
        EXPECT_NE(out.find("FATAL ERROR"), std::string::npos) << c.report << "\n" << out;
        EXPECT_NE(out.find(std::string("\n") + c.report + "\n"), std::string::npos) << c.report << "\n" << out;
    }
}

}  // namespace
