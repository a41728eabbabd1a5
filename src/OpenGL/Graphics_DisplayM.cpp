/*
 * Manages the OpenGL device: it creates the context through the installed host table, tracks
 * window and back buffer sizes, and shows frames. A frame runs from DisplayM_BeginScene, which
 * makes the screen texture the target, through DisplayM_EndScene to DisplayM_Present, which copies
 * that texture over the window's framebuffer and swaps. The static s_display holds the shared
 * state; its device flag tells whether GL can be called, since the function table is cleared when
 * the device goes. New window sizes wait as pending until DisplayM_Reset. The window counts rows
 * from the bottom and textures from the top, so viewport, readback and composition convert between
 * them.
 */
#include "OpenGL/Graphics_DisplayM.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Support/Common.h"
#include "OpenGL/DisplayHost.h"
#include "OpenGL/GLApi.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/ShaderM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/TexturesM.h"
#include "OpenGL/VertexBuilderM.h"

namespace {

constexpr int kContextMajor = 3;
constexpr int kContextMinor = 3;
// The largest texture any device of the family this stands in for accepts.
constexpr int32_t kLargestTexture = 16384;
// Lines the failure messages of device creation, resize and present name.
constexpr int kLineCreateDevice = 209;
constexpr int kLineResize = 335;
constexpr int kLinePresent = 1904;
// The generic failure code, for failures that come without one of the device's own.
constexpr uint32_t kFailureCode = 0x80004005u;
constexpr int kFirstFrameShows = 10;
// The device keeps one flag per kind of error; there are six kinds.
constexpr int kErrorFlags = 6;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Renderers that rasterise in software: the device then counts as the fallback device.
const char* const kSoftwareRenderers[] = {"llvmpipe", "softpipe", "swrast"};
const char* const kAnisotropyExtensions[] = {"GL_EXT_texture_filter_anisotropic", "GL_ARB_texture_filter_anisotropic"};

struct Capture {
    bool read = false;     // the environment was looked at
    long frame = -1;       // which present to capture (1 = the first); -1 none
    std::string file;
    long presents = 0;     // DisplayM_Present calls so far in this process
};

// State of the one device. Sizes, flags and vsync outlive the context, and DisplayM_ResetDevice
// builds the next one from them.
struct DisplayDevice {
    bool device = false;
    bool swapChain = false;  // the back buffer was set up once: later calls resize it
    bool anisotropy = false;
    uint32_t flags = 0;
    int32_t backBufferWidth = 0;
    int32_t backBufferHeight = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
    // A size waiting for the next DisplayM_Reset; -1 for none, and both sides must be above 0 to
    // count.
    int32_t pendingWidth = -1;
    int32_t pendingHeight = -1;
    bool vsync = false;
    int32_t sampleCount = 0;
    // Bit k stands for 2 to the k samples, so the mask value of a count is the count itself: 14
    // means 2, 4 and 8.
    uint32_t supportedSamples = 0;
    int32_t maxTextureSize = 2048;
    bool linearFiltering = false;
    bool keepAspect = false;
    DisplayViewport viewport = {0, 0, 0, 0};
    int inScene = 0;
    bool firstFrame = true;
    Capture capture;
};
DisplayDevice s_display;

// No window until the runner installs its host.
bool NoContext(int, int, bool) { return false; }
void Nothing() {}
void* NoProc(const char*) { return nullptr; }
bool NoInterval(int) { return false; }
bool NoSizeQuery(int32_t&, int32_t&) { return false; }
void NoFlag(bool) {}
bool NoQuery() { return false; }
void NoSize(int32_t, int32_t) {}
bool NoMode(DisplayMode&) { return false; }
void NoModes(std::vector<DisplayMode>& modes) { modes.clear(); }
bool RefuseMode(const DisplayMode&) { return false; }
// These entries take the place of a window, so calls through s_host need no null test. With them
// the context is refused and DisplayM_CreateDevice reports failure.
constexpr DisplayHost kNoHost = {
    .createContext = NoContext,
    .destroyContext = Nothing,
    .getProcAddress = NoProc,
    .swapBuffers = Nothing,
    .setSwapInterval = NoInterval,
    .getScreenSize = NoSizeQuery,
    .showWindow = Nothing,
    .applyFullscreen = NoFlag,
    .setClientSize = NoSize,
    .centreWindow = Nothing,
    .isWindowActive = NoQuery,
    .getDisplayMode = NoMode,
    .getDisplayModes = NoModes,
    .setDisplayMode = RefuseMode,
    .getGlobalMouse = NoSizeQuery,
    .warpGlobalMouse = NoSize,
};
DisplayHost s_host = kNoHost;

bool IsSoftwareRenderer() {
    const auto* renderer = reinterpret_cast<const char*>(g_GL.GetString(GL_RENDERER));
    if (renderer == nullptr) return false;
    for (const char* name : kSoftwareRenderers)
        if (std::strstr(renderer, name) != nullptr) return true;
    return false;
}

bool HasAnyExtension(const char* const* names, size_t count) {
    GLint extensions = 0;
    g_GL.GetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; ++i) {
        const auto* name = reinterpret_cast<const char*>(g_GL.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        for (size_t n = 0; name != nullptr && n < count; ++n)
            if (std::strcmp(name, names[n]) == 0) return true;
    }
    return false;
}

// The sample counts 2, 4, 8 and 16 as bits 1 to 4, the layout display_aa shows.
constexpr int kFirstSampleBit = 1, kLastSampleBit = 4;

// A driver that lists the sample counts of each format: OpenGL 4.2, or its extension before it.
bool ListsSampleCounts() {
    // The entry point may be absent from a 3.3 context, and having it is not enough: version 4.1
    // passes only with the extension, 4.2 without a look at it.
    if (g_GL.GetInternalformativ == nullptr) return false;
    GLint major = 0, minor = 0;
    g_GL.GetIntegerv(GL_MAJOR_VERSION, &major);
    g_GL.GetIntegerv(GL_MINOR_VERSION, &minor);
    if (major > 4 || (major == 4 && minor >= 2)) return true;
    const char* const names[] = {"GL_ARB_internalformat_query"};
    return HasAnyExtension(names, std::size(names));
}

// The counts a render buffer of the format takes exactly. Without the list, every count up to
// the largest is taken (a count between two is rounded up to the next).
uint32_t SampleCountsOf(GLenum format, GLint maxSamples, bool listed) {
    uint32_t bits = 0;
    if (!listed) {
        // With a largest count of 8 this sets 2, 4 and 8, which is 14; 16 stays out.
        for (int bit = kFirstSampleBit; bit <= kLastSampleBit; ++bit)
            if ((1 << bit) <= maxSamples) bits |= 1u << bit;
        return bits;
    }
    // The number of entries is asked first to size the array. Counts outside 2, 4, 8 and 16, such
    // as 6, have no bit and are passed over.
    GLint count = 0;
    g_GL.GetInternalformativ(GL_RENDERBUFFER, format, GL_NUM_SAMPLE_COUNTS, 1, &count);
    if (count <= 0) return 0;
    std::vector<GLint> counts(static_cast<size_t>(count));
    g_GL.GetInternalformativ(GL_RENDERBUFFER, format, GL_SAMPLES, count, counts.data());
    for (const GLint samples : counts)
        for (int bit = kFirstSampleBit; bit <= kLastSampleBit; ++bit)
            if (samples == (1 << bit)) bits |= 1u << bit;
    return bits;
}

// Which sample counts render targets can use: those of the colour format that the depth and
// stencil format takes as well.
void QuerySampleCounts() {
    GLint maxSamples = 0;
    g_GL.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const bool listed = ListsSampleCounts();
    // A target needs colour and depth at the same count: colour 14 (2, 4, 8) and depth 6 (2, 4)
    // leave 6.
    s_display.supportedSamples =
        SampleCountsOf(GL_RGBA8, maxSamples, listed) & SampleCountsOf(GL_DEPTH24_STENCIL8, maxSamples, listed);
    DisplayM_CheckError("GR_D3D_Device->CheckMultisampleQualityLevels", __FILE__, __LINE__);
}

// The window's framebuffer becomes the target, with a viewport over it, cleared to black.
void BindBackBuffer() {
    // The window must be the bound target before the viewport is set, because
    // DisplayM_ApplyViewport measures from the bottom for the window alone. The viewport also sets
    // the scissor rectangle that bounds the clear.
    for (int slot = 0; slot < 4; ++slot) TexturesM_SetRenderTarget(slot, nullptr);
    TexturesM_BindWindow();
    DisplayM_SetViewport(0, 0, s_display.backBufferWidth, s_display.backBufferHeight);
    // The clear obeys the colour mask, so the mask is opened fully and marked dirty for the state
    // manager to send its own again.
    g_GL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    StateManager_MarkDirty(kDirtyBlend);
    g_GL.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    g_GL.Clear(GL_COLOR_BUFFER_BIT);
    s_display.pendingWidth = s_display.pendingHeight = -1;
}

void ShowOnFirstFrame() {
    // Runs on the first present after start-up or DisplayM_Shutdown, so the window appears when
    // there is a frame to show.
    if (!s_display.firstFrame) return;
    const int shows = (s_display.flags & kDisplayShowOnce) != 0 ? 1 : kFirstFrameShows;
    for (int i = 0; i < shows; ++i) s_host.showWindow();
    s_display.firstFrame = false;
}

// One copy of the screen texture over the whole back buffer, turned over on the way: the texture
// holds its top row first, the window's framebuffer its bottom row.
void CompositeScreen() {
    const GPUTexture* screen = TexturesM_GetScreenTexture();
    if (screen == nullptr || screen->framebuffer == 0) return;
    VertexBuilderM_Flush();
    // A blit is cut by the scissor rectangle, which may still be that of the last viewport.
    g_GL.Disable(GL_SCISSOR_TEST);
    g_GL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    StateManager_MarkDirty(kDirtyBlend);
    g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, screen->framebuffer);
    g_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const bool sameSize = screen->width == s_display.backBufferWidth && screen->height == s_display.backBufferHeight;
    // The destination runs from backBufferHeight down to 0, which turns the rows over. Equal sizes
    // copy texel for texel; other sizes are smoothed.
    g_GL.BlitFramebuffer(0, 0, screen->width, screen->height, 0, s_display.backBufferHeight, s_display.backBufferWidth,
                         0, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    g_GL.Enable(GL_SCISSOR_TEST);
    // The blit bound other framebuffers, so the current targets are bound again for later draws.
    TexturesM_BindRenderTargets();
}

void ReadCaptureSetting() {
    Capture& c = s_display.capture;
    if (c.read) return;
    c.read = true;
    // The setting is a present number, a colon and a file name: 30:shot.pam captures the 30th
    // present. A number below 1, no colon or no name leaves frame at -1, which the present count
    // does not reach.
    const char* setting = std::getenv("CORVANE_TEST_CAPTURE");
    if (setting == nullptr) return;
    char* rest = nullptr;
    const long frame = std::strtol(setting, &rest, 10);
    if (rest == setting || *rest != ':' || rest[1] == '\0' || frame < 1) return;
    c.frame = frame;
    c.file = rest + 1;
}

// Writes the screen texture as it stands before composition: PAM, RGB_ALPHA, top row first.
void CaptureScreen() {
    GPUTexture* screen = TexturesM_GetScreenTexture();
    if (screen == nullptr || screen->width <= 0 || screen->height <= 0) return;
    std::vector<uint8_t> pixels(static_cast<size_t>(screen->width) * static_cast<size_t>(screen->height) * 4);
    if (!TexturesM_ReadRect(screen, 0, 0, screen->width, screen->height, pixels.data())) return;
    FILE* file = std::fopen(s_display.capture.file.c_str(), "wb");
    if (file == nullptr) return;
    std::fprintf(file, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", screen->width,
                 screen->height);
    std::fwrite(pixels.data(), 1, pixels.size(), file);
    std::fclose(file);
}

int32_t RoomToWindow(int32_t value, int32_t windowSize, int32_t roomSize) {
    // Scales a room position to window pixels and rounds: 100 in a room of 640 on a window of 1280
    // gives 200.5, cut to 200. Negative positions become 0, and a room size of 0 or less means no
    // scaling.
    if (roomSize <= 0) return std::max(0, value);
    const double scaled = static_cast<double>(value) * windowSize / roomSize + 0.5;
    // A corner far outside the room (a script's number) stays a number of the int range.
    return static_cast<int32_t>(std::clamp(scaled, 0.0, static_cast<double>(INT32_MAX)));
}

// A mode the display offers that matches every argument above 0; a 24-bit mode counts as 32 bits
// (X servers run at depth 24).
int32_t CountedDepth(int32_t bitsPerPixel) { return bitsPerPixel == 24 ? 32 : bitsPerPixel; }

// Takes the first fitting mode in the host's order and leaves found untouched when there is none.
// For width 800 and nothing else, a mode must be 800 wide and have the current height, and may
// have any frequency or depth.
bool FindDisplayMode(int32_t width, int32_t height, int32_t frequency, int32_t bitsPerPixel, DisplayMode& found) {
    DisplayMode current;
    if (!s_host.getDisplayMode(current)) return false;
    std::vector<DisplayMode> modes;
    s_host.getDisplayModes(modes);
    for (const DisplayMode& mode : modes) {
        if (width > 0 && mode.width != width) continue;
        if (height > 0 && mode.height != height) continue;
        if (frequency > 0 && mode.frequency != frequency && mode.frequency != 0) continue;
        if (bitsPerPixel > 0 && CountedDepth(mode.bitsPerPixel) != bitsPerPixel) continue;
        // Arguments left out keep the current mode's values where the display offers them.
        if (width <= 0 && mode.width != current.width) continue;
        if (height <= 0 && mode.height != current.height) continue;
        found = mode;
        return true;
    }
    return false;
}

bool ChangeDisplayMode(const DisplayState& state, int32_t width, int32_t height, int32_t frequency, int32_t bitsPerPixel,
                       bool testOnly) {
    // Modes change in fullscreen alone. A test stops after the search, so the display stays as it
    // is.
    if (!state.fullscreen) return false;
    DisplayMode mode;
    if (!FindDisplayMode(width, height, frequency, bitsPerPixel, mode)) return false;
    return testOnly || s_host.setDisplayMode(mode);
}

// The screen texture, the batcher with its shaders, and every state marked for the first draw.
void CreateDeviceObjects() {
    GLint maxTexture = 0;
    g_GL.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    s_display.maxTextureSize = std::min(static_cast<int32_t>(maxTexture), kLargestTexture);
    s_display.anisotropy = HasAnyExtension(kAnisotropyExtensions, std::size(kAnisotropyExtensions));
    g_GL.Enable(GL_SCISSOR_TEST);  // scissoring is always on; the viewport sets its rectangle
    // The screen texture takes the window's size, so windowWidth and windowHeight must be set
    // before this runs.
    TexturesM_CreateOwn(s_display.windowWidth, s_display.windowHeight);
    VertexBuilderM_Create();
    ShaderM_RecreateAll();
    // A new context starts with GL's default state, so nothing the state manager sent before can
    // be relied on.
    StateManager_MarkDirty(kDirtyAll);
}

void ReleaseDeviceObjects() {
    // Draws what is queued while its textures, buffers and shaders still exist, so this needs a
    // live context.
    VertexBuilderM_Flush();
    VertexBuilderM_Reset();
    TexturesM_FreeOwn();
    VertexBuilderM_Destroy();
    ShaderM_ReleaseAll();
    StateManager_Release();
}

}  // namespace

