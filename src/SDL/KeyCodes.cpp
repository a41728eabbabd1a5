/*
 * Translates SDL scancodes into the runner's key codes, and key codes into the text unit a press
 * types. Everything is looked up in constant tables, so there is no state and no required order of
 * calls. Key_FromScancode is the one place where the scancode tables are read; Key_IsOnScancode
 * asks it about a single key, which lets a caller find a code that several keys share.
 * Key_TypedUnit builds on Key_ControlUnit in the same way.
 */
#include "SDL/KeyCodes.h"

#include "Platform/Utf8.h"

namespace {

// In the table below only the shift, control and alt keys have a sided code; both keys of a pair
// share the plain one.
struct KeyRow {
    SDL_Scancode scancode;
    KeyCode key;
};

// Keys outside the contiguous runs handled below.
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_RETURN, {kVkReturn, 0}},
    {SDL_SCANCODE_KP_ENTER, {kVkReturn, 0}},
    {SDL_SCANCODE_ESCAPE, {0x1B, 0}},
    {SDL_SCANCODE_BACKSPACE, {0x08, 0}},
    {SDL_SCANCODE_TAB, {0x09, 0}},
    {SDL_SCANCODE_SPACE, {kVkSpace, 0}},
    {SDL_SCANCODE_PAGEUP, {0x21, 0}},
    {SDL_SCANCODE_PAGEDOWN, {0x22, 0}},
    {SDL_SCANCODE_END, {0x23, 0}},
    {SDL_SCANCODE_HOME, {0x24, 0}},
    {SDL_SCANCODE_LEFT, {0x25, 0}},
    {SDL_SCANCODE_UP, {0x26, 0}},
    {SDL_SCANCODE_RIGHT, {0x27, 0}},
    {SDL_SCANCODE_DOWN, {0x28, 0}},
    {SDL_SCANCODE_PRINTSCREEN, {0x2C, 0}},
    {SDL_SCANCODE_INSERT, {0x2D, 0}},
    {SDL_SCANCODE_DELETE, {0x2E, 0}},
    {SDL_SCANCODE_PAUSE, {0x13, 0}},
    {SDL_SCANCODE_CAPSLOCK, {0x14, 0}},
    {SDL_SCANCODE_LGUI, {0x5B, 0}},
    {SDL_SCANCODE_RGUI, {0x5C, 0}},
    {SDL_SCANCODE_APPLICATION, {0x5D, 0}},
    {SDL_SCANCODE_KP_MULTIPLY, {0x6A, 0}},
    {SDL_SCANCODE_KP_PLUS, {0x6B, 0}},
    {SDL_SCANCODE_KP_MINUS, {0x6D, 0}},
    {SDL_SCANCODE_KP_PERIOD, {0x6E, 0}},
    {SDL_SCANCODE_KP_DIVIDE, {0x6F, 0}},
    {SDL_SCANCODE_NUMLOCKCLEAR, {0x90, 0}},
    {SDL_SCANCODE_SCROLLLOCK, {0x91, 0}},
    {SDL_SCANCODE_LSHIFT, {0x10, 0xA0}},
    {SDL_SCANCODE_RSHIFT, {0x10, 0xA1}},
    {SDL_SCANCODE_LCTRL, {0x11, 0xA2}},
    {SDL_SCANCODE_RCTRL, {0x11, 0xA3}},
    {SDL_SCANCODE_LALT, {0x12, 0xA4}},
    {SDL_SCANCODE_RALT, {0x12, 0xA5}},
    {SDL_SCANCODE_SEMICOLON, {0xBA, 0}},
    {SDL_SCANCODE_EQUALS, {0xBB, 0}},
    {SDL_SCANCODE_COMMA, {0xBC, 0}},
    {SDL_SCANCODE_MINUS, {0xBD, 0}},
    {SDL_SCANCODE_PERIOD, {0xBE, 0}},
    {SDL_SCANCODE_SLASH, {0xBF, 0}},
    {SDL_SCANCODE_GRAVE, {0xC0, 0}},
    {SDL_SCANCODE_LEFTBRACKET, {0xDB, 0}},
    {SDL_SCANCODE_BACKSLASH, {0xDC, 0}},
    {SDL_SCANCODE_RIGHTBRACKET, {0xDD, 0}},
    {SDL_SCANCODE_APOSTROPHE, {0xDE, 0}},
    {SDL_SCANCODE_NONUSBACKSLASH, {0xE2, 0}},
    {SDL_SCANCODE_NONUSHASH, {0xDC, 0}},
    {SDL_SCANCODE_CLEAR, {0x0C, 0}},
    {SDL_SCANCODE_SELECT, {0x29, 0}},
    {SDL_SCANCODE_EXECUTE, {0x2B, 0}},
    {SDL_SCANCODE_HELP, {0x2F, 0}},
    {SDL_SCANCODE_SLEEP, {0x5F, 0}},
    {SDL_SCANCODE_KP_COMMA, {0x6C, 0}},
    {SDL_SCANCODE_AC_BACK, {0xA6, 0}},
    {SDL_SCANCODE_AC_FORWARD, {0xA7, 0}},
    {SDL_SCANCODE_AC_REFRESH, {0xA8, 0}},
    {SDL_SCANCODE_AC_STOP, {0xA9, 0}},
    {SDL_SCANCODE_AC_SEARCH, {0xAA, 0}},
    {SDL_SCANCODE_AC_BOOKMARKS, {0xAB, 0}},
    {SDL_SCANCODE_AC_HOME, {0xAC, 0}},
    {SDL_SCANCODE_MUTE, {0xAD, 0}},
    {SDL_SCANCODE_VOLUMEDOWN, {0xAE, 0}},
    {SDL_SCANCODE_VOLUMEUP, {0xAF, 0}},
    {SDL_SCANCODE_AUDIONEXT, {0xB0, 0}},
    {SDL_SCANCODE_AUDIOPREV, {0xB1, 0}},
    {SDL_SCANCODE_AUDIOSTOP, {0xB2, 0}},
    {SDL_SCANCODE_AUDIOPLAY, {0xB3, 0}},
    {SDL_SCANCODE_MAIL, {0xB4, 0}},
    {SDL_SCANCODE_MEDIASELECT, {0xB5, 0}},
    {SDL_SCANCODE_APP1, {0xB6, 0}},
    {SDL_SCANCODE_APP2, {0xB7, 0}},
};

