// The asynchronous pass over the pending requests (Services/AsyncRequests.h).
#pragma once
#include <cstdint>

// The asynchronous pass. The frame step calls it once per step, after the other events and
// before the collisions. It delivers every node finished by then; nodes that its own events make
// wait for the next pass.
void HandleAsync();

// Runs one asynchronous event on every live instance whose object has it, except instances
// created while it runs. Only 60 to 64, 67 and 69 to 75 run: 66 and 68 have loops of their own.
void Event_PerformAsync(int32_t number);

// What the pass calls to fire a delivered number (>= 60) while async_load holds its map.
// Event_PerformAsync unless replaced; null restores it. Returns the previous runner.
using AsyncEventRunner = void (*)(int32_t number);
AsyncEventRunner Async_SetEventRunner(AsyncEventRunner runner);
