/*
 * Once per step, Gesture_Update turns the held state and positions of the mouse devices into
 * gesture events. It first records touch tracks, then lets every gesture in s_gestures process the
 * step and queue its events in s_events, and fires the queue once that walk is over. One-finger
 * gestures read their device directly and replace one another as a press becomes a tap, a double
 * tap or a drag; two-finger gestures find their touches in s_tracks by id. New gestures are looked
 * for last, so a press or a pair found in one step is first processed in the next. Event maps live
 * until the following update destroys them.
 */
#include "Files/IO/Gesture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Files/Context/Clock.h"
#include "Files/Graphics/Display.h"
#include "Files/Graphics/GuiView.h"
#include "Files/Graphics/WindowState.h"
#include "Files/IO/Input.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/DsMap.h"
#include "Files/Variable/RValueConvert.h"

// Read afresh at each use, so a changed setting also acts on gestures under way. Times are
// compared with differences of Timer_Now in microseconds, distances in inches, and angles in
// degrees.
GestureSettings g_GestureSettings;

// An unknown kind gives -1; a global event has the same kind number moved up by
// kGestureGlobalBase.
int32_t Gesture_EventSubtype(int32_t kind, bool global) {
    if (kind < 0 || kind >= kGestureEventKinds) return -1;
    return global ? kGestureGlobalBase + kind : kind;
}

namespace {

constexpr double kMicrosPerSecond = 1000000.0;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kRadiansPerDegree = 0.017453292f;
// Two fingers closer than this (inches) have not moved, or moved in no direction.
constexpr float kStill = 0.001f;
// Pinching fingers move in roughly opposite directions: more than 180 - 45 degrees apart.
constexpr float kOppositeAngle = 45.0f;

// Pixel counts are divided by these to get inches, each axis by its own density, before a length
// is taken.
float DpiX() { return static_cast<float>(Display_GetDpiX()); }
float DpiY() { return static_cast<float>(Display_GetDpiY()); }
float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// The angle of a vector, in [0, 2π): from the y axis, turning the other way for negative x.
float Angle(float x, float y) {
    // acos covers half a turn, so the sign of x picks the side: (1, 0) gives π/2 and (-1, 0) gives
    // 2π - π/2 = 3π/2. The vector must not be zero, since 0/0 has no angle; the callers test the
    // length first.
    float theta = std::acos(y / Length(x, y));
    if (x < 0.0f) theta = kTwoPi - theta;
    return theta;
}
// Takes the short way round between two angles. Going from 6.2 to 0.1 is a difference of -6.1,
// which becomes about 0.18 instead of nearly a full turn back. One correction is enough because
// both angles lie in [0, 2π).
float WrapStep(float step) {
    if (step > kPi) return step - kTwoPi;
    if (step < -kPi) return step + kTwoPi;
    return step;
}

// ---------------------------------------------------------------------------------------------
// Touch tracks: a short timed history of every touching device.

struct TouchSample {
    int64_t time = 0;
    int32_t x = 0, y = 0;
    float ix = 0.0f, iy = 0.0f;  // inches
};

// One slot stays free to tell a full ring from an empty one, so a track keeps at most 63 samples,
// one for each step. DetectRotate can look back no further than that.
constexpr int kTrackRing = 64;

// One touch from press to release. The first sample is kept outside the ring because pinch
// detection measures from the start of the touch, which the ring overwrites in a long press.
struct TouchTrack {
    int32_t device = 0;
    int32_t touchId = 0;
    TouchSample first;
    TouchSample ring[kTrackRing];
    int head = 0;  // next write
    int tail = 0;  // oldest; head == tail means empty
    bool ended = false;

