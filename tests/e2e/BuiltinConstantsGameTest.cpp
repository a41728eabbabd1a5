// The built-in constants as a running game reaches them by name: asset_get_index looks a name up
// among the assets first, then among the constants by exact name, newest first.
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;

using BuiltinConstantsGame = E2ETest;

TEST_F(BuiltinConstantsGame, NamesResolveToTheirValuesAfterTheAssets) {
    const struct {
        const char* name;
        std::string value;  // code leaving the printed value, given the lookup's result on the stack
        const char* expected;
    } rows[] = {
        {"self", "", "-1"},
        {"local", "", "-7"},
        {"noone", "", "-4"},
        {"c_red", "", "255"},
        // The lookup by name is exact: case matters.
        {"C_RED", "", "-1"},
        {"c_silver", "", "12632256"},
        {"c_orange", "", "4235519"},
        // The single-precision value of pi, widened.
        {"pi", Num(1e8) + "mul.v.v\n", "314159274.10"},
        {"bm_zero", "", "1"},
        {"bm_one", "", "2"},
        {"bm_src_alpha_sat", "", "11"},
        {"vk_f12", "", "123"},
        {"vk_ralt", "", "165"},
        {"gp_axisrv", "", "32788"},
        {"ev_cleanup", "", "12"},
        {"ev_global_gesture_rotate_end", "", "76"},
        {"ev_system_event", "", "75"},
        {"cr_size_all", "", "-22"},
        {"phy_joint_angle", "", "8"},
        {"phy_debug_render_collision_pairs", "", "64"},
        {"ugc_match_ControllerBindings", "", "11"},
        {"timezone_utc", "", "1"},
        // An object of that name comes first.
        {"c_blue", "", "1"},
        {"no_such_name", "", "-1"},
    };
    std::string create;
    std::vector<std::string> expected;
    for (const auto& row : rows) {
        create += Show(Call("asset_get_index", {Str(row.name)}) + row.value);
        expected.push_back(row.expected);
    }
    create += Drop(Call("game_end"));
    const std::string game = MiniPackage("Consts").Rooms("r0").Text() + "OBJT\n object oMain\n" +
                             Event("create", create) + " end\n object c_blue\n end\nend\nROOM\n room r0\n  instance 0 0 oMain\n end\nend\n";
    const RunResult r = RunWindowed(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
}

}  // namespace
