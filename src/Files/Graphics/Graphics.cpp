#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/ShaderTranslator.h"
#include "Files/Graphics/VertexBuffer.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "Files/Context/CommandLine.h"
#include "Files/Context/RunState.h"
#include "Files/Graphics/Display.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Matrix4.h"
#include "Files/Graphics/Model3D.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/VertexFormat.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Room/Room.h"
#include "Files/Run/ServiceBackends.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Services/Profiler.h"
#include "Files/Support/Common.h"
#include "Image/ImageDecode.h"
#include "OpenGL/GraphicsHooks.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/TexturesM.h"
#include "OpenGL/VertexBuilderM.h"
#include "SDL/Window.h"

namespace {

void StoreViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    GraphicsSettings& s = g_GraphicsSettings;
    s.viewportX = x, s.viewportY = y, s.viewportWidth = width, s.viewportHeight = height;
    DisplayM_SetViewport(x, y, width, height);
}
}  // namespace

namespace {
CameraServices s_cameraServices;
SceneHooks s_sceneHooks;

void Notify(void (*hook)()) {
    if (hook != nullptr) hook();
}
}  // namespace

int32_t g_DisplayAALevels = 0;

void GR_SetCameraServices(const CameraServices& services) { s_cameraServices = services; }
void GR_SetSceneHooks(const SceneHooks& hooks) { s_sceneHooks = hooks; }

void GR_SetViewThroughCamera(float x, float y, float width, float height, float angle) {
    if (g_GameHeader.isVersion2 && s_cameraServices.setView != nullptr)
        s_cameraServices.setView(x, y, width, height, angle);
    else
        GR_D3D_SetView(x, y, width, height, angle);
}

int32_t GR_ActiveCameraId() {
    return g_GameHeader.isVersion2 && s_cameraServices.activeId != nullptr ? s_cameraServices.activeId() : -1;
}

void GR_RestoreViewThroughCamera(int32_t activeId, float x, float y, float width, float height, float angle) {
    if (g_GameHeader.isVersion2 && s_cameraServices.restoreView != nullptr)
        s_cameraServices.restoreView(activeId, x, y, width, height, angle);
    else
        GR_SetViewThroughCamera(x, y, width, height, angle);
}

bool GR_ActiveCameraIs2D() {
    return !g_GameHeader.isVersion2 || s_cameraServices.activeIs2D == nullptr || s_cameraServices.activeIs2D();
}

void GR_InstallBackEndHooks() {
    GraphicsHooks hooks;
    hooks.flushStateCache = [] { g_RenderStateCache.Flush(); };
    hooks.getTextureRepeat = GR_D3D_GetTextureRepeat;
    hooks.setTextureRepeat = GR_D3D_SetTextureRepeat;
    // A batch's texture is bound when the batch is drawn, before the states requested since it was
    // queued are applied: it takes the mip mode its vertices were queued under.
    hooks.samplerMipMode = [](int32_t stage) {
        return static_cast<int32_t>(g_RenderStateCache.GetAppliedSamplerState(stage, kSamplerMipEnable));
    };
    hooks.markCullRectStale = GR_D3D_MarkCullRectDirty;
    hooks.pngInfo = [](const uint8_t* data, uint32_t size, int32_t& width, int32_t& height) {
        return ImageDecode_PNGInfo(data, size, width, height, false);
    };
    hooks.decodePng = [](const uint8_t* data, uint32_t size, int32_t& width, int32_t& height) {
        return ImageDecode_PNG(data, size, width, height, true);
    };
    hooks.findVertexFormat = VertexFormat_FindInfo;
    GraphicsM_SetHooks(hooks);
}

namespace {
// What os_get_info reports of the device: the GL strings stand for the adapter's description.
void PublishAdapterInfo() {
    const DisplayAdapterStrings gl = DisplayM_GetAdapterStrings();
    VideoAdapterInfo info;
    if (!gl.renderer.empty()) info.description = gl.renderer + " (" + gl.vendor + ", " + gl.version + ")";
    Platform_SetVideoAdapterInfo(info);
}
}  // namespace

