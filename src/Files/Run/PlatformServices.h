// The per-step platform services and the script calls other threads queue for the main thread.
//
// The step turns a pause request of the window (Platform_RequestPauseEvent: the focus went to
// another program) into one step of the paused state os_is_paused reports, and runs the
// achievement poster. Script calls queued from any thread run in the next asynchronous pass.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

// Once per game step, right after the input update: the platform's hook, the achievement poster,
// then the pause event ("Pause event has been registered for this frame" in the step after the
// request, "Pause event has been unregistered" in the step after that).
void PlatformServices_Step();
// os_is_paused: true only in the step that announced a pause request.
bool PlatformServices_IsPaused();
// Both pause flags back to false (a new game).
void PlatformServices_Reset();

// Queues a call of script index with copies of the argc values, from any thread, guarded by
// the mutex "comscvrcallbacks".
void ScriptCallback_Queue(int32_t script, int32_t argc, const RValue* args);
// The asynchronous pass: runs every queued call in order, with no self or other instance.
void RunQueuedScriptCallbacks();
// Drops the calls still queued (the end of a run).
void ScriptCallback_DiscardAll();
