// The keyboard, mouse and joystick built-ins, called through the function table, and the order in
// which the input and dialog family registers its names.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Runner/GameHeader.h"
#include "InputFixture.h"
#include "MiscBuiltinFixture.h"
#include "SDL/InputDevices.h"
#include "SDL/Window.h"

namespace {

// Calls the input built-ins by name through the function table and compares the results with input
// fed in by hand. Set-up saves the game header and refills the table with this family alone, on
// top of the input reset done by the base fixture. Keyboard and mouse tests hand window messages
// to Step, which merges them into the state scripts see, and then query that state through Call.
// The registration tests read the table back in order, or rebuild it under a changed header.
// Tear-down empties the table and restores the header before the base resets the input again.
class InputBuiltinsTest : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        // Copied by value, because tests overwrite isVersion2 and displayName in the global
        // header; TearDown writes the copy back so that later tests do not inherit them.
        m_header = g_GameHeader;
        // Emptied before registering, so that the positions and counts the order tests read cover
        // this family's names only.
        Code_Function_Free();
        InitInteractionFunctions();
    }
    void TearDown() override {
        Code_Function_Free();
        Joystick_Shutdown();
        g_GameHeader = m_header;
        InputFixture::TearDown();
    }
    // Reads the result as a number. A built-in that returns text, such as joystick_name, has to go
    // through CallValue instead.
    static double Call(const char* name, std::initializer_list<OwnedValue> args = {}) {
        return CallValue(name, args).Real();
    }
    static OwnedValue CallValue(const char* name, std::initializer_list<OwnedValue> arguments) {
        return Builtin_Call(name, arguments);
    }
    static OwnedValue N(double x) { return OwnedValue(x); }

private:
    GameHeader m_header;
};

// Code 0 asks whether no key is held and code 1 whether some key is, so with nothing held they
// answer 1 and 0.
TEST_F(InputBuiltinsTest, KeyChecksOfNoKeyAnyKeyAndSingleKeys) {
    struct Case {
        const char* name;
        double key;
        double expected;
    };
    // Nothing held yet.
    for (const Case& c : {Case{"keyboard_check", 0, 1}, Case{"keyboard_check", 1, 0},
                          Case{"keyboard_check_pressed", 0, 1}, Case{"keyboard_check_released", 1, 0}})
        EXPECT_EQ(Call(c.name, {N(c.key)}), c.expected) << c.name << "(" << c.key << ")";
    // Key code 0 counts as a key.
    Step([] { IO_OnKeyDown(0, false); IO_OnKeyDown('K', false); });
    // Key 0 and K went down in the same step. Asking for code 0 still means "no key" and so gives
    // 0, not the state of real key 0; codes outside the key range, 300 and -1, give 0 as well.
    for (const Case& c : {Case{"keyboard_check", 0, 0}, Case{"keyboard_check", 1, 1}, Case{"keyboard_check", 'K', 1},
                          Case{"keyboard_check_pressed", 0, 0}, Case{"keyboard_check_pressed", 1, 1},
                          Case{"keyboard_check_released", 'K', 0}, Case{"keyboard_check", 300, 0},
                          Case{"keyboard_check", -1, 0}})
        EXPECT_EQ(Call(c.name, {N(c.key)}), c.expected) << c.name << "(" << c.key << ")";

    // Clearing one key leaves the others alone, which is why code 1 still answers 1 here; io_clear
    // then drops the remaining key.
    Call("keyboard_clear", {N('K')});
    EXPECT_EQ(Call("keyboard_check", {N('K')}), 0);
    EXPECT_EQ(Call("keyboard_check", {N(1)}), 1);  // key 0 is still held
    Call("io_clear");
    EXPECT_EQ(Call("keyboard_check", {N(1)}), 0);
}

TEST_F(InputBuiltinsTest, KeyMapBuiltins) {
    // A code too large for the map comes back unchanged.
    EXPECT_EQ(Call("keyboard_get_map", {N(300)}), 300);
    // The mapping must be in place before the key goes down: with A (65) mapped to D (68),
    // pressing A makes D read as held.
    Call("keyboard_set_map", {N('A'), N('D')});
    Step([] { IO_OnKeyDown('A', false); });
    EXPECT_EQ(Call("keyboard_check", {N('D')}), 1);
    EXPECT_EQ(Call("keyboard_get_map", {N('A')}), 'D');
    Call("keyboard_unset_map");
    EXPECT_EQ(Call("keyboard_get_map", {N('A')}), 'A');
}

