// The window system's keyboard, text, mouse and wheel events as the input layer takes them, and
// the live key state behind keyboard_check_direct.
#include <SDL.h>

#include <string>

#include "Files/IO/Input.h"
#include "Files/IO/InputState.h"
#include "SDL/InputDevices.h"
#include "WindowFixture.h"

namespace {

// Pushes SDL events at an offscreen window and checks what the input layer makes of them. The Push
// helpers queue events addressed to the main window, Step drains the queue and merges the result,
// and the tests then read the merged state. Synthesised keys take a second path, which the live
// key state shows before any step has run. State is reset after the window exists and again before
// it goes.
class InputIntakeTest : public OffscreenWindowTest {
protected:
    void SetUp() override {
        OffscreenWindowTest::SetUp();
        // The window comes first, because the events pushed later carry its id.
        ASSERT_TRUE(CreateWindow(64, 64));
        Reset();
    }
    void TearDown() override {
        Reset();
        InputDevice_ResetSynthesisedKeys();
        OffscreenWindowTest::TearDown();
    }
    static void Reset() {
        // The visible state is wiped directly, then the pending input and the key map, and the
        // update merges that empty input so that no edge is left for the test's first step.
        IO_Visible() = InputVisibleState{};
        IO_Clear();
        IO_ResetKeyMap();
        IO_Update();
    }
    // The queued events are drained, then the step merges them.
    static void Step() {
        Win32_ProcessMessages();
        IO_Update();
    }
};

// Only the scancode is filled in and the key symbol stays 0, so the key has to be recognised by
// its scancode. SDL_PushEvent copies the event, which lets it live on the stack.
void PushKey(uint32_t type, SDL_Scancode scancode, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = MainWindow_Id();
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat ? 1 : 0;
    SDL_PushEvent(&e);
}

void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = MainWindow_Id();
    // The event holds a short fixed buffer; longer text is cut off but stays terminated.
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
}

void PushButton(uint32_t type, uint8_t button) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = MainWindow_Id();
    e.button.button = button;
    SDL_PushEvent(&e);
}

void PushWheel(int32_t y, bool flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = MainWindow_Id();
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

constexpr int32_t kVkShift = 0x10, kVkLShift = 0xA0, kVkRShift = 0xA1, kVkA = 'A';

// One physical key sets two codes, the general shift and the right one, but not the left.
TEST_F(InputIntakeTest, RightShiftIsShiftAndRightShiftOverHeldRepeatingSteps) {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT);
    Step();
    EXPECT_TRUE(IO_KeyPressed(kVkShift));
    EXPECT_TRUE(IO_KeyPressed(kVkRShift));
    EXPECT_FALSE(IO_KeyDown(kVkLShift));
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, true);
    Step();
    EXPECT_TRUE(IO_KeyDown(kVkRShift));
    // An auto-repeat keeps the key down without counting as a new press.
    EXPECT_FALSE(IO_KeyPressed(kVkRShift));
    PushKey(SDL_KEYUP, SDL_SCANCODE_RSHIFT);
    Step();
    EXPECT_TRUE(IO_KeyReleased(kVkShift));
    EXPECT_TRUE(IO_KeyReleased(kVkRShift));
    EXPECT_FALSE(IO_KeyDown(kVkShift));
}

TEST_F(InputIntakeTest, TextArrivesAsUnitsWithBackspaceAndReturnFromTheirKeys) {
    PushText("h\xc3\xa9");
    PushText("\xf0\x9f\x98\x80");  // beyond 16 bits: a surrogate pair
    Step();
    // The emoji becomes the units D83D and DE00, and each is written out as three bytes of its
    // own, ED A0 BD and ED B8 80.
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "h\xc3\xa9\xed\xa0\xbd\xed\xb8\x80");
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, true);  // typing repeats with the key
    Step();
    // Two backspaces, the second an auto-repeat, remove both the pair and the accented letter.
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "h");
    EXPECT_EQ(IO_GetLastChar(), 8);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    Step();
    EXPECT_EQ(IO_GetLastChar(), 13);
    // Return becomes the last character but is not added to the string.
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "h");
}

TEST_F(InputIntakeTest, MouseButtonsAndWheel) {
    // SDL's right button is the runner's 2 and its middle the runner's 3.
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    // Down and up arrive within one step, so the step shows only the release: left is neither
    // pressed nor held.
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE);
    PushWheel(-1, false);
    Step();
    EXPECT_FALSE(IO_ButtonPressed(kMouseLeft, 0));
    EXPECT_FALSE(IO_ButtonDown(kMouseLeft, 0));
    EXPECT_TRUE(IO_ButtonReleased(kMouseLeft, 0));
    EXPECT_TRUE(IO_ButtonPressed(kMouseMiddle, 0));
    EXPECT_TRUE(IO_WheelDown(0));
    PushWheel(-1, true);  // a flipped wheel turns the other way
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE);
    Step();
    EXPECT_TRUE(IO_WheelUp(0));
    // Wheel turns last one step, so the earlier downward turn is gone.
    EXPECT_FALSE(IO_WheelDown(0));
}

TEST_F(InputIntakeTest, SynthesisedKeysAreDownAtOnceAndReachTheNextStep) {
    EXPECT_FALSE(InputDevice_KeyDownNow(kVkA));
    InputDevice_SynthesiseKey(kVkA, true);
    EXPECT_TRUE(InputDevice_KeyDownNow(kVkA));
    // The live state changes at once, while the state scripts see waits for the merge.
    EXPECT_FALSE(IO_KeyDown(kVkA));
    Step();
    EXPECT_TRUE(IO_KeyPressed(kVkA));
    // The synthesised key also types its character, in lower case as shift is not held.
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "a");
    InputDevice_SynthesiseKey(kVkA, false);
    EXPECT_FALSE(InputDevice_KeyDownNow(kVkA));
    Step();
    EXPECT_TRUE(IO_KeyReleased(kVkA));
    EXPECT_FALSE(InputDevice_KeyDownNow(0x01));  // no mouse button is down
}

}  // namespace
