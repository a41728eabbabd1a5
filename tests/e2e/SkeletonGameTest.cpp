// Skeleton file pairs as a game adds them: sprite_add on a ".json" file of the game folder reads
// its atlas, JSON and page image from there, with the loader's lines in the debug output; a broken
// pair is tried as an image, reported by the image reader, and gives -1; a pair replaced or deleted
// while an instance shows it. Run end to end because the built-ins, the game folder's resolution,
// the frame's posing and the debug-output file are the runner's own.
#include <algorithm>
#include <cstdio>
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
    return MiniPackage("Skeletons").Header("major 2").Rooms("r0").Variables({"sprite_index", "image_number"}).Text() +
           "OBJT\n object oMain\n" +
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
    // The cut pair, tried as an image, is reported by the PNG reader before sprite_add answers -1.
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"0 2147483647", "Not a PNG",
                                                                  "ReadPNG :: a PNG error occured", "-1",
                                                                  "1 2147483647"}))
        << r.Describe();
    for (const char* line :
         {"First region name: body, x: 0, y: 0", "First page name: hero.png, size: 16, 8", "Default skin name: default",
          "Error: the JSON text ends inside a value", "First page name: gone.png, size: 16, 8"})
        EXPECT_TRUE(Holds(r.debugLines, line)) << line << "\n" << r.Describe();
}

// At 60 frames per second the hero's 1-second animation has 60 frames; a copy keeps its skeleton
// and a bitmap sprite drops it.
TEST_F(SkeletonGame, ImageNumberCountsTheAnimationsFrames) {
    sf::WriteHero(dir());
    const std::string body =
        SetGlobal("s", Call("sprite_add", {Str("hero.json"), Int(0), Int(0), Int(0), Int(0), Int(0)})) +
        Global("s") + "pop.v.v self.sprite_index\n" + Show("push.v self.image_number\n") +
        Int(-1) + "pop.v.v self.sprite_index\n" + Show("push.v self.image_number\n") + Global("s") +
        "pop.v.v self.sprite_index\n" + Show("push.v self.image_number\n");
    const RunResult r = RunWindowed(WritePackage(NewerGame(body)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"60", "0", "60"})) << r.Describe();
}

// A game reloads its character while an instance shows it: sprite_replace by the same file pair,
// by a PNG and back, once inside the animation-update event of the pose that draws it, and
// sprite_delete. The instance's skeleton follows the sprite (a replaced pair starts again at its
// first animation; a bitmap or no sprite has none), and the pose in progress finishes on the data
// it began with.
TEST_F(SkeletonGame, ASpriteReplacedOrDeletedWhileShownLeavesNoStaleSkeleton) {
    sf::WriteHero(dir());
    const auto replace = [](const char* file) {
        return Drop(Call("sprite_replace", {Global("s"), Str(file), Int(0), Int(0), Int(0), Int(0), Int(0)}));
    };
    const std::string animation = Show(Call("skeleton_animation_get"));
    const std::string create =
        SetGlobal("s", Call("sprite_add", {Str("hero.json"), Int(0), Int(0), Int(0), Int(0), Int(0)})) +
        SetGlobal("t", Int(0)) + SetGlobal("inPose", Int(0)) + Global("s") + "pop.v.v self.sprite_index\n" +
        Drop(Call("skeleton_animation_set", {Str("wave")})) + animation;
    const std::string step = Increment("t") + When("t", 2, "json", replace("hero.json") + animation) +
                             When("t", 3, "png", replace("hero.png") + animation) +
                             When("t", 4, "back", replace("hero.json") + animation) +
                             When("t", 5, "pose", SetGlobal("inPose", Int(1))) + When("t", 6, "posed", animation) +
                             When("t", 7, "gone", Drop(Call("sprite_delete", {Global("s")})) + animation) +
                             When("t", 8, "end", Drop(Call("game_end")));
    const std::string update = When("inPose", 1, "now", SetGlobal("inPose", Int(2)) + replace("hero.json"));
    const std::string game =
        MiniPackage("Skeletons").Header("major 2").Rooms("r0").Variables({"sprite_index"}).Text() +
        "OBJT\n object oMain\n" + Event("create", create) + Event("step", step) + Event("other 58", update) +
        " end\nend\nROOM\n room r0 speed 60\n  instance 32 32 oMain\n end\nend\n";
    const RunResult r = RunWindowed(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"wave", "idle", "", "idle", "idle", ""}))
        << r.Describe();
}

}  // namespace

