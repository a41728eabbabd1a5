// The gesture settings as a game sees them: a newer-format game reads every setting's default in
// script units (seconds, inches, degrees), sets each and reads back what it set; an older game has
// none of the names, so a package calling one does not load.
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"

namespace {

using namespace game_text;

// A newer-format game: its header's major version is 2.
std::string NewerGame(const std::string& body) {
    std::string text = GlobalInitGame("Gestures", body);
    text.insert(text.find('\n') + 1, "    major 2\n");
    return text;
}

struct SettingCase {
    const char* setter;
    const char* getter;
    const char* byDefault;  // as show_debug_message prints the getter's first answer
    double set;
    const char* afterSet;
};

// Times are kept in microseconds and given back in seconds; the others are floats.
constexpr SettingCase kSettings[] = {
    {"gesture_drag_time", "gesture_get_drag_time", "0.16", 0.25, "0.25"},
    {"gesture_drag_distance", "gesture_get_drag_distance", "0.10", 0.5, "0.50"},
    {"gesture_flick_speed", "gesture_get_flick_speed", "2", 3.5, "3.50"},
    {"gesture_double_tap_time", "gesture_get_double_tap_time", "0.10", 0.3, "0.30"},
    {"gesture_double_tap_distance", "gesture_get_double_tap_distance", "0.10", 0.25, "0.25"},
    {"gesture_pinch_distance", "gesture_get_pinch_distance", "0.10", 0.75, "0.75"},
    {"gesture_pinch_angle_towards", "gesture_get_pinch_angle_towards", "45", 30, "30"},
    {"gesture_pinch_angle_away", "gesture_get_pinch_angle_away", "45", 60, "60"},
    {"gesture_rotate_time", "gesture_get_rotate_time", "0.16", 1.5, "1.50"},
    {"gesture_rotate_angle", "gesture_get_rotate_angle", "5", 12.5, "12.50"},
    {"gesture_tap_count", "gesture_get_tap_count", "1", 0, "0"},
};

class GestureBuiltins : public E2ETest {};

TEST_F(GestureBuiltins, NewerGamesReadDefaultsAndWhatTheySet) {
    std::string body;
    std::vector<std::string> expected;
    for (const SettingCase& c : kSettings) {
        body += Show(Call(c.getter));
        body += Drop(Call(c.setter, {Num(c.set)}));
        body += Show(Call(c.getter));
        expected.push_back(c.byDefault);
        expected.push_back(c.afterSet);
    }
    const RunResult r = RunUntilQuit(WritePackage(NewerGame(body)));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, expected) << r.Describe();
}

TEST_F(GestureBuiltins, OlderGamesHaveNoGestureNames) {
    const RunResult r = RunGame(WritePackage(GlobalInitGame("Gestures", Show(Call("gesture_get_drag_time")))));
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    EXPECT_NE(r.stderrText.find("Unable to find function gesture_get_drag_time"), std::string::npos) << r.Describe();
}

}  // namespace