// Runs of scancodes that map onto runs of codes: first scancode, last scancode, first code.
struct KeyRun {
    SDL_Scancode first;
    SDL_Scancode last;
    // The code of the first scancode. The others follow by their distance from it, so a run fits
    // only where both sides count up in step.
    int32_t code;
};
// Zero has runs of its own, on the main row and on the keypad, because SDL places it after 9 while
// the codes place it before 1.
constexpr KeyRun kRuns[] = {
    {SDL_SCANCODE_A, SDL_SCANCODE_Z, 'A'},
    {SDL_SCANCODE_1, SDL_SCANCODE_9, '1'},
    {SDL_SCANCODE_0, SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_F1, SDL_SCANCODE_F12, 0x70},
    {SDL_SCANCODE_F13, SDL_SCANCODE_F24, 0x7C},
    {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_9, 0x61},
    {SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_0, 0x60},
};

// The keys whose press types a control unit (the text events of the window system carry only
// printable text).
struct ControlUnitRow {
    int32_t code;
    uint16_t unit;
};
constexpr ControlUnitRow kControlUnits[] = {
    {0x08, kCharBackspace},
    {0x09, kCharTab},
    {kVkReturn, kCharReturn},
    {0x1B, kCharEscape},
};

}  // namespace

// A run adds the distance from its first scancode: F5 is 4 past F1, so 0x70 + 4 = 0x74. No
// scancode is in both tables, so searching the runs first changes no result.
KeyCode Key_FromScancode(SDL_Scancode scancode) {
    for (const KeyRun& run : kRuns)
        if (scancode >= run.first && scancode <= run.last) return {run.code + (scancode - run.first), 0};
    for (const KeyRow& row : kKeys)
        if (row.scancode == scancode) return row.key;
    // An unknown key gives code 0, on which the input intake drops the event.
    return {0, 0};
}

bool Key_IsOnScancode(int32_t code, SDL_Scancode scancode) {
    const KeyCode key = Key_FromScancode(scancode);
    // An unknown key has 0 for both codes and most keys have 0 as their sided code, so without the
    // first test a query for 0 would match them. A query for 0xA0 matches the left shift alone,
    // one for 0x10 both shifts.
    return code != 0 && (key.code == code || key.sided == code);
}

uint16_t Key_ControlUnit(int32_t code) {
    for (const ControlUnitRow& row : kControlUnits)
        if (row.code == code) return row.unit;
    // Zero means that the key types no control unit; Key_TypedUnit then goes on to the printable
    // keys.
    return 0;
}

uint16_t Key_TypedUnit(int32_t code, bool shifted) {
    // Control units come first and ignore shifted: a return gives 13 either way.
    if (const uint16_t unit = Key_ControlUnit(code); unit != 0) return unit;
    // Letter codes are the ASCII capitals, so an unshifted one is moved to the small letters: 'C'
    // is 67, and 67 - 65 + 97 = 99, 'c'.
    if (code >= 'A' && code <= 'Z') return static_cast<uint16_t>(shifted ? code : code - 'A' + 'a');
    // The codes of digits and space are already their characters. Shift does not alter them here:
    // a shifted '1' still types '1'.
    if ((code >= '0' && code <= '9') || code == kVkSpace) return static_cast<uint16_t>(code);
    return 0;
}