bool GR_D3D_Init(int32_t width, int32_t height, uint32_t flags) {
    // Textures are made from the package even without a device: the hooks measure their images.
    GR_InstallBackEndHooks();
    if (g_CommandLine.headless && !MainWindow_Exists()) return true;
    GraphicsSettings& s = g_GraphicsSettings;
    s.renderWidth = std::min(width, g_MainWindow.clientWidth > 0 ? g_MainWindow.clientWidth : width);
    s.renderHeight = std::min(height, g_MainWindow.clientHeight > 0 ? g_MainWindow.clientHeight : height);
    const int32_t depth = DisplayM_GetColourDepth();
    if (depth != 16 && depth != 32) {
        Win32_ShowMessage(kUnsupportedColourDepth);
        return false;
    }
    // The back buffer and the screen texture take the window's client size: a game window too
    // large for the screen was cut to fit when the window was made, and a back buffer of the
    // game's size would be drawn cut off (and off centre) into it.
    if (!DisplayM_Init(GR_GetDisplayState(), s.renderWidth, s.renderHeight, flags)) return false;
    g_DisplayAALevels = static_cast<int32_t>(DisplayM_GetSupportedSamples());
    PublishAdapterInfo();
    Notify(s_sceneHooks.deviceReady);
    if (DisplayM_GetMaxTextureSize() > 0) ImageDecode_SetMaxSide(4 * DisplayM_GetMaxTextureSize());
    s.gameInterpolation = (flags & kDisplayLinearFiltering) != 0;
    const Matrix4 identity = Matrix4::Identity();
    GraphicsM_SetMatrix(kMatrixWorld, identity.m);
    GR_Texture_ClearTable();
    g_RenderStateCache.SetDefaults();
    GR_D3D_ResetRenderStates();
    GraphicsM_Clear(0, 1.0f, 0, kClearColour | kClearDepthStencil);
    const int32_t backWidth = DisplayM_GetBackBufferWidth(), backHeight = DisplayM_GetBackBufferHeight();
    if (DisplayM_HasDevice()) {
        VertexBuilderM_Flush();
        StoreViewport(0, 0, backWidth, backHeight);
    }
    GR_D3D_SetView(0.0f, 0.0f, static_cast<float>(backWidth), static_cast<float>(backHeight), 0.0f);
    if (s.whiteTexture < 0 && DisplayM_HasDevice()) {
        const uint32_t white = 0xFFFFFFFFu;
        s.whiteTexture = GR_Texture_Create(1, 1, reinterpret_cast<const uint8_t*>(&white), 4);
    }
    return true;
}

void GR_D3D_Shutdown() {
    GR_Surface_Shutdown();
    // Models hold device buffers: they go while the device is there.
    GR_3D_ModelFreeAll();
    VertexBuffer_ReleaseDeviceCopies();
    ShaderTranslator_Stop();
    GR_Texture_Free(g_GraphicsSettings.whiteTexture);
    g_GraphicsSettings.whiteTexture = -1;
    // The frame-rate block closes every run that had a display, shown or not.
    const bool hadDisplay = DisplayM_HasDevice();
    DisplayM_Shutdown();
    if (hadDisplay) Notify(s_sceneHooks.displayClosed);
}

void GR_D3D_ResetDevice() {
    // Surfaces live on the device: a reset frees them all and scripts make them again.
    GR_Surface_FreeAll();
    DisplayM_ResetDevice();
}

void GR_D3D_Reset() {
    // Surfaces do not outlive a display change: games test surface_exists and make theirs again
    // (the application surface is made again at the next frame's start).
    GR_Surface_FreeAll();
    // A size asked for by a script is stored without the pending mark; take it whenever it is set.
    if (g_WindowResize.width > 0 && g_WindowResize.height > 0)
        DisplayM_SetPendingWindowSize(g_WindowResize.width, g_WindowResize.height);
    // The back end clears and applies the render states again through the hooks.
    DisplayM_Reset(GR_GetDisplayState(), g_WindowResize.pending);
    if (DisplayM_HasDevice()) {
        GR_D3D_SetRenderSize(DisplayM_GetWindowWidth(), DisplayM_GetWindowHeight());
        GraphicsM_Clear(0, 1.0f, 0, kClearColour | kClearDepthStencil);
        GR_D3D_ResetRenderStates();
    }
    g_MainWindow.clientWidth = DisplayM_GetWindowWidth();
    g_MainWindow.clientHeight = DisplayM_GetWindowHeight();
    g_WindowResize.pending = false;
    g_WindowResize.width = g_WindowResize.height = -1;  // a request is taken once
}

void GR_D3D_ApplyPendingWindowSize() {
    int32_t width = 0, height = 0;
    if (DisplayM_ApplyPendingWindowSize(GR_GetDisplayState(), width, height)) GR_D3D_SetRenderSize(width, height);
}

