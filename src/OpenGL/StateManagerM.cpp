/*
 * Holds the render states, sampler values and lights on the CPU and sends them to OpenGL only when
 * needed. The setters change s_state and set dirty bits without calling OpenGL; StateManager_Apply
 * then sends the marked groups, so it has to run before a draw for changes to show. Matrices are
 * not kept here but read from GraphicsM at that moment, and their bit must be set for a change to
 * be picked up. StateManager_Release drops the GL objects and marks everything dirty, so the next
 * StateManager_Apply with a device builds them again from the kept values.
 */
#include "OpenGL/StateManagerM.h"

#include <cstring>

#include "OpenGL/GLApi.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/TexturesM.h"

namespace {

// One slot is either directional or a point light: x, y, z hold the direction in the first case
// and the position in the second, where range counts too.
struct Light {
    bool point = false;
    bool enabled = false;
    float x = 0, y = 0, z = 0, range = 0;
    float red = 0, green = 0, blue = 0;
};

// The uniform blocks, in the order of their binding points 0..3.
struct BlockBuffer {
    // 0 until the first Upload for this binding, which creates the buffer.
    GLuint name = 0;
    GLsizeiptr size;
};

struct StateManager {
    RenderStateBlock block;
    // Holds one saved block, not a stack: a second save replaces the first.
    RenderStateBlock saved;
    // Follows block.lighting; code that writes one must write the other, as the reset and restore
    // functions do.
    bool lightingMirror = true;
    bool cameraMode = false;  // newer-format games keep depth writes apart from the depth test
    Light lights[kLightCount];
    float ambient[3] = {0, 0, 0};
    // Starts with everything set, so the first apply does not depend on what state the device is
    // in.
    uint32_t dirty = kDirtyAll;
    GLuint samplers[kTextureStages] = {};
    // The values each sampler object holds, valid once sent: a stage marked dirty whose values
    // came back to them (texture repeat turned on for a model draw and off after it) sends nothing,
    // where every parameter written would have the driver build its sampler state again.
    SamplerValues sent[kTextureStages];
    bool sentValid[kTextureStages] = {};
    BlockBuffer buffers[4] = {{0, sizeof(MatricesBlock)},
                              {0, sizeof(VertexMaterialBlock)},
                              {0, sizeof(LightingBlock)},
                              {0, sizeof(PixelMaterialBlock)}};
};
StateManager s_state;

// Takes one 8-bit channel to 0..1. Red is the lowest byte: for 0x0080FF, shift 0 gives 1.0, shift
// 8 gives 128 / 255, about 0.502, and shift 16 gives 0.
float Byte(uint32_t colour, int shift) { return static_cast<float>((colour >> shift) & 0xFFu) / 255.0f; }

// The engine's blend factors, by number, as OpenGL factors (0 where the engine has none).
constexpr GLenum kBlendFactors[16] = {
    0, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE, 0, 0, GL_CONSTANT_COLOR,
    GL_ONE_MINUS_CONSTANT_COLOR};
// Entry 0 is a filler: StateManager_StencilOperation picks only 1 to 8.
constexpr GLenum kStencilOperations[9] = {0,      GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                          GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

// The matrices block: world, world x view, and world x view x projection multiplied afresh.
MatricesBlock FillMatrices() {
    MatricesBlock block;
    float projection[16];
    GraphicsM_GetMatrix(kMatrixWorld, block.world);
    GraphicsM_GetMatrix(kMatrixWorldView, block.worldView);
    GraphicsM_GetMatrix(kMatrixProjection, projection);
    GraphicsM_MultiplyMatrices(block.worldViewProjection, block.worldView, projection);
    return block;
}

// The binding point doubles as the index into s_state.buffers, and data must hold at least that
// entry's size in bytes.
void Upload(uint32_t binding, const void* data) {
    BlockBuffer& buffer = s_state.buffers[binding];
    if (buffer.name == 0) {
        g_GL.GenBuffers(1, &buffer.name);
        g_GL.BindBuffer(GL_UNIFORM_BUFFER, buffer.name);
        g_GL.BufferData(GL_UNIFORM_BUFFER, buffer.size, nullptr, GL_DYNAMIC_DRAW);
        DisplayM_CheckError("GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
    }
    // Needed for buffers that already exist, where the branch above did not bind anything.
    g_GL.BindBuffer(GL_UNIFORM_BUFFER, buffer.name);
    g_GL.BufferSubData(GL_UNIFORM_BUFFER, 0, buffer.size, data);
    g_GL.BindBufferBase(GL_UNIFORM_BUFFER, binding, buffer.name);
}

void ApplyBlend(const RenderStateBlock& b) {
    if (b.alphaBlend)
        g_GL.Enable(GL_BLEND);
    else
        g_GL.Disable(GL_BLEND);
    g_GL.BlendFuncSeparate(StateManager_ColourBlendFactor(b.colourSource),
                           StateManager_ColourBlendFactor(b.colourDestination),
                           StateManager_AlphaBlendFactor(b.alphaSource), StateManager_AlphaBlendFactor(b.alphaDestination));
    g_GL.BlendEquation(GL_FUNC_ADD);
    // With a constant colour of zero, factor 14 multiplies by 0 and factor 15 by 1.
    g_GL.BlendColor(0, 0, 0, 0);
    const int32_t mask = b.colourWriteMask;
    // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha: a mask of 7 writes colour and
    // leaves the target's alpha alone.
    g_GL.ColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

void ApplyDepthStencil(const RenderStateBlock& b) {
    if (b.depthTest)
        g_GL.Enable(GL_DEPTH_TEST);
    else
        g_GL.Disable(GL_DEPTH_TEST);
    // OpenGL writes no depth while the depth test is disabled, so this flag has an effect only
    // together with depthTest.
    g_GL.DepthMask(b.depthWrite ? GL_TRUE : GL_FALSE);
    g_GL.DepthFunc(StateManager_Comparison(b.depthCompare));
    if (b.stencil != 0)
        g_GL.Enable(GL_STENCIL_TEST);
    else
        g_GL.Disable(GL_STENCIL_TEST);
    // Only the low eight bits of the masks are used, so 0xFFFFFFFF becomes 0xFF.
    g_GL.StencilFunc(StateManager_Comparison(b.stencilCompare), b.stencilReference, b.stencilReadMask & 0xFFu);
    g_GL.StencilMask(b.stencilWriteMask & 0xFFu);
    g_GL.StencilOp(StateManager_StencilOperation(b.stencilFail), StateManager_StencilOperation(b.stencilDepthFail),
                   StateManager_StencilOperation(b.stencilPass));
}

// Front faces are clockwise as the image shows them; the render target sets the winding that
// means (TexturesM), culling here only picks the side.
void ApplyRasterizer(const RenderStateBlock& b) {
    // 1 drops front faces and 2 drops back faces; any other value, such as the 0 set by
    // GraphicsM_ResetRenderStates, draws both.
    if (b.cullMode == 1 || b.cullMode == 2) {
        g_GL.Enable(GL_CULL_FACE);
        g_GL.CullFace(b.cullMode == 1 ? GL_FRONT : GL_BACK);
    } else {
        g_GL.Disable(GL_CULL_FACE);
    }
    // Modes 1 and 2 both draw lines; anything else fills, including the 3 set by
    // GraphicsM_ResetRenderStates.
    g_GL.PolygonMode(GL_FRONT_AND_BACK, b.fillMode == 1 || b.fillMode == 2 ? GL_LINE : GL_FILL);
}

// OpenGL has one setting for the minifying and mip filters together. A mipFilter of 2 overrides
// minFilter; otherwise minFilter 1 with mipFilter 0 gives GL_LINEAR_MIPMAP_NEAREST. Every result
// uses mipmaps, so a texture needs all levels within its level range to be complete.
GLenum MinFilter(const SamplerValues& s) {
    if (s.mipFilter == 2) return GL_LINEAR_MIPMAP_LINEAR;
    const bool mipLinear = s.mipFilter == 1;
    if (s.minFilter == 1) return mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    return mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

void ApplySampler(int stage, const SamplerValues& s) {
    // A reference, so the name generated below is stored in s_state for later calls and for
    // StateManager_Release.
    GLuint& sampler = s_state.samplers[stage];
    if (sampler == 0) {
        g_GL.GenSamplers(1, &sampler);
        DisplayM_CheckError("", "", 0);
        // A new object holds OpenGL's defaults, so values sent to an earlier one must not count as
        // already there.
        s_state.sentValid[stage] = false;
    }
    static_assert(sizeof(SamplerValues) == 9 * 4, "compared byte for byte: no padding");
    if (s_state.sentValid[stage] && std::memcmp(&s_state.sent[stage], &s, sizeof s) == 0) {
        // Equal values still need the bind, because the unit may have another sampler bound.
        g_GL.BindSampler(static_cast<GLuint>(stage), sampler);
        return;
    }
    // The record is updated together with the sends below; a parameter that does not come from
    // SamplerValues would not be noticed by the comparison above.
    s_state.sent[stage] = s;
    s_state.sentValid[stage] = true;
    const bool anisotropic = s.mipFilter == 2;
    g_GL.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(MinFilter(s)));
    g_GL.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, s.magFilter == 1 || anisotropic ? GL_LINEAR : GL_NEAREST);
    // 0 repeats and every other value clamps to the edge. The third axis has no setting of its own
    // and is clamped.
    g_GL.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, s.addressU == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    g_GL.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, s.addressV == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    g_GL.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    g_GL.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, s.mipBias);
    g_GL.SamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, s.minLod);
    g_GL.SamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, s.maxLod);
    const float border[4] = {0, 0, 0, 0};
    g_GL.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    // The parameter may be sent only where the device supports it. 1.0 turns the effect off, and
    // OpenGL rejects smaller values, so a maxAnisotropy of 0 is raised to 1.
    if (DisplayM_HasAnisotropy())
        g_GL.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY,
                               anisotropic ? static_cast<float>(s.maxAnisotropy < 1 ? 1 : s.maxAnisotropy) : 1.0f);
    g_GL.BindSampler(static_cast<GLuint>(stage), sampler);
}

