/*
 * Turns a numbered effect request into a burst of particles. Effect_Create makes sure that two
 * shared particle systems and a set of particle types exist, packs position, size, colour and pace
 * into a Call, and hands it to one recipe. The recipe writes its type's settings anew each time
 * and only then emits, so settings must come before emission. Recipes give their numbers for 30
 * steps a second; the factor from Effect_SpeedFactor scales them to the pace of the game. The
 * handles live in file-level state that Effect_ForgetTypes and Effect_Reset make the next call
 * rebuild.
 */
#include "Files/Particle/Effect.h"

#include <cmath>

#include "Files/Context/FrameTimer.h"
#include "Files/Context/RunState.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Random.h"

namespace {

// The order is the numbering callers pass to Effect_Create, from 0 for the explosion to 11 for
// snow, so a new kind belongs just before kEffectKinds, which serves as the upper bound.
enum EffectKind : int32_t {
    kExplosion, kRing, kEllipse, kFirework, kSmoke, kSmokeUp, kStar, kSpark, kFlare, kCloud, kRain, kSnow,
    kEffectKinds,
};

// Depths of the two systems: below and above everything a room draws.
constexpr float kBelowDepth = 100000.0f, kAboveDepth = -100000.0f;
constexpr float kBelowLayerDepth = 50.0f, kAboveLayerDepth = -15000.0f;

// -1 stands for a system not made yet. The handles are checked again at every effect, not trusted
// once set.
int32_t s_below = -1, s_above = -1;
bool s_typesMade = false;

// The 35 types, by recipe; one per size unless noted.
struct EffectTypes {
    // First index is the size, second picks burst (0) or core (1).
    int32_t explosion[3][2];  // the burst and its dark core
    int32_t ring[3], ellipse[3], firework[3], smoke[3], smokeUp[3], star[3], spark[3], flare[3], cloud[3];
    int32_t rain, snow;
};
EffectTypes s_types;

void MakeTypes() {
    int32_t* all = &s_types.explosion[0][0];
    // MakeTypes fills the struct as one flat run of int32_t: 6 for explosions, 9 times 3 for the
    // sized kinds, 2 for weather. A member added without raising 35 here and in the loop stops the
    // build instead of leaving a handle at 0.
    static_assert(sizeof(EffectTypes) == 35 * sizeof(int32_t), "35 effect types");
    for (int32_t i = 0; i < 35; ++i) all[i] = ParticleType_Create();
}

// Returns the handle to keep. The depth is set only on a newly made system, so one that still
// exists keeps whatever depth it has.
int32_t EnsureSystem(int32_t system, float depth) {
    if (ParticleSystem_Exists(system)) return system;
    const int32_t made = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(made, depth);
    return made;
}

void EnsureSystems() {
    const bool layers = g_GameHeader.isVersion2;
    s_below = EnsureSystem(s_below, layers ? kBelowLayerDepth : kBelowDepth);
    s_above = EnsureSystem(s_above, layers ? kAboveLayerDepth : kAboveDepth);
    if (!s_typesMade) {
        s_typesMade = true;
        MakeTypes();
    }
}

// A life of n steps at 30 a second, at the game's pace: rounded, halves to even.
int32_t Life(float n, float f) { return static_cast<int32_t>(std::nearbyint(n / f)); }

int32_t RoomWidth() { return Run_CurrentRoom != nullptr ? Run_CurrentRoom->width : 0; }
int32_t RoomHeight() { return Run_CurrentRoom != nullptr ? Run_CurrentRoom->height : 0; }

// What every call of a recipe shares: where, in which system, with which colour.
struct Call {
    int32_t system;
    float x, y;
    int32_t size;  // 0, 1 or 2
    int32_t colour;
    // Pace factor, above 0 and at most 1: speeds and growth are multiplied by it, lifetimes
    // divided by it through Life.
    float f;
    void Emit(int32_t type, int32_t number) const {
        ParticleSystem_CreateParticlesColour(system, x, y, type, colour, number);
    }
};

void Explosion(const Call& c) {
    static constexpr float kSize[3] = {0.1f, 0.3f, 0.4f};
    static constexpr float kGrowth[3] = {0.05f, 0.1f, 0.2f}, kCoreGrowth[3] = {0.1f, 0.2f, 0.4f};
    static constexpr float kSpeed[3] = {2.0f, 4.0f, 7.0f}, kSlowing[3] = {-0.1f, -0.18f, -0.2f};
    static constexpr float kLife[3][2] = {{10, 15}, {12, 17}, {15, 20}}, kCoreLife[3] = {15, 17, 20};
    const int32_t s = c.size, burst = s_types.explosion[s][0], core = s_types.explosion[s][1];
    ParticleType_SetShape(burst, 10);
    ParticleType_SetSize(burst, kSize[s], kSize[s], kGrowth[s] * c.f, 0);
    ParticleType_SetOrientation(burst, 0, 360, 0, 0, false);
    ParticleType_SetDirection(burst, 0, 360, 0, 0);
    // With size 2 and a factor of 0.5, the starting speed drops from 7 to 3.5 a step while the
    // life below grows from 15..20 to 30..40 steps, so the burst looks alike at a higher frame
    // rate.
    ParticleType_SetSpeed(burst, kSpeed[s] * c.f, kSpeed[s] * c.f, kSlowing[s] * c.f, 0);
    ParticleType_SetAlpha2(burst, 0.6f, 0.0f);
    ParticleType_SetLife(burst, Life(kLife[s][0], c.f), Life(kLife[s][1], c.f));
    c.Emit(burst, 20);
    ParticleType_SetShape(core, 10);
    ParticleType_SetSize(core, kSize[s], kSize[s], kCoreGrowth[s] * c.f, 0);
    ParticleType_SetOrientation(core, 0, 360, 0, 0, false);
    ParticleType_SetAlpha2(core, 0.8f, 0.0f);
    ParticleType_SetLife(core, Life(kCoreLife[s], c.f), Life(kCoreLife[s], c.f));
    // Bypasses Emit because the core takes colour 0, not the colour of the call.
    ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, core, 0, 1);
}

