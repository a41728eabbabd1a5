#include "Files/Particle/Particle.h"

#include "Files/Particle/Effect.h"
#include "Files/Particle/ParticleSystem.h"

// Before the game is loaded: no types, no systems, and the effects start afresh.
void Particle_Init() {
    ParticleType_FreeAll();
    ParticleSystem_FreeAll();
    Effect_Reset();
}

void Particle_CreateDefaultTexture() { Particles_CreateShapeTextures(); }

void Particle_CreateShapes() { Particles_FindEmbeddedShapes(); }

// At shutdown, after rooms and objects.
void Particle_FreeAll() {
    for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
        ParticleSystem_ClearParticles(i);
        ParticleEmitter_DestroyAll(i);
    }
    ParticleType_FreeAll();
    ParticleSystem_FreeAll();
    Effect_Reset();
    Particles_FreeShapeTextures();
}