void DisplayM_CheckHResult(uint32_t result, const char* callText, const char* sourcePath, int line) {
    if (result == 0) return;
    const char* file = sourcePath != nullptr ? sourcePath : "";
    // src/OpenGL/A.cpp becomes /A.cpp; the second search does the same for paths with backslashes.
    if (const char* slash = std::strrchr(file, '/')) file = slash;  // the separator stays
    if (const char* slash = std::strrchr(file, '\\')) file = slash;
    char text[1024];
    std::snprintf(text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s", result,
                  callText != nullptr ? callText : "", line, file);
    Win32_ShowMessage(text);
}

bool DisplayM_CheckError(const char* callText, const char* sourcePath, int line) {
    // Without a device there are no GL functions to call, and nothing counts as failed.
    if (!s_display.device) return true;
    // The first read takes one flag and the loop below at most five more, so it ends even if the
    // driver keeps reporting errors.
    const GLenum error = g_GL.GetError();
    if (error == GL_NO_ERROR) return true;
    // One failing call may raise several error flags; one message per call is enough.
    for (int flags = 1; flags < kErrorFlags && g_GL.GetError() != GL_NO_ERROR; ++flags) continue;
    DisplayM_CheckHResult(error, callText, sourcePath, line);
    return false;
}

DisplayAdapterStrings DisplayM_GetAdapterStrings() {
    DisplayAdapterStrings strings;
    if (!s_display.device) return strings;
    const auto text = [](GLenum name) {
        const auto* value = reinterpret_cast<const char*>(g_GL.GetString(name));
        return value != nullptr ? std::string(value) : std::string();
    };
    strings.vendor = text(GL_VENDOR);
    strings.renderer = text(GL_RENDERER);
    strings.version = text(GL_VERSION);
    return strings;
}