void SetSamplerValue(SamplerValues& s, int32_t type, uint32_t value) {
    float asFloat;
    // The three LOD values arrive as the bits of a float in an integer: 0x3F800000 means 1.0. The
    // other cases use the integer itself.
    std::memcpy(&asFloat, &value, sizeof asFloat);
    switch (type) {
        case kSsMagFilter: s.magFilter = static_cast<int32_t>(value); break;
        case kSsMinFilter: s.minFilter = static_cast<int32_t>(value); break;
        case kSsAddressU: s.addressU = static_cast<int32_t>(value); break;
        case kSsAddressV: s.addressV = static_cast<int32_t>(value); break;
        case kSsMipFilter: s.mipFilter = static_cast<int32_t>(value); break;
        case kSsMinLod: s.minLod = asFloat; break;
        case kSsMaxLod: s.maxLod = asFloat; break;
        case kSsMipBias: s.mipBias = asFloat; break;
        case kSsMaxAnisotropy: s.maxAnisotropy = static_cast<int32_t>(value); break;
        default: break;
    }
}

// Fills the places without an enabled light of that kind. Its colour is zero, while the direction
// of length 1 and the range of 1 avoid zeros in the other fields.
LightRecord Neutral() { return {0, 1, 0, 1, 0, 0, 0, 0}; }

