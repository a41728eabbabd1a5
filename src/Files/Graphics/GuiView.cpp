/*
 * Keeps the GUI settings in one static struct and turns them into the view matrix for GUI drawing
 * and the inverse that maps window pixels back to GUI units. Setters only store values; the
 * matrices follow them at the next GUI_ApplyView, which builds both from the current back buffer
 * and image sizes. GUI_SetProjection sets viewport and projection first and then calls it.
 * GUI_WindowToGUI and GUI_GetVisibleRect read what was last stored, so they lag behind a changed
 * setting until then.
 */
#include "Files/Graphics/GuiView.h"

#include <cmath>
#include <cstring>

#include "Files/Graphics/AppSurface.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/ViewPorts.h"
#include "OpenGL/GraphicsM.h"

namespace {

struct GuiSettings {
    int32_t width = -1;  // negative: not set
    int32_t height = -1;
    bool maximised = false;
    float maxScaleX = 1.0f, maxScaleY = 1.0f;
    float maxOffsetX = kGuiOffsetNotGiven, maxOffsetY = kGuiOffsetNotGiven;
    bool inPass = false;
    Matrix4 inverse = Matrix4::Identity();
    int32_t visible[4] = {0, 0, 0, 0};
};
GuiSettings s_gui;

// Keeps divisors usable: zero, NaN and infinity become 1, while negative scales pass through.
float ScaleOrOne(float scale) { return scale != 0.0f && std::isfinite(scale) ? scale : 1.0f; }

}  // namespace

void GUI_SetInverseMatrix(const float matrix[16]) { std::memcpy(s_gui.inverse.m, matrix, sizeof s_gui.inverse.m); }

// Also clears the in-pass flag and the visible rectangle; the view already set on the device
// stays.
void GUI_ResetView() { s_gui = GuiSettings{}; }

void GUI_WindowToGUI(float x, float y, float& guiX, float& guiY) {
    const float* m = s_gui.inverse.m;
    guiX = m[0] * x + m[4] * y + m[12];
    guiY = m[1] * x + m[5] * y + m[13];
}

void GUI_GetSize(int32_t& width, int32_t& height) {
    width = s_gui.width;
    height = s_gui.height;
}

// The maximised scales and offsets stay stored but are ignored once the flag is clear.
void GUI_SetSize(int32_t width, int32_t height) {
    s_gui.width = width;
    s_gui.height = height;
    s_gui.maximised = false;
}

// The stored width and height are left alone, so GUI_GetSize still reports them.
void GUI_SetMaximise(float xScale, float yScale, float xOffset, float yOffset) {
    s_gui.maximised = true;
    s_gui.maxScaleX = ScaleOrOne(xScale);
    s_gui.maxScaleY = ScaleOrOne(yScale);
    s_gui.maxOffsetX = xOffset;
    s_gui.maxOffsetY = yOffset;
}

bool GUI_IsMaximised() { return s_gui.maximised; }

void GUI_SetInPass(bool inPass) { s_gui.inPass = inPass; }
bool GUI_InPass() { return s_gui.inPass; }

