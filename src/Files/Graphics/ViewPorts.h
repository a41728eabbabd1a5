// View ports and the window-to-room mapping: where each drawn view lies in the window, and how
// window pixels and room positions convert through them. The room draw records the ports; the
// mouse, the view built-ins and the window built-ins read them.
#pragma once
#include <cstdint>

constexpr int kViewPortCount = 32;

// Where one drawn view lies: the room rectangle it shows (view) and the rectangle of the
// application-surface image it is drawn to (port). Only ports 0..7 stand for the 8 room views.
struct ViewPort {
    bool used = false;
    float viewX = 0.0f, viewY = 0.0f, viewWidth = 0.0f, viewHeight = 0.0f;
    float portX = 0.0f, portY = 0.0f, portWidth = 0.0f, portHeight = 0.0f;
    float angle = 0.0f;  // degrees
    int32_t cameraId = -1;
};
extern ViewPort g_ViewPorts[kViewPortCount];
extern int32_t g_ViewPortsUsed;

// The room draw records each drawn view; the surface id is accepted and not kept (the room's own
// view says whether it draws to the screen). An index outside 0..31 is ignored.
void Window_SetViewPort(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX,
                        float viewY, float viewWidth, float viewHeight, float angle, int32_t surfaceId,
                        int32_t cameraId);
// A cleared port keeps its last values.
void Window_ClearViewPort(int32_t index);
void Window_ClearViewPorts();

// How the game image lies in the window, as the display and the room draw set it. A size of 0 or
// less stands for the window's client size, so that mapping works before a device exists.
struct WindowDrawArea {
    int32_t width = 0;   // the drawing area (back buffer)
    int32_t height = 0;
    bool keepAspect = false;         // the display keeps the image's proportions
    bool useAppSurface = false;      // the room is drawn through the application surface
    int32_t surfaceWidth = 0;        // the application surface
    int32_t surfaceHeight = 0;
    float viewScaleX = 1.0f;         // the room draw's view scale factors
    float viewScaleY = 1.0f;
};
extern WindowDrawArea g_WindowDrawArea;

// Camera matrices of newer games, row-major with row vectors (translation in 12, 13, 14).
// The camera manager installs the lookup; without one no port has a camera.
enum class CameraMatrix { ViewProjection, InverseViewProjection };
using CameraMatrixLookup = bool (*)(int32_t cameraId, CameraMatrix which, float out[16]);
void Window_SetCameraLookup(CameraMatrixLookup lookup);

// The game image inside the drawing area: letter-boxed when both keep-aspect and the application
// surface are on, else the whole area.
struct WindowRect {
    int32_t x1, y1, x2, y2;
};
WindowRect Window_GetAppSurfaceRect();

// Window (client) pixels to the room through one port. Outputs stay untouched for an index
// outside 0..31, a port not in use or a port of zero width or height.
void Window_ToViewCoords(int32_t port, int32_t x, int32_t y, int32_t& roomX, int32_t& roomY);
// Window pixels to the room through the top-most port that holds the point (the room's visible
// views drawn to the screen, 7 down to 0); without such a port, by the room's scale. When no port
// holds the point the outputs hold the conversion of the last port tried.
void Window_ToRoomCoords(int32_t x, int32_t y, int32_t& roomX, int32_t& roomY);
// The port holding a window point, -1 when none (or no room).
int32_t Window_GetViewAt(int32_t x, int32_t y);
// Room to window pixels through one port; the rounded room position when the port cannot map.
// True when the port mapped it: the outputs are then in the ports' coordinates, which the room
// draw scales into the application surface (Window_PortToWindowPixel).
bool Window_RoomToWindowCoords(int32_t port, float roomX, float roomY, int32_t& windowX, int32_t& windowY);
// The window pixel a position in the ports' coordinates is shown at: through the room draw's port
// scale into the application surface, then the surface's place in the window.
void Window_PortToWindowPixel(int32_t x, int32_t y, int32_t& windowX, int32_t& windowY);
// The window pixel a room position is shown at without views: the room fills the game image
// (window pixels as they are without a room).
void Window_RoomToImagePixel(int32_t x, int32_t y, int32_t& windowX, int32_t& windowY);
