// Particle birth, emitter bursts and the per-step update. The number and order of the generator's
// draws is part of the behaviour: a seeded game sees the same particles every run.
#include <algorithm>
#include <cmath>

#include "Files/Services/Profiler.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Support/Colour.h"
#include "Files/Support/Common.h"
#include "Files/Support/ErrorReport.h"
#include "Files/Support/Random.h"

namespace {

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
constexpr char kSelfSpawn[] = "Error: a particle cannot spawn another of the same type";
constexpr char kLimitReached[] = "Error: a particle system cannot hold more than 1000000 particles";

// Set once the limit was reported in the operation under way (a script's call, one burst, one
// system's step), so that a runaway reports once, not once per particle.
bool s_limitReported = false;

// Scopes nest: a system's step opens one and each emitter burst inside it opens another. Only the
// outermost, which found s_entered false, clears s_limitReported on entry and s_entered on exit,
// so a step in which several streams meet a full system still reports once.
struct LimitScope {
    bool outer;
    LimitScope() : outer(!s_entered) { s_entered = true; if (outer) s_limitReported = false; }
    ~LimitScope() { if (outer) s_entered = false; }
    static inline bool s_entered = false;
};

// Random_Real's product is double and then narrowed; the rest is single precision.
float RandomFraction() { return static_cast<float>(Random_Real(1.0)); }
float RandomSpan(float span) { return static_cast<float>(Random_Real(1.0) * span); }

// min .. max by the plain rule: no draw when the range is empty.
float RandomRange(float min, float max) {
    const float span = max - min;
    return span > 0.0f ? min + RandomSpan(span) : min;
}

uint8_t ColourComponent(int32_t min, int32_t max) {
    return static_cast<uint8_t>(static_cast<int32_t>(RandomRange(static_cast<float>(min), static_cast<float>(max))));
}

int32_t InitialColour(const CParticleType& t) {
    switch (t.colourMode) {
        case kParticleColourRGB: {
            // Three statements rather than three arguments: C++ leaves the order in which
            // arguments are evaluated open, and the draws have to come in this order.
            const uint8_t r = ColourComponent(t.colour[0], t.colour[1]);
            const uint8_t g = ColourComponent(t.colour[2], t.colour[3]);
            const uint8_t b = ColourComponent(t.colour[4], t.colour[5]);
            return Colour_FromRGB(Colour_MakeRGB(r, g, b));
        }
        case kParticleColourHSV: {
            const uint8_t h = ColourComponent(t.colour[0], t.colour[1]);
            const uint8_t s = ColourComponent(t.colour[2], t.colour[3]);
            const uint8_t v = ColourComponent(t.colour[4], t.colour[5]);
            return Colour_FromHSV(Colour_MakeHSV(h, s, v));
        }
        case kParticleColourMix: return Colour_Merge(t.colour[0], t.colour[1], RandomFraction());
        default: return t.colour[0];
    }
}

// The order of these lines is the order of the draws: speed, direction, angle, life, colour, size,
// start frame, seed. Moving one, or widening a range that was empty, changes what the later draws
// return.
void Particle_Init(CParticle& p, float x, float y, int32_t typeIndex, const CParticleType& t) {
    p.alive = true;
    p.type = typeIndex;
    p.x = p.xprevious = x;
    p.y = p.yprevious = y;
    p.speed = RandomRange(t.speedMin, t.speedMax);
    p.direction = RandomRange(t.directionMin, t.directionMax);
    p.angle = RandomRange(t.angleMin, t.angleMax);
    // Whole steps, cut toward zero: 10 .. 20 with a draw of 0.55 gives 15. A life of 1 or less
    // ends at the first ageing, which raises age to 1.
    p.life = static_cast<int32_t>(RandomRange(static_cast<float>(t.lifeMin), static_cast<float>(t.lifeMax)));
    p.age = 0;
    p.colour = InitialColour(t);
    p.alpha = t.alpha1;
    p.size = RandomRange(t.sizeMin, t.sizeMax);
    p.startFrame = t.randomStart ? static_cast<int32_t>(Random_Int(10000)) : 0;
    p.seed = static_cast<int32_t>(Random_Int(100000));
}

// Appends number particles; false once the system is full (reported once per operation).
bool AppendParticles(CParticleSystem& s, float x, float y, int32_t typeIndex, const CParticleType& t, int32_t number,
                     const int32_t* colour) {
    std::vector<CParticle>& ps = s.particles;
    for (int32_t i = 0; i < number; ++i) {
        if (ps.size() >= static_cast<size_t>(kParticleSystemLimit)) {
            if (!s_limitReported) ErrorReport(kLimitReached, false);
            s_limitReported = true;
            return false;
        }
        CParticle& p = ps.emplace_back();
        Particle_Init(p, x, y, typeIndex, t);
        // Set after Particle_Init has made its own colour draws, so a given colour leaves the
        // random sequence as it would be without one.
        if (colour != nullptr) p.colour = *colour;
    }
    return true;
}

// False tells a burst to stop: the system is missing or full. A missing type or a number of 0 or
// less still returns true, so a burst goes on through its remaining position draws.
bool Create(int32_t system, float x, float y, int32_t type, int32_t number, const int32_t* colour) {
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) {
        RunnerConsole->Output("part_particles_create :: particle system does not exist!\n");
        return false;
    }
    const CParticleType* t = ParticleType_Get(type);
    if (t == nullptr) {
        RunnerConsole->Output("part_particles_create :: particle type does not exist!\n");
        return true;
    }
    return number <= 0 || AppendParticles(*s, x, y, type, *t, number, colour);
}

