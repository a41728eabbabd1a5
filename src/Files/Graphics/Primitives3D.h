// 3D primitives built vertex by vertex and the six solid shapes (block, cylinder, cone, ellipsoid,
// wall, floor). Every vertex is a NormalVertex written in place into one buffer of 1000; a finished
// primitive goes to the vertex batch, or to the primitive sink while a model records (Model3D).
// A primitive longer than its kind's limit is sent in pieces, each piece carrying what the kind
// needs to continue (the last vertex of a line strip, the last two of a triangle strip, the first
// and last of a fan).
//
// Textures are script texture values: a texture id, -1 for none, or a page-entry handle, whose
// region 0..1 texture coordinates then cover. Colour words are 0xAABBGGRR, and bit 0 tells where a
// vertex's colour came from: clear for the current draw colour, set for an explicit colour (an
// explicit red is raised to the next odd value). Model recolouring relies on it.
#pragma once
#include <cstdint>

struct NormalVertex;

constexpr int32_t kPrimitive3DCapacity = 1000;

// Starts a primitive of a kind (1 point list ... 6 triangle fan); any other kind collects up to
// 1000 vertices at a time and sends nothing.
void GR_3D_PrimitiveBegin(int32_t kind, int32_t texture);
// Sends the vertices collected (again, on a second end).
void GR_3D_PrimitiveEnd();
void GR_3D_Vertex(float x, float y, float z);
void GR_3D_VertexColour(float x, float y, float z, int32_t colour, float alpha);
void GR_3D_VertexTexture(float x, float y, float z, float u, float v);
void GR_3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha);
void GR_3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void GR_3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha);
void GR_3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                     int32_t colour, float alpha);

// The shapes between two corners, hrepeat and vrepeat texture repeats, in the current colour with
// texture repeat on (put back after); steps clamped to 3..128.
void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                     float vrepeat);
void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                        float vrepeat, bool closed, int32_t steps);
void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                    float vrepeat, bool closed, int32_t steps);
void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                         float vrepeat, int32_t steps);
void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                    float vrepeat);
void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                     float vrepeat);

// Where finished primitives go instead of the batch while set (null: the batch again).
using Primitive3DSink = void (*)(void* context, int32_t kind, int32_t count, const NormalVertex* vertices);
void GR_3D_SetPrimitiveSink(Primitive3DSink sink, void* context);
