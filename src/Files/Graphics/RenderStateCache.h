// The engine's cache of GPU render and sampler state. Drawing code requests states here at the
// cost of a compare and a bit; the back end sees only the states that changed, and only when the
// vertex batcher draws (it calls Flush after every batch), so state always applies to the vertices
// queued after the request. Also the GPU state stack of gpu_push_state / gpu_pop_state.
//
// Every value is a 32-bit word; fog start and end and sampler states 5, 6 and 7 are floats kept
// by their bit pattern. Blend factors, comparisons and stencil operations use the back end's
// numbering (StateManagerM.h).
#pragma once
#include <cstdint>
#include <vector>

constexpr int kRenderStateCount = 36;
constexpr int kSamplerStateCount = 10;  // per stage
constexpr int kSamplerStages = 8;
constexpr int kSamplerSlots = kSamplerStages * kSamplerStateCount;  // flat index stage x 10 + id
constexpr int kStateStackDepth = 32;

// Sampler state ids within a stage.
enum SamplerStateId : int32_t {
    kSamplerMagFilter = 0,
    kSamplerMinFilter = 1,
    kSamplerAddressU = 2,
    kSamplerAddressV = 3,
    kSamplerMipFilter = 4,
    kSamplerMinMip = 5,
    kSamplerMaxMip = 6,
    kSamplerMipBias = 7,
    kSamplerMaxAniso = 8,
    kSamplerMipEnable = 9,  // read by texture binding, never sent through the flush
};

// One row per state: the key the gpu_ state maps use (null: no key) and the default value.
struct StateRow {
    const char* key;
    uint32_t defaultValue;
};
extern const StateRow kRenderStateRows[kRenderStateCount];
extern const StateRow kSamplerStateRows[kSamplerStateCount];

class CRenderStateCache {
public:
    CRenderStateCache() { SetDefaults(); }

    void SetRenderState(int32_t id, uint32_t value);
    void SetSamplerState(int32_t stage, int32_t id, uint32_t value);
    uint32_t GetRenderState(int32_t id) const;
    uint32_t GetSamplerState(int32_t stage, int32_t id) const;
    // The value the vertices queued now were queued under (the requested one becomes it at the
    // next flush).
    uint32_t GetAppliedSamplerState(int32_t stage, int32_t id) const;
    // Sends every dirty state to the back end (render states ascending, then samplers) and
    // clears the pending flag.
    void Flush();
    // Marks all render states and stage 0's samplers dirty, then flushes.
    void ApplyAll();
    // The default tables as both requested and applied values, everything dirty, the stack empty.
    void SetDefaults();
    void PushState();
    void PopState();
    // Requested render states 1..35 as little-endian words.
    void WriteRenderStates(std::vector<uint8_t>& out) const;

    bool Pending() const { return m_pending; }
    bool RenderDirty(int32_t id) const { return id >= 0 && id < kRenderStateCount && ((m_dirtyRender >> id) & 1) != 0; }
    bool SamplerDirty(int32_t stage, int32_t id) const;
    int32_t StackDepth() const { return m_depth; }

private:
    struct Snapshot {
        uint32_t render[kRenderStateCount];
        uint32_t sampler[kSamplerSlots];
    };
    void SetSampler(int32_t slot, uint32_t value);
    void SetSamplerDirty(int32_t slot, bool dirty);
    void UpdatePending() { SetPending(m_dirtyRender != 0 || m_dirtySampler[0] != 0 || m_dirtySampler[1] != 0); }
    // The batcher is told at once: a pending change keeps its next reservation from merging.
    void SetPending(bool pending);

    uint32_t m_requested[kRenderStateCount] = {};
    uint32_t m_applied[kRenderStateCount] = {};
    uint32_t m_requestedSampler[kSamplerSlots] = {};
    uint32_t m_appliedSampler[kSamplerSlots] = {};
    uint64_t m_dirtyRender = 0;
    uint64_t m_dirtySampler[2] = {};  // 80 flags: slots 0..63, then 64..79
    bool m_pending = false;
    Snapshot m_stack[kStateStackDepth] = {};
    int32_t m_depth = 0;
};

extern CRenderStateCache g_RenderStateCache;

// The settings kept beside the cache.
struct GraphicsSettings {
    uint8_t interpolation[kSamplerStages] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t repeat[kSamplerStages] = {};
    bool fogOn = false;
    uint32_t fogColour = 0;
    float fogStart = 0.0f, fogEnd = 1.0f;
    bool perspective = true;
    bool hidden = true;
    bool mode3D = false;             // d3d_start / d3d_end
    bool gameInterpolation = false;  // the header's interpolation option, for resets
    int32_t renderWidth = 640, renderHeight = 480;
    int32_t viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0, viewAngle = 0;
    bool orthographic = true;
    // Set while a projection of the game's own (or the cursor's) is in use: sprites skip culling.
    bool customProjection = false;
    float zNear = 1.0f, zFar = 32000.0f;
    int32_t viewLeft = 0, viewTop = 0, viewRight = 0, viewBottom = 0;
    int32_t cullMinX = 0, cullMinY = 0, cullMaxX = 0, cullMaxY = 0;
    bool cullStale = true;
    int32_t whiteTexture = -1;
    int32_t baseStage = 0;
    int64_t presentMicros = 0;
};
extern GraphicsSettings g_GraphicsSettings;

// Setters and getters behind the draw_set_, d3d_set_ and texture_set_ built-ins.
void GR_D3D_SetAlphaTest(bool on);
void GR_D3D_SetAlphaTestRef(int32_t value);
bool GR_D3D_GetAlphaTest();
int32_t GR_D3D_GetAlphaTestRef();
void GR_D3D_SetBlendMode(int32_t mode);
void GR_D3D_SetBlendModeExt(int32_t source, int32_t destination);
// True while the blend factors are those of blend mode 1 (additive).
bool GR_D3D_IsAdditiveBlend();
void GR_D3D_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void GR_D3D_SetCulling(bool on);
void GR_D3D_SetFog(bool on, uint32_t colour, int32_t start, int32_t end);
void GR_D3D_SetLighting(bool on);
void GR_D3D_SetPerspective(bool on);
void GR_D3D_SetShading(bool smooth);
void GR_D3D_SetZWriteEnable(bool on);
void GR_D3D_SetHidden(bool on);
void GR_D3D_SetTextureBlending(bool on);
void GR_D3D_SetTextureInterpolation(bool on);
void GR_D3D_SetTextureInterpolationExt(int32_t stage, bool on);
void GR_D3D_SetTextureRepeat(bool on);
void GR_D3D_SetTextureRepeatExt(int32_t stage, bool on);
bool GR_D3D_GetTextureInterpolation();
bool GR_D3D_GetTextureRepeat();