// The enabled flag stays as it is.
void SetLight(int32_t index, bool point, float x, float y, float z, float range, uint32_t colour) {
    // An index outside the table is ignored, without marking anything dirty.
    if (index < 0 || index >= kLightCount) return;
    Light& l = s_state.lights[index];
    l.point = point;
    l.x = x, l.y = y, l.z = z, l.range = range;
    l.red = Byte(colour, 0), l.green = Byte(colour, 8), l.blue = Byte(colour, 16);
    s_state.dirty |= kDirtyLighting;
}

}  // namespace

uint32_t StateManager_ColourBlendFactor(int32_t factor) {
    // 0, 12, 13 and numbers outside 1 to 15 have no factor and fall back to 1, GL_ZERO. The check
    // also keeps the table index in range.
    const bool known = (factor >= 2 && factor <= 11) || factor == 14 || factor == 15;
    return kBlendFactors[known ? factor : 1];
}

// Colour factors are swapped for the alpha factors of the same source, as the alpha channel needs:
// 3 becomes 5, 4 becomes 6, 9 becomes 7 and 10 becomes 8. 11, 14 and 15 stay, and unknown numbers
// give GL_ZERO.
uint32_t StateManager_AlphaBlendFactor(int32_t factor) {
    switch (factor) {
        case 2: return kBlendFactors[2];
        case 3: case 5: return kBlendFactors[5];
        case 4: case 6: return kBlendFactors[6];
        case 7: case 9: return kBlendFactors[7];
        case 8: case 10: return kBlendFactors[8];
        case 11: case 14: case 15: return kBlendFactors[factor];
        default: return kBlendFactors[1];
    }
}