TEST_F(InputBuiltinsTest, NumLockFollowsItsSetter) {
    // The repeated false checks that setting the state it already has does not toggle it; the
    // changes before and after check both directions.
    for (bool on : {true, false, false, true}) {
        Call("keyboard_set_numlock", {N(on)});
        EXPECT_EQ(Call("keyboard_get_numlock"), on ? 1 : 0);
    }
    // Num lock and the synthesised keys live outside the state the base fixture resets, so the
    // test puts them back itself.
    Call("keyboard_set_numlock", {N(0)});
    InputDevice_ResetSynthesisedKeys();
}

TEST_F(InputBuiltinsTest, MouseChecksAndClears) {
    Step([] { IO_OnMouseDown(kMouseRight, 0, 0); IO_OnWheelUp(); });
    struct Case {
        const char* name;
        double button;
        double expected;
    };
    // Button -1 stands for any button and 0 for none. With only the right button (2) down, -1 and
    // 2 give 1; nothing was released, so the released check for 0 also gives 1.
    for (const Case& c : {Case{"mouse_check_button", -1, 1}, Case{"mouse_check_button", 0, 0},
                          Case{"mouse_check_button", 2, 1}, Case{"mouse_check_button", 1, 0},
                          Case{"mouse_check_button", 4, 0}, Case{"mouse_check_button_pressed", -1, 1},
                          Case{"mouse_check_button_released", 0, 1}})
        EXPECT_EQ(Call(c.name, {N(c.button)}), c.expected) << c.name << "(" << c.button << ")";
    EXPECT_EQ(Call("mouse_wheel_up"), 1);
    EXPECT_EQ(Call("mouse_wheel_down"), 0);
    // The device form, which the platform family registers.
    OwnedValue result(0.0);
    // The handler is called directly because its name is not in the table built here. The
    // arguments are the device, then the button, with -1 again meaning any.
    RValue args[2] = {};
    RValue_SetReal(&args[0], 10);
    RValue_SetReal(&args[1], -1);
    F_DeviceMouseCheckButton(result.get(), nullptr, nullptr, 2, args);
    EXPECT_EQ(result.Real(), 0) << "device 10 does not exist";
    // The mouse is device 0, so the same question now finds the held right button.
    RValue_SetReal(&args[0], 0);
    F_DeviceMouseCheckButton(result.get(), nullptr, nullptr, 2, args);
    EXPECT_EQ(result.Real(), 1);

    // 5 is no valid button, and clearing it must leave the held right button as it was.
    Call("mouse_clear", {N(5)});
    EXPECT_EQ(Call("mouse_check_button", {N(2)}), 1);
    Step([] { IO_OnMouseDown(kMouseLeft, 0, 0); });
    Call("mouse_clear", {N(-1)});
    EXPECT_EQ(Call("mouse_check_button", {N(-1)}), 0);
    // A step without new messages would bring a button back if the clear had reached only the
    // visible state and not the input waiting to be merged.
    Step();
    EXPECT_EQ(Call("mouse_check_button", {N(-1)}), 0) << "the pending buttons were cleared too";
}

TEST_F(InputBuiltinsTest, JoysticksThatDoNotAnswerGiveNeutralValues) {
    // No virtual device is attached in this test. The neutral values are not all 0: a centred
    // direction is 101 and a centred hat is -1, since 0 would mean up.
    EXPECT_EQ(Call("joystick_exists", {N(1)}), 0);
    EXPECT_EQ(CallValue("joystick_name", {N(2)}).Text(), "");
    EXPECT_EQ(Call("joystick_axes", {N(1)}), 0);
    EXPECT_EQ(Call("joystick_has_pov", {N(1)}), 0);
    EXPECT_EQ(Call("joystick_direction", {N(1)}), 101);
    EXPECT_EQ(Call("joystick_xpos", {N(1)}), 0);
    EXPECT_EQ(Call("joystick_pov", {N(1)}), -1);
    EXPECT_EQ(Call("joystick_check_button", {N(1), N(1)}), 0);
}

