// Touch gestures: what a step's presses, moves and releases of the mouse and the touch devices
// turn into, on an injected clock. Every handler probes its subtype; the event's map is read while
// the handler runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "EventFixture.h"
#include "Files/Function/Function_Families.h"
#include "Files/IO/Gesture.h"
#include "Files/IO/Input.h"
#include "Files/Object/InputEvents.h"
#include "Files/Runner/Timing.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/InstanceVariables.h"

namespace {

struct FakeClock {
    static inline int64_t now = 0;
    static int64_t Now() { return now; }
    static void Sleep(int64_t micros) { now += micros; }
    static void Pump() {}
};

constexpr int64_t kStepMicros = 20000;

double MapReal(int32_t map, const char* key, double missing = -999) {
    CDS_Map* m = DsMap_Get(map);
    if (m == nullptr) return missing;
    RValue k = RValue_MakeString(key);
    const DsMapEntry* entry = m->Find(&k);
    RValue_Release(&k);
    return entry != nullptr ? entry->value.real : missing;
}

// One delivered event: the subtype run, on which instance, and the map's values that matter.
struct Seen {
    int32_t subtype;
    int32_t self;
    int32_t map;
    double tapcount, isflick, relativeangle, absoluteangle, relativescale, absolutescale;
    double touch2, rawposX2;
};

class GestureTest : public EventFixture {
protected:
    void SetUp() override {
        EventFixture::SetUp();
        m_settings = g_GestureSettings;
        FakeClock::now = 1000000;
        Timer_SetClock({FakeClock::Now, FakeClock::Sleep, FakeClock::Pump});
        Timer_Init();
        s_seen.clear();
        s_onProbe = [](int32_t tag, CInstance* self) {
            const int32_t map = g_EventDataMap;
            s_seen.push_back({tag, self != nullptr ? self->i_id : -1, map, MapReal(map, "tapcount"),
                              MapReal(map, "isflick"), MapReal(map, "relativeangle"), MapReal(map, "absoluteangle"),
                              MapReal(map, "relativescale"), MapReal(map, "absolutescale"), MapReal(map, "touch2"),
                              MapReal(map, "rawposX2")});
        };
    }
    void TearDown() override {
        Gesture_Clear();
        IO_ForgetTouches();
        IO_Update();
        g_GestureSettings = m_settings;
        Timer_SetClock(Timer_SystemClock());
        Timer_Init();
        EventFixture::TearDown();
    }

    // Object 0 (32 x 32 mask) with a probing handler for each subtype of the gesture events.
    void LoadObject(const std::vector<int32_t>& subtypes) {
        std::string entries;
        for (int32_t s : subtypes) entries += ProbeEntry("h" + std::to_string(s), s);
        LoadWorld(entries);
        g_GameHeader.isVersion2 = true;  // gestures belong to games of the newer format
        DefineSprite(0, 32, 32);
        Define(0, "obj", -1, 0);
        for (int32_t s : subtypes) SetHandler(0, kEventGesture, s, ("h" + std::to_string(s)).c_str());
        Object_BuildEventLists();
    }

    // One step: the window's input, the merge, the recogniser; then the clock moves on.
    static void Step(const std::function<void()>& input = nullptr, int64_t micros = kStepMicros) {
        if (input) input();
        IO_Update();
        Input_UpdateGestures();
        FakeClock::now += micros;
    }
    static std::vector<int32_t> TakeSubtypes() {
        std::vector<int32_t> out;
        for (const Seen& s : s_seen) out.push_back(s.subtype);
        s_seen.clear();
        return out;
    }
    static void Press(int32_t x, int32_t y) {
        IO_OnMouseMove(x, y);
        IO_OnMouseDown(kMouseLeft, x, y);
    }
    static void Release(int32_t x, int32_t y) {
        IO_OnMouseMove(x, y);
        IO_OnMouseUp(kMouseLeft, x, y);
    }

    static inline std::vector<Seen> s_seen;
    GestureSettings m_settings;
};

constexpr int32_t kTap = 0, kDoubleTap = 1, kDragStart = 2, kDragging = 3, kDragEnd = 4, kFlick = 5;
constexpr int32_t kGlobal = 64;

TEST_F(GestureTest, AQuickClickTapsAndAHeldOneDrags) {
    LoadObject({kTap, kDragStart, kDragEnd, kFlick});
    Instance_Create(0, 0, 0);
    Step([] { Press(10, 10); });
    EXPECT_TRUE(TakeSubtypes().empty());
    Step([] { Release(10, 10); });
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].subtype, kTap);
    EXPECT_EQ(s_seen[0].tapcount, 1);
    s_seen.clear();
    for (int i = 0; i < 10; ++i) Step();  // the tap's double-tap wait runs out

    Step([] { Press(12, 12); });
    for (int i = 0; i < 9; ++i) Step();  // 0.18 s held still
    EXPECT_EQ(TakeSubtypes(), std::vector<int32_t>{kDragStart});
    Step([] { Release(12, 12); });
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].subtype, kDragEnd);
    EXPECT_EQ(s_seen[0].isflick, 0);
}