// One particle when the draw comes up 0 in |n|, by the integer part of a real draw.
int32_t ChanceByReal(int32_t n) {
    if (n > 0) return n;
    // For n = -4 a draw of 0.2 gives 0.8, cut to 0, and one particle; 0.3 gives 1.2 and none. Zero
    // would yield 1 each time, so the callers rule it out first.
    return static_cast<int32_t>(Random_Real(1.0) * -static_cast<double>(n)) == 0 ? 1 : 0;
}

// Triangle wave in -1 .. 1 from a phase in 0 .. 4.
float Triangle(float phase) {
    if (phase > 2.0f) phase = 4.0f - phase;
    return phase - 1.0f;
}

// Pass 1: ageing and the death and step spawns; particles made here are visited in the same pass.
void AgeAndSpawn(int32_t system, CParticleSystem& s) {
    // By index, with the size read anew each turn, because Create appends to this array and may
    // move it.
    for (size_t i = 0; i < s.particles.size(); ++i) {
        CParticle& p = s.particles[i];
        ++p.age;
        const CParticleType* t = ParticleType_Get(p.type);
        const float x = p.x, y = p.y;
        const int32_t type = p.type;
        bool alive = true;
        if (p.age >= p.life) {
            // Only marked here: the dead stay in the array until the end of the pass and still
            // count toward the limit when their successors are made.
            p.alive = alive = false;
            if (t != nullptr && t->deathNumber != 0) {
                const int32_t n = ChanceByReal(t->deathNumber);
                if (n > 0) Create(system, x, y, t->deathType, n, nullptr);
            }
        }
        // Creation may move the array: p is not used past here.
        if (!alive || t == nullptr || t->stepNumber == 0) continue;
        const int32_t n = ChanceByReal(t->stepNumber);
        if (n == 0) continue;
        // A particle spawned here is visited in this same pass, so a type stepping into itself
        // would keep extending the loop.
        if (t->stepType == type) {
            ErrorReport(kSelfSpawn, false);
            continue;
        }
        Create(system, x, y, t->stepType, n, nullptr);
    }
    // The dead go; the living keep their order.
    size_t kept = 0;
    // Compacts in place: kept never runs ahead of i, so a survivor is read before its place is
    // overwritten.
    for (size_t i = 0; i < s.particles.size(); ++i)
        if (s.particles[i].alive) s.particles[kept++] = s.particles[i];
    s.particles.resize(kept);
}