// The host must be installed before DisplayM_Init; until then createContext refuses and no device
// comes about.
void DisplayM_SetHost(const DisplayHost& host) { s_host = host; }
DisplayHost DisplayM_GetHost() { return s_host; }

// A hardware context first, then Mesa's software rasteriser.
bool DisplayM_CreateDevice() {
    for (const bool software : {false, true}) {
        // Both steps must succeed: a context whose functions cannot be loaded is destroyed again
        // and the next kind is tried. destroyContext also runs after a refused createContext, so a
        // host must accept the call without a context.
        s_display.device = s_host.createContext(kContextMajor, kContextMinor, software) &&
                           GL_LoadApi(s_host.getProcAddress);
        if (s_display.device) break;
        s_host.destroyContext();
    }
    if (!s_display.device) {
        DisplayM_CheckHResult(kFailureCode, "", __FILE__, kLineCreateDevice);
        return false;
    }
    // The message goes by the renderer's name, not by the attempt, as the first attempt may
    // already land on a software driver.
    OutputConsole->Output(IsSoftwareRenderer() ? "DirectX11: Using warp device\n" : "DirectX11: Using hardware device\n");
    return true;
}

void DisplayM_CreateSwapChain(int32_t width, int32_t height, uint32_t flags) {
    // Sizes and flags are recorded before the device test, so they are known even without a
    // device. A second call is a resize; swapChain tells it from the first and is cleared when the
    // device is reset or shut down.
    s_display.flags = flags;
    s_display.backBufferWidth = width;
    s_display.backBufferHeight = height;
    if (!s_display.device) return;
    if (s_display.swapChain) OutputConsole->Output("Resizing swap chain...\n");
    s_display.swapChain = true;
    s_host.getScreenSize(s_display.desktopWidth, s_display.desktopHeight);
    BindBackBuffer();
    DisplayM_CheckError("", __FILE__, kLineResize);
}

