#include "Files/Graphics/GuiView.h"

#include <cstring>

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float s_inverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
int32_t s_width = 0;
int32_t s_height = 0;

}  // namespace

void GUI_SetInverseMatrix(const float matrix[16]) { std::memcpy(s_inverse, matrix, sizeof s_inverse); }

void GUI_ResetView() {
    std::memcpy(s_inverse, kIdentity, sizeof s_inverse);
    s_width = s_height = 0;
}

void GUI_WindowToGUI(float x, float y, float& guiX, float& guiY) {
    guiX = s_inverse[0] * x + s_inverse[4] * y + s_inverse[12];
    guiY = s_inverse[1] * x + s_inverse[5] * y + s_inverse[13];
}

bool GUI_GetSize(int32_t& width, int32_t& height) {
    if (s_width <= 0 || s_height <= 0) return false;
    width = s_width;
    height = s_height;
    return true;
}

void GUI_SetSize(int32_t width, int32_t height) {
    s_width = width > 0 && height > 0 ? width : 0;
    s_height = width > 0 && height > 0 ? height : 0;
}
