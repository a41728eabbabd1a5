// Gamepads: the pad values and their edges, the two maps, the slots that game controllers and
// plain joysticks take, connection events, the gamepad built-ins, and the legacy joystick events.
// Devices are SDL's virtual joysticks; connection changes reach the pads through the window's
// event pump, as they do in a run.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BuiltinCall.h"
#include "DsTestSupport.h"
#include "EventFixture.h"
#include "Files/Function/Function_Families.h"
#include "Files/IO/Gamepad.h"
#include "Files/Object/InputEvents.h"
#include "Files/Runner/AsyncPass.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/InstanceVariables.h"
#include "SDL/InputDevices.h"
#include "SDL/PadDevices.h"
#include "SDL/Window.h"
#include "ScriptErrorCatcher.h"

namespace {

// ---------------------------------------------------------------------------------------------
// One pad's values, without devices.

// A connected XInput-shaped pad with the given first axis value and buttons.
struct PadWith {
    CGamepad pad{kXInputButtons, kXInputAxes};
    // The constructor already makes one update, so the next Set is compared with these values when
    // edges are asked for.
    explicit PadWith(float axis0, float button0 = 0.0f) {
        pad.SetConnected(true);
        Set(axis0, button0);
    }
    void Set(float axis0, float button0) {
        // Only the first element is given; the remaining buttons are zero, as are the remaining
        // axes.
        float buttons[kXInputButtons] = {button0};
        const float axes[kXInputAxes] = {axis0, 0.0f, 0.0f, 0.0f};
        pad.Update(buttons, axes);
    }
};

class GamepadValuesTest : public ::testing::Test {
protected:
    // Drops events still pending from these pads, so that a later test does not receive them.
    void TearDown() override { Async_DiscardPending(); }
};

// Beyond the dead zone the value is (|raw| - zone) / (1 - zone) with the sign kept: raw 0.5 with
// zone 0.25 gives 0.25 / 0.75, a third. A raw value equal to the zone still gives 0, and full
// deflection stays 1.
TEST_F(GamepadValuesTest, DeadZoneRescalesWhatLiesBeyondIt) {
    const struct {
        float deadZone, raw, expected;
    } cases[] = {
        {0.0f, 0.3f, 0.3f},  {0.25f, 0.5f, 1.0f / 3.0f}, {0.25f, -0.2f, 0.0f}, {0.25f, 0.625f, 0.5f},
        {0.25f, 0.25f, 0.0f}, {0.25f, -0.625f, -0.5f},   {1.0f, -0.2f, 0.0f},  {1.0f, -1.0f, -1.0f},
    };
    for (const auto& c : cases) {
        PadWith p(c.raw);
        // A dead zone of 1 leaves nothing to divide by, so the table has two rows for it: -0.2
        // must give 0 and -1 must stay -1.
        p.pad.deadZone = c.deadZone;
        EXPECT_NEAR(p.pad.AxisValue(0), c.expected, 1e-6) << "dead zone " << c.deadZone << ", raw " << c.raw;
        // The flag is combined with the axis index and turns the sign of the finished value, after
        // the dead zone has been applied.
        EXPECT_NEAR(p.pad.AxisValue(kPadAxisNegated | 0), -c.expected, 1e-6) << "negated";
    }
    PadWith p(0.5f);
    // An index outside the pad's axes reads as 0, both below the first and just past the last.
    EXPECT_EQ(p.pad.AxisValue(-1), 0.0f);
    EXPECT_EQ(p.pad.AxisValue(kXInputAxes), 0.0f);
}

TEST_F(GamepadValuesTest, PressedAndReleasedAreEdgesOfTheTwoLatestUpdates) {
    PadWith p(0.0f, 0.0f);
    // The constructor's update had the button up and this one has it down, which makes the press.
    p.Set(0.0f, 1.0f);
    EXPECT_TRUE(p.pad.ButtonPressed(0));
    EXPECT_TRUE(p.pad.ButtonDown(0));
    // The same value again: both latest updates are now down, so the press is over although the
    // button is still held.
    p.Set(0.0f, 1.0f);
    EXPECT_FALSE(p.pad.ButtonPressed(0));
    p.Set(0.0f, 0.0f);
    EXPECT_TRUE(p.pad.ButtonReleased(0));
    // Threshold 0 makes every button of a connected pad down.
    p.pad.threshold = 0.0f;
    for (int32_t b = 0; b < kXInputButtons; ++b) EXPECT_TRUE(p.pad.ButtonDown(b)) << b;
    // The range check comes before the threshold: even at threshold 0, where a value of 0 counts
    // as down, a button that does not exist is not down.
    EXPECT_FALSE(p.pad.ButtonDown(kXInputButtons));
    EXPECT_FALSE(p.pad.ButtonDown(-1));
}

TEST_F(GamepadValuesTest, AnAxisHalfCountsBeyondTheDeadZoneOnItsSide) {
    CGamepad pad(kDInputButtons, kDInputAxes);
    pad.SetConnected(true);
    float buttons[kDInputButtons] = {};
    float axes[kDInputAxes] = {};
    axes[32] = 0.9f;  // hat right: sine 1
    pad.Update(buttons, axes);
    // In a joystick slot the directional pad is read from a hat's axes, so these two button codes
    // name the opposite halves of axis 32.
    const int32_t right = Gamepad_MapButton(4, kGpPadR), left = Gamepad_MapButton(4, kGpPadL);
    EXPECT_NEAR(pad.ButtonValue(right), 0.9f, 1e-6);
    // The half on the other side reads 0, not a negative value.
    EXPECT_EQ(pad.ButtonValue(left), 0.0f);
    // Axis halves have edges like real buttons. Only one update has been made, so the values
    // before it count as zero, and 0.9 lies over the threshold of 0.5.
    EXPECT_TRUE(pad.ButtonPressed(right));
    axes[32] = -0.3f;
    pad.Update(buttons, axes);
    // The left half turns the sign: -0.3 on the axis is a button value of 0.3.
    EXPECT_NEAR(pad.ButtonValue(left), 0.3f, 1e-6);
    // The axis dead zone applies to halves as well, so 0.3 now lies inside it and reads 0.
    pad.deadZone = 0.5f;
    EXPECT_EQ(pad.ButtonValue(left), 0.0f);
}

// The same constant maps differently by slot: slots 0 and 3 use the controller layout, slot 4 the
// joystick one. There the pad's up and down give 0x1021 and 0x3021, which differ in a single bit
// that picks the half of the axis.
TEST_F(GamepadValuesTest, MapsTakeTheSlotsOwnCodesAndPassRawCodes) {
    const struct {
        int32_t pad, code, button, axis;
    } cases[] = {
        {0, kGpFace1, 12, 0},
        {0, kGpStart, 4, 0},
        {0, kGpShoulderLB, 10, 0},
        {3, kGpPadR, 3, 0},
        {0, kGpAxisLV, 0, kPadAxisNegated | 1},
        {0, kGpAxisRV, 0, kPadAxisNegated | 3},
        {4, kGpFace1, 0, 0},
        {4, kGpSelect, 8, 0},
        {4, kGpPadU, 0x1021, 0},
        {4, kGpPadD, 0x3021, 0},
        {4, kGpAxisRV, 0, 5},
        {0, 3, 3, 3},            // raw codes pass unchanged
        {0, 32768 + 100, 0, 0},  // unknown constants map to 0
    };
    // Each code goes through both maps. A button constant given to the axis map comes out as 0,
    // and so does an axis constant given to the button map.
    for (const auto& c : cases) {
        EXPECT_EQ(Gamepad_MapButton(c.pad, c.code), c.button) << "pad " << c.pad << " code " << c.code;
        EXPECT_EQ(Gamepad_MapAxis(c.pad, c.code), c.axis) << "pad " << c.pad << " axis " << c.code;
    }
}

// ---------------------------------------------------------------------------------------------
// Devices.

// The connection events delivered by the asynchronous pass, as "event_type:pad_index".
std::vector<std::string> s_padEvents;

// Gives a map entry as text, with numbers cut to whole ones, so pad index 4 becomes "4". A missing
// map or key gives an empty string, which shows up in the failed comparison.
std::string MapText(int32_t map, const char* key) {
    CDS_Map* m = DsMap_Get(map);
    if (m == nullptr) return "";
    RValue k = RValue_MakeString(key);
    const DsMapEntry* entry = m->Find(&k);
    // The key is only needed for the search and must be released on both paths, so this comes
    // before the test for a missing entry.
    RValue_Release(&k);
    if (entry == nullptr) return "";
    const char* text = RValue_GetStringText(&entry->value);
    return text != nullptr ? text : std::to_string(static_cast<int>(entry->value.real));
}

// Stands in as the runner of asynchronous events. It copies what it needs from g_AsyncLoadMap into
// text during the call, so the checks made later do not depend on that map.
void CaptureEvent(int32_t number) {
    if (number == kAsyncSystemEvent)
        s_padEvents.push_back(MapText(g_AsyncLoadMap, "event_type") + ":" + MapText(g_AsyncLoadMap, "pad_index"));
}

// Runs the pads against SDL's virtual joysticks. It saves the global header, command line and
// event runner and puts them back afterwards, because the tests change or replace them.
class GamepadDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Window_InitEvents());
        m_header = g_GameHeader;
        m_commandLine = g_CommandLine;
        // All features are on by default here; a test that wants a gate closed clears its bit
        // before StartPads.
        g_GameHeader.featureBits = kFeatureAll;
        s_padEvents.clear();
        Async_DiscardPending();
        // The call hands back the runner it replaces, which TearDown needs to restore it.
        m_runner = Async_SetEventRunner(CaptureEvent);
    }
    void TearDown() override {
        // Devices are detached and their handles closed before the pad layer is shut down.
        for (int device : m_attached) SDL_JoystickDetachVirtual(device);
        for (SDL_Joystick* j : m_open) SDL_JoystickClose(j);
        Gamepad_Quit();
        PadDevice_Stop();
        MainWindow_Close();  // a test's own window, when it made one
        // Whatever is still queued is dropped while the capturing runner is in place, so the
        // restored one does not see this test's pads.
        Async_DiscardPending();
        Async_SetEventRunner(m_runner);
        g_GameHeader = m_header;
        g_CommandLine = m_commandLine;
    }

    // Start-up's order: the controller layer with the built-ins, the pads with the window.
    static void StartPads() {
        Gamepad_LoadXInput();
        // A failed ASSERT leaves only this helper, not the test that called it; the test runs on
        // and fails at its own checks.
        ASSERT_TRUE(Gamepad_IsSupported());
        DInput_CreatePads();
        DInput_Init();
    }

    // A virtual device; the returned handle sets its inputs.
    SDL_Joystick* Attach(bool controller, int axes = 0, int buttons = 0, int hats = 0) {
        // A controller is given SDL's full set of controller axes and buttons, and the counts
        // passed in are ignored. A plain joystick has the unknown type and uses them, which
        // decides the kind of slot it takes.
        const int index = controller ? SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                                                 SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0)
                                     : SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats);
        EXPECT_GE(index, 0) << SDL_GetError();
        m_attached.push_back(index);
        // The test needs an open handle of its own to set the device's inputs. It stays in m_open
        // until Detach or TearDown closes it.
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        m_open.push_back(joystick);
        return joystick;
    }
    void Detach(SDL_Joystick* joystick) {
        // Device indices shift when a device goes away, but the instance id stays, so the current
        // index is looked up by id.
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        // Taken off the list first, or TearDown would close the same handle a second time.
        std::erase(m_open, joystick);
        SDL_JoystickClose(joystick);
    }

    // One step: the window's messages (device arrivals and departures), the input update, and the
    // asynchronous pass that delivers connection events.
    static void Step() {
        // The order lets a change be seen through in one step: the messages bring the arrival, the
        // update connects the pad, and the pass delivers the event. The tests expect each
        // announcement after a single Step.
        Win32_ProcessMessages();
        Gamepad_Update();
        HandleAsync();
    }
    // Hands over the events and leaves the list empty, so each check sees only what came since the
    // last one.
    static std::vector<std::string> TakeEvents() { return std::exchange(s_padEvents, {}); }

    std::vector<int> m_attached;
    std::vector<SDL_Joystick*> m_open;
    GameHeader m_header;
    RunnerCommandLine m_commandLine;
    AsyncEventRunner m_runner = nullptr;
};