bool DisplayM_Init(DisplayState& state, int32_t width, int32_t height, uint32_t flags) {
    s_display.flags = flags;
    state.fullscreen = (flags & kDisplayFullscreen) != 0;
    if (state.fullscreen) {
        // The size asked for is set aside as the one to come back to, and the screen's size takes
        // its place.
        state.windowedWidth = width;
        state.windowedHeight = height;
        s_host.getScreenSize(width, height);
    }
    s_display.windowWidth = width;
    s_display.windowHeight = height;
    s_display.sampleCount = 0;
    s_display.vsync = (flags & kDisplayVsync) != 0;
    // The result is true with or without a device, so callers learn the difference from
    // DisplayM_HasDevice. The steps below need the context.
    if (!DisplayM_CreateDevice()) return true;
    s_host.setSwapInterval(s_display.vsync ? 1 : 0);
    DisplayM_CreateSwapChain(width, height, flags);
    CreateDeviceObjects();
    s_display.linearFiltering = (flags & kDisplayLinearFiltering) != 0;
    s_display.keepAspect = (flags & kDisplayKeepAspect) != 0;
    QuerySampleCounts();
    return true;
}

void DisplayM_ResetDevice() {
    if (s_display.device) {
        for (int slot = 0; slot < 4; ++slot) TexturesM_SetRenderTarget(slot, nullptr);
        ReleaseDeviceObjects();
        TexturesM_FlushAll(true);
        g_GL.Flush();
    }
    s_display.swapChain = false;
    s_display.inScene = 0;
    // The function table is cleared after the context is gone; from here to the new device,
    // nothing may call GL.
    s_host.destroyContext();
    s_display.device = false;
    GL_ClearApi();
    // The kept sizes, flags and swap interval give the new device the old one's shape. If no
    // context can be made, the display stays without a device.
    if (!DisplayM_CreateDevice()) return;
    s_host.setSwapInterval(s_display.vsync ? 1 : 0);
    DisplayM_CreateSwapChain(s_display.backBufferWidth, s_display.backBufferHeight, s_display.flags);
    CreateDeviceObjects();
}

