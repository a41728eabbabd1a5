// User vertex formats: the layout scripts give their own vertices. A format is built element by
// element and, once filed, found by its id; vertex buffers and the buffer built-ins read its
// byte size (the vertex stride) through VertexFormat_Find.
#pragma once
#include <cstdint>
#include <vector>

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

    // Appends an element after the existing ones. False (nothing added) for an unknown type or
    // usage, or a full format.
    bool AddElement(int32_t type, int32_t usage);
};

// Files a built format under a new id (a creation counter with bit 24 set, never reused in a
// run) and takes ownership of it. Returns the id, or 0 for a null format.
int32_t VertexFormat_File(CVertexFormat* format);
// The format of an id, or null. The last lookup is remembered, as buffers ask for the same format
// vertex after vertex.
CVertexFormat* VertexFormat_Find(int32_t id);
bool VertexFormat_Exists(int32_t id);
// Deletes the format of an id; unknown ids are ignored.
void VertexFormat_Delete(int32_t id);
// Deletes every format (shutdown and tests); the id counter keeps counting.
void VertexFormat_DeleteAll();
// Shutdown: every vertex buffer and format.
void VertexFormat_FreeAll();
