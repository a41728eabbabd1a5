// 3D models: lists of recorded d3d drawing commands, kept in a table by index. The first draw of a
// model with a texture replays its commands through the 3D primitives (Primitives3D) into a batch
// of triangle, line and point lists (strips and fans expanded), uploaded once as static device
// buffers; later draws with that texture draw the batch again, recoloured when the draw colour
// changed. Adding commands leaves recorded batches alone until the model is cleared or loaded.
//
// The text form, in files and buffers: the line "100", the command count, then one line per
// command, its kind and ten slots. Numbers are written and read in the "C" form; files end lines
// with CR LF, buffers with LF and a NUL (one string per line); either reads back.
#pragma once
#include <cstdint>
#include <string>

struct NormalVertex;

// Command kinds: 0 primitive begin, 1 primitive end, 2..9 the vertex forms, 10..15 the shapes.
enum ModelCommandKind : uint32_t {
    kModelPrimitiveBegin = 0,
    kModelPrimitiveEnd = 1,
    kModelVertex = 2,
    kModelVertexNormalTextureColour = 9,
    kModelBlock = 10,
    kModelCylinder = 11,
    kModelCone = 12,
    kModelEllipsoid = 13,
    kModelWall = 14,
    kModelFloor = 15,
    kModelCommandKinds = 16,
};
constexpr int kModelSlots = 10;

// What each kind's slots hold, one letter a slot: f a float, i a 32-bit integer in the slot's bits,
// b a switch (0 or 1) in the slot's bits. Built-in arguments, replay and the text form read it.
extern const char* const kModelCommandSlots[kModelCommandKinds];

struct ModelCommand {
    uint32_t kind = 0;
    uint32_t slots[kModelSlots] = {};  // float bits or integer bits, as the kind says
    float Float(int slot) const;
    int32_t Int(int slot) const { return static_cast<int32_t>(slots[slot]); }
};

// The table; every operation on an index that names no model does nothing (false, 0, null).
int32_t GR_3D_ModelCreate();
void GR_3D_ModelDestroy(int32_t index);
void GR_3D_ModelClear(int32_t index);
bool GR_3D_ModelExists(int32_t index);
void GR_3D_ModelAddCommand(int32_t index, const ModelCommand& command);
// Draws at (x, y, z) with a script texture value (-1 none, a texture id or a page-entry handle).
void GR_3D_ModelDraw(int32_t index, float x, float y, float z, int32_t texture);
// Paths are resolved by the caller. A load clears the model first; false when the text cannot be
// read or does not start with the version line (the model then stays empty).
bool GR_3D_ModelLoad(int32_t index, const char* path);
bool GR_3D_ModelLoadBuffer(int32_t index, int32_t buffer);
bool GR_3D_ModelLoadText(int32_t index, const char* data, size_t size);
bool GR_3D_ModelSave(int32_t index, const char* path);
bool GR_3D_ModelSaveBuffer(int32_t index, int32_t buffer);
// Frees every model (shutdown and tests).
void GR_3D_ModelFreeAll();

// For inspection: the commands and the recorded batches of a model.
int32_t GR_3D_ModelCommandCount(int32_t index);
const ModelCommand* GR_3D_ModelCommand(int32_t index, int32_t command);
struct ModelBatchInfo {
    uint32_t colourStamp;
    int32_t texture;
    const NormalVertex* triangles;
    int32_t triangleCount;
    const NormalVertex* lines;
    int32_t lineCount;
    const NormalVertex* points;
    int32_t pointCount;
};
int32_t GR_3D_ModelBatchCount(int32_t index);
bool GR_3D_ModelBatch(int32_t index, int32_t batch, ModelBatchInfo& out);
