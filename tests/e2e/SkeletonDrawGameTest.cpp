// Skeleton sprites from the package writer drawn and collided in a running game: the default draw
// of instances (mirrored by image_xscale -1), draw_sprite, and the draw_skeleton built-ins seen in
// the test capture; the bounds built-ins printed, with their neutral results for an instance
// without a skeleton; draw_skeleton_instance of a destroyed instance; skeleton instances in
// place_meeting and the collision pass, and an animated skeleton's box, with and without the
// collision tree.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/BannerSkeleton.h"
#include "../support/SkeletonFixtures.h"
#include "FileGameText.h"
#include "Harness.h"

namespace fs = std::filesystem;

namespace {

using namespace file_text;
namespace bs = banner_skeleton;
namespace sf = skeleton_fixtures;

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlack = 0xFF000000u, kBlue = 0xFFFF0000u;

// The banner skeleton (sprite 0) and a precise 4 x 4 ring with a 2 x 2 hole (sprite 1).
std::string Sprites(const fs::path& dir) {
    sf::WriteFile(dir / "banner.json", std::string(bs::kJson));
    sf::WriteFile(dir / "banner.atlas", std::string(bs::kAtlas));
    sf::WriteFile(dir / "hero.png", sf::HeroPng());
    return "SPRT v2\n"
           " sprite sprBanner size 1 1 precise on extended 2 skeleton " +
           (dir / "banner.json").string() + " " + (dir / "banner.atlas").string() + " " + (dir / "hero.png").string() +
           " 16 8\n"
           " sprite sprRing size 4 4 bbox 0 0 3 3 precise on frames 1 masks 1 maskrows 1111 1001 1001 1111\n"
           "end\n";
}

std::string SelfVar(const char* name) { return std::string("push.v self.") + name + "\n"; }
std::string SetSelf(const char* name, const std::string& value) { return value + "pop.v.v self." + name + "\n"; }

// Arguments of the draw_skeleton forms after the sprite (or instance), animation and skin.
std::vector<std::string> Placed(const std::string& frameOrTime, float x, float y, float xscale) {
    return {frameOrTime, Num(x), Num(y), Num(xscale), Num(1), Num(0), Int(0xFFFFFF), Num(1)};
}
std::string DrawSkeleton(const char* builtin, const std::string& first, const char* animation, const std::string& at,
                         float x, float y, float xscale = 1) {
    std::vector<std::string> args = {first, Str(animation), Str("")};
    for (const std::string& a : Placed(at, x, y, xscale)) args.push_back(a);
    return Drop(Call(builtin, args));
}

// The wanted lines appear in lines in this order (others may come between).
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    auto at = lines.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, lines.end(), w);
        if (at == lines.end()) return false;
        ++at;
    }
    return true;
}

class SkeletonDrawGame : public E2ETest {};

