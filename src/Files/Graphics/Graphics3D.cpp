/*
 * Builds view, projection and world matrices from plain numbers and hands them to the back end,
 * which holds the live copies. A request becomes a Matrix4 through a small builder, then goes out
 * through StoreWorld, SetView or SetProjectionMatrix, each of which also marks the culling
 * rectangle stale. The Add transforms first read the world back, so they build on whatever was
 * stored last. The extended, orthographic and perspective calls set view and projection together,
 * then record in g_GraphicsSettings whether the projection is a custom one. Only the saved worlds
 * of the stack and the script lights are kept here.
 */
#include "Files/Graphics/Graphics3D.h"

#include <algorithm>
#include <cmath>

#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Runner/GameHeader.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/VertexBuilderM.h"

namespace {

Matrix4 s_worldStack[kWorldStackSize];
// Index of the newest saved world; -1 is an empty stack, and entries above the top are leftovers
// that the next push overwrites.
int32_t s_worldTop = -1;

// Eye distance of the orthographic view and the far plane of both rectangle projections.
constexpr float kOrthoEyeZ = -16000.0f;
constexpr float kRectFar = 32000.0f;

// Read back from the back end at each call, so there is no second copy here that could fall behind
// it.
Matrix4 World() {
    Matrix4 world;
    GraphicsM_GetMatrix(kMatrixWorld, world.m);
    return world;
}

void StoreWorld(const Matrix4& world) {
    GraphicsM_SetMatrix(kMatrixWorld, world.m);
    GR_D3D_MarkCullRectDirty();
}

void SetView(const float eye[3], const float target[3], const float up[3]) {
    Matrix4 view;
    Matrix4_BuildLookAt(view, eye, target, up);
    GraphicsM_SetMatrix(kMatrixView, view.m);
    GR_D3D_MarkCullRectDirty();
}

void SetProjectionMatrix(const Matrix4& projection) {
    GraphicsM_SetMatrix(kMatrixProjection, projection.m);
    GR_D3D_MarkCullRectDirty();
}

// The look-at of a rectangle's centre from straight in front, at eyeZ, up turned by r radians.
void SetRectView(float x, float y, float w, float h, float eyeZ, float r) {
    const float cx = x + w / 2, cy = y + h / 2;
    const float eye[3] = {cx, cy, eyeZ}, target[3] = {cx, cy, 0.0f};
    // r = 0 gives up = (0, 1, 0); r = -pi/2, a room angle of 90, gives (-1, 0, 0).
    const float up[3] = {static_cast<float>(std::sin(double(r))), static_cast<float>(std::cos(double(r))), 0.0f};
    SetView(eye, target, up);
}

Matrix4 Translation(float x, float y, float z) {
    Matrix4 m = Matrix4::Identity();
    // Elements 12 to 14 hold the offset, matching the row-vector product in GR_3D_TransformVertex,
    // which adds them last.
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    return m;
}

Matrix4 Scaling(float x, float y, float z) {
    Matrix4 m = Matrix4::Identity();
    m.m[0] = x, m.m[5] = y, m.m[10] = z;
    return m;
}

Matrix4 Rotation(void (*build)(Matrix4&, float), float angle) {
    Matrix4 m;
    build(m, angle);
    return m;
}

Matrix4 RotationAxis(float x, float y, float z, float angle) {
    float axis[3] = {x, y, z};
    Matrix4 m;
    // The angle changes sign here, while the X, Y and Z rotations pass theirs on unchanged.
    Matrix4_BuildRotationAxis(m, axis, -angle);
    return m;
}

// The order of the product matters: with a world that moves by 10 in x, adding a scale of 2 takes
// the point 0 to 10 and then to 20, not to 10.
void AddTransform(const Matrix4& m) {
    Matrix4 world;
    Matrix4_Multiply(world, World(), m);
    StoreWorld(world);
}

}  // namespace