void GR_D3D_ResetRenderStates() {
    if (!DisplayM_HasDevice()) return;
    GraphicsSettings& s = g_GraphicsSettings;
    s.baseStage = 0;
    GraphicsM_ResetRenderStates();
    g_RenderStateCache.SetRenderState(kRsAlphaBlend, 1);
    g_RenderStateCache.SetRenderState(kRsDepthTest, s.mode3D && s.hidden ? 1 : 0);
    GR_D3D_SetFog(s.fogOn, s.fogColour, static_cast<int32_t>(s.fogStart), static_cast<int32_t>(s.fogEnd));
    TexturesM_SetTexture(0, nullptr);
    GR_D3D_SetTextureInterpolation(s.gameInterpolation);
    VertexBuilderM_Flush();
    GR_D3D_SetTextureRepeat(s.repeat[0] != 0);
    g_RenderStateCache.ApplyAll();
}

void GR_D3D_SetRenderSize(int32_t width, int32_t height) {
    GraphicsSettings& s = g_GraphicsSettings;
    if (DisplayM_GetWindowWidth() > 0) width = std::min(width, DisplayM_GetWindowWidth());
    if (DisplayM_GetWindowHeight() > 0) height = std::min(height, DisplayM_GetWindowHeight());
    if (width == s.renderWidth && height == s.renderHeight) return;
    s.renderWidth = width;
    s.renderHeight = height;
    if (DisplayM_HasDevice()) {
        VertexBuilderM_Flush();
        StoreViewport(0, 0, width, height);
    }
    GR_D3D_SetView(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void GR_D3D_GetRenderSize(int32_t& width, int32_t& height) {
    width = g_GraphicsSettings.renderWidth;
    height = g_GraphicsSettings.renderHeight;
}

void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!DisplayM_HasDevice()) return;
    VertexBuilderM_Flush();
    StoreViewport(x, y, width, height);
}

void GR_D3D_SetView(float x, float y, float width, float height, float angle) {
    GraphicsSettings& s = g_GraphicsSettings;
    s.viewX = x, s.viewY = y, s.viewWidth = width, s.viewHeight = height, s.viewAngle = angle;
    GR_D3D_SetCullRect(x, y, width, height, angle);
    const float cx = x + width * 0.5f, cy = y + height * 0.5f;
    float up[3];
    Matrix4_ViewUp(angle, up);
    const float target[3] = {cx, cy, 0.0f};
    Matrix4 view, projection;
    s.zNear = 1.0f;
    s.zFar = 32000.0f;
    if (s.mode3D && s.perspective) {
        const float eye[3] = {cx, cy, -width};
        Matrix4_BuildLookAt(view, eye, target, up);
        s.orthographic = false;
        Matrix4_BuildPerspective(projection, 1.0f, height / width, s.zNear, s.zFar);
    } else {
        const float eye[3] = {cx, cy, -16000.0f};
        Matrix4_BuildLookAt(view, eye, target, up);
        s.orthographic = true;
        // Without 3D, y grows downwards.
        Matrix4_BuildOrtho(projection, width, s.mode3D ? height : -height, s.zNear, s.zFar);
    }
    GraphicsM_SetMatrix(kMatrixView, view.m);
    GraphicsM_SetMatrix(kMatrixProjection, projection.m);
}

