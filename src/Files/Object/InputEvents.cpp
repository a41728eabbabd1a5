/*
 * Turns the polled state of keys, buttons, wheel and mouse position into events on the instances
 * whose objects are listed for them. HandleKeyboard and HandleMouse ask the IO layer what changed
 * and pass each event to a walk over the listed instances, either all of them or those under the
 * mouse. Each walk takes a value from the shared EventPassCounter and compares it with the
 * instances' stamps, which keeps newly made instances out. The mouse position is read once per
 * mouse pass into s_mouse, and the later position tests of that pass depend on it. Gestures and
 * joysticks run the other way round: their recognisers call back through two small function
 * tables.
 */
#include "Files/Object/InputEvents.h"

#include <algorithm>
#include <vector>

#include "Files/IO/Gamepad.h"
#include "Files/IO/Gesture.h"
#include "Files/IO/Input.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Graphics/WindowState.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/InstanceVariables.h"

namespace {

// Key codes below this are never scanned.
constexpr int32_t kFirstScannedKey = 8;
// Bits of CInstance::i_mouseover: the state seen at the last check, and above it what changed.
constexpr int32_t kMouseOver = 1;
// Masks the state half of i_mouseover, so the change bits of the last check do not leak into the
// next comparison.
constexpr int32_t kMouseStateBits = 3;
constexpr int32_t kMouseChangeShift = 2;
// Over now and changed since the last check: 1 | (1 << 2) = 5.
constexpr int32_t kJustEntered = kMouseOver | (kMouseOver << kMouseChangeShift);
constexpr int32_t kJustLeft = kMouseNotOver | (kMouseNotOver << kMouseChangeShift);

// Written by HandleMouse alone, so the button and enter or leave tests of one pass agree on a
// position even if the mouse moves while events run.
InputPassMouse s_mouse;

// Camera-mode games run the held-button events after the presses.
bool CameraMode() { return g_GameHeader.isVersion2; }

// Calls visit for each live instance, with a stamp below stampBound, of every object listed for
// (type, subtype), object by object in list order and each object's own instances in creation
// order, those live and stamped below stampBound.
template <typename Visit>
void ForEachListed(int32_t type, int32_t subtype, uint64_t stampBound, Visit visit) {
    Object_ForEachListedInstance(
        type, subtype,
        [stampBound](const CInstance* instance) { return instance->IsLive() && instance->i_createcounter < stampBound; },
        visit);
}

// One walk: it reads a fresh pass value, so instances made by its own events are left out.
template <typename Visit>
void Walk(int32_t type, int32_t subtype, Visit visit) {
    // With the counter at 40, pass is 40 and the bound 41: stamps up to 40 take part, and an
    // instance stamped 41 during the walk does not.
    const uint64_t pass = EventPassCounter++;
    ForEachListed(type, subtype, pass + 1, visit);
}

void PerformOnListed(int32_t type, int32_t subtype) {
    Walk(type, subtype, [&](CInstance* instance) { Event_Perform(instance, instance, type, subtype); });
}

void PerformHeldButtons() {
    bool any = false;
    for (int32_t button = kMouseLeft; button <= kMouseButtons; ++button) {
        // A press counts as held too, so a button pressed and let go within one step still gets
        // its held event.
        if (!IO_ButtonDown(button, 0) && !IO_ButtonPressed(button, 0)) continue;
        any = true;
        // Button 2 performs kMouseEventButton + 1: each base constant is the subtype of button 1,
        // and the button events follow it in order.
        Input_PerformMouseLocal(kMouseEventButton + button - 1);
        Input_PerformMouseGlobal(kMouseEventGlobalButton + button - 1);
    }
    // Performed at most once per pass, and on instances under the mouse; it has no global
    // counterpart.
    if (!any) Input_PerformMouseLocal(kMouseEventNoButton);
}

void PerformPressedButtons() {
    for (int32_t button = kMouseLeft; button <= kMouseButtons; ++button) {
        if (!IO_ButtonPressed(button, 0)) continue;
        Input_PerformMouseLocal(kMouseEventPressed + button - 1);
        // Runs once for each pressed button, so two buttons pressed in the same step perform it
        // twice.
        Input_PerformMouseGlobal(kMouseEventAnyPressed);
        Input_PerformMouseGlobal(kMouseEventGlobalPressed + button - 1);
    }
}

void PerformReleasedButtons() {
    for (int32_t button = kMouseLeft; button <= kMouseButtons; ++button) {
        if (!IO_ButtonReleased(button, 0)) continue;
        Input_PerformMouseLocal(kMouseEventReleased + button - 1);
        Input_PerformMouseGlobal(kMouseEventAnyReleased);
        Input_PerformMouseGlobal(kMouseEventGlobalReleased + button - 1);
    }
}

bool MouseOver(CInstance* instance) {
    return instance->CollisionPoint(static_cast<float>(s_mouse.x), static_cast<float>(s_mouse.y), true);
}

// The state now (over or not) and, above it, the bits that differ from the last check.
void RecordMouseState(CInstance* instance) {
    const int32_t state = MouseOver(instance) ? kMouseOver : kMouseNotOver;
    // From a stored state of 0 to over, changed is 1 and the result 1 + (1 << 2) = 5, an enter. At
    // the next check, still over, changed is 0 and the result 1, so the enter is not repeated.
    const int32_t changed = state ^ (instance->i_mouseover & kMouseStateBits);
    instance->i_mouseover = state + (changed << kMouseChangeShift);
}

void PerformWhereMouseState(int32_t subtype, int32_t bits) {
    Walk(kEventMouse, subtype, [&](CInstance* instance) {
        // Asks for the wanted bits and ignores the rest, because a switch between the two states
        // also marks the bit of the state that was left. The recorded state decides, not a new
        // position test.
        if ((instance->i_mouseover & bits) == bits) Event_Perform(instance, instance, kEventMouse, subtype);
    });
}

// The gesture recogniser's side in the world (GestureWorld, IO/Gesture.h).
void CollectGestureInstances(int32_t subtype, int32_t roomX, int32_t roomY, bool append, std::vector<int32_t>& ids) {
    const uint64_t pass = EventPassCounter++;
    ForEachListed(kEventGesture, subtype, pass + 1, [&](CInstance* instance) {
        if (!instance->CollisionPoint(static_cast<float>(roomX), static_cast<float>(roomY), true)) return;
        // Duplicates are looked for only when adding to a list from an earlier call, where one
        // instance may have been found under another subtype.
        if (append && std::find(ids.begin(), ids.end(), instance->i_id) != ids.end()) return;
        ids.push_back(instance->i_id);
    });
}

void PerformGestureEvent(int32_t kind, int32_t map, const std::vector<int32_t>& ids) {
    // One pass value serves both halves, so instances made by the events on ids are left out of
    // the global walk as well.
    const uint64_t pass = EventPassCounter++;
    g_EventDataMap = map;
    for (int32_t id : ids) {
        // Earlier events in this loop can remove an instance or change its object, so each id is
        // looked up again and its present object asked for the handler.
        CInstance* instance = Instance_FindById(id);
        if (instance == nullptr || !instance->IsLive() || instance->i_createcounter > pass) continue;
        const CObjectType* object = Object_Get(instance->i_objindex);
        if (object != nullptr && object->HasEvent(kEventGesture, kind)) Event_Perform(instance, instance, kEventGesture, kind);
    }
    ForEachListed(kEventGesture, kGestureGlobalBase + kind, pass + 1, [&](CInstance* instance) {
        Event_Perform(instance, instance, kEventGesture, kGestureGlobalBase + kind);
    });
    // The map is current only while these events run; -1 stands for none afterwards.
    g_EventDataMap = -1;
}

constexpr GestureWorld kGestureWorld = {CollectGestureInstances, PerformGestureEvent};

// The joystick pass's side in the world (JoystickWorld, IO/Gamepad.h).
bool MouseSubtypeListed(int32_t subtype) { return ObjectEventLists[kEventMouse][subtype].count > 0; }

constexpr JoystickWorld kJoystickWorld = {MouseSubtypeListed, Input_PerformMouseGlobal};

}  // namespace