// Without a controller layer the first pad query says so once, as a line of its own: a game's
// next line in the output file must not run into it.
TEST(GamepadWarning, AMissingControllerLayerIsSaidOnceOnALineOfItsOwn) {
    // Makes sure the layer is down whatever ran earlier, since the warning is for that state.
    PadDevice_Stop();
    ASSERT_FALSE(Gamepad_IsSupported());
    ConsoleCapture runner(RunnerConsole);
    Gamepad_WarnNoXInput();
    Gamepad_WarnNoXInput();
    EXPECT_EQ(runner.console.text, "!!!!! xinput1_3.dll not found. Gamepad support disabled\n");
}

TEST_F(GamepadDeviceTest, AControllerIsAnnouncedReadAndLostWithItsValues) {
    StartPads();
    // All twelve pads exist before any device is attached, so this counts slots and not connected
    // devices.
    ASSERT_EQ(Gamepad_Count(), 12);
    SDL_Joystick* j = Attach(true);
    Step();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"gamepad discovered:0"});
    CGamepad* pad = Gamepad_Get(0);
    ASSERT_TRUE(pad->Connected());
    EXPECT_STREQ(pad->Description(), "Xbox 360 Controller (XInput STANDARD GAMEPAD)");

    // A: pressed in exactly one step. Left stick up: negative on gp_axislv. Left trigger half.
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    // SDL reports up as negative, and the mapped axis for slot 0 carries the negated flag. The pad
    // itself therefore holds up as positive, and the flag turns it back for the game.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    // SDL's raw trigger axis runs from -32768 to 32767, so a value near 0 is a half-pulled
    // trigger. It is set just past the middle so that the result does not fall under the 0.5
    // threshold checked below.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 256);  // just past the middle: 128/256
    Step();
    const int32_t a = Gamepad_MapButton(0, kGpFace1);
    EXPECT_TRUE(pad->ButtonPressed(a));
    EXPECT_LT(pad->AxisValue(Gamepad_MapAxis(0, kGpAxisLV)), -0.99f);
    const int32_t lb = Gamepad_MapButton(0, kGpShoulderLB);
    EXPECT_NEAR(pad->ButtonValue(lb), 0.5f, 0.01f);
    EXPECT_TRUE(pad->ButtonDown(lb));
    // Nothing has changed since the last step, so the press has ended while the button stays down.
    Step();
    EXPECT_FALSE(pad->ButtonPressed(a));
    EXPECT_TRUE(pad->ButtonDown(a));

    Detach(j);
    Step();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"gamepad lost:0"});
    EXPECT_FALSE(pad->Connected());
    // The button was still held when the device went, so its value has to be cleared with the
    // connection, not kept from the last update.
    EXPECT_EQ(pad->ButtonValue(a), 0.0f);
    EXPECT_EQ(pad->AxisValue(1), 0.0f);
    EXPECT_EQ(pad->ButtonCount(), 0);
}

