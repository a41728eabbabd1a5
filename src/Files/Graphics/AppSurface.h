// The application surface: the render target the room is drawn into, as large as the game's
// window size, copied once a frame onto the back buffer (stretched, letter-boxed when the aspect
// ratio is kept). Its id and size live in g_ApplicationSurface (Surface.h), where the surface code
// reads them; the settings the built-ins change live here.
#pragma once
#include <cstdint>

#include "Files/Graphics/Display.h"
#include "Files/Graphics/ViewPorts.h"

struct AppSurfaceSettings {
    bool enabled = true;    // application_surface_enable
    bool inUse = true;      // enabled, as taken at the start of the current frame
    bool autoDraw = true;   // application_surface_draw_enable: the frame copies it to the back buffer
    // The size saved when the surface is switched off while enabled, -1 none.
    int32_t rememberedWidth = -1, rememberedHeight = -1;
    // A resize of the application surface, applied at the start of the next frame.
    bool resizePending = false;
    int32_t pendingWidth = 0, pendingHeight = 0;
    bool creating = false;  // only while the surface itself is being made
    bool keepAspect = false;
    // Where the last copy placed the image: left and right edge, top 0, bottom the back buffer's.
    WindowRect displayRect{0, 0, 0, 0};
};
extern AppSurfaceSettings g_AppSurface;

// Game start: every setting back to its start value, the size the game's window size, no surface.
void AppSurface_Reset(int32_t width, int32_t height, bool keepAspect);
// The back buffer's size (the render size while there is no device).
void AppSurface_BackBufferSize(int32_t& width, int32_t& height);

// Start of every drawn frame: the surface made, resized or freed as the settings ask, and the
// in-use flag taken from the enabled flag.
void AppSurface_Prepare();
// application_surface_enable: a call while the surface is on keeps its current size, the one it
// takes when it is next switched on after a frame off.
void AppSurface_SetEnabled(bool enabled);
// surface_resize on the application surface: taken at the next frame's start.
void AppSurface_RequestResize(int32_t width, int32_t height);
bool AppSurface_InUse();
int32_t AppSurface_Id();

// The placement of a sw x sh image in a w x h area: the whole area, or letter-boxed keeping the
// image's aspect when keepAspect. Offsets from the area's corner; right and bottom as edges.
struct AppSurfacePlacement {
    float left, top, right, bottom;
};
AppSurfacePlacement AppSurface_Place(float sw, float sh, float w, float h, bool keepAspect);

// Copies surface id onto the current target over (x, y, w, h). With setStates the copy is drawn
// unblended with no tests, the placement is kept as the display rectangle and every cached render
// state goes back to the device afterwards.
void AppSurface_Draw(int32_t id, float x, float y, float w, float h, bool keepAspect, bool setStates);