void Input_UpdateGestures() { Gesture_Update(kGestureWorld); }
void Input_UpdateJoysticks() { Joystick_Update(kJoystickWorld); }

void Input_PerformKeyboard(int32_t key) { PerformOnListed(kEventKeyboard, key); }
void Input_PerformKeyPress(int32_t key) { PerformOnListed(kEventKeyPress, key); }
void Input_PerformKeyRelease(int32_t key) { PerformOnListed(kEventKeyRelease, key); }
void Input_PerformMouseGlobal(int32_t subtype) { PerformOnListed(kEventMouse, subtype); }

void Input_PerformMouseLocal(int32_t subtype) {
    Walk(kEventMouse, subtype, [&](CInstance* instance) {
        if (MouseOver(instance)) Event_Perform(instance, instance, kEventMouse, subtype);
    });
}

// Goes through the keys in ascending code and finishes held, press and release for one key before
// the next. A key tapped within one step can therefore get all three.
void HandleKeyboard() {
    bool anyHeld = false;
    bool anyPressed = false;
    bool anyReleased = false;
    for (int32_t key = kFirstScannedKey; key < kKeyCount; ++key) {
        // Read before any event of this key runs, so the keyboard event cannot change whether the
        // press event follows.
        const bool pressed = IO_KeyPressed(key);
        if (pressed || IO_KeyDown(key)) {
            anyHeld = true;
            Input_PerformKeyboard(key);
        }
        if (pressed) {
            anyPressed = true;
            Input_PerformKeyPress(key);
        }
        if (IO_KeyReleased(key)) {
            anyReleased = true;
            Input_PerformKeyRelease(key);
        }
    }
    // Each of the three kinds performs exactly one of its two summary events. With a key held
    // since an earlier step and nothing else, that is any key for held, and no key for press and
    // release.
    Input_PerformKeyboard(anyHeld ? kKeyEventAny : kKeyEventNone);
    Input_PerformKeyPress(anyPressed ? kKeyEventAny : kKeyEventNone);
    Input_PerformKeyRelease(anyReleased ? kKeyEventAny : kKeyEventNone);
}

