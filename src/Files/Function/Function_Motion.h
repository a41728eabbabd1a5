// The motion, path and motion-planning built-ins: moving the calling instance by probing, wrapping
// and snapping it, its motion, distances from it, starting and ending paths, the linear and
// potential-field planners and the motion-planning grids.
#pragma once
#include <cstdint>

class CInstance;

// Up to tries random places in the room (each coordinate snapped down to its snap when that is above
// 0); the instance moves to the first free one and stays put when none is.
void Motion_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t tries);

// Registers them; the game family registers them right after the instance built-ins.
void InitMotionFunctions();
