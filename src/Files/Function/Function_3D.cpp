// The 3D family's registration and the legacy d3d_ built-ins: 3D mode, the render-state switches,
// primitives and shapes, projections, world transforms and their stack, the eight lights and the
// two flushes.
#include "Files/Function/Function_3D.h"

#include <cmath>

#include "Files/Context/Options.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Device.h"
#include "Files/Graphics/Graphics3D.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Primitives3D.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/ErrorReport.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// The lights as scripts read them back and game shaders receive them (the graphics core keeps them).
ScriptLights& Lights() { return GR_3D_ScriptLights(); }

// Shared by the two light definers and the enable switch; F_LightGet passes Light its own text, so
// a reported error names that built-in.
constexpr char kLightIndexRange[] = "Light index out of range - must be between 0 and 7 (inclusive)";
// The float nearest to 1/255, a hair above it. Because it errs upward, F_LightGet can multiply by
// 255 and truncate and still get the same byte back, where a value slightly below could come out
// one lower.
constexpr float kByteToUnit = 0.003921569f;

// Taking the array by reference ties the helper to arrays of exactly four floats, so a shorter one
// does not compile. The values land in the order given, and the returned pointer is for
// convenience; the light definers ignore it.
float* Floats(float (&out)[4], float a, float b, float c, float d) {
    out[0] = a, out[1] = b, out[2] = c, out[3] = d;
    return out;
}

// The light's colour word: opaque, split into channel floats.
uint32_t LightColour(ScriptLight& light, int32_t colour) {
    // The top byte is forced to 255 whatever the script put there, so a light colour with other
    // bits in that byte is still stored and sent as opaque.
    const uint32_t word = static_cast<uint32_t>(colour) | 0xFF000000u;
    // Channel 0 comes from the lowest byte. For colour 0x00FF80 the word is 0xFF00FF80, and the
    // channels become 128/255 (about 0.502), 1.0, 0.0 and 1.0.
    for (int i = 0; i < 4; ++i) light.colour[i] = float((word >> (8 * i)) & 0xFFu) * kByteToUnit;
    // The floats stay in the script's record while the packed word goes to the graphics call, so
    // both are made from the same value.
    return word;
}

// The slot of a light index, or null (reported) outside 0..7.
ScriptLight* Light(int32_t index, const char* error) {
    // The cast folds both bounds into one comparison: -1 turns into 4294967295 and fails just as 8
    // does.
    if (static_cast<uint32_t>(index) < uint32_t(kScriptLightCount)) return &Lights().lights[index];
    ErrorReport(error, false);
    // Callers must test for null and return before they touch the slot or the graphics core, since
    // the index is used again for the device light.
    return nullptr;
}

// The fog colour as given: rounded to the nearest integer, halves to even; 0 outside 32 bits.
uint32_t FogColour(double value) {
    // nearbyint follows the current rounding mode, which by default sends ties to the even
    // neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // The test is written as a negation so that NaN, which fails both comparisons, also ends up as
    // 0. It must come before the cast, because converting a double outside the target range is
    // undefined. A colour given as 4278190080 (0xFF000000) is above the signed limit and so gives
    // 0, not an opaque black.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return 0;
    // Going through the signed type keeps negative input defined: -1 becomes 0xFFFFFFFF, while a
    // direct conversion of a negative double to unsigned would not be.
    return static_cast<uint32_t>(static_cast<int32_t>(rounded));
}

// Reads one script argument as a float. C++ does not fix the order in which the arguments of a
// call are evaluated, so the built-ins below read everything but the last argument into locals
// first and leave at most one conversion inside the call. Keep that pattern when adding
// parameters, or a script with several bad arguments may get an error about a later one first.
float F(RValue* args, int i) { return ZVGetFloat(args, i); }

// What every shape takes first: two corners, the texture and its repeats.
struct ShapeArgs {
    // ReadShape fills this struct by position, so the member order has to stay the script's
    // argument order; swapping two floats here would compile and silently exchange coordinates.
    float x1, y1, z1, x2, y2, z2;
    // Holds what Graphics_TextureArg made of the script's value, not the raw argument.
    int32_t texture;
    float hrepeat, vrepeat;
};

// A braced list is read left to right, so a wrong kind is reported for the first bad argument.
ShapeArgs ReadShape(RValue* args) {
    // Uses arguments 0 to 8, so whatever a particular shape adds starts at index 9.
    return {F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Graphics_TextureArg(args, 6),
            F(args, 7), F(args, 8)};
}

}  // namespace

