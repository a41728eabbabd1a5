/*
 * Converts points between window, application surface and room, and keeps the window's cursor,
 * colour, size limits and resize requests. Mouse positions go through Window_ToRoomCoords, which
 * searches the view ports from the highest index down and otherwise stretches the room over the
 * image. Both conversion directions read the ports stored by Window_SetViewPort and branch on the
 * game's format: newer games use a camera matrix from the installed lookup, older ones the view
 * rectangle and angle. Sizes are read afresh from g_WindowDrawArea and g_MainWindow for each
 * conversion. A size request is only recorded here; the main loop carries it out when the reset
 * countdown runs down.
 */
#include "Files/Runner/WindowState.h"

#include <cmath>
#include <iterator>
#include <limits>

#include "Files/IO/Input.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Options.h"
#include "SDL/Window.h"
#include "SDL/WindowServices.h"

ViewPort g_ViewPorts[kViewPortCount];
// Equals the number of ports whose used flag is set. The set and clear functions below change flag
// and count together, so code that writes the flag directly would break it.
int32_t g_ViewPortsUsed = 0;
WindowDrawArea g_WindowDrawArea;

namespace {
uint32_t s_colour = 0xFF000000;
constexpr uint32_t kColourOpaque = 0xFF000000;
constexpr uint32_t kColourMask = 0x00FFFFFF;
WindowSizeLimits s_limits;
// While this is null no camera matrix is found, and newer-format conversions stop at their
// fallback values.
CameraMatrixLookup s_cameraLookup = nullptr;

// Below this (degrees) a view counts as unrotated: the window-to-room direction is stricter than
// the way back, as the two conversions were tuned apart.
constexpr float kUnrotatedToRoom = 0.0001f;
// A view turned by 0.005 degrees is therefore rotated on the way to the room but treated as
// straight on the way back.
constexpr float kUnrotatedToWindow = 0.01f;
constexpr double kDegreesToRadians = M_PI / 180.0;

// float to int32 without undefined behaviour: NaN and out-of-range values give the smallest int,
// as the runner's double conversions do.
int32_t ToInt(double value) {
    // The cast drops the fraction, so values up to one beyond either limit still fit: 2147483647.9
    // becomes 2147483647. The test is negated because each comparison with NaN is false, which
    // sends NaN to the smallest int as well.
    if (!(value > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0 &&
          value < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
// Nearest integer, ties to even.
int32_t RoundToInt(double value) { return ToInt(std::nearbyint(value)); }

// The cr_* values 0 down to -22, in that order.
constexpr CursorShape kCursorShapes[] = {
    CursorShape::Arrow,       // 0 cr_default
    CursorShape::None,        // -1 cr_none
    CursorShape::Arrow,       // -2 cr_arrow
    CursorShape::Cross,       // -3 cr_cross
    CursorShape::IBeam,       // -4 cr_beam
    CursorShape::None,        // -5
    CursorShape::SizeNESW,    // -6 cr_size_nesw
    CursorShape::SizeNS,      // -7 cr_size_ns
    CursorShape::SizeNWSE,    // -8 cr_size_nwse
    CursorShape::SizeWE,      // -9 cr_size_we
    CursorShape::UpArrow,     // -10 cr_uparrow
    CursorShape::Wait,        // -11 cr_hourglass
    CursorShape::Hand,        // -12 cr_drag
    CursorShape::No,          // -13 cr_nodrop
    CursorShape::No,          // -14 cr_hsplit
    CursorShape::No,          // -15 cr_vsplit
    CursorShape::No,          // -16 cr_multidrag
    CursorShape::No,          // -17 cr_sqlwait
    CursorShape::No,          // -18 cr_no
    CursorShape::AppStarting, // -19 cr_appstart
    CursorShape::Help,        // -20 cr_help
    CursorShape::Hand,        // -21 cr_handpoint
    CursorShape::SizeAll,     // -22 cr_size_all
};
// The table is indexed by the negated cursor number, so it needs one entry for each value from 0
// to kCursorLowest. A missing or extra row stops the build here.
static_assert(std::size(kCursorShapes) == 1 - kCursorLowest);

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
    // An area or surface size of zero or less counts as not set and takes the client size; width
    // and height fall back separately.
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
    // Twice the corner is taken off because the bars on both sides are equally wide. With a client
    // width of 1000, x1 = 250, a surface width of 500 and scale 1, the factor is 500 / (1000 -
    // 500) = 1, so 50 pixels into the image is surface column 50.
    sx = ToInt(s.surfaceWidth / (s.clientWidth - 2.0f * static_cast<float>(r.x1)) / s.scaleX * x);
    sy = ToInt(y * (s.surfaceHeight / (s.clientHeight - 2.0f * static_cast<float>(r.y1)) / s.scaleY));
}

// Visibility plays no part here: a port asked for by index converts even while its room view is
// hidden. The search applies the stricter PortQualifies.
bool PortMaps(int32_t index) {
    if (index < 0 || index >= kViewPortCount) return false;
    const ViewPort& p = g_ViewPorts[index];
    return p.used;
}

// Callers must have put their fallback into the outputs before asking, since they simply return
// when this is false.
bool CameraMatrixOf(int32_t cameraId, CameraMatrix which, float m[16]) {
    return s_cameraLookup != nullptr && s_cameraLookup(cameraId, which, m);
}

// A port takes part in the search while its room view is visible and drawn to the screen.
bool PortQualifies(const CRoom& room, int32_t index) {
    // The index test comes first because ports and room views are counted by separate constants,
    // and room.views is indexed with the port's number.
    if (index >= kRoomViews || !g_ViewPorts[index].used) return false;
    const CRoomView& view = room.views[index];
    return view.visible && view.surfaceId == -1;
}

// Newer games test the scaled window point against the port's rectangle; older ones test the
// converted room point against the view's rectangle, without its rotation. The left and top edges
// belong to the rectangle and the right and bottom ones do not, so of two adjoining ports just one
// holds a point on their shared edge.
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
    // Where ports overlap, the highest index wins. When none holds the point, the last conversion
    // is that of the lowest qualifying port.
    for (int32_t p = kViewPortCount - 1; p >= 0; --p) {
        if (!PortQualifies(*Run_CurrentRoom, p)) continue;
        found = -1;
        Window_ToViewCoords(p, x, y, roomX, roomY);
        if (PortHolds(p, x, y, roomX, roomY)) return p;
    }
    return found;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// View ports.

void Window_SetViewPort(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX,
                        float viewY, float viewWidth, float viewHeight, float angle, int32_t, int32_t cameraId) {
    if (index < 0 || index >= kViewPortCount) return;
    ViewPort& p = g_ViewPorts[index];
    // Setting a port that is already in use replaces its values without counting it a second time.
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
    // The test of the used flag keeps a repeated clear from lowering the count twice. The geometry
    // stays in the slot but is not read until the port is set again.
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
    // Without aspect keeping the image fills the whole area. The size tests also protect the
    // divisions below.
    if (!(g_WindowDrawArea.keepAspect && g_WindowDrawArea.useAppSurface) || s.surfaceWidth <= 0.0f ||
        s.surfaceHeight <= 0.0f)
        return {0, 0, s.areaWidth, s.areaHeight};
    const float aspect = s.surfaceWidth / s.surfaceHeight;
    // The area is taller than the image, so the bars go above and below. An 800x800 area with a
    // 1600x800 surface gives an image height of 400, y1 = 200 and the rectangle 0, 200, 800, 600.
    if (h > w / aspect) {
        const float imageHeight = s.surfaceHeight / s.surfaceWidth * w;
        const int32_t y1 = ToInt((h - imageHeight) * 0.5f);
        return {0, y1, s.areaWidth, ToInt(static_cast<float>(y1) + imageHeight)};
    }
    // Here the bars go left and right: a 1000x500 area with a 500x500 surface gives x1 = 250 and a
    // right edge of 750.
    const int32_t x1 = ToInt((w - h * aspect) * 0.5f);
    return {x1, 0, ToInt(static_cast<float>(x1) + h * aspect), s.areaHeight};
}

// Leaves roomX and roomY untouched when the port is unused, out of range or has a zero port size,
// so callers set them beforehand. Otherwise the point goes from window to surface, then to an
// offset within the port, then to the room.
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
    // The offset within the port is the answer that remains when a newer-format port's camera has
    // no matrix.
    roomX = px;
    roomY = py;

    const float fx = static_cast<float>(px), fy = static_cast<float>(py);
    if (g_GameHeader.isVersion2) {
        float m[16];
        if (!CameraMatrixOf(p.cameraId, CameraMatrix::InverseViewProjection, m)) return;
        // The port's width and height are mapped to -1 .. 1 before the inverse matrix is applied.
        // The middle of a 640 wide port gives 320 / 640 * 2 - 1 = 0, so the port's centre lands on
        // the matrix's translation, m[12] and m[13].
        const float nx = fx / p.portWidth * 2.0f - 1.0f;
        const float ny = fy / p.portHeight * 2.0f - 1.0f;
        roomX = ToInt(m[0] * nx + m[4] * ny + m[12]);
        roomY = ToInt(m[1] * nx + m[5] * ny + m[13]);
        return;
    }
    if (std::fabs(p.angle) < kUnrotatedToRoom) {
        // With viewX 100, a view width of 320 and a port width of 640, offset 200 gives 100 + 200
        // * 320 / 640 = 200.
        roomX = RoundToInt(p.viewX + fx * p.viewWidth / p.portWidth);
        roomY = RoundToInt(p.viewY + fy * p.viewHeight / p.portHeight);
        return;
    }
    // The offset is scaled to room units, measured from the view's centre and turned about it. The
    // angle is negated here and not in Window_RoomToWindowCoords, which turns the other way. At 90
    // degrees, an offset of 10 to the right of the centre becomes 10 below it in the room.
    const double theta = -static_cast<double>(p.angle) * kDegreesToRadians;
    const double c = std::cos(theta), sn = std::sin(theta);
    const float dx = fx * p.viewWidth / p.portWidth - p.viewWidth / 2.0f;
    const float dy = fy * p.viewHeight / p.portHeight - p.viewHeight / 2.0f;
    roomX = RoundToInt(p.viewX + p.viewWidth / 2.0f + c * dx + sn * dy);
    roomY = RoundToInt(p.viewY + p.viewHeight / 2.0f - sn * dx + c * dy);
}

void Window_ToRoomCoords(int32_t x, int32_t y, int32_t& roomX, int32_t& roomY) {
    // Only -2, no qualifying port, goes on to the plain stretch. A point outside all the ports
    // keeps the last port's conversion, so it can lie outside the view.
    if (SearchPorts(x, y, roomX, roomY) != -2) return;
    const MapSizes s = CurrentSizes();
    const WindowRect r = Window_GetAppSurfaceRect();
    float sx = 1.0f, sy = 1.0f;
    if (Run_CurrentRoom != nullptr) {
        // The room is stretched over the image between the bars: a 640 wide room in a 1280 wide
        // client area without bars halves x. With no room the factor stays 1.
        sx = static_cast<float>(Run_CurrentRoom->width) / (s.clientWidth - 2.0f * static_cast<float>(r.x1));
        sy = static_cast<float>(Run_CurrentRoom->height) / (s.clientHeight - 2.0f * static_cast<float>(r.y1));
    }
    roomX = ToInt(static_cast<float>(x - r.x1) * sx);
    roomY = ToInt(static_cast<float>(y - r.y1) * sy);
}

int32_t Window_GetViewAt(int32_t x, int32_t y) {
    int32_t rx = 0, ry = 0;
    const int32_t port = SearchPorts(x, y, rx, ry);
    // Callers see no difference between no port holding the point and no port qualifying; both
    // give -1.
    return port >= 0 ? port : -1;
}

void Window_RoomToWindowCoords(int32_t port, float roomX, float roomY, int32_t& windowX, int32_t& windowY) {
    // The rounded room position is the answer when the port cannot map, its view has a zero size
    // or its camera has no matrix.
    windowX = RoundToInt(roomX);
    windowY = RoundToInt(roomY);
    if (!PortMaps(port)) return;
    const ViewPort& p = g_ViewPorts[port];
    if (p.viewWidth == 0.0f || p.viewHeight == 0.0f) return;
    if (g_GameHeader.isVersion2) {
        float m[16];
        if (!CameraMatrixOf(p.cameraId, CameraMatrix::ViewProjection, m)) return;
        // The room point is taken at depth 0, and dividing by w handles perspective cameras too. A
        // result of 0 is the port's centre: with portX 0 and a port width of 640, windowX is 320.
        const float w = m[3] * roomX + m[7] * roomY + m[15];
        const float cx = m[0] * roomX + m[4] * roomY + m[12];
        const float cy = m[1] * roomX + m[5] * roomY + m[13];
        windowX = ToInt((cx / w * 0.5f + 0.5f) * p.portWidth + p.portX);
        windowY = ToInt((cy / w * 0.5f + 0.5f) * p.portHeight + p.portY);
        return;
    }
    float dx = (roomX - p.viewX) * p.portWidth / p.viewWidth;
    float dy = (roomY - p.viewY) * p.portHeight / p.viewHeight;
    if (std::fabs(p.angle) < kUnrotatedToWindow) {
        windowX = RoundToInt(p.portX + dx);
        windowY = RoundToInt(p.portY + dy);
        return;
    }
    const double theta = static_cast<double>(p.angle) * kDegreesToRadians;
    const double c = std::cos(theta), sn = std::sin(theta);
    // The offset is already in port units here, so it is turned about the port's centre and not
    // the view's.
    dx -= p.portWidth / 2.0f;
    dy -= p.portHeight / 2.0f;
    windowX = RoundToInt(p.portX + p.portWidth / 2.0f + c * dx + sn * dy);
    windowY = RoundToInt(p.portY + p.portHeight / 2.0f - sn * dx + c * dy);
}

// ---------------------------------------------------------------------------------------------
// The mouse.

int32_t Window_MouseGetX() { return IO_GetDeviceX(0); }
int32_t Window_MouseGetY() { return IO_GetDeviceY(0); }

void Window_GetMouseRoomXY(int32_t& x, int32_t& y, int32_t device) {
    x = y = 0;
    // A device out of range answers 0, 0 and never reaches the input layer. Without a room the
    // window position is returned unconverted.
    if (device < 0 || device >= kMouseDevices) return;
    const int32_t wx = IO_GetDeviceX(device), wy = IO_GetDeviceY(device);
    if (Run_CurrentRoom == nullptr) {
        x = wx;
        y = wy;
        return;
    }
    Window_ToRoomCoords(wx, wy, x, y);
}

// Both coordinates are converted even though one is returned, because in a rotated view each room
// coordinate depends on both window coordinates.
int32_t Window_GetMouseX(int32_t device) {
    int32_t x = 0, y = 0;
    Window_GetMouseRoomXY(x, y, device);
    return x;
}
int32_t Window_GetMouseY(int32_t device) {
    int32_t x = 0, y = 0;
    Window_GetMouseRoomXY(x, y, device);
    return y;
}

// A port that cannot map answers 0.
int32_t Window_ViewMouseGetX(int32_t port) {
    int32_t x = 0, y = 0;
    Window_ToViewCoords(port, Window_MouseGetX(), Window_MouseGetY(), x, y);
    return x;
}

int32_t Window_ViewMouseGetY(int32_t port) {
    int32_t x = 0, y = 0;
    Window_ToViewCoords(port, Window_MouseGetX(), Window_MouseGetY(), x, y);
    return y;
}

void Window_SetMousePosition(int32_t x, int32_t y) {
    // Without the focus the request is dropped, not kept for later.
    if (g_MainWindow.hasFocus) MainWindow_WarpMouse(x, y);
}

// ---------------------------------------------------------------------------------------------
// Cursor.

bool Window_CursorShapeFor(int32_t cursor, CursorShape& shape) {
    // On false the shape is left unset, so it may be read only after true. Cursor -21 picks entry
    // 21, the hand.
    if (cursor > kCursorDefault || cursor < kCursorLowest) return false;
    shape = kCursorShapes[-cursor];
    return true;
}

void Window_SetCursor(int32_t cursor) {
    // The number is stored before it is checked, so Window_GetCursor returns it even when it has
    // no shape here or the options hide the cursor. In those cases the shape on screen does not
    // change.
    g_MainWindow.cursor = cursor;
    CursorShape shape;
    if (Window_CursorShapeFor(cursor, shape) && g_Options.showCursor) MainWindow_SetCursorShape(shape);
}

int32_t Window_GetCursor() { return g_MainWindow.cursor; }

// ---------------------------------------------------------------------------------------------
// Colour, limits, size and position.

void Window_SetColour(uint32_t colour) { s_colour = colour | kColourOpaque; }
// The stored colour has its top byte forced to 0xFF and the getter strips it: 0x0000FF is kept as
// 0xFF0000FF and read back as 0x0000FF.
uint32_t Window_GetColour() { return s_colour & kColourMask; }

// Each limit setter changes one field and passes on the whole set, so the other limits stay in
// force.
void Window_SetMinWidth(int32_t width) {
    s_limits.minWidth = width;
    MainWindow_ApplySizeLimits(s_limits);
}
void Window_SetMinHeight(int32_t height) {
    s_limits.minHeight = height;
    MainWindow_ApplySizeLimits(s_limits);
}
void Window_SetMaxWidth(int32_t width) {
    s_limits.maxWidth = width;
    MainWindow_ApplySizeLimits(s_limits);
}
void Window_SetMaxHeight(int32_t height) {
    s_limits.maxHeight = height;
    MainWindow_ApplySizeLimits(s_limits);
}
const WindowSizeLimits& Window_GetSizeLimits() { return s_limits; }

int32_t Window_GetWidth() {
    int32_t w = 0, h = 0;
    // The live size is preferred; the remembered client size answers when the window cannot give
    // one.
    return MainWindow_GetClientSize(w, h) ? w : g_MainWindow.clientWidth;
}
int32_t Window_GetHeight() {
    int32_t w = 0, h = 0;
    return MainWindow_GetClientSize(w, h) ? h : g_MainWindow.clientHeight;
}
int32_t Window_GetX() {
    int32_t x = 0, y = 0;
    MainWindow_GetClientPosition(x, y);
    return x;
}
int32_t Window_GetY() {
    int32_t x = 0, y = 0;
    MainWindow_GetClientPosition(x, y);
    return y;
}

void Window_SetPosition(int32_t x, int32_t y) { MainWindow_SetClientPosition(x, y); }

void Window_SetSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    // The request is recorded even when the size is unchanged or the window is fullscreen; then
    // only the countdown is left alone.
    g_WindowResize.width = width;
    g_WindowResize.height = height;
    const bool same = width == g_MainWindow.clientWidth && height == g_MainWindow.clientHeight;
    if (same || Window_GetFullscreen()) return;
    // A fullscreen change due next frame goes first; a longer wait set elsewhere is kept.
    const int32_t countdown = Window_GetResetCountdown();
    // A shorter or equal countdown starts again in full, so a run of requests keeps putting off
    // the display reset until they stop.
    if (countdown != kFullscreenCountdownFrames && countdown <= kResizeCountdownFrames)
        Window_SetResetCountdown(kResizeCountdownFrames);
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    // Set after the size call and whatever it decided, so an unchanged size is marked as pending
    // too.
    g_WindowResize.pending = true;
}

void Window_Center() {
    int32_t screenWidth = 0, screenHeight = 0;
    if (!MainWindow_Exists() || !Window_GetScreenSize(screenWidth, screenHeight)) return;
    // The outer size includes the window's frame, so the frame is centred with it: 816 wide on a
    // 1920 wide screen gives x = 552. A window larger than the screen gets a negative position.
    MainWindow_SetOuterPosition((screenWidth - g_MainWindow.outerWidth) / 2,
                                (screenHeight - g_MainWindow.outerHeight) / 2);
}

int32_t Window_GetVisibleRects() { return 0; }

void Window_ResetState() {
    Window_ResetDisplayState();
    // This assignment changes only the stored limits; the next limit setter passes on the fresh
    // set with its own change.
    s_limits = WindowSizeLimits{};
}