void DisplayM_Shutdown() {
    if (s_display.device) {
        ReleaseDeviceObjects();
        TexturesM_FlushAll(true);
    }
    TexturesM_FlushAll(false);
    // The context goes with the window, right after this.
    s_display.device = false;
    s_display.swapChain = false;
    GL_ClearApi();
    s_display.inScene = 0;
    // A restarted game shows its window again.
    s_display.firstFrame = true;
}

bool DisplayM_HasDevice() { return s_display.device; }
bool DisplayM_InScene() { return s_display.inScene != 0; }
DeviceFrameStats g_DeviceFrameStats;
bool DisplayM_HasAnisotropy() { return s_display.anisotropy; }

bool DisplayM_BeginScene() {
    // Returns false when a scene is already open or there is no device, leaving target and
    // counters as they are.
    if (s_display.inScene != 0 || !s_display.device) return false;
    TexturesM_ResetStages();
    TexturesM_SetRenderTarget(0, TexturesM_GetScreenTexture());
    s_display.inScene = 1;
    g_DeviceFrameStats = DeviceFrameStats{};
    return true;
}

bool DisplayM_EndScene() {
    if (s_display.device) {
        // Flushed first, so the frame's last vertices are drawn before the batcher is reset.
        VertexBuilderM_Flush();
        VertexBuilderM_Reset();
    }
    s_display.inScene = 0;
    return true;
}

bool DisplayM_Present(const DisplayState& state) {
    ReadCaptureSetting();
    // Presents are counted without a device as well, so the capture number refers to calls, not to
    // frames shown.
    const bool capture = ++s_display.capture.presents == s_display.capture.frame;
    if (!s_display.device) return true;
    ShowOnFirstFrame();
    // The capture comes before composition, so it holds the screen texture at its own size and not
    // the scaled window.
    if (capture) CaptureScreen();
    CompositeScreen();
    // A display reset is due next frame: the back buffer is about to change size.
    if (state.resetCountdown != 1) s_host.swapBuffers();
    DisplayM_CheckError("", __FILE__, kLinePresent);
    return true;
}

void DisplayM_RestartCapture() {
    s_display.capture = Capture{};
    ReadCaptureSetting();
}

void DisplayM_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    s_display.viewport = {x, y, width, height};
    DisplayM_ApplyViewport();
}

DisplayViewport DisplayM_GetViewport() { return s_display.viewport; }

// Render targets hold their rows top first, as the viewport counts them; the window's
// framebuffer counts from the bottom.
void DisplayM_ApplyViewport() {
    if (!s_display.device) return;
    const DisplayViewport& v = s_display.viewport;
    // For the window, y is measured from the bottom: a back buffer 600 high with y 10 and height
    // 100 gives 490. The result depends on the bound target, so it has to be applied again when
    // that switches between window and texture.
    const int32_t y = TexturesM_TargetIsTexture() ? v.y : s_display.backBufferHeight - v.y - v.height;
    g_GL.Viewport(v.x, y, v.width, v.height);
    // The viewport does not confine clears in OpenGL; the scissor rectangle does.
    g_GL.Scissor(v.x, y, v.width, v.height);
}