// Start and end both return 1 to the script, whatever the mode was before the call.
BUILTIN(F_D3DStart) {
    GR_3D_SetEnabled(true);
    RValue_SetReal(result, 1.0);
}
BUILTIN(F_D3DEnd) {
    GR_3D_SetEnabled(false);
    RValue_SetReal(result, 1.0);
}
// Unlike start and end, the switches from here on leave result untouched.
BUILTIN(F_D3DSetPerspective) { GR_D3D_SetPerspective(ZVGetBool(args, 0)); }
BUILTIN(F_D3DSetHidden) { GR_D3D_SetHidden(ZVGetBool(args, 0)); }
BUILTIN(F_D3DSetDepth) { GR_3D_SetDepth(F(args, 0)); }
BUILTIN(F_D3DSetShading) { GR_D3D_SetShading(ZVGetBool(args, 0)); }
// The colour is read as a real and rounded by FogColour, where the other colours in these
// built-ins are read directly as 32-bit integers. The start and end distances are integers too, so
// a fraction in them does not reach the fog.
BUILTIN(F_D3DSetFog) {
    const bool on = ZVGetBool(args, 0);
    const uint32_t colour = FogColour(ZVGetReal(args, 1));
    const int32_t start = ZVGetInt32(args, 2);
    GR_D3D_SetFog(on, colour, start, ZVGetInt32(args, 3));
}
BUILTIN(F_D3DSetCulling) { GR_D3D_SetCulling(ZVGetBool(args, 0)); }
BUILTIN(F_D3DSetZWriteEnable) { GR_D3D_SetZWriteEnable(ZVGetBool(args, 0)); }

// Passes -1 in the place where the textured form passes its texture.
BUILTIN(F_D3DPrimitiveBegin) { GR_3D_PrimitiveBegin(ZVGetInt32(args, 0), -1); }
BUILTIN(F_D3DPrimitiveBeginTexture) {
    const int32_t kind = ZVGetInt32(args, 0);
    GR_3D_PrimitiveBegin(kind, Graphics_TextureArg(args, 1));
}
BUILTIN(F_D3DPrimitiveEnd) { GR_3D_PrimitiveEnd(); }
// The vertex built-ins share one layout: position, then normal, then texture coordinates, then
// colour and alpha, with the absent groups left out. The indices therefore shift from one to the
// next: the colour is argument 3 here with colour alone, 5 after texture coordinates, 6 after a
// normal and 8 after both.
BUILTIN(F_D3DVertex) {
    const float x = F(args, 0), y = F(args, 1);
    GR_3D_Vertex(x, y, F(args, 2));
}
BUILTIN(F_D3DVertexColour) {
    const float x = F(args, 0), y = F(args, 1), z = F(args, 2);
    // The colour is an integer word and alpha a separate float, so the two are handed on unmerged.
    const int32_t colour = ZVGetInt32(args, 3);
    GR_3D_VertexColour(x, y, z, colour, F(args, 4));
}
BUILTIN(F_D3DVertexTexture) {
    const float x = F(args, 0), y = F(args, 1), z = F(args, 2), u = F(args, 3);
    GR_3D_VertexTexture(x, y, z, u, F(args, 4));
}
BUILTIN(F_D3DVertexTextureColour) {
    const float x = F(args, 0), y = F(args, 1), z = F(args, 2), u = F(args, 3), v = F(args, 4);
    const int32_t colour = ZVGetInt32(args, 5);
    GR_3D_VertexTextureColour(x, y, z, u, v, colour, F(args, 6));
}
BUILTIN(F_D3DVertexNormal) {
    const float x = F(args, 0), y = F(args, 1), z = F(args, 2), nx = F(args, 3), ny = F(args, 4);
    GR_3D_VertexNormal(x, y, z, nx, ny, F(args, 5));
}
// The normal is passed on as the script gave it; no scaling to unit length happens here.
BUILTIN(F_D3DVertexNormalColour) {
    const float x = F(args, 0), y = F(args, 1), z = F(args, 2), nx = F(args, 3), ny = F(args, 4), nz = F(args, 5);
    const int32_t colour = ZVGetInt32(args, 6);
    GR_3D_VertexNormalColour(x, y, z, nx, ny, nz, colour, F(args, 7));
}
BUILTIN(F_D3DVertexNormalTexture) {
    const float x = F(args, 0), y = F(args, 1), z = F(args, 2), nx = F(args, 3), ny = F(args, 4), nz = F(args, 5),
                u = F(args, 6);
    GR_3D_VertexNormalTexture(x, y, z, nx, ny, nz, u, F(args, 7));
}
// The fullest form, with ten arguments; its colour and alpha come last, at 8 and 9.
BUILTIN(F_D3DVertexNormalTextureColour) {
    const float x = F(args, 0), y = F(args, 1), z = F(args, 2), nx = F(args, 3), ny = F(args, 4), nz = F(args, 5),
                u = F(args, 6), v = F(args, 7);
    const int32_t colour = ZVGetInt32(args, 8);
    GR_3D_VertexNormalTextureColour(x, y, z, nx, ny, nz, u, v, colour, F(args, 9));
}

