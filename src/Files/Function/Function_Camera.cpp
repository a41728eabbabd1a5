// The camera and view built-ins: cameras by id from the camera list, and the views of the current
// room through their built-in variables. Unless a name says otherwise a call answers -1, and a
// camera id that no camera has changes nothing.
#include <iterator>
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics/Camera.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// Releases what result held before the assignment replaces it, so a built-in can store -1 at the
// start and put its real answer over it later.
void SetResult(RValue* result, double number) {
    RValue_Release(result);
    *result = RValue_MakeReal(number);
}

// False, with the report, unless the call has exactly the count the name takes.
bool CountIs(int32_t argc, int32_t expected, const char* name) {
    if (argc == expected) return true;
    ShowError((std::string(name) + "() - wrong number of arguments").c_str(), false);
    return false;
}

// Reads argument 0 without checking that it exists, so callers with a required count call CountIs
// first. The pointer is null when no camera has the id, and each caller tests it before use.
CCamera* CameraArg(const RValue* args) { return g_CameraManager.GetCamera(ZVGetInt32(args, 0)); }

// --- Camera fields, each built-in named with the field it reads or writes -------------------------

struct FieldGetter {
    // The script-side name, put at the front of the report when the argument count is wrong.
    const char* name;
    // Returns a double because the answer goes into SetResult, so ids and floats alike are widened
    // to a real. A lambda without captures converts to this pointer type, which lets the
    // descriptors be constexpr.
    double (*read)(const CCamera&);
};
struct PairSetter {
    const char* name;
    // Takes both values in one call, so a setter can write its two fields and whatever else the
    // change needs.
    void (*write)(CCamera&, float, float);
};
// A setter of an id the camera keeps: a script's or the followed target's, each read by its own
// reader.
struct IdSetter {
    const char* name;
    void (CCamera::*write)(int32_t);
    // Called with index 1, the argument after the camera id.
    int32_t (*read)(const RValue* args, int32_t index);
};

// The descriptor is itself the template argument, so each one yields a separate function with the
// plain built-in signature that the table needs. This works because the descriptors are constexpr
// objects at namespace scope, whose addresses are compile-time constants.
template <const FieldGetter& field>
BUILTIN(F_CameraGetField) {
    // Stored before any check, so a wrong count and an unknown camera can both simply fall out
    // with -1 in place.
    SetResult(result, -1);
    if (!CountIs(argc, 1, field.name)) return;
    if (const CCamera* camera = CameraArg(args)) SetResult(result, field.read(*camera));
}

// Position and size mark the view as moved by a script; speeds and borders do not.
template <const PairSetter& pair>
BUILTIN(F_CameraSetPair) {
    SetResult(result, -1);
    if (!CountIs(argc, 3, pair.name)) return;
    CCamera* camera = CameraArg(args);
    if (camera == nullptr) return;
    // Converted only once the camera is known to exist, and both before the write, so neither
    // field changes until both arguments have been read.
    const float horizontal = ZVGetFloat(args, 1), vertical = ZVGetFloat(args, 2);
    pair.write(*camera, horizontal, vertical);
}

// Same scheme as the pair setters, but through a pointer to member, since each id has a plain
// one-value setter on the camera. The id argument is not read when the camera is unknown.
template <const IdSetter& setter>
BUILTIN(F_CameraSetId) {
    SetResult(result, -1);
    if (!CountIs(argc, 2, setter.name)) return;
    if (CCamera* camera = CameraArg(args)) (camera->*setter.write)(setter.read(args, 1));
}

// From here on, one descriptor for each getter. The name inside must match the name of its row in
// kCameraBuiltins: the row is what gets registered, this one appears in the error report, and the
// compiler does not compare them.
constexpr FieldGetter kGetUpdateScript{"camera_get_update_script",
                                       [](const CCamera& c) -> double { return c.GetUpdateScript(); }};
constexpr FieldGetter kGetBeginScript{"camera_get_begin_script",
                                      [](const CCamera& c) -> double { return c.GetBeginScript(); }};
constexpr FieldGetter kGetEndScript{"camera_get_end_script", [](const CCamera& c) -> double { return c.GetEndScript(); }};
constexpr FieldGetter kGetViewX{"camera_get_view_x", [](const CCamera& c) -> double { return c.GetViewX(); }};
constexpr FieldGetter kGetViewY{"camera_get_view_y", [](const CCamera& c) -> double { return c.GetViewY(); }};
constexpr FieldGetter kGetViewWidth{"camera_get_view_width", [](const CCamera& c) -> double { return c.GetViewWidth(); }};
constexpr FieldGetter kGetViewHeight{"camera_get_view_height",
                                     [](const CCamera& c) -> double { return c.GetViewHeight(); }};
