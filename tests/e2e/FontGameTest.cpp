// Text measuring and the font built-ins through the real runner, printed with show_debug_message.
#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using FontGame = E2ETest;
using game_text::Call;
using game_text::Int;
using game_text::Show;
using game_text::Str;

TEST_F(FontGame, MeasuresWithTheDefaultFont) {
    const std::string body =
        Show(Call("string_height", {Str("")})) +
        Show(Call("string_height_ext", {Str("a\nb\nc"), Int(20), Int(-1)})) +
        Show(Call("string_height", {Str("a")})) +
        Show(Call("font_exists", {Int(0)})) +
        Show(Call("font_get_name", {Int(3)})) +
        Show(Call("font_get_first", {Int(3)})) +
        Show(Call("font_get_bold", {Int(3)}));
    const std::string game = MiniPackage("Fonts").Rooms("r0").Text() + "ROOM\n room r0\n  code\n" + body +
                             "exit.i\n  end\n end\nend\n";
    const RunResult r = RunGame(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    ASSERT_EQ(r.outputLines.size(), 7u) << r.Describe();
    EXPECT_EQ(r.outputLines[0], "0");
    // The line height and two separations of 20.
    EXPECT_EQ(std::stoi(r.outputLines[1]), std::stoi(r.outputLines[2]) + 40) << r.Describe();
    EXPECT_EQ(r.outputLines[3], "0");
    EXPECT_EQ(r.outputLines[4], "<undefined>");
    EXPECT_EQ(r.outputLines[5], "-1");
    EXPECT_EQ(r.outputLines[6], "0");
}

}  // namespace
