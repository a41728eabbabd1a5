// The particle and effect built-ins: thin readers of script arguments over the particle tables
// (Particle/ParticleSystem.h) and the built-in effects (Particle/Effect.h). Only creators, queries
// and part_system_layer set a result.
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_LayerShared.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Particle/Effect.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// The index counts from zero and is not compared with the call's argument count here, so a handler
// may read index n only if its row in kParticleRows asks for at least n + 1 arguments.
int32_t I(const RValue* args, int32_t i) { return ZVGetInt32(args, i); }
float F(const RValue* args, int32_t i) { return ZVGetFloat(args, i); }
bool B(const RValue* args, int32_t i) { return ZVGetBool(args, i); }
// Ids, counts and yes-or-no answers all leave through here as reals; the exists queries turn their
// bool into 1 or 0 first.
void SetReal(RValue* result, double value) { RValue_SetReal(result, value); }

// --- Types --------------------------------------------------------------------------------------

BUILTIN(F_PartTypeCreate) { SetReal(result, ParticleType_Create()); }
// The type is cleared while its id still exists and only then destroyed. The reverse order would
// hand ParticleType_Clear an id that is already gone.
BUILTIN(F_PartTypeDestroy) {
    ParticleType_Clear(I(args, 0));
    ParticleType_Destroy(I(args, 0));
}
BUILTIN(F_PartTypeExists) { SetReal(result, ParticleType_Exists(I(args, 0)) ? 1 : 0); }
BUILTIN(F_PartTypeClear) { ParticleType_Clear(I(args, 0)); }
BUILTIN(F_PartTypeShape) {
    // C++ does not fix the order in which the arguments of one call are evaluated. Reading every
    // argument but the last into a local first makes the reads run left to right, so the first bad
    // argument is the first one met. The other handlers with several arguments keep the same
    // pattern.
    const int32_t type = I(args, 0);
    ParticleType_SetShape(type, I(args, 1));
}
BUILTIN(F_PartTypeSprite) {
    const int32_t type = I(args, 0), sprite = I(args, 1);
    // Three booleans follow the sprite index in the order animate, stretch, random. They have the
    // same type, so swapping two of them would still compile and quietly change what the script
    // asked for.
    const bool animate = B(args, 2), stretch = B(args, 3);
    ParticleType_SetSprite(type, sprite, animate, stretch, B(args, 4));
}
BUILTIN(F_PartTypeSize) {
    const int32_t type = I(args, 0);
    // The order is min, max, increment, wiggle, and the speed and direction setters share it. Only
    // the last value may be read inside the call, since by then nothing is left to be ordered
    // against it.
    const float min = F(args, 1), max = F(args, 2), increment = F(args, 3);
    ParticleType_SetSize(type, min, max, increment, F(args, 4));
}
BUILTIN(F_PartTypeScale) {
    const int32_t type = I(args, 0);
    const float xscale = F(args, 1);
    ParticleType_SetScale(type, xscale, F(args, 2));
}
BUILTIN(F_PartTypeLife) {
    // Both life bounds are read as integers, unlike the bounds of size, speed, direction and
    // orientation, which are floats.
    const int32_t type = I(args, 0), min = I(args, 1);
    ParticleType_SetLife(type, min, I(args, 2));
}
BUILTIN(F_PartTypeStep) {
    // Here the number comes before the second type. The creation calls further down (particles,
    // burst and stream) take the type first and the number after it, so the argument lines cannot
    // be copied between the two groups.
    const int32_t type = I(args, 0), number = I(args, 1);
    ParticleType_SetStep(type, number, I(args, 2));
}
BUILTIN(F_PartTypeDeath) {
    // The layout matches F_PartTypeStep: argument 1 is the number and argument 2 the type made on
    // death.
    const int32_t type = I(args, 0), number = I(args, 1);
    ParticleType_SetDeath(type, number, I(args, 2));
}
BUILTIN(F_PartTypeSpeed) {
    const int32_t type = I(args, 0);
    const float min = F(args, 1), max = F(args, 2), increment = F(args, 3);
    ParticleType_SetSpeed(type, min, max, increment, F(args, 4));
}
BUILTIN(F_PartTypeDirection) {
    const int32_t type = I(args, 0);
    // The angles go on exactly as the script gave them; no conversion of units takes place in this
    // handler.
    const float min = F(args, 1), max = F(args, 2), increment = F(args, 3);
    ParticleType_SetDirection(type, min, max, increment, F(args, 4));
}
BUILTIN(F_PartTypeOrientation) {
    const int32_t type = I(args, 0);
    // Orientation has the same four floats as size, speed and direction, plus a boolean at index
    // 5, which is why its row asks for six arguments instead of five.
    const float min = F(args, 1), max = F(args, 2), increment = F(args, 3), wiggle = F(args, 4);
    ParticleType_SetOrientation(type, min, max, increment, wiggle, B(args, 5));
}
BUILTIN(F_PartTypeGravity) {
    const int32_t type = I(args, 0);
    const float amount = F(args, 1);
    ParticleType_SetGravity(type, amount, F(args, 2));
}
// Two rows, one for each spelling of colour, lead to this handler, so a change here reaches both
// script names. The RGB, HSV and numbered colour setters below are shared between spellings in the
// same way.
BUILTIN(F_PartTypeColourMix) {
    const int32_t type = I(args, 0), colour1 = I(args, 1);
    ParticleType_SetColourMix(type, colour1, I(args, 2));
}
BUILTIN(F_PartTypeColourRGB) {
    // The bounds come as a min and max pair per channel, not as three minimums followed by three
    // maximums: indexes 1 and 2 are red, 3 and 4 green, 5 and 6 blue. With the type at index 0
    // that makes the seven arguments the row asks for.
    const int32_t type = I(args, 0), rmin = I(args, 1), rmax = I(args, 2), gmin = I(args, 3), gmax = I(args, 4),
                  bmin = I(args, 5);
    ParticleType_SetColourRGB(type, rmin, rmax, gmin, gmax, bmin, I(args, 6));
}
BUILTIN(F_PartTypeColourHSV) {
    // The pairs are laid out as in the RGB handler, with hue at 1 and 2, saturation at 3 and 4,
    // and value at 5 and 6.
    const int32_t type = I(args, 0), hmin = I(args, 1), hmax = I(args, 2), smin = I(args, 3), smax = I(args, 4),
                  vmin = I(args, 5);
    ParticleType_SetColourHSV(type, hmin, hmax, smin, smax, vmin, I(args, 6));
}
BUILTIN(F_PartTypeColour1) {
    const int32_t type = I(args, 0);
    ParticleType_SetColour1(type, I(args, 1));
}
BUILTIN(F_PartTypeColour2) {
    const int32_t type = I(args, 0), colour1 = I(args, 1);
    ParticleType_SetColour2(type, colour1, I(args, 2));
}
// Four script names share this handler: the two spellings ending in 3 and the two without a digit.
// The names without a digit therefore need all three colours as well.
BUILTIN(F_PartTypeColour3) {
    const int32_t type = I(args, 0), colour1 = I(args, 1), colour2 = I(args, 2);
    ParticleType_SetColour3(type, colour1, colour2, I(args, 3));
}
BUILTIN(F_PartTypeAlpha1) {
    const int32_t type = I(args, 0);
    ParticleType_SetAlpha1(type, F(args, 1));
}
BUILTIN(F_PartTypeAlpha2) {
    const int32_t type = I(args, 0);
    const float alpha1 = F(args, 1);
    ParticleType_SetAlpha2(type, alpha1, F(args, 2));
}
// This answers both part_type_alpha3 and part_type_alpha, so the name without a digit also takes
// start, middle and end values.
BUILTIN(F_PartTypeAlpha3) {
    const int32_t type = I(args, 0);
    const float alpha1 = F(args, 1), alpha2 = F(args, 2);
    ParticleType_SetAlpha3(type, alpha1, alpha2, F(args, 3));
}
BUILTIN(F_PartTypeBlend) {
    const int32_t type = I(args, 0);
    ParticleType_SetBlend(type, B(args, 1));
}

