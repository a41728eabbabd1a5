#include "OpenGL/Graphics_DisplayM.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "Files/Support/Common.h"
#include "OpenGL/DisplayHost.h"
#include "OpenGL/GLApi.h"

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

// Renderers that rasterise in software: the device then counts as the fallback device.
const char* const kSoftwareRenderers[] = {"llvmpipe", "softpipe", "swrast"};

// The render target every frame is drawn into, composed onto the back buffer at present.
struct ScreenTarget {
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depthStencil = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct DisplayState {
    bool device = false;
    bool swapChain = false;  // the back buffer was set up once: later calls resize it
    ScreenTarget screen;
    uint32_t flags = 0;
    int32_t backBufferWidth = 0;
    int32_t backBufferHeight = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
    int32_t pendingWidth = -1;
    int32_t pendingHeight = -1;
    bool vsync = false;
    int32_t sampleCount = 0;
    uint32_t supportedSamples = 0;
    int32_t maxTextureSize = 2048;
    bool linearFiltering = false;
    bool keepAspect = false;
    int32_t viewport[4] = {};
    int32_t targetHeight = 0;  // of the bound render target, for the bottom-up viewport
    int inScene = 0;
    bool firstFrame = true;
};
DisplayState s_display;

// No window until the runner installs its host.
bool NoContext(int, int) { return false; }
void Nothing() {}
void* NoProc(const char*) { return nullptr; }
bool NoInterval(int) { return false; }
bool NoScreen(int32_t&, int32_t&) { return false; }
void NoFlag(bool) {}
bool NoQuery() { return false; }
void NoSize(int32_t, int32_t) {}
void ZeroSize(int32_t& width, int32_t& height) { width = height = 0; }
void NoneSize(int32_t& width, int32_t& height) { width = height = -1; }
constexpr DisplayHost kNoHost = {NoContext, Nothing, NoProc,  Nothing,  NoInterval, NoScreen, Nothing, NoFlag, NoSize,
                                 NoQuery,   NoFlag,  NoSize,  NoneSize, ZeroSize,   NoQuery,  NoFlag};
DisplayHost s_host = kNoHost;

void FreeScreenTarget() {
    ScreenTarget& t = s_display.screen;
    if (s_display.device) {
        if (t.framebuffer != 0) g_GL.DeleteFramebuffers(1, &t.framebuffer);
        if (t.colour != 0) g_GL.DeleteTextures(1, &t.colour);
        if (t.depthStencil != 0) g_GL.DeleteRenderbuffers(1, &t.depthStencil);
    }
    t = ScreenTarget{};
}

// An RGBA8 colour texture with a depth-stencil buffer, the size of the window.
void CreateScreenTarget(int32_t width, int32_t height) {
    FreeScreenTarget();
    if (!s_display.device || width <= 0 || height <= 0) return;
    ScreenTarget& t = s_display.screen;
    t.width = width;
    t.height = height;
    g_GL.GenTextures(1, &t.colour);
    g_GL.BindTexture(GL_TEXTURE_2D, t.colour);
    g_GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g_GL.BindTexture(GL_TEXTURE_2D, 0);
    g_GL.GenRenderbuffers(1, &t.depthStencil);
    g_GL.BindRenderbuffer(GL_RENDERBUFFER, t.depthStencil);
    g_GL.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    g_GL.BindRenderbuffer(GL_RENDERBUFFER, 0);
    g_GL.GenFramebuffers(1, &t.framebuffer);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.colour, 0);
    g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depthStencil);
    const GLenum status = g_GL.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        DisplayM_CheckHResult(status, "glCheckFramebufferStatus", __FILE__, __LINE__);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
    DisplayM_CheckError("CreateScreenTarget", __FILE__, __LINE__);
}

void BindTarget(GLuint framebuffer, int32_t height) {
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    s_display.targetHeight = height;
}

bool IsSoftwareRenderer() {
    const auto* renderer = reinterpret_cast<const char*>(g_GL.GetString(GL_RENDERER));
    if (renderer == nullptr) return false;
    for (const char* name : kSoftwareRenderers)
        if (std::strstr(renderer, name) != nullptr) return true;
    return false;
}

