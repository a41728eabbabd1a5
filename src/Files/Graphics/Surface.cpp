#include "Files/Graphics/Surface.h"

#include <cstring>

#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Support/ErrorReport.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/TexturesM.h"
#include "OpenGL/VertexBuilderM.h"
#include "Platform/Hash.h"

ApplicationSurfaceState g_ApplicationSurface;

namespace {

constexpr int32_t kSlots = 4;
constexpr int32_t kSurfaceBuckets = 128;
constexpr float kDegreesToRadians = 0.017453292f;
// A grab of more pixels than a memory block holds could only be a bad rectangle.
constexpr int64_t kMaxGrabBytes = INT32_MAX;
constexpr char kStackFull[] =
    "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";

struct SurfaceState {
    Hash<CSurface> map{kSurfaceBuckets};
    int32_t nextId = 0;
    int32_t targets[kSlots] = {-1, -1, -1, -1};
    SurfaceTargetFrame stack[kSurfaceStackFrames] = {};
    // Beside each frame: the camera active when its target was set (-1 none), which its reset
    // makes active again.
    int32_t activeCamera[kSurfaceStackFrames] = {};
    // Beside each frame: the view whose contents were being drawn when its target was set.
    uint32_t setInView[kSurfaceStackFrames] = {};
    int32_t saved = 0;  // frames on the stack
    SurfaceViewMark view;
    uint32_t lastViewSerial = 0;
    SurfaceViewHooks hooks;
};

SurfaceState& State() {
    static SurfaceState state;
    return state;
}

GPUTexture* TextureOf(const CSurface* surface) {
    return surface != nullptr ? GR_Texture_GetGPUTexture(surface->texture) : nullptr;
}

// Whether the device can hold a render target of this size: one it refuses is not made at all,
// rather than asked for and reported as a failed device call.
bool DeviceTakes(int32_t width, int32_t height) {
    const int32_t largest = DisplayM_GetMaxTextureSize();
    return width >= 1 && height >= 1 && width <= largest && height <= largest;
}

int32_t Create(int32_t width, int32_t height, int32_t id, bool depth, int32_t format) {
    SurfaceState& state = State();
    CSurface* surface = nullptr;
    const bool made = id < 0;
    if (made) {
        id = state.nextId;
        while (state.map.Find(id) != nullptr) ++id;
        surface = new CSurface{id, -1, 0, 0};
        if (state.map.Insert(id, surface) == nullptr) {
            delete surface;
            return -1;
        }
    } else {
        surface = state.map.Find(id);
        if (surface == nullptr) return -1;
    }
    // The table always gives a slot. With a device the texture is made at once: a surface whose
    // texture cannot be made (a size beyond the device's, no memory for it) is a failure, not a
    // surface that exists and draws nothing. A new record goes again; a record made again (a
    // resize) stays without a texture. Without a device nothing can be made yet: the slot holds
    // no texture, and the surface draws nothing and cannot be a target.
    const bool device = DisplayM_HasDevice();
    const int32_t texture = device && !DeviceTakes(width, height)
                                ? -1
                                : GR_Texture_CreateRenderTarget(width, height, true, depth, format);
    if (device && (texture < 0 || !TexturesM_MakeResources(GR_Texture_GetGPUTexture(texture)))) {
        GR_Texture_Free(texture);
        if (made) {
            state.map.Remove(id, kHashDelete);
        } else {
            surface->texture = -1;
            surface->width = surface->height = 0;
        }
        return -1;
    }
    if (made) state.nextId = id + 1;
    surface->texture = texture;
    surface->width = width;
    surface->height = height;
    if (id == g_ApplicationSurface.id) {
        g_ApplicationSurface.width = width;
        g_ApplicationSurface.height = height;
    }
    return id;
}

}  // namespace

void GR_Surface_SetViewHooks(const SurfaceViewHooks& hooks) { State().hooks = hooks; }

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id) { return Create(width, height, id, false, 0); }

int32_t GR_Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t format) {
    return Create(width, height, id, true, format);
}

CSurface* GR_Surface_Get(int32_t id) { return State().map.Find(id); }
bool GR_Surface_Exists(int32_t id) { return GR_Surface_Get(id) != nullptr; }

int32_t GR_Surface_GetWidth(int32_t id) {
    if (id == g_ApplicationSurface.id) return g_ApplicationSurface.width;
    const CSurface* surface = GR_Surface_Get(id);
    return surface != nullptr ? surface->width : -1;
}

int32_t GR_Surface_GetHeight(int32_t id) {
    if (id == g_ApplicationSurface.id) return g_ApplicationSurface.height;
    const CSurface* surface = GR_Surface_Get(id);
    return surface != nullptr ? surface->height : -1;
}

