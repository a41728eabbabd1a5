/*
 * Keeps a requested and an applied copy of each render and sampler state, with one dirty bit per
 * state whose two copies differ. The GR_ setters at the end turn drawing options into state words,
 * and some also note the option in g_GraphicsSettings. Requests change only the requested copy and
 * tell the vertex batcher whether anything is pending. Flush then sends the dirty states to the
 * back end and makes the two copies equal. Push and pop save and restore requested values, so a
 * pop goes through the same comparison as an ordinary request.
 */
#include "Files/Graphics/RenderStateCache.h"

#include <bit>
#include <cstring>

#include "Files/Runner/GameHeader.h"
#include "Files/Support/Common.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/VertexBuilderM.h"

namespace {
// Being constexpr, this lets the tables below be built at compile time, so they hold their values
// before the constructor of the global cache reads them.
constexpr uint32_t Float(float f) { return std::bit_cast<uint32_t>(f); }
}  // namespace

// The position of a row is its state id, so rows can't be moved or dropped without changing the
// ids. The dirty flags of all rows share one 64-bit word, and the masks shift by the row count, so
// the table has to stay below 64 rows.
const StateRow kRenderStateRows[kRenderStateCount] = {
    {nullptr, 0},                       // 0 not used
    {"ztestenable", 0},                 // 1 depth test
    {nullptr, 3},                       // 2 fill mode: solid
    {nullptr, 2},                       // 3 shade mode: smooth
    {"zwriteenable", 1},                // 4
    {"alphatestenable", 0},             // 5
    {"srcblend", 5},                    // 6 source alpha
    {"destblend", 6},                   // 7 inverse source alpha
    {"cullmode", 0},                    // 8 none
    {"zfunc", 4},                       // 9 less or equal
    {"alphatestref", 0},                // 10
    {"alphatestfunc", 5},               // 11 greater
    {"blendenable", 1},                 // 12
    {"fogenable", 0},                   // 13
    {nullptr, 0},                       // 14 not used
    {"fogcolor", 0},                    // 15
    {nullptr, 1},                       // 16 fog mode (3 linear while fog is on)
    {"fogstart", Float(0.0f)},          // 17
    {"fogend", Float(1.0f)},            // 18
    {nullptr, 0},                       // 19 not used
    {nullptr, 0},                       // 20 not used
    {nullptr, 0},                       // 21 lighting
    {nullptr, 0},                       // 22 not used
    {nullptr, 3},                       // 23 not used
    {"colorwriteenable", 15},           // 24 red 1, green 2, blue 4, alpha 8
    {nullptr, 0},                       // 25 stencil test
    {nullptr, 1},                       // 26 stencil fail: keep
    {nullptr, 1},                       // 27 stencil depth fail: keep
    {nullptr, 1},                       // 28 stencil pass: keep
    {nullptr, 8},                       // 29 stencil comparison: always
    {nullptr, 0},                       // 30 stencil reference
    {nullptr, 0xFFFFFFFFu},             // 31 stencil read mask
    {nullptr, 0xFFFFFFFFu},             // 32 stencil write mask
    {"sepalphaenable", 0},              // 33
    {"srcblendalpha", 5},               // 34
    {"destblendalpha", 6},              // 35
};

// Indexed by SamplerStateId. One set of rows serves all eight stages, since SetDefaults picks the
// row by slot % 10: slot 23 is stage 2, row 3.
const StateRow kSamplerStateRows[kSamplerStateCount] = {
    {"magfilter", 1},          // 0 point, 1 linear, 2 anisotropic
    {"minfilter", 1},          //
    {"addressu", 0},           // 0 wrap, 1 clamp
    {"addressv", 0},           //
    {"mipfilter", 1},          //
    {"mipmip", Float(0.0f)},   // minimum mip level
    {"maxmip", Float(16.0f)},  //
    {"mipbias", Float(0.0f)},  //
    {"maxaniso", 16},          //
    {"mipenable", 2},          // 0 off, 1 on, 2 marked textures only
};

// The settings first: the cache's constructor writes its defaults into them.
GraphicsSettings g_GraphicsSettings;
CRenderStateCache g_RenderStateCache;

// An unknown id or a value already requested costs nothing more than the test. Otherwise the dirty
// bit is worked out afresh against the applied value. With 1 applied, a request for 0 sets the bit
// and a request for 1 before the next flush clears it, so the back end is sent nothing.
void CRenderStateCache::SetRenderState(int32_t id, uint32_t value) {
    if (id < 0 || id >= kRenderStateCount || m_requested[id] == value) return;
    const uint64_t bit = uint64_t(1) << id;
    if (value == m_applied[id])
        m_dirtyRender &= ~bit;
    else
        m_dirtyRender |= bit;
    m_requested[id] = value;
    // This can also lower the pending flag, when the request has undone the last outstanding
    // change.
    UpdatePending();
}

