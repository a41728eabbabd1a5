/*
 * Brings the current room's views up to date and passes them to the window's port table. An update
 * first moves the views, then records each visible one as a port while growing the rectangle that
 * encloses them all, and finally turns that rectangle into the port scale kept in two file-level
 * floats. The render size is worked out separately from the same port edges, then limited to the
 * window.
 */
#include "Files/Graphics/View.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Files/Graphics/Camera.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/Surface.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Graphics/Display.h"
#include "Files/Graphics/ViewPorts.h"
#include "Files/Variable/Instance.h"
#include "OpenGL/Graphics_DisplayM.h"

namespace {

float s_portScaleX = 1.0f;
float s_portScaleY = 1.0f;

// Bounds of the visible ports start inverted, so the first port sets them.
constexpr int32_t kNoPortLow = 999999;
// If no port is visible the bounds stay inverted, right at -999999 and left at 999999, which the
// emptiness test in Room_UpdateViews catches.
constexpr int32_t kNoPortHigh = -999999;
// The smallest render size a room with views asks for.
constexpr int32_t kMinimumRenderSize = 8;

}  // namespace

void View_SetPortScale(float x, float y) {
    s_portScaleX = x;
    s_portScaleY = y;
}
float View_PortScaleX() { return s_portScaleX; }
float View_PortScaleY() { return s_portScaleY; }

void View_Follow(CRoomView& view, CInstance* target, const CRoom& room) {
    if (target->i_bboxdirty) Compute_BoundingBox(target, true);
    // The target's position is floored first, so an instance at 10.7 is followed as if it stood at
    // 10.
    const float ix = std::floor(target->i_x), iy = std::floor(target->i_y);
    view.xview = FollowAxis(view.xview, view.wview, static_cast<float>(view.hborder), static_cast<float>(view.hspeed),
                            ix, room.width);
    view.yview = FollowAxis(view.yview, view.hview, static_cast<float>(view.vborder), static_cast<float>(view.vspeed),
                            iy, room.height);
}

void Room_UpdateViews() {
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    if (!room->viewsEnabled) {
        for (int32_t i = 0; i < kRoomViews; ++i) Window_ClearViewPort(i);
        return;
    }
    // Views move before the loop below copies their positions into the ports; in the other order
    // the mapping would lag one update behind.
    if (g_GameHeader.isVersion2) {
        Camera_UpdateRoomViews(*room);
    } else {
        for (CRoomView& view : room->views) {
            // An object of -1 means no target. A hidden view is skipped as well, so it keeps its
            // position until it is shown again.
            if (!view.visible || view.object == -1) continue;
            if (CInstance* target = Camera_FindTarget(view.object, FollowedInstances::kOwn))
                View_Follow(view, target, *room);
        }
    }
    // Ports come from packages and saved games: their edges are summed in 64 bits.
    int64_t left = kNoPortLow, top = kNoPortLow, right = kNoPortHigh, bottom = kNoPortHigh;
    for (int32_t i = 0; i < kRoomViews; ++i) {
        const CRoomView& v = room->views[i];
        // Clearing comes before the visibility test, so a view that has just been hidden leaves no
        // port in use.
        Window_ClearViewPort(i);
        if (!v.visible) continue;
        Window_SetViewPort(i, float(v.xport), float(v.yport), float(v.wport), float(v.hport), v.xview, v.yview, v.wview,
                           v.hview, v.angle, v.surfaceId, v.cameraId);
        left = std::min<int64_t>(left, v.xport);
        top = std::min<int64_t>(top, v.yport);
        right = std::max(right, int64_t{v.xport} + v.wport);
        bottom = std::max(bottom, int64_t{v.yport} + v.hport);
    }
    // With no visible port (or ports without area) nothing is drawn through a port; the scale
    // stays 1 so that mapping the mouse never divides by a meaningless one.
    if (right <= left || bottom <= top) {
        View_SetPortScale(1.0f, 1.0f);
        return;
    }
    // Two ports of 320 side by side span 640; with a surface 1280 wide the horizontal scale is 2.
    View_SetPortScale(static_cast<float>(g_ApplicationSurface.width) / static_cast<float>(right - left),
                      static_cast<float>(g_ApplicationSurface.height) / static_cast<float>(bottom - top));
}

void Room_UpdateRenderSize() {
    const CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    int32_t w = room->width, h = room->height;
    if (room->viewsEnabled) {
        // Measured from 0 and not from the leftmost port: a single port at x 100 with width 300
        // asks for 400 here, while the port scale above works with its span of 300.
        int64_t right = kMinimumRenderSize, bottom = kMinimumRenderSize;
        for (const CRoomView& v : room->views) {
            if (!v.visible) continue;
            right = std::max(right, int64_t{v.xport} + v.wport);
            bottom = std::max(bottom, int64_t{v.yport} + v.hport);
        }
        // The 64-bit edge is capped before the cast, as a larger value would not fit an int32.
        w = static_cast<int32_t>(std::min<int64_t>(right, INT32_MAX));
        h = static_cast<int32_t>(std::min<int64_t>(bottom, INT32_MAX));
    }
    // A window size of 0 or less sets no limit.
    if (DisplayM_GetWindowWidth() > 0) w = std::min(w, DisplayM_GetWindowWidth());
    if (DisplayM_GetWindowHeight() > 0) h = std::min(h, DisplayM_GetWindowHeight());
    if (w == Window_GetGameWidth() && h == Window_GetGameHeight()) return;
    GR_D3D_SetRenderSize(w, h);
}