TEST_F(GestureTest, TwoQuickClicksCountTapsOrGiveOnlyADoubleTap) {
    LoadObject({kTap, kDoubleTap});
    Instance_Create(0, 0, 0);
    for (const bool counting : {true, false}) {
        g_GestureSettings.tapCount = counting;
        Step([] { Press(10, 10); });
        Step([] { Release(10, 10); });
        Step([] { Press(11, 10); });
        Step([] { Release(11, 10); });
        for (int i = 0; i < 12; ++i) Step();
        std::vector<double> taps;
        int doubleTaps = 0;
        for (const Seen& s : s_seen) {
            if (s.subtype == kTap) taps.push_back(s.tapcount);
            if (s.subtype == kDoubleTap) ++doubleTaps;
        }
        s_seen.clear();
        EXPECT_EQ(doubleTaps, 1) << "counting " << counting;
        const std::vector<double> expected = counting ? std::vector<double>{1, 2} : std::vector<double>{};
        EXPECT_EQ(taps, expected) << "counting " << counting;
    }
}

TEST_F(GestureTest, AThirdQuickTapCountsThreeWithoutASecondDoubleTap) {
    LoadObject({kTap, kDoubleTap});
    Instance_Create(0, 0, 0);
    for (int n = 0; n < 3; ++n) {
        Step([] { Press(10, 10); });
        Step([] { Release(10, 10); });
    }
    for (int i = 0; i < 12; ++i) Step();
    std::vector<int32_t> subtypes;
    std::vector<double> counts;
    for (const Seen& s : s_seen) {
        subtypes.push_back(s.subtype);
        if (s.subtype == kTap) counts.push_back(s.tapcount);
    }
    EXPECT_EQ(counts, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(std::count(subtypes.begin(), subtypes.end(), kDoubleTap), 1);
}

TEST_F(GestureTest, AFastReleaseOfADragIsAFlick) {
    LoadObject({kDragStart, kDragging, kDragEnd, kFlick});
    Instance_Create(0, 0, 0);
    Step([] { Press(5, 5); });
    for (int i = 0; i < 9; ++i) Step();
    Step([] { IO_OnMouseMove(25, 5); });  // 20 px in 0.02 s: about 10 inches a second
    Step([] { Release(25, 5); });
    const std::vector<int32_t> subtypes = TakeSubtypes();
    EXPECT_EQ(subtypes, (std::vector<int32_t>{kDragStart, kDragging, kDragEnd, kFlick}));

    // Steps a microsecond apart: a speed beyond any int is still a flick.
    Step([] { Press(5, 5); });
    for (int i = 0; i < 9; ++i) Step();
    Step([] { IO_OnMouseMove(3005, 5); }, 1);
    Step([] { Release(3005, 5); });
    EXPECT_EQ(TakeSubtypes(), (std::vector<int32_t>{kDragStart, kDragging, kDragEnd, kFlick}));
}

TEST_F(GestureTest, GlobalTapsReachEveryInstanceAndInstanceTapsOnlyThoseUnderTheTouch) {
    LoadObject({kTap, kGlobal + kTap});
    CInstance* under = Instance_Create(0, 0, 0);
    CInstance* away = Instance_Create(500, 500, 0);
    // An instance made by the tap's handler does not get that tap.
    s_onProbe = [previous = s_onProbe](int32_t tag, CInstance* self) {
        previous(tag, self);
        if (tag == kTap) Instance_Create(0, 0, 0);
    };
    Step([] { Press(10, 10); });
    Step([] { Release(10, 10); });
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const Seen& s : s_seen) got.emplace_back(s.subtype, s.self);
    EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{
                       {kTap, under->i_id}, {kGlobal + kTap, under->i_id}, {kGlobal + kTap, away->i_id}}));
    EXPECT_EQ(g_EventDataMap, -1);
    // The map lives until the next update.
    ASSERT_FALSE(s_seen.empty());
    EXPECT_NE(DsMap_Get(s_seen[0].map), nullptr);
    Step();
    EXPECT_EQ(DsMap_Get(s_seen[0].map), nullptr);
}