constexpr FieldGetter kGetSpeedX{"camera_get_view_speed_x", [](const CCamera& c) -> double { return c.GetSpeedX(); }};
constexpr FieldGetter kGetSpeedY{"camera_get_view_speed_y", [](const CCamera& c) -> double { return c.GetSpeedY(); }};
constexpr FieldGetter kGetBorderX{"camera_get_view_border_x", [](const CCamera& c) -> double { return c.GetBorderX(); }};
constexpr FieldGetter kGetBorderY{"camera_get_view_border_y", [](const CCamera& c) -> double { return c.GetBorderY(); }};
constexpr FieldGetter kGetAngle{"camera_get_view_angle", [](const CCamera& c) -> double { return c.GetViewAngle(); }};
constexpr FieldGetter kGetTarget{"camera_get_view_target", [](const CCamera& c) -> double { return c.GetTarget(); }};

// The comma operators run the calls left to right as one statement: for 100 and 50 the view's x
// becomes 100, its y becomes 50, and then the view is marked as changed.
constexpr PairSetter kSetPos{"camera_set_view_pos", [](CCamera& c, float x, float y) {
                                 c.SetViewX(x), c.SetViewY(y), c.SetViewChanged(true);
                             }};
constexpr PairSetter kSetSize{"camera_set_view_size", [](CCamera& c, float width, float height) {
                                  c.SetViewWidth(width), c.SetViewHeight(height), c.SetViewChanged(true);
                              }};
// No SetViewChanged here or in the border setter, so a new speed or border does not count as a
// script moving the view.
constexpr PairSetter kSetSpeed{"camera_set_view_speed",
                               [](CCamera& c, float x, float y) { c.SetSpeedX(x), c.SetSpeedY(y); }};
constexpr PairSetter kSetBorder{"camera_set_view_border",
                                [](CCamera& c, float x, float y) { c.SetBorderX(x), c.SetBorderY(y); }};

constexpr IdSetter kSetUpdateScript{"camera_set_update_script", &CCamera::SetUpdateScript, Function_ScriptArg};
constexpr IdSetter kSetBeginScript{"camera_set_begin_script", &CCamera::SetBeginScript, Function_ScriptArg};
constexpr IdSetter kSetEndScript{"camera_set_end_script", &CCamera::SetEndScript, Function_ScriptArg};
// The target goes through Function_TargetArg, the same reader that camera_create_view uses for its
// sixth argument; the three scripts go through Function_ScriptArg.
constexpr IdSetter kSetTarget{"camera_set_view_target", &CCamera::SetTarget, Function_TargetArg};

// Written out by hand because it takes one float, which fits neither the pair nor the id
// descriptor.
BUILTIN(F_CameraSetViewAngle) {
    SetResult(result, -1);
    if (!CountIs(argc, 2, "camera_set_view_angle")) return;
    if (CCamera* camera = CameraArg(args)) {
        camera->SetViewAngle(ZVGetFloat(args, 1));
        // An angle marks the view as changed, just as position and size do.
        camera->SetViewChanged(true);
    }
}

// --- The list, the default and the active camera ------------------------------------------------

BUILTIN(F_CameraCreate) {
    SetResult(result, -1);
    if (argc != 0) {
        ShowError("camera_create() - doesn't take any arguments", false);
        return;
    }
    // The script receives just the id; later calls find the camera again through CameraArg.
    SetResult(result, g_CameraManager.CreateCamera()->GetID());
}

