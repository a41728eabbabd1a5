#include "Files/Particle/Particle.h"

void Particle_Init() {}
void Particle_CreateDefaultTexture() {}
void Particle_CreateShapes() {}
void Particle_FreeAll() {}
