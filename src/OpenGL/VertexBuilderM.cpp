#include "OpenGL/VertexBuilderM.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Support/Common.h"
#include "OpenGL/BuiltinShadersM.h"
#include "OpenGL/GLApi.h"
#include "OpenGL/GraphicsHooks.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/ShaderM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/TexturesM.h"

namespace {

constexpr int32_t kLargestBuiltinVertex = 36;
// Buffer 0 holds three full batches: a full batch of a fan, drawn as a list, still fits.
constexpr int32_t kRingVertices[kRingBuffers] = {0xC000, 1024, 1024, 1024};

// ---------------------------------------------------------------------------------------------
// Vertex layouts: which bytes of a vertex feed which input of a program.

struct LayoutElement {
    int32_t usage;
    int32_t semanticIndex;
    int32_t type;
    int32_t offset;
};

// The built-in kinds' elements (usage, index, type, offset): 16 ColourVertex, 24 TexturedVertex,
// 36 NormalVertex.
constexpr LayoutElement kColourElements[] = {{1, 0, 3, 0}, {2, 0, 5, 12}};
constexpr LayoutElement kTexturedElements[] = {{1, 0, 3, 12}, {2, 0, 5, 8}, {4, 0, 2, 0}};
constexpr LayoutElement kNormalElements[] = {{1, 0, 3, 0}, {3, 0, 3, 12}, {2, 0, 5, 24}, {4, 0, 2, 28}};

struct Attribute {
    GLuint location;
    GLint size;
    GLenum type;
    GLboolean normalised;
    int32_t offset;
};

// One vertex array per layout; its pointers are re-aimed only when the buffer or the stride
// changes (the ring's offsets are multiples of the stride and become the first vertex).
struct VertexLayout {
    std::vector<Attribute> attributes;
    GLuint vertexArray = 0;
    GLuint boundBuffer = 0;
    int32_t boundBase = -1;
    int32_t boundStride = 0;
};

struct LayoutCacheEntry {
    int32_t kind;
    VertexLayout* layout;  // null when the format did not match the program
};
struct LayoutCache {
    size_t lastHit = 0;
    std::vector<LayoutCacheEntry> entries;
};

Attribute AttributeFor(const LayoutElement& e, GLuint location) {
    switch (e.type) {
        case 1: case 2: case 3: case 4: return {location, e.type, GL_FLOAT, GL_FALSE, e.offset};
        case 5: return {location, 4, GL_UNSIGNED_BYTE, GL_TRUE, e.offset};
        default: return {location, 4, GL_UNSIGNED_BYTE, GL_FALSE, e.offset};
    }
}

// For each input of a program, the element of that usage and occurrence; null when one is missing.
VertexLayout* BuildLayoutFor(const LayoutElement* elements, int count, const ShaderInput* programInputs, int inputCount) {
    auto layout = std::make_unique<VertexLayout>();
    for (int i = 0; i < inputCount; ++i) {
        const ShaderInput& in = programInputs[i];
        const LayoutElement* found = nullptr;
        for (int e = 0; e < count && found == nullptr; ++e)
            if (elements[e].usage == in.usage && elements[e].semanticIndex == in.semanticIndex) found = &elements[e];
        if (found == nullptr) return nullptr;
        layout->attributes.push_back(AttributeFor(*found, in.location));
    }
    g_GL.GenVertexArrays(1, &layout->vertexArray);
    if (!DisplayM_CheckError("GR_D3D_Device->CreateInputLayout", __FILE__, __LINE__)) return nullptr;
    return layout.release();
}

VertexLayout* BuildLayout(const LayoutElement* elements, int count, BuiltinProgram program) {
    const ShaderInputs inputs = BuiltinShaders_Inputs(program);
    return BuildLayoutFor(elements, count, inputs.inputs, inputs.count);
}

// Every layout aimed at a buffer about to be deleted aims again on its next draw: the name may
// come back for another buffer.
void ForgetBufferInLayouts(GLuint buffer);

void DeleteLayout(VertexLayout*& layout) {
    if (layout == nullptr) return;
    if (layout->vertexArray != 0 && DisplayM_HasDevice()) g_GL.DeleteVertexArrays(1, &layout->vertexArray);
    delete layout;
    layout = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Module state.

struct VertexBatch {
    alignas(16) uint8_t memory[kBatchMaxBytes];
    int32_t primitive = -1;
    GPUTexture* texture = nullptr;
    int32_t strideOrFormat = 0;
    int32_t stride = 0;
    int32_t count = 0;
    bool noMerge = true;
    int ringIndex = 0;
    int32_t ringOffset = 0;
    int32_t ringCapacity[kRingBuffers] = {};
};

struct Builder {
    VertexBatch batch;
    GLuint ring[kRingBuffers] = {};
    // Compiled on first use: a software rasteriser takes a while over each, and many games
    // never draw with some of them. A program that failed is not tried again.
    GLuint programs[kBuiltinProgramCount][kShaderVariants] = {};
    bool programTried[kBuiltinProgramCount][kShaderVariants] = {};
    // The built-in kinds' layouts: ColourVertex, TexturedVertex, NormalVertex (3D shaders), and
    // NormalVertex and TexturedVertex as the colour shaders read them.
    VertexLayout* colourLayout = nullptr;
    VertexLayout* texturedLayout = nullptr;
    VertexLayout* normalLayout = nullptr;
    VertexLayout* normalAsColourLayout = nullptr;
    VertexLayout* texturedAsColourLayout = nullptr;
    // User formats, one cache per program.
    LayoutCache formatLayouts[kBuiltinProgramCount];
    // Every vertex kind drawn with a game's program, one cache per program.
    std::vector<LayoutCache> userLayouts;
    std::vector<uint8_t> fanScratch;
};
std::unique_ptr<Builder> s_builder = std::make_unique<Builder>();

VertexBatch& Batch() { return s_builder->batch; }
// The engine's render-state cache has changes not yet sent (VertexBuilderM_SetStatePending).
bool s_statePending = false;
// Counts the devices the batcher was made on: device buffers of an earlier one are gone.
uint32_t s_deviceGeneration = 0;

void ForgetBufferInLayouts(GLuint buffer) {
    Builder& s = *s_builder;
    for (VertexLayout* layout :
         {s.colourLayout, s.texturedLayout, s.normalLayout, s.normalAsColourLayout, s.texturedAsColourLayout})
        if (layout != nullptr && layout->boundBuffer == buffer) layout->boundBuffer = 0;
    const auto forget = [buffer](LayoutCache& cache) {
        for (LayoutCacheEntry& entry : cache.entries)
            if (entry.layout != nullptr && entry.layout->boundBuffer == buffer) entry.layout->boundBuffer = 0;
    };
    for (LayoutCache& cache : s.formatLayouts) forget(cache);
    for (LayoutCache& cache : s.userLayouts) forget(cache);
}

const VertexFormatInfo* FindFormat(int32_t id) {
    return g_GraphicsHooks.findVertexFormat != nullptr ? g_GraphicsHooks.findVertexFormat(id) : nullptr;
}

bool IsFormatId(int32_t strideOrFormat) { return (strideOrFormat & kVertexFormatTag) != 0; }

// The byte size of a vertex kind; an unknown format id is reported and counts 1.
int32_t StrideOf(int32_t strideOrFormat) {
    if (!IsFormatId(strideOrFormat)) return strideOrFormat;
    if (const VertexFormatInfo* format = FindFormat(strideOrFormat)) return format->byteSize;
    OutputConsole->Output("Invalid vertex format: 0x%x\n", static_cast<uint32_t>(strideOrFormat));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The OpenGL device of the batch.

bool GLRingExists(int index) { return s_builder->ring[index] != 0; }

void GLGrowRing(int index, int32_t bytes) {
    g_GL.BindBuffer(GL_ARRAY_BUFFER, s_builder->ring[index]);
    g_GL.BufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    DisplayM_CheckError("GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
}

// Appending never waits for draws still reading earlier bytes: they lie before the offset, in
// storage the buffer has had since it was last started afresh. A buffer started afresh is mapped
// with invalidation alone: draws queued earlier (this frame or the last) may still read its old
// bytes, and the driver then hands out new storage; told not to synchronise as well, a driver may
// write over them in place.
void* GLMapRing(int index, int32_t offset, int32_t size, bool discard) {
    g_GL.BindBuffer(GL_ARRAY_BUFFER, s_builder->ring[index]);
    const GLbitfield access = GL_MAP_WRITE_BIT | (discard ? GL_MAP_INVALIDATE_BUFFER_BIT
                                                          : GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    void* bytes = g_GL.MapBufferRange(GL_ARRAY_BUFFER, offset, size, access);
    if (bytes == nullptr) DisplayM_CheckError("GR_D3D_Context->Map", __FILE__, __LINE__);
    return bytes;
}

void GLUnmapRing(int index) {
    g_GL.BindBuffer(GL_ARRAY_BUFFER, s_builder->ring[index]);
    g_GL.UnmapBuffer(GL_ARRAY_BUFFER);
}

// A game's program reads the batch texture where its cv_BaseTexture sampler is (nowhere without one).
void GLSetTexture(GPUTexture* texture) { TexturesM_SetTexture(ShaderM_BaseTextureStage(), texture); }

void GLDraw(int32_t primitive, int32_t count, int32_t byteOffset, int32_t strideOrFormat, int ringIndex) {
    VertexBuilderM_Draw(primitive, count, byteOffset, strideOrFormat, s_builder->ring[ringIndex]);
}

const VertexBuilderDevice kGLDevice = {GLRingExists, GLGrowRing, GLMapRing, GLUnmapRing, GLSetTexture, GLDraw};
const VertexBuilderDevice* s_device = &kGLDevice;

void ResetRing() {
    VertexBatch& b = Batch();
    b.ringIndex = 0;
    b.ringOffset = 0;
    for (int i = 0; i < kRingBuffers; ++i) b.ringCapacity[i] = kRingVertices[i] * kLargestBuiltinVertex;
}

// Copies the batch into the mapped bytes and gives the vertices to draw; a fan becomes one
// triangle per vertex after the second. A fan's triangle with a corner repeated covers no pixel
// and is left out: the software rasteriser drops a whole draw whose last triangle is such a
// sliver lying along a screen row (a four-colour rectangle closes on its first corner, which a
// view turned by a quarter turn lays along a row).
int32_t CopyVertices(uint8_t* out, const VertexBatch& b) {
    const size_t stride = static_cast<size_t>(b.stride);
    if (b.primitive != kPrimTriangleFan) {
        std::memcpy(out, b.memory, static_cast<size_t>(b.count) * stride);
        return b.count;
    }
    const auto vertex = [&](int32_t i) { return b.memory + static_cast<size_t>(i) * stride; };
    const auto same = [&](int32_t i, int32_t j) { return std::memcmp(vertex(i), vertex(j), stride) == 0; };
    int32_t written = 0;
    for (int32_t i = 1; i + 1 < b.count; ++i) {
        if (same(0, i) || same(0, i + 1) || same(i, i + 1)) continue;
        std::memcpy(out, vertex(0), stride);
        std::memcpy(out + stride, vertex(i), 2 * stride);
        out += 3 * stride;
        written += 3;
    }
    return written;
}

// Picks the ring buffer that takes bytes: the current one after the current offset, else the
// next one with room from its start. A batch that fits none (user formats wider than the
// built-in vertices) makes buffer 0 large enough.
bool PlaceInRing(VertexBatch& b, int32_t bytes, bool& discard) {
    b.ringOffset = (b.ringOffset + b.stride - 1) / b.stride * b.stride;
    discard = b.ringOffset == 0;
    if (b.ringOffset + bytes <= b.ringCapacity[b.ringIndex]) return true;
    b.ringOffset = 0;
    discard = true;
    const int start = b.ringIndex;
    do {
        b.ringIndex = (b.ringIndex + 1) % kRingBuffers;
        if (bytes <= b.ringCapacity[b.ringIndex] && s_device->ringExists(b.ringIndex)) return true;
    } while (b.ringIndex != start);
    b.ringIndex = 0;
    s_device->growRing(0, bytes);
    b.ringCapacity[0] = bytes;
    return true;
}

void FlushStateCache() {
    if (g_GraphicsHooks.flushStateCache != nullptr) g_GraphicsHooks.flushStateCache();
}

// ---------------------------------------------------------------------------------------------
// Drawing.

// The cache's layout of a vertex kind, made on first use from the kind's elements and the
// program's inputs; a failure is reported once and remembered.
VertexLayout* CachedLayout(LayoutCache& cache, int32_t kind, const ShaderInput* inputs, int inputCount) {
    if (cache.lastHit < cache.entries.size() && cache.entries[cache.lastHit].kind == kind)
        return cache.entries[cache.lastHit].layout;
    for (size_t i = 0; i < cache.entries.size(); ++i)
        if (cache.entries[i].kind == kind) {
            cache.lastHit = i;
            return cache.entries[i].layout;
        }
    std::vector<LayoutElement> elements;
    if (IsFormatId(kind)) {
        if (const VertexFormatInfo* format = FindFormat(kind))
            for (int32_t i = 0; i < format->elementCount; ++i) {
                const VertexInputElement& e = format->elements[i];
                elements.push_back({e.usage, e.semanticIndex, e.type, e.offset});
            }
    } else if (kind == 16) {
        elements.assign(std::begin(kColourElements), std::end(kColourElements));
    } else if (kind == 24) {
        elements.assign(std::begin(kTexturedElements), std::end(kTexturedElements));
    } else if (kind == 36) {
        elements.assign(std::begin(kNormalElements), std::end(kNormalElements));
    }
    VertexLayout* layout = BuildLayoutFor(elements.data(), static_cast<int>(elements.size()), inputs, inputCount);
    if (layout == nullptr)
        OutputConsole->Output("Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
    cache.entries.push_back({kind, layout});
    cache.lastHit = cache.entries.size() - 1;
    return layout;
}

VertexLayout* CachedFormatLayout(BuiltinProgram program, int32_t id, const VertexFormatInfo&) {
    const ShaderInputs inputs = BuiltinShaders_Inputs(program);
    return CachedLayout(s_builder->formatLayouts[program], id, inputs.inputs, inputs.count);
}

// A game program's layout of a vertex kind: its inputs by (usage, semantic index) at their
// registers' locations.
VertexLayout* UserLayout(int32_t program, int32_t kind) {
    std::vector<LayoutCache>& caches = s_builder->userLayouts;
    if (static_cast<size_t>(program) >= caches.size()) caches.resize(static_cast<size_t>(program) + 1);
    std::vector<ShaderInput> inputs;
    if (const std::vector<ShaderMInput>* given = ShaderM_Inputs(program))
        for (const ShaderMInput& in : *given) inputs.push_back({in.usage, in.semanticIndex, in.location});
    return CachedLayout(caches[static_cast<size_t>(program)], kind, inputs.data(), static_cast<int>(inputs.size()));
}

struct DrawChoice {
    BuiltinProgram program;
    VertexLayout* layout;
};

// The program in the variant the alpha test and fog states ask for.
GLuint Program(BuiltinProgram program) {
    Builder& s = *s_builder;
    const RenderStateBlock& state = StateManager_GetBlock();
    const int variant = BuiltinShaders_Variant(state.alphaTest, state.fog);
    if (!s.programTried[program][variant]) {
        s.programTried[program][variant] = true;
        s.programs[program][variant] = BuiltinShaders_Create(program, variant);
    }
    return s.programs[program][variant];
}

BuiltinProgram Program3D() { return StateManager_LightingOn() ? kProgramLit3D : kProgram3D; }

DrawChoice Choose(int32_t strideOrFormat) {
    Builder& s = *s_builder;
    if (IsFormatId(strideOrFormat)) {
        const VertexFormatInfo* format = FindFormat(strideOrFormat);
        const uint32_t mask = format != nullptr ? format->usageMask : 0;
        BuiltinProgram program;
        switch (mask) {
            case 0x6: program = kProgramColour; break;
            case 0x16: program = kProgramTextured; break;
            case 0x1E: program = Program3D(); break;
            default: return {kProgramColour, s.normalAsColourLayout};
        }
        return {program, CachedFormatLayout(program, strideOrFormat, *format)};
    }
    switch (strideOrFormat) {
        case 16: return {kProgramColour, s.colourLayout};
        case 24: return {kProgramTextured, s.texturedLayout};
        case 36: return {Program3D(), s.normalLayout};
        default: return {kProgramColour, s.normalAsColourLayout};
    }
}

// A script's shader without a program draws with the colour shaders. Each kind keeps its own
// layout: read as a NormalVertex, a smaller vertex would give positions and colours from the wrong
// bytes and read past the end of its buffer.
DrawChoice ChooseColour(int32_t strideOrFormat) {
    Builder& s = *s_builder;
    if (IsFormatId(strideOrFormat)) {
        const VertexFormatInfo* format = FindFormat(strideOrFormat);
        if (format == nullptr || !VertexBuilderM_CanEmulateFormat(format->usageMask))
            return {kProgramColour, s.normalAsColourLayout};
        return {kProgramColour, CachedFormatLayout(kProgramColour, strideOrFormat, *format)};
    }
    switch (strideOrFormat) {
        case 16: return {kProgramColour, s.colourLayout};
        case 24: return {kProgramColour, s.texturedAsColourLayout};
        default: return {kProgramColour, s.normalAsColourLayout};
    }
}

GLenum Topology(int32_t primitive) {
    switch (primitive) {
        case kPrimLineList: return GL_LINES;
        case kPrimLineStrip: return GL_LINE_STRIP;
        case kPrimTriangleList: return GL_TRIANGLES;
        case kPrimTriangleStrip: return GL_TRIANGLE_STRIP;
        default: return GL_POINTS;
    }
}

void AimLayout(VertexLayout& layout, GLuint buffer, int32_t base, int32_t stride) {
    g_GL.BindVertexArray(layout.vertexArray);
    if (layout.boundBuffer == buffer && layout.boundBase == base && layout.boundStride == stride) return;
    g_GL.BindBuffer(GL_ARRAY_BUFFER, buffer);
    for (const Attribute& a : layout.attributes) {
        g_GL.EnableVertexAttribArray(a.location);
        g_GL.VertexAttribPointer(a.location, a.size, a.type, a.normalised, stride,
                                 reinterpret_cast<const void*>(static_cast<uintptr_t>(base + a.offset)));
    }
    layout.boundBuffer = buffer;
    layout.boundBase = base;
    layout.boundStride = stride;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void VertexBuilderM_SetStatePending(bool pending) { s_statePending = pending; }

void* VertexBuilderM_Alloc(int32_t primitive, GPUTexture* texture, int32_t strideOrFormat, int32_t count) {
    VertexBatch& b = Batch();
    const bool merges = b.primitive == primitive && b.texture == texture && b.strideOrFormat == strideOrFormat &&
                        !b.noMerge &&
                        !s_statePending &&
                        count >= 0 && b.count + count <= kBatchMaxVertices &&
                        static_cast<int64_t>(b.count + count) * b.stride <= kBatchMaxBytes;
    if (!merges) {
        VertexBuilderM_Flush();
        b.primitive = primitive;
        b.texture = texture;
        b.strideOrFormat = strideOrFormat;
        b.stride = StrideOf(strideOrFormat);
        b.noMerge = primitive == kPrimLineStrip || primitive == kPrimTriangleStrip || primitive == kPrimTriangleFan;
        // Callers cut long runs to fit the batch memory; one that does not is refused, not written past it.
        if (count < 0 || static_cast<int64_t>(count) * b.stride > kBatchMaxBytes) {
            b.primitive = -1;
            b.texture = nullptr;
            return nullptr;
        }
    }
    void* at = b.memory + static_cast<size_t>(b.count) * static_cast<size_t>(b.stride);
    b.count += count;
    return at;
}

void VertexBuilderM_Flush() {
    VertexBatch& b = Batch();
    if (b.primitive < 0) return FlushStateCache();
    const bool fan = b.primitive == kPrimTriangleFan;
    const int32_t drawKind = fan ? kPrimTriangleList : b.primitive;
    const int32_t drawCount = fan ? std::max(0, 3 * (b.count - 2)) : b.count;
    const int32_t bytes = drawCount * b.stride;
    if (drawCount > 0 && s_device->ringExists(b.ringIndex)) {
        bool discard = false;
        PlaceInRing(b, bytes, discard);
        if (auto* out = static_cast<uint8_t*>(s_device->mapRing(b.ringIndex, b.ringOffset, bytes, discard))) {
            const int32_t written = CopyVertices(out, b);
            s_device->unmapRing(b.ringIndex);
            s_device->setTexture(b.texture);
            if (written > 0) s_device->draw(drawKind, written, b.ringOffset, b.strideOrFormat, b.ringIndex);
        }
        b.ringOffset += bytes;
    }
    b.primitive = -1;
    b.texture = nullptr;
    b.noMerge = true;
    b.count = 0;
    ++g_DeviceFrameStats.drawCalls;
    FlushStateCache();
}

void VertexBuilderM_Release(int32_t n) {
    VertexBatch& b = Batch();
    b.count = std::max(0, b.count - std::max(0, n));
}

void VertexBuilderM_Reset() {
    VertexBatch& b = Batch();
    b.primitive = -1;
    b.texture = nullptr;
    b.count = 0;
}

int32_t VertexBuilderM_GetMaxVerts() { return kBatchMaxVertices; }
int32_t VertexBuilderM_GetMaxBytes() { return kBatchMaxBytes; }

void VertexBuilderM_ForgetTexture(GPUTexture* texture) {
    if (texture != nullptr && Batch().primitive >= 0 && Batch().texture == texture) VertexBuilderM_Flush();
}

bool VertexBuilderM_Create() {
    VertexBuilderM_Destroy();
    ResetRing();
    if (!DisplayM_HasDevice()) return false;
    ++s_deviceGeneration;
    Builder& s = *s_builder;
    for (int i = 0; i < kRingBuffers; ++i) {
        g_GL.GenBuffers(1, &s.ring[i]);
        g_GL.BindBuffer(GL_ARRAY_BUFFER, s.ring[i]);
        g_GL.BufferData(GL_ARRAY_BUFFER, s.batch.ringCapacity[i], nullptr, GL_STREAM_DRAW);
        if (!DisplayM_CheckError("GR_D3D_Device->CreateBuffer", __FILE__, __LINE__)) {
            g_GL.DeleteBuffers(1, &s.ring[i]);
            s.ring[i] = 0;
        }
    }
    s.colourLayout = BuildLayout(kColourElements, 2, kProgramColour);
    s.texturedLayout = BuildLayout(kTexturedElements, 3, kProgramTextured);
    s.normalLayout = BuildLayout(kNormalElements, 4, kProgram3D);
    s.normalAsColourLayout = BuildLayout(kNormalElements, 4, kProgramColour);
    s.texturedAsColourLayout = BuildLayout(kTexturedElements, 3, kProgramColour);
    return true;
}

void VertexBuilderM_Destroy() {
    Builder& s = *s_builder;
    const bool alive = DisplayM_HasDevice();
    for (GLuint& buffer : s.ring) {
        if (buffer != 0 && alive) g_GL.DeleteBuffers(1, &buffer);
        buffer = 0;
    }
    for (int i = 0; i < kBuiltinProgramCount; ++i)
        for (int v = 0; v < kShaderVariants; ++v) {
            BuiltinShaders_Destroy(s.programs[i][v]);
            s.programs[i][v] = 0;
            s.programTried[i][v] = false;
        }
    DeleteLayout(s.colourLayout);
    DeleteLayout(s.texturedLayout);
    DeleteLayout(s.normalLayout);
    DeleteLayout(s.normalAsColourLayout);
    DeleteLayout(s.texturedAsColourLayout);
    for (LayoutCache& cache : s.formatLayouts) {
        for (LayoutCacheEntry& entry : cache.entries) DeleteLayout(entry.layout);
        cache = LayoutCache{};
    }
    for (LayoutCache& cache : s.userLayouts)
        for (LayoutCacheEntry& entry : cache.entries) DeleteLayout(entry.layout);
    s.userLayouts.clear();
}

void VertexBuilderM_Draw(int32_t primitive, int32_t count, int32_t byteOffset, int32_t strideOrFormat, uint32_t buffer) {
    if (!DisplayM_HasDevice() || count <= 0) return;
    const int32_t stride = StrideOf(strideOrFormat);
    const int32_t user = ShaderM_GetCurrent();
    if (user >= 0 && ShaderM_GLProgram(user) != 0) {
        VertexLayout* layout = UserLayout(user, strideOrFormat);
        if (layout == nullptr) {
            OutputConsole->Output("Draw failed due to invalid input layout\n");
            return;
        }
        AimLayout(*layout, buffer, byteOffset % stride, stride);
        ShaderM_Commit();
        StateManager_Apply(false);
        g_GL.DrawArrays(Topology(primitive), byteOffset / stride, count);
        return;
    }
    // Anything but -1 here is a script's shader without a program to draw with.
    const DrawChoice choice = user == -1 ? Choose(strideOrFormat) : ChooseColour(strideOrFormat);
    const GLuint program = Program(choice.program);
    if (choice.layout == nullptr || program == 0) {
        OutputConsole->Output("Draw failed due to invalid input layout\n");
        return;
    }
    AimLayout(*choice.layout, buffer, byteOffset % stride, stride);
    g_GL.UseProgram(program);
    StateManager_Apply(true);
    g_GL.DrawArrays(Topology(primitive), byteOffset / stride, count);
}

bool VertexBuilderM_CreateDeviceBuffer(DeviceVertexBuffer* object, int32_t strideOrFormat, int32_t capacity,
                                       uint32_t flags) {
    object->strideOrFormat = strideOrFormat;
    object->stride = StrideOf(strideOrFormat);
    object->flags = flags;
    object->capacity = std::max(0, capacity);
    object->generation = s_deviceGeneration;
    if (!DisplayM_HasDevice()) return true;
    g_GL.GenBuffers(1, &object->buffer);
    g_GL.BindBuffer(GL_ARRAY_BUFFER, object->buffer);
    g_GL.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(object->capacity) * object->stride, nullptr, GL_STATIC_DRAW);
    DisplayM_CheckError("GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
    return true;
}

void VertexBuilderM_UploadDeviceBuffer(DeviceVertexBuffer* object, const void* vertices, int32_t n) {
    if (object == nullptr || object->buffer == 0 || vertices == nullptr) return;
    const int32_t count = std::clamp(n, 0, object->capacity);
    g_GL.BindBuffer(GL_ARRAY_BUFFER, object->buffer);
    g_GL.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count) * object->stride, vertices);
}

void VertexBuilderM_ReleaseDeviceBuffer(DeviceVertexBuffer* object) {
    if (object == nullptr) return;
    ForgetBufferInLayouts(object->buffer);
    // A name from an earlier device is not this device's to delete.
    if (object->buffer != 0 && DisplayM_HasDevice() && object->generation == s_deviceGeneration)
        g_GL.DeleteBuffers(1, &object->buffer);
    object->buffer = 0;
}

void VertexBuilderM_DrawBuffer(int32_t primitive, int32_t count, int32_t byteOffset, int32_t strideOrFormat,
                               GPUTexture* texture, DeviceVertexBuffer* object) {
    if (object == nullptr) return;
    VertexBuilderM_Flush();
    TexturesM_SetTexture(ShaderM_BaseTextureStage(), texture);
    VertexBuilderM_Draw(primitive, count, byteOffset, strideOrFormat, object->buffer);
    ++g_DeviceFrameStats.drawCalls;
}

bool VertexBuilderM_DeviceBufferLive(const DeviceVertexBuffer* object) {
    return object != nullptr && object->buffer != 0 && object->generation == s_deviceGeneration && DisplayM_HasDevice();
}

bool VertexBuilderM_CanDrawDirect(int32_t primitive) { return primitive != kPrimTriangleFan; }
bool VertexBuilderM_DeviceBuffersPersist() { return true; }
bool VertexBuilderM_CanEmulateFormat(uint32_t usageMask) { return (usageMask & 6) == 6; }

void VertexBuilderM_SetDevice(const VertexBuilderDevice* device) {
    s_device = device != nullptr ? device : &kGLDevice;
    VertexBuilderM_Reset();
    Batch().noMerge = true;
    ResetRing();
}

int32_t VertexBuilderM_RingCapacity(int index) {
    return index >= 0 && index < kRingBuffers ? Batch().ringCapacity[index] : 0;
}