// GL_NEVER .. GL_ALWAYS follow the engine's 1..8 in order.
uint32_t StateManager_Comparison(int32_t compare) {
    // The OpenGL constants are consecutive, so 4 gives GL_NEVER + 3, which is GL_LEQUAL. Values
    // outside 1 to 7 count as 8, GL_ALWAYS.
    return GL_NEVER + static_cast<GLenum>((compare >= 1 && compare <= 7 ? compare : 8) - 1);
}

uint32_t StateManager_StencilOperation(int32_t operation) {
    // Anything outside 2 to 8 gives entry 1, GL_KEEP, which leaves the stencil value unchanged.
    return kStencilOperations[operation >= 2 && operation <= 8 ? operation : 1];
}

void GraphicsM_SetCameraMode(bool on) { s_state.cameraMode = on; }

// Stores the value and marks the group that has to be sent again; it does not compare with the old
// value, so setting the same state twice still marks it. Numbers are kept as given and are mapped
// to OpenGL only when applied.
void GraphicsM_SetRenderState(int32_t id, uint32_t value) {
    RenderStateBlock& b = s_state.block;
    const bool on = value != 0;
    const auto number = static_cast<int32_t>(value);
    uint32_t group = 0;
    switch (id) {
        case kRsColourSource: b.colourSource = number; group = kDirtyBlend; break;
        case kRsColourDestination: b.colourDestination = number; group = kDirtyBlend; break;
        case kRsAlphaSource: b.alphaSource = number; group = kDirtyBlend; break;
        case kRsAlphaDestination: b.alphaDestination = number; group = kDirtyBlend; break;
        case kRsColourWriteMask: b.colourWriteMask = number; group = kDirtyBlend; break;
        case kRsAlphaBlend: b.alphaBlend = on; group = kDirtyBlend; break;
        case kRsDepthTest:
            // With cameraMode off, each change of the depth test also overwrites a depth write
            // flag set earlier, so a caller wanting them different must set kRsDepthWrite
            // afterwards.
            b.depthTest = on;
            // Older games knew one switch for both.
            if (!s_state.cameraMode) b.depthWrite = on;
            group = kDirtyDepthStencil;
            break;
        case kRsDepthCompare: b.depthCompare = number; group = kDirtyDepthStencil; break;
        case kRsDepthWrite: b.depthWrite = on; group = kDirtyDepthStencil; break;
        case kRsLighting:
            b.lighting = on;
            s_state.lightingMirror = on;
            group = kDirtyVertexMaterial;
            break;
        case kRsCullMode: b.cullMode = number; group = kDirtyRasterizer; break;
        case kRsFillMode: b.fillMode = number; group = kDirtyRasterizer; break;
        case kRsAlphaTest: b.alphaTest = on; group = kDirtyPixelMaterial; break;
        case kRsAlphaReference: b.alphaReference = number; group = kDirtyPixelMaterial; break;
        // Fog has a flag in both material blocks, so both must be filled again or the two stages
        // would disagree.
        case kRsFog: b.fog = on; group = kDirtyPixelMaterial | kDirtyVertexMaterial; break;
        case kRsFogColour: b.fogColour = value; group = kDirtyPixelMaterial; break;
        // The value carries the bits of a float, so it is copied and not converted.
        case kRsFogStart: std::memcpy(&b.fogStart, &value, sizeof(float)); group = kDirtyVertexMaterial; break;
        case kRsFogEnd: std::memcpy(&b.fogEnd, &value, sizeof(float)); group = kDirtyVertexMaterial; break;
        case kRsStencil: b.stencil = number; group = kDirtyDepthStencil; break;
        case kRsStencilReference: b.stencilReference = number; group = kDirtyDepthStencil; break;
        case kRsStencilReadMask: b.stencilReadMask = value; group = kDirtyDepthStencil; break;
        case kRsStencilWriteMask: b.stencilWriteMask = value; group = kDirtyDepthStencil; break;
        case kRsStencilCompare: b.stencilCompare = number; group = kDirtyDepthStencil; break;
        case kRsStencilFail: b.stencilFail = number; group = kDirtyDepthStencil; break;
        case kRsStencilDepthFail: b.stencilDepthFail = number; group = kDirtyDepthStencil; break;
        case kRsStencilPass: b.stencilPass = number; group = kDirtyDepthStencil; break;
        // An unknown id leaves both the block and the dirty bits alone.
        default: return;
    }
    s_state.dirty |= group;
}