// A press is read while the game's window lacks the focus (another program's window has it).
TEST_F(GamepadDeviceTest, PadsAreReadWhileTheWindowHasNoFocus) {
    ASSERT_TRUE(Window_StartVideo());
    WindowFrame frame;
    ASSERT_TRUE(MainWindow_Open(64, 64, WindowStyle{}, frame));
    // Guards the point of the test: with the focus on the window, reading the button would prove
    // nothing.
    ASSERT_EQ(SDL_GetKeyboardFocus(), nullptr) << "a hidden window has no focus";
    StartPads();
    SDL_Joystick* j = Attach(true);
    Step();
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    Step();
    EXPECT_TRUE(Gamepad_Get(0)->ButtonDown(Gamepad_MapButton(0, kGpFace1)));
}

TEST_F(GamepadDeviceTest, WithoutTheHeadersGateNoControllerIsReported) {
    // Clears this one bit before the pads start. The controller is attached as well, so an empty
    // result comes from the gate and not from a lack of devices.
    g_GameHeader.featureBits = kFeatureAll & ~kFeatureXInput;
    Attach(true);
    StartPads();
    Step();
    for (int32_t slot = 0; slot < kXInputPads; ++slot) EXPECT_FALSE(Gamepad_Get(slot)->Connected()) << slot;
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(GamepadDeviceTest, PlainJoysticksTakeTheJoystickSlotsAndReadTheirHats) {
    StartPads();
    // Plain joysticks start at slot 4 even though the controller slots are free, and take their
    // slots in the order they arrive.
    SDL_Joystick* first = Attach(false, 2, 4, 1);
    SDL_Joystick* second = Attach(false, 2, 4, 1);
    Step();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"gamepad discovered:4", "gamepad discovered:5"}));
    SDL_JoystickSetVirtualHat(first, 0, SDL_HAT_RIGHT);
    Step();
    CGamepad* pad = Gamepad_Get(4);
    // Right is a quarter turn from up, so axis 32 is 1 and axis 33 close to 0. The values are
    // computed, hence the small tolerance.
    EXPECT_NEAR(pad->AxisValue(32), 1.0f, 1e-5);
    EXPECT_NEAR(pad->AxisValue(33), 0.0f, 1e-5);
    EXPECT_NEAR(pad->ButtonValue(Gamepad_MapButton(4, kGpPadR)), 1.0f, 1e-5);
    EXPECT_NEAR(pad->ButtonValue(Gamepad_MapButton(4, kGpPadU)), 0.0f, 1e-5);

    // The unplugged joystick's pad goes back on top of the free stack: the next one takes it.
    Detach(first);
    Step();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"gamepad lost:4"});
    // Slot 5 is still in use and higher slots are free, yet the returned slot 4 is taken again.
    // This device has no hat, which makes no difference to the slot.
    Attach(false, 2, 4, 0);
    Step();
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"gamepad discovered:4"});
    EXPECT_TRUE(Gamepad_Get(5)->Connected());
    (void)second;
}