// Slot 70 lands in word 1 (70 >> 6), bit 6 (70 & 63). The slot isn't range checked here.
void CRenderStateCache::SetSamplerDirty(int32_t slot, bool dirty) {
    const uint64_t bit = uint64_t(1) << (slot & 63);
    uint64_t& word = m_dirtySampler[slot >> 6];
    word = dirty ? (word | bit) : (word & ~bit);
}

bool CRenderStateCache::SamplerDirty(int32_t stage, int32_t id) const {
    if (stage < 0 || stage >= kSamplerStages || id < 0 || id >= kSamplerStateCount) return false;
    const int32_t slot = stage * kSamplerStateCount + id;
    return ((m_dirtySampler[slot >> 6] >> (slot & 63)) & 1) != 0;
}

// The sampler counterpart of SetRenderState. It trusts its slot: SetSamplerState checks stage and
// id before combining them, and PopState loops over valid slots only.
void CRenderStateCache::SetSampler(int32_t slot, uint32_t value) {
    if (m_requestedSampler[slot] == value) return;
    SetSamplerDirty(slot, value != m_appliedSampler[slot]);
    m_requestedSampler[slot] = value;
    UpdatePending();
}

void CRenderStateCache::SetSamplerState(int32_t stage, int32_t id, uint32_t value) {
    if (stage < 0 || stage >= kSamplerStages || id < 0 || id >= kSamplerStateCount) return;
    SetSampler(stage * kSamplerStateCount + id, value);
}

// Returns the requested value, which the back end may not have received yet. An id out of range
// gives 0, which can't be told from a state that really is 0.
uint32_t CRenderStateCache::GetRenderState(int32_t id) const {
    return id >= 0 && id < kRenderStateCount ? m_requested[id] : 0;
}

uint32_t CRenderStateCache::GetSamplerState(int32_t stage, int32_t id) const {
    if (stage < 0 || stage >= kSamplerStages || id < 0 || id >= kSamplerStateCount) return 0;
    return m_requestedSampler[stage * kSamplerStateCount + id];
}

uint32_t CRenderStateCache::GetAppliedSamplerState(int32_t stage, int32_t id) const {
    if (stage < 0 || stage >= kSamplerStages || id < 0 || id >= kSamplerStateCount) return 0;
    return m_appliedSampler[stage * kSamplerStateCount + id];
}

// Every change of m_pending goes through here, so that the batcher's flag and the cache's own stay
// equal.
void CRenderStateCache::SetPending(bool pending) {
    m_pending = pending;
    VertexBuilderM_SetStatePending(pending);
}

void CRenderStateCache::Flush() {
    if (m_dirtyRender != 0) {
        // The camera mode is passed on only when at least one render state is dirty, and ahead of
        // those states.
        GraphicsM_SetCameraMode(g_GameHeader.isVersion2);
        for (int32_t id = 0; id < kRenderStateCount; ++id) {
            if (((m_dirtyRender >> id) & 1) == 0) continue;
            GraphicsM_SetRenderState(id, m_requested[id]);
            m_applied[id] = m_requested[id];
        }
        m_dirtyRender = 0;
    }
    if (m_dirtySampler[0] != 0 || m_dirtySampler[1] != 0) {
        // The slot splits back into stage and id by division and remainder: slot 47 is stage 4, id
        // 7.
        for (int32_t slot = 0; slot < kSamplerSlots; ++slot) {
            if (((m_dirtySampler[slot >> 6] >> (slot & 63)) & 1) == 0) continue;
            const int32_t id = slot % kSamplerStateCount;
            // The mip mode is read when a texture is bound; the back end has no such sampler value.
            if (id != kSamplerMipEnable) GraphicsM_SetSamplerState(slot / kSamplerStateCount, id, m_requestedSampler[slot]);
            // The mip mode is copied too, although it isn't sent; otherwise its applied value
            // would never catch up with the requested one.
            m_appliedSampler[slot] = m_requestedSampler[slot];
        }
        m_dirtySampler[0] = m_dirtySampler[1] = 0;
    }
    SetPending(false);
}

void CRenderStateCache::ApplyAll() {
    // Setting the bits by hand makes Flush send states whose requested and applied values already
    // agree.
    m_dirtyRender = (uint64_t(1) << kRenderStateCount) - 1;
    // Stage 0 owns the lowest ten bits. They are or-ed in, so that changes already waiting on
    // other stages stay marked and go out in the same flush.
    m_dirtySampler[0] |= (uint64_t(1) << kSamplerStateCount) - 1;
    SetPending(true);
    Flush();
}

