// Render and sampler state of the back end. The engine sets state one numbered value at a time;
// the values live in one block and reach OpenGL only when a draw needs them: every setter marks a
// group dirty and StateManager_Apply, called by every draw, sends the dirty groups and refills the
// dirty uniform blocks of the built-in shaders. Values keep the engine's numbering (blend factors
// 1..15, comparisons 1..8, stencil operations 1..8, fill modes 1..3, cull modes 0..2); only this
// module translates them.
//
// Setters store values in one RenderStateBlock and mark groups dirty; StateManager_Apply, run by
// every draw, sends only the dirty groups and refills the built-in shaders' uniform blocks (laid
// out byte for byte as their *Block structs). Engine numbers (blend factors, comparisons, fill and
// cull modes) are translated here and nowhere else.
#pragma once
#include <cstdint>

// Render-state ids (the engine's numbering).
enum RenderStateId : int32_t {
    kRsDepthTest = 1,
    kRsFillMode = 2,
    kRsDepthWrite = 4,
    kRsAlphaTest = 5,
    kRsColourSource = 6,
    kRsColourDestination = 7,
    kRsCullMode = 8,
    kRsDepthCompare = 9,
    kRsAlphaReference = 10,
    kRsAlphaBlend = 12,
    kRsFog = 13,
    kRsFogColour = 15,
    kRsFogStart = 17,
    kRsFogEnd = 18,
    kRsLighting = 21,
    kRsColourWriteMask = 24,
    kRsStencil = 25,
    kRsStencilFail = 26,
    kRsStencilDepthFail = 27,
    kRsStencilPass = 28,
    kRsStencilCompare = 29,
    kRsStencilReference = 30,
    kRsStencilReadMask = 31,
    kRsStencilWriteMask = 32,
    kRsAlphaSource = 34,
    kRsAlphaDestination = 35,
};

// Sampler value types (the type argument of GraphicsM_SetSamplerState).
enum SamplerStateType : int32_t {
    kSsMagFilter = 0,  // 1 linear, else point
    kSsMinFilter = 1,
    kSsAddressU = 2,   // 0 wrap, else clamp
    kSsAddressV = 3,
    kSsMipFilter = 4,  // 1 linear, 2 anisotropic, else point
    kSsMinLod = 5,
    kSsMaxLod = 6,
    kSsMipBias = 7,
    kSsMaxAnisotropy = 8,
};

constexpr int kTextureStages = 8;
constexpr int kLightCount = 8;

struct SamplerValues {
    int32_t magFilter = 1;
    int32_t minFilter = 1;
    int32_t addressU = 1;
    int32_t addressV = 1;
    int32_t mipFilter = 1;
    float minLod = 0.0f;
    float maxLod = 3.402823466e+38f;
    float mipBias = 0.0f;
    int32_t maxAnisotropy = 1;
};

struct RenderStateBlock {
    int32_t colourSource = 5, colourDestination = 6, alphaSource = 5, alphaDestination = 6;
    int32_t colourWriteMask = 15;  // red 1, green 2, blue 4, alpha 8
    bool alphaBlend = true;
    bool depthTest = false;
    int32_t depthCompare = 4;
    bool depthWrite = false;
    bool lighting = true;
    int32_t cullMode = 2;  // 0 none, 1 front, 2 back
    int32_t fillMode = 3;  // 1 point, 2 wireframe, 3 solid
    SamplerValues samplers[kTextureStages];
    bool alphaTest = false;
    int32_t alphaReference = 0;  // 0..255
    bool fog = false;
    uint32_t fogColour = 0xFFFFFFFFu;  // 0x00BBGGRR
    float fogStart = 0.0f;
    float fogEnd = 1.0f;
    int32_t stencil = 0;
    int32_t stencilReference = 0;
    uint32_t stencilReadMask = 0xFFFFFFFFu;  // low byte used
    uint32_t stencilWriteMask = 0xFFFFFFFFu;
    int32_t stencilCompare = 8;
    int32_t stencilFail = 1, stencilDepthFail = 1, stencilPass = 1;
};