namespace {

// An edge of the culling rectangle, truncated towards zero. Views of damaged packages and saved
// games can be anything: edges beyond the int range saturate, and NaN gives 0.
int32_t CullEdge(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

void GR_D3D_SetCullRect(float x, float y, float width, float height, float angle) {
    GraphicsSettings& s = g_GraphicsSettings;
    if (std::fabs(angle) < 0.001f) {
        s.viewLeft = CullEdge(x - 0.999f);
        s.viewTop = CullEdge(y - 0.999f);
        s.viewRight = CullEdge(x + width + 0.999f);
        s.viewBottom = CullEdge(y + height + 0.999f);
    } else {
        const float a = angle * static_cast<float>(M_PI / 180.0);
        const float sine = std::fabs(std::sin(a)), cosine = std::fabs(std::cos(a));
        const float w = cosine * width + sine * height, h = sine * width + cosine * height;
        s.viewLeft = CullEdge((width - w) * 0.5f + x);
        s.viewRight = CullEdge((w + width) * 0.5f + x);
        s.viewTop = CullEdge((height - h) * 0.5f + y);
        s.viewBottom = CullEdge((h + height) * 0.5f + y);
    }
    s.cullStale = true;
}

void GR_D3D_MarkCullRectDirty() { g_GraphicsSettings.cullStale = true; }

void GR_D3D_UpdateWorldCullRect() {
    GraphicsSettings& s = g_GraphicsSettings;
    if (!s.cullStale) return;
    s.cullStale = false;
    Matrix4 inverse;
    GraphicsM_GetMatrix(kMatrixWorld, inverse.m);
    // A world matrix that cannot be inverted has no sound rectangle: cull nothing.
    if (!inverse.Invert()) {
        s.cullMinX = s.cullMinY = INT32_MIN;
        s.cullMaxX = s.cullMaxY = INT32_MAX;
        return;
    }
    s.cullMinX = s.cullMinY = INT32_MAX;
    s.cullMaxX = s.cullMaxY = INT32_MIN;
    const float corners[4][2] = {{float(s.viewLeft), float(s.viewTop)},
                                 {float(s.viewRight), float(s.viewTop)},
                                 {float(s.viewRight), float(s.viewBottom)},
                                 {float(s.viewLeft), float(s.viewBottom)}};
    // A world scaled to almost nothing carries corners past the int range: they saturate.
    for (const auto& c : corners) {
        const int32_t x = CullEdge(c[0] * inverse.at(0, 0) + c[1] * inverse.at(1, 0) + inverse.at(3, 0));
        const int32_t y = CullEdge(c[0] * inverse.at(0, 1) + c[1] * inverse.at(1, 1) + inverse.at(3, 1));
        s.cullMinX = std::min(s.cullMinX, x), s.cullMaxX = std::max(s.cullMaxX, x);
        s.cullMinY = std::min(s.cullMinY, y), s.cullMaxY = std::max(s.cullMaxY, y);
    }
}

namespace {
// Scenes begun since start-up: caches that must not overwrite what a queued draw of this frame
// still samples compare against it.
int32_t s_frameNumber = 0;
}  // namespace

bool Start_Frame() {
    if (!DisplayM_HasDevice()) return false;
    CProfiler_BeginZone(kZoneInternal, kZoneStartFrame);
    // A scene already open goes on: no second overlay frame, no new frame number.
    if (DisplayM_BeginScene()) {
        ++s_frameNumber;
        Notify(s_sceneHooks.sceneBegun);
    }
    CProfiler_EndZone();
    return true;
}

int32_t GR_GetFrameNumber() { return s_frameNumber; }

bool End_Frame(bool present) {
    if (!DisplayM_HasDevice()) return false;
    CProfiler_BeginZone(kZoneInternal, kZoneEndFrame);
    if (DisplayM_InScene()) Notify(s_sceneHooks.sceneEnding);
    DisplayM_EndScene();
    const auto started = std::chrono::steady_clock::now();
    if (present) DisplayM_Present(GR_GetDisplayState());
    g_GraphicsSettings.presentMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    CProfiler_EndZone();
    return true;
}

bool GR_D3D_Flip() {
    if (!Start_Frame()) return false;
    return End_Frame(true);
}

namespace {

// A rectangle of the screen whose corner is in units of the running room, scaled by the window's
// size over the room's (screen pixels without a room). The read is cut to the screen it reads, not
// to the render size: a window larger than the render size shows the room's right and bottom
// beyond it.
std::vector<uint8_t> ReadScreenAtRoomPosition(int32_t x, int32_t y, int32_t width, int32_t height,
                                              int32_t* readWidth = nullptr, int32_t* readHeight = nullptr) {
    const CRoom* room = Run_CurrentRoom;
    return DisplayM_ReadScreenPixels(room != nullptr ? room->width : -1, room != nullptr ? room->height : -1,
                                     DisplayM_GetWindowWidth(), DisplayM_GetWindowHeight(), x, y, width, height,
                                     readWidth, readHeight);
}

uint32_t ColourWord(const std::vector<uint8_t>& pixel) {
    if (pixel.size() < 4) return 0;
    return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
}

}  // namespace

uint32_t GR_D3D_GetPixel(int32_t x, int32_t y) {
    return ColourWord(
        DisplayM_ReadScreenPixels(-1, -1, DisplayM_GetWindowWidth(), DisplayM_GetWindowHeight(), x, y, 1, 1));
}

TBitmap* GR_D3D_GrabScreenRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    const GraphicsSettings& s = g_GraphicsSettings;
    x = std::max(x, 0);
    y = std::max(y, 0);
    // In 64 bits: the edges of a view beyond the int range saturate at its ends.
    width = static_cast<int32_t>(std::min<int64_t>(width, int64_t(s.viewRight) - s.viewLeft - x));
    height = static_cast<int32_t>(std::min<int64_t>(height, int64_t(s.viewBottom) - s.viewTop - y));
    if (width < 1 || height < 1) return nullptr;
    int32_t readWidth = 0, readHeight = 0;
    const std::vector<uint8_t> pixels = ReadScreenAtRoomPosition(x, y, width, height, &readWidth, &readHeight);
    return TBitmap_Create32(width, height, pixels.data(), readWidth, readHeight);
}

void GR_Draw_Clear(uint32_t colour) {
    VertexBuilderM_Flush();
    GraphicsM_Clear(colour, 1.0f, 0, kClearColour | kClearDepthStencil);
}

