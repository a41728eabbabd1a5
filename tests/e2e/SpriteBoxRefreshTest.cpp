// An instance whose sprite is replaced, assigned or deleted while it shows it meets what the new
// sprite covers from then on, without moving: the collision events of a stationary sensor, the
// point, shape and place queries, with and without the collision tree. A unit test could not load
// the replacement from a file beside the package and run the collision pass as the frame does.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/ImageFixtures.h"
#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;

// Each row's door shows a 16 x 16 package sprite of its own at (x, 100); its sensor stands 30
// pixels to its right, where a 48-pixel-wide sprite reaches and the first does not.
struct Row {
    const char* name;
    std::string change;  // what the game does to the door's sprite, door's sprite index as %s
    std::vector<std::string> answers;
};

constexpr int kRows = 4;
int DoorX(int k) { return 100 + 200 * k; }

std::string Replace(int sprite, const std::string& call) {
    std::string code = call;
    for (size_t at = code.find("%s"); at != std::string::npos; at = code.find("%s")) code.replace(at, 2, Int(sprite));
    return code;
}

class SpriteBoxRefresh : public E2ETest {
protected:
    void WriteWidePng() {
        image_fixtures::PngSpec spec;
        spec.width = 48, spec.height = 16;
        spec.samples.assign(size_t(48) * 16 * 4, 0xFF);
        const std::vector<uint8_t> bytes = image_fixtures::EncodePng(spec);
        std::ofstream(dir() / "wide.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

TEST_F(SpriteBoxRefresh, InstancesMeetWhatTheirChangedSpriteCovers) {
    WriteWidePng();
    // (the sprite's index, pushed) in each call; global.wide is a sprite added from the same file.
    const std::vector<std::string> changes = {
        Drop(Call("sprite_replace", {"%s", Str("wide.png"), Int(1), Int(0), Int(0), Int(0), Int(0)})),
        Drop(Call("sprite_assign", {"%s", Global("wide")})), Drop(Call("sprite_delete", {"%s"})),
        "",  // unchanged
    };
    // Sensor hits over two steps, then at the sensor's place: position_meeting,
    // collision_rectangle, instance_place of the controller; then position_meeting at the door's
    // first place.
    const auto answers = [](int k, bool wide, bool gone) {
        const std::string door = std::to_string(100001 + k);
        if (gone) return std::vector<std::string>{"0", "0", "-4", "-4", "0"};
        return wide ? std::vector<std::string>{"2", "1", door, door, "1"}
                    : std::vector<std::string>{"0", "0", "-4", "-4", "1"};
    };
    std::string sprites = "SPRT\n sprite sDot size 2 2 bbox 0 0 1 1 bboxmode 2 frames 1\n";
    std::string objects = "OBJT\n";
    std::string instances;
    std::string change, query;
    for (int k = 0; k < kRows; ++k) {
        const int sprite = 1 + k, x = DoorX(k);
        sprites += " sprite sDoor" + std::to_string(k) + " size 16 16 bbox 0 0 15 15 bboxmode 2 frames 1\n";
        objects += " object oDoor" + std::to_string(k) + " sprite " + std::to_string(sprite) + "\n" +
                   Event("collision oSensor", "push.v other.hits\npushi.e 1\nadd.i.v\npop.v.v other.hits\n") + " end\n";
        instances += "  instance " + std::to_string(x) + " 100 oDoor" + std::to_string(k) + " id " +
                     std::to_string(100001 + k) + "\n  instance " + std::to_string(x + 30) + " 105 oSensor id " +
                     std::to_string(100101 + k) + "\n";
        change += Replace(sprite, changes[size_t(k)]);
        const int door = k;
        query += Show("push.v +" + std::to_string(101 + k) + ".hits\n") +
                 Show(Call("position_meeting", {Int(x + 35), Int(108), Int(door)})) +
                 Show(Call("collision_rectangle",
                           {Int(x + 30), Int(100), Int(x + 40), Int(115), Int(door), Int(0), Int(0)})) +
                 Show(Call("instance_place", {Int(x + 35), Int(108), Int(door)})) +
                 Show(Call("position_meeting", {Int(x + 5), Int(105), Int(door)}));
    }
    // Objects: the doors, the controller, the sensor.
    const std::string zero = "push.i " + std::to_string(kRows + 1) + "\npushenv z_end\nz:\n" + Int(0) +
                             "pop.v.v self.hits\nz_end:\npopenv z\n";
    objects +=
        " object oC mask sDot\n" + Event("step_begin", Increment("t") + When("t", 3, "zero", zero)) +
        Event("step",
              When("t", 1, "add",
                   SetGlobal("wide", Call("sprite_add", {Str("wide.png"), Int(1), Int(0), Int(0), Int(0), Int(0)}))) +
                  When("t", 2, "change", change)) +
        Event("step_end", When("t", 4, "ask", query + Drop(Call("game_end")))) + " end\n" +
        " object oSensor sprite sDot\n" + Event("create", Int(0) + "pop.v.v self.hits\n") + " end\nend\n";
    std::vector<std::string> expected;
    for (int k = 0; k < kRows; ++k) {
        const std::vector<std::string> row = answers(k, k < 2, k == 2);
        expected.insert(expected.end(), row.begin(), row.end());
    }
    for (const bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "collision tree" : "list scans");
        const std::string game =
            MiniPackage("SpriteBoxes")
                .Rooms("r0")
                .Code(MiniPackage_Entry(kGlobalInitEntry, SetGlobal("t", Int(0)) + SetGlobal("wide", Int(-1))))
                .GlobalInit(kGlobalInitEntry)
                .Options(tree ? " fast-collision on\n" : "")
                .Text() +
            sprites + "end\n" + objects + "ROOM\n room r0 size 1000 300 speed 120\n  instance 0 0 oC id 100000\n" +
            instances + " end\nend\n";
        std::filesystem::remove(dir() / "out.txt");  // the other mode's lines
        const RunResult r = RunUntilQuit(WritePackage(game), 20000);
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
    }
}

}  // namespace