// A joystick already there when the window is made is named at once, and connects (and is
// announced) at its first poll.
TEST_F(GamepadDeviceTest, AJoystickPresentAtStartConnectsAtItsFirstPoll) {
    Attach(false, 2, 4, 0);
    StartPads();
    CGamepad* pad = Gamepad_Get(4);
    EXPECT_FALSE(pad->Connected());
    EXPECT_STRNE(pad->Description(), "");
    Step();
    EXPECT_TRUE(pad->Connected());
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"gamepad discovered:4"});
}

// ---------------------------------------------------------------------------------------------
// The built-ins.

class GamepadBuiltinsTest : public GamepadDeviceTest {
protected:
    void SetUp() override {
        GamepadDeviceTest::SetUp();
        // Registering the built-ins also loads the controller layer, so StartPads is not used; the
        // two calls after it make the joystick pads.
        InitGamepadFunctions();
        DInput_CreatePads();
        DInput_Init();
    }
    void TearDown() override {
        GamepadDeviceTest::TearDown();
        // Empties the table of built-ins, so that the names registered here are gone for later
        // tests.
        Code_Function_Free();
    }
};

TEST_F(GamepadBuiltinsTest, RegistersTheEighteenNamesInOrder) {
    const char* const names[] = {
        "gamepad_is_supported",         "gamepad_get_device_count",      "gamepad_is_connected",
        "gamepad_get_description",      "gamepad_get_button_threshold",  "gamepad_set_button_threshold",
        "gamepad_get_axis_deadzone",    "gamepad_set_axis_deadzone",     "gamepad_button_count",
        "gamepad_button_check",         "gamepad_button_check_pressed",  "gamepad_button_check_released",
        "gamepad_button_value",         "gamepad_axis_count",            "gamepad_axis_value",
        "gamepad_set_vibration",        "gamepad_set_color",             "gamepad_set_colour",
    };
    int32_t previous = -1;
    for (const char* name : names) {
        int32_t index = -1;
        ASSERT_TRUE(Code_FindFunction(name, index)) << name;
        // Each index must be greater than the one before, which fixes the order but allows gaps.
        // Starting from -1 lets the first name have index 0.
        EXPECT_GT(index, previous) << name;
        previous = index;
    }
}