// Optional values are positional, so giving one means giving all before it. With six arguments the
// angle and target are taken from the call, while both speeds stay -1 and both borders stay 0.
BUILTIN(F_CameraCreateView) {
    SetResult(result, -1);
    if (argc < 4) {
        ShowError("camera_create_view() - must have at least 4 arguments", false);
        return;
    }
    // The optional values in order, each with its default.
    const auto optional = [&](int32_t index, float fallback) { return argc > index ? ZVGetFloat(args, index) : fallback; };
    // Created after the count check, so a call that is too short leaves no stray camera in the
    // list.
    CCamera* camera = g_CameraManager.CreateCamera();
    const float x = ZVGetFloat(args, 0), y = ZVGetFloat(args, 1);
    const float width = ZVGetFloat(args, 2), height = ZVGetFloat(args, 3);
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(width);
    camera->SetViewHeight(height);
    camera->SetViewAngle(optional(4, 0.0f));
    // Not read through the helper above, which yields floats: a target is an integer id with its
    // own reader. Left out, it is -1.
    camera->SetTarget(argc > 5 ? Function_TargetArg(args, 5) : -1);
    camera->SetSpeedX(optional(6, -1.0f));
    camera->SetSpeedY(optional(7, -1.0f));
    camera->SetBorderX(optional(8, 0.0f));
    camera->SetBorderY(optional(9, 0.0f));
    // The stored position is the view's corner, but the builders are given its centre: x 100 with
    // width 640 gives cx 420, and y 50 with height 360 gives cy 230.
    const float cx = x + width / 2.0f, cy = y + height / 2.0f;
    if (camera->IsPerspective())
        camera->Build3DView(cx, cy);
    else
        camera->Build2DView(cx, cy);
    SetResult(result, camera->GetID());
}

BUILTIN(F_CameraDestroy) {
    SetResult(result, -1);
    // The id goes to the manager without a lookup first, and the answer is -1 whether or not a
    // camera was destroyed.
    if (CountIs(argc, 1, "camera_destroy")) g_CameraManager.DestroyCamera(ZVGetInt32(args, 0));
}

// Applies without making the camera the active one.
BUILTIN(F_CameraApply) {
    SetResult(result, -1);
    if (!CountIs(argc, 1, "camera_apply")) return;
    if (CCamera* camera = CameraArg(args)) camera->Apply();
}

// Takes no argument and does not check the count. With no active camera the answer is -1, the same
// value the other built-ins use for failure.
BUILTIN(F_CameraGetActive) {
    const CCamera* active = g_CameraManager.GetActiveCamera();
    SetResult(result, active != nullptr ? active->GetID() : -1);
}

BUILTIN(F_CameraGetDefault) {
    // The stored id is looked up again on each call, so once its camera is no longer in the list
    // the answer is -1 and not an id that leads nowhere.
    SetResult(result, g_CameraManager.GetCamera(g_DefaultCameraId) != nullptr ? g_DefaultCameraId : -1);
}

BUILTIN(F_CameraSetDefault) {
    // A missing argument returns without a report, and arguments after the first are ignored. No
    // path here writes result.
    if (argc < 1) return;
    const int32_t id = ZVGetInt32(args, 0);
    // An id that no camera has leaves the previous default in force.
    if (g_CameraManager.GetCamera(id) != nullptr) g_DefaultCameraId = id;
}

// --- Matrices -----------------------------------------------------------------------------------

constexpr int32_t kMatrixEntries = 16;

// The 16 values of the array's first row; false, with the report, when the value holds no array
// or that row is not 16 long.
bool MatrixArg(const RValue* value, const char* name, float out[kMatrixEntries]) {
    // The kind is tested before arr is read, as arr is an array pointer only for that kind. An
    // array value whose pointer is null ends in the same report as a value of another kind.
    const RValueArray* array = value->Kind() == VALUE_ARRAY ? value->arr : nullptr;
    if (array == nullptr) {
        ErrorReport((std::string(name) + "() - array invalid (has it been created properly?)").c_str(), false);
        return false;
    }
    // The row count comes first so that rows[0] is touched only when there is one. Rows after the
    // first are ignored.
    if (array->rowCount < 1 || array->rows[0].length != kMatrixEntries) {
        ErrorReport((std::string(name) + "() - must be 16 entries in array").c_str(), false);
        return false;
    }
    // The row's items are read like an argument list, so each entry gets the same conversion to
    // float as an ordinary argument. Nothing is written to out before this point, so after a false
    // return its contents must not be used.
    for (int32_t i = 0; i < kMatrixEntries; ++i) out[i] = ZVGetFloat(array->rows[0].items, i);
    return true;
}

// The member function and the name are both template arguments, so one body serves the view and
// the projection matrix.
template <void (CCamera::*Set)(const float*), const char* Name>
BUILTIN(F_CameraSetMatrix) {
    SetResult(result, -1);
    if (!CountIs(argc, 2, Name)) return;
    CCamera* camera = CameraArg(args);
    float m[kMatrixEntries];
    // Checked before the camera, so a bad array is reported even when the camera id is unknown.
    // The early return also keeps the unfilled m away from the camera.
    if (!MatrixArg(&args[1], Name, m)) return;
    if (camera != nullptr) (camera->*Set)(m);
}

