// Untextured 2D drawing: points, lines, rectangles, triangles, circles, ellipses, rounded
// rectangles, arrows, buttons, health bars, and the user-built primitive lists. Every shape goes
// into the vertex batch bound to the 1 x 1 white texture, at the current drawing depth. Colour
// words are 0xAABBGGRR; a colour argument is 24-bit and takes the current alpha unless stated.
#pragma once
#include <cstdint>

void GR_Draw_SetColour(uint32_t colour);
void GR_Draw_SetAlpha(float alpha);
uint32_t GR_Draw_GetColour();  // the whole colour word
float GR_Draw_GetAlpha();
uint32_t GR_MakeColourRGB(int32_t r, int32_t g, int32_t b);

// Clamps to 4..64, rounds down to a multiple of 4 and rebuilds the circle table.
void GR_Draw_SetCirclePrecision(int32_t n);
int32_t GR_Draw_GetCirclePrecision();

void GR_Draw_ClearAlpha(uint32_t colour, float alpha);
void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                            uint32_t c3, bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_CircleColour(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline);
// Centre and edge colours are whole colour words.
void GR_Draw_EllipseEx(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                             bool outline);
void GR_Draw_RoundRectEx(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
                         bool outline);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder);

// Primitive lists: a texture is a loaded id, -1, or a page-entry handle; any other value up to
// 0x4000 is the fatal "Illegal texture supplied." and the list is not begun.
void GR_Draw_PrimitiveBegin(int32_t kind, int32_t texture);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void GR_Draw_VertexTexture(float x, float y, float u, float v);
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void GR_Draw_PrimitiveEnd();
int32_t GR_Draw_PrimitiveCount();  // vertices stored in the current list