TEST_F(GamepadBuiltinsTest, SettersKeepValuesInRangeAndBadPadsAnswerNothing) {
    using V = OwnedValue;
    ScriptErrorCatcher errors;
    Builtin_Call("gamepad_set_axis_deadzone", {V(0.0), V(0.25)});
    // A value out of range is refused and reported, not clamped: the 0.25 set just before must
    // still be there.
    Builtin_Call("gamepad_set_axis_deadzone", {V(0.0), V(1.5)});
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Axis dead zone is outside the accepted range"));
    EXPECT_FLOAT_EQ(Builtin_Call("gamepad_get_axis_deadzone", {V(0.0)}).Real(), 0.25f);
    // The upper end belongs to the range, so 1.0 is stored without a report.
    Builtin_Call("gamepad_set_axis_deadzone", {V(0.0), V(1.0)});
    EXPECT_FLOAT_EQ(Builtin_Call("gamepad_get_axis_deadzone", {V(0.0)}).Real(), 1.0f);
    // Reports add up, so they are cleared before the next one is counted.
    ScriptErrorCatcher::Clear();
    Builtin_Call("gamepad_set_button_threshold", {V(0.0), V(-0.1)});
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Button threshold is outside the accepted range"));
    // The refused -0.1 leaves the default threshold of 0.5 in place.
    EXPECT_FLOAT_EQ(Builtin_Call("gamepad_get_button_threshold", {V(0.0)}).Real(), 0.5f);

    // A pad index outside the twelve gives an empty text or 0, both above the range and below it.
    EXPECT_EQ(Builtin_Call("gamepad_get_description", {V(99.0)}).Text(), "");
    EXPECT_EQ(Builtin_Call("gamepad_axis_value", {V(-1.0), V(static_cast<double>(kGpAxisLH))}).Real(), 0.0);
    EXPECT_EQ(Builtin_Call("gamepad_get_device_count", {}).Real(), 12.0);
    EXPECT_EQ(Builtin_Call("gamepad_is_connected", {V(0.0)}).Real(), 0.0);

    // Vibration is clamped to 0..1 where the setters above refuse: 2 becomes 1 and -1 becomes 0.
    // The values are kept even though no device is in slot 1.
    Builtin_Call("gamepad_set_vibration", {V(1.0), V(2.0), V(-1.0)});
    EXPECT_EQ(Gamepad_Get(1)->VibrationLeft(), 1.0f);
    EXPECT_EQ(Gamepad_Get(1)->VibrationRight(), 0.0f);
}

