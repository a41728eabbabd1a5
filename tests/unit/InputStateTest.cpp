// Keyboard and mouse state: pending window input merged once per step into what scripts see.
#include <cstring>
#include <string>
#include <vector>

#include "Files/IO/VirtualButtons.h"
#include "InputFixture.h"

namespace {

using InputStateTest = InputFixture;

constexpr int32_t A = 'A', B = 'B';

// "down pressed released" of a key after each step, as 0/1 digits.
std::string KeyEdges(int32_t key) {
    return std::to_string(IO_KeyDown(key)) + std::to_string(IO_KeyPressed(key)) + std::to_string(IO_KeyReleased(key));
}
std::string ButtonEdges(int32_t button) {
    return std::to_string(IO_ButtonDown(button, 0)) + std::to_string(IO_ButtonPressed(button, 0)) +
           std::to_string(IO_ButtonReleased(button, 0));
}

TEST_F(InputStateTest, AHeldKeyGivesOnePressedStepHeldStepsAndOneReleasedStep) {
    struct Case {
        std::function<void()> messages;
        const char* edges;
    };
    const Case steps[] = {
        {[] { IO_OnKeyDown(A, false); }, "110"},
        {[] { IO_OnKeyDown(A, true); IO_OnKeyDown(A, true); }, "100"},  // auto-repeat
        {nullptr, "100"},
        {[] { IO_OnKeyUp(A); }, "001"},
        {nullptr, "000"},
        // Down and up between two steps: both edges in one step, not held.
        {[] { IO_OnKeyDown(A, false); IO_OnKeyUp(A); }, "011"},
    };
    int n = 0;
    for (const Case& step : steps) {
        Step(step.messages);
        EXPECT_EQ(KeyEdges(A), step.edges) << "step " << n++;
    }
}

TEST_F(InputStateTest, CurrentKeyFallsBackToTheKeyStillHeld) {
    Step([] { IO_OnKeyDown(A, false); IO_OnKeyDown(B, false); });
    EXPECT_EQ(IO_GetKey(), B);
    Step([] { IO_OnKeyUp(B); });
    EXPECT_EQ(IO_GetKey(), A);
    EXPECT_EQ(IO_GetLastKey(), B);
    Step([] { IO_OnKeyUp(A); });
    EXPECT_EQ(IO_GetKey(), 0);

    // A script's keyboard_key lasts until the next merge.
    IO_SetKey(B);
    IO_SetKey(300);  // outside the key codes: ignored
    EXPECT_EQ(IO_GetKey(), B);
    Step();
    EXPECT_EQ(IO_GetKey(), 0);
}

TEST_F(InputStateTest, KeyMapTurnsCodesAndDropsThoseMappedOutOfRange) {
    IO_SetKeyMap(A, B);
    IO_SetKeyMap(B, 300);
    Step([] { IO_OnKeyDown(A, false); IO_OnKeyDown(B, false); });
    EXPECT_TRUE(IO_KeyDown(B));
    EXPECT_FALSE(IO_KeyDown(A));
    EXPECT_EQ(IO_GetKeyMap(300), 300);
    EXPECT_EQ(IO_GetKeyMap(B), 300);
    EXPECT_FALSE(IO_KeyDown(-1));
    EXPECT_FALSE(IO_KeyDown(256));
}

TEST_F(InputStateTest, ClickWithinOneStepIsAReleaseOnly) {
    struct Case {
        std::function<void()> messages;
        const char* left;
        int32_t current;
        int32_t last;
    };
    const Case steps[] = {
        {[] { IO_OnMouseDown(kMouseLeft, 5, 6); IO_OnMouseUp(kMouseLeft, 5, 6); }, "001", 0, kMouseLeft},
        {nullptr, "000", 0, kMouseLeft},
        {[] { IO_OnMouseDown(kMouseLeft, 5, 6); }, "110", kMouseLeft, kMouseLeft},
        {nullptr, "100", kMouseLeft, kMouseLeft},
        {[] { IO_OnMouseUp(kMouseLeft, 5, 6); }, "001", 0, kMouseLeft},
    };
    int n = 0;
    for (const Case& step : steps) {
        Step(step.messages);
        EXPECT_EQ(ButtonEdges(kMouseLeft), step.left) << "step " << n;
        EXPECT_EQ(IO_GetMouseButton(0), step.current) << "step " << n;
        EXPECT_EQ(IO_GetLastMouseButton(0), step.last) << "step " << n++;
    }
    // Touch point 0 mirrors the left button: flags then x and y.
    uint32_t flags = 1;
    int32_t x = 0;
    std::memcpy(&flags, g_CurrentInputState, 4);
    std::memcpy(&x, g_CurrentInputState + 4, 4);
    EXPECT_EQ(flags, 0u);
    Step([] { IO_OnMouseDown(kMouseLeft, 7, 8); });
    std::memcpy(&flags, g_CurrentInputState, 4);
    EXPECT_EQ(flags, 0x80000003u);
}

TEST_F(InputStateTest, WheelAndPositionReachDeviceZeroOnlyForOneStep) {
    Step([] {
        IO_OnWheelUp();
        IO_OnMouseMove(40, 50);
    });
    EXPECT_TRUE(IO_WheelUp(0));
    EXPECT_FALSE(IO_WheelDown(0));
    EXPECT_EQ(IO_GetDeviceX(0), 40);
    EXPECT_EQ(IO_GetMouseWindowY(), 50);
    for (int32_t device = 1; device < kMouseDevices; ++device) {
        EXPECT_FALSE(IO_WheelUp(device));
        EXPECT_EQ(IO_GetDeviceX(device), 0);
    }
    Step([] { IO_OnWheelDown(); });
    EXPECT_FALSE(IO_WheelUp(0));
    EXPECT_TRUE(IO_WheelDown(0));
    Step();
    EXPECT_FALSE(IO_WheelDown(0));
    EXPECT_FALSE(IO_WheelUp(kMouseDevices));
}

void Type(const std::u16string& units) {
    for (char16_t unit : units) IO_OnChar(static_cast<uint16_t>(unit));
}

TEST_F(InputStateTest, KeyboardStringTakesTypingAndBackspace) {
    struct Case {
        std::u16string typed;
        const char* text;
        uint16_t lastChar;
    };
    const Case steps[] = {
        {u"ab\u00e9", "ab\xc3\xa9", 0xE9},
        {u"\b", "ab", 8},
        {u"\r\t", "ab", 9},  // control units set the last char only
        {u"\b\b\b", "", 8},            // a backspace on the empty string changes nothing else
        {u"x\U0001F600", "x\xed\xa0\xbd\xed\xb8\x80", 0xDE00},
        {u"\b", "x", 8},  // a surrogate pair goes as one character
    };
    int n = 0;
    for (const Case& step : steps) {
        Step([&] { Type(step.typed); });
        EXPECT_EQ(std::string(IO_GetKeyboardString()), step.text) << "step " << n;
        EXPECT_EQ(IO_GetLastChar(), step.lastChar) << "step " << n++;
    }
}

// At 1023 units or more the string starts again from its last character before any unit, control
// units included, is taken.
TEST_F(InputStateTest, AFullKeyboardStringRestartsFromItsLastCharacter) {
    struct Case {
        int as;  // 'a's typed first
        std::u16string then;
        const char* text;  // null: the 'a's and an 'x'
    };
    const Case cases[] = {
        {1021, u"bx", nullptr},  // 1022 units are not full yet: no restart
        {1022, u"bx", "bx"},
        {1022, u"b\r", "b"},
        {1022, u"b\b", ""},
        {1022, u"bcx", "bcx"},                                // and grows again from there
        {1021, u"\U0001F600x", "\xed\xa0\xbd\xed\xb8\x80x"},  // a surrogate pair goes over whole
        {1022, u"\U0001F600", "\xed\xa0\xbd\xed\xb8\x80"},    // a first half meets its second
    };
    for (const Case& c : cases) {
        IO_SetKeyboardString(nullptr);
        Step([&] { Type(std::u16string(c.as, u'a') + c.then); });
        const std::string expected = c.text ? c.text : std::string(c.as, 'a') + "bx";
        EXPECT_EQ(std::string(IO_GetKeyboardString()), expected) << c.as << " 'a's";
    }

    // A script's 1024 characters restart in the same way.
    IO_SetKeyboardString(std::string(kKeyboardStringUnits, 'k').c_str());
    Step([] { IO_OnChar('!'); });
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "k!");
}