// A side is kept within the largest texture the device takes: the back buffer and the screen
// texture are made at the window's size, and drivers fail on larger ones (as a window system stops a
// window at its largest tracking size).
void DisplayM_SetPendingWindowSize(int32_t width, int32_t height) {
    const int32_t largest = s_display.device ? s_display.maxTextureSize : kLargestTexture;
    // The upper end alone is cut; 0 or less passes through and counts as no size.
    s_display.pendingWidth = std::min(width, largest);
    s_display.pendingHeight = std::min(height, largest);
}

bool DisplayM_Reset(DisplayState& state, bool userResized) {
    // Brings window, back buffer and screen texture to one size, in that order. Fullscreen takes
    // the screen's size; windowed takes the pending size, else the one kept in gameWindowedWidth
    // and gameWindowedHeight.
    state.changing = true;
    int32_t width = s_display.windowWidth, height = s_display.windowHeight;
    if (state.fullscreen) {
        // A size asked for in the step that goes fullscreen (an options menu applying both) is the
        // one to come back at, as one asked for while fullscreen is.
        if (s_display.pendingWidth > 0 && s_display.pendingHeight > 0) {
            state.gameWindowedWidth = s_display.pendingWidth;
            state.gameWindowedHeight = s_display.pendingHeight;
            // windowedWidth and windowedHeight above 0 mark a window size still waiting for the
            // return from fullscreen.
            if (state.windowedWidth > 0 && state.windowedHeight > 0) {
                state.windowedWidth = s_display.pendingWidth;
                state.windowedHeight = s_display.pendingHeight;
            }
        }
        s_host.applyFullscreen(true);
        s_host.getScreenSize(width, height);
        if (!userResized) OutputConsole->Output("Resizing fullscreen window...\n");
    } else {
        if (state.windowedWidth > 0 && state.windowedHeight > 0) {
            // The first reset after fullscreen: a game started fullscreen at 800 x 600 has that
            // size waiting, makes it pending here and so gets an 800 x 600 window. A size already
            // pending wins. The -1 keeps later resets from doing this again.
            if (s_display.pendingWidth < 0) DisplayM_SetPendingWindowSize(state.windowedWidth, state.windowedHeight);
            state.windowedWidth = state.windowedHeight = -1;
            s_host.applyFullscreen(false);
        }
        // A pending size replaces the game's windowed size: a later reset without one keeps it.
        if (s_display.pendingWidth > 0 && s_display.pendingHeight > 0) {
            state.gameWindowedWidth = s_display.pendingWidth;
            state.gameWindowedHeight = s_display.pendingHeight;
        }
        width = state.gameWindowedWidth;
        height = state.gameWindowedHeight;
        s_host.setClientSize(width, height);
    }
    s_display.windowWidth = width;
    s_display.windowHeight = height;
    DisplayM_CreateSwapChain(width, height, s_display.flags);
    // The swap chain is resized first, then the window is centred; a window the user sized stays
    // where the user left it.
    if (!state.fullscreen && !userResized) {
        OutputConsole->Output("Resizing window...\n");
        s_host.centreWindow();
    }
    if (s_display.device) {
        TexturesM_RecreateScreenTexture(width, height);
    }
    // DisplayM_CreateSwapChain clears these itself, but returns before that without a device.
    s_display.pendingWidth = s_display.pendingHeight = -1;
    state.changing = false;
    return true;
}

bool DisplayM_ApplyPendingWindowSize(const DisplayState& state, int32_t& width, int32_t& height) {
    // Sizes the window ahead of the reset and leaves the pending size in place, so DisplayM_Reset
    // can still take it over. On false, width and height are unchanged.
    if (state.fullscreen || s_display.pendingWidth <= 0 || s_display.pendingHeight <= 0) return false;
    s_host.setClientSize(s_display.pendingWidth, s_display.pendingHeight);
    width = s_display.pendingWidth;
    height = s_display.pendingHeight;
    return true;
}

int32_t DisplayM_GetWindowWidth() { return s_display.windowWidth; }
int32_t DisplayM_GetWindowHeight() { return s_display.windowHeight; }
int32_t DisplayM_GetDisplayWidth() { return s_display.desktopWidth; }
int32_t DisplayM_GetDisplayHeight() { return s_display.desktopHeight; }
int32_t DisplayM_GetBackBufferWidth() { return s_display.backBufferWidth; }
int32_t DisplayM_GetBackBufferHeight() { return s_display.backBufferHeight; }

