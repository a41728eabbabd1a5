// Particle types, particle systems and their emitters: the two global tables, the setters, the
// particles' birth and per-step update, and their drawing.
//
// Scripts name a type or a system by its slot; an emitter by its system and its slot inside it. A
// creator takes the lowest empty slot, else the table grows by one slot; destroying empties the
// slot. Every operation ignores an index that names no live record (queries answer -1, 0 or false).
//
// Records are kept by value: a system's particles are one array, oldest first, compacted in place
// when the dead are removed; emitter slots stay and are reused once destroyed. Every random value
// comes from the game's generator (Support/Random.h) in a fixed order, so a seeded game sees the
// same particles each run.
//
// In camera-mode games each system owns a particle element on a layer of the current room, which
// the layer renderer draws; legacy rooms interleave systems with instances by depth.
#pragma once
#include <cstdint>
#include <vector>

// Built-in particle shapes 0..13 (pt_shape_pixel .. pt_shape_snow).
constexpr int32_t kParticleShapeCount = 14;
// Emitter region shapes and distributions.
enum : int32_t { kEmitterRectangle = 0, kEmitterEllipse = 1, kEmitterDiamond = 2, kEmitterLine = 3 };
enum : int32_t { kDistributionLinear = 0, kDistributionGaussian = 1, kDistributionInvGaussian = 2 };
// Colour modes of a type.
enum : int32_t {
    kParticleColourOne = 0,
    kParticleColourTwo = 1,
    kParticleColourThree = 2,
    kParticleColourRGB = 3,
    kParticleColourHSV = 4,
    kParticleColourMix = 5,
};
// What one system holds at most, live and dead within one pass: a chain of death spawns among
// short-lived types, or a script asking for a billion particles, stops here.
constexpr int32_t kParticleSystemLimit = 1000000;

struct CParticleType {
    int32_t sprite = -1;
    bool animate = true;
    bool stretch = false;
    bool randomStart = false;
    int32_t shape = 0;
    float sizeMin = 1, sizeMax = 1, sizeIncrement = 0, sizeWiggle = 0;
    float xscale = 1, yscale = 1;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    float speedMin = 0, speedMax = 0, speedIncrement = 0, speedWiggle = 0;
    float directionMin = 0, directionMax = 0, directionIncrement = 0, directionWiggle = 0;
    float gravity = 0, gravityDirection = 270;
    float angleMin = 0, angleMax = 0, angleIncrement = 0, angleWiggle = 0;
    bool angleRelative = false;
    int32_t colourMode = kParticleColourOne;
    // Colours (0xBBGGRR) or the six component bounds of modes 3 and 4.
    int32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha1 = 1, alpha2 = 1, alpha3 = 1;
    bool additive = false;
};

struct CParticle {
    bool alive = false;
    int32_t type = 0;
    int32_t age = 0;
    int32_t life = 0;
    float x = 0, y = 0, xprevious = 0, yprevious = 0;
    float speed = 0, direction = 0, angle = 0;
    int32_t colour = 0;
    float alpha = 1;
    float size = 1;
    int32_t startFrame = 0;
    int32_t seed = 0;  // 0..99999, phases the wiggles
};

struct CParticleEmitter {
    bool inUse = false;
    int32_t streamNumber = 0;  // negative: one particle with chance 1 in its magnitude
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t distribution = kDistributionLinear;
    int32_t shape = kEmitterRectangle;
    int32_t streamType = 0;
};

struct CParticleSystem {
    std::vector<CParticle> particles;  // oldest first
    std::vector<CParticleEmitter> emitters;
    bool oldToNew = true;
    float depth = 0;
    float x = 0, y = 0;
    bool automaticUpdate = true;
    bool automaticDraw = true;
    int32_t elementId = -1;  // its particle element in the current room (camera mode)
    int32_t layerId = -1;    // the layer it was put on; -1 when placed by depth
    bool destroyAtRoomEnd = false;
};

// --- Types --------------------------------------------------------------------------------------