TEST_F(InputBuiltinsTest, AVirtualJoystickAnswersThroughTheLegacyBuiltins) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    // Six axes, eight buttons and one hat, the figures the queries below expect. Index 0 makes it
    // the first joystick, which the built-ins must find.
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 8, 1);
    ASSERT_EQ(device, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(device);
    ASSERT_NE(stick, nullptr);
    struct Case {
        Sint16 x, y;
        Uint8 hat;
        double direction;
        double pov;
    };
    // Directions are numeric keypad key codes, where 101 is the 5 in the middle: moving right adds
    // 1, left takes 1 off, up adds 3 and down takes 3 off. Fully left and up gives 101 - 1 + 3 =
    // 103, the 7 key. The hat is in degrees clockwise from up, so left and down together give 225.
    const Case cases[] = {
        {0, 0, SDL_HAT_CENTERED, 101, -1},
        {-32768, -32768, SDL_HAT_UP, 103, 0},  // fully left and up
        {32767, 32767, SDL_HAT_RIGHT, 99, 90},
        {-32768, 32767, SDL_HAT_LEFTDOWN, 97, 225},
    };
    for (const Case& c : cases) {
        // SDL holds values set on a virtual device until its next joystick update. The test never
        // asks for one, so the built-ins have to bring them in when they read.
        SDL_JoystickSetVirtualAxis(stick, 0, c.x);
        SDL_JoystickSetVirtualAxis(stick, 1, c.y);
        SDL_JoystickSetVirtualHat(stick, 0, c.hat);
        EXPECT_EQ(Call("joystick_direction", {N(1)}), c.direction) << c.x << "," << c.y;
        EXPECT_EQ(Call("joystick_pov", {N(1)}), c.pov) << int(c.hat);
    }
    // The last case left this axis at -32768, so it is centred again before joystick_xpos is read.
    SDL_JoystickSetVirtualAxis(stick, 0, 0);
    SDL_JoystickSetVirtualButton(stick, 2, 1);
    EXPECT_EQ(Call("joystick_exists", {N(1)}), 1);
    EXPECT_EQ(Call("joystick_exists", {N(2)}), 0);  // there is no second one
    // Joystick numbers 0 and 1 both reach the first device, so these calls use 0 where the earlier
    // ones used 1.
    EXPECT_EQ(Call("joystick_axes", {N(0)}), 6);
    EXPECT_EQ(Call("joystick_buttons", {N(0)}), 8);
    EXPECT_EQ(Call("joystick_has_pov", {N(0)}), 1);
    EXPECT_NEAR(Call("joystick_xpos", {N(0)}), 0.0, 1e-4);
    // Scripts count buttons from 1, SDL from 0: button 2 set above is button 3 here, and 33 is
    // past the range and reads as not pressed.
    EXPECT_EQ(Call("joystick_check_button", {N(0), N(3)}), 1);
    EXPECT_EQ(Call("joystick_check_button", {N(0), N(2)}), 0);
    EXPECT_EQ(Call("joystick_check_button", {N(0), N(33)}), 0);
    EXPECT_FALSE(CallValue("joystick_name", {N(0)}).Text().empty());

    // The runner's joystick side shuts down while the device is still attached; only then does the
    // test close its own handle, detach the device and balance its SDL_InitSubSystem. TearDown
    // calls Joystick_Shutdown again, so a second call must do no harm.
    Joystick_Shutdown();
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// The names of this family in table order.
std::vector<std::string> RegisteredNames() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = 0;
        // An index the lookup turns down is skipped, so the list may be shorter than the count.
        if (Code_GetFunctionEntry(i, name, handler, argc)) names.emplace_back(name);
    }
    return names;
}