// Increments come first, then gravity, then the wiggle. Speed, direction and angle carry over to
// the next step; the wiggle shifts only this step's displacement and is not stored.
void Move(CParticle& p, const CParticleType& t) {
    p.xprevious = p.x;
    p.yprevious = p.y;
    p.speed += t.speedIncrement;
    if (p.speed < 0.0f) p.speed = 0.0f;
    p.direction += t.directionIncrement;
    p.angle += t.angleIncrement;
    if (t.gravity != 0.0f) {
        const float d = p.direction * kDegreesToRadians, g = t.gravityDirection * kDegreesToRadians;
        const float vx = std::cos(d) * p.speed + std::cos(g) * t.gravity;
        const float vy = -std::sin(d) * p.speed - std::sin(g) * t.gravity;
        Particle_VectorToMotion(vx, vy, p.direction, p.speed);
    }
    // The waves repeat every 24 steps for direction and every 20 for speed, shifted by the seed.
    // With seed 0, age 12 gives phase 2 and the full +1, age 18 gives phase 3 and 0.
    const float wd = Triangle(static_cast<float>((p.age + 3 * p.seed) % 24) / 6.0f);
    const float ws = Triangle(static_cast<float>((p.age + 4 * p.seed) % 20) / 5.0f);
    const float d = (p.direction + t.directionWiggle * wd) * kDegreesToRadians;
    const float speed = p.speed + t.speedWiggle * ws;
    p.x += std::cos(d) * speed;
    p.y -= std::sin(d) * speed;
}

// Within a step this sees the survivors of AgeAndSpawn, whose age is at least 1 and below life;
// the colour divisions rely on that.
void UpdateLook(CParticle& p, const CParticleType& t) {
    p.size += t.sizeIncrement;
    if (p.size < 0.0f) p.size = 0.0f;
    const float age = static_cast<float>(p.age), life = static_cast<float>(p.life);
    if (t.colourMode == kParticleColourTwo) {
        p.colour = Colour_Merge(t.colour[0], t.colour[1], std::fmin(1.0f, age / life));
    } else if (t.colourMode == kParticleColourThree) {
        // Age 15 of 20 gives f = 1.5: past the middle colour and half way to the third.
        const float f = std::fmin(2.0f, 2.0f * age / life);
        p.colour = f < 1.0f ? Colour_Merge(t.colour[0], t.colour[1], f) : Colour_Merge(t.colour[1], t.colour[2], f - 1.0f);
    }
    const float f = p.life < 1 ? 1.0f : 2.0f * age / life;
    p.alpha = f < 1.0f ? (1.0f - f) * t.alpha1 + f * t.alpha2 : (2.0f - f) * t.alpha2 + (f - 1.0f) * t.alpha3;
}

}  // namespace

void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number) {
    LimitScope scope;
    Create(system, x, y, type, number, nullptr);
}

void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, int32_t colour,
                                          int32_t number) {
    LimitScope scope;
    Create(system, x, y, type, number, &colour);
}

float Particle_RandomInRange(float min, float max, int32_t distribution) {
    const float span = max - min;
    if (span <= 0.0f) return min;
    if (distribution != kDistributionGaussian && distribution != kDistributionInvGaussian)
        return min + RandomSpan(span);
    float a = 0.0f;
    // Rejection sampling: a falls in -3 .. 3 and is kept with the chance exp(-a*a/2), which is 1
    // at the centre and about 0.011 at the ends. Each try takes two draws, so the number of draws
    // per value varies.
    for (;;) {
        a = static_cast<float>((Random_Real(1.0) - 0.5) * 6.0);
        const float e = std::exp(-a * a / 2.0f);
        if (e > Random_Real(1.0)) break;
    }
    float t = a + 3.0f;
    // Swaps the halves so that values crowd at both ends: a = -1 lands at 2/6 of the range for the
    // Gaussian and at 5/6 for the inverse.
    if (distribution == kDistributionInvGaussian) t = a < 0.0f ? a + 6.0f : a;
    return min + t / 6.0f * span;
}

void Particle_LengthDir(float length, float direction, float& x, float& y) {
    x = length * std::cos(direction * kDegreesToRadians);
    y = -length * std::sin(direction * kDegreesToRadians);
}

