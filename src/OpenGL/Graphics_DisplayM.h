// The display device: the OpenGL context on the main window, the window's default framebuffer
// as the swap chain's back buffer, the frame bracket (begin scene, end scene, present) around the
// screen texture every frame is drawn into (TexturesM), device reset, window and display modes,
// vertical sync, multisampling and the read-back of the screen.
//
// Start-up: DisplayM_Init makes the device (a hardware context, else Mesa's software rasteriser,
// else none: every operation then does nothing and the game plays on), the back buffer, the
// white and screen textures, the batcher with its shaders, and marks every state for the first
// draw. Each frame: DisplayM_BeginScene, drawing, DisplayM_EndScene, DisplayM_Present. The engine
// reaches in only through these calls; what the back end needs of the window comes through the
// DisplayHost table (DisplayHost.h) and what it needs of the engine through the hooks of
// GraphicsHooks.h.
//
// Test capture: with CORVANE_TEST_CAPTURE=<frame>:<file> in the environment, the frame-th call of
// DisplayM_Present in the process (splash frames count; a frame that ends with a room change
// pending is not presented) writes the screen texture as it is composed onto the window to
// <file> as a PAM image (P7, RGB_ALPHA, top row first). Nothing else changes.
//
// This folder stands for the Direct3D 11 back end. src/Files/Graphics calls the DisplayM_*,
// GraphicsM_*, TexturesM_* and VertexBuilderM_* functions, and so does the runner's start-up
// wiring; every other engine file goes through the graphics core's GR_* calls. The door includes
// only floor headers and its own and takes the world as parameters (the running room's size for
// DisplayM_ReadScreenPixels).
//
// DisplayHost, installed with the runner's other window tables (MainWindow_InstallEvents), gives
// the GL context (hardware or software), swap and swap interval, showing, sizing and centring the
// window, full screen, the display modes and the pointer on the desktop. Until it is installed the
// display has no window and no device. The window state the display reads and keeps (full-screen
// flag, windowed and game sizes, the reset countdown, the display-changing flag) is a DisplayState
// record the graphics core owns (Graphics/Display): start-up, present, the display reset, the
// pending window size and the display-mode calls take it by reference.
// GraphicsHooks, filled by GR_InstallBackEndHooks at graphics start-up, gives the render-state
// cache's flush, texture repeat, the texture mip mode, the culling rectangle, PNG decoding and user
// vertex formats (VertexFormat_FindInfo). A null entry means "no such service": the back end goes
// on without it, so tests and bench/batch run it alone. The rest goes the other way: the graphics
// core opens and closes the overlay's frame around begin and end scene, sets the render size and
// states again after a display reset, frees surfaces before a device reset (GR_D3D_ResetDevice),
// passes the camera mode with the render states, and tells the batcher at once when the
// render-state cache holds changes not yet sent (VertexBuilderM_SetStatePending, read by every
// reservation); the device counts the frame's draws and binds in g_DeviceFrameStats, which the
// overlay reads after the frame.
//
// Device: a hardware OpenGL 3.3 core context, then Mesa's software rasteriser, then none
// (SDL_VIDEODRIVER=dummy shows the last). OpenGL loses no device; DisplayM_ResetDevice drops the
// context with everything on it and makes it all again when called. Failed object creations
// (buffers, textures, framebuffers, program links) go through DisplayM_CheckHResult with the GL
// error as the code, and execution continues.
//
// Conventions the engine keeps: matrices are row-major with row vectors and depth 0..1; blend
// factors 1..15, comparisons and stencil operations 1..8, fill and cull modes keep their numbers;
// the colour word is 0xAABBGGRR (red first in memory). Only the state manager translates. Matrices
// reach the shaders as stored (OpenGL reads each as its transpose, so M * p there is the engine's
// p x M) and every vertex stage ends with z' = 2z - w.
//
// Orientation: every render target, the screen texture included, holds its image top row first, as
// the engine counts rows, so uploads, texture coordinates (v = 0 is the top row), viewports,
// scissors and read-back need no flips. Drawing into a framebuffer object turns clip-space y over
// (the shaders read the sign from a small uniform block the target binding sets) and the front-face
// winding is set so that front faces stay clockwise as the image shows them. The window's own
// framebuffer stays bottom-up; DisplayM_Present composes the screen texture onto it with one
// flipped blit.
//
// End-to-end tests that need frames run windowed on SDL's offscreen driver and read the capture
// with Harness_ReadPam.
#pragma once
#include <string>
#include <cstdint>
#include <vector>