// A 128 x 64 window. oHero at (16, 16) and oMirror (image_xscale -1, its collision shapes shown in
// the drawing colour, blue) at (48.5, 16.5) draw by default;
// oDrawer's draw event shows draw_sprite at (80, 16), draw_skeleton of "idle" twice as wide at
// (112, 16), draw_skeleton_time of "spin" at 0.5 s (45 degrees) at (16, 48), the collision shapes
// of draw_skeleton_collision in blue at (48.5, 48.5) and a copy of oHero at (80, 48); its
// draw_sprite_part of the skeleton is refused. oControl prints the bounds built-ins of oHero after
// its first draw, and those of itself, and draws a destroyed instance.
TEST_F(SkeletonDrawGame, SkeletonsDrawWhereTheirPosesPutThemAndAnswerBoundsQueries) {
    const std::string drawer =
        Drop(Call("draw_sprite_part", {Int(0), Int(0), Int(0), Int(0), Int(4), Int(4), Int(8), Int(8)})) +
        Drop(Call("draw_sprite", {Int(0), Int(0), Int(80), Int(16)})) +
        DrawSkeleton("draw_skeleton", Int(0), "idle", Int(0), 112, 16, 2) +
        DrawSkeleton("draw_skeleton_time", Int(0), "spin", Num(0.5), 16, 48) +
        Drop(Call("draw_skeleton_collision",
                  {Int(0), Str(""), Int(0), Num(48.5), Num(48.5), Num(1), Num(1), Num(0), Int(0xFF0000)})) +
        DrawSkeleton("draw_skeleton_instance", Global("hero"), "", Int(0), 80, 48);
    const std::string bounds = Show(Join({Call("skeleton_get_num_bounds"), Call("skeleton_get_minmax")})) +
                               Show(Call("skeleton_get_bounds", {Int(0)})) +
                               Show(Call("skeleton_get_bounds", {Int(1)}));
    const std::string control =
        Event("create", SetGlobal("t", Int(0)) + Show(Str("no skeleton")) + bounds +
                            SetGlobal("gone", Call("instance_create_depth", {Int(200), Int(200), Int(0), Int(4)})) +
                            Drop(Call("instance_destroy", {Global("gone")})) + Show(Global("gone")) +
                            DrawSkeleton("draw_skeleton_instance", Global("gone"), "", Int(0), 0, 0) +
                            DrawSkeleton("draw_skeleton_instance", SelfVar("id"), "", Int(0), 0, 0)) +
        Event("step",
              When("t", 1, "first",
                   Show(Str("hero")) + "push.i 0\npushenv hero_end\nhero:\n" + bounds + "hero_end:\npopenv hero\n")) +
        Event("step_end", Increment("t") + When("t", 3, "stop", Drop(Call("game_end"))));
    const std::string game =
        MiniPackage("SkelDraw")
            .Header("major 2")
            .Header("size 128 64")
            .Rooms("r0")
            .Variables({"image_xscale", "id", "x", "y"})
            .Text() +
        Sprites(dir()) +
        "OBJT\n"
        " object oHero sprite 0\n" +
        Event("create", SetGlobal("hero", SelfVar("id"))) +
        " end\n"
        " object oMirror sprite 0\n" +
        Event("create", SetSelf("image_xscale", Int(-1)) + SetSelf("x", Num(48.5)) + SetSelf("y", Num(16.5)) +
                            Drop(Call("skeleton_collision_draw_set", {Int(1)})) +
                            Drop(Call("draw_set_colour", {Int(0xFF0000)}))) +
        " end\n"
        " object oDrawer\n" +
        Event("draw", drawer) +
        " end\n"
        " object oControl\n" +
        control +
        " end\n"
        " object oDoomed sprite 0\n end\n"
        "end\nROOM\n room r0 speed 60 size 128 64 colour 0\n"
        "  instance 16 16 oHero\n  instance 48 16 oMirror\n  instance 0 0 oDrawer\n  instance 0 0 oControl\n"
        " end\nend\n";
    const fs::path capture = dir() / "frame.pam";
    const RunResult r = RunWindowed(WritePackage(game), {}, {"CORVANE_TEST_CAPTURE=2:" + capture.string()});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    // The instance ids: oControl is the room's fourth instance, the doomed one the next made.
    const std::vector<std::string> printed = {
        "no skeleton", "0 { { 0,0,0,0 },  }", "{ { 0, },  }", "{ { 0, },  }", "100005",
        "skeleton_draw_instance: could not find specified instance 100005",
        "skeleton_draw_instance: specified instance 100004 does not have skeleton data",
        // After the hero's first draw at (16, 16): its one box, and nothing past it.
        "hero", "1 { { 8,12,24,20 },  }", "{ { 4,hitbox,8,20,24,20,24,12,8,12 },  }", "{ { 0, },  }"};
    EXPECT_TRUE(InOrder(lines, printed)) << r.Describe();
    // Only the refused part draws are errors; the missing instance is a console line.
    const auto count = [&](const std::string& text) { return std::count(lines.begin(), lines.end(), text); };
    EXPECT_GT(count("draw_sprite_part: not supported for skeleton based sprites"), 0) << r.Describe();
    EXPECT_EQ(
        count("draw_sprite_part: not supported for skeleton based sprites"),
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("ERROR!!!", 0) == 0; }));

    const PamImage image = Harness_ReadPam(capture);
    ASSERT_TRUE(image.ok);
    struct Pixel {
        const char* what;
        int x, y;
        uint32_t colour;
    };
    const Pixel pixels[] = {
        {"hero, left half", 10, 16, kRed},
        {"hero, right half", 21, 16, kGreen},
        {"hero's mesh", 16, 23, kRed},
        {"above the hero", 16, 10, kBlack},
        {"mirrored, left half", 43, 16, kGreen},
        {"mirrored: its bounds' left edge, in the drawing colour", 41, 16, kBlue},
        {"mirrored: its bounds' top edge", 48, 13, kBlue},
        {"mirrored, right half", 53, 16, kRed},
        {"draw_sprite, left", 74, 16, kRed},
        {"draw_sprite, right", 85, 16, kGreen},
        {"twice as wide, left", 98, 16, kRed},
        {"twice as wide, right", 125, 16, kGreen},
        {"turned 45 degrees: past the corner", 23, 48, kBlack},
        {"collision box's left edge", 41, 48, kBlue},
        {"no skeleton inside the shapes", 44, 48, kBlack},
        {"copy of the hero", 74, 48, kRed},
    };
    for (const Pixel& p : pixels) EXPECT_EQ(image.At(p.x, p.y), p.colour) << p.what;
    EXPECT_NE(image.At(16, 52), kBlack) << "turned 45 degrees: below the unturned flag";
    EXPECT_NE(image.At(16, 43), kBlack) << "turned 45 degrees: above the unturned flag";
}

