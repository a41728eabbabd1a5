// The twelve built-in effects (ef_explosion .. ef_snow): two particle systems shared by every
// effect, one drawn above everything and one below, and 35 particle types that each call sets up
// again before it makes its particles. Speeds and lives follow the game's rate, so that an effect
// looks the same at 30 and at 60 steps a second.
#pragma once
#include <cstdint>

// Makes sure the systems and types exist, then runs the kind's recipe (0..11; other kinds make
// nothing more) in the below or the above system. Size 0 small, 2 large, anything else medium.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
// Removes the particles of both systems (also at every room start).
void Effect_Clear();
// The types are gone (ParticleType_FreeAll): the next effect makes them again.
void Effect_ForgetTypes();
// Forgets both systems and the types (a new game).
void Effect_Reset();
// 30 / the game's rate when it and the measured rate are above 30, else 1.
float Effect_SpeedFactor();
// The two systems' indices, -1 before the first effect.
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
