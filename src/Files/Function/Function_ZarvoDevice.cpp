// Virtual keys, the raw and GUI positions of the mouse and touch devices, tilt and keypad, the GUI
// layer's size, the application surface's switches, screen density and window focus.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Window.h"
#include "Files/Function/Function_Zarvo.h"
#include "Files/Graphics/AppSurface.h"
#include "Files/Graphics/Display.h"
#include "Files/Graphics/GuiView.h"
#include "Files/IO/Input.h"
#include "Files/IO/VirtualButtons.h"
#include "Files/Variable/RValueConvert.h"

namespace {

constexpr uint32_t kDeviceCount = 10;
constexpr char kIllegalHandle[] = "Illegal virtual key handle";

// A script's virtual-key handle is the slot + 1; -1 after the report for a slot outside 0..127.
int32_t SlotOfHandle(const RValue* args) {
    const int64_t slot = int64_t(ZVGetInt32(args, 0)) - 1;
    if (slot < 0 || slot >= kVirtualButtonCount) {
        ErrorReport(kIllegalHandle, false);
        return -1;
    }
    return static_cast<int32_t>(slot);
}

// The GUI position of a device's window position; false for a device outside 0..9 (tested as
// unsigned, so negative numbers are outside).
bool DeviceToGui(const RValue* args, float& guiX, float& guiY) {
    const auto device = static_cast<uint32_t>(ZVGetInt32(args, 0));
    if (device >= kDeviceCount) return false;
    const auto d = static_cast<int32_t>(device);
    GUI_WindowToGUI(static_cast<float>(IO_GetDeviceX(d)), static_cast<float>(IO_GetDeviceY(d)), guiX, guiY);
    return true;
}

// Settings changed while the GUI passes draw apply at once.
void ApplyGuiIfDrawing() {
    if (GUI_InPass()) GUI_ApplyView();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Virtual keys.

BUILTIN(F_VirtualKeyAdd) {
    RValue_SetReal(result, -1.0);
    VirtualButton* button = IO_FindFreeVirtualButton();
    if (button == nullptr) return;
    const int32_t x = ZVGetInt32(args, 0), y = ZVGetInt32(args, 1);
    const int32_t width = ZVGetInt32(args, 2), height = ZVGetInt32(args, 3);
    VirtualButton_SetRect(*button, x, y, width, height);
    button->key = ZVGetInt32(args, 4);
    button->flags = kVirtualButtonInUse;  // not shown until virtual_key_show
    button->u = button->v = 0;
    button->button = 0;
    RValue_SetReal(result, button->index + 1);
}

BUILTIN(F_VirtualKeyDelete) {
    const int32_t slot = SlotOfHandle(args);
    if (slot >= 0) IO_DeleteVirtualButton(slot);
}

BUILTIN(F_VirtualKeyShow) {
    const int32_t slot = SlotOfHandle(args);
    if (slot >= 0) IO_ShowVirtualButton(slot, true);
}

BUILTIN(F_VirtualKeyHide) {
    const int32_t slot = SlotOfHandle(args);
    if (slot >= 0) IO_ShowVirtualButton(slot, false);
}

// ---------------------------------------------------------------------------------------------
// Devices.

BUILTIN(F_DeviceMouseRawX) { RValue_SetReal(result, IO_GetDeviceX(ZVGetInt32(args, 0))); }
BUILTIN(F_DeviceMouseRawY) { RValue_SetReal(result, IO_GetDeviceY(ZVGetInt32(args, 0))); }

BUILTIN(F_DeviceMouseXToGui) {
    float x = 0.0f, y = 0.0f;
    if (DeviceToGui(args, x, y)) RValue_SetReal(result, std::floor(x));
}

BUILTIN(F_DeviceMouseYToGui) {
    float x = 0.0f, y = 0.0f;
    if (DeviceToGui(args, x, y)) RValue_SetReal(result, std::floor(y));
}

// No tilt sensor and no on-screen keypad here.
BUILTIN(F_DeviceGetTiltX) { RValue_SetReal(result, 0.0); }
BUILTIN(F_DeviceGetTiltY) { RValue_SetReal(result, 0.0); }
BUILTIN(F_DeviceGetTiltZ) { RValue_SetReal(result, 0.0); }
BUILTIN(F_DeviceIsKeypadOpen) { RValue_SetReal(result, 0.0); }

// ---------------------------------------------------------------------------------------------
// The application surface.

BUILTIN(F_ApplicationSurfaceEnable) { AppSurface_SetEnabled(ZVGetReal(args, 0) > 0.5); }
BUILTIN(F_ApplicationSurfaceIsEnabled) { RValue_SetReal(result, g_AppSurface.enabled ? 1.0 : 0.0); }
BUILTIN(F_ApplicationSurfaceDrawEnable) { g_AppSurface.autoDraw = ZVGetReal(args, 0) > 0.5; }

BUILTIN(F_ApplicationGetPosition) {
    const WindowRect rect = Window_GetAppSurfaceRect();
    ReturnRealArray(result, 4, static_cast<double>(rect.x1), static_cast<double>(rect.y1),
                    static_cast<double>(rect.x2), static_cast<double>(rect.y2));
}

// ---------------------------------------------------------------------------------------------
// The GUI layer and the screen.

// Width and height each answer their own setting when it is 0 or more, else the device's.
BUILTIN(F_DisplayGetGuiWidth) {
    int32_t width = 0, height = 0;
    GUI_GetSize(width, height);
    RValue_SetReal(result, width >= 0 ? width : Display_GetDeviceWidth());
}

BUILTIN(F_DisplayGetGuiHeight) {
    int32_t width = 0, height = 0;
    GUI_GetSize(width, height);
    RValue_SetReal(result, height >= 0 ? height : Display_GetDeviceHeight());
}

BUILTIN(F_DisplaySetGuiSize) {
    const int32_t width = ZVGetInt32(args, 0), height = ZVGetInt32(args, 1);
    GUI_SetSize(width, height);
    ApplyGuiIfDrawing();
}

// (xscale, yscale, xoffset, yoffset), each optional: what is left out keeps its default.
BUILTIN(F_DisplaySetGuiMaximise) {
    float values[4] = {1.0f, 1.0f, kGuiOffsetNotGiven, kGuiOffsetNotGiven};
    for (int32_t i = 0; i < argc && i < 4; ++i) values[i] = ZVGetFloat(args, i);
    GUI_SetSize(-1, -1);
    GUI_SetMaximise(values[0], values[1], values[2], values[3]);
    ApplyGuiIfDrawing();
}

BUILTIN(F_DisplayGetDpiX) { RValue_SetReal(result, Display_GetDpiX()); }
BUILTIN(F_DisplayGetDpiY) { RValue_SetReal(result, Display_GetDpiY()); }
BUILTIN(F_WindowHasFocus) { RValue_SetReal(result, Window_HasFocus() ? 1.0 : 0.0); }