// A tap's handler that destroys event_data and makes a map of its own gets the freed slot: the
// next update destroys the tap's map only, never the script's.
TEST_F(GestureTest, AScriptsOwnMapInTheEventDataSlotOutlivesTheEvent) {
    LoadObject({kTap});
    Instance_Create(0, 0, 0);
    int32_t slot = -1, made = -1;
    s_onProbe = [&](int32_t tag, CInstance*) {
        if (tag != kTap) return;
        slot = g_EventDataMap;
        DsMap_Destroy(slot);
        made = DsMap_Create();
    };
    Step([] { Press(10, 10); });
    Step([] { Release(10, 10); });
    ASSERT_NE(slot, -1) << "the tap ran";
    ASSERT_EQ(made, slot) << "the freed slot is handed out again";
    Step();
    EXPECT_NE(DsMap_Get(made), nullptr) << "the script's map stays";
    DsMap_Destroy(made);
}

TEST_F(GestureTest, SettingsReadBackInScriptUnits) {
    LoadObject({});
    InitGestureFunctions();
    using V = OwnedValue;
    Builtin_Call("gesture_double_tap_time", {V(0.25)});
    EXPECT_DOUBLE_EQ(Builtin_Call("gesture_get_double_tap_time", {}).Real(), 0.25);
    EXPECT_EQ(g_GestureSettings.doubleTapTime, 250000);
    Builtin_Call("gesture_tap_count", {V(0.0)});
    EXPECT_EQ(Builtin_Call("gesture_get_tap_count", {}).Real(), 0.0);
    Builtin_Call("gesture_rotate_angle", {V(12.5)});
    EXPECT_FLOAT_EQ(static_cast<float>(Builtin_Call("gesture_get_rotate_angle", {}).Real()), 12.5f);
    // A time beyond the microsecond count truncates as any number does: to the smallest one.
    for (const double seconds : {1e300, std::nan("")}) {
        Builtin_Call("gesture_rotate_time", {V(seconds)});
        EXPECT_EQ(g_GestureSettings.rotateTime, INT64_MIN) << seconds;
    }
}

// ---------------------------------------------------------------------------------------------
// Two fingers, on touch devices.

constexpr int32_t kPinchStart = 6, kPinchIn = 7, kPinchEnd = 9;
constexpr int32_t kRotateStart = 10, kRotating = 11, kRotateEnd = 12;

class TwoFingerTest : public GestureTest {
protected:
    void SetUp() override {
        GestureTest::SetUp();
        std::vector<int32_t> globals;
        for (int32_t k = kPinchStart; k <= kRotateEnd; ++k) globals.push_back(kGlobal + k);
        LoadObject(globals);
        Instance_Create(0, 0, 0);
    }
    static void Down(int64_t finger, int32_t x, int32_t y) { IO_OnTouchDown(finger, x, y); }
    static void Move(int64_t finger, int32_t x, int32_t y) { IO_OnTouchMove(finger, x, y); }
    // The two-finger events seen since the last call, without the global base.
    static std::vector<int32_t> TakeKinds() {
        std::vector<int32_t> kinds;
        for (int32_t s : TakeSubtypes()) kinds.push_back(s - kGlobal);
        return kinds;
    }
    // Both fingers down and held still long enough for a rotation's history.
    static void HoldTwo(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        Step([&] {
            Down(1, ax, ay);
            Down(2, bx, by);
        });
        for (int i = 0; i < 9; ++i) Step();
    }
};

TEST_F(TwoFingerTest, StillFingersAndFingersMovingTogetherStartNothing) {
    HoldTwo(100, 100, 300, 100);
    EXPECT_TRUE(TakeKinds().empty());
    // Nor at the settings' extremes: a finger that never moved has no direction to pinch along.
    g_GestureSettings.pinchDistance = -1.0f;
    g_GestureSettings.pinchAngleTowards = 180.0f;
    g_GestureSettings.pinchAngleAway = 180.0f;
    Step();
    EXPECT_TRUE(TakeKinds().empty());
    g_GestureSettings = m_settings;
    for (int i = 1; i <= 4; ++i)
        Step([i] {
            Move(1, 100 + 10 * i, 100);
            Move(2, 300 + 10 * i, 100);
        });
    EXPECT_TRUE(TakeKinds().empty());
}

TEST_F(TwoFingerTest, OneFingerMovingTowardsTheOtherPinchesInUntilLifted) {
    HoldTwo(100, 100, 300, 100);
    for (int i = 1; i <= 3; ++i) Step([i] { Move(1, 100 + 8 * i, 100); });  // 24 px: a quarter inch
    EXPECT_EQ(TakeKinds(), (std::vector<int32_t>{kPinchStart}));
    Step([] { Move(1, 140, 100); });
    Step([] { Move(1, 150, 100); });
    EXPECT_EQ(TakeKinds(), (std::vector<int32_t>{kPinchIn, kPinchIn}));
    Step([] { IO_OnTouchUp(2, 300, 100); });
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].subtype, kGlobal + kPinchEnd);
    EXPECT_EQ(s_seen[0].relativescale, 1);
    EXPECT_EQ(s_seen[0].absolutescale, 1);
}

