// Cameras of newer-format games (camera mode): each camera holds a rectangle of room space, the
// view and projection matrices that show it, an optional object or instance to follow, and three
// scripts run around each step and each drawn view. The camera list hands out ids that only rise;
// a room's views name their cameras by id. What reaches the world (following a target, running the
// scripts, the script instance's making, the per-frame update) is CameraUpdate.cpp, called from
// above the world only; the rest calls nothing of it, so rooms can make and drop their cameras.
//
// Matrices keep the graphics core's conventions (Matrix4.h): row-major, row vectors, translation
// in elements 12, 13, 14. The inverse view's elements 12, 13, 14 are the camera's position.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Graphics/Matrix4.h"

class CInstance;
class IBuffer;
struct CRoomView;
class CRoom;

// A camera's target: -1 none, an object index below this, an instance id from it up.
constexpr int32_t kCameraFirstInstanceTarget = 100000;

class CCamera {
public:
    CCamera();

    int32_t GetID() const { return m_id; }
    void SetID(int32_t id) { m_id = id; }

    float GetViewX() const { return m_viewX; }
    float GetViewY() const { return m_viewY; }
    float GetViewWidth() const { return m_viewWidth; }
    float GetViewHeight() const { return m_viewHeight; }
    float GetSpeedX() const { return m_speedX; }
    float GetSpeedY() const { return m_speedY; }
    float GetBorderX() const { return m_borderX; }
    float GetBorderY() const { return m_borderY; }
    float GetViewAngle() const { return m_angle; }
    int32_t GetTarget() const { return m_target; }
    int32_t GetBeginScript() const { return m_beginScript; }
    int32_t GetEndScript() const { return m_endScript; }
    int32_t GetUpdateScript() const { return m_updateScript; }
    void SetViewX(float x) { m_viewX = x; }
    void SetViewY(float y) { m_viewY = y; }
    void SetViewWidth(float width) { m_viewWidth = width; }
    void SetViewHeight(float height) { m_viewHeight = height; }
    void SetSpeedX(float speed) { m_speedX = speed; }
    void SetSpeedY(float speed) { m_speedY = speed; }
    void SetBorderX(float border) { m_borderX = border; }
    void SetBorderY(float border) { m_borderY = border; }
    void SetViewAngle(float angle) { m_angle = angle; }
    void SetTarget(int32_t target) { m_target = target; }
    void SetBeginScript(int32_t script) { m_beginScript = script; }
    void SetEndScript(int32_t script) { m_endScript = script; }
    void SetUpdateScript(int32_t script) { m_updateScript = script; }
    // Set by the script setters of position, size and angle; cleared only by loading a saved game.
    void SetViewChanged(bool changed) { m_viewChanged = changed; }

    // The six matrices, copied out.
    void GetProjMat(float out[16]) const;
    void GetViewMat(float out[16]) const;
    void GetViewProjMat(float out[16]) const;
    void GetInvProjMat(float out[16]) const;
    void GetInvViewMat(float out[16]) const;
    void GetInvViewProjMat(float out[16]) const;
    // The only writers of the matrices: each stores the matrix and its inverse (a plain copy when
    // it cannot be inverted), recomputes view x projection with its inverse and the 2D flag.
    void SetViewMat(const float m[16]);
    void SetProjMat(const float m[16]);

    // Orthographic, looking straight along z: sprites may be culled by the view rectangle.
    bool Is2D() const { return m_is2D; }
    bool IsViewChanged() const { return m_viewChanged; }
    // A perspective projection (a term in element 11).
    bool IsPerspective() const { return m_projection.m[11] != 0.0f; }

    // Views centred on (cx, cy): orthographic of the view's size, or perspective from the view's
    // width away; both turned by the view angle.
    void Build2DView(float cx, float cy);
    void Build3DView(float cx, float cy);
    // One step: the update script, else following the target, else rebuilding a view a script moved.
    void Update();
    // Makes this the drawing camera: the current view rectangle, the culling rectangle and the
    // back end's view and projection.
    void Apply();
    void RunBeginScript() { RunScript(m_beginScript); }
    void RunEndScript() { RunScript(m_endScript); }
    // Runs a script with event_object naming the camera; -1 runs nothing.
    void RunScript(int32_t script);

    // The camera's part of the saved camera block, after the presence word.
    void Serialise(IBuffer* buffer) const;
    // Reads the same; false (the camera partly read) when the buffer ends first.
    bool Deserialise(IBuffer* buffer);

private:
    // Rebuilds the view centred on the view rectangle's middle, 3D when the projection is.
    void RebuildView(float x, float y);
    // Makes the view follow its target; false when there is nothing to follow.
    bool FollowTarget();

    int32_t m_id = -1;
    Matrix4 m_projection = Matrix4::Identity();
    Matrix4 m_view = Matrix4::Identity();
    Matrix4 m_viewProjection{};
    Matrix4 m_invProjection = Matrix4::Identity();
    Matrix4 m_invView = Matrix4::Identity();
    Matrix4 m_invViewProjection{};
    float m_viewX = 0.0f, m_viewY = 0.0f, m_viewWidth = 0.0f, m_viewHeight = 0.0f;
    float m_speedX = 0.0f, m_speedY = 0.0f;
    float m_borderX = 0.0f, m_borderY = 0.0f;
    float m_angle = 0.0f;
    int32_t m_target = -1;
    int32_t m_beginScript = -1, m_endScript = -1, m_updateScript = -1;
    bool m_is2D = true;
    bool m_viewChanged = false;
};

