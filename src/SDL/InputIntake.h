// The window's keyboard, mouse, wheel and text events, turned into the input layer's intake
// calls with the runner's key codes and 16-bit text units.
#pragma once
#include <SDL_events.h>

// False when the event is not input (the caller handles it).
bool InputIntake_HandleEvent(const SDL_Event& event);

// The event type that carries synthesised key presses and releases (registered on first use).
uint32_t InputIntake_SynthesisedKeyEvent();