void GR_3D_SetEnabled(bool on) {
    GraphicsSettings& s = g_GraphicsSettings;
    if (s.mode3D == on) return;
    // What is batched so far was queued under the old mode, so it must be drawn before perspective
    // and hidden-surface removal change.
    VertexBuilderM_Flush();
    s.mode3D = on;
    GR_D3D_SetPerspective(on);
    GR_D3D_SetHidden(on);
}

bool GR_3D_IsEnabled() { return g_GraphicsSettings.mode3D; }

// GR_3D_SetEnabled cannot do this job: it returns early when the stored mode already equals the
// wanted one, and would leave the render states at their defaults.
void GR_3D_ReapplyKeptState() {
    GraphicsSettings& s = g_GraphicsSettings;
    if (s.mode3D) GR_D3D_SetPerspective(true);
    GR_D3D_SetHidden(s.hidden);
    GR_D3D_SetLighting(GR_3D_ScriptLights().lighting);
}

void GR_3D_SetDepth(float depth) {
    // Put copies the depth into a vertex as it is written, so a change leaves vertices already
    // batched where they are. A depth of 20000 becomes 16000.
    if (g_GraphicsSettings.mode3D || g_GameHeader.isVersion2)
        g_DrawState.depth = std::clamp(depth, -kDrawDepthLimit, kDrawDepthLimit);
    else
        g_DrawState.depth = 0.0f;
}

// Sets the view alone; the projection matrix and the customProjection flag stay as they were.
void GR_3D_SetProjection(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp, float yUp,
                         float zUp) {
    const float eye[3] = {xFrom, yFrom, zFrom}, target[3] = {xTo, yTo, zTo}, up[3] = {xUp, yUp, zUp};
    SetView(eye, target, up);
}

void GR_3D_SetProjectionExt(float xFrom, float yFrom, float zFrom, float xTo, float yTo, float zTo, float xUp,
                            float yUp, float zUp, float angle, float aspect, float zNear, float zFar) {
    GR_3D_SetProjection(xFrom, yFrom, zFrom, xTo, yTo, zTo, xUp, yUp, zUp);
    Matrix4 projection;
    // Degrees to radians: 60 becomes about 1.0472.
    Matrix4_BuildPerspectiveFov(projection, angle * 0.017453292f, aspect, zNear, zFar);
    SetProjectionMatrix(projection);
    g_GraphicsSettings.customProjection = false;
}

void GR_3D_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
    // From the eye at z -16000, the planes at 1 and 32000 show depths from -15999 to 16000, nearly
    // the whole range GR_3D_SetDepth allows.
    SetRectView(x, y, w, h, kOrthoEyeZ, angle * -3.1415927f / 180.0f);
    Matrix4 projection;
    // The negative height turns the room's downward y into the screen's.
    Matrix4_BuildOrtho(projection, w, -h, 1.0f, kRectFar);
    SetProjectionMatrix(projection);
    g_GraphicsSettings.customProjection = true;
}

void GR_3D_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
    // The eye at distance w sees the rectangle exactly through a projection 1 wide at distance 1.
    SetRectView(x, y, w, h, -w, angle * -0.017453292f);
    Matrix4 projection;
    // A zero-width view is the zero-size projection (w / w would be no number at all).
    if (w == 0.0f)
        Matrix4_BuildPerspective(projection, 0.0f, 0.0f, 1.0f, kRectFar);
    else
        Matrix4_BuildPerspective(projection, w / w, h / w, 1.0f, kRectFar);
    SetProjectionMatrix(projection);
    g_GraphicsSettings.customProjection = false;
}

void GR_3D_TransformVertex(float& x, float& y, float& z) {
    const Matrix4 w = World();
    // Copies are needed because x is overwritten before y and z are worked out from it.
    const float px = x, py = y, pz = z;
    x = px * w.m[0] + py * w.m[4] + pz * w.m[8] + w.m[12];
    y = px * w.m[1] + py * w.m[5] + pz * w.m[9] + w.m[13];
    z = px * w.m[2] + py * w.m[6] + pz * w.m[10] + w.m[14];
}

