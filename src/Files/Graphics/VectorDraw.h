// What the vector-sprite renderer (Files/Sprite) asks of the graphics core: triangle lists into the
// batch, the stencil states of nested clipping masks, the texture address mode of gradient and
// bitmap fills, and the anti-aliasing fringe's width in the current transform. The renderer keeps
// the shapes and the drawing order; nothing here knows a shape.
#pragma once
#include <cstdint>

// A vertex already placed in room space, with its texture coordinates and its colour (0xAABBGGRR).
struct GR_VectorVertex {
    float x, y;
    float u, v;
    uint32_t colour;
};

// Queues count vertices (whole triangles; a trailing partial triangle is left out) as a triangle
// list at the drawing depth, in runs the batch can hold. texture -1: untextured colour vertices,
// or, while a user shader is current, textured vertices on the white texture with coordinates 0.
// Nothing for a texture id that is not loaded.
void GR_Vector_Triangles(int32_t texture, const GR_VectorVertex* vertices, int32_t count);

// The states a frame's drawing changes: stage 0's address modes, stencil reference, enable,
// function and pass operation, colour-write mask and z-write.
struct GR_VectorStates {
    uint32_t addressU, addressV;
    uint32_t stencilReference, stencil, stencilFunction, stencilPass;
    uint32_t colourWrite, zWrite;
};
GR_VectorStates GR_Vector_SaveStates();
void GR_Vector_RestoreStates(const GR_VectorStates& saved);
// Before drawing a mask item: stencil on, function always, pass increment (opening) or decrement
// (closing), colour and z-writes off.
void GR_Vector_BeginMask(bool opening);
// After it: the items that follow draw only where the stencil equals level, and write colour and
// depth as saved.
void GR_Vector_EndMask(int32_t level, const GR_VectorStates& saved);
void GR_Vector_DisableStencil();
// Stage 0's address mode on both axes: clamp, or wrap.
void GR_Vector_SetAddressClamp(bool clamp);
// The fringe width in data units that makes a fringe about `level` render-target pixels wide under
// the 2D matrix {a, b, tx, c, d, ty} (x' = a x + b y + tx, y' = c x + d y + ty) followed by the
// world, view and projection: level over half the longer of the two unit vectors' lengths in
// target pixels, or level itself when that is not above 0.
float GR_Vector_FringeWidth(const float matrix[6], float level);