void GraphicsM_SetSamplerState(int32_t stage, int32_t type, uint32_t value) {
    // The range check relies on the sampler state numbers running without gaps from kSsMagFilter
    // to kSsMaxAnisotropy.
    if (stage < 0 || stage >= kTextureStages || type < kSsMagFilter || type > kSsMaxAnisotropy) return;
    SetSamplerValue(s_state.block.samplers[stage], type, value);
    // The value is stored either way. Without a texture the stage is not marked, so the value goes
    // out at the next apply that finds the stage's bit set. The bits of the stages follow one
    // another from kDirtySampler0.
    if (TexturesM_StageHasTexture(stage)) s_state.dirty |= kDirtySampler0 << stage;
}

// Resets only the fields named here; depth writes, stencil, fog, alpha test and samplers keep
// their values.
void GraphicsM_ResetRenderStates() {
    RenderStateBlock& b = s_state.block;
    // Source 2 and destination 1 are GL_ONE and GL_ZERO: the new colour replaces the old one.
    b.colourSource = b.alphaSource = 2;
    b.colourDestination = b.alphaDestination = 1;
    b.alphaBlend = false;
    b.depthTest = true;
    b.lighting = s_state.lightingMirror = true;
    b.fillMode = 3;
    b.cullMode = 0;
    s_state.dirty |= kDirtyAllStates;
}

// Covers the whole render state block with its sampler values, but not the lights, the ambient
// colour or the camera mode.
void GraphicsM_SaveRenderStates() { s_state.saved = s_state.block; }

void GraphicsM_RestoreRenderStates() {
    s_state.block = s_state.saved;
    // The mirror is not part of the saved block, so it has to be taken from the restored flag.
    s_state.lightingMirror = s_state.block.lighting;
    s_state.dirty |= kDirtyAllStates;
}

// Stores the direction where a point light keeps its position, with a range of 0. The slot becomes
// directional even if it held a point light before.
void GraphicsM_SetLightDirectional(int32_t index, float dx, float dy, float dz, uint32_t colour) {
    SetLight(index, false, dx, dy, dz, 0, colour);
}

void GraphicsM_SetLightPoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
    SetLight(index, true, x, y, z, range, colour);
}

// The light's values stay while it is off, so it can be turned on again without setting them anew.
void GraphicsM_EnableLight(int32_t index, bool enabled) {
    if (index < 0 || index >= kLightCount) return;
    s_state.lights[index].enabled = enabled;
    s_state.dirty |= kDirtyLighting;
}

void GraphicsM_SetAmbientColour(uint32_t colour) {
    s_state.ambient[0] = Byte(colour, 0);
    s_state.ambient[1] = Byte(colour, 8);
    s_state.ambient[2] = Byte(colour, 16);
    s_state.dirty |= kDirtyLighting;
}

// A reference to the live block: later setter calls show through it, so a caller who needs the
// values to stay must copy them.
const RenderStateBlock& StateManager_GetBlock() { return s_state.block; }
bool StateManager_LightingOn() { return s_state.lightingMirror; }
uint32_t StateManager_GetDirty() { return s_state.dirty; }
void StateManager_MarkDirty(uint32_t groups) { s_state.dirty |= groups; }

// Returns states, lights and ambient colour to their defaults but leaves cameraMode alone. The GL
// objects and the record of sent sampler values stay, since they still describe the device.
void StateManager_ResetBlock() {
    s_state.block = RenderStateBlock{};
    s_state.saved = RenderStateBlock{};
    s_state.lightingMirror = true;
    for (Light& l : s_state.lights) l = Light{};
    s_state.ambient[0] = s_state.ambient[1] = s_state.ambient[2] = 0;
    s_state.dirty = kDirtyAll;
}

VertexMaterialBlock StateManager_VertexMaterial() {
    const RenderStateBlock& b = s_state.block;
    const float range = b.fogEnd - b.fogStart;
    // Passes the inverse of the fog range: a start of 100 and an end of 300 give 1 / 200 = 0.005.
    // An end at or before the start gives 1.0, which avoids dividing by zero.
    return {b.lighting ? 1 : 0, b.fog ? 1 : 0, b.fogStart, range > 0.0f ? 1.0f / range : 1.0f};
}