int32_t GR_Surface_GetTexture(int32_t id) {
    const CSurface* surface = GR_Surface_Get(id);
    return surface != nullptr ? surface->texture : -1;
}

int32_t GR_Surface_GetTarget(int32_t slot) { return slot >= 0 && slot < kSlots ? State().targets[slot] : -1; }
int32_t GR_Surface_SavedFrames() { return State().saved; }

CSurface* GR_Surface_FreeTexture(int32_t id) {
    SurfaceState& state = State();
    CSurface* surface = state.map.Find(id);
    if (surface == nullptr) return nullptr;
    bool target = false;
    for (int32_t slot = 0; slot < kSlots; ++slot) target = target || state.targets[slot] == id;
    if (target) GR_Surface_ResetTarget();
    // A surface still bound to slot 1..3 at this level would stay a target after the reset, and
    // the back end refuses to free a target: unbind it so its texture can go.
    for (int32_t slot = 1; slot < kSlots; ++slot)
        if (state.targets[slot] == id) {
            TexturesM_SetRenderTarget(slot, nullptr);
            state.targets[slot] = -1;
        }
    GR_Texture_Free(surface->texture);
    return surface;
}

void GR_Surface_Free(int32_t id, bool force) {
    if (id == g_ApplicationSurface.id && !force) return;
    VertexBuilderM_Flush();
    if (GR_Surface_FreeTexture(id) != nullptr) State().map.Remove(id, kHashDelete);
}

std::vector<int32_t> GR_Surface_Ids() {
    std::vector<int32_t> ids;
    const SurfaceState& state = State();
    for (auto* node = state.map.First(); node != nullptr; node = state.map.Next(node)) ids.push_back(node->key);
    return ids;
}

void GR_Surface_FreeAll() {
    SurfaceState& state = State();
    for (auto* node = state.map.First(); node != nullptr; node = state.map.Next(node)) {
        VertexBuilderM_Flush();
        GR_Surface_FreeTexture(node->key);
    }
    state.map.Clear(kHashDelete);
    g_ApplicationSurface.id = kNoApplicationSurface;
}

void GR_Surface_Shutdown() {
    GR_Surface_FreeAll();
    SurfaceState& state = State();
    state.nextId = 0;
    state.saved = 0;
    state.view = SurfaceViewMark{};
    for (int32_t& target : state.targets) target = -1;
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height) {
    VertexBuilderM_Flush();
    CSurface* surface = GR_Surface_FreeTexture(id);
    if (surface == nullptr) return false;
    surface->texture = -1;
    surface->width = surface->height = 0;
    if (id == g_ApplicationSurface.id) g_ApplicationSurface.width = g_ApplicationSurface.height = 1;
    return GR_Surface_Create(width, height, id) >= 0;
}

namespace {

// The viewport, view and perspective as they stand, without targets.
SurfaceTargetFrame ViewState() {
    const GraphicsSettings& s = g_GraphicsSettings;
    return {s.viewportX, s.viewportY,  s.viewportWidth, s.viewportHeight,      s.viewX, s.viewY,
            s.viewWidth, s.viewHeight, s.viewAngle,     s.perspective ? 1 : 0, {}};
}

bool SetTarget(int32_t slot, int32_t id, bool roomTarget) {
    if (slot < 0 || slot >= kSlots || !DisplayM_HasDevice()) return false;
    VertexBuilderM_Flush();
    SurfaceState& state = State();
    const CSurface* surface = GR_Surface_Get(id);
    GPUTexture* texture = TextureOf(surface);
    // A texture the device could not make (no size, no format) cannot be drawn into.
    if (texture == nullptr || !TexturesM_MakeResources(texture) || state.saved >= kSurfaceStackFrames) return false;
    if (slot > 0) {
        state.targets[slot] = id;
        return TexturesM_SetRenderTarget(slot, texture);
    }
    state.activeCamera[state.saved] = GR_ActiveCameraId();
    state.setInView[state.saved] = state.view.serial;
    SurfaceTargetFrame& frame = state.stack[state.saved++];
    frame = ViewState();
    std::memcpy(frame.targets, state.targets, sizeof frame.targets);
    if (!TexturesM_PushRenderTarget(roomTarget)) {
        // The refused push leaves nothing to reset: the frame goes too, so later resets pop the
        // frames of the targets that were set.
        --state.saved;
        ErrorReport(kStackFull, false);
        return false;
    }
    if (!TexturesM_SetRenderTarget(0, texture)) return false;
    GR_D3D_SetViewport(0, 0, surface->width, surface->height);
    GR_SetViewThroughCamera(0, 0, float(surface->width), float(surface->height), 0);
    state.targets[0] = id;
    GR_D3D_MarkCullRectDirty();
    return true;
}

}  // namespace