GuiMatrices GUI_BuildMatrices(int32_t width, int32_t height, int32_t imageWidth, int32_t imageHeight) {
    GuiMatrices g{Matrix4::Identity(), Matrix4::Identity(), 1.0f, 1.0f, 0.0f, 0.0f};
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    if (s_gui.maximised) {
        // View space has its origin at the centre of the back buffer, so minus half the width puts
        // GUI x 0 at the left edge; a given offset shifts it from there.
        g.xOffset = -std::floor(w * 0.5f);
        if (s_gui.maxOffsetX != kGuiOffsetNotGiven) g.xOffset += s_gui.maxOffsetX;
        g.yOffset = -std::floor(h * 0.5f);
        if (s_gui.maxOffsetY != kGuiOffsetNotGiven) g.yOffset += s_gui.maxOffsetY;
        g.xScale = s_gui.maxScaleX;
        g.yScale = s_gui.maxScaleY;
    } else {
        const float dw = static_cast<float>(imageWidth), dh = static_cast<float>(imageHeight);
        // An unset size is scale 1: the image's pixels are GUI units. A zero one would divide by
        // zero and give a view with no inverse, so it counts as unset.
        if (s_gui.width > 0) g.xScale = ScaleOrOne(dw / static_cast<float>(s_gui.width));
        if (s_gui.height > 0) g.yScale = ScaleOrOne(dh / static_cast<float>(s_gui.height));
        // Half the image, not half the back buffer, so the GUI origin falls on the corner of a
        // centred image.
        g.xOffset = -std::floor(dw * 0.5f);
        g.yOffset = -std::floor(dh * 0.5f);
    }
    g.view.m[0] = g.xScale;
    g.view.m[5] = g.yScale;
    g.view.m[12] = g.xOffset;
    g.view.m[13] = g.yOffset;
    // Lifts depth 0 onto the near plane, which GUI_SetProjection places at 1.
    g.view.m[14] = 1.0f;
    g.inverse.m[0] = 1.0f / g.xScale;
    g.inverse.m[5] = 1.0f / g.yScale;
    // Solves pixel - w/2 = gui * scale + offset for gui. Back buffer 1920, image 1280 and GUI
    // width 640 give scale 2, offset -640 and -160 here, so pixel 320 maps to GUI 0.
    g.inverse.m[12] = -(w * 0.5f + g.xOffset) / g.xScale;
    g.inverse.m[13] = -(h * 0.5f + g.yOffset) / g.yScale;
    g.inverse.m[14] = -1.0f;
    return g;
}

void GUI_ApplyView() {
    int32_t width = 0, height = 0;
    AppSurface_BackBufferSize(width, height);
    const WindowRect image = Window_GetAppSurfaceRect();
    const GuiMatrices g = GUI_BuildMatrices(width, height, image.x2 - image.x1, image.y2 - image.y1);
    s_gui.inverse = g.inverse;
    GraphicsM_SetMatrix(kMatrixView, g.view.m);
    const float halfW = static_cast<float>(width) * 0.5f, halfH = static_cast<float>(height) * 0.5f;
    int32_t* v = s_gui.visible;
    // Floor and ceil round outwards, so partly visible units count. The same sizes give -160 to
    // 800.
    v[0] = static_cast<int32_t>(std::floor((-halfW - g.xOffset) / g.xScale));
    v[1] = static_cast<int32_t>(std::floor((-halfH - g.yOffset) / g.yScale));
    v[2] = static_cast<int32_t>(std::ceil((halfW - g.xOffset) / g.xScale));
    v[3] = static_cast<int32_t>(std::ceil((halfH - g.yOffset) / g.yScale));
    GraphicsSettings& s = g_GraphicsSettings;
    s.viewLeft = v[0], s.viewTop = v[1], s.viewRight = v[2], s.viewBottom = v[3];
    GR_D3D_MarkCullRectDirty();
}

void GUI_SetProjection() {
    int32_t width = 0, height = 0;
    AppSurface_BackBufferSize(width, height);
    GR_D3D_SetViewport(0, 0, width, height);
    Matrix4 projection;
    // The negative height makes y grow downwards.
    Matrix4_BuildOrtho(projection, static_cast<float>(width), -static_cast<float>(height), 1.0f, 32000.0f);
    GraphicsM_SetMatrix(kMatrixProjection, projection.m);
    GUI_ApplyView();
}

void GUI_GetVisibleRect(int32_t rect[4]) { std::memcpy(rect, s_gui.visible, sizeof s_gui.visible); }

void GUI_InstallSurfaceHooks() {
    SurfaceViewHooks hooks;
    hooks.inGuiPass = GUI_InPass;
    // The full setup, since a target reset needs viewport and projection as well as the view.
    hooks.applyGuiView = GUI_SetProjection;
    GR_Surface_SetViewHooks(hooks);
}
