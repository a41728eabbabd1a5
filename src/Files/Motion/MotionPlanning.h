// Two planners that move an instance toward a goal one step per call while avoiding collisions,
// or simulate those steps to write the route into a path. The linear planner steps straight and
// stops before what blocks it; the potential-field planner turns left and right by growing angles
// to find a free direction, turning at most the maximum rotation per step.
//
// Obstacles: with selector -3 a place is free when Command_PlaceEmpty (checkAll 1) or
// Command_PlaceFree (otherwise: only solid instances block) holds; with an object index or an
// instance id it is free when Command_PlaceMeeting with that selector does not.
#pragma once
#include <cstdint>

class CInstance;

// One step toward the goal, only when the place it leads to is free. True when the goal lay
// within this step, even when the goal itself was blocked.
bool Motion_LinearStep(CInstance* instance, float goalX, float goalY, float stepSize, int32_t selector,
                       bool checkAll);
// One step toward the goal or the freest direction near it; true when the goal lay within it.
bool Motion_PotentialStep(CInstance* instance, float goalX, float goalY, float stepSize, int32_t selector,
                          bool checkAll);
// The route of repeated steps, as a straight open path from the current position; the instance
// ends where it started, facing the same way. False (with the points gathered so far) when the
// route is blocked, too long (potential: beyond the straight distance times lengthFactor) or stalls
// for more than 100 steps; false at once for a missing path, a step of 0 or less, or (potential) a
// length factor below 1.
bool Motion_LinearPath(CInstance* instance, int32_t pathIndex, float goalX, float goalY, float stepSize,
                       int32_t selector, bool checkAll);
bool Motion_PotentialPath(CInstance* instance, int32_t pathIndex, float goalX, float goalY, float stepSize,
                          float lengthFactor, int32_t selector, bool checkAll);

// The potential planner's settings, shared by every instance; the three numbers are raised to at
// least 1.
struct PotentialSettings {
    float maxRotation = 30.0f;  // degrees a step may turn at most
    float rotationStep = 10.0f;  // degrees between directions tried
    float lookAhead = 3.0f;     // steps ahead a direction must be free
    bool rotateOnSpot = true;   // turn by the maximum rotation when no direction is free
};
void Motion_SetPotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool rotateOnSpot);
const PotentialSettings& Motion_GetPotentialSettings();