bool GR_Surface_SetTarget(int32_t slot, int32_t id) { return SetTarget(slot, id, false); }
bool GR_Surface_SetRoomTarget(int32_t id) { return SetTarget(0, id, true); }

bool GR_Surface_ResetTarget() {
    if (!DisplayM_HasDevice()) return false;
    VertexBuilderM_Flush();
    if (!TexturesM_PopRenderTarget()) return false;
    SurfaceState& state = State();
    if (state.saved == 0) {
        state.targets[0] = -1;
        return false;
    }
    const SurfaceTargetFrame& frame = state.stack[--state.saved];
    // A target set elsewhere (another view, before the views) gives back the view being drawn.
    const bool elsewhere = state.view.serial != 0 && state.setInView[state.saved] != state.view.serial;
    const SurfaceTargetFrame& back = elsewhere ? state.view.state : frame;
    const int32_t activeCamera = elsewhere ? state.view.camera : state.activeCamera[state.saved];
    g_GraphicsSettings.perspective = back.perspective != 0;
    std::memcpy(state.targets, frame.targets, sizeof state.targets);
    const SurfaceViewHooks& hooks = state.hooks;
    if (hooks.inGuiPass != nullptr && hooks.inGuiPass()) {
        if (hooks.applyGuiView != nullptr) hooks.applyGuiView();
    } else {
        GR_D3D_SetViewport(back.viewportX, back.viewportY, back.viewportWidth, back.viewportHeight);
        GR_RestoreViewThroughCamera(activeCamera, back.viewX, back.viewY, back.viewWidth, back.viewHeight,
                                    back.viewAngle);
    }
    GR_D3D_MarkCullRectDirty();
    return true;
}

SurfaceViewMark GR_Surface_BeginView() {
    SurfaceState& state = State();
    const SurfaceViewMark previous = state.view;
    if (++state.lastViewSerial == 0) state.lastViewSerial = 1;
    state.view.serial = state.lastViewSerial;
    state.view.state = ViewState();
    state.view.camera = GR_ActiveCameraId();
    return previous;
}

void GR_Surface_EndView(const SurfaceViewMark& previous) { State().view = previous; }

TBitmap* GR_Surface_GrabRect(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!DisplayM_HasDevice()) return nullptr;
    VertexBuilderM_Flush();
    GPUTexture* texture = TextureOf(GR_Surface_Get(id));
    if (texture == nullptr || width <= 0 || height <= 0 || int64_t(width) * height > kMaxGrabBytes / 4)
        return nullptr;
    const std::vector<uint8_t> pixels = GraphicsM_ReadPixels(texture, x, y, width, height);
    if (pixels.empty()) return nullptr;
    return TBitmap_Create32(width, height, pixels.data(), width, height);
}

void GR_Surface_Draw(int32_t id, float x, float y) {
    if (const CSurface* surface = GR_Surface_Get(id)) GR_Texture_Draw(surface->texture, x, y);
}

void GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                        float alpha) {
    if (const CSurface* surface = GR_Surface_Get(id))
        GR_Texture_DrawExt(surface->texture, 0, 0, x, y, xScale, yScale, angle * kDegreesToRadians, colour, alpha);
}

void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha) {
    const CSurface* surface = GR_Surface_Get(id);
    if (surface == nullptr || width <= 0 || height <= 0 || surface->width <= 0 || surface->height <= 0) return;
    GR_Texture_DrawExt(surface->texture, 0, 0, x, y, width / float(surface->width), height / float(surface->height), 0,
                       colour, alpha);
}

bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, float alpha) {
    const CSurface* surface = GR_Surface_Get(id);
    if (surface == nullptr) {
        ErrorReport("Trying to use non-existing surface.", false);
        return false;
    }
    GR_Texture_DrawPart(surface->texture, left, top, width, height, x, y, xScale, yScale, 0, colour, alpha);
    return true;
}

void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha) {
    if (const CSurface* surface = GR_Surface_Get(id))
        GR_Texture_DrawGeneral(surface->texture, left, top, width, height, x, y, xScale, yScale,
                               angle * kDegreesToRadians, c1, c2, c3, c4, alpha);
}

void GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool htiled, bool vtiled,
                          float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                          float alpha) {
    if (const CSurface* surface = GR_Surface_Get(id))
        GR_Texture_DrawTiled(surface->texture, 0, 0, x, y, xScale, yScale, htiled, vtiled, areaLeft, areaTop,
                             areaWidth, areaHeight, colour, alpha);
}
