// 3D state of the graphics core: 3D mode, the drawing depth, the four ways of setting view and
// projection, the world matrix's set and add forms with its stack of saved matrices, and the
// faces the 3D built-ins reach the back end's matrices and lights through.
//
// View, projection and world live in the back end (slots 0, 1, 2); every change of the world goes
// through it and marks the culling rectangle stale. Angles are degrees. Main thread only.
#pragma once
#include <cstdint>

#include "Files/Graphics/Matrix4.h"

// The world stack holds entries 0..50: push refuses only once the top is 50.
constexpr int32_t kWorldStackSize = 51;
// The drawing depth's range in 3D and camera mode.
constexpr float kDrawDepthLimit = 16000.0f;

// On a change only: draws the batch, stores the mode, then perspective and hidden-surface removal
// follow it.
void GR_3D_SetEnabled(bool on);
bool GR_3D_IsEnabled();
// After the render states went back to their defaults (a game restart): the 3D mode and the
// lighting switch, which live on across the restart, take hold of the render state again, so the
// restarted game's first frame is depth-tested and lit as they say.
void GR_3D_ReapplyKeptState();
// The z of every 2D vertex drawn from now on: clamped to +-16000 in 3D or camera mode, else 0.
void GR_3D_SetDepth(float depth);

void GR_3D_SetProjection(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp, float yUp,
                         float zUp);
void GR_3D_SetProjectionExt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                            float yUp, float zUp, float angle, float aspect, float zNear, float zFar);
// A room rectangle seen straight on, turned by angle.
void GR_3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void GR_3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);

// (x, y, z, 1) x world, without a division.
void GR_3D_TransformVertex(float& x, float& y, float& z);
void GR_3D_TransformSetIdentity();
void GR_3D_TransformSetTranslation(float x, float y, float z);
void GR_3D_TransformSetScaling(float x, float y, float z);
void GR_3D_TransformSetRotationX(float angle);
void GR_3D_TransformSetRotationY(float angle);
void GR_3D_TransformSetRotationZ(float angle);
void GR_3D_TransformSetRotationAxis(float x, float y, float z, float angle);
// world = world x M: the new transform applies after the existing one.
void GR_3D_TransformAddTranslation(float x, float y, float z);
void GR_3D_TransformAddScaling(float x, float y, float z);
void GR_3D_TransformAddRotationX(float angle);
void GR_3D_TransformAddRotationY(float angle);
void GR_3D_TransformAddRotationZ(float angle);
void GR_3D_TransformAddRotationAxis(float x, float y, float z, float angle);

// The world stack; each operation but clear and empty gives false, changing nothing, when it cannot.
void GR_3D_TransformStackClear();
bool GR_3D_TransformStackEmpty();
bool GR_3D_TransformStackPush();
bool GR_3D_TransformStackPop();
bool GR_3D_TransformStackTop();
bool GR_3D_TransformStackDiscard();

// The back end's matrices by slot: 0 view, 1 projection, 2 world. Setting draws the batch first.
void GR_3D_GetMatrix(int32_t slot, Matrix4& out);
void GR_3D_SetMatrix(int32_t slot, const Matrix4& matrix);

// The back end's eight lights and the ambient colour (colour words 0xAABBGGRR).
constexpr int32_t kScriptLightCount = 8;
void GR_3D_SetLightDirectional(int32_t index, float dx, float dy, float dz, uint32_t colour);
void GR_3D_SetLightPoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GR_3D_EnableLight(int32_t index, bool on);
void GR_3D_SetAmbientColour(uint32_t colour);

// The lights as the light built-ins keep them beside what they hand the back end: what scripts
// read back, and what a game shader's built-in light uniforms receive when it becomes current.
// A directional light's direction is kept negated and normalised with w 1 (the way towards the
// light), where the back end takes the direction the light travels. Kept for the whole run, not
// reset at a restart.
struct ScriptLight {
    float enabled = 0.0f;  // 0 or 1
    int32_t kind = 0;      // 0 directional, 1 point
    float direction[4] = {};
    float position[4] = {};  // x, y, z, range
    float colour[4] = {};    // red, green, blue, alpha, 0..1
};
struct ScriptLights {
    ScriptLight lights[kScriptLightCount];
    uint32_t ambient = 0xFFFFFFFFu;  // colour word, alpha in the top byte
    bool lighting = false;           // the last d3d_set_lighting / draw_set_lighting
};
ScriptLights& GR_3D_ScriptLights();
