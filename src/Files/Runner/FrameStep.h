// One step of the game: every event pass in its fixed order over the current room, the motion of
// its instances and the room's per-step upkeep. After each pass the pending list changes are
// applied, and the step ends at once when a pass asked for a room change.
#pragma once
#include <cstdint>

class CInstance;

void Run_FrameStep();

// The step clock starts again now (the first step's delta counts from here).
void FrameStep_ResetClock();

// The motion pass: friction and gravity, paths (with their end-of-path events) and speed for every
// active instance, or the room's physics world in their place. True when a physics world stepped
// (the collision pass is then skipped). anyOnPath: some instance follows a path.
bool HandleInstanceMovement(bool anyOnPath);

// Moves the instance's image on by its speed and wraps it round its image count, performing the
// animation-end event when it wraps.
void Run_AdvanceImage(CInstance* instance);
