// The immediate-mode drawing path: every primitive, quad, sprite, glyph and shape reserves
// vertices in one CPU-side batch and writes them in place; reservations of the same kind merge
// and go to the device in one draw when something changes or the frame ends. The batch is copied
// into a ring of four vertex buffers and drawn with one of the built-in shader pairs, chosen by the
// vertex kind and the lighting state. Device buffers of frozen vertex buffers and model batches
// are made and drawn here too.
//
// A vertex kind (strideOrFormat) is either a byte stride naming a built-in vertex (16, 24, 36) or
// the id of a user vertex format (bit 24 set), found through the engine's hook.
//
// VertexBuilderM_Alloc reserves vertices in one 0x90000-byte batch and merges equal reservations;
// the flush copies the batch into a ring of four vertex buffers (fans become lists on the way) and
// draws it once. The built-in shaders are four GLSL 330 programs (colour, textured, 3D, lit 3D),
// compiled on first use in variants by the alpha-test and fog states. Tests can put a recording
// device under the batcher (VertexBuilderM_SetDevice).
#pragma once
#include <cstdint>

struct GPUTexture;

constexpr int32_t kBatchMaxVertices = 0x4000;
constexpr int32_t kBatchMaxBytes = 0x90000;  // 0x4000 vertices of at most 36 bytes
constexpr int32_t kVertexFormatTag = 0x1000000;
constexpr int kRingBuffers = 4;

// The engine's primitive kinds; any other kind draws as a point list.
enum PrimitiveKind : int32_t {
    kPrimPointList = 1,
    kPrimLineList = 2,
    kPrimLineStrip = 3,
    kPrimTriangleList = 4,
    kPrimTriangleStrip = 5,
    kPrimTriangleFan = 6,  // drawn as a triangle list: 0 1 2, 0 2 3, ...
};

// The built-in vertices. The colour word is 0xAABBGGRR: in memory it reads red, green, blue, alpha.
struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};
struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
struct NormalVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ColourVertex) == 16 && sizeof(TexturedVertex) == 24 && sizeof(NormalVertex) == 36,
              "a built-in vertex kind is its byte size");

// Reserves count vertices of a kind, textured with texture (null: white), and returns where to
// write them. The reservation merges with the pending batch when texture, primitive and kind are
// equal, no render-state change is pending, the pending primitive is a list and the batch keeps
// within 0x4000 vertices and 0x90000 bytes; otherwise the batch is drawn first. Null, with nothing
// reserved, for a negative count or one reservation larger than the batch memory.
void* VertexBuilderM_Alloc(int32_t primitive, GPUTexture* texture, int32_t strideOrFormat, int32_t count);
// Draws the pending batch, then flushes the engine's render-state cache.
void VertexBuilderM_Flush();
// The engine's render-state cache holds changes not yet sent: the next reservation does not merge
// with the pending batch (drawing it first, which flushes the cache). Off until set.
void VertexBuilderM_SetStatePending(bool pending);
// Gives back the last n reserved vertices.
void VertexBuilderM_Release(int32_t n);
// Forgets the pending batch (end of scene, after the flush).
void VertexBuilderM_Reset();
int32_t VertexBuilderM_GetMaxVerts();
int32_t VertexBuilderM_GetMaxBytes();
// A texture about to go: a pending batch that uses it is drawn now.
void VertexBuilderM_ForgetTexture(GPUTexture* texture);

// The ring buffers, the built-in shaders and their vertex layouts: made at start-up and after a
// device reset, released at shutdown and before a reset.
bool VertexBuilderM_Create();
void VertexBuilderM_Destroy();

// Binds and draws count vertices of a buffer from byteOffset with the built-in shaders.
void VertexBuilderM_Draw(int32_t primitive, int32_t count, int32_t byteOffset, int32_t strideOrFormat, uint32_t buffer);

// The device buffer of a frozen vertex buffer or a model batch.
struct DeviceVertexBuffer {
    int32_t strideOrFormat = 0;
    int32_t stride = 0;
    uint32_t flags = 0;
    int32_t capacity = 0;  // vertices
    uint32_t buffer = 0;  // the OpenGL buffer name
    uint32_t generation = 0;  // the device it was made on
};
// The buffer was made on the current device (a device reset loses every buffer made before).
bool VertexBuilderM_DeviceBufferLive(const DeviceVertexBuffer* object);
bool VertexBuilderM_CreateDeviceBuffer(DeviceVertexBuffer* object, int32_t strideOrFormat, int32_t capacity,
                                       uint32_t flags);
// Uploads the first min(n, capacity) vertices.
void VertexBuilderM_UploadDeviceBuffer(DeviceVertexBuffer* object, const void* vertices, int32_t n);
void VertexBuilderM_ReleaseDeviceBuffer(DeviceVertexBuffer* object);
// Draws the batch first, then the object's buffer with the texture; nothing for a null object.
void VertexBuilderM_DrawBuffer(int32_t primitive, int32_t count, int32_t byteOffset, int32_t strideOrFormat,
                               GPUTexture* texture, DeviceVertexBuffer* object);
// Fans cannot be drawn from a device buffer.
bool VertexBuilderM_CanDrawDirect(int32_t primitive);
bool VertexBuilderM_DeviceBuffersPersist();
// A user format with position and colour can be drawn without a user shader.
bool VertexBuilderM_CanEmulateFormat(uint32_t usageMask);

// Where a flushed batch goes: the OpenGL ring by default; tests install a recording one.
struct VertexBuilderDevice {
    bool (*ringExists)(int index);
    // Makes buffer index hold at least bytes (the batch outgrew it).
    void (*growRing)(int index, int32_t bytes);
    // Bytes [offset, offset + size) of a ring buffer to write; discard: the buffer's old contents
    // may go.
    void* (*mapRing)(int index, int32_t offset, int32_t size, bool discard);
    void (*unmapRing)(int index);
    void (*setTexture)(GPUTexture* texture);
    void (*draw)(int32_t primitive, int32_t count, int32_t byteOffset, int32_t strideOrFormat, int ringIndex);
};
// Null puts the OpenGL device back. The ring starts over (index 0, offset 0) either way.
void VertexBuilderM_SetDevice(const VertexBuilderDevice* device);
// Ring capacities in bytes, as the batcher sees them.
int32_t VertexBuilderM_RingCapacity(int index);
