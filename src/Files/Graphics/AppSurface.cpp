/*
 * Keeps the application surface in step with its settings and copies it onto the current target.
 * Switching it on or off and asking for a new size only leave notes in g_AppSurface.
 * AppSurface_Prepare acts on them at the start of a frame and writes the surface's id and size to
 * g_ApplicationSurface, so a change made during a frame does not touch the surface that frame is
 * using. AppSurface_Draw then works out the placement and draws the image.
 */
#include "Files/Graphics/AppSurface.h"

#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/Surface.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/VertexBuilderM.h"

AppSurfaceSettings g_AppSurface;

namespace {

// The states the copy switches off on the device itself, past the cache; the cache's values are
// applied again afterwards.
constexpr int32_t kCopyStatesOff[] = {kRsCullMode, kRsDepthTest, kRsLighting, kRsFog,
                                      kRsAlphaBlend, kRsAlphaTest, kRsStencil};

}  // namespace

void AppSurface_Reset(int32_t width, int32_t height, bool keepAspect) {
    g_AppSurface = AppSurfaceSettings{};
    g_AppSurface.keepAspect = keepAspect;
    g_ApplicationSurface.id = kNoApplicationSurface;
    g_ApplicationSurface.width = width;
    g_ApplicationSurface.height = height;
}

void AppSurface_BackBufferSize(int32_t& width, int32_t& height) {
    width = DisplayM_GetBackBufferWidth();
    height = DisplayM_GetBackBufferHeight();
    if (width <= 0 || height <= 0) {
        width = g_GraphicsSettings.renderWidth;
        height = g_GraphicsSettings.renderHeight;
    }
}

void AppSurface_Prepare() {
    AppSurfaceSettings& a = g_AppSurface;
    ApplicationSurfaceState& s = g_ApplicationSurface;
    if (a.enabled) {
        // inUse still holds the previous frame's value here, so the remembered size returns only
        // after a frame spent switched off. Off and on again within one frame changes nothing.
        if (!a.inUse && a.rememberedWidth > 0 && a.rememberedHeight > 0) {
            s.width = a.rememberedWidth;
            s.height = a.rememberedHeight;
        }
        if (s.id < 0 || !GR_Surface_Exists(s.id)) {
            // The flag is up only around this call, so code running inside it can tell this
            // surface from others.
            a.creating = true;
            const int32_t id = GR_Surface_Create(s.width, s.height, -1);
            a.creating = false;
            Window_SetGameSize(s.width, s.height);
            // A failed creation is stored as no surface, which makes the next frame try again.
            s.id = id < 0 ? kNoApplicationSurface : id;
        }
        // Comes after the creation so that there is a surface to resize. A request made while the
        // surface is off waits until it is on.
        if (a.resizePending) {
            a.resizePending = false;
            GR_Surface_Resize(s.id, a.pendingWidth, a.pendingHeight);
            s.width = a.pendingWidth;
            s.height = a.pendingHeight;
        }
    } else {
        AppSurface_BackBufferSize(s.width, s.height);
        if (GR_Surface_Exists(s.id)) GR_Surface_Free(s.id, true);
        s.id = kNoApplicationSurface;
    }
    a.inUse = a.enabled;
}

void AppSurface_SetEnabled(bool enabled) {
    AppSurfaceSettings& a = g_AppSurface;
    // Every call made while the surface is on keeps its size, switching it on again included: a
    // surface switched back on in the frame after it was off then takes the size it has now.
    if (a.enabled) {
        a.rememberedWidth = g_ApplicationSurface.width;
        a.rememberedHeight = g_ApplicationSurface.height;
    }
    a.enabled = enabled;
}

void AppSurface_RequestResize(int32_t width, int32_t height) {
    g_AppSurface.resizePending = true;
    g_AppSurface.pendingWidth = width;
    g_AppSurface.pendingHeight = height;
}

bool AppSurface_InUse() { return g_AppSurface.inUse && GR_Surface_Exists(g_ApplicationSurface.id); }
int32_t AppSurface_Id() { return g_ApplicationSurface.id; }

AppSurfacePlacement AppSurface_Place(float sw, float sh, float w, float h, bool keepAspect) {
    AppSurfacePlacement p{0.0f, 0.0f, w, h};
    if (!keepAspect || sw <= 0.0f || sh <= 0.0f) return p;
    const float aspect = sw / sh;
    // The height the image would have at full width. A 400 x 300 image in 800 x 800 gives 600, so
    // it is centred from top 100 to bottom 700. In 800 x 300 the height is the limit, and the
    // image is 400 wide from left 200 to right 600.
    const float fullWidthHeight = w / aspect;
    if (h > fullWidthHeight) {
        const float imageHeight = sh / sw * w;
        p.top = (h - imageHeight) * 0.5f;
        p.bottom = p.top + imageHeight;
    } else if (h < fullWidthHeight) {
        const float imageWidth = h * aspect;
        p.left = (w - imageWidth) * 0.5f;
        p.right = p.left + imageWidth;
    }
    return p;
}

void AppSurface_Draw(int32_t id, float x, float y, float w, float h, bool keepAspect, bool setStates) {
    // Geometry still waiting must be drawn before the states change.
    VertexBuilderM_Flush();
    if (GR_Texture_GetGPUTexture(GR_Surface_GetTexture(id)) == nullptr) return;
    const float sw = static_cast<float>(GR_Surface_GetWidth(id));
    const float sh = static_cast<float>(GR_Surface_GetHeight(id));
    if (setStates)
        for (const int32_t state : kCopyStatesOff) GraphicsM_SetRenderState(state, 0);
    const AppSurfacePlacement p = AppSurface_Place(sw, sh, w, h, keepAspect);
    GR_Surface_DrawStretched(id, x + p.left, y + p.top, p.right - p.left, p.bottom - p.top, 0xFFFFFF, 1.0f);
    // The copy itself may still be waiting in the builder and has to go out before ApplyAll brings
    // blending and tests back.
    VertexBuilderM_Flush();
    if (setStates) {
        int32_t backWidth = 0, backHeight = 0;
        AppSurface_BackBufferSize(backWidth, backHeight);
        g_AppSurface.displayRect = {static_cast<int32_t>(p.left), 0, static_cast<int32_t>(p.right), backHeight};
        g_RenderStateCache.ApplyAll();
    }
}