void HandleMouse() {
    // Only the gestures stop while the window is minimised; the rest of the pass still runs.
    if (!g_MainWindow.minimised) Input_UpdateGestures();
    // The old position must be saved before the new one is read over it.
    s_mouse.previousX = s_mouse.x;
    s_mouse.previousY = s_mouse.y;
    s_mouse.x = Window_GetMouseX(0);
    s_mouse.y = Window_GetMouseY(0);
    // Read once, so the held events run exactly once, either before or after the presses.
    const bool cameraMode = CameraMode();
    if (!cameraMode) PerformHeldButtons();
    PerformPressedButtons();
    if (cameraMode) PerformHeldButtons();
    PerformReleasedButtons();
    // Comes after the button events, so instances they moved are tested where they now stand.
    Input_UpdateMouseEnterLeave();
    if (IO_WheelUp(0)) Input_PerformMouseGlobal(kMouseEventWheelUp);
    if (IO_WheelDown(0)) Input_PerformMouseGlobal(kMouseEventWheelDown);
}

void Input_UpdateMouseEnterLeave() {
    // The test pass stamps what it tested, so an object with both events tests its instances once.
    const uint64_t pass = EventPassCounter++;
    const auto test = [&](CInstance* instance) {
        // The stamp equals the bound of both walks, which take stamps below it: with pass 70, an
        // instance tested for enter is stamped 70 and skipped for leave. A second test would
        // compare the new state with itself and wipe the change bits, turning 5 into 1 and losing
        // the enter.
        instance->i_createcounter = pass;
        RecordMouseState(instance);
    };
    ForEachListed(kEventMouse, kMouseEventEnter, pass, test);
    ForEachListed(kEventMouse, kMouseEventLeave, pass, test);
    // Events start only after all states are recorded, so a handler that moves an instance cannot
    // alter who enters or leaves. These walks take later pass values and so include the instances
    // just stamped.
    PerformWhereMouseState(kMouseEventEnter, kJustEntered);
    PerformWhereMouseState(kMouseEventLeave, kJustLeft);
}

// A reference to the live record, not a snapshot: the next HandleMouse changes what it shows.
const InputPassMouse& Input_PassMouse() { return s_mouse; }