// --- Systems ------------------------------------------------------------------------------------

// The layer a layer argument names (a name or an id) in the room the layer built-ins act on.
CLayer* LayerArgument(const RValue* args, int32_t index) {
    // With no target room the lookup is skipped and the caller gets null, the same answer it has
    // to handle for a layer that was not found.
    CRoom* room = Layer_GetTargetRoom();
    return room != nullptr ? LayerFn_LayerArg(room, args, index) : nullptr;
}

// A system made without a layer passes -1 in the place of the layer id, and it is always created
// persistent. The layer variant below lets the script choose and starts from false.
BUILTIN(F_PartSystemCreate) { SetReal(result, ParticleSystem_Create(-1, true)); }
BUILTIN(F_PartSystemCreateLayer) {
    const CLayer* layer = LayerArgument(args, 0);
    // The count is tested before the read, because this row accepts one or two arguments and index
    // 1 does not exist in the shorter call. A call with only a layer gives a system that is not
    // persistent.
    const bool persistent = argc >= 2 && B(args, 1);
    // A layer that cannot be found gives the script -1, and no system is created.
    SetReal(result, layer != nullptr ? ParticleSystem_Create(layer->id, persistent) : -1);
}
BUILTIN(F_PartSystemDestroy) { ParticleSystem_Destroy(I(args, 0)); }
BUILTIN(F_PartSystemExists) { SetReal(result, ParticleSystem_Exists(I(args, 0)) ? 1 : 0); }
BUILTIN(F_PartSystemClear) { ParticleSystem_Clear(I(args, 0)); }
BUILTIN(F_PartSystemDrawOrder) {
    const int32_t system = I(args, 0);
    ParticleSystem_SetDrawOrder(system, B(args, 1));
}
BUILTIN(F_PartSystemDepth) {
    const int32_t system = I(args, 0);
    // Depth is read as a float, so a fractional depth reaches the particle table unrounded by this
    // handler.
    ParticleSystem_SetDepth(system, F(args, 1));
}
BUILTIN(F_PartSystemPosition) {
    const int32_t system = I(args, 0);
    const float x = F(args, 1);
    ParticleSystem_SetPosition(system, x, F(args, 2));
}
BUILTIN(F_PartSystemAutomaticUpdate) {
    const int32_t system = I(args, 0);
    ParticleSystem_SetAutomaticUpdate(system, B(args, 1));
}
BUILTIN(F_PartSystemAutomaticDraw) {
    const int32_t system = I(args, 0);
    ParticleSystem_SetAutomaticDraw(system, B(args, 1));
}
BUILTIN(F_PartSystemUpdate) { ParticleSystem_Update(I(args, 0)); }
BUILTIN(F_PartSystemDrawit) { ParticleSystem_Draw(I(args, 0)); }
BUILTIN(F_PartSystemGetLayer) { SetReal(result, ParticleSystem_GetLayer(I(args, 0))); }
// -1 whether or not the system moved.
BUILTIN(F_PartSystemLayer) {
    // The system id is read before the layer is looked up, which keeps the argument order even
    // though the id is unused when no layer is found.
    const int32_t system = I(args, 0);
    // The system is given the layer's id, not the pointer, so nothing here keeps hold of the
    // CLayer after the call.
    if (const CLayer* layer = LayerArgument(args, 1)) ParticleSystem_SetLayer(system, layer->id);
    SetReal(result, -1);
}