// Ring and ellipse: a growing outline; the ellipse is the ring squashed and faster.
void Ring(const Call& c, bool ellipse) {
    static constexpr float kRingGrowth[3] = {0.15f, 0.25f, 0.4f}, kEllipseGrowth[3] = {0.2f, 0.35f, 0.6f};
    static constexpr float kLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};
    const int32_t s = c.size, type = ellipse ? s_types.ellipse[s] : s_types.ring[s];
    ParticleType_SetShape(type, 6);
    // Starts at size 0, so growth times life gives the final size: a large ring reaches 0.4 * 20 =
    // 8, and at factor 0.5 still 0.2 * 40 = 8.
    ParticleType_SetSize(type, 0, 0, (ellipse ? kEllipseGrowth : kRingGrowth)[s] * c.f, 0);
    if (ellipse) ParticleType_SetScale(type, 1.0f, 0.5f);
    ParticleType_SetAlpha2(type, 1.0f, 0.0f);
    ParticleType_SetLife(type, Life(kLife[s][0], c.f), Life(kLife[s][1], c.f));
    c.Emit(type, 1);
}

void Firework(const Call& c) {
    static constexpr float kSpeed[3] = {3.0f, 6.0f, 8.0f}, kGravity[3] = {0.1f, 0.15f, 0.17f};
    static constexpr float kLife[3][2] = {{15, 25}, {20, 30}, {30, 40}};
    static constexpr int32_t kCount[3] = {75, 150, 250};
    const int32_t s = c.size, type = s_types.firework[0];  // one type serves every size
    ParticleType_SetShape(type, 8);
    ParticleType_SetSize(type, 0.1f, 0.2f, 0, 0);
    ParticleType_SetSpeed(type, 0.5f * c.f, kSpeed[s] * c.f, 0, 0);
    ParticleType_SetDirection(type, 0, 360, 0, 0);
    ParticleType_SetAlpha2(type, 1.0f, 0.4f);
    ParticleType_SetLife(type, Life(kLife[s][0], c.f), Life(kLife[s][1], c.f));
    ParticleType_SetGravity(type, kGravity[s] * c.f, 270);
    c.Emit(type, kCount[s]);
}