int32_t DisplayM_GlslVersion() {
    if (!s_display.device) return 330;
    const auto* text = reinterpret_cast<const char*>(g_GL.GetString(GL_SHADING_LANGUAGE_VERSION));
    int major = 0, minor = 0;
    if (text == nullptr || std::sscanf(text, "%d.%d", &major, &minor) != 2) return 330;
    // 4.60 becomes 4 x 100 + 60 = 460; a version such as 1.50 is raised to 330, the same answer as
    // for text that does not begin with a version.
    return std::max(330, major * 100 + minor);
}
int32_t DisplayM_GetMaxTextureSize() { return s_display.maxTextureSize; }
bool DisplayM_GetLinearFiltering() { return s_display.linearFiltering; }
bool DisplayM_GetKeepAspect() { return s_display.keepAspect; }

int32_t DisplayM_GetColourDepth() {
    DisplayMode mode;
    return s_host.getDisplayMode(mode) ? CountedDepth(mode.bitsPerPixel) : -1;
}

int32_t DisplayM_GetFrequency() {
    DisplayMode mode;
    return s_host.getDisplayMode(mode) ? mode.frequency : -1;
}

bool DisplayM_SetDisplayMode(const DisplayState& state, int32_t width, int32_t height, int32_t frequency,
                             int32_t bitsPerPixel) {
    return ChangeDisplayMode(state, width, height, frequency, bitsPerPixel, false);
}
bool DisplayM_TestDisplayMode(const DisplayState& state, int32_t width, int32_t height, int32_t frequency,
                              int32_t bitsPerPixel) {
    return ChangeDisplayMode(state, width, height, frequency, bitsPerPixel, true);
}
// A 0 leaves that argument out of the search: this asks for a size at whatever frequency and depth
// the first fitting mode has.
bool DisplayM_SetSize(const DisplayState& state, int32_t width, int32_t height) {
    return DisplayM_SetDisplayMode(state, width, height, 0, 0);
}
// With the size left out, the mode found must keep the current width and height.
bool DisplayM_SetFrequency(const DisplayState& state, int32_t frequency) {
    return DisplayM_SetDisplayMode(state, 0, 0, frequency, 0);
}
bool DisplayM_SetColourDepth(const DisplayState& state, int32_t bitsPerPixel) {
    return DisplayM_SetDisplayMode(state, 0, 0, 0, bitsPerPixel);
}

int32_t DisplayM_GetMouseX() {
    int32_t x = 0, y = 0;
    s_host.getGlobalMouse(x, y);
    return x;
}
int32_t DisplayM_GetMouseY() {
    int32_t x = 0, y = 0;
    s_host.getGlobalMouse(x, y);
    return y;
}
void DisplayM_SetMousePosition(int32_t x, int32_t y) {
    if (s_host.isWindowActive()) s_host.warpGlobalMouse(x, y);
}

void DisplayM_SetVsync(bool on) {
    // Remembered even if the host refuses, and applied again by DisplayM_ResetDevice.
    s_display.vsync = on;
    s_host.setSwapInterval(on ? 1 : 0);
}
bool DisplayM_GetVsync() { return s_display.vsync; }

void DisplayM_SetAntialiasing(int32_t samples) {
    // The count doubles as its own mask bit. The power-of-two test is needed because 6 would match
    // the bits of 2 and 4: 8 & 7 is 0 and passes, 6 & 5 is 4 and fails. A count of 1 passes that
    // test, but its bit is not set, so it ends as 0 like other unsupported counts.
    const bool supported = samples > 0 && samples <= 16 && (samples & (samples - 1)) == 0 &&
                           (s_display.supportedSamples & static_cast<uint32_t>(samples)) != 0;
    s_display.sampleCount = supported ? samples : 0;
}
int32_t DisplayM_GetAntialiasing() { return s_display.sampleCount; }
uint32_t DisplayM_GetSupportedSamples() { return s_display.supportedSamples; }

std::vector<uint8_t> DisplayM_ReadScreenPixels(int32_t roomWidth, int32_t roomHeight, int32_t maxWidth,
                                               int32_t maxHeight, int32_t x, int32_t y, int32_t width, int32_t height,
                                               int32_t* readWidth, int32_t* readHeight) {
    if (readWidth != nullptr) *readWidth = 0;
    if (readHeight != nullptr) *readHeight = 0;
    GPUTexture* screen = TexturesM_GetScreenTexture();
    if (!s_display.device || screen == nullptr) return {};
    VertexBuilderM_Flush();
    if (roomWidth < 0 || roomHeight < 0) {
        roomWidth = screen->width;
        roomHeight = screen->height;
    }
    x = RoomToWindow(x, s_display.windowWidth, roomWidth);
    y = RoomToWindow(y, s_display.windowHeight, roomHeight);
    // The corner alone is scaled; width and height are taken as pixels and cut at the limits. With
    // x 200, width 2000 and both limits 1280, 1080 remains. The rectangle then lies inside the
    // texture, so no zero padding appears in the block.
    width = std::min({width, maxWidth - x, screen->width - x});
    height = std::min({height, maxHeight - y, screen->height - y});
    if (width <= 0 || height <= 0) return {};
    std::vector<uint8_t> pixels = GraphicsM_ReadPixels(screen, x, y, width, height);
    if (!pixels.empty() && readWidth != nullptr) *readWidth = width;
    if (!pixels.empty() && readHeight != nullptr) *readHeight = height;
    return pixels;
}