// The Set forms replace the world outright, whatever it held; the Add forms multiply onto it.
void GR_3D_TransformSetIdentity() { StoreWorld(Matrix4::Identity()); }
void GR_3D_TransformSetTranslation(float x, float y, float z) { StoreWorld(Translation(x, y, z)); }
void GR_3D_TransformSetScaling(float x, float y, float z) { StoreWorld(Scaling(x, y, z)); }
void GR_3D_TransformSetRotationX(float angle) { StoreWorld(Rotation(Matrix4_BuildRotationX, angle)); }
void GR_3D_TransformSetRotationY(float angle) { StoreWorld(Rotation(Matrix4_BuildRotationY, angle)); }
void GR_3D_TransformSetRotationZ(float angle) { StoreWorld(Rotation(Matrix4_BuildRotationZ, angle)); }
void GR_3D_TransformSetRotationAxis(float x, float y, float z, float angle) {
    StoreWorld(RotationAxis(x, y, z, angle));
}
void GR_3D_TransformAddTranslation(float x, float y, float z) { AddTransform(Translation(x, y, z)); }
void GR_3D_TransformAddScaling(float x, float y, float z) { AddTransform(Scaling(x, y, z)); }
void GR_3D_TransformAddRotationX(float angle) { AddTransform(Rotation(Matrix4_BuildRotationX, angle)); }
void GR_3D_TransformAddRotationY(float angle) { AddTransform(Rotation(Matrix4_BuildRotationY, angle)); }
void GR_3D_TransformAddRotationZ(float angle) { AddTransform(Rotation(Matrix4_BuildRotationZ, angle)); }
void GR_3D_TransformAddRotationAxis(float x, float y, float z, float angle) {
    AddTransform(RotationAxis(x, y, z, angle));
}

// Drops the saved worlds only; the current world stays in force.
void GR_3D_TransformStackClear() { s_worldTop = -1; }
bool GR_3D_TransformStackEmpty() { return s_worldTop < 0; }

bool GR_3D_TransformStackPush() {
    if (s_worldTop >= kWorldStackSize - 1) return false;
    // The current world is saved but not changed, so later Add calls go on from it.
    s_worldStack[++s_worldTop] = World();
    return true;
}

bool GR_3D_TransformStackPop() {
    if (s_worldTop < 0) return false;
    StoreWorld(s_worldStack[s_worldTop--]);
    return true;
}

// Restores the newest saved world but keeps it on the stack, so it can be restored again; pop
// restores and removes it.
bool GR_3D_TransformStackTop() {
    if (s_worldTop < 0) return false;
    StoreWorld(s_worldStack[s_worldTop]);
    return true;
}

bool GR_3D_TransformStackDiscard() {
    if (s_worldTop < 0) return false;
    --s_worldTop;
    return true;
}

void GR_3D_GetMatrix(int32_t slot, Matrix4& out) {
    // Identity goes in first, so out is defined even where the back end writes nothing into it.
    out = Matrix4::Identity();
    GraphicsM_GetMatrix(slot, out.m);
}

void GR_3D_SetMatrix(int32_t slot, const Matrix4& matrix) { GraphicsM_SetMatrix(slot, matrix.m); }

void GR_3D_SetLightDirectional(int32_t index, float dx, float dy, float dz, uint32_t colour) {
    GraphicsM_SetLightDirectional(index, dx, dy, dz, colour);
}
void GR_3D_SetLightPoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
    GraphicsM_SetLightPoint(index, x, y, z, range, colour);
}
void GR_3D_EnableLight(int32_t index, bool on) { GraphicsM_EnableLight(index, on); }
void GR_3D_SetAmbientColour(uint32_t colour) { GraphicsM_SetAmbientColour(colour); }

ScriptLights& GR_3D_ScriptLights() {
    // Created on first use and handed out by reference, so a change made by one caller is seen by
    // the others.
    static ScriptLights lights;
    return lights;
}