TEST_F(InputStateTest, SettersOfTextLastCharAndLastKey) {
    IO_SetKeyboardString(std::string(1500, 'k').c_str());
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(kKeyboardStringUnits, 'k'));
    IO_SetKeyboardString("caf\xc3\xa9");
    Step([] { IO_OnChar('!'); });  // the next merge keeps what the script set
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "caf\xc3\xa9!");
    IO_SetKeyboardString(nullptr);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");

    IO_SetLastChar(0x80);
    EXPECT_EQ(IO_GetLastChar(), 0xFF80);
    IO_SetLastChar('z');
    Step();
    EXPECT_EQ(IO_GetLastChar(), 'z');

    Step([] { IO_OnKeyDown(A, false); });
    IO_SetLastKey(B);
    Step();
    EXPECT_EQ(IO_GetLastKey(), B);
    EXPECT_EQ(IO_GetKey(), 0);  // the pending current key was forgotten
}

// The restart loop's start-up runs IO_Init again: window input that arrives before the new game's
// first step still reaches it.
TEST_F(InputStateTest, InputBeforeTheFirstStepOfARestartedGameIsKept) {
    Step([] { IO_OnKeyDown(B, false); });
    IO_Init();
    IO_OnKeyDown(A, false);
    Step();
    EXPECT_EQ(KeyEdges(A), "110");
    EXPECT_EQ(KeyEdges(B), "000");
    IO_FreeVirtualButtons();
}

TEST_F(InputStateTest, ClearingKeysButtonsAndEverything) {
    Step([] {
        IO_OnKeyDown(A, false);
        IO_OnKeyDown(B, false);
        IO_OnMouseDown(kMouseLeft, 0, 0);
        IO_OnMouseDown(kMouseRight, 0, 0);
        IO_OnChar('q');
    });
    IO_SetMouseButton(kMouseMiddle, 4);
    IO_ClearKey(A);
    IO_ClearMouseButton(kMouseLeft, 0);
    Step();  // the pending state was cleared too: nothing comes back
    EXPECT_EQ(KeyEdges(A), "000");
    EXPECT_EQ(KeyEdges(B), "100");
    EXPECT_EQ(ButtonEdges(kMouseLeft), "000");
    EXPECT_EQ(ButtonEdges(kMouseRight), "100");

    IO_Clear();
    Step();
    EXPECT_EQ(KeyEdges(B), "000");
    EXPECT_EQ(ButtonEdges(kMouseRight), "000");
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
    EXPECT_EQ(IO_GetLastKey(), 0);
    EXPECT_EQ(IO_GetLastMouseButton(0), 0);
    EXPECT_EQ(IO_GetMouseButton(4), kMouseMiddle);  // other devices are not window input
}

}  // namespace