std::vector<uint8_t> DisplayM_ReadBackBuffer() {
    if (!s_display.device || s_display.backBufferWidth <= 0 || s_display.backBufferHeight <= 0) return {};
    std::vector<uint8_t> pixels(static_cast<size_t>(s_display.backBufferWidth) * s_display.backBufferHeight * 4);
    DisplayM_ReadFramebuffer(0, 0, 0, s_display.backBufferWidth, s_display.backBufferHeight, pixels.data());
    return pixels;
}

// out must hold width x height x 4 bytes. Rows come out top first for the window and for textures
// alike.
void DisplayM_ReadFramebuffer(uint32_t framebuffer, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out) {
    const bool window = framebuffer == 0;
    g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    g_GL.ReadBuffer(window ? GL_BACK : GL_COLOR_ATTACHMENT0);
    g_GL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // With a back buffer 600 high, y 20 and height 80 start at 500 from the bottom.
    g_GL.ReadPixels(x, window ? s_display.backBufferHeight - y - height : y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    DisplayM_CheckError("GR_D3D_Context->Map", __FILE__, __LINE__);
    if (!window) return;
    // The window keeps its rows from the bottom up.
    const size_t row = static_cast<size_t>(width) * 4;
    // Rows are swapped in pairs from both ends: with 5 rows, 0 and 4, then 1 and 3, while row 2
    // stays.
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(out + top * row, out + (top + 1) * row, out + bottom * row);
}

// Draws the source part as two triangles into the current render target. The destination serves
// for its size alone, so the caller must have bound it already. Matrices and viewport are changed
// for the draw and put back.
void DisplayM_CopyTexturePart(GPUTexture* destination, int32_t x, int32_t y, GPUTexture* source, int32_t sx,
                              int32_t sy, int32_t w, int32_t h) {
    if (!s_display.device || destination == nullptr || source == nullptr || source->width <= 0 || source->height <= 0)
        return;
    VertexBuilderM_Flush();
    float saved[3][16];
    for (int slot = kMatrixView; slot <= kMatrixWorld; ++slot) GraphicsM_GetMatrix(slot, saved[slot]);
    // Destination pixels straight to clip space, y down, at the middle of the depth range.
    const float dw = static_cast<float>(destination->width), dh = static_cast<float>(destination->height);
    // x maps to 2x / dw - 1 and y to 1 - 2y / dh. For a destination 200 wide, x 0 gives -1, 50
    // gives -0.5 and 200 gives 1. The zeros in the z column drop the vertex's own depth, and 0.5
    // takes its place.
    const float pixels[16] = {2.0f / dw, 0, 0, 0, 0, -2.0f / dh, 0, 0, 0, 0, 0, 0, -1, 1, 0.5f, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GraphicsM_SetMatrix(kMatrixView, identity);
    GraphicsM_SetMatrix(kMatrixWorld, identity);
    GraphicsM_SetMatrix(kMatrixProjection, pixels);
    const DisplayViewport viewport = s_display.viewport;
    DisplayM_SetViewport(0, 0, destination->width, destination->height);
    const float u0 = static_cast<float>(sx) / static_cast<float>(source->width);
    const float v0 = static_cast<float>(sy) / static_cast<float>(source->height);
    const float u1 = static_cast<float>(sx + w) / static_cast<float>(source->width);
    const float v1 = static_cast<float>(sy + h) / static_cast<float>(source->height);
    const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
    const float x1 = static_cast<float>(x + w), y1 = static_cast<float>(y + h);
    if (auto* v = static_cast<TexturedVertex*>(VertexBuilderM_Alloc(kPrimTriangleList, source, sizeof(TexturedVertex), 6))) {
        v[0] = {u0, v0, kWhite, x0, y0, 0};
        v[1] = {u1, v0, kWhite, x1, y0, 0};
        v[2] = {u1, v1, kWhite, x1, y1, 0};
        v[3] = {u1, v1, kWhite, x1, y1, 0};
        v[4] = {u0, v1, kWhite, x0, y1, 0};
        v[5] = {u0, v0, kWhite, x0, y0, 0};
    }
    // The quad must be drawn before the matrices and viewport it depends on are put back.
    VertexBuilderM_Flush();
    for (int slot = kMatrixView; slot <= kMatrixWorld; ++slot) GraphicsM_SetMatrix(slot, saved[slot]);
    DisplayM_SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
}

void DisplayM_PrepareForDialog() {}
