// The keyboard and mouse passes: which events a step's input performs, in which order, and on which
// instances.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "EventFixture.h"
#include "Files/IO/Input.h"
#include "Files/Object/InputEvents.h"

namespace {

using EventId = std::pair<int32_t, int32_t>;  // (type, subtype)

class InputEventsTest : public EventFixture {
protected:
    // One object (0) with a probing handler for every listed event, and the lists built.
    void LoadObject(const std::vector<EventId>& events, int32_t sprite = -1) {
        LoadWorld(ProbeEntry("h", 0));
        if (sprite >= 0) DefineSprite(sprite, 32, 32);
        Define(0, "obj", -1, sprite);
        for (const EventId& e : events) SetHandler(0, e.first, e.second, "h");
        Object_BuildEventLists();
    }
    // "id:type/subtype" for every probe, in order.
    static std::vector<std::string> Performed() {
        std::vector<std::string> out;
        for (const ProbeCall& p : s_probes)
            out.push_back(std::to_string(p.self) + ":" + std::to_string(p.type) + "/" + std::to_string(p.number));
        return out;
    }
    static std::string At(const CInstance* instance, int32_t type, int32_t subtype) {
        return std::to_string(instance->i_id) + ":" + std::to_string(type) + "/" + std::to_string(subtype);
    }
    // One step of input: the window messages, then the merge the frame step does.
    static void Step(const std::function<void()>& messages = nullptr) {
        if (messages) messages();
        IO_Update();
    }
};

// --- Keyboard -------------------------------------------------------------------------------------

TEST_F(InputEventsTest, KeyboardPassPerformsKeysThenAnyOrNoKey) {
    constexpr int32_t A = 'A', B = 'B';
    LoadObject({{kEventKeyboard, A}, {kEventKeyboard, B}, {kEventKeyboard, 0}, {kEventKeyboard, 1},
                {kEventKeyPress, A}, {kEventKeyPress, B}, {kEventKeyPress, 0}, {kEventKeyPress, 1},
                {kEventKeyRelease, A}, {kEventKeyRelease, B}, {kEventKeyRelease, 0}, {kEventKeyRelease, 1}});
    CInstance* i = Instance_Create(0, 0, 0);
    struct Case {
        const char* what;
        std::function<void()> messages;  // this step's window input (A was pressed the step before)
        std::vector<std::string> performed;
    };
    const Case cases[] = {
        {"A held and B pressed",
         [] { IO_OnKeyDown(B, false); },
         {At(i, 5, A), At(i, 5, B), At(i, 9, B), At(i, 5, 1), At(i, 9, 1), At(i, 10, 0)}},
        {"auto-repeat of a held key is no new press",
         [] { IO_OnKeyDown(A, true); },
         {At(i, 5, A), At(i, 5, 1), At(i, 9, 0), At(i, 10, 0)}},
        {"A released",
         [] { IO_OnKeyUp(A); },
         {At(i, 10, A), At(i, 5, 0), At(i, 9, 0), At(i, 10, 1)}},
        // A key above the listed range fires nothing of its own but counts as any key.
        {"unlisted key 200 pressed",
         [] { IO_OnKeyUp(A); IO_OnKeyDown(200, false); },
         {At(i, 10, A), At(i, 5, 1), At(i, 9, 1), At(i, 10, 1)}},
        {"no key",
         [] { IO_Clear(); },
         {At(i, 5, 0), At(i, 9, 0), At(i, 10, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IO_Clear();
        Step([] { IO_OnKeyDown(A, false); });
        Step(c.messages);
        s_probes.clear();
        HandleKeyboard();
        EXPECT_EQ(Performed(), c.performed);
    }
}

TEST_F(InputEventsTest, InstanceMadeByAKeyEventIsLeftToLaterWalks) {
    constexpr int32_t A = 'A', B = 'B';
    LoadObject({{kEventKeyboard, A}, {kEventKeyboard, B}});
    CInstance* first = Instance_Create(0, 0, 0);
    CInstance* made = nullptr;
    s_onProbe = [&](int32_t, CInstance*) {
        if (made == nullptr) made = Instance_Create(0, 0, 0);
    };
    Step([] {
        IO_OnKeyDown(A, false);
        IO_OnKeyDown(B, false);
    });
    HandleKeyboard();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Performed(), (std::vector<std::string>{At(first, 5, A), At(first, 5, B), At(made, 5, B)}));
}

// --- Mouse ----------------------------------------------------------------------------------------

TEST_F(InputEventsTest, LeftClickOrderWithAndWithoutCameraMode) {
    constexpr int32_t kSprite = 0;
    LoadObject({{kEventMouse, 0}, {kEventMouse, 1}, {kEventMouse, 3}, {kEventMouse, 4}, {kEventMouse, 7},
                {kEventMouse, 12}, {kEventMouse, 13}, {kEventMouse, 50}, {kEventMouse, 53}, {kEventMouse, 60}},
               kSprite);
    CInstance* over = Instance_Create(0, 0, 0);      // 32 x 32 at the origin: under the mouse
    CInstance* away = Instance_Create(100, 100, 0);  // not under it
    const std::vector<std::string> held = {At(over, 6, 0), At(over, 6, 50), At(away, 6, 50)};
    const std::vector<std::string> pressed = {At(over, 6, 4), At(over, 6, 12), At(away, 6, 12), At(over, 6, 53),
                                              At(away, 6, 53)};
    struct Case {
        const char* what;
        bool cameraMode;
        std::vector<std::string> performed;
    };
    std::vector<std::string> classic = held, camera = pressed;
    classic.insert(classic.end(), pressed.begin(), pressed.end());
    camera.insert(camera.end(), held.begin(), held.end());
    const Case cases[] = {{"held before pressed", false, classic}, {"camera mode: pressed first", true, camera}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_GameHeader.isVersion2 = c.cameraMode;
        IO_Clear();
        Step([] {
            IO_OnMouseMove(10, 10);
            IO_OnMouseDown(kMouseLeft, 10, 10);
        });
        s_probes.clear();
        HandleMouse();
        EXPECT_EQ(Performed(), c.performed);
    }

    // Released next step, the wheel turned: the release walks, then the wheel; nothing is held,
    // so the no-button event goes to the instance under the mouse.
    g_GameHeader.isVersion2 = false;
    Step([] {
        IO_OnMouseUp(kMouseLeft, 10, 10);
        IO_OnWheelUp();
    });
    s_probes.clear();
    HandleMouse();
    EXPECT_EQ(Performed(), (std::vector<std::string>{At(over, 6, 3), At(over, 6, 7), At(over, 6, 13),
                                                     At(away, 6, 13), At(over, 6, 60), At(away, 6, 60)}));
}

TEST_F(InputEventsTest, EnterAndLeaveFollowTheMouseFromTheFirstCheck) {
    constexpr int32_t kSprite = 0;
    LoadObject({{kEventMouse, kMouseEventEnter}, {kEventMouse, kMouseEventLeave}}, kSprite);
    CInstance* left = Instance_Create(0, 0, 0);
    CInstance* right = Instance_Create(100, 0, 0);
    const auto moveTo = [&](int32_t x) {
        Step([x] { IO_OnMouseMove(x, 10); });
        s_probes.clear();
        HandleMouse();
        return Performed();
    };
    // A new instance starts as "not under the mouse": its first check reports only an enter.
    EXPECT_EQ(moveTo(10), (std::vector<std::string>{At(left, 6, 10)}));
    EXPECT_TRUE(moveTo(12).empty());
    EXPECT_EQ(moveTo(110), (std::vector<std::string>{At(right, 6, 10), At(left, 6, 11)}));
    // Destroyed while the mouse is over it: no leave.
    right->Mark();
    EXPECT_EQ(moveTo(10), (std::vector<std::string>{At(left, 6, 10)}));
}

}  // namespace
