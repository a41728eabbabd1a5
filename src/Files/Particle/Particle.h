// Particle systems as start-up and shutdown see them (ParticleSystem.h holds the rest).
#pragma once

// Before the package loads: empty type and system tables, effects forgotten.
void Particle_Init();
// The 14 shape textures (start-up step "Part Create Textures"); none without a device.
void Particle_CreateDefaultTexture();
// The package's embedded shape images, after its EMBI chunk.
void Particle_CreateShapes();
// Shutdown: every system, type and shape texture.
void Particle_FreeAll();
