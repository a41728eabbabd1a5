#include "Files/Runner/EventPasses.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Services/Profiler.h"
#include "Files/Graphics/Camera.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/TimeLine/TimeLine.h"
#include "Files/Variable/Instance.h"

namespace {

// Other-event subtypes of the views: view k's events are these plus k.
constexpr int32_t kOtherOutsideView = 40;
constexpr int32_t kOtherViewBoundary = 50;

// Below this many degrees an older game's view counts as unrotated.
constexpr float kUnrotatedAngle = 0.0001f;
constexpr double kPi = 3.14159265358979323846;

// Visits every instance of the event's objects that the pass takes (see
// Object_ForEachListedInstance for the order and what events may do to the lists).
template <typename Visit>
void ForEachListed(int32_t type, int32_t subtype, uint64_t pass, Visit&& visit) {
    Object_ForEachListedInstance(type, subtype, [pass](const CInstance* instance) { return Event_PassTakes(instance, pass); },
                                 visit);
}

// One pass performing (type, subtype) on every instance it takes.
void PerformListed(int32_t type, int32_t subtype) {
    const uint64_t pass = EventPassCounter++;
    EventRuns run(type, subtype);
    ObjectListedWalk walk(type, subtype);
    run.PerformWalk(&walk, pass);
}

// --- Time lines ---------------------------------------------------------------------------------

void StepTimeLine(CInstance* instance, const CTimeLine& line) {
    const float p = instance->i_timelineposition;
    const float s = instance->i_timelinespeed;
    const int32_t index = instance->i_timelineindex;
    float next = p + s;
    // A moment that destroys its instance ends the instance's turn: the moments after it in the
    // same step would reach it after its destroy event.
    if (s == 0.0f) {
        next = p;
        const int32_t end = line.FindFirstAtOrAfter(p);
        for (int32_t m = line.FindFirstAtOrAfter(instance->i_timelinepositionprevious); m < end && !instance->i_marked;
             ++m)
            TimeLine_RunMoment(instance, instance, index, m);
    } else if (s > 0.0f) {
        const int32_t end = line.FindFirstAtOrAfter(next);
        for (int32_t m = line.FindFirstAtOrAfter(p); m < end && !instance->i_marked; ++m)
            TimeLine_RunMoment(instance, instance, index, m);
    } else {
        // Backwards the moments passed are those in (p + s, p]: the mirror of [p, p + s) forwards,
        // so each moment fires once on the way down.
        const int32_t end = line.FindLastAtOrBefore(next);
        for (int32_t m = line.FindLastAtOrBefore(p); m > end && !instance->i_marked; --m)
            TimeLine_RunMoment(instance, instance, index, m);
    }
    // A moment that moved the position itself keeps its move.
    if (instance->i_timelineposition == p) instance->i_timelineposition = next;
    instance->i_timelinepositionprevious = p;
    if (!instance->i_timelineloop) return;
    // The time line may have lost moments while they ran.
    const CTimeLine* now = TimeLine_Get(index);
    if (now == nullptr || now->GetCount() == 0) return;
    const auto lastTime = static_cast<float>(now->GetTime(now->GetCount() - 1));
    if (s >= 0.0f) {
        if (instance->i_timelineposition > lastTime) instance->i_timelineposition = 0.0f;
    } else if (instance->i_timelineposition < 0.0f) {
        instance->i_timelineposition = lastTime;
    }
}

// --- Where instances are ------------------------------------------------------------------------

bool HasBox(const CInstance* instance) {
    return Sprite_Exists(instance->i_spriteindex) || Sprite_Exists(instance->i_maskindex);
}

const CBoundingBox& Box(CInstance* instance) {
    if (instance->i_bboxdirty) Compute_BoundingBox(instance, true);
    return instance->i_bbox;
}

bool PointOutsideRoom(const CInstance* instance, const CRoom& room) {
    const auto w = static_cast<float>(room.width);
    const auto h = static_cast<float>(room.height);
    return instance->i_x < 0.0f || instance->i_x > w || instance->i_y < 0.0f || instance->i_y > h;
}

bool OutsideRoom(CInstance* instance, const CRoom& room) {
    if (!HasBox(instance)) return PointOutsideRoom(instance, room);
    const CBoundingBox& b = Box(instance);
    return b.right < 0 || b.left > room.width || b.bottom < 0 || b.top > room.height;
}

bool CrossesRoomBoundary(CInstance* instance, const CRoom& room) {
    if (!HasBox(instance)) return PointOutsideRoom(instance, room);
    const CBoundingBox& b = Box(instance);
    return b.left < 0 || room.width < b.right || b.top < 0 || room.height < b.bottom;
}

// Which side of edge m of the region a point lies on: below 0 inside.
double Side(const ViewRegion& r, int m, double x, double y) {
    const int n = (m + 1) % 4;
    const double ex = static_cast<double>(r.cornerX[n]) - r.cornerX[m];
    const double ey = static_cast<double>(r.cornerY[n]) - r.cornerY[m];
    return ex * (y - r.cornerY[m]) - ey * (x - r.cornerX[m]);
}

struct BoxCorners {
    double x[4];
    double y[4];
};
BoxCorners CornersOf(const CBoundingBox& b) {
    const double l = b.left, t = b.top, r = b.right, d = b.bottom;
    return {{l, r, r, l}, {t, t, d, d}};
}

// Whether all four corners lie on or beyond one edge of the region.
bool BeyondOneEdge(const ViewRegion& region, const BoxCorners& c) {
    for (int m = 0; m < 4; ++m) {
        bool all = true;
        for (int k = 0; k < 4 && all; ++k) all = Side(region, m, c.x[k], c.y[k]) >= 0.0;
        if (all) return true;
    }
    return false;
}

bool BoxMissesRect(const CBoundingBox& b, const ViewRegion& r) {
    return b.right < r.left || b.left > r.right || b.bottom < r.top || b.top > r.bottom;
}

bool OutsideView(CInstance* instance, const ViewRegion& region) {
    if (HasBox(instance)) {
        const CBoundingBox& b = Box(instance);
        if (BoxMissesRect(b, region)) return true;
        return region.rotated && BeyondOneEdge(region, CornersOf(b));
    }
    const float x = instance->i_x, y = instance->i_y;
    if (x < region.left || x > region.right || y < region.top || y > region.bottom) return true;
    if (!region.rotated) return false;
    for (int m = 0; m < 4; ++m)
        if (Side(region, m, x, y) >= 0.0) return true;
    return false;
}

bool CrossesViewBoundary(CInstance* instance, const ViewRegion& region) {
    if (!HasBox(instance)) return false;
    const CBoundingBox& b = Box(instance);
    if (BoxMissesRect(b, region)) return false;
    if (!region.rotated)
        return b.right >= region.right || b.left <= region.left || b.bottom >= region.bottom || b.top <= region.top;
    const BoxCorners c = CornersOf(b);
    if (BeyondOneEdge(region, c)) return false;
    for (int m = 0; m < 4; ++m)
        for (int k = 0; k < 4; ++k)
            if (Side(region, m, c.x[k], c.y[k]) > 0.0) return true;
    return false;
}

// The rectangle round the corners, truncated.
void BoundCorners(ViewRegion& r) {
    const auto [minX, maxX] = std::minmax_element(std::begin(r.cornerX), std::end(r.cornerX));
    const auto [minY, maxY] = std::minmax_element(std::begin(r.cornerY), std::end(r.cornerY));
    r.left = std::trunc(*minX);
    r.right = std::trunc(*maxX);
    r.top = std::trunc(*minY);
    r.bottom = std::trunc(*maxY);
}

void SetCorners(ViewRegion& r, const double (&x)[4], const double (&y)[4]) {
    for (int k = 0; k < 4; ++k) {
        r.cornerX[k] = static_cast<float>(x[k]);
        r.cornerY[k] = static_cast<float>(y[k]);
    }
}

// Older games' views: axis-aligned while the angle is (nearly) 0, else turned about the centre.
// Both signs of a tiny angle count as unrotated: their corners would run the other way round and
// the edge tests would put every inside point outside.
ViewRegion LegacyViewRegion(const CRoomView& view) {
    ViewRegion r;
    r.computed = true;
    if (std::fabs(view.angle) <= kUnrotatedAngle) {
        r.left = static_cast<float>(std::nearbyint(view.xview));
        r.top = static_cast<float>(std::nearbyint(view.yview));
        r.right = static_cast<float>(std::nearbyint(view.xview + view.wview));
        r.bottom = static_cast<float>(std::nearbyint(view.yview + view.hview));
        SetCorners(r, {r.left, r.right, r.right, r.left}, {r.top, r.top, r.bottom, r.bottom});
        return r;
    }
    const double a = -static_cast<double>(view.angle) * kPi / 180.0;
    const double s = std::sin(a), c = std::cos(a);
    const double w = view.wview / 2.0, h = view.hview / 2.0;
    const double x0 = view.xview + w, y0 = view.yview + h;
    SetCorners(r, {x0 - w * c + h * s, x0 + w * c + h * s, x0 + w * c - h * s, x0 - w * c - h * s},
               {y0 + w * s + h * c, y0 - w * s + h * c, y0 - w * s - h * c, y0 + w * s - h * c});
    r.rotated = true;
    BoundCorners(r);
    return r;
}

// Newer games' views: the clip square's corners through the camera's inverse view-projection, in
// the same turning order as a rotated older view. A view without a camera (or whose camera its own
// update destroyed) has the all-zero region, turned: every point stands on every edge, so each
// instance counts as outside that view and none as crossing its boundary.
ViewRegion CameraViewRegion(int32_t cameraId) {
    ViewRegion none;
    none.computed = true;
    none.rotated = true;
    CCamera* camera = g_CameraManager.GetCamera(cameraId);
    if (camera == nullptr) return none;
    // A view a script moved is rebuilt before its region is read.
    if (camera->IsViewChanged()) camera->Update();
    // Looked up again: the update may run a script that destroys cameras.
    camera = g_CameraManager.GetCamera(cameraId);
    if (camera == nullptr) return none;
    ViewRegion r;
    r.computed = true;
    r.rotated = true;
    float m[16];
    camera->GetInvViewProjMat(m);
    const double a = m[0], b = m[1], c = m[4], d = m[5], e = m[12], f = m[13];
    SetCorners(r, {e + c - a, e + a + c, e + a - c, e - a - c}, {f + d - b, f + b + d, f + b - d, f - b - d});
    BoundCorners(r);
    return r;
}

void PerformOutsideRoom(const CRoom& room) {
    const uint64_t pass = EventPassCounter++;
    ForEachListed(kEventOther, kOtherOutsideRoom, pass, [&room](CInstance* instance) {
        const bool outside = OutsideRoom(instance, room);
        if (outside && !instance->i_outsideroom) Event_Perform(instance, instance, kEventOther, kOtherOutsideRoom);
        instance->i_outsideroom = outside;
    });
}

void PerformRoomBoundary(const CRoom& room) {
    const uint64_t pass = EventPassCounter++;
    ForEachListed(kEventOther, kOtherIntersectBoundary, pass, [&room](CInstance* instance) {
        if (CrossesRoomBoundary(instance, room))
            Event_Perform(instance, instance, kEventOther, kOtherIntersectBoundary);
    });
}

template <typename Test>
void PerformPerView(const ViewRegion (&regions)[kRoomViews], int32_t firstSubtype, Test test) {
    const uint64_t pass = EventPassCounter++;
    for (int32_t k = 0; k < kRoomViews; ++k) {
        if (!regions[k].computed) continue;
        const int32_t subtype = firstSubtype + k;
        ForEachListed(kEventOther, subtype, pass, [&](CInstance* instance) {
            if (test(instance, regions[k])) Event_Perform(instance, instance, kEventOther, subtype);
        });
    }
}

}  // namespace

