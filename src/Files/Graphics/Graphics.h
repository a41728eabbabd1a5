// The graphics core as start-up, the main loop and shutdown see it.
//
// This folder is the engine side of the graphics core. Graphics.cpp: start-up, the frame bracket
// and the back end's hooks; the view, viewport, render size and culling rectangles, screen grabs,
// and the services the cameras install for the rest of the core (CameraServices: views through the
// default camera, whether the active camera is 2D). RenderStateCache: the requested and applied
// values with dirty bits and the GPU state stack, flushed by the batcher. GraphicsTexture: the
// texture table with the texture-page draws and the EMBI names; ids are slots, and script values
// are ids or registered page-entry handles from 0x40000000, never pointers. Primitives: the 2D
// primitives with the circle table and primitive lists. Surface: records by id in a 128-bucket map,
// ids from a counter that only rises, slot-0 targets nesting with a save stack of view frames over
// the back end's render-target stack, slots 1 to 3 only bound; the room's GUI pass joins through
// SurfaceViewHooks. Bitmap32: the 32-bit bitmaps sprites and backgrounds are built from, with the
// colour helpers (gradients, background removal, edge smoothing, resizing, stream records).
// BuiltinImages: particle shapes, the overlay's font sheet and the default splash, whose bytes
// tools/builtin/builtin_images generates as source at build time (the font sheet rasterised from
// DejaVu Sans Mono with FreeType).
//
// Also here: Matrix4 (the 4x4 matrix with its builders); Graphics3D (3D mode, the drawing depth,
// projections, the world matrix and its stack); Primitives3D (d3d primitives and the solid shapes);
// Model3D (the model table, recording into static batches, the model text); Camera (the camera list whose ids only
// rise, the default camera, following a target each frame, applying a camera to the back end, the
// saved camera block; built-ins in Function_Camera); VertexFormat (user vertex formats, built-ins
// in Function_VertexFormat) and vertex buffers; RoomDraw (DrawRoom from the frame step, the
// draw-event passes, each visible view through its port or surface, the surface-stack check, the
// GUI passes and the cursor); LayerRenderers (element kinds, tilemaps as batched quads culled to
// the view, the tile-set mapping draw_tile shares, and the legacy depth merge); View (following
// targets, the port scale, the window's view mapping, the render size at room start); AppSurface
// (the application surface, made, resized and freed at each frame's start and copied letter-boxed
// to the back buffer); GuiView (GUI size and maximise settings, projection, view, inverse and
// visible rectangle).
#pragma once
#include <cstdint>

class TBitmap;

// The unit circle of the 2D primitives at the start-up precision of 24 segments.
void GR_InitCircleTable();
const float* GR_CircleTable();  // precision + 1 (cos, sin) pairs
// What the cameras give the rest of the graphics core in camera mode; the camera manager installs
// it when it starts. A null entry is left out: views are then set directly and every camera
// counts as 2D.
struct CameraServices {
    // Sets the view through the default camera.
    void (*setView)(float x, float y, float width, float height, float angle) = nullptr;
    // False while the camera drawing now has a projection of its own (not a 2D camera).
    bool (*activeIs2D)() = nullptr;
    // The active camera's id, -1 for none.
    int32_t (*activeId)() = nullptr;
    // Makes the camera of that id active again and applies it; when it is gone (or is the default
    // camera, or -1) the view goes through the default camera as setView does, and the active
    // camera then becomes the one of that id (none for -1).
    void (*restoreView)(int32_t activeId, float x, float y, float width, float height, float angle) = nullptr;
};
void GR_SetCameraServices(const CameraServices& services);
// In camera mode, through the default camera when the cameras offer it; else GR_D3D_SetView.
void GR_SetViewThroughCamera(float x, float y, float width, float height, float angle);
// The active camera's id in camera mode (-1 for none, and outside camera mode).
int32_t GR_ActiveCameraId();
// What a surface target's reset puts back: in camera mode the camera that was active when the
// target was set (a view's camera keeps its own projection), else GR_SetViewThroughCamera.
void GR_RestoreViewThroughCamera(int32_t activeId, float x, float y, float width, float height, float angle);
// True outside camera mode, and in camera mode unless the active camera is not 2D.
bool GR_ActiveCameraIs2D();

