// The display device: the OpenGL context on the main window, the window's default framebuffer
// as the swap chain's back buffer, the screen render target that every frame is drawn into, the
// frame bracket (begin scene, end scene, present), vertical sync and the read-back of the screen.
#pragma once
#include <cstdint>
#include <vector>

// The header's info flags as the display reads them.
enum : uint32_t {
    kDisplayFullscreen = 0x1,
    kDisplayVsync = 0x2,
    kDisplayLinearFiltering = 0x8,
    kDisplayKeepAspect = 0x10,
    kDisplayShowOnce = 0x4000,  // show the window once on the first frame, not ten times
};

// Graphics start-up on the main window: the device, the back buffer of width x height (the
// screen's size when starting fullscreen) and the screen render target. Without a device start-up
// goes on; every operation here then does nothing.
bool DisplayM_Init(int32_t width, int32_t height, uint32_t flags);
// Creates the context and loads its entry points; false (reported) when there is none.
bool DisplayM_CreateDevice();
// Creates or resizes the back buffer and binds it with a viewport over it, cleared to black.
void DisplayM_CreateSwapChain(int32_t width, int32_t height, uint32_t flags);
void DisplayM_Shutdown();
bool DisplayM_HasDevice();

// Begin scene: makes the screen render target current; false while a scene is open or without a
// device. End scene closes it. Present shows the window on the first frame, composes the screen
// target onto the back buffer and swaps.
bool DisplayM_BeginScene();
bool DisplayM_EndScene();
bool DisplayM_Present();

// Viewport and scissor, in pixels from the top-left of the current render target.
void DisplayM_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);

// Applies the requested window mode (fullscreen or the windowed size); the display reset.
bool DisplayM_Reset();
// Resizes the window to the pending windowed size, when windowed and one is pending.
void DisplayM_ApplyPendingWindowSize();
// A windowed size to apply at the next reset; -1, -1 when none.
void DisplayM_SetPendingWindowSize(int32_t width, int32_t height);

int32_t DisplayM_GetWindowWidth();   // the screen render target's size
int32_t DisplayM_GetWindowHeight();
int32_t DisplayM_GetDisplayWidth();  // the desktop's size
int32_t DisplayM_GetDisplayHeight();
int32_t DisplayM_GetBackBufferWidth();
int32_t DisplayM_GetBackBufferHeight();
int32_t DisplayM_GetMaxTextureSize();

void DisplayM_SetVsync(bool on);
bool DisplayM_GetVsync();
// Multisample count for render targets made from now on: kept only when supported, else 0.
void DisplayM_SetAntialiasing(int32_t samples);
int32_t DisplayM_GetAntialiasing();
// Bit 1 = 2 samples, bit 2 = 4, bit 3 = 8, bit 4 = 16.
uint32_t DisplayM_GetSupportedSamples();

// The rectangle (x, y in units of the running room of roomWidth x roomHeight, size in window
// pixels, cut to maxWidth x maxHeight) of the screen render target as RGBA bytes, rows from the
// top; empty without a device or an image. A negative room size stands for no room: x and y are
// then pixels of the render target.
std::vector<uint8_t> DisplayM_ReadScreenPixels(int32_t roomWidth, int32_t roomHeight, int32_t maxWidth,
                                               int32_t maxHeight, int32_t x, int32_t y, int32_t width, int32_t height);
// The whole back buffer as RGBA bytes, rows from the top (before present swaps it away).
std::vector<uint8_t> DisplayM_ReadBackBuffer();

// Reports a failed device call: nothing for result 0; otherwise the failure message naming the
// result, the call text, the line and the source file's name, shown with Win32_ShowMessage.
// Execution continues either way.
void DisplayM_CheckHResult(uint32_t result, const char* callText, const char* sourcePath, int line);
// Takes the device's pending error, if any, and reports it as above. True when there was none.
bool DisplayM_CheckError(const char* callText, const char* sourcePath, int line);

// Hook run before every message box or dialog; nothing to do for this device.
void DisplayM_PrepareForDialog();