TEST_F(GamepadBuiltinsTest, ButtonCheckPressedIsTrueInOneStepPerPress) {
    using V = OwnedValue;
    SDL_Joystick* j = Attach(true);
    // Connects the pad with the button still up, so that the press below is a change between two
    // updates.
    Step();
    const auto pressed = [] {
        return Builtin_Call("gamepad_button_check_pressed", {V(0.0), V(static_cast<double>(kGpFace2))}).Real();
    };
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 1);
    std::vector<double> seen;
    // The button is held through all three steps, and only the first of them may answer true.
    for (int step = 0; step < 3; ++step) {
        Step();
        seen.push_back(pressed());
    }
    EXPECT_EQ(seen, (std::vector<double>{1, 0, 0}));
    // Counts belong to the connected device: slot 0 has the controller, while slot 4 has no
    // joystick and answers 0.
    EXPECT_EQ(Builtin_Call("gamepad_button_count", {V(0.0)}).Real(), 16.0);
    EXPECT_EQ(Builtin_Call("gamepad_axis_count", {V(4.0)}).Real(), 0.0);
}

// ---------------------------------------------------------------------------------------------
// The legacy joystick events.

class LegacyJoystickTest : public EventFixture {
protected:
    void SetUp() override {
        EventFixture::SetUp();
        ASSERT_TRUE(Window_InitEvents());
        // Brings up SDL's joystick part here, because the tests attach their virtual device
        // themselves; TearDown makes the matching quit call.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        // Whether a game polls joysticks at all is decided once and then kept, so the state is
        // reset before and after each test.
        Joystick_Reset();
    }
    void TearDown() override {
        // The guards are for a test that ended before it attached or opened its device.
        if (m_device >= 0) SDL_JoystickDetachVirtual(m_device);
        if (m_joystick != nullptr) SDL_JoystickClose(m_joystick);
        Joystick_Shutdown();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        Joystick_Reset();
        EventFixture::TearDown();
    }
    int m_device = -1;
    SDL_Joystick* m_joystick = nullptr;
};