// Groups a setter marks; StateManager_Apply sends them.
enum : uint32_t {
    kDirtyMatrices = 0x1,
    kDirtyBlend = 0x2,
    kDirtyDepthStencil = 0x4,
    kDirtyRasterizer = 0x8,
    kDirtySampler0 = 0x10,  // << stage
    kDirtySamplers = 0xFF0,
    kDirtyPixelMaterial = 0x1000,
    kDirtyVertexMaterial = 0x2000,
    kDirtyLighting = 0x4000,
    kDirtyConstantBuffers = kDirtyMatrices | kDirtyPixelMaterial | kDirtyVertexMaterial | kDirtyLighting,
    kDirtyAllStates = 0x3FFE,  // all but the matrices
    kDirtyAll = 0x7FFF,
};

// The uniform blocks of the built-in shaders, byte for byte (std140 with these member types gives
// exactly these offsets).
struct MatricesBlock {
    float world[16];
    float worldView[16];
    float worldViewProjection[16];
};
struct VertexMaterialBlock {
    int32_t lightingEnable;
    int32_t fogEnable;
    float fogStart;
    float reciprocalFogRange;
};
struct PixelMaterialBlock {
    int32_t fogEnable;
    float fogColour[3];
    int32_t alphaTestEnable;
    float alphaReference;
    float pad[2];
};
struct LightRecord {
    float x, y, z, range;
    float red, green, blue, alpha;
};
struct LightingBlock {
    float ambient[4];
    LightRecord directional[kLightCount];
    LightRecord point[kLightCount];
};
static_assert(sizeof(MatricesBlock) == 192 && sizeof(VertexMaterialBlock) == 16 && sizeof(PixelMaterialBlock) == 32 &&
                  sizeof(LightingBlock) == 528,
              "the shaders' uniform blocks have these sizes");

// Uniform-block binding points of the built-in shaders.
enum : uint32_t {
    kBlockMatrices = 0,
    kBlockVertexMaterial = 1,
    kBlockLighting = 2,
    kBlockPixelMaterial = 3,
    kBlockTarget = 4,  // the render target's orientation (see TexturesM)
};

// Newer-format games (camera mode) keep depth writes apart from the depth test; the engine says
// which before it sends render states. Off until set.
void GraphicsM_SetCameraMode(bool on);
// Stores a value and marks its group. Boolean ids store value != 0. The depth test also sets
// depth writes, except in camera mode; lighting also sets the lighting mirror. Unknown ids are
// ignored.
void GraphicsM_SetRenderState(int32_t id, uint32_t value);
// Sampler value of a stage 0..7 (others ignored); the stage is marked only while a texture is
// bound to it (binding a texture to an empty stage marks it).
void GraphicsM_SetSamplerState(int32_t stage, int32_t type, uint32_t value);
// Blend one/zero for colour and alpha, blending off, depth test on, lighting on, solid fill, no
// culling; marks every state group.
void GraphicsM_ResetRenderStates();
// One save area, no nesting; restoring marks every state group.
void GraphicsM_SaveRenderStates();
void GraphicsM_RestoreRenderStates();

// Lights 0..7 (the caller normalises the direction; indices above 7 are ignored).
void GraphicsM_SetLightDirectional(int32_t index, float dx, float dy, float dz, uint32_t colour);
void GraphicsM_SetLightPoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GraphicsM_EnableLight(int32_t index, bool enabled);
void GraphicsM_SetAmbientColour(uint32_t colour);

// The block as it stands, and the lighting mirror the batcher reads to pick the lit shaders.
const RenderStateBlock& StateManager_GetBlock();
bool StateManager_LightingOn();
uint32_t StateManager_GetDirty();
void StateManager_MarkDirty(uint32_t groups);
// Forgets every value back to the initial block and marks everything (device start).
void StateManager_ResetBlock();

// Sends the dirty groups to OpenGL; withConstantBuffers also refills and binds the built-in
// uniform blocks, otherwise their bits stay set for the next draw with the built-in shaders.
void StateManager_Apply(bool withConstantBuffers);
// Deletes every OpenGL object of the state manager (shutdown, device reset).
void StateManager_Release();

// The contents of the uniform blocks as the next apply sends them.
VertexMaterialBlock StateManager_VertexMaterial();
PixelMaterialBlock StateManager_PixelMaterial();
LightingBlock StateManager_Lighting();

// Engine values to OpenGL enums.
uint32_t StateManager_ColourBlendFactor(int32_t factor);
uint32_t StateManager_AlphaBlendFactor(int32_t factor);
uint32_t StateManager_Comparison(int32_t compare);
uint32_t StateManager_StencilOperation(int32_t operation);