// What the graphics core tells the overlay drawn over every frame (Debug/DebugOverlay.h), which
// sits above it: the device made, a scene begun, a scene about to end (the overlay draws then),
// the display closed. The runner installs them (Runner_InstallHooks); unset ones are skipped.
struct SceneHooks {
    void (*deviceReady)() = nullptr;
    void (*sceneBegun)() = nullptr;
    void (*sceneEnding)() = nullptr;
    void (*displayClosed)() = nullptr;
};
void GR_SetSceneHooks(const SceneHooks& hooks);

// The message of a start on a desktop that is neither 16 nor 32 bits deep (24 counts as 32).
constexpr char kUnsupportedColourDepth[] =
    "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your "
    "display properties and run again.";

// Graphics start-up on the main window with the header's window size and info flags: installs
// the engine's hooks into the back end, refuses a desktop of another colour depth (with the message
// box above), starts the device and tells the scene hooks (the debug overlay). Headless runs have
// no window and start no device; drawing then does nothing.
bool GR_D3D_Init(int32_t width, int32_t height, uint32_t flags);
// display_aa: the sample counts the device supports, bit n for 2^n, recorded when it starts (0
// without a device).
extern int32_t g_DisplayAALevels;
// The engine services the graphics back end calls (GraphicsHooks.h).
void GR_InstallBackEndHooks();
void GR_D3D_Shutdown();
// Drops the device with everything on it and makes it again; surfaces go first (scripts make them
// again), textures are made again on their next use.
void GR_D3D_ResetDevice();
// The display reset after a size request or a fullscreen change: frees every surface, applies the
// change, updates the window's client size and clears the pending request.
void GR_D3D_Reset();

// The frame bracket: begin scene and end scene, presenting when asked (the present's duration is
// kept for the debug overlay), each told to the scene hooks; each inside its profiler zone, false
// without a device and true with one (a begin while a scene is open leaves the scene as it is).
bool Start_Frame();
bool End_Frame(bool present);
// The number of frames begun so far.
int32_t GR_GetFrameNumber();
// Begin, end and present in one call.
bool GR_D3D_Flip();

// Render states applied again from the engine's settings (start-up, resets); nothing without a device.
void GR_D3D_ResetRenderStates();
void GR_D3D_ApplyPendingWindowSize();
// The render size, clamped to the window; a change sets the viewport (with a device) and the view.
void GR_D3D_SetRenderSize(int32_t width, int32_t height);
void GR_D3D_GetRenderSize(int32_t& width, int32_t& height);
void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
// View and projection of a room-space rectangle turned by angle degrees, and its culling rectangle.
void GR_D3D_SetView(float x, float y, float width, float height, float angle);
void GR_D3D_SetCullRect(float x, float y, float width, float height, float angle);
void GR_D3D_MarkCullRectDirty();
// The view rectangle through the inverse world matrix, when marked stale.
void GR_D3D_UpdateWorldCullRect();
// The colour word at the window pixel (x, y) of the screen; 0 when nothing was read.
uint32_t GR_D3D_GetPixel(int32_t x, int32_t y);
// A new 32-bit bitmap of the rectangle of the screen, cut to the view rectangle's size; null when
// nothing of it is left. The corner is in units of the running room, scaled to the window's
// pixels; rows the read could not reach stay zero.
TBitmap* GR_D3D_GrabScreenRect(int32_t x, int32_t y, int32_t width, int32_t height);
// Draws the batch, then clears the current render target: colour to the colour word as given
// (0xAABBGGRR), depth to 1, stencil to 0.
void GR_Draw_Clear(uint32_t colour);