struct DisplayState;
struct GPUTexture;

// The header's info flags as the display reads them.
enum : uint32_t {
    kDisplayFullscreen = 0x1,
    kDisplayVsync = 0x2,
    kDisplayLinearFiltering = 0x8,
    kDisplayKeepAspect = 0x10,
    kDisplayShowOnce = 0x4000,  // show the window once on the first frame, not ten times
};

// Graphics start-up on the main window: the device, the back buffer of width x height (the
// screen's size when starting fullscreen), the back end's textures, batcher and shaders. Without a
// device start-up goes on; every operation here then does nothing.
bool DisplayM_Init(DisplayState& state, int32_t width, int32_t height, uint32_t flags);
// Creates the context and loads its entry points; false (reported) when there is none.
bool DisplayM_CreateDevice();
// Creates or resizes the back buffer and binds it with a viewport over it, cleared to black.
void DisplayM_CreateSwapChain(int32_t width, int32_t height, uint32_t flags);
// Drops the context with everything on it and makes it all again; the next frame draws as before.
// Textures are made again on their next use; what the engine keeps on the device (surfaces) it
// drops before.
void DisplayM_ResetDevice();
// Frees the back end's textures, batcher, shaders and state objects. The context itself goes with
// the window.
void DisplayM_Shutdown();
bool DisplayM_HasDevice();
// Whether samplers can filter anisotropically on this device.
bool DisplayM_HasAnisotropy();
// The device's GL_VENDOR, GL_RENDERER and GL_VERSION texts; empty without a device.
struct DisplayAdapterStrings {
    std::string vendor, renderer, version;
};
DisplayAdapterStrings DisplayM_GetAdapterStrings();

// Begin scene: white texture on every stage, the screen texture as render target, the overlay's
// frame; false while a scene is open or without a device. End scene draws the batch and closes
// the scene. Present shows the window on the first frame, composes the screen texture onto the
// back buffer and swaps.
bool DisplayM_BeginScene();
bool DisplayM_EndScene();
bool DisplayM_Present(const DisplayState& state);
bool DisplayM_InScene();
// What the device did in the frame: draws sent and textures bound, counted from the last begin
// scene on; the engine's overlay reads them after the frame.
struct DeviceFrameStats {
    int32_t drawCalls = 0;
    int32_t textureBinds = 0;
};
extern DeviceFrameStats g_DeviceFrameStats;
// Reads CORVANE_TEST_CAPTURE again and counts presents from zero (in-process tests).
void DisplayM_RestartCapture();

// Viewport and scissor, in pixels from the top-left of the current render target.
void DisplayM_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
struct DisplayViewport {
    int32_t x, y, width, height;
};
DisplayViewport DisplayM_GetViewport();
// Sets the recorded viewport again for the render target just bound.
void DisplayM_ApplyViewport();

// Applies the requested window mode (fullscreen or the windowed size); the display reset. The
// screen texture takes the new window size; the engine then sets its render size and states.
// userResized: the user sized the window, which is then left where it is.
bool DisplayM_Reset(DisplayState& state, bool userResized = false);
// Resizes the window to the pending windowed size, when windowed and one is pending: true, with
// the size, when it did.
bool DisplayM_ApplyPendingWindowSize(const DisplayState& state, int32_t& width, int32_t& height);
// A windowed size to apply at the next reset; -1, -1 when none.
void DisplayM_SetPendingWindowSize(int32_t width, int32_t height);

