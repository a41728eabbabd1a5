// The GUI layer: the coordinate space the GUI passes draw in over the whole back buffer. Its size
// is the game image's unless a script sets a GUI size, or asks for a maximised GUI with scales and
// offsets of its own. The inverse of the GUI view maps window pixels to GUI coordinates for the
// input code. Until the first frame sets it the inverse is the identity.
#pragma once
#include <cstdint>

#include "Files/Graphics/Matrix4.h"

// Offsets given to the maximised GUI hold this (2^31) when they were left out.
constexpr float kGuiOffsetNotGiven = 2147483648.0f;

// Row-major 4x4 with row vectors (translation in 12, 13).
void GUI_SetInverseMatrix(const float matrix[16]);
// Every GUI setting back to its start: no size, not maximised, the identity inverse.
void GUI_ResetView();
// X = m00·x + m10·y + m30 and Y = m01·x + m11·y + m31, in float.
void GUI_WindowToGUI(float x, float y, float& guiX, float& guiY);
// The width and height set with display_set_gui_size, each as given: a negative one (-1 at start
// and after display_set_gui_maximise) follows the display.
void GUI_GetSize(int32_t& width, int32_t& height);
// display_set_gui_size: stores both as given; ends a maximised GUI.
void GUI_SetSize(int32_t width, int32_t height);
// display_set_gui_maximise: scales of 0 count as 1 (a zero scale has no inverse); offsets of
// kGuiOffsetNotGiven are left out.
void GUI_SetMaximise(float xScale, float yScale, float xOffset, float yOffset);
bool GUI_IsMaximised();

// Set by the room drawing while its GUI passes run: settings changed then apply at once, and a
// surface target reset goes back to the GUI view.
void GUI_SetInPass(bool inPass);
bool GUI_InPass();

struct GuiMatrices {
    Matrix4 view;
    Matrix4 inverse;
    float xScale, yScale, xOffset, yOffset;
};
// The GUI view for a back buffer of width x height and the game image lying over the area
// (x1, y1)-(x2, y2) of it (Window_GetAppSurfaceRect).
GuiMatrices GUI_BuildMatrices(int32_t width, int32_t height, int32_t imageWidth, int32_t imageHeight);
// The view and its inverse built for the current back buffer and image; the view set on the
// device, the visible GUI rectangle made the culling rectangle.
void GUI_ApplyView();
// Viewport over the whole back buffer, the GUI's projection (y downwards), then GUI_ApplyView.
void GUI_SetProjection();
// The visible GUI rectangle {x1, y1, x2, y2} of the last GUI_ApplyView.
void GUI_GetVisibleRect(int32_t rect[4]);
// What the surface code calls on a target reset during the GUI passes.
void GUI_InstallSurfaceHooks();
