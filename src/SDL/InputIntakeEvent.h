// Inside the SDL door only: the window loop hands its events to the input intake (InputIntake.h).
#pragma once
#include <SDL_events.h>

// False when the event is not input (the caller handles it). The mouse events the window system
// makes up from touches are dropped: a finger is a touch device of its own.
bool InputIntake_HandleEvent(const SDL_Event& event);
