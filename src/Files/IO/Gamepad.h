// Gamepads: the pad table that the gamepad built-ins address by slot, and its two back ends. Game
// controllers fill slots 0..3 with XInput's numbering (16 buttons, 4 axes); other joysticks fill
// slots 4..11 the way DirectInput devices do (128 buttons, 40 axes, the hats as sine and cosine
// pairs on axes 32..39). A pad that connects or disconnects raises the asynchronous system event
// 75 with "event_type" and "pad_index".
#pragma once
#include <cstdint>

// Button and axis codes. Codes below kPadMapped address a pad's arrays directly; the gp_*
// constants start there and are turned into a pad's own codes by Gamepad_MapButton/MapAxis.
enum : int32_t {
    kPadMapped = 0x8000,
    kPadAxisNegated = 0x8000,  // in an axis code
    kPadAxisHalf = 0x1000,     // in a button code: one half of an axis, whose index follows
    kPadAxisNegativeHalf = 0x2000,
    kPadAxisHalfIgnored = 0x4000,
};

// The gp_* constants.
enum : int32_t {
    kGpFace1 = 32769, kGpFace2, kGpFace3, kGpFace4,
    kGpShoulderL, kGpShoulderR, kGpShoulderLB, kGpShoulderRB,
    kGpSelect, kGpStart, kGpStickL, kGpStickR,
    kGpPadU, kGpPadD, kGpPadL, kGpPadR,
    kGpAxisLH, kGpAxisLV, kGpAxisRH, kGpAxisRV,
};

constexpr int32_t kXInputPads = 4;
constexpr int32_t kXInputButtons = 16;
constexpr int32_t kXInputAxes = 4;
constexpr int32_t kDInputPads = 8;
constexpr int32_t kDInputButtons = 128;
constexpr int32_t kDInputAxes = 40;
constexpr int32_t kPadDescriptionChars = 512;
// Asynchronous "system" event of pad connections.
constexpr int32_t kAsyncSystemEvent = 75;

class CGamepad {
public:
    CGamepad(int32_t buttons, int32_t axes);
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    // The current values become the previous ones; the given arrays (button count and axis count
    // floats) become current.
    void Update(const float* buttons, const float* axes);
    void ClearValues();
    // A change posts event 75; a pad not connected afterwards reads 0 everywhere.
    void SetConnected(bool state);
    bool Connected() const { return m_connected; }
    void SetDescription(const char* text);  // null ignored; at most 512 characters kept
    const char* Description() const { return m_description; }
    void SetVibration(float left, float right);  // each clamped to 0..1
    float VibrationLeft() const { return m_vibrationLeft; }
    float VibrationRight() const { return m_vibrationRight; }
    void SetColour(uint32_t) {}  // pads have no light to colour here

    int32_t ButtonCount() const { return m_connected ? m_buttonCount : 0; }
    int32_t AxisCount() const { return m_connected ? m_axisCount : 0; }
    bool ButtonDown(int32_t code) const;
    bool ButtonPressed(int32_t code) const;
    bool ButtonReleased(int32_t code) const;
    float ButtonValue(int32_t code) const;
    float AxisValue(int32_t code) const;
    // The value of the half of an axis a button code names, from the given axis array.
    float AxisButtonValue(int32_t code, const float* axes) const;

    float threshold = 0.5f;
    float deadZone = 0.0f;

private:
    // The current and previous value of a button code; false for a code that names nothing.
    bool ButtonPair(int32_t code, float& current, float& previous) const;

    bool m_connected = false;
    int32_t m_buttonCount;
    int32_t m_axisCount;
    float* m_previousButtons;
    float* m_currentButtons;
    float* m_currentAxes;
    float* m_previousAxes;
    float m_vibrationLeft = 0.0f;
    float m_vibrationRight = 0.0f;
    char m_description[kPadDescriptionChars + 1] = {};
};

// The pad table. A slot outside 0..count-1, or an empty one, gives null.
int32_t Gamepad_Count();
CGamepad* Gamepad_Get(int32_t slot);
// Logs the request and resizes the table; new slots are empty.
void Gamepad_SetCount(int32_t count);

// Start-up of the game-controller layer, when the built-ins are registered.
void Gamepad_LoadXInput();
bool Gamepad_IsSupported();
// Once per run without a controller layer: the missing-library line on the runner console.
void Gamepad_WarnNoXInput();

// Window creation: the eight joystick pads, then the table (4 controller slots, and 8 joystick
// slots unless -nodirectinput) with one connection scan.
void DInput_CreatePads();
void DInput_Init();
void Gamepad_Init(int32_t directInputSlots);
// Every step (from IO_Update): the joysticks, then the connected controllers.
void Gamepad_Update();
// A device arrived or left: controllers and joysticks are matched to slots again.
void Gamepad_Rescan();
void Gamepad_Quit();
// "gamepad discovered" for every connected pad, in slot order (a restarted game learns of them).
void Gamepad_PostConnected();

// A gp_* constant as the pad's own code; codes below 0x8000 unchanged, unknown constants 0.
int32_t Gamepad_MapButton(int32_t pad, int32_t code);
int32_t Gamepad_MapAxis(int32_t pad, int32_t code);

// The legacy joystick events (mouse-event subtypes 16..43) of joysticks 1 and 2, once per step,
// through what the world's input pass gives (Input_UpdateJoysticks, Object/InputEvents.h):
// whether any object has a mouse event of a subtype (the first step decides whether the run
// polls at all), and the global mouse event performed.
struct JoystickWorld {
    bool (*listed)(int32_t mouseSubtype);
    void (*perform)(int32_t mouseSubtype);
};
void Joystick_Update(const JoystickWorld& world);
void Joystick_Probe();
// Forgets the once-per-run decisions (a new run, and tests).
void Joystick_Reset();