namespace {

// The hero with a slot that shows nothing and a 1.5-second animation ("long"), from the package
// writer's skeleton record (sprite 0); sprite 1 is a bitmap sprite.
std::string HeroWithSpareSlot() {
    std::string json = sf::kHeroJson;
    const std::string slots = "\"slots\": [";
    json.insert(json.find(slots) + slots.size(), "\n    {\"name\": \"spare\", \"bone\": \"root\"},");
    json.insert(json.rfind("\n  ]"), ",\n    {\"name\": \"long\", \"bones\": [{\"bone\": \"torso\", \"rotate\": "
                                       "[{\"time\": 0, \"angle\": 0}, {\"time\": 1.5, \"angle\": 0}]}]}");
    return json;
}

std::string SkeletonPackage(const fs::path& dir, int speed, const std::string& events) {
    const std::string sprites = "SPRT v2\n sprite sprHero size 1 1 extended 2 skeleton " + (dir / "spare.json").string() +
                                " " + (dir / "hero.atlas").string() + " " + (dir / "hero.png").string() +
                                " 16 8\n sprite sprPlain size 8 8 pages page\nend\n"
                                "TPAG\n page page 0 0 8 8 0 0 8 8 8 8 0\nend\n"
                                "TXTR v2\n texture 0\n hex " + image_fixtures::RgbaPngHex(8, 8, [](int, int) {
                                    return 0xFFFFFFFFu;
                                }) + "\nend\n";
    return MiniPackage("Skeletons")
               .Header("major 2")
               .Header("speed " + std::to_string(speed))
               .Rooms("r0")
               .Variables({"sprite_index", "image_index", "image_number", "event_data"})
               .Text() +
           sprites + "OBJT\n object oMain\n" + events + " end\nend\nROOM\n room r0 speed " + std::to_string(speed) +
           "\n  instance 0 0 oMain\n end\nend\n";
}

std::string ListItems(const std::string& list, int count) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back(Call("ds_list_find_value", {Global(list), Int(i)}));
    return Join(items);
}

std::string MapValue(const std::string& map, const char* key) {
    return Call("ds_map_find_value", {map, Str(key)});
}

// The printed lines with the frames of non-fatal error reports left out (their texts stay).
std::vector<std::string> Printed(const RunResult& r) {
    std::vector<std::string> lines;
    for (const std::string& line : GameLines(r.outputLines)) {
        bool frame = line.empty();
        for (const char* start : {"ERROR!!! ::", "ERROR in", "action number", "of Create Event", "for object", "at zv_", "####"})
            frame = frame || line.rfind(start, 0) == 0;
        if (!frame) lines.push_back(line);
    }
    return lines;
}

std::string Self(const std::string& variable) { return "push.v self." + variable + "\n"; }
std::string SetSelf(const std::string& variable, const std::string& value) {
    return value + "pop.v.v self." + variable + "\n";
}

