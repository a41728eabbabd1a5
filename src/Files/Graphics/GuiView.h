// The GUI layer's view as the input code needs it: the inverse of the GUI matrix, which maps
// window pixels to GUI coordinates, and the GUI size set by scripts. Until the GUI layer sets them
// the matrix is the identity (GUI coordinates are window pixels) and no size is set.
#pragma once
#include <cstdint>

// Row-major 4x4 with row vectors (translation in 12, 13).
void GUI_SetInverseMatrix(const float matrix[16]);
void GUI_ResetView();
// X = m00·x + m10·y + m30 and Y = m01·x + m11·y + m31, in float.
void GUI_WindowToGUI(float x, float y, float& guiX, float& guiY);
// The size set with display_set_gui_size; false when none is set.
bool GUI_GetSize(int32_t& width, int32_t& height);
void GUI_SetSize(int32_t width, int32_t height);  // 0 or less: none