// Smoke puffs scattered about the point; rising smoke also climbs.
void Smoke(const Call& c, bool rising) {
    static constexpr float kSize[3][2] = {{0.2f, 0.4f}, {0.4f, 0.7f}, {0.4f, 1.0f}};
    static constexpr float kLife[3] = {25, 30, 50};
    static constexpr float kRise[3][2] = {{3, 4}, {5, 6}, {6, 7}};
    static constexpr int32_t kCount[3] = {6, 11, 16}, kSpread[3] = {5, 15, 30};
    const int32_t s = c.size, type = rising ? s_types.smokeUp[s] : s_types.smoke[s];
    ParticleType_SetShape(type, 10);
    ParticleType_SetSize(type, kSize[s][0], kSize[s][1], -0.01f * c.f, 0);
    ParticleType_SetAlpha2(type, 0.4f, 0.0f);
    ParticleType_SetLife(type, Life(kLife[s], c.f), Life(kLife[s], c.f));
    if (rising) {
        ParticleType_SetSpeed(type, kRise[s][0] * c.f, kRise[s][1] * c.f, 0, 0);
        ParticleType_SetDirection(type, 90, 90, 0, 0);
    }
    const int32_t k = kSpread[s];
    for (int32_t i = 0; i < kCount[s]; ++i) {
        // Each puff gets its own offset, hence one particle per call. The draws stay in separate
        // statements, dy first, because swapping them would change the picture a given random seed
        // produces.
        const auto dy = static_cast<float>(static_cast<int32_t>(Random_Int(2 * k)) - k);
        const auto dx = static_cast<float>(static_cast<int32_t>(Random_Int(2 * k)) - k);
        ParticleSystem_CreateParticlesColour(c.system, c.x + dx, c.y + dy, type, c.colour, 1);
    }
}

// Star, spark and flare: one shrinking, turned image.
void Star(const Call& c, const int32_t (&types)[3], int32_t shape) {
    // Size, shrink and life belong together: 0.4 - 20 * 0.02, 0.75 - 25 * 0.03 and 1.2 - 30 * 0.04
    // all come to 0, so the image vanishes just as its life ends. Change one and the others must
    // follow.
    static constexpr float kSize[3] = {0.4f, 0.75f, 1.2f}, kShrink[3] = {-0.02f, -0.03f, -0.04f};
    static constexpr float kLife[3] = {20, 25, 30};
    const int32_t s = c.size, type = types[s];
    ParticleType_SetShape(type, shape);
    ParticleType_SetSize(type, kSize[s], kSize[s], kShrink[s] * c.f, 0);
    ParticleType_SetOrientation(type, 0, 360, 0, 0, false);
    ParticleType_SetLife(type, Life(kLife[s], c.f), Life(kLife[s], c.f));
    c.Emit(type, 1);
}

void Cloud(const Call& c) {
    static constexpr float kSize[3] = {2, 4, 8};
    const int32_t s = c.size, type = s_types.cloud[s];
    ParticleType_SetShape(type, 11);
    ParticleType_SetSize(type, kSize[s], kSize[s], 0, 0);
    ParticleType_SetScale(type, 1.0f, 0.5f);
    // Fades in and out again, so the cloud neither pops up nor cuts off.
    ParticleType_SetAlpha3(type, 0.0f, 0.3f, 0.0f);
    ParticleType_SetLife(type, Life(100, c.f), Life(100, c.f));
    c.Emit(type, 1);
}