// --- Particles and emitters -----------------------------------------------------------------------

BUILTIN(F_PartParticlesCreate) {
    // The position sits between the system and the type, so integers and floats alternate and the
    // reads need three declarations. Their order still runs from index 0 to index 4.
    const int32_t system = I(args, 0);
    const float x = F(args, 1), y = F(args, 2);
    const int32_t type = I(args, 3);
    ParticleSystem_CreateParticles(system, x, y, type, I(args, 4));
}
BUILTIN(F_PartParticlesCreateColour) {
    const int32_t system = I(args, 0);
    const float x = F(args, 1), y = F(args, 2);
    // The colour is placed before the number, which moves the number from index 4 in the plain
    // call to index 5 here.
    const int32_t type = I(args, 3), colour = I(args, 4);
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, I(args, 5));
}
BUILTIN(F_PartParticlesClear) { ParticleSystem_ClearParticles(I(args, 0)); }
BUILTIN(F_PartParticlesCount) { SetReal(result, ParticleSystem_GetParticleCount(I(args, 0))); }
BUILTIN(F_PartEmitterCreate) { SetReal(result, ParticleEmitter_Create(I(args, 0))); }
BUILTIN(F_PartEmitterDestroy) {
    // An emitter is named by its system and its own id together. Every emitter call on a single
    // emitter passes both, with the system first.
    const int32_t system = I(args, 0);
    ParticleEmitter_Destroy(system, I(args, 1));
}
BUILTIN(F_PartEmitterDestroyAll) { ParticleEmitter_DestroyAll(I(args, 0)); }
BUILTIN(F_PartEmitterExists) {
    const int32_t system = I(args, 0);
    SetReal(result, ParticleEmitter_Exists(system, I(args, 1)) ? 1 : 0);
}
BUILTIN(F_PartEmitterClear) {
    const int32_t system = I(args, 0);
    ParticleEmitter_Clear(system, I(args, 1));
}
BUILTIN(F_PartEmitterRegion) {
    const int32_t system = I(args, 0), emitter = I(args, 1);
    // The region arrives as x min, x max, y min, y max, not as two corner points. An area from
    // (10, 20) to (50, 80) is therefore given as 10, 50, 20, 80.
    const float xmin = F(args, 2), xmax = F(args, 3), ymin = F(args, 4), ymax = F(args, 5);
    const int32_t shape = I(args, 6);
    ParticleEmitter_SetRegion(system, emitter, xmin, xmax, ymin, ymax, shape, I(args, 7));
}
BUILTIN(F_PartEmitterBurst) {
    // Burst and stream read the same four arguments and differ only in the table call they make,
    // so their argument lines should stay alike.
    const int32_t system = I(args, 0), emitter = I(args, 1), type = I(args, 2);
    ParticleEmitter_Burst(system, emitter, type, I(args, 3));
}
BUILTIN(F_PartEmitterStream) {
    const int32_t system = I(args, 0), emitter = I(args, 1), type = I(args, 2);
    ParticleEmitter_Stream(system, emitter, type, I(args, 3));
}