TEST_F(LegacyJoystickTest, HeldFarLeftWithButtonThreeFiresLeftAndButtonThreeEveryStep) {
    LoadWorld(ProbeEntry("h", 0));
    Define(0, "obj");
    // Handlers are set for more subtypes than should fire, so a wrong direction or button would
    // show up in the recorded calls.
    for (int32_t subtype : {16, 17, 18, 19, 21, 22, 23, 24, 28}) SetHandler(0, kEventMouse, subtype, "h");
    Object_BuildEventLists();
    Instance_Create(0, 0, 0);
    m_device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 8, 0);
    ASSERT_GE(m_device, 0);
    m_joystick = SDL_JoystickOpen(m_device);
    SDL_JoystickSetVirtualAxis(m_joystick, 0, -32768);
    // SDL counts buttons from 0, so index 2 is button 3, and its event is subtype 23.
    SDL_JoystickSetVirtualButton(m_joystick, 2, 1);  // button 3
    // The inputs do not change between the two steps: these events repeat for as long as the stick
    // and button are held, unlike the pressed edge of the gamepad built-ins.
    for (int step = 0; step < 2; ++step) {
        s_probes.clear();
        Input_UpdateJoysticks();
        std::vector<int32_t> subtypes;
        for (const ProbeCall& p : s_probes) subtypes.push_back(p.number);
        EXPECT_EQ(subtypes, (std::vector<int32_t>{16, 23})) << "step " << step;
    }
}

TEST_F(LegacyJoystickTest, AGameWithoutJoystickEventsNeverPolls) {
    LoadWorld(ProbeEntry("h", 0));
    Define(0, "obj");
    // A mouse handler whose subtype is not a joystick one, so the game has events of this kind but
    // no reason to poll.
    SetHandler(0, kEventMouse, 0, "h");
    Object_BuildEventLists();
    Instance_Create(0, 0, 0);
    Input_UpdateJoysticks();
    // The decision is taken once: a handler added later is not polled for.
    SetHandler(0, kEventMouse, 16, "h");
    Object_BuildEventLists();
    m_device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 8, 0);
    m_joystick = SDL_JoystickOpen(m_device);
    SDL_JoystickSetVirtualAxis(m_joystick, 0, -32768);
    // The stick is held left and a handler for subtype 16 now exists, so polling would record a
    // call; the empty list shows that the first decision still holds.
    Input_UpdateJoysticks();
    EXPECT_TRUE(s_probes.empty());
}

}  // namespace
