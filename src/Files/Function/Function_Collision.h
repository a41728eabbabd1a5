// The collision and position built-ins: would the calling instance be free or meet others at a
// place, which instance touches a point or a shape, and the geometric tests of points and
// rectangles against rectangles, triangles and circles.
#pragma once

// Registers them; the game family registers them after the motion built-ins, before the room's.
void InitCollisionFunctions();
