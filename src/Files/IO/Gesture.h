// Touch gestures of newer games: taps, double taps, drags with flicks, pinches and rotations,
// recognised from the held state and position of the ten mouse and touch devices, and delivered
// as events of type 13 with a ds_map in event_data. The thresholds are the gesture_* settings.
#pragma once
#include <cstdint>
#include <vector>

// The event kinds: the instance event's subtype, and 64 + kind for the global event.
enum GestureEventKind : int32_t {
    kGestureTap = 0,
    kGestureDoubleTap,
    kGestureDragStart,
    kGestureDragging,
    kGestureDragEnd,
    kGestureFlick,
    kGesturePinchStart,
    kGesturePinchIn,
    kGesturePinchOut,
    kGesturePinchEnd,
    kGestureRotateStart,
    kGestureRotating,
    kGestureRotateEnd,
    kGestureEventKinds,
};
constexpr int32_t kGestureGlobalBase = 64;

// kind, or 64 + kind for the global form; -1 for a kind outside 0..12.
int32_t Gesture_EventSubtype(int32_t kind, bool global);

// Read at the moment of use. Times in microseconds, distances in inches, angles in degrees.
struct GestureSettings {
    int64_t dragTime = 160000;
    float dragDistance = 0.1f;
    float flickSpeed = 2.0f;
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45.0f;
    float pinchAngleAway = 45.0f;
    int64_t rotateTime = 160000;
    float rotateAngle = 5.0f;
    bool tapCount = true;
};
extern GestureSettings g_GestureSettings;

// What the recogniser needs of the world, given by the world's mouse pass (Input_UpdateGestures,
// Object/InputEvents.h): the instances a gesture starts on, and its events performed.
struct GestureWorld {
    // Adds to ids the ids of the live instances, listed for gesture event (13, subtype), whose masks
    // hold the room point, in list order; with append, only those not in ids already.
    void (*collect)(int32_t subtype, int32_t roomX, int32_t roomY, bool append, std::vector<int32_t>& ids);
    // Performs gesture event kind, with event_data naming map, on the live instances of ids that
    // have it, then its global form on every instance listed for that.
    void (*perform)(int32_t kind, int32_t map, const std::vector<int32_t>& ids);
};
// Once per step from the mouse event pass; nothing unless the game is of the newer format.
void Gesture_Update(const GestureWorld& world);
// Frees every touch, gesture and pending event (shutdown, and tests); the settings stay.
void Gesture_Clear();