// Reverses Particle_LengthDir, with y growing downwards: (1, -1) gives 45 degrees and (1, 1) gives
// 315. A zero vector keeps the direction passed in, wrapped into one turn, with speed 0.
void Particle_VectorToMotion(float vx, float vy, float& direction, float& speed) {
    if (vx != 0.0f) {
        const float angle = std::atan2(vy, vx) / kDegreesToRadians;
        direction = angle <= 0.0f ? -angle : 360.0f - angle;
    } else if (vy > 0.0f) {
        direction = 270.0f;
    } else if (vy < 0.0f) {
        direction = 90.0f;
    }
    direction -= std::floor(direction / 360.0f) * 360.0f;
    speed = std::sqrt(vx * vx + vy * vy);
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || emitter < 0 || static_cast<size_t>(emitter) >= s->emitters.size()) return;
    const CParticleEmitter e = s->emitters[static_cast<size_t>(emitter)];
    if (!e.inUse) return;
    // A negative number asks for one particle by chance, from an integer draw; ChanceByReal uses a
    // real draw, so swapping them would change the sequence.
    if (number < 0) number = Random_Int(number) == 0 ? 1 : 0;
    LimitScope scope;
    // One growth before the burst (at least doubling, so that a stream does not copy every step).
    const size_t wanted = std::min(s->particles.size() + static_cast<size_t>(number),
                                   static_cast<size_t>(kParticleSystemLimit));
    if (wanted > s->particles.capacity()) s->particles.reserve(std::max(wanted, 2 * s->particles.capacity()));
    for (int32_t i = 0; i < number; ++i) {
        float u = 0.0f, v = 0.0f;
        for (;;) {
            u = Particle_RandomInRange(0.0f, 1.0f, e.distribution);
            v = Particle_RandomInRange(0.0f, 1.0f, e.distribution);
            // With both coordinates pushed to the ends, points would gather in the corners; making
            // one of them uniform, picked by a coin toss, spreads them along the edges.
            if (e.distribution == kDistributionInvGaussian && e.shape != kEmitterLine) {
                if (Random_Real(1.0) < 0.5) u = RandomFraction();
                else v = RandomFraction();
            }
            // Shapes are tested in the unit square and scaled to the emitter's box afterwards.
            // (0.9, 0.9) has offsets of 0.4: 0.32 exceeds 0.25 for the ellipse and 0.8 exceeds 0.5
            // for the diamond, so both draw again.
            const float du = u - 0.5f, dv = v - 0.5f;
            if (e.shape == kEmitterEllipse && du * du + dv * dv > 0.25f) continue;
            if (e.shape == kEmitterDiamond && std::fabs(du) + std::fabs(dv) > 0.5f) continue;
            if (e.shape == kEmitterLine) v = u;
            break;
        }
        if (!Create(system, e.xmin + (e.xmax - e.xmin) * u, e.ymin + (e.ymax - e.ymin) * v, type, 1, nullptr)) return;
    }
}

// Death and step spawns age, move and change look in the step that makes them. Streams run last,
// so their particles stay at age 0 where they were born until the next step. Particles whose type
// is gone still age and die, but neither move nor change.
void ParticleSystem_Update(int32_t system) {
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return;
    LimitScope scope;
    AgeAndSpawn(system, *s);
    for (CParticle& p : s->particles)
        if (const CParticleType* t = ParticleType_Get(p.type)) Move(p, *t);
    for (CParticle& p : s->particles)
        if (const CParticleType* t = ParticleType_Get(p.type)) UpdateLook(p, *t);
    for (size_t i = 0; i < s->emitters.size(); ++i) {
        // The reference holds through the burst, which adds particles but no emitters. A negative
        // streamNumber passes through as a chance.
        const CParticleEmitter& e = s->emitters[i];
        if (e.inUse && e.streamNumber != 0)
            ParticleEmitter_Burst(system, static_cast<int32_t>(i), e.streamType, e.streamNumber);
    }
}

void ParticleSystem_UpdateAll() {
    CProfiler_BeginZone(kZoneInternal, kZoneParticleUpdate);
    for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
        const CParticleSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->automaticUpdate) ParticleSystem_Update(i);
    }
    CProfiler_EndZone();
}