// Runs from the constructor as well, so it writes to g_GraphicsSettings during static
// initialisation. Only the settings named here are reset; mode3D, the view and the viewport keep
// their values.
void CRenderStateCache::SetDefaults() {
    GraphicsSettings& s = g_GraphicsSettings;
    s.perspective = s.hidden = true;
    std::memset(s.interpolation, 1, sizeof s.interpolation);
    std::memset(s.repeat, 0, sizeof s.repeat);
    s.fogOn = false;
    s.fogColour = 0;
    s.fogStart = 0.0f;
    s.fogEnd = 1.0f;
    for (int32_t id = 0; id < kRenderStateCount; ++id) m_requested[id] = m_applied[id] = kRenderStateRows[id].defaultValue;
    for (int32_t slot = 0; slot < kSamplerSlots; ++slot)
        m_requestedSampler[slot] = m_appliedSampler[slot] = kSamplerStateRows[slot % kSamplerStateCount].defaultValue;
    // Both copies now agree, so a comparison would find nothing to send. The bits are set directly
    // to have the defaults reach the back end.
    m_dirtyRender = (uint64_t(1) << kRenderStateCount) - 1;
    m_dirtySampler[0] = ~uint64_t(0);
    // The second word holds the remaining 16 slots, 64 to 79, giving the mask 0xFFFF. Bits above
    // that belong to no slot and must stay clear, because UpdatePending tests the whole word.
    m_dirtySampler[1] = (uint64_t(1) << (kSamplerSlots - 64)) - 1;
    SetPending(true);
    m_depth = 0;
}

// Saves the requested values, so changes not yet flushed are part of the snapshot, and nothing is
// sent. The options in g_GraphicsSettings aren't included. When all 32 entries are taken, nothing
// is saved.
void CRenderStateCache::PushState() {
    if (m_depth >= kStateStackDepth) {
        DebugConsole->Output("GPU state stack has run out of space\n");
        return;
    }
    Snapshot& top = m_stack[m_depth++];
    std::memcpy(top.render, m_requested, sizeof top.render);
    std::memcpy(top.sampler, m_requestedSampler, sizeof top.sampler);
}

void CRenderStateCache::PopState() {
    // Overflow and underflow are the stack's own reports, whoever pushes (the built-ins, the surface
    // copies, the layer renderer): both go to the debug console and the game goes on.
    if (m_depth > 0)
        --m_depth;
    else
        DebugConsole->Output("Attempting to drop below bottom of GPU state stack\n");
    const Snapshot& snapshot = m_stack[m_depth];
    // Restoring through the setters marks only the states that differ from the applied ones; a
    // push and pop with no change between them adds no work to the next flush.
    for (int32_t id = 0; id < kRenderStateCount; ++id) SetRenderState(id, snapshot.render[id]);
    for (int32_t slot = 0; slot < kSamplerSlots; ++slot) SetSampler(slot, snapshot.sampler[slot]);
}

// Appends 35 x 4 = 140 bytes and leaves what the vector already holds. A fog end of 1.0, the word
// 0x3F800000, comes out as 00 00 80 3F.
void CRenderStateCache::WriteRenderStates(std::vector<uint8_t>& out) const {
    for (int32_t id = 1; id < kRenderStateCount; ++id)
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(m_requested[id] >> shift));
}

// ---------------------------------------------------------------------------------------------
// Setters and getters of the built-ins.

namespace {
CRenderStateCache& Cache() { return g_RenderStateCache; }

// Alpha gets the same factors as colour, so a blend mode replaces any separate alpha factors
// requested before.
void SetBlendPair(uint32_t source, uint32_t destination) {
    Cache().SetRenderState(kRsColourSource, source);
    Cache().SetRenderState(kRsColourDestination, destination);
    Cache().SetRenderState(kRsAlphaSource, source);
    Cache().SetRenderState(kRsAlphaDestination, destination);
}

// The setting is kept for the getter and the two filters for the GPU. The stage indexes the array
// unchecked, so callers must pass 0 to 7. The mip filter isn't touched.
void SetStageInterpolation(int32_t stage, bool on) {
    g_GraphicsSettings.interpolation[stage] = on ? 1 : 0;
    Cache().SetSamplerState(stage, kSamplerMagFilter, on ? 1 : 0);
    Cache().SetSamplerState(stage, kSamplerMinFilter, on ? 1 : 0);
}

// The sense flips here: the setting is 1 for repeat, while the address state is 0 for wrap and 1
// for clamp.
void SetStageRepeat(int32_t stage, bool on) {
    g_GraphicsSettings.repeat[stage] = on ? 1 : 0;
    Cache().SetSamplerState(stage, kSamplerAddressU, on ? 0 : 1);
    Cache().SetSamplerState(stage, kSamplerAddressV, on ? 0 : 1);
}
}  // namespace