void HandleStep(int32_t row) {
    const CProfilerZone zone(kZoneHandleStep);
    PerformListed(kEventStep, row);
}

void HandleAlarm() {
    const CProfilerZone zone(kZoneHandleAlarm);
    const uint64_t pass = EventPassCounter++;
    for (int32_t alarm = 0; alarm < kAlarmCount; ++alarm) {
        ForEachListed(kEventAlarm, alarm, pass, [alarm](CInstance* instance) {
            const int32_t left = instance->GetAlarm(alarm);
            if (left < 0) return;
            instance->SetAlarm(alarm, left - 1);
            if (left - 1 == 0) Event_Perform(instance, instance, kEventAlarm, alarm);
        });
    }
}

void HandleTimeLines() {
    const uint64_t pass = EventPassCounter++;
    CInstance* next = nullptr;
    for (CInstance* instance = Instance_RoomList()->first; instance != nullptr; instance = next) {
        next = instance->i_depthnext;
        if (!Event_PassTakes(instance, pass) || !instance->i_timelinerunning || instance->i_timelineindex < 0) continue;
        const CTimeLine* line = TimeLine_Get(instance->i_timelineindex);
        if (line == nullptr || line->GetCount() == 0) continue;
        StepTimeLine(instance, *line);
    }
}

ViewRegion EventPasses_ViewRegion(const CRoom& room, int32_t view) {
    if (!room.viewsEnabled || view < 0 || view >= kRoomViews || !room.views[view].visible) return {};
    if (g_GameHeader.isVersion2) return CameraViewRegion(room.views[view].cameraId);
    return LegacyViewRegion(room.views[view]);
}

void HandleOther() {
    const CProfilerZone zone(kZoneHandleOther);
    const CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    PerformOutsideRoom(*room);
    PerformRoomBoundary(*room);
    ViewRegion regions[kRoomViews];
    for (int32_t k = 0; k < kRoomViews; ++k) regions[k] = EventPasses_ViewRegion(*room, k);
    PerformPerView(regions, kOtherOutsideView, OutsideView);
    PerformPerView(regions, kOtherViewBoundary, CrossesViewBoundary);
}