TEST_F(InputBuiltinsTest, RegistersItsNamesInOrderJoysticksForOlderGamesGesturesForNewer) {
    const std::vector<std::string> input = {
        "keyboard_check", "keyboard_check_pressed", "keyboard_check_released", "keyboard_check_direct",
        "keyboard_get_numlock", "keyboard_set_numlock", "keyboard_key_press", "keyboard_key_release",
        "keyboard_set_map", "keyboard_get_map", "keyboard_unset_map", "mouse_check_button",
        "mouse_check_button_pressed", "mouse_check_button_released", "mouse_wheel_up", "mouse_wheel_down"};
    const std::vector<std::string> joysticks = {
        "joystick_exists", "joystick_name", "joystick_axes", "joystick_buttons", "joystick_has_pov",
        "joystick_check_button", "joystick_direction", "joystick_xpos", "joystick_ypos", "joystick_zpos",
        "joystick_rpos", "joystick_upos", "joystick_vpos", "joystick_pov"};
    const std::vector<std::string> clearing = {"keyboard_clear", "keyboard_wait", "mouse_clear", "mouse_wait",
                                               "io_clear", "io_handle", "device_mouse_dbclick_enable",
                                               "browser_input_capture"};
    // The format flag is set before registering because registration chooses the names by it. Each
    // pass starts from an empty table, otherwise names from the pass before would upset the
    // counts.
    for (bool newer : {false, true}) {
        g_GameHeader.isVersion2 = newer;
        Code_Function_Free();
        InitInteractionFunctions();
        const std::vector<std::string> names = RegisteredNames();
        std::vector<std::string> expected = input;
        // The 14 joystick names sit between the input and the clearing names, which makes 38
        // expected names for an older game and 24 for a newer one.
        if (!newer) expected.insert(expected.end(), joysticks.begin(), joysticks.end());
        expected.insert(expected.end(), clearing.begin(), clearing.end());
        // Dialog and splash names come before these; the GPIO and gesture names after.
        const auto first = std::find(names.begin(), names.end(), "keyboard_check");
        ASSERT_NE(first, names.end());
        // Guards the range built next, which would run past the end of the list if too few names
        // followed.
        ASSERT_LE(expected.size(), static_cast<size_t>(names.end() - first));
        EXPECT_EQ(std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(expected.size())), expected)
            << (newer ? "newer" : "older");
        size_t gestures = 0;
        for (auto it = first + static_cast<std::ptrdiff_t>(expected.size()); it != names.end(); ++it) {
            gestures += it->starts_with("gesture_");
            EXPECT_TRUE(it->starts_with("gpio_") || *it == "F_GPIO_Set_Function" || it->starts_with("gesture_")) << *it;
        }
        // Only newer-format games know the gesture settings; they come last.
        EXPECT_EQ(gestures, newer ? 22u : 0u) << (newer ? "newer" : "older");
        if (newer) EXPECT_EQ(names.back(), "gesture_get_tap_count");
        // The family's own names, without the gestures: 108 in an older game, less the joysticks.
        EXPECT_EQ(names.size() - gestures, newer ? 94u : 108u) << (newer ? "newer" : "older");
    }
}

// The splash, dialog and high-score names come first, in the family's own order.
TEST_F(InputBuiltinsTest, RegistersTheSplashDialogAndHighScoreNamesInOrder) {
    // These 65 names, the 38 input names of an older game and five GPIO names make up the 108
    // counted in the test above.
    const std::vector<std::string> expected = {
        "splash_set_caption", "splash_set_fullscreen", "splash_set_border", "splash_set_size", "splash_set_adapt",
        "splash_set_top", "splash_set_color", "splash_set_main", "splash_set_scale", "splash_set_cursor",
        "splash_set_interrupt", "splash_set_stop_key", "splash_set_stop_mouse", "splash_show_image", "splash_show_text",
        "splash_show_video", "show_image", "show_text", "show_video",
        // messages and questions
        "show_message", "show_message_async", "show_question", "show_question_async", "show_error", "show_info",
        "load_info",
        // high scores
        "highscore_show", "highscore_set_background", "highscore_set_border", "highscore_set_font",
        "highscore_set_strings", "highscore_set_colors", "highscore_show_ext", "highscore_clear", "highscore_add",
        "highscore_add_current", "highscore_value", "highscore_name", "draw_highscore",
        // message settings, menus, input and file dialogs
        "show_message_ext", "message_background", "message_button", "message_alpha", "message_text_font",
        "message_button_font", "message_input_font", "message_mouse_color", "message_input_color", "message_position",
        "message_size", "message_caption", "show_menu", "show_menu_pos", "get_integer", "get_integer_async",
        "get_string", "get_string_async", "get_login_async", "get_color", "get_open_filename", "get_open_filename_ext",
        "get_save_filename", "get_save_filename_ext", "get_directory", "get_directory_alt"};
    const std::vector<std::string> names = RegisteredNames();
    // If keyboard_check were missing, this would be the end of the list and the comparison would
    // fail on the surplus names.
    const auto first = std::find(names.begin(), names.end(), "keyboard_check");
    EXPECT_EQ(std::vector<std::string>(names.begin(), first), expected);
}

TEST_F(InputBuiltinsTest, RegistrationSetsTheCaptionToTheDisplayName) {
    g_GameHeader.displayName = "Star Game";
    InitInteractionFunctions();
    EXPECT_EQ(Window_GetCaption(), "Star Game");
    // An empty display name must not leave the old caption standing; the default name replaces it.
    g_GameHeader.displayName.clear();
    InitInteractionFunctions();
    EXPECT_EQ(Window_GetCaption(), kDefaultDisplayName);
}

}  // namespace