// The shapes: two corners, the texture, the repeats, then what the shape adds.
BUILTIN(F_D3DDrawBlock) {
    const ShapeArgs s = ReadShape(args);
    GR_3D_DrawBlock(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.texture, s.hrepeat, s.vrepeat);
}
BUILTIN(F_D3DDrawCylinder) {
    const ShapeArgs s = ReadShape(args);
    // Read into a local ahead of the step count, so a wrong kind in argument 9 is reported before
    // one in argument 10.
    const bool closed = ZVGetBool(args, 9);
    GR_3D_DrawCylinder(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.texture, s.hrepeat, s.vrepeat, closed,
                       ZVGetInt32(args, 10));
}
BUILTIN(F_D3DDrawCone) {
    const ShapeArgs s = ReadShape(args);
    const bool closed = ZVGetBool(args, 9);
    GR_3D_DrawCone(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.texture, s.hrepeat, s.vrepeat, closed, ZVGetInt32(args, 10));
}
// An ellipsoid has no closed flag, so its step count sits at index 9 rather than at 10 as for the
// cylinder and the cone.
BUILTIN(F_D3DDrawEllipsoid) {
    const ShapeArgs s = ReadShape(args);
    GR_3D_DrawEllipsoid(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.texture, s.hrepeat, s.vrepeat, ZVGetInt32(args, 9));
}
// Wall and floor take the same nine arguments as the block and differ only in the graphics call
// that receives them.
BUILTIN(F_D3DDrawWall) {
    const ShapeArgs s = ReadShape(args);
    GR_3D_DrawWall(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.texture, s.hrepeat, s.vrepeat);
}
BUILTIN(F_D3DDrawFloor) {
    const ShapeArgs s = ReadShape(args);
    GR_3D_DrawFloor(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.texture, s.hrepeat, s.vrepeat);
}

// Nine floats in three groups: the eye, the point looked at and the up vector. The last up
// component is converted inside the call.
BUILTIN(F_D3DSetProjection) {
    const float xFrom = F(args, 0), yFrom = F(args, 1), zFrom = F(args, 2), xTo = F(args, 3), yTo = F(args, 4),
                zTo = F(args, 5), xUp = F(args, 6), yUp = F(args, 7);
    GR_3D_SetProjection(xFrom, yFrom, zFrom, xTo, yTo, zTo, xUp, yUp, F(args, 8));
}
// Takes the same nine values as the plain projection, then the angle, the aspect and the near and
// far distances, for thirteen in all.
BUILTIN(F_D3DSetProjectionExt) {
    const float xFrom = F(args, 0), yFrom = F(args, 1), zFrom = F(args, 2), xTo = F(args, 3), yTo = F(args, 4),
                zTo = F(args, 5), xUp = F(args, 6), yUp = F(args, 7), zUp = F(args, 8), angle = F(args, 9),
                aspect = F(args, 10), zNear = F(args, 11);
    GR_3D_SetProjectionExt(xFrom, yFrom, zFrom, xTo, yTo, zTo, xUp, yUp, zUp, angle, aspect, zNear, F(args, 12));
}
// This one and the perspective form below take a view rectangle and an angle instead of an eye and
// a target.
BUILTIN(F_D3DSetProjectionOrtho) {
    const float x = F(args, 0), y = F(args, 1), w = F(args, 2), h = F(args, 3);
    GR_3D_SetProjectionOrtho(x, y, w, h, F(args, 4));
}
BUILTIN(F_D3DSetProjectionPerspective) {
    const float x = F(args, 0), y = F(args, 1), w = F(args, 2), h = F(args, 3);
    GR_3D_SetProjectionPerspective(x, y, w, h, F(args, 4));
}

