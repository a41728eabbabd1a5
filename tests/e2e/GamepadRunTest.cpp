// The gamepad built-ins as a game sees them with no controller attached: the pad table holds the
// four controller slots and the eight joystick slots ("-nodirectinput" leaves only the four), a pad
// that is not connected answers no buttons, axes or counts, its threshold and dead zone keep what
// the game sets, and a slot outside the table answers nothing.
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"

namespace {

using namespace game_text;

constexpr int kFace1 = 32769;    // gp_face1
constexpr int kAxisLH = 32785;   // gp_axislh

struct PadCase {
    const char* label;
    std::string call;
    const char* shown;
};

// Each case prints "label=value"; a description is printed between brackets.
std::string Labelled(const PadCase& c) { return Show(Str(std::string(c.label) + "=") + Call("string", {c.call}) + "add.v.v\n"); }

std::vector<PadCase> Cases(int joystickSlot) {
    const auto pad = [](int slot) { return Int(slot); };
    return {
        {"count", Call("gamepad_get_device_count"), nullptr},
        {"connected", Call("gamepad_is_connected", {pad(0)}), "0"},
        {"description", Str("[") + Call("gamepad_get_description", {pad(0)}) + "add.v.v\n" + Str("]") + "add.v.v\n",
         "[]"},
        {"threshold", Call("gamepad_get_button_threshold", {pad(0)}), "0.50"},
        {"threshold set", Drop(Call("gamepad_set_button_threshold", {pad(0), Num(0.75)})) +
                              Call("gamepad_get_button_threshold", {pad(0)}),
         "0.75"},
        {"deadzone", Call("gamepad_get_axis_deadzone", {pad(0)}), "0"},
        {"deadzone set", Drop(Call("gamepad_set_axis_deadzone", {pad(0), Num(0.25)})) +
                             Call("gamepad_get_axis_deadzone", {pad(0)}),
         "0.25"},
        {"buttons", Call("gamepad_button_count", {pad(0)}), "0"},
        {"axes", Call("gamepad_axis_count", {pad(0)}), "0"},
        {"face1", Call("gamepad_button_check", {pad(0), Int(kFace1)}), "0"},
        {"face1 value", Call("gamepad_button_value", {pad(0), Int(kFace1)}), "0"},
        {"axis", Call("gamepad_axis_value", {pad(0), Int(kAxisLH)}), "0"},
        {"joystick slot", Call("gamepad_get_button_threshold", {pad(joystickSlot)}), nullptr},
        {"outside", Call("gamepad_get_button_threshold", {pad(99)}), "0"},
        {"outside connected", Call("gamepad_is_connected", {pad(-1)}), "0"},
    };
}

class GamepadRun : public E2ETest {
protected:
    // The lines the game printed for the cases, in order.
    std::vector<std::string> Run(const std::vector<std::string>& extra) {
        std::string body;
        for (const PadCase& c : Cases(4)) body += Labelled(c);
        // The game runs on after its start-up code: it is quit like a closed window once running.
        RunOptions options;
        options.signalAfterMs = 500;
        options.signalAfterFile = dir() / "debug.txt";
        options.signalAfterText = "Entering main loop.";
        options.timeoutSeconds = 90;
        std::vector<std::string> args{"-game", WritePackage(GlobalInitGame("Pads", body)).string(), "-headless",
                                      "-output", (dir() / "out.txt").string(), "-debugoutput",
                                      (dir() / "debug.txt").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::filesystem::remove(dir() / "out.txt");  // the log file is appended to
        const RunResult r = RunRaw(args, options);
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        return r.outputLines;
    }
    static std::vector<std::string> Expected(const std::string& count, const std::string& joystickSlot) {
        std::vector<std::string> lines;
        for (const PadCase& c : Cases(4)) {
            const std::string label = c.label;
            const std::string value = label == "count" ? count : label == "joystick slot" ? joystickSlot : c.shown;
            lines.push_back(label + "=" + value);
        }
        return lines;
    }
};

TEST_F(GamepadRun, PadsWithoutControllersAnswerThroughTheTable) {
    EXPECT_EQ(Run({}), Expected("12", "0.50"));
    // Without the joystick back end the table has the controller slots only.
    EXPECT_EQ(Run({"-nodirectinput"}), Expected("4", "0"));
}

}  // namespace
