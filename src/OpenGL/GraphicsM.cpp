#include "OpenGL/GraphicsM.h"

#include "OpenGL/GLApi.h"
#include "OpenGL/Graphics_DisplayM.h"

namespace {
float Channel(uint32_t argb, int shift) { return static_cast<float>((argb >> shift) & 0xFFu) / 255.0f; }
}  // namespace

void GraphicsM_Clear(uint32_t argb, float depth, int32_t stencil, uint32_t targets) {
    if (!DisplayM_HasDevice() || (targets & kClearAll) == 0) return;
    GLbitfield mask = 0;
    // Write masks left by drawing would keep a clear from reaching the buffers.
    if (targets & kClearColour) {
        g_GL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        g_GL.ClearColor(Channel(argb, 16), Channel(argb, 8), Channel(argb, 0), Channel(argb, 24));
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (targets & kClearDepth) {
        g_GL.DepthMask(GL_TRUE);
        g_GL.ClearDepth(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (targets & kClearStencil) {
        g_GL.StencilMask(0xFFFFFFFFu);
        g_GL.ClearStencil(stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    g_GL.Clear(mask);
    DisplayM_CheckError("glClear", __FILE__, __LINE__);
}