void GR_D3D_SetAlphaTest(bool on) {
    // Without a device the request is dropped, not kept for later.
    if (DisplayM_HasDevice()) Cache().SetRenderState(kRsAlphaTest, on ? 1 : 0);
}
void GR_D3D_SetAlphaTestRef(int32_t value) { Cache().SetRenderState(kRsAlphaReference, static_cast<uint32_t>(value)); }
bool GR_D3D_GetAlphaTest() { return Cache().GetRenderState(kRsAlphaTest) != 0; }
int32_t GR_D3D_GetAlphaTestRef() { return static_cast<int32_t>(Cache().GetRenderState(kRsAlphaReference)); }

void GR_D3D_SetBlendMode(int32_t mode) {
    switch (mode) {
        case 1: SetBlendPair(5, 2); break;  // bm_add: source alpha, one
        case 2: SetBlendPair(5, 4); break;  // bm_max: source alpha, inverse source colour
        case 3: SetBlendPair(1, 4); break;  // bm_subtract: zero, inverse source colour
        default: SetBlendPair(5, 6); break;  // bm_normal
    }
}

// Judges by the requested colour factors alone, so the pair 5, 2 set through
// GR_D3D_SetBlendModeExt counts as additive too.
bool GR_D3D_IsAdditiveBlend() {
    return Cache().GetRenderState(kRsColourSource) == 5 && Cache().GetRenderState(kRsColourDestination) == 2;
}

void GR_D3D_SetBlendModeExt(int32_t source, int32_t destination) {
    SetBlendPair(static_cast<uint32_t>(source), static_cast<uint32_t>(destination));
}

// Red and blue alone, for example, give 1 + 4 = 5.
void GR_D3D_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
    Cache().SetRenderState(kRsColourWriteMask, (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u));
}

void GR_D3D_SetCulling(bool on) { Cache().SetRenderState(kRsCullMode, on ? 2 : 0); }

void GR_D3D_SetFog(bool on, uint32_t colour, int32_t start, int32_t end) {
    GraphicsSettings& s = g_GraphicsSettings;
    s.fogOn = on;
    s.fogColour = colour | 0xFF000000u;
    // Start and end are 16-bit signed values: 70000 is 4464.
    s.fogStart = static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(start)));
    // Values from 32768 to 65535 turn negative: 40000 becomes -25536.
    s.fogEnd = static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(end)));
    // Switching fog off requests only the enable state. The settings have taken the new colour and
    // range, while the cache keeps the earlier words.
    if (!on) {
        Cache().SetRenderState(kRsFog, 0);
        return;
    }
    Cache().SetRenderState(kRsFog, 1);
    Cache().SetRenderState(16, 3);  // fog mode: linear
    Cache().SetRenderState(kRsFogColour, s.fogColour);
    Cache().SetRenderState(kRsFogStart, Float(s.fogStart));
    Cache().SetRenderState(kRsFogEnd, Float(s.fogEnd));
}

void GR_D3D_SetLighting(bool on) { Cache().SetRenderState(kRsLighting, on ? 1 : 0); }
void GR_D3D_SetPerspective(bool on) { g_GraphicsSettings.perspective = on; }
void GR_D3D_SetShading(bool smooth) { Cache().SetRenderState(3, smooth ? 2 : 1); }
void GR_D3D_SetZWriteEnable(bool on) { Cache().SetRenderState(kRsDepthWrite, on ? 1 : 0); }

// The depth test needs both this flag and 3D mode. A later change of mode3D alone doesn't alter
// it; the state has to be requested again.
void GR_D3D_SetHidden(bool on) {
    g_GraphicsSettings.hidden = on;
    Cache().SetRenderState(kRsDepthTest, g_GraphicsSettings.mode3D && on ? 1 : 0);
}

void GR_D3D_SetTextureBlending(bool) { VertexBuilderM_Flush(); }

void GR_D3D_SetTextureInterpolation(bool on) {
    for (int32_t stage = 0; stage < kSamplerStages; ++stage) SetStageInterpolation(stage, on);
}
// A stage outside 0 to 7 is ignored, which protects the settings array as well as the cache.
void GR_D3D_SetTextureInterpolationExt(int32_t stage, bool on) {
    if (stage >= 0 && stage < kSamplerStages) SetStageInterpolation(stage, on);
}
void GR_D3D_SetTextureRepeat(bool on) {
    for (int32_t stage = 0; stage < kSamplerStages; ++stage) SetStageRepeat(stage, on);
}
void GR_D3D_SetTextureRepeatExt(int32_t stage, bool on) {
    if (stage >= 0 && stage < kSamplerStages) SetStageRepeat(stage, on);
}
// Stage 0 answers for all stages, so a change made to another stage through the Ext setter doesn't
// show here.
bool GR_D3D_GetTextureInterpolation() { return g_GraphicsSettings.interpolation[0] != 0; }
bool GR_D3D_GetTextureRepeat() { return g_GraphicsSettings.repeat[0] != 0; }