// An instance whose animation-update event (run while its skeleton is posed for drawing) changes
// sprite_index drops its skeleton in the middle of the draw: the pose and the draw finish on it
// (the sanitizers watch), and the next frame draws the new sprite.
TEST_F(SkeletonDrawGame, ASpriteChangedWhilePosedForDrawingTakesEffectAfterTheDraw) {
    const std::string game =
        MiniPackage("SkelSwap").Header("major 2").Header("size 32 32").Rooms("r0").Variables({"sprite_index"}).Text() +
        Sprites(dir()) + "OBJT\n object oHero sprite 0\n" + Event("create", SetGlobal("t", Int(0))) +
        Event("other 58", Show(Str("posed")) + SetSelf("sprite_index", Int(1))) +
        Event("step_end", Increment("t") + When("t", 3, "stop", Drop(Call("game_end")))) +
        " end\nend\nROOM\n room r0 speed 60 size 32 32 colour 0\n  instance 16 16 oHero\n end\nend\n";
    const fs::path first = dir() / "first.pam", second = dir() / "second.pam";
    for (const auto& [frame, file] : {std::pair{1, first}, std::pair{2, second}}) {
        const RunResult r = RunWindowed(WritePackage(game), {},
                                        {"CORVANE_TEST_CAPTURE=" + std::to_string(frame) + ":" + file.string()});
        ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
        EXPECT_EQ(GameLines(r.outputLines), std::vector<std::string>{"posed"}) << r.Describe();
    }
    const PamImage before = Harness_ReadPam(first), after = Harness_ReadPam(second);
    ASSERT_TRUE(before.ok && after.ok);
    EXPECT_EQ(before.At(10, 16), kRed) << "the skeleton drawn in the frame it was dropped in";
    EXPECT_EQ(after.At(10, 16), kBlack) << "then the ring, which does not reach there";
}

// Collisions, with the tree (fast collision) and without; the banner's sprite asks for precise
// collision, so its polygons decide. oTurned and oTurnedB are turned 45 degrees, which leaves the
// corners of their boxes empty. One hit row and one miss row each:
// skeleton against skeleton (oHeroB over oHero's edge; oTurnedB's box over oHero's, its polygon
// not), and a skeleton against the ring's precise mask (in place_meeting at creation and in the
// pass: a ring over oTurned's polygon, and one sharing only its box's empty corner).
class SkeletonCollisionGame : public E2ETest, public ::testing::WithParamInterface<bool> {};

