/*
 * Holds the table of view ports and converts points between window pixels and room positions.
 * Towards the room, a point is measured from the corner of the game image, scaled to the
 * application surface, made relative to a port and then mapped through the port's view: by camera
 * matrices in newer games, by rectangle and angle in older ones. Searches try the ports from the
 * highest index down and fall back to the room's scale when none qualifies. The other direction
 * takes two steps, room to port coordinates and port coordinates to window pixels. Everything
 * reads the shared port table and g_WindowDrawArea, so both must be set before the results mean
 * anything.
 */
#include "Files/Graphics/ViewPorts.h"

#include <cmath>
#include <limits>

#include "Files/Graphics/Display.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"

ViewPort g_ViewPorts[kViewPortCount];
int32_t g_ViewPortsUsed = 0;
WindowDrawArea g_WindowDrawArea;

namespace {
CameraMatrixLookup s_cameraLookup = nullptr;

// Below this (degrees) a view counts as unrotated: the window-to-room direction is stricter than
// the way back, as the two conversions were tuned apart.
constexpr float kUnrotatedToRoom = 0.0001f;
constexpr float kUnrotatedToWindow = 0.01f;
constexpr double kDegreesToRadians = M_PI / 180.0;

// float to int32 without undefined behaviour: NaN and out-of-range values give the smallest int,
// as the runner's double conversions do.
int32_t ToInt(double value) {
    // Written as a negated range test because every comparison with NaN is false, which sends NaN
    // to the fallback. The limits are one wider than int32 since the cast truncates: 2147483647.5
    // still fits.
    if (!(value > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0 &&
          value < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
// Nearest integer, ties to even.
int32_t RoundToInt(double value) { return ToInt(std::nearbyint(value)); }

// The sizes the mapping works with, each falling back to the window's client size.
struct MapSizes {
    float clientWidth, clientHeight;
    int32_t areaWidth, areaHeight;
    float surfaceWidth, surfaceHeight;
    float scaleX, scaleY;
};

MapSizes CurrentSizes() {
    const WindowDrawArea& a = g_WindowDrawArea;
    const int32_t cw = g_MainWindow.clientWidth, ch = g_MainWindow.clientHeight;
    MapSizes s;
    s.clientWidth = static_cast<float>(cw);
    s.clientHeight = static_cast<float>(ch);
    // Each size falls back on its own, so a known surface size is used even while the drawing area
    // is still 0.
    s.areaWidth = a.width > 0 ? a.width : cw;
    s.areaHeight = a.height > 0 ? a.height : ch;
    s.surfaceWidth = static_cast<float>(a.surfaceWidth > 0 ? a.surfaceWidth : cw);
    s.surfaceHeight = static_cast<float>(a.surfaceHeight > 0 ? a.surfaceHeight : ch);
    s.scaleX = a.viewScaleX;
    s.scaleY = a.viewScaleY;
    return s;
}

// The application-surface position of a window point measured from the image's corner (x1, y1).
void ToSurface(const MapSizes& s, const WindowRect& r, float x, float y, int32_t& sx, int32_t& sy) {
    // The image is the client width less a bar of x1 on both sides. With a client width of 1000,
    // x1 of 100, a surface 400 wide and scale 1, the factor is 400 / 800, so x 200 becomes 100.
    sx = ToInt(s.surfaceWidth / (s.clientWidth - 2.0f * static_cast<float>(r.x1)) / s.scaleX * x);
    sy = ToInt(y * (s.surfaceHeight / (s.clientHeight - 2.0f * static_cast<float>(r.y1)) / s.scaleY));
}

bool PortMaps(int32_t index) {
    if (index < 0 || index >= kViewPortCount) return false;
    const ViewPort& p = g_ViewPorts[index];
    return p.used;
}

bool CameraMatrixOf(int32_t cameraId, CameraMatrix which, float m[16]) {
    return s_cameraLookup != nullptr && s_cameraLookup(cameraId, which, m);
}

// A port takes part in the search while its room view is visible and drawn to the screen.
bool PortQualifies(const CRoom& room, int32_t index) {
    // Ports from kRoomViews up have no room view behind them; this test keeps the index into
    // room.views in range.
    if (index >= kRoomViews || !g_ViewPorts[index].used) return false;
    const CRoomView& view = room.views[index];
    return view.visible && view.surfaceId == -1;
}

// Newer games test the point against the port rectangle, older ones test the converted room
// position against the view rectangle, so SearchPorts has to convert first. Left and top edges
// count as inside, right and bottom do not: where one port ends at 320 and the next starts there,
// 320 belongs to the second.
bool PortHolds(int32_t index, int32_t x, int32_t y, int32_t roomX, int32_t roomY) {
    const ViewPort& p = g_ViewPorts[index];
    if (g_GameHeader.isVersion2) {
        const MapSizes s = CurrentSizes();
        int32_t sx = 0, sy = 0;
        ToSurface(s, Window_GetAppSurfaceRect(), static_cast<float>(x), static_cast<float>(y), sx, sy);
        const float fx = static_cast<float>(sx), fy = static_cast<float>(sy);
        return fx >= p.portX && fx < p.portX + p.portWidth && fy >= p.portY && fy < p.portY + p.portHeight;
    }
    const float rx = static_cast<float>(roomX), ry = static_cast<float>(roomY);
    return rx >= p.viewX && rx < p.viewX + p.viewWidth && ry >= p.viewY && ry < p.viewY + p.viewHeight;
}

// Converts through the qualifying ports from the top down; the index of the first that holds the
// point, -1 when none does (the outputs then hold the last conversion), -2 when none qualifies.
int32_t SearchPorts(int32_t x, int32_t y, int32_t& roomX, int32_t& roomY) {
    if (Run_CurrentRoom == nullptr) return -2;
    int32_t found = -2;
    for (int32_t p = kViewPortCount - 1; p >= 0; --p) {
        if (!PortQualifies(*Run_CurrentRoom, p)) continue;
        // From here on a miss returns -1 instead of -2, which keeps Window_ToRoomCoords from
        // replacing the last conversion with the room's scale.
        found = -1;
        Window_ToViewCoords(p, x, y, roomX, roomY);
        if (PortHolds(p, x, y, roomX, roomY)) return p;
    }
    return found;
}

}  // namespace

void Window_SetViewPort(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX,
                        float viewY, float viewWidth, float viewHeight, float angle, int32_t, int32_t cameraId) {
    if (index < 0 || index >= kViewPortCount) return;
    ViewPort& p = g_ViewPorts[index];
    // Counted only when the slot was free, so recording the same port again each frame does not
    // raise the count. Window_ClearViewPort mirrors this by ignoring slots that are already free.
    if (!p.used) ++g_ViewPortsUsed;
    p.portX = portX;
    p.portY = portY;
    p.portWidth = portWidth;
    p.portHeight = portHeight;
    p.viewX = viewX;
    p.viewY = viewY;
    p.viewWidth = viewWidth;
    p.viewHeight = viewHeight;
    p.angle = angle;
    p.cameraId = cameraId;
    p.used = true;
}

void Window_ClearViewPort(int32_t index) {
    if (index < 0 || index >= kViewPortCount || !g_ViewPorts[index].used) return;
    --g_ViewPortsUsed;
    g_ViewPorts[index].used = false;
}

void Window_ClearViewPorts() {
    for (ViewPort& v : g_ViewPorts) v.used = false;
    g_ViewPortsUsed = 0;
}

void Window_SetCameraLookup(CameraMatrixLookup lookup) { s_cameraLookup = lookup; }

WindowRect Window_GetAppSurfaceRect() {
    const MapSizes s = CurrentSizes();
    const float w = static_cast<float>(s.areaWidth), h = static_cast<float>(s.areaHeight);
    // The size checks also keep the aspect divisions below from dividing by zero.
    if (!(g_WindowDrawArea.keepAspect && g_WindowDrawArea.useAppSurface) || s.surfaceWidth <= 0.0f ||
        s.surfaceHeight <= 0.0f)
        return {0, 0, s.areaWidth, s.areaHeight};
    const float aspect = s.surfaceWidth / s.surfaceHeight;
    // The area is taller than the image, so bars go above and below. An area of 800 by 600 with a
    // surface of 400 by 200 gives an image height of 400 and y1 of 100, hence the rectangle 0,
    // 100, 800, 500.
    if (h > w / aspect) {
        const float imageHeight = s.surfaceHeight / s.surfaceWidth * w;
        const int32_t y1 = ToInt((h - imageHeight) * 0.5f);
        return {0, y1, s.areaWidth, ToInt(static_cast<float>(y1) + imageHeight)};
    }
    // The image is limited by the height here, so bars go left and right: an area of 1000 by 400
    // with the same surface gives an image 800 wide from x 100 to 900.
    const int32_t x1 = ToInt((w - h * aspect) * 0.5f);
    return {x1, 0, ToInt(static_cast<float>(x1) + h * aspect), s.areaHeight};
}

void Window_ToViewCoords(int32_t port, int32_t x, int32_t y, int32_t& roomX, int32_t& roomY) {
    if (!PortMaps(port)) return;
    const ViewPort& p = g_ViewPorts[port];
    if (p.portWidth == 0.0f || p.portHeight == 0.0f) return;
    const MapSizes s = CurrentSizes();
    const WindowRect r = Window_GetAppSurfaceRect();
    int32_t px = 0, py = 0;
    ToSurface(s, r, static_cast<float>(x - r.x1), static_cast<float>(y - r.y1), px, py);
    px -= ToInt(p.portX);
    py -= ToInt(p.portY);
    // These port-relative pixels remain as the result when the camera lookup below fails.
    roomX = px;
    roomY = py;

    const float fx = static_cast<float>(px), fy = static_cast<float>(py);
    if (g_GameHeader.isVersion2) {
        float m[16];
        if (!CameraMatrixOf(p.cameraId, CameraMatrix::InverseViewProjection, m)) return;
        // Maps the port to the range -1..1 that the inverse matrix expects: in a port 640 wide,
        // pixel 0 gives -1 and pixel 320 gives 0.
        const float nx = fx / p.portWidth * 2.0f - 1.0f;
        const float ny = fy / p.portHeight * 2.0f - 1.0f;
        roomX = ToInt(m[0] * nx + m[4] * ny + m[12]);
        roomY = ToInt(m[1] * nx + m[5] * ny + m[13]);
        return;
    }
    if (std::fabs(p.angle) < kUnrotatedToRoom) {
        roomX = RoundToInt(p.viewX + fx * p.viewWidth / p.portWidth);
        roomY = RoundToInt(p.viewY + fy * p.viewHeight / p.portHeight);
        return;
    }
    // The sign is opposite to the one in Window_RoomToWindowCoords, so the rotation applied there
    // is turned back here.
    const double theta = -static_cast<double>(p.angle) * kDegreesToRadians;
    const double c = std::cos(theta), sn = std::sin(theta);
    // The offset from the view's centre in room units, since the view rotates about its centre. A
    // view 320 wide in a port 640 wide turns pixel 480 into 240 - 160 = 80.
    const float dx = fx * p.viewWidth / p.portWidth - p.viewWidth / 2.0f;
    const float dy = fy * p.viewHeight / p.portHeight - p.viewHeight / 2.0f;
    roomX = RoundToInt(p.viewX + p.viewWidth / 2.0f + c * dx + sn * dy);
    roomY = RoundToInt(p.viewY + p.viewHeight / 2.0f - sn * dx + c * dy);
}

void Window_ToRoomCoords(int32_t x, int32_t y, int32_t& roomX, int32_t& roomY) {
    // Only -2, meaning no port qualified, goes on to the room's scale; after -1 the outputs
    // already hold the last port's conversion.
    if (SearchPorts(x, y, roomX, roomY) != -2) return;
    const MapSizes s = CurrentSizes();
    const WindowRect r = Window_GetAppSurfaceRect();
    float sx = 1.0f, sy = 1.0f;
    if (Run_CurrentRoom != nullptr) {
        // A room 1600 wide shown in a client width of 1000 with x1 of 100 gives 1600 / 800, so one
        // window pixel covers 2 room units. Without a room the factor stays 1.
        sx = static_cast<float>(Run_CurrentRoom->width) / (s.clientWidth - 2.0f * static_cast<float>(r.x1));
        sy = static_cast<float>(Run_CurrentRoom->height) / (s.clientHeight - 2.0f * static_cast<float>(r.y1));
    }
    roomX = ToInt(static_cast<float>(x - r.x1) * sx);
    roomY = ToInt(static_cast<float>(y - r.y1) * sy);
}

int32_t Window_GetViewAt(int32_t x, int32_t y) {
    int32_t rx = 0, ry = 0;
    const int32_t port = SearchPorts(x, y, rx, ry);
    // Callers see -1 both for a miss and for no qualifying port.
    return port >= 0 ? port : -1;
}

bool Window_RoomToWindowCoords(int32_t port, float roomX, float roomY, int32_t& windowX, int32_t& windowY) {
    // Set before any test, so that every false return, a failed camera lookup included, leaves the
    // rounded room position.
    windowX = RoundToInt(roomX);
    windowY = RoundToInt(roomY);
    if (!PortMaps(port)) return false;
    const ViewPort& p = g_ViewPorts[port];
    if (p.viewWidth == 0.0f || p.viewHeight == 0.0f) return false;
    if (g_GameHeader.isVersion2) {
        float m[16];
        if (!CameraMatrixOf(p.cameraId, CameraMatrix::ViewProjection, m)) return false;
        const float w = m[3] * roomX + m[7] * roomY + m[15];
        const float cx = m[0] * roomX + m[4] * roomY + m[12];
        const float cy = m[1] * roomX + m[5] * roomY + m[13];
        // Dividing by w gives -1..1, which is moved to 0..1 and stretched over the port: a result
        // of 0 lands in the port's middle, 320 for a port 640 wide at 0.
        windowX = ToInt((cx / w * 0.5f + 0.5f) * p.portWidth + p.portX);
        windowY = ToInt((cy / w * 0.5f + 0.5f) * p.portHeight + p.portY);
        return true;
    }
    // Scaled to port pixels but not yet rounded, as the rotation below still needs the fraction.
    // With a view 320 wide at x 100 and a port 640 wide, room x 110 gives 20.
    float dx = (roomX - p.viewX) * p.portWidth / p.viewWidth;
    float dy = (roomY - p.viewY) * p.portHeight / p.viewHeight;
    if (std::fabs(p.angle) < kUnrotatedToWindow) {
        windowX = RoundToInt(p.portX + dx);
        windowY = RoundToInt(p.portY + dy);
        return true;
    }
    const double theta = static_cast<double>(p.angle) * kDegreesToRadians;
    const double c = std::cos(theta), sn = std::sin(theta);
    // Makes the offsets relative to the port's centre, the point the rotation turns about; the
    // centre is added back below.
    dx -= p.portWidth / 2.0f;
    dy -= p.portHeight / 2.0f;
    windowX = RoundToInt(p.portX + p.portWidth / 2.0f + c * dx + sn * dy);
    windowY = RoundToInt(p.portY + p.portHeight / 2.0f - sn * dx + c * dy);
    return true;
}

void Window_PortToWindowPixel(int32_t x, int32_t y, int32_t& windowX, int32_t& windowY) {
    // The inverse of ToSurface: a port pixel is scale pixels of the application surface, which
    // fills the image rectangle of the window.
    const MapSizes s = CurrentSizes();
    const WindowRect r = Window_GetAppSurfaceRect();
    // Window pixels per port pixel. An image from 100 to 900 over a surface 400 wide gives 2 at
    // scale 1, so port x 10 is shown at 120; at scale 2 it is shown at 140.
    const double across = static_cast<double>(r.x2 - r.x1) / s.surfaceWidth * s.scaleX;
    const double down = static_cast<double>(r.y2 - r.y1) / s.surfaceHeight * s.scaleY;
    // The floor matters left of or above the window, where ToInt alone would truncate towards
    // zero: -0.5 must become -1, not 0.
    windowX = ToInt(std::floor(r.x1 + x * across));
    windowY = ToInt(std::floor(r.y1 + y * down));
}

void Window_RoomToImagePixel(int32_t x, int32_t y, int32_t& windowX, int32_t& windowY) {
    windowX = x;
    windowY = y;
    const CRoom* room = Run_CurrentRoom;
    // A room without area would make the divisions below divide by zero, so the position is passed
    // through unchanged.
    if (room == nullptr || room->width <= 0 || room->height <= 0) return;
    // The inverse of Window_ToRoomCoords' scale, to the nearest pixel.
    const MapSizes s = CurrentSizes();
    const WindowRect r = Window_GetAppSurfaceRect();
    const double across = (s.clientWidth - 2.0 * r.x1) / room->width;
    const double down = (s.clientHeight - 2.0 * r.y1) / room->height;
    // Halves go up here, unlike the ties to even of RoundToInt: with x1 of 100 and a factor of
    // 0.5, room x 9 lies at 104.5 and gives 105, not 104.
    windowX = ToInt(std::floor(r.x1 + x * across + 0.5));
    windowY = ToInt(std::floor(r.y1 + y * down + 0.5));
}
