// One step of the game: every event pass in its fixed order over the current room, the motion of
// its instances and the room's per-step upkeep. After each pass the pending list changes are
// applied, and the step ends at once when a pass asked for a room change.
//
// Run_MainLoop paces by the room speed on the monotonic clock (sleep to a margin, then spin), runs
// the sound tick (SoundTick, paused or not), then Run_FrameStep between frame begin and end,
// presents, and applies the room-change request after the frame. The passes in order: begin step,
// the network poll and Steam callbacks, time lines, alarms, keyboard, mouse, step, motion, other,
// asynchronous, end step (EventPasses holds the step, alarm, time-line and other-event passes).
// Input reaches the step as state: the window writes a pending copy and IO_Update merges it once at
// the top of the step, so every reader of one step sees the same presses and releases. Results of
// worker threads and answers of dialogs wait in the pending asynchronous requests and reach scripts
// in the asynchronous pass as other events with async_load set to their map. Networking events (68)
// are the exception: the network poll fires them at once, socket by socket.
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