// --- Effects ------------------------------------------------------------------------------------

// The kind, place, size and colour of an effect, read in that order, then the effect made.
void EffectFromArgs(bool below, const RValue* args) {
    const int32_t kind = I(args, 0);
    const float x = F(args, 1), y = F(args, 2);
    const int32_t size = I(args, 3);
    Effect_Create(below, kind, x, y, size, I(args, 4));
}
// The flag passed first means "below", so this handler sends false and F_EffectCreateBelow sends
// true. Both rows ask for five arguments because EffectFromArgs reads indexes 0 to 4.
BUILTIN(F_EffectCreateAbove) { EffectFromArgs(false, args); }
BUILTIN(F_EffectCreateBelow) { EffectFromArgs(true, args); }
BUILTIN(F_EffectClear) { Effect_Clear(); }

// This marks the three rows that deal with layers: creating a system on one, asking for it and
// changing it. The remaining rows carry no such mark.
constexpr RowFormat kLayers = RowFormat::kNewerOnly;

// In registration order. A call with fewer arguments than a row reads does nothing;
// part_system_create_layer reads its second argument only when given.
constexpr ResourceRow kParticleRows[] = {
    Resource_Row<F_PartTypeCreate, 0>("part_type_create", "-> id"),
    Resource_Row<F_PartTypeDestroy, 1>("part_type_destroy", "type I"),
    Resource_Row<F_PartTypeExists, 1>("part_type_exists", "type I -> bool"),
    Resource_Row<F_PartTypeClear, 1>("part_type_clear", "type I"),
    Resource_Row<F_PartTypeShape, 2>("part_type_shape", "type I, shape I"),
    Resource_Row<F_PartTypeSprite, 5>("part_type_sprite", "type I, sprite I, animate B, stretch B, random B"),
    Resource_Row<F_PartTypeSize, 5>("part_type_size", "type I, min F, max F, increase F, wiggle F"),
    Resource_Row<F_PartTypeScale, 3>("part_type_scale", "type I, xscale F, yscale F"),
    Resource_Row<F_PartTypeLife, 3>("part_type_life", "type I, min I, max I"),
    Resource_Row<F_PartTypeStep, 3>("part_type_step", "type I, number I, step type I"),
    Resource_Row<F_PartTypeDeath, 3>("part_type_death", "type I, number I, death type I"),
    Resource_Row<F_PartTypeSpeed, 5>("part_type_speed", "type I, min F, max F, increase F, wiggle F"),
    Resource_Row<F_PartTypeDirection, 5>("part_type_direction", "type I, min F, max F, increase F, wiggle F"),
    Resource_Row<F_PartTypeOrientation, 6>("part_type_orientation", "type I, min F, max F, increase F, wiggle F, relative B"),
    Resource_Row<F_PartTypeGravity, 3>("part_type_gravity", "type I, amount F, direction F"),
    Resource_Row<F_PartTypeColourMix, 3>("part_type_colour_mix", "type I, colour 1 I, colour 2 I"),
    Resource_Row<F_PartTypeColourMix, 3>("part_type_color_mix", "type I, colour 1 I, colour 2 I"),
    Resource_Row<F_PartTypeColourRGB, 7>("part_type_colour_rgb", "type I, red min I, red max I, green min I, green max I, blue min I, blue max I"),
    Resource_Row<F_PartTypeColourRGB, 7>("part_type_color_rgb", "type I, red min I, red max I, green min I, green max I, blue min I, blue max I"),
    Resource_Row<F_PartTypeColourHSV, 7>("part_type_colour_hsv", "type I, hue min I, hue max I, saturation min I, saturation max I, value min I, value max I"),
    Resource_Row<F_PartTypeColourHSV, 7>("part_type_color_hsv", "type I, hue min I, hue max I, saturation min I, saturation max I, value min I, value max I"),
    Resource_Row<F_PartTypeColour1, 2>("part_type_colour1", "type I, colour I"),
    Resource_Row<F_PartTypeColour1, 2>("part_type_color1", "type I, colour I"),
    Resource_Row<F_PartTypeColour2, 3>("part_type_colour2", "type I, start colour I, end colour I"),
    Resource_Row<F_PartTypeColour2, 3>("part_type_color2", "type I, start colour I, end colour I"),
    Resource_Row<F_PartTypeColour3, 4>("part_type_colour3", "type I, start colour I, middle colour I, end colour I"),
    Resource_Row<F_PartTypeColour3, 4>("part_type_color3", "type I, start colour I, middle colour I, end colour I"),
    Resource_Row<F_PartTypeColour3, 4>("part_type_colour", "type I, start colour I, middle colour I, end colour I"),
    Resource_Row<F_PartTypeColour3, 4>("part_type_color", "type I, start colour I, middle colour I, end colour I"),
    Resource_Row<F_PartTypeAlpha1, 2>("part_type_alpha1", "type I, alpha F"),
    Resource_Row<F_PartTypeAlpha2, 3>("part_type_alpha2", "type I, start F, end F"),
    Resource_Row<F_PartTypeAlpha3, 4>("part_type_alpha3", "type I, start F, middle F, end F"),
    Resource_Row<F_PartTypeAlpha3, 4>("part_type_alpha", "type I, start F, middle F, end F"),
    Resource_Row<F_PartTypeBlend, 2>("part_type_blend", "type I, additive B"),

    Resource_Row<F_PartSystemCreate, 0>("part_system_create", "-> id"),
    {{"part_system_create_layer", "layer V, [persistent B] -> id", WithArgumentCount<F_PartSystemCreateLayer, 1>, 2, ArgCounts({1, 2})}, kLayers},
    Resource_Row<F_PartSystemDestroy, 1>("part_system_destroy", "system I"),
    Resource_Row<F_PartSystemExists, 1>("part_system_exists", "system I -> bool"),
    Resource_Row<F_PartSystemClear, 1>("part_system_clear", "system I"),
    Resource_Row<F_PartSystemDrawOrder, 2>("part_system_draw_order", "system I, old to new B"),
    Resource_Row<F_PartSystemDepth, 2>("part_system_depth", "system I, depth F"),
    Resource_Row<F_PartSystemPosition, 3>("part_system_position", "system I, x F, y F"),
    Resource_Row<F_PartSystemAutomaticUpdate, 2>("part_system_automatic_update", "system I, on B"),
    Resource_Row<F_PartSystemAutomaticDraw, 2>("part_system_automatic_draw", "system I, on B"),
    Resource_Row<F_PartSystemUpdate, 1>("part_system_update", "system I"),
    Resource_Row<F_PartSystemDrawit, 1>("part_system_drawit", "system I"),
    Resource_Row<F_PartSystemGetLayer, 1>("part_system_get_layer", "system I -> id", kLayers),
    Resource_Row<F_PartSystemLayer, 2>("part_system_layer", "system I, layer V", kLayers),

    Resource_Row<F_PartParticlesCreate, 5>("part_particles_create", "system I, x F, y F, type I, number I"),
    Resource_Row<F_PartParticlesCreateColour, 6>("part_particles_create_colour", "system I, x F, y F, type I, colour I, number I"),
    Resource_Row<F_PartParticlesCreateColour, 6>("part_particles_create_color", "system I, x F, y F, type I, colour I, number I"),
    Resource_Row<F_PartParticlesClear, 1>("part_particles_clear", "system I"),
    Resource_Row<F_PartParticlesCount, 1>("part_particles_count", "system I -> real"),
    Resource_Row<F_PartEmitterCreate, 1>("part_emitter_create", "system I -> id"),
    Resource_Row<F_PartEmitterDestroy, 2>("part_emitter_destroy", "system I, emitter I"),
    Resource_Row<F_PartEmitterDestroyAll, 1>("part_emitter_destroy_all", "system I"),
    Resource_Row<F_PartEmitterExists, 2>("part_emitter_exists", "system I, emitter I -> bool"),
    Resource_Row<F_PartEmitterClear, 2>("part_emitter_clear", "system I, emitter I"),
    Resource_Row<F_PartEmitterRegion, 8>("part_emitter_region", "system I, emitter I, x min F, x max F, y min F, y max F, shape I, distribution I"),
    Resource_Row<F_PartEmitterBurst, 4>("part_emitter_burst", "system I, emitter I, type I, number I"),
    Resource_Row<F_PartEmitterStream, 4>("part_emitter_stream", "system I, emitter I, type I, number I"),

    Resource_Row<F_EffectCreateAbove, 5>("effect_create_above", "kind I, x F, y F, size I, colour I"),
    Resource_Row<F_EffectCreateBelow, 5>("effect_create_below", "kind I, x F, y F, size I, colour I"),
    Resource_Row<F_EffectClear, 0>("effect_clear", ""),
};

}  // namespace

// The version flag is passed on with the rows, so the game header has to be loaded before this
// runs; otherwise the rows marked kLayers would be judged by a flag that is not yet set.
void InitParticleFunctions() { Resource_AddRows(kParticleRows, g_GameHeader.isVersion2); }
