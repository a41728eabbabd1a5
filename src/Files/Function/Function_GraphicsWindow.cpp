// Display and window built-ins over the window state, the window-system door and the display.
#include "Files/Function/Function_GraphicsWindow.h"

#include <string>

#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/WindowState.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"
#include "Files/Graphics/Device.h"
#include "SDL/Window.h"

namespace {

// Script calls about the display and the main window are passed on to the GR_Display_ and Window_
// functions, with arguments converted on the way in and answers on the way out. Numeric answers
// leave through SetNumber, with yes and no written as 1 and 0. Calls that change the display mode
// end in AfterModeChange, which resets the graphics at once, while display_reset only sets a
// countdown for a later reset. The window setters leave the result untouched.
void SetNumber(RValue* result, double value) { RValue_SetReal(result, value); }

// Display-mode changes reset the graphics whatever the window system answered.
void AfterModeChange(RValue* result, bool accepted) {
    // The caller's mode change has already run, since its answer is this function's argument, so
    // the reset comes after the new mode is in place.
    GR_D3D_Reset();
    SetNumber(result, accepted ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Display.

BUILTIN(F_DisplayGetWidth) { SetNumber(result, GR_Display_GetDisplayWidth()); }
BUILTIN(F_DisplayGetHeight) { SetNumber(result, GR_Display_GetDisplayHeight()); }
BUILTIN(F_DisplayGetColourDepth) { SetNumber(result, GR_Display_GetColourDepth()); }
BUILTIN(F_DisplayGetFrequency) { SetNumber(result, GR_Display_GetFrequency()); }
BUILTIN(F_DisplayGetOrientation) { SetNumber(result, 0); }  // landscape

BUILTIN(F_DisplaySetSize) {
    // Locals fix the order in which the arguments are converted; inside the call below the
    // compiler could choose any order.
    const int32_t width = ZVGetInt32(args, 0), height = ZVGetInt32(args, 1);
    AfterModeChange(result, GR_Display_SetSize(width, height));
}

BUILTIN(F_DisplaySetColourDepth) { AfterModeChange(result, GR_Display_SetColourDepth(ZVGetInt32(args, 0))); }
BUILTIN(F_DisplaySetFrequency) { AfterModeChange(result, GR_Display_SetFrequency(ZVGetInt32(args, 0))); }

BUILTIN(F_DisplaySetAll) {
    // Frequency comes before the colour depth, both in the script's arguments and in the call;
    // display_test_all uses the same order.
    const int32_t width = ZVGetInt32(args, 0), height = ZVGetInt32(args, 1), frequency = ZVGetInt32(args, 2),
                  bitsPerPixel = ZVGetInt32(args, 3);
    AfterModeChange(result, GR_Display_SetDisplayMode(width, height, frequency, bitsPerPixel));
}

BUILTIN(F_DisplayTestAll) {
    const int32_t width = ZVGetInt32(args, 0), height = ZVGetInt32(args, 1), frequency = ZVGetInt32(args, 2),
                  bitsPerPixel = ZVGetInt32(args, 3);
    // Asks about a mode without setting it, so the answer skips AfterModeChange and no graphics
    // reset follows.
    SetNumber(result, GR_Display_TestDisplayMode(width, height, frequency, bitsPerPixel) ? 1 : 0);
}

// Stores both settings first and then asks for the reset, so the reset finds them in place.
// Keeping the low byte means a level of 260 is passed on as 4 and -1 as 255. Nothing is written to
// the result.
BUILTIN(F_DisplayReset) {
    // The level's low byte; one the device cannot do is stored as 0.
    GR_Display_SetAntialiasing(ZVGetInt32(args, 0) & 0xFF);
    GR_Display_SetVsync(ZVGetBool(args, 1));
    // A full reset at the next frame, ahead of any size request waiting.
    Window_SetResetCountdown(kFullscreenCountdownFrames);
}

BUILTIN(F_DisplayMouseGetX) { SetNumber(result, GR_Display_GetMouseX()); }
BUILTIN(F_DisplayMouseGetY) { SetNumber(result, GR_Display_GetMouseY()); }

BUILTIN(F_DisplayMouseSet) {
    const int32_t x = ZVGetInt32(args, 0), y = ZVGetInt32(args, 1);
    GR_Display_SetMousePosition(x, y);
}

// Names of other platforms: 0, or nothing at all.
BUILTIN(F_WindowAnswerZero) { SetNumber(result, 0); }
// Touches neither the arguments nor the result, so a value passed to one of these names is not
// even converted.
BUILTIN(F_WindowIgnore) {}

// ---------------------------------------------------------------------------------------------
// Window.

BUILTIN(F_WindowGetX) { SetNumber(result, Window_GetX()); }
BUILTIN(F_WindowGetY) { SetNumber(result, Window_GetY()); }
BUILTIN(F_WindowGetWidth) { SetNumber(result, Window_GetWidth()); }
BUILTIN(F_WindowGetHeight) { SetNumber(result, Window_GetHeight()); }

BUILTIN(F_WindowSetPosition) {
    const int32_t x = ZVGetInt32(args, 0), y = ZVGetInt32(args, 1);
    Window_SetPosition(x, y);
}

BUILTIN(F_WindowSetSize) {
    const int32_t width = ZVGetInt32(args, 0), height = ZVGetInt32(args, 1);
    Window_SetSize(width, height);
}

BUILTIN(F_WindowSetRectangle) {
    const int32_t x = ZVGetInt32(args, 0), y = ZVGetInt32(args, 1), width = ZVGetInt32(args, 2),
                  height = ZVGetInt32(args, 3);
    // Place and size go over in one call, where window_set_position and window_set_size each
    // change one of them.
    Window_SetRectangle(x, y, width, height);
}

BUILTIN(F_WindowCenter) { Window_Center(); }

BUILTIN(F_WindowSetCaption) {
    const char* caption = ZVGetString(args, 0);
    // A missing caption is sent on as empty text, so Window_SetCaption does not receive a null
    // pointer.
    Window_SetCaption(caption != nullptr ? caption : "");
}

BUILTIN(F_WindowGetCaption) { RValue_SetString(result, Window_GetCaption().c_str()); }
BUILTIN(F_WindowSetColour) { Window_SetColour(static_cast<uint32_t>(ZVGetInt32(args, 0))); }
// Only the low 24 bits are reported, though the setter passes on all 32: a stored 0xFF0000FF reads
// back as 255. The mask also keeps the answer from exceeding 16777215.
BUILTIN(F_WindowGetColour) { SetNumber(result, Window_GetColour() & 0xFFFFFFu); }
BUILTIN(F_WindowSetCursor) { Window_SetCursor(ZVGetInt32(args, 0)); }
BUILTIN(F_WindowGetCursor) { SetNumber(result, Window_GetCursor()); }
BUILTIN(F_WindowSetFullscreen) { Window_SetFullscreen(ZVGetBool(args, 0)); }
BUILTIN(F_WindowGetFullscreen) { SetNumber(result, Window_GetFullscreen() ? 1 : 0); }
// Asks the main window itself. The name window_set_visible is bound to F_WindowIgnore, so a script
// cannot change this answer through it.
BUILTIN(F_WindowGetVisible) { SetNumber(result, MainWindow_IsVisible() ? 1 : 0); }
BUILTIN(F_WindowSetMinWidth) { Window_SetMinWidth(ZVGetInt32(args, 0)); }
BUILTIN(F_WindowSetMaxWidth) { Window_SetMaxWidth(ZVGetInt32(args, 0)); }
BUILTIN(F_WindowSetMinHeight) { Window_SetMinHeight(ZVGetInt32(args, 0)); }
BUILTIN(F_WindowSetMaxHeight) { Window_SetMaxHeight(ZVGetInt32(args, 0)); }
BUILTIN(F_WindowMouseGetX) { SetNumber(result, Window_MouseGetX()); }
BUILTIN(F_WindowMouseGetY) { SetNumber(result, Window_MouseGetY()); }

BUILTIN(F_WindowMouseSet) {
    const int32_t x = ZVGetInt32(args, 0), y = ZVGetInt32(args, 1);
    Window_SetMousePosition(x, y);
}

// The view number comes from the script and is passed on as given; the two views forms below take
// no argument and ask a different function with a fixed 0.
BUILTIN(F_WindowViewMouseGetX) { SetNumber(result, Window_ViewMouseGetX(ZVGetInt32(args, 0))); }
BUILTIN(F_WindowViewMouseGetY) { SetNumber(result, Window_ViewMouseGetY(ZVGetInt32(args, 0))); }
BUILTIN(F_WindowViewsMouseGetX) { SetNumber(result, Window_GetMouseX(0)); }
BUILTIN(F_WindowViewsMouseGetY) { SetNumber(result, Window_GetMouseY(0)); }

BUILTIN(F_WindowGetVisibleRects) {
    // The four numbers are converted and then dropped, so they cannot change the answer. The
    // conversion still runs, with whatever the reader does about an argument of the wrong kind,
    // and the cast to void marks the unused value as intended.
    for (int32_t i = 0; i < 4; ++i) (void)ZVGetReal(args, i);
    // This platform reports no visible rectangles: one empty row.
    ReturnRealArray(result, Window_GetVisibleRects());
}