BUILTIN(F_D3DTransformSetIdentity) { GR_3D_TransformSetIdentity(); }
namespace {
// The transforms of a vector (translation, scaling) and of an axis and an angle.
template <void (*Transform)(float, float, float)>
BUILTIN(F_D3DTransformXYZ) {
    // The graphics function is a template argument, so each instance is a separate built-in with
    // the ordinary signature and can be named directly in the row table. The set and add forms of
    // translation and scaling share this body.
    const float x = F(args, 0), y = F(args, 1);
    Transform(x, y, F(args, 2));
}
// Same scheme for the set and add forms of the axis rotation. The axis goes through unnormalised,
// and the angle is handed on in the unit the script used, which the table gives as degrees.
template <void (*Transform)(float, float, float, float)>
BUILTIN(F_D3DTransformAxis) {
    const float x = F(args, 0), y = F(args, 1), z = F(args, 2);
    Transform(x, y, z, F(args, 3));
}
}  // namespace
// The six single-axis rotations pass their angle on unconverted, so no change to radians belongs
// here.
BUILTIN(F_D3DTransformSetRotationX) { GR_3D_TransformSetRotationX(F(args, 0)); }
BUILTIN(F_D3DTransformSetRotationY) { GR_3D_TransformSetRotationY(F(args, 0)); }
BUILTIN(F_D3DTransformSetRotationZ) { GR_3D_TransformSetRotationZ(F(args, 0)); }
BUILTIN(F_D3DTransformAddRotationX) { GR_3D_TransformAddRotationX(F(args, 0)); }
BUILTIN(F_D3DTransformAddRotationY) { GR_3D_TransformAddRotationY(F(args, 0)); }
BUILTIN(F_D3DTransformAddRotationZ) { GR_3D_TransformAddRotationZ(F(args, 0)); }
BUILTIN(F_D3DTransformStackClear) { GR_3D_TransformStackClear(); }
// The stack calls from here to discard turn the graphics core's bool into a real 1 or 0, so a
// script can test whether the operation worked. Clear above returns nothing.
BUILTIN(F_D3DTransformStackEmpty) { RValue_SetReal(result, GR_3D_TransformStackEmpty() ? 1.0 : 0.0); }
BUILTIN(F_D3DTransformStackPush) { RValue_SetReal(result, GR_3D_TransformStackPush() ? 1.0 : 0.0); }
BUILTIN(F_D3DTransformStackPop) { RValue_SetReal(result, GR_3D_TransformStackPop() ? 1.0 : 0.0); }
BUILTIN(F_D3DTransformStackTop) { RValue_SetReal(result, GR_3D_TransformStackTop() ? 1.0 : 0.0); }
BUILTIN(F_D3DTransformStackDiscard) { RValue_SetReal(result, GR_3D_TransformStackDiscard() ? 1.0 : 0.0); }
BUILTIN(F_D3DTransformVertex) {
    // Not const, unlike the locals elsewhere: these same three variables are handed to the
    // transform and then read back as the result.
    float x = F(args, 0), y = F(args, 1), z = F(args, 2);
    GR_3D_TransformVertex(x, y, z);
    // The result is a new three-element array; the script's own arguments are not written to.
    ReturnRealArray(result, 3, double(x), double(y), double(z));
}
// Sets the render state by number with the script's integer as it stands, not reduced to a bool: 2
// is passed as 2 and -1 as 0xFFFFFFFF. Two names in the legacy light table lead here.
BUILTIN(F_DrawEnableAlphaBlend) { g_RenderStateCache.SetRenderState(12, static_cast<uint32_t>(ZVGetInt32(args, 0))); }

BUILTIN(F_LightDefineAmbient) {
    // The word is kept exactly as given, without the opaque alpha that LightColour forces, and
    // F_LightGetAmbient returns it from this record.
    Lights().ambient = static_cast<uint32_t>(ZVGetInt32(args, 0));
    GR_3D_SetAmbientColour(Lights().ambient);
}