// The skeleton built-ins on the instance and the sprite, at 30 frames per second.
TEST_F(SkeletonGame, SkeletonBuiltinsPrinted) {
    sf::WriteHero(dir());
    sf::WriteFile(dir() / "spare.json", HeroWithSpareSlot());
    const std::string body =
        // Without a skeleton: neutral results.
        Show(Join({Call("skeleton_animation_set", {Str("idle")}), Call("skeleton_skin_set", {Str("blue")}),
                   Call("skeleton_animation_get_frames", {Str("idle")})})) +
        SetSelf("sprite_index", Int(0)) +
        // The sprite's lists.
        SetGlobal("l", Call("ds_list_create")) + Drop(Call("skeleton_animation_list", {Int(0), Global("l")})) +
        Show(ListItems("l", 3)) + Drop(Call("ds_list_clear", {Global("l")})) +
        Drop(Call("skeleton_skin_list", {Int(0), Global("l")})) + Show(ListItems("l", 2)) +
        Drop(Call("ds_list_clear", {Global("l")})) + Drop(Call("skeleton_slot_data", {Int(0), Global("l")})) +
        SetGlobal("m", Call("ds_list_find_value", {Global("l"), Int(0)})) +
        SetGlobal("n", Call("ds_list_find_value", {Global("l"), Int(1)})) +
        Show(Join({Call("ds_list_size", {Global("l")}), MapValue(Global("m"), "name"), MapValue(Global("m"), "bone"),
                   MapValue(Global("m"), "attachment"), MapValue(Global("n"), "name"), MapValue(Global("n"), "bone"),
                   MapValue(Global("n"), "attachment")})) +
        Drop(Call("skeleton_slot_data", {Int(1), Global("l")})) +
        Drop(Call("skeleton_animation_list", {Int(0), Int(99)})) +
        // Frames at 30 per second; tracks and image_index.
        Show(Join({Call("skeleton_animation_get_frames", {Str("long")}), Self("image_number")})) +
        SetSelf("image_index", Int(3)) + Drop(Call("skeleton_animation_set_ext", {Str("wave"), Int(1)})) +
        Show(Join({Self("image_index"), Call("skeleton_animation_get_ext", {Int(1)}),
                   Call("skeleton_animation_get")})) +
        Drop(Call("skeleton_animation_set_ext", {Str("long"), Int(0)})) +
        Show(Join({Self("image_index"), Call("skeleton_animation_get"), Self("image_number")})) +
        Show(Call("skeleton_animation_get_duration", {Str("run")})) +
        // Bone maps: a key the map lacks keeps its value.
        SetGlobal("b", Call("ds_map_create")) + Drop(Call("ds_map_add", {Global("b"), Str("x"), Int(7)})) +
        Drop(Call("skeleton_bone_state_set", {Str("torso"), Global("b")})) +
        Drop(Call("skeleton_bone_state_get", {Str("torso"), Global("b")})) +
        Show(Join({MapValue(Global("b"), "x"), MapValue(Global("b"), "y"), MapValue(Global("b"), "parent"),
                   Call("skeleton_bone_data_get", {Str("tail"), Global("b")})})) +
        // Attachments by sprite index, named after the sprite.
        Drop(Call("skeleton_attachment_set", {Str("head"), Int(1)})) +
        Drop(Call("skeleton_attachment_set", {Str("head"), Int(1)})) +
        Show(Join({Call("skeleton_attachment_get", {Str("head")}), Call("skeleton_skin_get")})) +
        // Texts of the sprite built-ins that refuse skeletons.
        Drop(Call("draw_sprite_part", {Int(0), Int(0), Int(0), Int(0), Int(1), Int(1), Int(0), Int(0)})) +
        Drop(Call("sprite_get_uvs", {Int(0), Int(0)}));
    const RunResult r = RunWindowed(WritePackage(SkeletonPackage(dir(), 30, Event("create", body) +
                                                                              Event("step", Drop(Call("game_end"))))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(Printed(r),
              (std::vector<std::string>{
                  "0 -1 0",
                  "idle wave long",
                  "default blue",
                  "4 spare root (none) body torso body",
                  "skeleton_slot_map: Sprite is not a Skeleton",
                  "Data structure with index does not exist.",
                  "45 30",
                  "3 wave idle",
                  "0 long 45",
                  "0",
                  "7 4 root 0",
                  "sprPlain default",
                  "draw_sprite_part: not supported for skeleton based sprites",
                  "sprite_get_uvs: not supported for vector sprites",
              }))
        << r.Describe();
    // A warning of the error console: on standard output even without -debugoutput.
    EXPECT_NE(r.stdoutText.find("WARNING: Could not find animation \"run\"\n"), std::string::npos) << r.Describe();
}

// Drawn each frame at 60 frames per second: "other" event 58 runs at each draw, and the wave's
// event (at its frame 15, which the sprite's 30 frames a second reach in 30 steps) reaches event
// 59 once with event_data, which is -1 again afterwards.
TEST_F(SkeletonGame, AnimationEventsReachTheInstanceAsItDraws) {
    sf::WriteHero(dir());
    sf::WriteFile(dir() / "spare.json", HeroWithSpareSlot());
    const std::string create = SetSelf("sprite_index", Int(0)) + Drop(Call("skeleton_animation_set", {Str("wave")})) +
                               SetGlobal("draws", Int(0)) + SetGlobal("updates", Int(0)) + SetGlobal("steps", Int(0));
    const std::string draw = Increment("draws") + Drop(Call("draw_self"));
    const std::string update = Increment("updates");
    const std::string event =
        Show(Join({MapValue("pushbltn.v event_data\n", "name"), MapValue("pushbltn.v event_data\n", "track"),
                   MapValue("pushbltn.v event_data\n", "integer"), MapValue("pushbltn.v event_data\n", "float"),
                   MapValue("pushbltn.v event_data\n", "string")}));
    const std::string step =
        Increment("steps") +
        When("steps", 40, "done",
             Show(Join({"pushbltn.v event_data\n", Global("draws"), Global("updates")})) + Drop(Call("game_end")));
    const RunResult r = RunWindowed(WritePackage(SkeletonPackage(
        dir(), 60,
        Event("create", create) + Event("draw", draw) + Event("other 58", update) + Event("other 59", event) +
            Event("step", step))));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> lines = Printed(r);
    ASSERT_EQ(lines.size(), 2u) << r.Describe();
    EXPECT_EQ(lines[0], "step 0 3 0.50 left");
    int eventData = 0, draws = 0, updates = 0;
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "%d %d %d", &eventData, &draws, &updates), 3) << lines[1];
    EXPECT_EQ(eventData, -1);
    EXPECT_GT(draws, 30);
    EXPECT_EQ(updates, draws) << "one animation update per draw";
}

}  // namespace

namespace {

// An older-format game (header without the newer major version, SPRT in its older layout) reads
// its skeleton sprite's record as well: the body starts where that layout puts it.
TEST_F(SkeletonGame, AnOlderFormatGameReadsItsSkeletonSprite) {
    sf::WriteHero(dir());
    sf::WriteFile(dir() / "spare.json", HeroWithSpareSlot());
    const std::string events = Event("create", SetSelf("sprite_index", "push.i 0\nconv.i.v\n") +
                                                   Drop(Call("show_debug_message", {Call("skeleton_skin_get")}))) +
                               Event("step", Drop(Call("game_end")));
    std::string text = SkeletonPackage(dir(), 30, events);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"SPRT v2\n", "SPRT\n"}, {" major 2\n", "\n"}}) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    const RunResult r = RunGame(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_TRUE(Holds(GameLines(r.outputLines), "default")) << "the skeleton's skin: " << r.Describe();
}

}  // namespace