int32_t DisplayM_GetWindowWidth();   // the screen texture's size
int32_t DisplayM_GetWindowHeight();
int32_t DisplayM_GetDisplayWidth();  // the desktop's size
int32_t DisplayM_GetDisplayHeight();
int32_t DisplayM_GetBackBufferWidth();
int32_t DisplayM_GetBackBufferHeight();
// The context's GLSL version as a number (330, 450, ...); 330 without a device.
int32_t DisplayM_GlslVersion();
int32_t DisplayM_GetMaxTextureSize();
// The header's default texture filtering (linear) and keep-aspect-ratio bits as given to start-up.
bool DisplayM_GetLinearFiltering();
bool DisplayM_GetKeepAspect();

// The current display mode: bits per pixel (a 24-bit desktop counts as 32) and refresh rate, -1
// when the window system cannot tell.
int32_t DisplayM_GetColourDepth();
int32_t DisplayM_GetFrequency();
// Display-mode changes take only the arguments above 0 and succeed only in full screen, on a mode
// the display offers. The test form changes nothing.
bool DisplayM_SetDisplayMode(const DisplayState& state, int32_t width, int32_t height, int32_t frequency,
                             int32_t bitsPerPixel);
bool DisplayM_TestDisplayMode(const DisplayState& state, int32_t width, int32_t height, int32_t frequency,
                              int32_t bitsPerPixel);
bool DisplayM_SetSize(const DisplayState& state, int32_t width, int32_t height);
bool DisplayM_SetFrequency(const DisplayState& state, int32_t frequency);
bool DisplayM_SetColourDepth(const DisplayState& state, int32_t bitsPerPixel);
// The pointer on the desktop; setting it only while the window is active.
int32_t DisplayM_GetMouseX();
int32_t DisplayM_GetMouseY();
void DisplayM_SetMousePosition(int32_t x, int32_t y);

void DisplayM_SetVsync(bool on);
bool DisplayM_GetVsync();
// Multisample count for render targets made from now on: kept only when supported, else 0.
void DisplayM_SetAntialiasing(int32_t samples);
int32_t DisplayM_GetAntialiasing();
// Bit 1 = 2 samples, bit 2 = 4, bit 3 = 8, bit 4 = 16.
uint32_t DisplayM_GetSupportedSamples();

// The rectangle (x, y in units of the running room of roomWidth x roomHeight, size in window
// pixels, cut to maxWidth x maxHeight) of the screen texture as RGBA bytes, rows from the top;
// empty without a device or an image. A negative room size stands for no room: x and y are then
// pixels of the screen texture. The size read, which the cuts may shorten, goes to readWidth and
// readHeight when given (0 x 0 when nothing was read).
std::vector<uint8_t> DisplayM_ReadScreenPixels(int32_t roomWidth, int32_t roomHeight, int32_t maxWidth,
                                               int32_t maxHeight, int32_t x, int32_t y, int32_t width, int32_t height,
                                               int32_t* readWidth = nullptr, int32_t* readHeight = nullptr);
// The whole back buffer as RGBA bytes, rows from the top (before present swaps it away).
std::vector<uint8_t> DisplayM_ReadBackBuffer();
// Reads a rectangle of a framebuffer into out (RGBA, rows from the top): framebuffer 0 is the
// window's, kept bottom-up by OpenGL; the others hold their rows top first.
void DisplayM_ReadFramebuffer(uint32_t framebuffer, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out);
// Draws a w x h part of source at (sx, sy) into destination at (x, y), unscaled.
void DisplayM_CopyTexturePart(GPUTexture* destination, int32_t x, int32_t y, GPUTexture* source, int32_t sx,
                              int32_t sy, int32_t w, int32_t h);

// Reports a failed device call: nothing for result 0; otherwise the failure message naming the
// result, the call text, the line and the source file's name, shown with Win32_ShowMessage.
// Execution continues either way.
void DisplayM_CheckHResult(uint32_t result, const char* callText, const char* sourcePath, int line);
// Takes the device's pending error, if any, and reports it as above. True when there was none.
bool DisplayM_CheckError(const char* callText, const char* sourcePath, int line);

// Hook run before every message box or dialog; nothing to do for this device.
void DisplayM_PrepareForDialog();
