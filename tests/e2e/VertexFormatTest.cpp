// Vertex formats as a game makes them: the ids of a run's first formats and the reports of a
// format misused, printed by the global initialisation code.
#include "GameText.h"
#include "Harness.h"

namespace {

using namespace game_text;

using VertexFormats = E2ETest;

TEST_F(VertexFormats, TheFirstFormatsOfARunCountUpFromBit24) {
    std::string body;
    for (int i = 0; i < 2; ++i)
        body += Drop(Call("vertex_format_begin")) + Drop(Call("vertex_format_add_position")) +
                Drop(Call("vertex_format_add_colour")) + Show(Call("vertex_format_end"));
    body += Drop(Call("vertex_format_add_custom", {Int(1), Int(1)}));
    body += Show(Call("vertex_format_end"));
    const RunResult r = RunUntilQuit(WritePackage(GlobalInitGame("Formats", body)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    ASSERT_GE(r.outputLines.size(), 2u) << r.Describe();
    EXPECT_EQ(r.outputLines[0], "16777216");
    EXPECT_EQ(r.outputLines[1], "16777217");
    // Each misuse is reported, and the game goes on to the next.
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    const size_t custom = out.find("\nvertex_format_add_custom(): haven't started a new format.\n");
    const size_t end = out.find("\nvertex_format_end(): Can't end format, you haven't started one yet.\n");
    EXPECT_NE(custom, std::string::npos) << out;
    EXPECT_NE(end, std::string::npos) << out;
    EXPECT_LT(custom, end);
}

}  // namespace
