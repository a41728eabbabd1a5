#include "SDL/InputIntake.h"
#include "SDL/InputIntakeEvent.h"

#include <SDL.h>

#include "SDL/KeyCodes.h"
#include "SDL/PadDevices.h"

namespace {

constexpr uint32_t kNoEventType = static_cast<uint32_t>(-1);

InputEvents s_events = {};
int32_t s_mouseCaptureCount = 0;

void KeyDown(int32_t code, bool repeat) {
    if (s_events.keyDown != nullptr) s_events.keyDown(code, repeat);
}
void KeyUp(int32_t code) {
    if (s_events.keyUp != nullptr) s_events.keyUp(code);
}
void Character(uint16_t unit) {
    if (s_events.character != nullptr) s_events.character(unit);
}

// Sided modifiers report the plain code first, then the sided one, as the key messages of the
// platform the games were written for do.
void OnKey(const SDL_KeyboardEvent& e) {
    const KeyCode key = Key_FromScancode(e.keysym.scancode);
    if (key.code == 0) return;
    if (e.type == SDL_KEYDOWN) {
        const bool repeat = e.repeat != 0;
        KeyDown(key.code, repeat);
        if (key.sided != 0) KeyDown(key.sided, repeat);
        // Text events carry printable text only; the control units come with the key, and repeat
        // with it as typing does.
        if (const uint16_t unit = Key_ControlUnit(key.code); unit != 0) Character(unit);
        const bool altEnter = key.code == kVkReturn && (e.keysym.mod & KMOD_ALT) != 0 && !repeat;
        if (altEnter && s_events.altEnter != nullptr) s_events.altEnter();
        // A held Alt+F4 closes once: its repeats would reach whatever runs after the close.
        const bool altF4 = key.code == kVkF4 && (e.keysym.mod & KMOD_ALT) != 0 && !repeat;
        if (altF4 && s_events.altF4 != nullptr) s_events.altF4();
    } else {
        KeyUp(key.code);
        if (key.sided != 0) KeyUp(key.sided);
    }
}

// Text arrives as UTF-8; the input layer takes UTF-16 units, a surrogate pair for a code point
// beyond the 16-bit range.
void OnText(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const int lead = *p;
        int extra = 0;
        uint32_t cp = lead;
        if (lead >= 0xF0) {
            extra = 3;
            cp = lead & 0x07u;
        } else if (lead >= 0xE0) {
            extra = 2;
            cp = lead & 0x0Fu;
        } else if (lead >= 0xC0) {
            extra = 1;
            cp = lead & 0x1Fu;
        } else if (lead >= 0x80) {
            ++p;  // a stray continuation byte types nothing
            continue;
        }
        ++p;
        for (; extra > 0 && (*p & 0xC0u) == 0x80u; --extra, ++p) cp = (cp << 6) | (*p & 0x3Fu);
        if (extra > 0) continue;  // a form cut short
        if (cp >= 0x10000u && cp <= 0x10FFFFu) {
            cp -= 0x10000u;
            Character(static_cast<uint16_t>(0xD800u + (cp >> 10)));
            Character(static_cast<uint16_t>(0xDC00u + (cp & 0x3FFu)));
        } else if (cp < 0x10000u) {
            Character(static_cast<uint16_t>(cp));
        }
    }
}

// SDL numbers the middle button 2 and the right 3; the runner the other way round.
int32_t MouseButton(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return kIntakeMouseLeft;
        case SDL_BUTTON_RIGHT: return kIntakeMouseRight;
        case SDL_BUTTON_MIDDLE: return kIntakeMouseMiddle;
        default: return 0;
    }
}

// While a button is held the window keeps the mouse, so a release outside it is still seen.
void OnMouseButton(const SDL_MouseButtonEvent& e) {
    const int32_t button = MouseButton(e.button);
    if (button == 0) return;
    if (e.type == SDL_MOUSEBUTTONDOWN) {
        if (++s_mouseCaptureCount == 1) SDL_CaptureMouse(SDL_TRUE);
        if (s_events.mouseDown != nullptr) s_events.mouseDown(button, e.x, e.y);
    } else {
        if (--s_mouseCaptureCount <= 0) {
            s_mouseCaptureCount = 0;
            SDL_CaptureMouse(SDL_FALSE);
        }
        if (s_events.mouseUp != nullptr) s_events.mouseUp(button, e.x, e.y);
    }
}

void OnWheel(const SDL_MouseWheelEvent& e) {
    const int32_t delta = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
    if (delta < 0 && s_events.wheelDown != nullptr) s_events.wheelDown();
    if (delta > 0 && s_events.wheelUp != nullptr) s_events.wheelUp();
}

// A synthesised key goes in with the code it was given, and a press types what the key types.
void OnSynthesisedKey(const SDL_UserEvent& e) {
    const int32_t code = e.code;
    if (e.data1 == nullptr) {
        KeyUp(code);
        return;
    }
    KeyDown(code, false);
    const bool shiftHeld = s_events.keyHeld != nullptr && s_events.keyHeld(kVkShift);
    const bool shifted = (SDL_GetModState() & (KMOD_SHIFT | KMOD_CAPS)) != 0 || shiftHeld;
    if (const uint16_t unit = Key_TypedUnit(code, shifted); unit != 0) Character(unit);
}

// Fingers come in coordinates 0..1 of the window they touch.
void OnFinger(const SDL_TouchFingerEvent& e) {
    int width = 0, height = 0;
    SDL_Window* window = SDL_GetWindowFromID(e.windowID);
    if (window == nullptr) window = SDL_GetKeyboardFocus();
    if (window != nullptr) SDL_GetWindowSize(window, &width, &height);
    const auto x = static_cast<int32_t>(e.x * static_cast<float>(width));
    const auto y = static_cast<int32_t>(e.y * static_cast<float>(height));
    const auto finger = static_cast<int64_t>(e.fingerId);
    switch (e.type) {
        case SDL_FINGERDOWN:
            if (s_events.touchDown != nullptr) s_events.touchDown(finger, x, y);
            break;
        case SDL_FINGERMOTION:
            if (s_events.touchMove != nullptr) s_events.touchMove(finger, x, y);
            break;
        default:
            if (s_events.touchUp != nullptr) s_events.touchUp(finger, x, y);
            break;
    }
}

}  // namespace

void InputIntake_SetEvents(const InputEvents& events) { s_events = events; }

int32_t InputIntake_MouseCaptureCount() { return s_mouseCaptureCount; }
void InputIntake_ForgetCapture() { s_mouseCaptureCount = 0; }

uint32_t InputIntake_SynthesisedKeyEvent() {
    static const uint32_t type = SDL_RegisterEvents(1);
    return type;
}

bool InputIntake_HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: OnKey(event.key); return true;
        case SDL_TEXTINPUT: OnText(event.text.text); return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.which != SDL_TOUCH_MOUSEID) OnMouseButton(event.button);
            return true;
        case SDL_MOUSEMOTION:
            if (event.motion.which != SDL_TOUCH_MOUSEID && s_events.mouseMove != nullptr)
                s_events.mouseMove(event.motion.x, event.motion.y);
            return true;
        case SDL_MOUSEWHEEL: OnWheel(event.wheel); return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: OnFinger(event.tfinger); return true;
        default: break;
    }
    if (PadDevice_IsDeviceEvent(event.type)) {
        if (s_events.devicesChanged != nullptr) s_events.devicesChanged();
        return true;
    }
    const uint32_t synthesised = InputIntake_SynthesisedKeyEvent();
    if (synthesised == kNoEventType || event.type != synthesised) return false;
    OnSynthesisedKey(event.user);
    return true;
}