// Rain and snow fall over the whole room from just above its top, wherever the call asked.
void Weather(const Call& c, bool snow) {
    static constexpr int32_t kRainCount[3] = {2, 5, 9}, kSnowCount[3] = {1, 3, 7};
    const int32_t type = snow ? s_types.snow : s_types.rain;
    const auto height = static_cast<float>(RoomHeight());
    if (snow) {
        ParticleType_SetShape(type, 13);
        ParticleType_SetSize(type, 0.1f, 0.25f, 0, 0);
        ParticleType_SetAlpha1(type, 0.6f);
        ParticleType_SetOrientation(type, 0, 360, 0, 0, false);
        ParticleType_SetSpeed(type, 2.5f * c.f, 3.0f * c.f, 0, 0);
        ParticleType_SetDirection(type, 240, 300, 0, 20);
    } else {
        ParticleType_SetShape(type, 3);
        ParticleType_SetSize(type, 0.2f, 0.3f, 0, 0);
        ParticleType_SetOrientation(type, 0, 0, 0, 0, true);
        ParticleType_SetSpeed(type, 7.0f * c.f, 7.0f * c.f, 0, 0);
        ParticleType_SetDirection(type, 260, 260, 0, 0);
        ParticleType_SetAlpha1(type, 0.4f);
    }
    // Long enough to cross the room: at height 480 and factor 1, rain lives 96 steps at speed 7
    // (672 pixels) and snow 240 steps at 2.5 or more (at least 600). Without a room the height,
    // and so the life, is 0.
    const int32_t life = Life(height * (snow ? 0.5f : 0.2f), c.f);
    ParticleType_SetLife(type, life, life);
    const double width = RoomWidth();
    for (int32_t i = 0; i < (snow ? kSnowCount : kRainCount)[c.size]; ++i) {
        const auto y = static_cast<float>(Random_Real(20.0) - 30.0);
        // The band is wider than the room because the particles drift sideways. For width 640,
        // rain starts between 0 and 768, as it leans left, and snow between -60 and 708, as it
        // drifts both ways.
        const auto x = static_cast<float>(Random_Real(1.0) * 1.2 * width - (snow ? 60.0 : 0.0));
        ParticleSystem_CreateParticlesColour(c.system, x, y, type, c.colour, 1);
    }
}

}  // namespace

// Steps at 30 a second per actual step. The target rate comes from the game timer in version 2
// games, otherwise from the room's speed, or 0 without a room, which gives 1.
float Effect_SpeedFactor() {
    const int32_t target = g_GameHeader.isVersion2 ? static_cast<int32_t>(g_GameFrameTimer.GetFPS())
                           : Run_CurrentRoom != nullptr ? Run_CurrentRoom->speed
                                                        : 0;
    const int32_t measured = Run_Fps;
    // Slow games are not sped up: the factor stays at 1, and past this line both rates are above
    // 30, so neither division can meet a zero.
    if (target <= 30 || measured <= 30) return 1.0f;
    const float r = static_cast<float>(target), m = static_cast<float>(measured);
    // A game near its target uses the target, which keeps the factor steady: target 60, measured
    // 55 gives 30 / 60 = 0.5. One well behind uses the measured rate: at 40 the ratio is 1.5 and
    // the factor 30 / 40 = 0.75.
    return r / m < 1.2f ? 30.0f / r : 30.0f / m;
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour) {
    EnsureSystems();
    // Checked after EnsureSystems, so even an unknown kind leaves the systems and types made.
    if (kind < 0 || kind >= kEffectKinds) return;
    // Sizes other than 0 and 2 become 1 (7 and -1 alike), which keeps the recipes' three-entry
    // tables in range.
    const Call c{below ? s_below : s_above, x, y, size == 0 ? 0 : size == 2 ? 2 : 1, colour, Effect_SpeedFactor()};
    switch (static_cast<EffectKind>(kind)) {
        case kExplosion: Explosion(c); break;
        case kRing: Ring(c, false); break;
        case kEllipse: Ring(c, true); break;
        case kFirework: Firework(c); break;
        case kSmoke: Smoke(c, false); break;
        case kSmokeUp: Smoke(c, true); break;
        case kStar: Star(c, s_types.star, 4); break;
        case kSpark: Star(c, s_types.spark, 9); break;
        case kFlare: Star(c, s_types.flare, 8); break;
        case kCloud: Cloud(c); break;
        case kRain: Weather(c, false); break;
        case kSnow: Weather(c, true); break;
        case kEffectKinds: break;
    }
}

// Empties both systems but keeps their handles and the types for the next effect.
void Effect_Clear() {
    ParticleSystem_ClearParticles(s_below);
    ParticleSystem_ClearParticles(s_above);
}

// Only drops the flag: the next Effect_Create makes 35 new types and overwrites the old handles,
// while the systems stay.
void Effect_ForgetTypes() { s_typesMade = false; }

// Forgets systems and types without destroying them; the next Effect_Create starts afresh.
void Effect_Reset() {
    s_below = s_above = -1;
    s_typesMade = false;
}

// Both handles are -1 before the first Effect_Create and after Effect_Reset.
int32_t Effect_BelowSystem() { return s_below; }
int32_t Effect_AboveSystem() { return s_above; }