// Colour channels and the alpha reference are scaled from 0..255 to 0..1, so a reference of 128
// becomes about 0.502. The reference is not clamped.
PixelMaterialBlock StateManager_PixelMaterial() {
    const RenderStateBlock& b = s_state.block;
    return {b.fog ? 1 : 0,
            {Byte(b.fogColour, 0), Byte(b.fogColour, 8), Byte(b.fogColour, 16)},
            b.alphaTest ? 1 : 0,
            static_cast<float>(b.alphaReference) / 255.0f,
            {0, 0}};
}

LightingBlock StateManager_Lighting() {
    LightingBlock block;
    block.ambient[0] = s_state.ambient[0];
    block.ambient[1] = s_state.ambient[1];
    block.ambient[2] = s_state.ambient[2];
    block.ambient[3] = 1.0f;
    for (int i = 0; i < kLightCount; ++i) {
        const Light& l = s_state.lights[i];
        const LightRecord record = {l.x, l.y, l.z, l.range, l.red, l.green, l.blue, 1.0f};
        // Each light keeps its index in both arrays: an enabled point light 2 fills point[2] and
        // leaves a neutral record in directional[2]. A disabled light is neutral in both.
        block.directional[i] = l.enabled && !l.point ? record : Neutral();
        block.point[i] = l.enabled && l.point ? record : Neutral();
    }
    return block;
}

// Pass false to send only the fixed states and samplers; the uniform block groups then stay
// pending.
void StateManager_Apply(bool withConstantBuffers) {
    uint32_t& dirty = s_state.dirty;
    // Without a device the bits are kept, so the changes go out once there is one.
    if (dirty == 0 || !DisplayM_HasDevice()) return;
    if (withConstantBuffers) {
        // In this order: the matrices, the vertex material, the lights, the pixel material.
        const uint32_t pending = dirty;
        // Builds a block only when its bit is set. The local copy may end with the lambda because
        // BufferSubData has read the data by the time it returns.
        const auto refill = [pending](uint32_t bit, uint32_t binding, auto fill) {
            if ((pending & bit) == 0) return;
            const auto block = fill();
            Upload(binding, &block);
        };
        refill(kDirtyMatrices, kBlockMatrices, FillMatrices);
        refill(kDirtyVertexMaterial, kBlockVertexMaterial, StateManager_VertexMaterial);
        refill(kDirtyLighting, kBlockLighting, StateManager_Lighting);
        refill(kDirtyPixelMaterial, kBlockPixelMaterial, StateManager_PixelMaterial);
    }
    const RenderStateBlock& b = s_state.block;
    if (dirty & kDirtyBlend) ApplyBlend(b);
    if (dirty & kDirtyDepthStencil) ApplyDepthStencil(b);
    if (dirty & kDirtyRasterizer) ApplyRasterizer(b);
    for (int stage = 0; stage < kTextureStages; ++stage)
        if (dirty & (kDirtySampler0 << stage)) ApplySampler(stage, b.samplers[stage]);
    // Blocks that were not uploaded keep their bits; clearing them here would lose those changes
    // for the next apply that includes them.
    dirty = withConstantBuffers ? 0 : dirty & kDirtyConstantBuffers;
}

// Deletes objects only while the device exists; otherwise the names are simply dropped. The states
// and lights on the CPU are untouched.
void StateManager_Release() {
    if (DisplayM_HasDevice()) {
        for (GLuint& sampler : s_state.samplers)
            if (sampler != 0) g_GL.DeleteSamplers(1, &sampler);
        for (BlockBuffer& buffer : s_state.buffers)
            if (buffer.name != 0) g_GL.DeleteBuffers(1, &buffer.name);
    }
    // Must happen in both cases: a zero name is what makes ApplySampler and Upload create new
    // objects.
    for (GLuint& sampler : s_state.samplers) sampler = 0;
    // The recorded values belonged to the old sampler objects and must not stop the new ones from
    // being filled.
    for (bool& valid : s_state.sentValid) valid = false;
    for (BlockBuffer& buffer : s_state.buffers) buffer.name = 0;
    s_state.dirty = kDirtyAll;
}
