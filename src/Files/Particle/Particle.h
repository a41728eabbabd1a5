// Particle systems as start-up and shutdown see them.
#pragma once

void Particle_Init();
void Particle_CreateDefaultTexture();
void Particle_CreateShapes();
void Particle_FreeAll();