    void AddSample(int64_t time, int32_t x, int32_t y) {
        ring[head] = {time, x, y, static_cast<float>(x) / DpiX(), static_cast<float>(y) / DpiY()};
        head = (head + 1) % kTrackRing;
        // When the writer catches up with the oldest sample, that sample is given up; without this
        // a full ring would look empty.
        if (head == tail) tail = (tail + 1) % kTrackRing;
    }
    // Adding kTrackRing - 1 steps back one slot without a negative index: head 0 gives slot 63.
    const TouchSample* Latest() const { return head == tail ? nullptr : &ring[(head + kTrackRing - 1) % kTrackRing]; }
    // The sample must point into this track's own ring, as its index comes from the pointer
    // difference. Null marks the oldest sample, which ends a walk back through the history.
    const TouchSample* Before(const TouchSample* sample) const {
        const auto index = static_cast<int>(sample - ring);
        if (index == tail) return nullptr;
        return &ring[(index + kTrackRing - 1) % kTrackRing];
    }
};

std::vector<std::unique_ptr<TouchTrack>> s_tracks;
// Both counters keep rising through Gesture_Clear, so a new touch or gesture does not take the id
// of one that was just dropped.
int32_t s_nextTouchId = 0;
int32_t s_nextGestureId = 0;

// Null once the track is gone, which is one step after its touch ended; callers must expect that.
TouchTrack* FindTrack(int32_t touchId) {
    for (auto& track : s_tracks)
        if (track->touchId == touchId) return track.get();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Events: each keeps its own copy of the instance ids it goes to, since later events of the same
// gesture rebuild the gesture's list, and a finished gesture is deleted before its events are.

struct GestureEvent {
    int32_t kind;
    int32_t map;
    uint64_t stamp;  // the map's own: a script may destroy it and make another in its slot
    std::vector<int32_t> ids;
};
// Filled by Emit during the walk and fired afterwards. The entries stay after firing so that the
// next update, or Gesture_Clear, can destroy their maps.
std::vector<GestureEvent> s_events;

void DestroyEvents() {
    for (const GestureEvent& event : s_events) DsMap_DestroyIfStamped(event.map, event.stamp);
    s_events.clear();
}

void AddNumber(int32_t map, const char* key, double value) { DsMap_AddRealByIndex(map, key, value); }

// The window point's room position through a port, or the top-most port under it for -1.
void RoomPosition(int32_t view, int32_t x, int32_t y, int32_t& roomX, int32_t& roomY) {
    // The window point itself is the answer wherever the conversion writes nothing.
    roomX = x;
    roomY = y;
    if (view < 0)
        Window_ToRoomCoords(x, y, roomX, roomY);
    else
        Window_ToViewCoords(view, x, y, roomX, roomY);
}

void GuiPosition(float x, float y, float& guiX, float& guiY) { GUI_WindowToGUI(x, y, guiX, guiY); }

// ---------------------------------------------------------------------------------------------
// Gestures.

enum GestureKind : int32_t { kKindBase = -1, kKindUnknown, kKindTap, kKindDoubleTap, kKindDrag, kKindPinch, kKindRotate };
// Append moves a gesture from constructed to started, its first Process acts on that, and finished
// gets it deleted at the end of the update. The second running state is used by tap counting
// alone, for a finger that is down again.
enum : int32_t { kStateConstructed = -2, kStateFinished = -1, kStateStarted = 0, kStateRunning = 1, kStateRunning2 = 2 };

class CGesture;
// Held by pointer so that a gesture keeps its address when its own Process appends another one and
// the vector grows.
std::vector<std::unique_ptr<CGesture>> s_gestures;
// The world's side, for the length of an update.
const GestureWorld* s_world = nullptr;

// The base of all gestures. A subclass's Process collects instances before it emits, since Emit
// copies the list as it stands, and sets kStateFinished when it is done. UsesDevice keeps a second
// one-finger gesture from starting on a device, while UsesTouch decides which pairs of touches are
// free.
class CGesture {
public:
    explicit CGesture(int32_t kind) : id(s_nextGestureId++), kind(kind) {}
    virtual ~CGesture() = default;
    virtual void Process(int64_t now) = 0;
    virtual bool UsesDevice(int32_t device) const = 0;
    virtual bool UsesTouch(int32_t touchId) const = 0;
    virtual int32_t TouchCount() const = 0;

    int32_t id;
    int32_t kind;
    std::vector<int32_t> instances;
    int32_t state = kStateConstructed;
    int64_t startTime = -1;
    // Gesture_Update sets this after Process, so inside Process it still holds the time of the
    // step before.
    int64_t lastUpdateTime = -1;

protected:
    // Collects the instances under a window point whose objects have event (13, subtype).
    void CollectInstances(int32_t subtype, int32_t x, int32_t y, bool append) {
        // May run only inside an update, while s_world is set. Without append the list starts
        // anew; with it, the instances found join those already collected for the gesture's other
        // events.
        if (!append) instances.clear();
        int32_t roomX = x, roomY = y;
        Window_ToRoomCoords(x, y, roomX, roomY);
        s_world->collect(subtype, roomX, roomY, append, instances);
    }
    void Emit(int32_t eventKind, int32_t map) { s_events.push_back({eventKind, map, DsMap_Stamp(map), instances}); }
    // Every event map carries the gesture's id, by which a script can tell that several events
    // belong together. A negative result means no map, and the builders hand it back unfilled.
    int32_t NewMap() const {
        return DsMap_CreateFromPairs(1, "gesture", static_cast<double>(id), static_cast<const char*>(nullptr));
    }
};

// Appends a gesture made by another: started now.
template <typename G>
G* Append(std::unique_ptr<G> gesture, int64_t now) {
    G* made = gesture.get();
    // The started state sends the first Process into its opening branch, and the clock starts
    // again here: a drag or tap made from another gesture does not inherit that gesture's age.
    made->state = kStateStarted;
    made->startTime = made->lastUpdateTime = now;
    s_gestures.push_back(std::move(gesture));
    return made;
}

struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Follows a device, not a touch id, so it can outlast a release and wait for the next press, as a
// tap does. It claims no touch, so a pinch or rotation can begin on fingers that already have
// one-finger gestures.
class CSingleFingerGesture : public CGesture {
public:
    CSingleFingerGesture(int32_t kind, int32_t device, Point current, Point start)
        : CGesture(kind), device(device), current(current), previous(current), start(start) {}
    bool UsesDevice(int32_t d) const override { return d == device; }
    bool UsesTouch(int32_t) const override { return false; }
    int32_t TouchCount() const override { return 1; }

    void UpdatePosition(int64_t) {
        // On release everything stays as the last held step left it. The release code thus still
        // has the final position and the last movement, from which a drag works out its flick.
        if (!Down()) return;
        previous = current;
        current = {IO_GetDeviceX(device), IO_GetDeviceY(device)};
        delta = {current.x - previous.x, current.y - previous.y};
        // The port is chosen once, at the first update with the finger down, so a gesture that
        // crosses into another port goes on reporting through the one it began in.
        if (!positioned) {
            positioned = true;
            view = Window_GetViewAt(current.x, current.y);
        }
    }

    // The 14-entry map of a single-finger event at (x, y), from (prevX, prevY).
    int32_t BuildEventMap(int32_t x, int32_t y, int32_t prevX, int32_t prevY, int64_t) const {
        // The gesture id and the 13 numbers below make the 14 entries; taps and drag ends add one
        // more of their own.
        const int32_t map = NewMap();
        if (map < 0) return map;
        int32_t roomX = 0, roomY = 0, prevRoomX = 0, prevRoomY = 0;
        RoomPosition(view, x, y, roomX, roomY);
        RoomPosition(view, prevX, prevY, prevRoomX, prevRoomY);
        float guiX = 0, guiY = 0, prevGuiX = 0, prevGuiY = 0;
        GuiPosition(static_cast<float>(x), static_cast<float>(y), guiX, guiY);
        GuiPosition(static_cast<float>(prevX), static_cast<float>(prevY), prevGuiX, prevGuiY);
        AddNumber(map, "touch", device);
        AddNumber(map, "posX", roomX);
        AddNumber(map, "posY", roomY);
        AddNumber(map, "rawposX", x);
        AddNumber(map, "rawposY", y);
        AddNumber(map, "guiposX", guiX);
        AddNumber(map, "guiposY", guiY);
        // Both points are converted before subtracting, so each difference is in the units of its
        // own space: room, window or GUI.
        AddNumber(map, "diffX", roomX - prevRoomX);
        AddNumber(map, "diffY", roomY - prevRoomY);
        AddNumber(map, "rawdiffX", x - prevX);
        AddNumber(map, "rawdiffY", y - prevY);
        AddNumber(map, "guidiffX", guiX - prevGuiX);
        AddNumber(map, "guidiffY", guiY - prevGuiY);
        return map;
    }

protected:
    bool Down() const { return IO_ButtonDown(kMouseLeft, device); }
    // Age is counted from Append, and exactly dragTime is not yet long.
    bool Long(int64_t now) const { return now - startTime > g_GestureSettings.dragTime; }
    // Measures the movement of the latest step, not the way from the start. A finger that creeps
    // along slowly becomes a drag through Long instead.
    bool Moved() const {
        const float dx = static_cast<float>(delta.x) / DpiX();
        const float dy = static_cast<float>(delta.y) / DpiY();
        return Length(dx, dy) > g_GestureSettings.dragDistance;
    }
    float InchesBetween(Point a, Point b) const {
        return Length(static_cast<float>(a.x - b.x) / DpiX(), static_cast<float>(a.y - b.y) / DpiY());
    }
    // A tap event at a position, its instances collected there.
    void EmitTap(Point at, int32_t count, int64_t now) {
        CollectInstances(kGestureTap, at.x, at.y, false);
        const int32_t map = BuildEventMap(at.x, at.y, at.x, at.y, now);
        AddNumber(map, "tapcount", count);
        Emit(kGestureTap, map);
    }

    int32_t device;
    // Stays -1 while no update has found the finger down, as for a tap made at the moment of
    // release; RoomPosition then takes the top-most port.
    int32_t view = -1;
    bool positioned = false;
    Point current, previous, delta, start;
};

// Begins once a press has lasted too long or moved too fast for a tap. It reports a start at the
// press point, a dragging event for each step that moves, and at release an end and perhaps a
// flick.
class CGestureDrag : public CSingleFingerGesture {
public:
    CGestureDrag(int32_t device, Point from) : CSingleFingerGesture(kKindDrag, device, from, from) {}

    void Process(int64_t now) override {
        UpdatePosition(now);
        if (state == kStateStarted) {
            // The instances under the press point are gathered once for all four drag events, so
            // they keep receiving the drag after the finger has left them.
            CollectInstances(kGestureDragStart, start.x, start.y, false);
            for (int32_t kind : {kGestureDragging, kGestureDragEnd, kGestureFlick})
                CollectInstances(kind, start.x, start.y, true);
            Emit(kGestureDragStart, BuildEventMap(start.x, start.y, start.x, start.y, now));
            state = kStateRunning;
            // A release in this same step waits for the next one, so the start event is out before
            // any end.
            return;
        }
        if (Down()) {
            if (!(current == previous))
                Emit(kGestureDragging, BuildEventMap(current.x, current.y, previous.x, previous.y, now));
            return;
        }
        // Released: a flick when the last step's movement was fast enough.
        const double seconds = static_cast<double>(now - lastUpdateTime) / kMicrosPerSecond;
        // Speed in inches per second: 20 pixels in 0.02 seconds is 1000 pixels per second, or 10
        // inches at 100 pixels per inch. With no time passed it stays 0, which avoids the division
        // and rules out a flick unless flickSpeed is negative.
        float vx = 0.0f, vy = 0.0f;
        if (seconds != 0.0) {
            // Steps microseconds apart can give speeds beyond an int: those truncate as any number does.
            vx = static_cast<float>(Number_Trunc32((current.x - previous.x) / seconds)) / DpiX();
            vy = static_cast<float>(Number_Trunc32((current.y - previous.y) / seconds)) / DpiY();
        }
        const bool flick = Length(vx, vy) > g_GestureSettings.flickSpeed;
        const int32_t endMap = BuildEventMap(current.x, current.y, previous.x, previous.y, now);
        AddNumber(endMap, "isflick", flick ? 1 : 0);
        Emit(kGestureDragEnd, endMap);
        if (flick) {
            // Adds the instances under the release point, so a flick reaches both those where the
            // drag began and those where it ended. The end event queued above has its own copy of
            // the list and is not affected.
            CollectInstances(kGestureFlick, current.x, current.y, true);
            Emit(kGestureFlick, BuildEventMap(current.x, current.y, previous.x, previous.y, now));
        }
        state = kStateFinished;
    }
};

// Made at the release of a short press. With the tapCount setting on, each tap reports at once
// with a rising count; with it off, the tap is held back until it is clear that no double tap
// follows.
class CGestureTap : public CSingleFingerGesture {
public:
    CGestureTap(int32_t device, Point current, Point start, int32_t kind = kKindTap)
        : CSingleFingerGesture(kind, device, current, start) {}

    void Process(int64_t now) override {
        UpdatePosition(now);
        if (g_GestureSettings.tapCount)
            ProcessCounting(now);
        else
            ProcessSingle(now);
    }

protected:
    int32_t tapCount = 0;

private:
    // kStateRunning has the finger up and waits for a press; kStateRunning2 has it down and waits
    // for the release. Three quick taps emit counts 1, 2 and 3, and each release restarts the time
    // allowed for the next press.
    void ProcessCounting(int64_t now) {
        if (state == kStateStarted) {
            tapCount = 1;
            EmitTap(current, tapCount, now);
            reference = now;
            state = kStateRunning;
        } else if (state == kStateRunning) {
            if (now - reference > g_GestureSettings.doubleTapTime) {
                state = kStateFinished;
            } else if (Down()) {
                if (InchesBetween(start, current) < g_GestureSettings.doubleTapDistance) {
                    reference = now;
                    state = kStateRunning2;
                    // Only the second press makes a double tap, which then runs beside this
                    // gesture. It stands later in s_gestures, so at release the tap event with
                    // count 2 comes before the double-tap event.
                    if (tapCount == 1) MakeDoubleTap(now);
                } else {
                    // Too far away to belong to this series. Once this gesture is erased,
                    // StartSingleFinger finds the held device free and gives the press a gesture
                    // of its own.
                    state = kStateFinished;
                }
            }
        } else if (state == kStateRunning2) {
            if (Down()) {
                // A repeated press that is held or moved ends the series as a drag, without
                // counting as a tap.
                if (now - reference > g_GestureSettings.dragTime || Moved()) {
                    Append(std::make_unique<CGestureDrag>(device, start), now);
                    state = kStateFinished;
                }
            } else {
                ++tapCount;
                EmitTap(current, tapCount, now);
                reference = now;
                state = kStateRunning;
            }
        }
    }

    // Without counting, a tap waits out the double-tap time before it reports.
    void ProcessSingle(int64_t now) {
        const bool inTime = now - startTime <= g_GestureSettings.doubleTapTime;
        // A second press may still come, so nothing is reported yet. startTime is the release of
        // the first tap, when this gesture was made.
        if (inTime && !Down()) return;
        if (inTime && InchesBetween(start, current) < g_GestureSettings.doubleTapDistance) {
            // The double tap takes over the held-back tap, so no tap event is sent here;
            // CGestureDoubleTap sends it if the second press turns into a drag.
            MakeDoubleTap(now);
        } else {
            EmitTap(current, 1, now);
        }
        state = kStateFinished;
    }

    // Defined after CGestureDoubleTap, which derives from this class and must be complete before
    // one can be made.
    void MakeDoubleTap(int64_t now);

    // Time of the last tap or press in the series, from which the double-tap and drag times are
    // counted.
    int64_t reference = 0;
};

// Lives from the second press to its release. Its own Process replaces both tap modes, so it takes
// only the position handling and EmitTap from its bases.
class CGestureDoubleTap : public CGestureTap {
public:
    CGestureDoubleTap(int32_t device, Point at) : CGestureTap(device, at, at, kKindDoubleTap) {}

    void Process(int64_t now) override {
        UpdatePosition(now);
        if (Down()) {
            if (!Long(now) && !Moved()) return;
            // Without counting, the first tap has not been reported yet and must be now, and no
            // other gesture would make the drag. With counting, the tap gesture running alongside
            // has done the first and does the second. The tap event still comes before the drag's
            // start, which is queued only when the new drag is processed later in the walk.
            if (!g_GestureSettings.tapCount) {
                Append(std::make_unique<CGestureDrag>(device, start), now);
                EmitTap(start, 1, now);
            }
            state = kStateFinished;
            return;
        }
        CollectInstances(kGestureDoubleTap, current.x, current.y, false);
        Emit(kGestureDoubleTap, BuildEventMap(current.x, current.y, current.x, current.y, now));
        state = kStateFinished;
    }
};

void CGestureTap::MakeDoubleTap(int64_t now) { Append(std::make_unique<CGestureDoubleTap>(device, current), now); }

// The first gesture of every touch, until it becomes a tap or a drag.
class CGestureUnknown : public CSingleFingerGesture {
public:
    CGestureUnknown(int32_t device, Point at) : CSingleFingerGesture(kKindUnknown, device, at, at) {}

    // A press that stays short and still until release is a tap; one that is held past dragTime or
    // moves is a drag. The successor is processed in the same walk, so its first event can go out
    // in this step.
    void Process(int64_t now) override {
        UpdatePosition(now);
        if (Down()) {
            if (!Long(now) && !Moved()) return;
            Append(std::make_unique<CGestureDrag>(device, start), now);
        } else {
            Append(std::make_unique<CGestureTap>(device, current, start), now);
        }
        state = kStateFinished;
    }
};

// ---------------------------------------------------------------------------------------------
// Two-finger gestures.

class CTwoFingerGesture : public CGesture {
public:
    // Keeps touch ids instead of devices or track pointers: tracks are deleted after a release,
    // and a device pressed again is a different touch.
    CTwoFingerGesture(int32_t kind, int32_t a, int32_t b) : CGesture(kind), touchA(a), touchB(b) {}
    bool UsesDevice(int32_t d) const override {
        const TouchTrack* a = FindTrack(touchA);
        const TouchTrack* b = FindTrack(touchB);
        return (a != nullptr && a->device == d) || (b != nullptr && b->device == d);
    }
    bool UsesTouch(int32_t t) const override { return t == touchA || t == touchB; }
    int32_t TouchCount() const override { return 2; }

    // Both kinds: the start, the end when either touch has ended, and the steps between. The start
    // comes first even when a touch ended before it, at that touch's last position, so that every
    // end event has its start.
    void Process(int64_t) override {
        const TouchTrack *a = nullptr, *b = nullptr;
        const TouchSample *sa = nullptr, *sb = nullptr;
        const bool live = Latest(a, b, sa, sb);
        // Must come before Start and End, whose maps are built from these remembered values. A
        // touch without a sample leaves its earlier values in place.
        Remember(0, a, sa);
        Remember(1, b, sb);
        if (state == kStateStarted) {
            // A pair is detected on live tracks, and a track outlives its end by one step: both
            // tracks and their samples are still there.
            if (sa == nullptr || sb == nullptr) {
                state = kStateFinished;
                return;
            }
            centreX = (static_cast<float>(sa->x) + static_cast<float>(sb->x)) / 2.0f;
            centreY = (static_cast<float>(sa->y) + static_cast<float>(sb->y)) / 2.0f;
            Start(sa, sb, static_cast<int32_t>(centreX), static_cast<int32_t>(centreY));
            state = kStateRunning;
        } else if (!live) {
            End();
            state = kStateFinished;
        } else {
            Continue(a, b, sa, sb);
        }
    }

    int32_t touchA, touchB;

protected:
    virtual void Start(const TouchSample* sa, const TouchSample* sb, int32_t cx, int32_t cy) = 0;
    virtual void End() = 0;
    virtual void Continue(const TouchTrack* a, const TouchTrack* b, const TouchSample* sa, const TouchSample* sb) = 0;

    float centreX = 0.0f, centreY = 0.0f;  // the midpoint or pivot, fixed at the start

    // Both tracks' latest samples, of the tracks still there; false when either touch has ended.
    bool Latest(const TouchTrack*& a, const TouchTrack*& b, const TouchSample*& sa, const TouchSample*& sb) const {
        a = FindTrack(touchA);
        b = FindTrack(touchB);
        sa = a != nullptr ? a->Latest() : nullptr;
        sb = b != nullptr ? b->Latest() : nullptr;
        return sa != nullptr && sb != nullptr && !a->ended && !b->ended;
    }

    // The 23-entry map: both touches, then a centre with its own key stem and two measures.
    int32_t BuildMap(const char* centre, float cx, float cy, const char* measure1, double value1, const char* measure2,
                     double value2) const {
        // The 23 entries are the gesture id, two devices, three points of six coordinates each,
        // and two measures.
        const int32_t map = NewMap();
        if (map < 0) return map;
        AddNumber(map, "touch1", m_touches[0].device);
        AddNumber(map, "touch2", m_touches[1].device);
        for (int n = 0; n < 2; ++n)
            AddPoint(map, "pos", "rawpos", "guipos", n == 0 ? "1" : "2", static_cast<float>(m_touches[n].x),
                     static_cast<float>(m_touches[n].y));
        const std::string stem = centre;
        // An empty suffix gives keys such as midpointX, rawmidpointX and guimidpointX, where the
        // two touches get posX1 and posX2.
        AddPoint(map, stem.c_str(), ("raw" + stem).c_str(), ("gui" + stem).c_str(), "", cx, cy);
        AddNumber(map, measure1, value1);
        AddNumber(map, measure2, value2);
        return map;
    }

    int32_t view = -1;

private:
    // Each touch's device and latest position as last seen: a touch that ended before the
    // gesture's first step has lost its track by the step of the end event.
    struct Touch {
        int32_t device = -1;
        int32_t x = 0, y = 0;
    };
    Touch m_touches[2];
    void Remember(int n, const TouchTrack* track, const TouchSample* latest) {
        if (latest != nullptr) m_touches[n] = {track->device, latest->x, latest->y};
    }

    void AddPoint(int32_t map, const char* room, const char* raw, const char* gui, const char* suffix, float x,
                  float y) const {
        int32_t roomX = 0, roomY = 0;
        // The room position is looked up for whole pixels, while the raw and GUI values keep the
        // fraction: a midpoint at 10.5 is reported raw as 10.5 and converted to the room from 10.
        RoomPosition(view, static_cast<int32_t>(x), static_cast<int32_t>(y), roomX, roomY);
        float guiX = 0, guiY = 0;
        GuiPosition(x, y, guiX, guiY);
        const std::string s = suffix;
        AddNumber(map, (std::string(room) + "X" + s).c_str(), roomX);
        AddNumber(map, (std::string(room) + "Y" + s).c_str(), roomY);
        AddNumber(map, (std::string(raw) + "X" + s).c_str(), x);
        AddNumber(map, (std::string(raw) + "Y" + s).c_str(), y);
        AddNumber(map, (std::string(gui) + "X" + s).c_str(), guiX);
        AddNumber(map, (std::string(gui) + "Y" + s).c_str(), guiY);
    }
};

// The sample must be from this track. A track with a single sample has not moved.
bool MovedSincePrevious(const TouchTrack* track, const TouchSample* latest) {
    const TouchSample* before = track->Before(latest);
    return before != nullptr && (before->x != latest->x || before->y != latest->y);
}

float InchDistance(const TouchSample* a, const TouchSample* b) { return Length(b->ix - a->ix, b->iy - a->iy); }

// Reports the distance between the fingers as two scales, one against the previous report and one
// against the start.
class CGesturePinch : public CTwoFingerGesture {
public:
    CGesturePinch(int32_t a, int32_t b) : CTwoFingerGesture(kKindPinch, a, b) {}

private:
    int32_t Map(double relative, double absolute) const {
        return BuildMap("midpoint", centreX, centreY, "relativescale", relative, "absolutescale", absolute);
    }
    void Start(const TouchSample* sa, const TouchSample* sb, int32_t cx, int32_t cy) override {
        // The list is built once at the midpoint and serves all four pinch events until the
        // gesture ends.
        CollectInstances(kGesturePinchIn, cx, cy, false);
        for (int32_t kind : {kGesturePinchOut, kGesturePinchStart, kGesturePinchEnd}) CollectInstances(kind, cx, cy, true);
        initialDistance = lastDistance = InchDistance(sa, sb);
        // Has to be set before the map is built, since the room positions are converted through
        // it.
        view = Window_GetViewAt(cx, cy);
        Emit(kGesturePinchStart, Map(1.0, 1.0));
    }
    void End() override { Emit(kGesturePinchEnd, Map(1.0, 1.0)); }
    void Continue(const TouchTrack* a, const TouchTrack* b, const TouchSample* sa, const TouchSample* sb) override {
        if (!MovedSincePrevious(a, sa) && !MovedSincePrevious(b, sb)) return;
        const float d = InchDistance(sa, sb);
        const float absolute = initialDistance > 0.0f ? d / initialDistance : 1.0f;
        if (!(lastDistance > 0.0f)) return;
        // Fingers starting 2 inches apart and moving to 3 give relative 1.5 and absolute 1.5, a
        // pinch out; going on to 2.4 gives relative 0.8 and absolute 1.2, a pinch in.
        const float relative = d / lastDistance;
        lastDistance = d;
        // Fingers moving side by side keep their distance, which is no pinch step.
        if (relative == 1.0f) return;
        Emit(relative > 1.0f ? kGesturePinchOut : kGesturePinchIn, Map(relative, absolute));
    }

    float initialDistance = 0, lastDistance = 0;
};

// Follows the angle of the line from the first touch to the second. Angles are kept in radians and
// turned into degrees for the map; the total is a sum of steps, so it can pass a full turn.
class CGestureRotate : public CTwoFingerGesture {
public:
    CGestureRotate(int32_t a, int32_t b) : CTwoFingerGesture(kKindRotate, a, b) {}

private:
    int32_t Map(float relative, float absolute) const {
        return BuildMap("pivot", centreX, centreY, "relativeangle", relative * kDegreesPerRadian, "absoluteangle",
                        absolute * kDegreesPerRadian);
    }
    void Start(const TouchSample* sa, const TouchSample* sb, int32_t cx, int32_t cy) override {
        CollectInstances(kGestureRotating, cx, cy, false);
        for (int32_t kind : {kGestureRotateStart, kGestureRotateEnd}) CollectInstances(kind, cx, cy, true);
        if (InchDistance(sa, sb) > 0.0f) lastAngle = Angle(sb->ix - sa->ix, sb->iy - sa->iy);
        total = 0.0f;
        view = Window_GetViewAt(cx, cy);
        Emit(kGestureRotateStart, Map(0.0f, 0.0f));
    }
    void End() override { Emit(kGestureRotateEnd, Map(0.0f, total)); }
    void Continue(const TouchTrack*, const TouchTrack*, const TouchSample* sa, const TouchSample* sb) override {
        // Fingers at the same point have no angle; the last one stands until they part.
        if (!(InchDistance(sa, sb) > 0.0f)) return;
        const float theta = Angle(sb->ix - sa->ix, sb->iy - sa->iy);
        if (theta == lastAngle) return;
        // Turning from 350 to 10 degrees is a step of 20, not -340.
        const float step = WrapStep(theta - lastAngle);
        total += step;
        lastAngle = theta;
        Emit(kGestureRotating, Map(step, total));
    }

    float lastAngle = 0, total = 0;  // the start angle is where lastAngle begins
};

// ---------------------------------------------------------------------------------------------
// The step.

void UpdateTracks(int64_t now) {
    // Removing last step's ended tracks before marking new ones leaves an ended track in place for
    // one whole update, in which the two-finger gestures can still read its last position.
    std::erase_if(s_tracks, [](const std::unique_ptr<TouchTrack>& track) { return track->ended; });
    for (auto& track : s_tracks) {
        if (IO_ButtonDown(kMouseLeft, track->device))
            track->AddSample(now, IO_GetDeviceX(track->device), IO_GetDeviceY(track->device));
        else
            track->ended = true;
    }
    // Runs after the marking above. A held device without a track is a new touch and gets a new
    // id, even if the same device was tracked before.
    for (int32_t device = 0; device < kMouseDevices; ++device) {
        if (!IO_ButtonDown(kMouseLeft, device)) continue;
        const bool tracked = std::any_of(s_tracks.begin(), s_tracks.end(),
                                         [&](const std::unique_ptr<TouchTrack>& t) { return t->device == device; });
        if (tracked) continue;
        auto track = std::make_unique<TouchTrack>();
        track->device = device;
        track->touchId = s_nextTouchId++;
        track->AddSample(now, IO_GetDeviceX(device), IO_GetDeviceY(device));
        track->first = *track->Latest();
        s_tracks.push_back(std::move(track));
    }
}

// Must follow the erasing of finished gestures, so that a finger still held after its gesture
// finished can begin again. A device used by a two-finger gesture is passed over.
void StartSingleFinger(int64_t now) {
    for (int32_t device = 0; device < kMouseDevices; ++device) {
        if (!IO_ButtonDown(kMouseLeft, device)) continue;
        const bool used = std::any_of(s_gestures.begin(), s_gestures.end(),
                                      [&](const std::unique_ptr<CGesture>& g) { return g->UsesDevice(device); });
        if (used) continue;
        const Point at{IO_GetDeviceX(device), IO_GetDeviceY(device)};
        Append(std::make_unique<CGestureUnknown>(device, at), now);
    }
}

// Whether a pair is taken: a gesture of this kind follows both touches, or any two-finger
// gesture follows exactly one of them.
bool PairTaken(int32_t kind, int32_t a, int32_t b) {
    // With a pinch on touches 1 and 2, the pair 1 and 3 is taken for both kinds, while 1 and 2 are
    // free for a rotation: the same two fingers can pinch and rotate together.
    for (const auto& g : s_gestures) {
        if (g->TouchCount() != 2) continue;
        const bool usesA = g->UsesTouch(a), usesB = g->UsesTouch(b);
        if (usesA != usesB) return true;
        if (usesA && usesB && g->kind == kind) return true;
    }
    return false;
}

// Visits each pair once, with the earlier track first. The visitor gets references into s_tracks
// and may append gestures, but must not change the tracks.
template <typename Visit>
void ForEachLivePair(Visit visit) {
    for (size_t i = 0; i < s_tracks.size(); ++i)
        for (size_t j = i + 1; j < s_tracks.size(); ++j)
            if (!s_tracks[i]->ended && !s_tracks[j]->ended) visit(*s_tracks[i], *s_tracks[j]);
}

void DetectPinch(int64_t now) {
    // The angle settings become cosines because they are compared with dot products of unit
    // vectors: moving within 45 degrees of a direction means a dot product above about 0.707.
    const float cosT = std::cos(g_GestureSettings.pinchAngleTowards * kRadiansPerDegree);
    const float cosA = std::cos(g_GestureSettings.pinchAngleAway * kRadiansPerDegree);
    const float cosO = std::cos(kOppositeAngle * kRadiansPerDegree);
    const float r = g_GestureSettings.pinchDistance;
    ForEachLivePair([&](TouchTrack& a, TouchTrack& b) {
        if (PairTaken(kKindPinch, a.touchId, b.touchId)) return;
        const TouchSample* la = a.Latest();
        const TouchSample* lb = b.Latest();
        if (la == nullptr || lb == nullptr) return;
        // Movement is measured from the start of the touch, not from the last step, so a slow
        // pinch adds up until one finger has gone further than pinchDistance.
        const float mAx = la->ix - a.first.ix, mAy = la->iy - a.first.iy;
        const float mBx = lb->ix - b.first.ix, mBy = lb->iy - b.first.iy;
        const float lenA = Length(mAx, mAy), lenB = Length(mBx, mBy);
        if (!(lenA > r || lenB > r)) return;
        float ux = lb->ix - la->ix, uy = lb->iy - la->iy;
        const float lenU = Length(ux, uy);
        if (lenU > 0.0f) {
            ux /= lenU;
            uy /= lenU;
        } else {
            ux = uy = 0.0f;
        }
        const float dAx = lenA > 0.0f ? mAx / lenA : 0.0f, dAy = lenA > 0.0f ? mAy / lenA : 0.0f;
        const float dBx = lenB > 0.0f ? mBx / lenB : 0.0f, dBy = lenB > 0.0f ? mBy / lenB : 0.0f;
        // The cosine of the angle between A's movement and the line to B, with the sign turned for
        // B, to whom A lies the other way. With B to the right of A, A moving right and B moving
        // left both give 1; moving apart gives -1 for both.
        const float towardsB = dAx * ux + dAy * uy;
        const float towardsA = -(dBx * ux + dBy * uy);
        // A finger that never moved has no direction (0/0): it moves neither towards nor away,
        // whatever the settings' angles.
        const bool aPinches = lenA > 0.0f && (towardsB > cosT || towardsB < -cosA);
        const bool bPinches = lenB > 0.0f && (towardsA > cosT || towardsA < -cosA);
        const bool aStill = lenA < kStill, bStill = lenB < kStill;
        // If one finger rests, the other alone decides. If both move, their directions must also
        // be more than 135 degrees apart, a dot product below about -0.707, so two fingers sliding
        // the same way start no pinch. Both can count as still only when pinchDistance is below
        // kStill.
        bool start = false;
        if (aStill && !bStill)
            start = bPinches;
        else if (!aStill && bStill)
            start = aPinches;
        else if (aStill && bStill)
            start = aPinches;
        else
            start = dAx * dBx + dAy * dBy < -cosO && (aPinches || bPinches);
        if (start) Append(std::make_unique<CGesturePinch>(a.touchId, b.touchId), now);
    });
}

// Walks both histories back from the newest samples and adds up the turn of the line between the
// fingers. The sum runs backwards in time, so its sign is reversed; only its size is used.
void DetectRotate(int64_t now) {
    ForEachLivePair([&](TouchTrack& a, TouchTrack& b) {
        if (PairTaken(kKindRotate, a.touchId, b.touchId)) return;
        // A rotate time far below zero (a script's setting) puts the cutoff beyond every time.
        int64_t cutoff = 0;
        if (__builtin_sub_overflow(now, g_GestureSettings.rotateTime, &cutoff)) cutoff = INT64_MAX;
        const TouchSample* p = a.Latest();
        const TouchSample* q = b.Latest();
        float total = 0.0f, previous = 0.0f;
        bool haveAngle = false;
        int64_t oldest = now;
        while (p != nullptr && q != nullptr) {
            oldest = std::min(p->time, q->time);
            if (p->time < cutoff && q->time < cutoff) break;
            const float vx = q->ix - p->ix, vy = q->iy - p->iy;
            if (Length(vx, vy) > 0.0f) {
                const float theta = Angle(vx, vy);
                // The newest usable angle is just the reference; turning is counted from the
                // second one on.
                if (!haveAngle) {
                    haveAngle = true;
                    total = 0.0f;
                } else {
                    const float step = WrapStep(theta - previous);
                    // The test is on the sum, not on a single step: with a total of 0.05, a step
                    // of -0.02 leaves 0.03 and the walk goes on, while -0.08 would cross zero and
                    // stops it.
                    if ((total + step) * total < 0.0f) break;  // the turn changed direction
                    total += step;
                }
                previous = theta;
            }
            // The newer of the two samples steps back, and both do when their times are equal,
            // which keeps the pairs close in time. The walk ends when either track has no older
            // sample.
            const int64_t pt = p->time, qt = q->time;
            if (pt >= qt) p = a.Before(p);
            if (qt >= pt) q = b.Before(q);
        }
        // The walk must have reached back over the whole rotateTime. A touch that is too young, or
        // a turn that changed direction within that time, stops it early and starts nothing.
        if (oldest <= cutoff && std::fabs(total) > g_GestureSettings.rotateAngle * kRadiansPerDegree)
            Append(std::make_unique<CGestureRotate>(a.touchId, b.touchId), now);
    });
}

// Called after the walk, so no event is performed while the gestures are still being processed;
// events go out in the order they were queued.
void FireEvents() {
    for (const GestureEvent& event : s_events) s_world->perform(event.kind, event.map, event.ids);
}

}  // namespace

void Gesture_Update(const GestureWorld& world) {
    // Other games get no gestures, and their touches are not tracked either.
    if (!g_GameHeader.isVersion2) return;
    s_world = &world;
    // Frees the maps of the previous step's events, which scripts could read until now.
    DestroyEvents();
    const int64_t now = Timer_Now();
    // Comes before the walk, as the two-finger gestures read this step's samples and ended marks.
    UpdateTracks(now);
    // Gestures appended during the walk are processed in the same walk.
    for (size_t i = 0; i < s_gestures.size(); ++i) {
        // The loop uses an index and asks for the size each time because Process may grow the
        // vector, which would invalidate iterators.
        CGesture* gesture = s_gestures[i].get();
        gesture->Process(now);
        gesture->lastUpdateTime = now;
    }
    FireEvents();
    std::erase_if(s_gestures, [](const std::unique_ptr<CGesture>& g) { return g->state == kStateFinished; });
    // These run after the walk, so the gestures they add are first processed, and send their start
    // events, in the next step.
    StartSingleFinger(now);
    DetectPinch(now);
    DetectRotate(now);
    s_world = nullptr;
}

// Drops unfinished gestures without sending their end events. A finger still held gets a new track
// and a new gesture at the next update.
void Gesture_Clear() {
    DestroyEvents();
    s_gestures.clear();
    s_tracks.clear();
}