int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t type);
bool ParticleType_Exists(int32_t type);
// The live type of an index, or null.
CParticleType* ParticleType_Get(int32_t type);
int32_t ParticleType_Count();
void ParticleType_Clear(int32_t type);
void ParticleType_SetShape(int32_t type, int32_t shape);
void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t type, float min, float max, float increment, float wiggle);
void ParticleType_SetScale(int32_t type, float xscale, float yscale);
void ParticleType_SetLife(int32_t type, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t type, int32_t number, int32_t stepType);
void ParticleType_SetDeath(int32_t type, int32_t number, int32_t deathType);
void ParticleType_SetSpeed(int32_t type, float min, float max, float increment, float wiggle);
void ParticleType_SetDirection(int32_t type, float min, float max, float increment, float wiggle);
void ParticleType_SetOrientation(int32_t type, float min, float max, float increment, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t type, float amount, float direction);
void ParticleType_SetColour1(int32_t type, int32_t colour);
void ParticleType_SetColour2(int32_t type, int32_t colour1, int32_t colour2);
void ParticleType_SetColour3(int32_t type, int32_t colour1, int32_t colour2, int32_t colour3);
void ParticleType_SetColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax);
void ParticleType_SetColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax);
void ParticleType_SetColourMix(int32_t type, int32_t colour1, int32_t colour2);
void ParticleType_SetAlpha1(int32_t type, float alpha);
void ParticleType_SetAlpha2(int32_t type, float alpha1, float alpha3);
void ParticleType_SetAlpha3(int32_t type, float alpha1, float alpha2, float alpha3);
void ParticleType_SetBlend(int32_t type, bool additive);
// Frees every type; the built-in effects make theirs again on their next use.
void ParticleType_FreeAll();

// --- Systems ------------------------------------------------------------------------------------

// The new index; in camera mode -1 (nothing made) when the layer is missing or refuses the element.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
void ParticleSystem_Destroy(int32_t system);
bool ParticleSystem_Exists(int32_t system);
CParticleSystem* ParticleSystem_Get(int32_t system);
int32_t ParticleSystem_Count();
void ParticleSystem_Clear(int32_t system);
void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew);
void ParticleSystem_SetDepth(int32_t system, float depth);
void ParticleSystem_SetPosition(int32_t system, float x, float y);
void ParticleSystem_SetAutomaticUpdate(int32_t system, bool on);
void ParticleSystem_SetAutomaticDraw(int32_t system, bool on);
int32_t ParticleSystem_GetLayer(int32_t system);
void ParticleSystem_SetLayer(int32_t system, int32_t layerId);
void ParticleSystem_ClearParticles(int32_t system);
int32_t ParticleSystem_GetParticleCount(int32_t system);
void ParticleSystem_FreeAll();
// The runner's room start and room end (camera mode): systems take elements on the new room's
// layers; at the end they leave the room, and those made not persistent are destroyed.
void ParticleSystem_BindToLayers();
void ParticleSystem_RoomEnd();

// --- Emitters -----------------------------------------------------------------------------------

int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);

// --- Creation and the step (ParticleUpdate.cpp) ---------------------------------------------------

void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number);
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, int32_t colour,
                                          int32_t number);
void ParticleSystem_Update(int32_t system);
// Every system with automatic update, in index order (the frame step's pass).
void ParticleSystem_UpdateAll();
float Particle_RandomInRange(float min, float max, int32_t distribution);
void Particle_LengthDir(float length, float direction, float& x, float& y);
// Direction (degrees, 0..360) and speed of a velocity; a zero velocity keeps the direction.
void Particle_VectorToMotion(float vx, float vy, float& direction, float& speed);

// --- Drawing (ParticleDraw.cpp) -------------------------------------------------------------------

void ParticleSystem_Draw(int32_t system);
void ParticleSystem_DrawIfAutomatic(int32_t system);
// Legacy rooms: the systems with automatic draw by depth.
void ParticleSystem_DrawAtDepth(float depth);
float ParticleSystem_GetMaxDepth();
float ParticleSystem_GetDepthBelow(float depth);
// The depth that ends the legacy walk: systems at it or below are never drawn by the room.
constexpr float kParticleNoDepth = -1.0e9f;
constexpr float kParticleDepthFloor = -100000000.0f;
// The 14 shape textures (none without a device) and the package's embedded shape entries.
void Particles_CreateShapeTextures();
void Particles_FindEmbeddedShapes();
void Particles_FreeShapeTextures();