TEST_P(SkeletonCollisionGame, SkeletonsMeetSkeletonsAndMasksByTheirPolygons) {
    const std::string turn = Event("create", SetSelf("image_angle", Int(45)));
    const std::string meets = Show(Join({Str("skeletons"), SelfVar("x")}));
    std::string head = MiniPackage("SkelHit").Header("major 2").Rooms("r0").Variables({"image_angle", "x", "y"}).Text();
    if (GetParam()) head.replace(head.find("OPTN\nend\n"), 9, "OPTN\n fast-collision on\nend\n");
    const std::string game =
        head + Sprites(dir()) +
        "OBJT\n"
        " object oHero sprite 0\n end\n"
        " object oTurned sprite 0\n" +
        turn +
        " end\n"
        " object oHeroB sprite 0\n" +
        Event("collision oHero", meets) +
        " end\n"
        " object oTurnedB sprite 0\n" +
        turn + Event("collision oHero", meets) +
        " end\n"
        " object oRing sprite 1\n" +
        Event("create",
              Show(Join({Str("place"), SelfVar("x"), Call("place_meeting", {SelfVar("x"), SelfVar("y"), Int(1)})}))) +
        Event("collision oTurned", Show(Join({Str("ring"), SelfVar("x")}))) +
        " end\n"
        " object oControl\n" +
        Event("step_end", Drop(Call("game_end"))) +
        " end\n"
        "end\nROOM\n room r0\n  instance 100 50 oHero\n  instance 110 52 oHeroB\n  instance 114 40 oTurnedB\n"
        "  instance 100 150 oTurned\n  instance 98 148 oRing\n  instance 89 139 oRing\n  instance 500 500 oControl\n"
        " end\nend\n";
    const RunResult r = RunWindowed(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    std::vector<std::string> lines = GameLines(r.outputLines);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"place 89 0", "place 98 1", "ring 98", "skeletons 110"}))
        << r.Describe();
}

// A skeleton's box follows its pose, which its frame sets: the banner turns 7.5 degrees a step
// ("spin" at image_speed 10), and each step reads its box at the frame the step reached, in list
// and tree mode alike; a frame written by the game counts at once. At (100, 50) the hit box's
// left and top edges lie at 100 - (8 cos a + 4 sin a) and 50 - (8 sin a + 4 cos a), rounded.
TEST_P(SkeletonCollisionGame, AnAnimatedSkeletonsBoxFollowsItsFrame) {
    const std::string box = Join({SelfVar("image_index"), SelfVar("bbox_left"), SelfVar("bbox_top")});
    std::string head = MiniPackage("SkelBox")
                           .Header("major 2")
                           .Rooms("r0")
                           .Variables({"image_index", "image_speed", "bbox_left", "bbox_top"})
                           .Text();
    if (GetParam()) head.replace(head.find("OPTN\nend\n"), 9, "OPTN\n fast-collision on\nend\n");
    const std::string game =
        head + Sprites(dir()) + "OBJT\n object oSpin sprite 0\n" +
        Event("create", Drop(Call("skeleton_animation_set", {Str("spin")})) + SetSelf("image_speed", Int(10)) +
                            SetGlobal("n", Int(0))) +
        Event("step", Show(box) +
                          When("n", 4, "write", SetSelf("image_index", Int(20)) + Show(box) + Drop(Call("game_end"))) +
                          Increment("n")) +
        " end\nend\nROOM\n room r0 speed 60\n  instance 100 50 oSpin\n end\nend\n";
    const RunResult r = RunWindowed(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines),
              (std::vector<std::string>{"5 92 45", "10 91 44", "15 91 43", "20 91 43", "25 91 42", "20 91 43"}))
        << r.Describe();
}

INSTANTIATE_TEST_SUITE_P(ListAndTree, SkeletonCollisionGame, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tree" : "List"; });

}  // namespace
