// The global built-in variables of the running room (its settings, its eight background slots and
// eight views), the mouse position, and the score, lives and health with their display.
//
// Every room variable reads and writes the current room's record. Before the first room and after
// the game ends there is none: reads then give the number 0 and writes change nothing.
#include <cmath>

#include "Files/Background/Background.h"
#include "Files/Code/Code_Error.h"
#include "Files/Context/FrameTimer.h"
#include "Files/Context/RunState.h"
#include "Files/Room/RoomRequests.h"
#include "Files/IO/Input.h"
#include "Files/Object/Event.h"
#include "Files/Room/Room.h"
#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Graphics/WindowState.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Files/Variable/VariableAccess.h"
#include "Platform/Utf8.h"

ScoreCaptions g_ScoreCaptions;

namespace {

constexpr int32_t kNoInstance = -4;
constexpr char kRoomSpeedTooLow[] = "Trying to set the room speed to a value <= 0.";
constexpr char kTransitionBug[] =
    "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n";

// ---------------------------------------------------------------------------------------------
// Conversions of a new value. Each converts through the value's kind, so a string or a pointer
// is never read as the bits of a double.

// Nearest, ties to even; NaN, infinities and values outside int32 give 0.
int32_t RoundToInt32(double d) {
    const double r = std::nearbyint(d);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
    return static_cast<int32_t>(r);
}
int32_t Rounded(RValue* value) { return RoundToInt32(RValue_ToReal(value)); }

// One conversion per stored type: a byte flag is on from 1 upwards, whole numbers are rounded,
// floats take the real value.
void Store(bool& field, RValue* value) { field = Rounded(value) > 0; }
void Store(int32_t& field, RValue* value) { field = Rounded(value); }
void Store(uint32_t& field, RValue* value) { field = static_cast<uint32_t>(Rounded(value)); }
void Store(float& field, RValue* value) { field = static_cast<float>(RValue_ToReal(value)); }

bool Number(RValue* out, double number) {
    RValue_SetReal(out, number);
    return true;
}

// An array index outside the eight slots, or none, means slot 0.
int32_t SlotIndex(int32_t arrayIndex, int32_t slots) { return arrayIndex >= 0 && arrayIndex < slots ? arrayIndex : 0; }

CRoomBackground* BackgroundSlot(int32_t arrayIndex) {
    CRoom* room = Run_CurrentRoom;
    return room != nullptr ? &room->backgrounds[SlotIndex(arrayIndex, kRoomBackgrounds)] : nullptr;
}

CRoomView* ViewSlot(int32_t arrayIndex) {
    CRoom* room = Run_CurrentRoom;
    return room != nullptr ? &room->views[SlotIndex(arrayIndex, kRoomViews)] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Plain fields of the room, its slots and the run scalars: one getter and setter template per
// record, the conversion chosen by the field's type.

template <auto Field>
bool GV_RoomField(CInstance*, int32_t, RValue* out) {
    return Number(out, Run_CurrentRoom != nullptr ? static_cast<double>(Run_CurrentRoom->*Field) : 0.0);
}
template <auto Field>
bool SV_RoomField(CInstance*, int32_t, RValue* value) {
    if (Run_CurrentRoom != nullptr) Store(Run_CurrentRoom->*Field, value);
    return true;
}

template <auto Field>
bool GV_BackgroundField(CInstance*, int32_t arrayIndex, RValue* out) {
    const CRoomBackground* slot = BackgroundSlot(arrayIndex);
    return Number(out, slot != nullptr ? static_cast<double>(slot->*Field) : 0.0);
}
template <auto Field>
bool SV_BackgroundField(CInstance*, int32_t arrayIndex, RValue* value) {
    if (CRoomBackground* slot = BackgroundSlot(arrayIndex)) Store(slot->*Field, value);
    return true;
}

// The size of the slot's background; 0 when its index names none.
template <int32_t (CBackground::*Size)() const>
bool GV_BackgroundSize(CInstance*, int32_t arrayIndex, RValue* out) {
    const CRoomBackground* slot = BackgroundSlot(arrayIndex);
    const CBackground* image = slot != nullptr ? Background_Get(slot->index) : nullptr;
    return Number(out, image != nullptr ? static_cast<double>((image->*Size)()) : 0.0);
}

template <auto Field>
bool GV_ViewField(CInstance*, int32_t arrayIndex, RValue* out) {
    const CRoomView* view = ViewSlot(arrayIndex);
    return Number(out, view != nullptr ? static_cast<double>(view->*Field) : 0.0);
}
template <auto Field>
bool SV_ViewField(CInstance*, int32_t arrayIndex, RValue* value) {
    if (CRoomView* view = ViewSlot(arrayIndex)) Store(view->*Field, value);
    return true;
}

// The instance or object the view follows: an instance value (object mode) names its instance,
// as an instance argument of a built-in does; any other value is rounded.
bool SV_ViewObject(CInstance*, int32_t arrayIndex, RValue* value) {
    CRoomView* view = ViewSlot(arrayIndex);
    if (view == nullptr) return true;
    if (!Variable_InstanceValueTarget(value, &view->object)) Store(view->object, value);
    return true;
}

template <auto Field>
bool GV_ScalarField(CInstance*, int32_t, RValue* out) {
    return Number(out, static_cast<double>(g_RunScalars.*Field));
}
template <auto Field>
bool SV_ScalarField(CInstance*, int32_t, RValue* value) {
    Store(g_RunScalars.*Field, value);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The room and its order.

bool GV_Room(CInstance*, int32_t, RValue* out) { return Number(out, Run_CurrentRoomIndex); }

// The switch happens after the step; a room that does not exist is the command's error.
bool SV_Room(CInstance*, int32_t, RValue* value) {
    Command_RoomGoto(Rounded(value));
    return true;
}

bool GV_RoomFirst(CInstance*, int32_t, RValue* out) { return Number(out, Room_First()); }
bool GV_RoomLast(CInstance*, int32_t, RValue* out) { return Number(out, Room_Last()); }

bool GV_RoomCaption(CInstance*, int32_t, RValue* out) {
    RValue_SetString(out, Run_CurrentRoom != nullptr ? Run_CurrentRoom->caption.c_str() : "");
    return true;
}

// Any value but a string with a text empties the caption.
bool SV_RoomCaption(CInstance*, int32_t, RValue* value) {
    if (Run_CurrentRoom == nullptr) return true;
    const char* text = RValue_GetStringText(value);
    Run_CurrentRoom->caption = text != nullptr ? text : "";
    return true;
}

bool PacesByFrameTimer() { return g_GameHeader.isVersion2; }

bool GV_RoomSpeed(CInstance*, int32_t, RValue* out) {
    if (PacesByFrameTimer()) return Number(out, g_GameFrameTimer.GetFPS());
    return Number(out, Run_CurrentRoom != nullptr ? Run_CurrentRoom->speed : 0);
}

// The check rounds, the store does not: 0.6 passes and is kept as 0.6 by the frame timer, or
// truncated to 0 as a room speed.
bool SV_RoomSpeed(CInstance*, int32_t, RValue* value) {
    const double speed = RValue_ToReal(value);
    if (RoundToInt32(speed) < 1) {
        ErrorReport(kRoomSpeedTooLow, false);
        return false;
    }
    if (PacesByFrameTimer()) g_GameFrameTimer.SetFPS(speed);
    else if (Run_CurrentRoom != nullptr) Run_CurrentRoom->speed = Number_Trunc32(speed);
    return true;
}

// Transitions are not supported: the kind is taken, announced as unsupported, and dropped.
bool SV_TransitionKind(CInstance*, int32_t, RValue* value) {
    g_RunScalars.transitionKind = Rounded(value);
    RunnerConsole->Output("%s", kTransitionBug);
    g_RunScalars.transitionKind = 0;
    return true;
}

bool GV_TransitionSteps(CInstance*, int32_t, RValue* out) { return Number(out, 0); }
bool SV_TransitionSteps(CInstance*, int32_t, RValue*) { return true; }

bool GV_InstanceCount(CInstance*, int32_t, RValue* out) { return Number(out, Instance_RoomList()->count); }

// The n-th live instance of the active list from its head.
bool GV_InstanceId(CInstance*, int32_t n, RValue* out) {
    const CInstanceList* list = Instance_RoomList();
    if (n < 0 || n >= list->count) return Number(out, kNoInstance);
    const CInstance* instance = list->first;
    for (int32_t i = 0; i < n && instance != nullptr; ++i) instance = instance->i_depthnext;
    return Number(out, instance != nullptr ? instance->i_id : kNoInstance);
}

// ---------------------------------------------------------------------------------------------
// Input.

bool GV_MouseX(CInstance*, int32_t, RValue* out) { return Number(out, Window_GetMouseX(0)); }
bool GV_MouseY(CInstance*, int32_t, RValue* out) { return Number(out, Window_GetMouseY(0)); }

// The last button, key and character and the typed text, through the input state.
template <int32_t (*Get)(int32_t)>
bool GV_DeviceInput(CInstance*, int32_t, RValue* out) { return Number(out, Get(0)); }
template <void (*Set)(int32_t, int32_t)>
bool SV_DeviceInput(CInstance*, int32_t, RValue* value) {
    Set(Rounded(value), 0);
    return true;
}
template <int32_t (*Get)()>
bool GV_KeyInput(CInstance*, int32_t, RValue* out) { return Number(out, Get()); }
template <void (*Set)(int32_t)>
bool SV_KeyInput(CInstance*, int32_t, RValue* value) {
    Set(Rounded(value));
    return true;
}

// The text of a string value; null for any other kind or a string without a record.
const char* StringText(const RValue* value) {
    return value->Kind() == VALUE_STRING && value->str != nullptr ? value->str->text : nullptr;
}

bool GV_KeyboardLastChar(CInstance*, int32_t, RValue* out) {
    char text[4] = {};
    if (const uint16_t ch = IO_GetLastChar(); ch != 0) {
        char* cursor = text;
        Utf8Put(cursor, ch);
    }
    RValue_SetString(out, text);
    return true;
}
bool SV_KeyboardLastChar(CInstance*, int32_t, RValue* value) {
    if (const char* text = StringText(value); text != nullptr) IO_SetLastChar(static_cast<unsigned char>(text[0]));
    return true;
}
bool GV_KeyboardString(CInstance*, int32_t, RValue* out) {
    RValue_SetString(out, IO_GetKeyboardString());
    return true;
}
bool SV_KeyboardString(CInstance*, int32_t, RValue* value) {
    IO_SetKeyboardString(StringText(value));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Score, lives and health. Losing the last life or the last health performs its "other" event on
// every instance, once on the way down: a further drop does not repeat it.

bool SV_Lives(CInstance*, int32_t, RValue* value) {
    const int32_t before = g_RunScalars.lives;
    g_RunScalars.lives = Rounded(value);
    if (before > 0 && g_RunScalars.lives < 1) Event_PerformAll(kEventOther, kOtherNoMoreLives);
    return true;
}

bool SV_Health(CInstance*, int32_t, RValue* value) {
    const double before = g_RunScalars.health;
    g_RunScalars.health = RValue_ToReal(value);
    if (before > 0.0 && g_RunScalars.health <= 0.0) Event_PerformAll(kEventOther, kOtherNoMoreHealth);
    return true;
}

bool SV_ShowScore(CInstance*, int32_t, RValue* value) {
    Store(g_RunScalars.showScore, value);
    g_ScoreCaptions.showScoreSet = true;
    return true;
}

// Captions hold the record of the string value that set them, shared rather than copied.
template <RValueString* ScoreCaptions::*Caption>
bool GV_Caption(CInstance*, int32_t, RValue* out) {
    RValue_ShareString(out, g_ScoreCaptions.*Caption);
    return true;
}

// Only a string replaces a caption: the stored record must stay a string record.
template <RValueString* ScoreCaptions::*Caption>
bool SV_Caption(CInstance*, int32_t, RValue* value) {
    RValueString_Store(g_ScoreCaptions.*Caption, value);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Registration rows, in index order.

const BuiltinVariableRow kRoomRows[] = {
    {"room", GV_Room, SV_Room},
    {"room_first", GV_RoomFirst, nullptr},
    {"room_last", GV_RoomLast, nullptr},
    {"transition_kind", GV_ScalarField<&RunScalars::transitionKind>, SV_TransitionKind},
    {"transition_steps", GV_TransitionSteps, SV_TransitionSteps},
    {"score", GV_ScalarField<&RunScalars::score>, SV_ScalarField<&RunScalars::score>},
    {"lives", GV_ScalarField<&RunScalars::lives>, SV_Lives},
    {"health", GV_ScalarField<&RunScalars::health>, SV_Health},
};

const BuiltinVariableRow kRoomSettingRows[] = {
    {"instance_count", GV_InstanceCount, nullptr},
    {"instance_id", GV_InstanceId, nullptr},
    {"room_width", GV_RoomField<&CRoom::width>, SV_RoomField<&CRoom::width>},
    {"room_height", GV_RoomField<&CRoom::height>, SV_RoomField<&CRoom::height>},
    {"room_caption", GV_RoomCaption, SV_RoomCaption},
    {"room_speed", GV_RoomSpeed, SV_RoomSpeed},
    {"room_persistent", GV_RoomField<&CRoom::persistent>, SV_RoomField<&CRoom::persistent>},
    {"background_color", GV_RoomField<&CRoom::colour>, SV_RoomField<&CRoom::colour>},
    {"background_showcolor", GV_RoomField<&CRoom::showColour>, SV_RoomField<&CRoom::showColour>},
    {"background_colour", GV_RoomField<&CRoom::colour>, SV_RoomField<&CRoom::colour>},
    {"background_showcolour", GV_RoomField<&CRoom::showColour>, SV_RoomField<&CRoom::showColour>},
    {"background_visible", GV_BackgroundField<&CRoomBackground::visible>,
     SV_BackgroundField<&CRoomBackground::visible>},
    {"background_foreground", GV_BackgroundField<&CRoomBackground::foreground>,
     SV_BackgroundField<&CRoomBackground::foreground>},
    {"background_index", GV_BackgroundField<&CRoomBackground::index>, SV_BackgroundField<&CRoomBackground::index>},
    {"background_x", GV_BackgroundField<&CRoomBackground::x>, SV_BackgroundField<&CRoomBackground::x>},
    {"background_y", GV_BackgroundField<&CRoomBackground::y>, SV_BackgroundField<&CRoomBackground::y>},
    {"background_width", GV_BackgroundSize<&CBackground::GetWidth>, nullptr},
    {"background_height", GV_BackgroundSize<&CBackground::GetHeight>, nullptr},
    {"background_htiled", GV_BackgroundField<&CRoomBackground::htiled>, SV_BackgroundField<&CRoomBackground::htiled>},
    {"background_vtiled", GV_BackgroundField<&CRoomBackground::vtiled>, SV_BackgroundField<&CRoomBackground::vtiled>},
    {"background_xscale", GV_BackgroundField<&CRoomBackground::xscale>, SV_BackgroundField<&CRoomBackground::xscale>},
    {"background_yscale", GV_BackgroundField<&CRoomBackground::yscale>, SV_BackgroundField<&CRoomBackground::yscale>},
    {"background_hspeed", GV_BackgroundField<&CRoomBackground::hspeed>, SV_BackgroundField<&CRoomBackground::hspeed>},
    {"background_vspeed", GV_BackgroundField<&CRoomBackground::vspeed>, SV_BackgroundField<&CRoomBackground::vspeed>},
    {"background_blend", GV_BackgroundField<&CRoomBackground::blend>, SV_BackgroundField<&CRoomBackground::blend>},
    {"background_alpha", GV_BackgroundField<&CRoomBackground::alpha>, SV_BackgroundField<&CRoomBackground::alpha>},
    {"view_enabled", GV_RoomField<&CRoom::viewsEnabled>, SV_RoomField<&CRoom::viewsEnabled>},
    {"view_current", GV_ScalarField<&RunScalars::viewCurrent>, nullptr},
    {"view_visible", GV_ViewField<&CRoomView::visible>, SV_ViewField<&CRoomView::visible>},
    {"view_xview", GV_ViewField<&CRoomView::xview>, SV_ViewField<&CRoomView::xview>},
    {"view_yview", GV_ViewField<&CRoomView::yview>, SV_ViewField<&CRoomView::yview>},
    {"view_wview", GV_ViewField<&CRoomView::wview>, SV_ViewField<&CRoomView::wview>},
    {"view_hview", GV_ViewField<&CRoomView::hview>, SV_ViewField<&CRoomView::hview>},
    {"view_xport", GV_ViewField<&CRoomView::xport>, SV_ViewField<&CRoomView::xport>},
    {"view_yport", GV_ViewField<&CRoomView::yport>, SV_ViewField<&CRoomView::yport>},
    {"view_wport", GV_ViewField<&CRoomView::wport>, SV_ViewField<&CRoomView::wport>},
    {"view_hport", GV_ViewField<&CRoomView::hport>, SV_ViewField<&CRoomView::hport>},
    {"view_angle", GV_ViewField<&CRoomView::angle>, SV_ViewField<&CRoomView::angle>},
    {"view_hborder", GV_ViewField<&CRoomView::hborder>, SV_ViewField<&CRoomView::hborder>},
    {"view_vborder", GV_ViewField<&CRoomView::vborder>, SV_ViewField<&CRoomView::vborder>},
    {"view_hspeed", GV_ViewField<&CRoomView::hspeed>, SV_ViewField<&CRoomView::hspeed>},
    {"view_vspeed", GV_ViewField<&CRoomView::vspeed>, SV_ViewField<&CRoomView::vspeed>},
    {"view_object", GV_ViewField<&CRoomView::object>, SV_ViewObject},
    {"view_surface_id", GV_ViewField<&CRoomView::surfaceId>, SV_ViewField<&CRoomView::surfaceId>},
    {"view_camera", GV_ViewField<&CRoomView::cameraId>, SV_ViewField<&CRoomView::cameraId>},
    {"mouse_x", GV_MouseX, nullptr},
    {"mouse_y", GV_MouseY, nullptr},
    {"mouse_button", GV_DeviceInput<IO_GetMouseButton>, SV_DeviceInput<IO_SetMouseButton>},
    {"mouse_lastbutton", GV_DeviceInput<IO_GetLastMouseButton>, SV_DeviceInput<IO_SetLastMouseButton>},
    {"keyboard_key", GV_KeyInput<IO_GetKey>, SV_KeyInput<IO_SetKey>},
    {"keyboard_lastkey", GV_KeyInput<IO_GetLastKey>, SV_KeyInput<IO_SetLastKey>},
    {"keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar},
    {"keyboard_string", GV_KeyboardString, SV_KeyboardString},
    {"cursor_sprite", GV_ScalarField<&RunScalars::cursorSprite>, SV_ScalarField<&RunScalars::cursorSprite>},
    {"show_score", GV_ScalarField<&RunScalars::showScore>, SV_ShowScore},
    {"show_lives", GV_ScalarField<&RunScalars::showLives>, SV_ScalarField<&RunScalars::showLives>},
    {"show_health", GV_ScalarField<&RunScalars::showHealth>, SV_ScalarField<&RunScalars::showHealth>},
    {"caption_score", GV_Caption<&ScoreCaptions::score>, SV_Caption<&ScoreCaptions::score>},
    {"caption_lives", GV_Caption<&ScoreCaptions::lives>, SV_Caption<&ScoreCaptions::lives>},
    {"caption_health", GV_Caption<&ScoreCaptions::health>, SV_Caption<&ScoreCaptions::health>},
};

}  // namespace

std::span<const BuiltinVariableRow> Variable_BuiltIn_RoomRows() { return kRoomRows; }
std::span<const BuiltinVariableRow> Variable_BuiltIn_RoomSettingRows() { return kRoomSettingRows; }

void Variable_BuiltIn_ResetScoreCaptions() {
    for (RValueString* ScoreCaptions::*caption : {&ScoreCaptions::score, &ScoreCaptions::lives, &ScoreCaptions::health})
        g_ScoreCaptions.*caption = RValueString_SafeRelease(g_ScoreCaptions.*caption);
    g_ScoreCaptions.showScoreSet = false;
}

void Variable_BuiltIn_InitScoreCaptions() {
    Variable_BuiltIn_ResetScoreCaptions();
    // The score and lives captions start without a record; the health caption has a text.
    g_ScoreCaptions.health = RValue_MakeString("Health: ").str;
}