// A new one-row array of the 16 values in storage order.
template <void (CCamera::*Get)(float*) const, const char* Name>
BUILTIN(F_CameraGetMatrix) {
    SetResult(result, -1);
    if (!CountIs(argc, 1, Name)) return;
    const CCamera* camera = CameraArg(args);
    // An unknown camera answers the number -1, not an array, so a script can tell the two apart by
    // type.
    if (camera == nullptr) return;
    float m[kMatrixEntries];
    (camera->*Get)(m);
    // Drops the -1 and starts again from a plain 0, which the indexed writes below then turn into
    // the array.
    RValue_Release(result);
    *result = RValue_MakeReal(0.0);
    // The last element first, so the row is allocated once.
    for (int32_t i = kMatrixEntries - 1; i >= 0; --i) {
        const RValue element = RValue_MakeReal(m[i]);
        RValue_SetIndexed(result, &element, i);
    }
}

// Named arrays because a string literal cannot be a template argument. They serve both as that
// argument and as the text in the reports.
constexpr char kSetViewMat[] = "camera_set_view_mat";
constexpr char kSetProjMat[] = "camera_set_proj_mat";
constexpr char kGetViewMat[] = "camera_get_view_mat";
constexpr char kGetProjMat[] = "camera_get_proj_mat";

// --- Views of the current room, through their built-in variables ---------------------------------

// The getter of the named variable for the view (an index outside 0..7 is view 0 there).
template <const char* Variable>
BUILTIN(F_ViewGet) {
    // Stands as the answer only when the view argument is missing; otherwise the read below
    // supplies the result.
    SetResult(result, -1);
    if (argc < 1) return;
    // The variable is found by name on each call and the view number is used as its array index,
    // so a view built-in gives what a script would get from reading the variable itself.
    Variable_BuiltIn_Read(Variable_BuiltIn_Find(Variable), self, ZVGetInt32(args, 0), result);
}

// Goes through the variable's own setter, so whatever that setter does on a write happens here
// too. A call with fewer than two arguments does nothing and reports nothing, and result is not
// written on any path.
template <const char* Variable>
BUILTIN(F_ViewSet) {
    if (argc < 2) return;
    const int32_t view = ZVGetInt32(args, 0);
    // Every view variable is written as a real, including the camera id, the visibility and the
    // surface id.
    RValue value = RValue_MakeReal(ZVGetReal(args, 1));
    Variable_BuiltIn_Write(Variable_BuiltIn_Find(Variable), self, view, &value);
}

// Names of built-in variables, not of functions: each one is shared by a getter row and a setter
// row, as kViewCamera is by view_get_camera and view_set_camera.
constexpr char kViewCamera[] = "view_camera";
constexpr char kViewVisible[] = "view_visible";
constexpr char kViewXPort[] = "view_xport";
constexpr char kViewYPort[] = "view_yport";
constexpr char kViewWPort[] = "view_wport";
constexpr char kViewHPort[] = "view_hport";
constexpr char kViewSurfaceId[] = "view_surface_id";

