// The motion, path and motion-planning built-ins: moving the calling instance by probing, wrapping
// and snapping it, its motion, distances from it, starting and ending paths, the linear and
// potential-field planners and the motion-planning grids.
#pragma once

// Registers them; the game family registers them right after the instance built-ins.
void InitMotionFunctions();