BUILTIN(F_LightDefineDirection) {
    const int32_t index = ZVGetInt32(args, 0);
    ScriptLight* light = Light(index, kLightIndexRange);
    // An index out of range ends the call before the other arguments are read, so neither the
    // record nor the device light changes, and nothing wrong in the later arguments is reported.
    if (light == nullptr) return;
    float dx = F(args, 1), dy = F(args, 2), dz = F(args, 3);
    // Scales the direction to unit length, so the size of the script's vector has no effect: (0,
    // 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    dx /= length, dy /= length, dz /= length;
    // The kind tells F_LightGet which of the two vectors to return, so it must be set together
    // with them.
    light->kind = 0;
    // The record holds the reversed direction, pointing towards the light, while the graphics call
    // below gets the direction the light travels. For (0, 3, 4) a script reads back (0, -0.6,
    // -0.8) and a fourth value of 1.
    Floats(light->direction, -dx, -dy, -dz, 1.0f);
    // Clears the position and range left behind when the slot was a point light before.
    Floats(light->position, 0, 0, 0, 0);
    // LightColour does two jobs in this argument: it fills the record's channel floats and returns
    // the packed word for the device. Removing the call would leave the record with the old
    // colour.
    GR_3D_SetLightDirectional(index, dx, dy, dz, LightColour(*light, ZVGetInt32(args, 4)));
}

// Follows the same steps as the directional form, but the vector that matters is the position and
// nothing is normalised or negated.
BUILTIN(F_LightDefinePoint) {
    const int32_t index = ZVGetInt32(args, 0);
    ScriptLight* light = Light(index, kLightIndexRange);
    if (light == nullptr) return;
    const float x = F(args, 1), y = F(args, 2), z = F(args, 3), range = F(args, 4);
    light->kind = 1;
    Floats(light->direction, 0, 0, 0, 0);
    // The range travels as the fourth component, which is why F_LightGet can return it without a
    // field of its own.
    Floats(light->position, x, y, z, range);
    GR_3D_SetLightPoint(index, x, y, z, range, LightColour(*light, ZVGetInt32(args, 5)));
}

// Defining a light does not touch its enabled flag and enabling does not touch its definition, so
// in the record the two may come in either order.
BUILTIN(F_LightEnable) {
    const int32_t index = ZVGetInt32(args, 0);
    ScriptLight* light = Light(index, kLightIndexRange);
    if (light == nullptr) return;
    const bool on = ZVGetBool(args, 1);
    // Kept as a float like the rest of the light's values, and returned as 1 or 0 by F_LightGet.
    light->enabled = on ? 1.0f : 0.0f;
    GR_3D_EnableLight(index, on);
}

BUILTIN(F_SetLighting) {
    // One switch for lighting as a whole, separate from the flags of the individual lights, which
    // keep their values while it is off.
    Lights().lighting = ZVGetBool(args, 0);
    GR_D3D_SetLighting(Lights().lighting);
}

// The word is unsigned, so one with its top bit set comes back as a large positive number; a
// double holds every 32-bit value exactly.
BUILTIN(F_LightGetAmbient) { RValue_SetReal(result, double(Lights().ambient)); }

BUILTIN(F_LightGet) {
    // The count is tested before args[0] is read; on a wrong count the error is reported and
    // result is left alone.
    if (argc != 1) {
        ErrorReport("draw_light_get() - wrong number of arguments - should take light index", false);
        return;
    }
    const ScriptLight* light = Light(ZVGetInt32(args, 0), "draw_light_get() - light index out of range");
    if (light == nullptr) return;
    // Picks the vector that the light's kind gave meaning to: position and range for a point
    // light, the reversed direction and 1 for a directional one.
    const float* v = light->kind != 0 ? light->position : light->direction;
    uint32_t colour = 0;
    // Rebuilds the word that LightColour split, lowest byte first. The alpha byte is included, so
    // a light defined as 255 reads back as 0xFF0000FF, which is 4278190335 and not 255.
    for (int i = 0; i < 4; ++i) colour |= static_cast<uint32_t>(light->colour[i] * 255.0f) << (8 * i);
    // Seven reals in a fixed order: enabled, kind, the four vector components and the colour.
    // Scripts index into this array, so the order is part of the interface.
    ReturnRealArray(result, 7, double(light->enabled), double(light->kind), double(v[0]), double(v[1]), double(v[2]),
                    double(v[3]), double(colour));
}

BUILTIN(F_GetLighting) { RValue_SetReal(result, Lights().lighting ? 1.0 : 0.0); }

BUILTIN(F_DrawTextureFlush) {
    // Queued vertices go out first, since the batch may still hold quads that use the textures
    // about to be flushed.
    GR_Batch_Flush();
    GR_Texture_FlushAll();
}
// Sends out the batch alone and leaves the textures as they are.
BUILTIN(F_DrawFlush) { GR_Batch_Flush(); }