// Which sample counts render targets can use.
void QuerySampleCounts() {
    GLint maxSamples = 0;
    g_GL.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    s_display.supportedSamples = 0;
    for (int bit = 1; bit <= 4; ++bit)
        if ((1 << bit) <= maxSamples) s_display.supportedSamples |= 1u << bit;
    DisplayM_CheckError("glGetIntegerv(GL_MAX_SAMPLES)", __FILE__, __LINE__);
}

void BindBackBuffer() {
    BindTarget(0, s_display.backBufferHeight);
    DisplayM_SetViewport(0, 0, s_display.backBufferWidth, s_display.backBufferHeight);
    g_GL.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    g_GL.Clear(GL_COLOR_BUFFER_BIT);
    s_display.pendingWidth = s_display.pendingHeight = -1;
}

void ShowOnFirstFrame() {
    if (!s_display.firstFrame) return;
    const int shows = (s_display.flags & kDisplayShowOnce) != 0 ? 1 : kFirstFrameShows;
    for (int i = 0; i < shows; ++i) s_host.showWindow();
    s_display.firstFrame = false;
}

// One copy of the screen target over the whole back buffer.
void CompositeScreen() {
    const ScreenTarget& t = s_display.screen;
    if (t.framebuffer == 0) return;
    g_GL.Disable(GL_SCISSOR_TEST);
    g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, t.framebuffer);
    g_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const bool sameSize = t.width == s_display.backBufferWidth && t.height == s_display.backBufferHeight;
    g_GL.BlitFramebuffer(0, 0, t.width, t.height, 0, 0, s_display.backBufferWidth, s_display.backBufferHeight,
                         GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    BindTarget(0, s_display.backBufferHeight);
    g_GL.Enable(GL_SCISSOR_TEST);
    DisplayM_SetViewport(0, 0, s_display.backBufferWidth, s_display.backBufferHeight);
}

// Reads a rectangle (rows counted from the top) of the bound read framebuffer of the given height.
std::vector<uint8_t> ReadRows(GLuint framebuffer, int32_t targetHeight, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    g_GL.ReadBuffer(framebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);
    g_GL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g_GL.ReadPixels(x, targetHeight - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    DisplayM_CheckError("glReadPixels", __FILE__, __LINE__);
    // The device keeps rows from the bottom up.
    const size_t row = static_cast<size_t>(width) * 4;
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(top * row),
                         pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * row),
                         pixels.begin() + static_cast<std::ptrdiff_t>(bottom * row));
    return pixels;
}

int32_t RoomToWindow(int32_t value, int32_t windowSize, int32_t roomSize) {
    if (roomSize <= 0) return std::max(0, value);
    const double scaled = static_cast<double>(value) * windowSize / roomSize + 0.5;
    return std::max(0, static_cast<int32_t>(scaled));
}

}  // namespace

void DisplayM_CheckHResult(uint32_t result, const char* callText, const char* sourcePath, int line) {
    if (result == 0) return;
    const char* file = sourcePath != nullptr ? sourcePath : "";
    if (const char* slash = std::strrchr(file, '/')) file = slash;  // the separator stays
    if (const char* slash = std::strrchr(file, '\\')) file = slash;
    char text[1024];
    std::snprintf(text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s", result,
                  callText != nullptr ? callText : "", line, file);
    Win32_ShowMessage(text);
}

bool DisplayM_CheckError(const char* callText, const char* sourcePath, int line) {
    if (!s_display.device) return true;
    const GLenum error = g_GL.GetError();
    if (error == GL_NO_ERROR) return true;
    // One failing call may raise several error flags; one message per call is enough.
    for (int flags = 1; flags < kErrorFlags && g_GL.GetError() != GL_NO_ERROR; ++flags) continue;
    DisplayM_CheckHResult(error, callText, sourcePath, line);
    return false;
}

void DisplayM_SetHost(const DisplayHost& host) { s_host = host; }