// Each row holds the script name, a description of the parameters, the function and its argument
// count. Only camera_create_view adds a range, 4 to 10: its four required values plus six optional
// ones.
constexpr BuiltinRow kCameraBuiltins[] = {
    {"camera_create", "-> id", F_CameraCreate, 0},
    {"camera_create_view", "x F, y F, width F, height F, [angle F], [target I], [speed x F], [speed y F], [border x F], [border y F] -> id", F_CameraCreateView, 4, ArgCountRange(4, 10)},
    {"camera_destroy", "camera I", F_CameraDestroy, 1},
    {"camera_apply", "camera I", F_CameraApply, 1},
    {"camera_get_active", "-> id", F_CameraGetActive, 0},
    {"camera_get_default", "-> id", F_CameraGetDefault, 0},
    {"camera_set_default", "camera I", F_CameraSetDefault, 1},
    {"camera_set_view_mat", "camera I, array A", F_CameraSetMatrix<&CCamera::SetViewMat, kSetViewMat>, 2},
    {"camera_set_proj_mat", "camera I, array A", F_CameraSetMatrix<&CCamera::SetProjMat, kSetProjMat>, 2},
    {"camera_set_update_script", "camera I, script I", F_CameraSetId<kSetUpdateScript>, 2},
    {"camera_set_begin_script", "camera I, script I", F_CameraSetId<kSetBeginScript>, 2},
    {"camera_set_end_script", "camera I, script I", F_CameraSetId<kSetEndScript>, 2},
    {"camera_set_view_pos", "camera I, x F, y F", F_CameraSetPair<kSetPos>, 3},
    {"camera_set_view_size", "camera I, width F, height F", F_CameraSetPair<kSetSize>, 3},
    {"camera_set_view_speed", "camera I, speed x F, speed y F", F_CameraSetPair<kSetSpeed>, 3},
    {"camera_set_view_border", "camera I, border x F, border y F", F_CameraSetPair<kSetBorder>, 3},
    {"camera_set_view_angle", "camera I, angle F", F_CameraSetViewAngle, 2},
    {"camera_set_view_target", "camera I, target I", F_CameraSetId<kSetTarget>, 2},
    {"camera_get_view_mat", "camera I -> array", F_CameraGetMatrix<&CCamera::GetViewMat, kGetViewMat>, 1},
    {"camera_get_proj_mat", "camera I -> array", F_CameraGetMatrix<&CCamera::GetProjMat, kGetProjMat>, 1},
    {"camera_get_update_script", "camera I -> id", F_CameraGetField<kGetUpdateScript>, 1},
    {"camera_get_begin_script", "camera I -> id", F_CameraGetField<kGetBeginScript>, 1},
    {"camera_get_end_script", "camera I -> id", F_CameraGetField<kGetEndScript>, 1},
    {"camera_get_view_x", "camera I -> real", F_CameraGetField<kGetViewX>, 1},
    {"camera_get_view_y", "camera I -> real", F_CameraGetField<kGetViewY>, 1},
    {"camera_get_view_width", "camera I -> real", F_CameraGetField<kGetViewWidth>, 1},
    {"camera_get_view_height", "camera I -> real", F_CameraGetField<kGetViewHeight>, 1},
    {"camera_get_view_speed_x", "camera I -> real", F_CameraGetField<kGetSpeedX>, 1},
    {"camera_get_view_speed_y", "camera I -> real", F_CameraGetField<kGetSpeedY>, 1},
    {"camera_get_view_border_x", "camera I -> real", F_CameraGetField<kGetBorderX>, 1},
    {"camera_get_view_border_y", "camera I -> real", F_CameraGetField<kGetBorderY>, 1},
    {"camera_get_view_angle", "camera I -> real", F_CameraGetField<kGetAngle>, 1},
    {"camera_get_view_target", "camera I -> id", F_CameraGetField<kGetTarget>, 1},
    {"view_get_camera", "view I -> id", F_ViewGet<kViewCamera>, 1},
    {"view_get_visible", "view I -> bool", F_ViewGet<kViewVisible>, 1},
    {"view_get_xport", "view I -> real", F_ViewGet<kViewXPort>, 1},
    {"view_get_yport", "view I -> real", F_ViewGet<kViewYPort>, 1},
    {"view_get_wport", "view I -> real", F_ViewGet<kViewWPort>, 1},
    {"view_get_hport", "view I -> real", F_ViewGet<kViewHPort>, 1},
    {"view_get_surface_id", "view I -> id", F_ViewGet<kViewSurfaceId>, 1},
    {"view_set_camera", "view I, value F", F_ViewSet<kViewCamera>, 2},
    {"view_set_visible", "view I, value F", F_ViewSet<kViewVisible>, 2},
    {"view_set_xport", "view I, value F", F_ViewSet<kViewXPort>, 2},
    {"view_set_yport", "view I, value F", F_ViewSet<kViewYPort>, 2},
    {"view_set_wport", "view I, value F", F_ViewSet<kViewWPort>, 2},
    {"view_set_hport", "view I, value F", F_ViewSet<kViewHPort>, 2},
    {"view_set_surface_id", "view I, value F", F_ViewSet<kViewSurfaceId>, 2},
};
// Counts 33 camera rows and 14 view rows. Adding or dropping a row stops the build until this
// number is changed with it.
static_assert(std::size(kCameraBuiltins) == 47, "the camera family registers 47 names");

}  // namespace

// The one function here outside the unnamed namespace; the rest is reached through the table it
// registers.
void InitCameraFunctions() { Code_AddFunctions(kCameraBuiltins); }
