// Skeleton file pairs as a game adds them: sprite_add on a ".json" file of the game folder reads
// its atlas, JSON and page image from there, with the loader's lines in the debug output; a broken
// pair is tried as an image and gives -1. Run end to end because the built-in, the game folder's
// resolution and the debug-output file are the runner's own.
#include <algorithm>
#include <string>
#include <vector>

#include "../support/SkeletonFixtures.h"
#include "FileGameText.h"
#include "Harness.h"

namespace fs = std::filesystem;

namespace {

using namespace file_text;
namespace sf = skeleton_fixtures;

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A newer-format game (sprite_add's six-argument form) whose instance runs body at its creation
// and ends the game at its first step.
std::string NewerGame(const std::string& body) {
    return MiniPackage("Skeletons").Header("major 2").Rooms("r0").Text() + "OBJT\n object oMain\n" +
           Event("create", body) + Event("step", Drop(Call("game_end"))) +
           " end\nend\nROOM\n room r0 speed 60\n  instance 0 0 oMain\n end\nend\n";
}

class SkeletonGame : public E2ETest {};

TEST_F(SkeletonGame, SpriteAddReadsAFilePairFromTheGameFolder) {
    sf::WriteHero(dir());
    // A pair whose JSON is cut, and one whose atlas names a page that is not there.
    sf::WriteFile(dir() / "broken.json", std::string(R"({"bones": [{"name": "root"})"));
    sf::WriteFile(dir() / "broken.atlas", std::string(sf::kHeroAtlas));
    sf::WriteFile(dir() / "bare.json", std::string(sf::kHeroJson));
    sf::WriteFile(dir() / "bare.atlas", "page gone.png 16 8\nregion body 0 0 8 8\nregion head 8 0 8 8\n");
    auto add = [](const char* file) { return Call("sprite_add", {Str(file), Int(0), Int(0), Int(0), Int(0), Int(0)}); };
    const std::string body = SetGlobal("s", add("hero.json")) +
                             Show(Join({Global("s"), Call("sprite_get_number", {Global("s")})})) +
                             Show(add("broken.json")) + SetGlobal("b", add("bare.json")) +
                             Show(Join({Global("b"), Call("sprite_get_number", {Global("b")})}));
    const RunResult r = RunWindowed(WritePackage(NewerGame(body)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"0 2147483647", "-1", "1 2147483647"}))
        << r.Describe();
    for (const char* line :
         {"First region name: body, x: 0, y: 0", "First page name: hero.png, size: 16, 8", "Default skin name: default",
          "Error: the JSON text ends inside a value", "First page name: gone.png, size: 16, 8"})
        EXPECT_TRUE(Holds(r.debugLines, line)) << line << "\n" << r.Describe();
}

}  // namespace