// The camera list: owns its cameras, in ascending id order (ids only rise and cameras are
// appended), and the private instance that camera scripts run on while a room runs.
class CCameraManager {
public:
    ~CCameraManager();

    // A camera with the initial values and the next id, appended.
    CCamera* CreateCamera();
    // A camera showing a view record's rectangle, following its object with its borders and
    // speeds; null for a null view.
    CCamera* CreateFromView(const CRoomView* view);
    // A new camera (next id) with the settings, scripts and matrices of camera id; null when no
    // camera has that id.
    CCamera* Clone(int32_t id);
    // Frees the camera of that id (forgetting it as the active camera); unknown ids are ignored.
    void DestroyCamera(int32_t id);
    // The list index of id, or -1 (a negative id is never found).
    int32_t FindIndex(int32_t id);
    CCamera* GetCamera(int32_t id);
    // -1 makes no camera active; the id of a camera makes it active; any other id changes nothing.
    void SetActiveCamera(int32_t id);
    CCamera* GetActiveCamera() const { return m_active; }
    // Frees every camera and the script instance; ids start again from 0.
    void Clear();

    // The script instance lives from a room's start to its end. It is made (CameraUpdate.cpp, which
    // sees the world) with the function that frees it, which the manager keeps beside it.
    void CreateScriptInstance();
    void FreeScriptInstance();
    CInstance* GetScriptInstance() const { return m_scriptInstance; }

    // The saved camera block: the count, then per camera a presence word and its fields.
    void Serialise(IBuffer* buffer) const;
    // Replaces every camera by those of a block. The cameras keep their saved ids; the next id
    // passes the highest of them, and a saved id of -1 takes the next id. A block that ends early,
    // counts more cameras than its bytes could hold, or holds ids that leave the counter no room
    // below 2^31 is refused (false) and nothing changes.
    bool Deserialise(IBuffer* buffer);
    // Deserialise in two halves, for a saved game that applies its blocks only once all of them
    // have read: the block parsed and checked against this list (the buffer's position moves past
    // it only on success), then put in place of every camera.
    struct SavedBlock {
        std::vector<std::unique_ptr<CCamera>> cameras;
        int32_t nextId = 0;
    };
    bool ParseBlock(IBuffer* buffer, SavedBlock* out) const;
    void ApplyBlock(SavedBlock&& block);

    int32_t Count() const { return static_cast<int32_t>(m_cameras.size()); }
    CCamera* At(int32_t index) const;
    int32_t NextId() const { return m_nextId; }

private:
    CCamera* Append(std::unique_ptr<CCamera> camera);

    int32_t m_nextId = 0;
    CCamera* m_active = nullptr;
    CInstance* m_scriptInstance = nullptr;
    void (*m_freeScriptInstance)(CInstance*) = nullptr;
    std::vector<std::unique_ptr<CCamera>> m_cameras;
    int32_t m_cachedIndex = 0;
};

extern CCameraManager g_CameraManager;

// Where a followed position t puts one axis of a view starting at x of size w: at least border b
// inside both edges (centred when the view is no wider than two borders), inside the room where it
// fits, moving at most s per step when s >= 0. Views of older games follow with it too.
float FollowAxis(float x, float w, float b, float s, float t, int32_t roomSize);
// Which instances of an object a followed object index reaches: views of older games follow the
// object's own instances, cameras those of its descendants too.
enum class FollowedInstances { kOwn, kWithDescendants };
// The instance a target names: an instance id from kCameraFirstInstanceTarget up, else the first
// live instance of an object (and, as asked, its descendants); null when there is none or the
// named instance is destroyed or deactivated.
CInstance* Camera_FindTarget(int32_t target, FollowedInstances instances);

// The default camera's id (-1 at start): rooms without views are drawn through it.
extern int32_t g_DefaultCameraId;

// Makes the default camera show the room rectangle (x, y, w, h) turned by angle degrees, and
// applies it as the active camera; nothing without a default camera. The camera-mode twin of
// GR_D3D_SetView, for whole-room drawing and surface targets.
void GR_Camera_SetView(float x, float y, float w, float h, float angle);

// Game load in camera mode: the list starts afresh (and the window's coordinate mapping reads
// the cameras from then on), then the default camera is made.
void CCameraManager_Clear();
void Camera_CreateDefault();
// Shutdown: every camera and the script instance freed.
void Camera_FreeAll();

// The room's camera steps in camera mode: destroying its views' cameras, a camera for each view
// record, clones of a source room's view cameras.
void Camera_DestroyViewCameras(CRoom& room);
void Camera_CloneViewCameras(CRoom& room, const CRoom& source);

// The per-frame camera step of the running room: every visible view's camera runs its update
// (script or following its target). Nothing outside camera mode or while the room's views are off.
void Camera_UpdateRoomViews(CRoom& room);