bool DisplayM_CreateDevice() {
    s_display.device = s_host.createContext(kContextMajor, kContextMinor) && GL_LoadApi(s_host.getProcAddress);
    if (!s_display.device) {
        s_host.destroyContext();
        DisplayM_CheckHResult(kFailureCode, "", __FILE__, kLineCreateDevice);
        return false;
    }
    OutputConsole->Output(IsSoftwareRenderer() ? "DirectX11: Using warp device\n" : "DirectX11: Using hardware device\n");
    return true;
}

void DisplayM_CreateSwapChain(int32_t width, int32_t height, uint32_t flags) {
    s_display.flags = flags;
    s_display.backBufferWidth = width;
    s_display.backBufferHeight = height;
    if (!s_display.device) return;
    if (s_display.swapChain) OutputConsole->Output("Resizing swap chain...");
    s_display.swapChain = true;
    s_host.getScreenSize(s_display.desktopWidth, s_display.desktopHeight);
    BindBackBuffer();
    DisplayM_CheckError("", __FILE__, kLineResize);
}

bool DisplayM_Init(int32_t width, int32_t height, uint32_t flags) {
    s_display.flags = flags;
    if ((flags & kDisplayFullscreen) != 0) {
        s_host.setWindowedSize(width, height);
        s_host.noteFullscreen(true);
        s_host.getScreenSize(width, height);
    } else {
        s_host.noteFullscreen(false);
    }
    s_display.windowWidth = width;
    s_display.windowHeight = height;
    s_display.sampleCount = 0;
    s_display.vsync = (flags & kDisplayVsync) != 0;
    if (!DisplayM_CreateDevice()) return true;
    s_host.setSwapInterval(s_display.vsync ? 1 : 0);
    DisplayM_CreateSwapChain(width, height, flags);

    GLint maxTexture = 0;
    g_GL.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    s_display.maxTextureSize = std::min(static_cast<int32_t>(maxTexture), kLargestTexture);
    g_GL.Enable(GL_SCISSOR_TEST);  // scissoring is always on; the viewport sets its rectangle
    CreateScreenTarget(width, height);
    s_display.linearFiltering = (flags & kDisplayLinearFiltering) != 0;
    s_display.keepAspect = (flags & kDisplayKeepAspect) != 0;
    QuerySampleCounts();
    return true;
}

void DisplayM_Shutdown() {
    FreeScreenTarget();
    // The context goes with the window, right after this.
    s_display.device = false;
    s_display.swapChain = false;
    GL_ClearApi();
    s_display.inScene = 0;
    // A restarted game shows its window again.
    s_display.firstFrame = true;
}

bool DisplayM_HasDevice() { return s_display.device; }

bool DisplayM_BeginScene() {
    if (s_display.inScene != 0 || !s_display.device) return false;
    BindTarget(s_display.screen.framebuffer, s_display.screen.height);
    DisplayM_SetViewport(0, 0, s_display.screen.width, s_display.screen.height);
    s_display.inScene = 1;
    return true;
}

bool DisplayM_EndScene() {
    s_display.inScene = 0;
    return true;
}

bool DisplayM_Present() {
    if (!s_display.device) return true;
    ShowOnFirstFrame();
    CompositeScreen();
    // A display reset is due next frame: the back buffer is about to change size.
    if (!s_host.resetDueNextFrame()) s_host.swapBuffers();
    DisplayM_CheckError("", __FILE__, kLinePresent);
    return true;
}

void DisplayM_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    s_display.viewport[0] = x;
    s_display.viewport[1] = y;
    s_display.viewport[2] = width;
    s_display.viewport[3] = height;
    if (!s_display.device) return;
    const int32_t bottom = s_display.targetHeight - y - height;
    g_GL.Viewport(x, bottom, width, height);
    g_GL.Scissor(x, bottom, width, height);
}

void DisplayM_SetPendingWindowSize(int32_t width, int32_t height) {
    s_display.pendingWidth = width;
    s_display.pendingHeight = height;
}