namespace {

// Older games: 3D mode and switches, primitives, vertices, shapes, projections, transforms.
constexpr ResourceRow kLegacyRows[] = {
    Older<F_D3DStart, 0>("d3d_start", ""),
    Older<F_D3DEnd, 0>("d3d_end", ""),
    Older<F_D3DSetPerspective, 1>("d3d_set_perspective", "on B"),
    Older<F_D3DSetHidden, 1>("d3d_set_hidden", "on B"),
    Older<F_D3DSetDepth, 1>("d3d_set_depth", "depth F"),
    Older<F_D3DSetShading, 1>("d3d_set_shading", "smooth B"),
    Older<F_D3DSetFog, 4>("d3d_set_fog", "enable B, colour F, start I, end I"),
    Older<F_D3DSetCulling, 1>("d3d_set_culling", "on B"),
    Older<F_D3DSetZWriteEnable, 1>("d3d_set_zwriteenable", "on B"),
    Older<F_D3DPrimitiveBegin, 1>("d3d_primitive_begin", "kind I"),
    Older<F_D3DPrimitiveBeginTexture, 2>("d3d_primitive_begin_texture", "kind I, texture V"),
    Older<F_D3DPrimitiveEnd, 0>("d3d_primitive_end", ""),
    Older<F_D3DVertex, 3>("d3d_vertex", "x F, y F, z F"),
    Older<F_D3DVertexColour, 5>("d3d_vertex_colour", "x F, y F, z F, colour I, alpha F"),
    Older<F_D3DVertexColour, 5>("d3d_vertex_color", "x F, y F, z F, colour I, alpha F"),
    Older<F_D3DVertexTexture, 5>("d3d_vertex_texture", "x F, y F, z F, u F, v F"),
    Older<F_D3DVertexTextureColour, 7>("d3d_vertex_texture_colour", "x F, y F, z F, u F, v F, colour I, alpha F"),
    Older<F_D3DVertexTextureColour, 7>("d3d_vertex_texture_color", "x F, y F, z F, u F, v F, colour I, alpha F"),
    Older<F_D3DVertexNormal, 6>("d3d_vertex_normal", "x F, y F, z F, nx F, ny F, nz F"),
    Older<F_D3DVertexNormalColour, 8>("d3d_vertex_normal_colour", "x F, y F, z F, nx F, ny F, nz F, colour I, alpha F"),
    Older<F_D3DVertexNormalColour, 8>("d3d_vertex_normal_color", "x F, y F, z F, nx F, ny F, nz F, colour I, alpha F"),
    Older<F_D3DVertexNormalTexture, 8>("d3d_vertex_normal_texture", "x F, y F, z F, nx F, ny F, nz F, u F, v F"),
    Older<F_D3DVertexNormalTextureColour, 10>("d3d_vertex_normal_texture_colour", "x F, y F, z F, nx F, ny F, nz F, u F, v F, colour I, alpha F"),
    Older<F_D3DVertexNormalTextureColour, 10>("d3d_vertex_normal_texture_color", "x F, y F, z F, nx F, ny F, nz F, u F, v F, colour I, alpha F"),
    Older<F_D3DDrawBlock, 9>("d3d_draw_block", "x1 F, y1 F, z1 F, x2 F, y2 F, z2 F, texture V, hrepeat F, vrepeat F"),
    Older<F_D3DDrawCylinder, 11>("d3d_draw_cylinder", "x1 F, y1 F, z1 F, x2 F, y2 F, z2 F, texture V, hrepeat F, vrepeat F, closed B, steps I"),
    Older<F_D3DDrawCone, 11>("d3d_draw_cone", "x1 F, y1 F, z1 F, x2 F, y2 F, z2 F, texture V, hrepeat F, vrepeat F, closed B, steps I"),
    Older<F_D3DDrawEllipsoid, 10>("d3d_draw_ellipsoid", "x1 F, y1 F, z1 F, x2 F, y2 F, z2 F, texture V, hrepeat F, vrepeat F, steps I"),
    Older<F_D3DDrawWall, 9>("d3d_draw_wall", "x1 F, y1 F, z1 F, x2 F, y2 F, z2 F, texture V, hrepeat F, vrepeat F"),
    Older<F_D3DDrawFloor, 9>("d3d_draw_floor", "x1 F, y1 F, z1 F, x2 F, y2 F, z2 F, texture V, hrepeat F, vrepeat F"),
    Older<F_D3DSetProjection, 9>("d3d_set_projection", "xfrom F, yfrom F, zfrom F, xto F, yto F, zto F, xup F, yup F, zup F"),
    Older<F_D3DSetProjectionExt, 13>("d3d_set_projection_ext", "xfrom F, yfrom F, zfrom F, xto F, yto F, zto F, xup F, yup F, zup F, angle F, aspect F, znear F, zfar F"),
    Older<F_D3DSetProjectionOrtho, 5>("d3d_set_projection_ortho", "x F, y F, w F, h F, angle F"),
    Older<F_D3DSetProjectionPerspective, 5>("d3d_set_projection_perspective", "x F, y F, w F, h F, angle F"),
    Older<F_D3DTransformSetIdentity, 0>("d3d_transform_set_identity", ""),
    Older<F_D3DTransformXYZ<GR_3D_TransformSetTranslation>, 3>("d3d_transform_set_translation", "x F, y F, z F"),
    Older<F_D3DTransformXYZ<GR_3D_TransformAddTranslation>, 3>("d3d_transform_add_translation", "x F, y F, z F"),
    Older<F_D3DTransformXYZ<GR_3D_TransformSetScaling>, 3>("d3d_transform_set_scaling", "x F, y F, z F"),
    Older<F_D3DTransformXYZ<GR_3D_TransformAddScaling>, 3>("d3d_transform_add_scaling", "x F, y F, z F"),
    Older<F_D3DTransformSetRotationX, 1>("d3d_transform_set_rotation_x", "degrees F"),
    Older<F_D3DTransformSetRotationY, 1>("d3d_transform_set_rotation_y", "degrees F"),
    Older<F_D3DTransformSetRotationZ, 1>("d3d_transform_set_rotation_z", "degrees F"),
    Older<F_D3DTransformAddRotationX, 1>("d3d_transform_add_rotation_x", "degrees F"),
    Older<F_D3DTransformAddRotationY, 1>("d3d_transform_add_rotation_y", "degrees F"),
    Older<F_D3DTransformAddRotationZ, 1>("d3d_transform_add_rotation_z", "degrees F"),
    Older<F_D3DTransformAxis<GR_3D_TransformSetRotationAxis>, 4>("d3d_transform_set_rotation_axis", "x F, y F, z F, degrees F"),
    Older<F_D3DTransformAxis<GR_3D_TransformAddRotationAxis>, 4>("d3d_transform_add_rotation_axis", "x F, y F, z F, degrees F"),
    Older<F_D3DTransformStackClear, 0>("d3d_transform_stack_clear", ""),
    Older<F_D3DTransformStackEmpty, 0>("d3d_transform_stack_empty", "-> bool"),
    Older<F_D3DTransformStackPush, 0>("d3d_transform_stack_push", "-> bool"),
    Older<F_D3DTransformStackPop, 0>("d3d_transform_stack_pop", "-> bool"),
    Older<F_D3DTransformStackTop, 0>("d3d_transform_stack_top", "-> bool"),
    Older<F_D3DTransformStackDiscard, 0>("d3d_transform_stack_discard", "-> bool"),
    Older<F_D3DTransformVertex, 3>("d3d_transform_vertex", "x F, y F, z F -> array"),
};

// Older games, after the model names.
constexpr ResourceRow kLegacyLightRows[] = {
    Older<F_LightDefineAmbient, 1>("d3d_light_define_ambient", "colour I"),
    Older<F_LightDefineDirection, 5>("d3d_light_define_direction", "index I, dx F, dy F, dz F, colour I"),
    Older<F_LightDefinePoint, 6>("d3d_light_define_point", "index I, x F, y F, z F, range F, colour I"),
    Older<F_LightEnable, 2>("d3d_light_enable", "index I, on B"),
    Older<F_SetLighting, 1>("d3d_set_lighting", "on B"),
    Older<F_DrawEnableAlphaBlend, 1>("Zarvo_EnableAlphaBlend", "on I"),
    Older<F_DrawEnableAlphaBlend, 1>("draw_enable_alphablend", "on I"),
};

// Every game.
constexpr ResourceRow kMatrixRows[] = {
    Always<F_MatrixGet, 1>("matrix_get", "type I -> array"),
    Always<F_MatrixSet, 2>("matrix_set", "type I, matrix A"),
    Always<F_MatrixBuildIdentity, 0>("matrix_build_identity", "-> array"),
    Checked("matrix_build", "x F, y F, z F, xrotation F, yrotation F, zrotation F, xscale F, yscale F, zscale F -> array", F_MatrixBuild, 9, RowFormat::kAll),
    Always<F_MatrixBuildLookAt, 9>("matrix_build_lookat", "xfrom F, yfrom F, zfrom F, xto F, yto F, zto F, xup F, yup F, zup F -> array"),
    Always<F_MatrixBuildProjectionOrtho, 4>("matrix_build_projection_ortho", "width F, height F, znear F, zfar F -> array"),
    Always<F_MatrixBuildProjectionPerspective, 4>("matrix_build_projection_perspective", "width F, height F, znear F, zfar F -> array"),
    Always<F_MatrixBuildProjectionPerspectiveFov, 4>("matrix_build_projection_perspective_fov", "fov_y F, aspect F, znear F, zfar F -> array"),
    Checked("matrix_multiply", "a A, b A -> array", F_MatrixMultiply, 2, RowFormat::kAll),
    Always<F_MatrixTransformVertex, 4>("matrix_transform_vertex", "matrix A, x F, y F, z F -> array"),
    Always<F_FrustumBuild, 0>("frustum_build", ""),
    Always<F_FrustumTestSphere, 4>("frustum_test_sphere", "x F, y F, z F, radius F -> bool"),
    Always<F_DrawTextureFlush, 0>("draw_texture_flush", ""),
    Always<F_DrawFlush, 0>("draw_flush", ""),
};

// Newer games: the script's matrix stack first.
constexpr ResourceRow kMatrixStackRows[] = {
    Checked("matrix_stack_push", "[matrix A]", F_MatrixStackPush, 0, RowFormat::kNewerOnly, ArgCounts({0, 1})),
    Newer<F_MatrixStackPop, 0>("matrix_stack_pop", ""),
    Checked("matrix_stack_set", "matrix A", F_MatrixStackSet, 1, RowFormat::kNewerOnly),
    Newer<F_MatrixStackClear, 0>("matrix_stack_clear", ""),
    Newer<F_MatrixStackTop, 0>("matrix_stack_top", "-> array"),
    Newer<F_MatrixStackIsEmpty, 0>("matrix_stack_is_empty", "-> bool"),
};

// Newer games, after the gpu_ names.
constexpr ResourceRow kDrawLightRows[] = {
    Newer<F_LightDefineAmbient, 1>("draw_light_define_ambient", "colour I"),
    Newer<F_LightDefineDirection, 5>("draw_light_define_direction", "index I, dx F, dy F, dz F, colour I"),
    Newer<F_LightDefinePoint, 6>("draw_light_define_point", "index I, x F, y F, z F, range F, colour I"),
    Newer<F_LightEnable, 2>("draw_light_enable", "index I, on B"),
    Newer<F_SetLighting, 1>("draw_set_lighting", "on B"),
    Newer<F_LightGetAmbient, 0>("draw_light_get_ambient", "-> real"),
    Checked("draw_light_get", "index I -> array", F_LightGet, 1, RowFormat::kNewerOnly),
    Newer<F_GetLighting, 0>("draw_get_lighting", "-> bool"),
};

}  // namespace

// Registers the tables in a deliberate order, with the model rows between the two legacy tables.
// Each call is given the format flag along with rows that carry their own format, so the first
// four tables are handed over for older and newer games alike.
void Init3DFunctions() {
    const bool newer = g_GameHeader.isVersion2;
    Resource_AddRows(kLegacyRows, newer);
    Resource_AddRows(Model3D_Rows(), newer);
    Resource_AddRows(kLegacyLightRows, newer);
    Resource_AddRows(kMatrixRows, newer);
    // Everything below is for newer games alone; an older game keeps its draw colour and gets no
    // matrix stack, gpu_ or draw_light_ rows from here.
    if (!newer) return;
    // Besides registering names, start-up changes drawing state here: newer games begin with their
    // own default draw colour.
    g_DrawState.colour = kNewFormatDrawColour;
    Resource_AddRows(kMatrixStackRows, newer);
    Resource_AddRows(GpuState_Rows(), newer);
    Resource_AddRows(kDrawLightRows, newer);
    // Puts the script's matrix stack into its starting state, which matters only where the
    // matrix_stack_ names were just registered.
    Matrix_ResetStackBottom();
}
