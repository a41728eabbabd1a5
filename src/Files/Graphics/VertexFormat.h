// User vertex formats: the layout scripts give their own vertices. A format is built element by
// element (the vertex_format_* built-ins keep the one being built) and, once filed, found by its
// id; vertex buffers and the buffer built-ins read its byte size (the vertex stride) through
// VertexFormat_Find, and the batcher reads its input elements through VertexFormat_FindInfo.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct VertexFormatInfo;
struct VertexFormatInputs;

enum VertexElementType : int32_t {
    vertex_type_float1 = 1,
    vertex_type_float2 = 2,
    vertex_type_float3 = 3,
    vertex_type_float4 = 4,
    vertex_type_colour = 5,  // four bytes, red first
    vertex_type_ubyte4 = 6,
};

enum VertexUsage : int32_t {
    vertex_usage_position = 1,
    vertex_usage_colour = 2,
    vertex_usage_normal = 3,
    vertex_usage_texcoord = 4,
    vertex_usage_blendweight = 5,
    vertex_usage_blendindices = 6,
    vertex_usage_psize = 7,
    vertex_usage_tangent = 8,
    vertex_usage_binormal = 9,
    vertex_usage_tessfactor = 10,
    vertex_usage_positiont = 11,
    vertex_usage_fog = 12,
    vertex_usage_depth = 13,
    vertex_usage_sample = 14,
};

// Bytes of an element type; 0 for codes outside 1..6.
int32_t VertexFormat_TypeSize(int32_t type);
// The semantic name of a usage code ("INVALID" for 0 and codes outside 1..14).
const char* VertexFormat_UsageName(int32_t usage);

struct VertexElement {
    int32_t offset;
    int32_t type;
    int32_t usage;
};

struct CVertexFormat {
    // Every element carries a bit of its own in a 32-bit mask, so a format holds at most 32.
    static constexpr int32_t kMaxElements = 32;

    int32_t id = 0;  // 0 until filed
    std::vector<VertexElement> elements;
    int32_t byteSize = 0;    // the vertex stride
    uint32_t usageMask = 0;  // bit u for every usage u present
    // The batcher's view, built when the format is filed: one input element per element in adding
    // order, the semantic index counting the earlier elements of the same usage.
    std::unique_ptr<VertexFormatInputs> inputs;

    CVertexFormat();
    ~CVertexFormat();

    // Appends an element after the existing ones. False (nothing added) for an unknown type or
    // usage, or a full format.
    bool AddElement(int32_t type, int32_t usage);
};

// Files a built format under a new id (a creation counter with bit 24 set, never reused in a
// run), builds its input elements and takes ownership of it. Returns the id, or 0 for a null
// format.
int32_t VertexFormat_File(CVertexFormat* format);
void VertexFormat_BuildInputElements(CVertexFormat& format);
// The format of an id, or null. The last lookup is remembered, as buffers ask for the same format
// vertex after vertex.
CVertexFormat* VertexFormat_Find(int32_t id);
bool VertexFormat_Exists(int32_t id);
// The batcher's view of a filed format (the graphics back end's lookup hook); null when none.
const VertexFormatInfo* VertexFormat_FindInfo(int32_t id);
// Deletes the format of an id; unknown ids are ignored.
void VertexFormat_Delete(int32_t id);
// Deletes every format and the one being built (shutdown and tests); the id counter keeps counting.
void VertexFormat_DeleteAll();
// Shutdown: the batch is drawn first (it may use a format), then every vertex buffer and format go.
void VertexFormat_FreeAll();

// The format being built by the vertex_format_* built-ins: begin starts one (false while one is
// being built); the element bit is 1 after begin and doubles with every named add, running out
// (0) after 32; end files it and returns its id (0 when none was being built).
bool VertexFormat_Begin();
CVertexFormat* VertexFormat_Building();
uint32_t VertexFormat_ElementBit();
// A named add: false without a format being built, once the element bit ran out or when the
// format is full (custom elements take places too).
bool VertexFormat_AddNamed(int32_t type, int32_t usage);
int32_t VertexFormat_End();