// A rotate time truncated to the smallest number (a script's 1e300 or NaN) puts the cutoff past
// every sample: no history reaches back over it, so however far the pair turns, no rotate.
TEST_F(TwoFingerTest, ARotateTimeAtTheEndOfTheRangeStartsNoRotate) {
    g_GestureSettings.rotateTime = INT64_MIN;
    HoldTwo(200, 200, 200, 300);
    Step([] { Move(2, 250, 287); });
    Step([] { Move(2, 287, 250); });
    Step();
    EXPECT_TRUE(TakeKinds().empty());
}

// The position of finger 2 turned about finger 1 at (200, 200), at radius 100 px, by degrees
// clockwise from straight down (the angle's zero direction).
void TurnTo(double degrees) {
    const double r = degrees * M_PI / 180.0;
    IO_OnTouchMove(2, 200 + static_cast<int32_t>(std::lround(100 * std::sin(r))),
                   200 + static_cast<int32_t>(std::lround(100 * std::cos(r))));
}

TEST_F(TwoFingerTest, ATurnStartsARotateOnlyOnceTheFingersHaveAHistory) {
    // Fresh fingers: however far they turn, no rotate.
    Step([] {
        Down(1, 200, 200);
        Down(2, 200, 300);
    });
    for (int i = 1; i <= 3; ++i) Step([i] { TurnTo(4.0 * i); });
    EXPECT_TRUE(TakeKinds().empty());
    Step([] {
        IO_OnTouchUp(1, 200, 200);
        IO_OnTouchUp(2, 200, 300);
    });
    for (int i = 0; i < 3; ++i) Step();
    TakeKinds();

    // Held still, then turned across the zero direction: small steps, never a jump of 360.
    HoldTwo(200, 200, 200 - 31, 200 + 95);  // about -18 degrees
    for (int i = 1; i <= 6; ++i) Step([i] { TurnTo(-18.0 + 4.0 * i); });
    std::vector<int32_t> kinds;
    double total = 0;
    for (const Seen& s : s_seen) {
        kinds.push_back(s.subtype - kGlobal);
        if (s.subtype == kGlobal + kRotating) {
            EXPECT_LT(std::fabs(s.relativeangle), 10.0);
            total = s.absoluteangle;
        }
    }
    s_seen.clear();
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds[0], kRotateStart);
    EXPECT_GT(std::count(kinds.begin(), kinds.end(), kRotating), 0);
    Step([] { IO_OnTouchUp(1, 200, 200); });
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].subtype, kGlobal + kRotateEnd);
    EXPECT_EQ(s_seen[0].relativeangle, 0);
    EXPECT_DOUBLE_EQ(s_seen[0].absoluteangle, total);
}

// A finger lifted in the step after its pair was detected, before the gesture's first processing:
// the gesture still starts, then ends on the next step.
TEST_F(TwoFingerTest, AFingerLiftedBeforeTheFirstProcessingStillGivesStartThenEnd) {
    struct Case {
        const char* name;
        std::function<void(int)> move;  // the detecting steps, 1 and 2
        int32_t start, end;
        double lastX2;  // finger 2's last position while down
    };
    const Case cases[] = {
        {"pinch", [](int i) { Move(1, 100 + 8 * i, 100); }, kPinchStart, kPinchEnd, 300},
        {"rotate", [](int i) { TurnTo(-18.0 + 4.0 * i); }, kRotateStart, kRotateEnd, 200 - 17},
    };
    for (const Case& c : cases) {
        if (c.start == kPinchStart)
            HoldTwo(100, 100, 300, 100);
        else
            HoldTwo(200, 200, 200 - 31, 200 + 95);  // about -18 degrees about finger 1
        TakeKinds();
        for (int i = 1; i <= 2; ++i) Step([&c, i] { c.move(i); });
        EXPECT_TRUE(TakeKinds().empty()) << c.name << ": detected, not yet processed";
        Step([] { IO_OnTouchUp(2, 0, 0); });
        EXPECT_EQ(TakeKinds(), std::vector<int32_t>{c.start}) << c.name;
        Step();
        // The end names the lifted touch and where it was last, though its track is gone.
        ASSERT_EQ(s_seen.size(), 1u) << c.name;
        EXPECT_EQ(s_seen[0].touch2, 2) << c.name;
        EXPECT_EQ(s_seen[0].rawposX2, c.lastX2) << c.name;
        EXPECT_EQ(TakeKinds(), std::vector<int32_t>{c.end}) << c.name;
        Step([] { IO_OnTouchUp(1, 0, 0); });
        for (int i = 0; i < 2; ++i) Step();
        TakeKinds();
    }
}

}  // namespace