bool DisplayM_Reset() {
    s_host.setDisplayChanging(true);
    int32_t width = s_display.windowWidth, height = s_display.windowHeight;
    if (s_host.isFullscreen()) {
        s_host.applyFullscreen(true);
        s_host.getScreenSize(width, height);
    } else {
        int32_t windowedWidth = -1, windowedHeight = -1;
        s_host.getWindowedSize(windowedWidth, windowedHeight);
        if (windowedWidth > 0 && windowedHeight > 0) {
            if (s_display.pendingWidth < 0) DisplayM_SetPendingWindowSize(windowedWidth, windowedHeight);
            s_host.setWindowedSize(-1, -1);
            s_host.applyFullscreen(false);
        }
        if (s_display.pendingWidth > 0 && s_display.pendingHeight > 0) {
            width = s_display.pendingWidth;
            height = s_display.pendingHeight;
        } else {
            s_host.getGameSize(width, height);
        }
        OutputConsole->Output("Resizing window...\n");
        s_host.setClientSize(width, height);
    }
    s_display.windowWidth = width;
    s_display.windowHeight = height;
    DisplayM_CreateSwapChain(width, height, s_display.flags);
    CreateScreenTarget(width, height);
    s_host.setDisplayChanging(false);
    return true;
}

void DisplayM_ApplyPendingWindowSize() {
    if (s_host.isFullscreen() || s_display.pendingWidth <= 0 || s_display.pendingHeight <= 0) return;
    s_host.setClientSize(s_display.pendingWidth, s_display.pendingHeight);
}

int32_t DisplayM_GetWindowWidth() { return s_display.windowWidth; }
int32_t DisplayM_GetWindowHeight() { return s_display.windowHeight; }
int32_t DisplayM_GetDisplayWidth() { return s_display.desktopWidth; }
int32_t DisplayM_GetDisplayHeight() { return s_display.desktopHeight; }
int32_t DisplayM_GetBackBufferWidth() { return s_display.backBufferWidth; }
int32_t DisplayM_GetBackBufferHeight() { return s_display.backBufferHeight; }
int32_t DisplayM_GetMaxTextureSize() { return s_display.maxTextureSize; }

void DisplayM_SetVsync(bool on) {
    s_display.vsync = on;
    s_host.setSwapInterval(on ? 1 : 0);
}
bool DisplayM_GetVsync() { return s_display.vsync; }

void DisplayM_SetAntialiasing(int32_t samples) {
    const bool supported = samples > 0 && samples <= 16 && (samples & (samples - 1)) == 0 &&
                           (s_display.supportedSamples & static_cast<uint32_t>(samples)) != 0;
    s_display.sampleCount = supported ? samples : 0;
}
int32_t DisplayM_GetAntialiasing() { return s_display.sampleCount; }
uint32_t DisplayM_GetSupportedSamples() { return s_display.supportedSamples; }

std::vector<uint8_t> DisplayM_ReadScreenPixels(int32_t roomWidth, int32_t roomHeight, int32_t maxWidth,
                                               int32_t maxHeight, int32_t x, int32_t y, int32_t width, int32_t height) {
    const ScreenTarget& t = s_display.screen;
    if (!s_display.device || t.framebuffer == 0) return {};
    if (roomWidth < 0 || roomHeight < 0) {
        roomWidth = t.width;
        roomHeight = t.height;
    }
    x = RoomToWindow(x, s_display.windowWidth, roomWidth);
    y = RoomToWindow(y, s_display.windowHeight, roomHeight);
    width = std::min({width, maxWidth - x, t.width - x});
    height = std::min({height, maxHeight - y, t.height - y});
    if (width <= 0 || height <= 0) return {};
    return ReadRows(t.framebuffer, t.height, x, y, width, height);
}

std::vector<uint8_t> DisplayM_ReadBackBuffer() {
    if (!s_display.device || s_display.backBufferWidth <= 0 || s_display.backBufferHeight <= 0) return {};
    return ReadRows(0, s_display.backBufferHeight, 0, 0, s_display.backBufferWidth, s_display.backBufferHeight);
}

void DisplayM_PrepareForDialog() {}
