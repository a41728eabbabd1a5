// The per-step event passes the frame step drives over the current room: step events, alarms,
// time lines, and the "other" events that depend on where instances are relative to the room and
// its views. Each pass takes one value of EventPassCounter: instances made while it runs wait for
// the next pass.
#pragma once
#include <cstdint>

// Rows of the step event.
enum : int32_t {
    kStepNormal = 0,
    kStepBegin = 1,
    kStepEnd = 2,
};

void HandleStep(int32_t row);
// Counts every listed instance's alarms down; an alarm that reaches 0 fires.
void HandleAlarm();
// Runs the moments each running time line passes this step.
void HandleTimeLines();
// Outside the room, intersecting its boundary, and the same against every visible view.
void HandleOther();

// A view's region as the view events test it: the bounding rectangle, and for a rotated view its
// four corners in order round the edge (a point is inside when it lies on the inner side of all
// four edges).
struct ViewRegion {
    bool computed = false;
    bool rotated = false;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float cornerX[4] = {};
    float cornerY[4] = {};
};
class CRoom;
// The region of view k of the room for this step (not computed when views are off or the view is
// hidden).
ViewRegion EventPasses_ViewRegion(const CRoom& room, int32_t view);
