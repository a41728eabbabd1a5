// The physics world's debug drawing in a running game: physics_world_draw_debug with the shapes
// flag draws each fixture where its body is, through the library's debug drawing and in its
// colours (the draw colour is set first and does not change them).
#include <algorithm>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;

std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }

class PhysicsDebugDraw : public E2ETest {};

TEST_F(PhysicsDebugDraw, TheShapesFlagDrawsEachFixtureWhereItsBodyIsInTheLibrarysColour) {
    // A static 100 x 40 box bound to oGround at (50, 100); oDraw sets red and draws the world's shapes.
    std::string fixture = SetGlobal("f", Call("physics_fixture_create")) + Do("physics_fixture_set_polygon_shape", {Global("f")});
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {100, 0}, {100, 40}, {0, 40}})
        fixture += Do("physics_fixture_add_point", {Global("f"), Int(x), Int(y)});
    fixture += Do("physics_fixture_set_density", {Global("f"), Int(0)}) + Do("physics_fixture_bind", {Global("f"), Int(-1)});
    const std::string text =
        MiniPackage("PhysicsDebugDraw").Rooms("r0").Text() + "OBJT\n object oGround\n" + Event("create", fixture) +
        " end\n object oDraw\n" + Event("create", SetGlobal("t", Int(0))) +
        Event("draw", Do("draw_set_colour", {Int(255)}) + Do("physics_world_draw_debug", {Int(1)})) +
        Event("step", Increment("t") + When("t", 5, "finish", Do("game_end"))) +
        " end\nend\nROOM\n room r0 speed 60 physics on pixels-to-metres 0.1 gravity 0 10\n"
        "  instance 50 100 oGround\n  instance 0 0 oDraw\n end\nend\n";
    const auto frame = dir() / "frame.pam";
    const RunResult r = RunWindowed(WritePackage(text), {}, {"CORVANE_TEST_CAPTURE=3:" + frame.string()});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const PamImage image = Harness_ReadPam(frame);
    ASSERT_TRUE(image.ok) << r.Describe();

    // The library draws a polygon fixture as a solid polygon in its colour for static bodies,
    // (0.5, 0.9, 0.5), each component times 256 and truncated: the fixture's 100 x 40 pixels, to
    // within the pixel a filled edge may fall on.
    constexpr uint32_t kStatic = 0xFF80E680;  // 0xAABBGGRR
    int count = 0, left = image.width, top = image.height, right = -1, bottom = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.At(x, y) == kStatic) {
                ++count;
                left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
            }
    EXPECT_NEAR(left, 50, 1);
    EXPECT_NEAR(top, 100, 1);
    EXPECT_NEAR(right, 149, 1);
    EXPECT_NEAR(bottom, 139, 1);
    EXPECT_EQ(count, (right - left + 1) * (bottom - top + 1)) << "one solid box and nothing else";
}

}  // namespace
