#include "Files/Graphics/Camera.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Files/Buffer/Buffer.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Graphics/ViewPorts.h"
#include "OpenGL/GraphicsM.h"

CCameraManager g_CameraManager;
int32_t g_DefaultCameraId = -1;

namespace {

constexpr float kFullTurn = 6.2831855f;
// Every view looks along z from this far in front of the room plane; the far plane lies beyond it.
constexpr float kEyeDistance2D = -16000.0f;
constexpr float kNear = 1.0f;
constexpr float kFar = 32000.0f;

// The inverse as Matrix4::Invert leaves it: a matrix that cannot be inverted stays a plain copy.
Matrix4 InverseOf(const Matrix4& m) {
    Matrix4 inverse = m;
    inverse.Invert();
    return inverse;
}

float Length3(float x, float y, float z) {
    const float squared = x * x + y * y + z * z;
    return squared > 0.0f ? std::sqrt(squared) : 0.0f;
}

// The window's coordinate mapping reads the cameras' matrices through this.
bool LookUpCameraMatrix(int32_t cameraId, CameraMatrix which, float out[16]) {
    const CCamera* camera = g_CameraManager.GetCamera(cameraId);
    if (camera == nullptr) return false;
    if (which == CameraMatrix::ViewProjection)
        camera->GetViewProjMat(out);
    else
        camera->GetInvViewProjMat(out);
    return true;
}

// --- The saved block's values: each through the buffer's typed access, at its alignment ---------

void WriteS32(IBuffer* buffer, int32_t value) { buffer->WriteNumber(buffer_s32, value); }
void WriteF32(IBuffer* buffer, float value) { buffer->WriteNumber(buffer_f32, value); }

bool ReadValue(IBuffer* buffer, int32_t type, double& out) {
    RValue value = RValue_MakeReal(0.0);
    if (buffer->Read(type, &value) != kBufferDone) return false;
    out = value.real;
    return true;
}
bool ReadS32(IBuffer* buffer, int32_t& out) {
    double value = 0.0;
    if (!ReadValue(buffer, buffer_s32, value)) return false;
    out = static_cast<int32_t>(value);
    return true;
}
bool ReadF32(IBuffer* buffer, float& out) {
    double value = 0.0;
    if (!ReadValue(buffer, buffer_f32, value)) return false;
    out = static_cast<float>(value);
    return true;
}

}  // namespace

// --- CCamera --------------------------------------------------------------------------------------

// Where a followed position puts one axis of the view: the view start x of size w keeps the
// position t at least border b inside both edges (centred when the view is no wider than two
// borders), stays inside the room where it fits, and moves at most s per step when s >= 0.
float FollowAxis(float x, float w, float b, float s, float t, int32_t roomSize) {
    float n;
    if (2.0f * b >= w)
        n = t - w * 0.5f;
    else if (x > t - b)
        n = t - b;
    else if (t + b > x + w)
        n = t + b - w;
    else
        n = x;
    n = std::max(0.0f, n);
    // A view wider than the room ends up at a negative position.
    if (n + w > static_cast<float>(roomSize)) n = static_cast<float>(roomSize) - w;
    if (s >= 0.0f) {
        if (x > n && x - n > s) n = x - s;
        if (n > x && n - x > s) n = x + s;
    }
    return n;
}

CCamera::CCamera() = default;

void CCamera::GetProjMat(float out[16]) const { std::memcpy(out, m_projection.m, sizeof m_projection.m); }
void CCamera::GetViewMat(float out[16]) const { std::memcpy(out, m_view.m, sizeof m_view.m); }
void CCamera::GetViewProjMat(float out[16]) const { std::memcpy(out, m_viewProjection.m, sizeof m_viewProjection.m); }
void CCamera::GetInvProjMat(float out[16]) const { std::memcpy(out, m_invProjection.m, sizeof m_invProjection.m); }
void CCamera::GetInvViewMat(float out[16]) const { std::memcpy(out, m_invView.m, sizeof m_invView.m); }
void CCamera::GetInvViewProjMat(float out[16]) const {
    std::memcpy(out, m_invViewProjection.m, sizeof m_invViewProjection.m);
}

void CCamera::SetViewMat(const float m[16]) {
    std::memcpy(m_view.m, m, sizeof m_view.m);
    m_invView = InverseOf(m_view);
    Matrix4_Multiply(m_viewProjection, m_view, m_projection);
    m_invViewProjection = InverseOf(m_viewProjection);
    const float* p = m_projection.m;
    const float* v = m_view.m;
    m_is2D = p[1] == 0 && p[2] == 0 && p[4] == 0 && p[6] == 0 && p[8] == 0 && p[9] == 0 && p[11] == 0 && v[2] == 0 &&
             v[6] == 0;
}

void CCamera::SetProjMat(const float m[16]) {
    std::memcpy(m_projection.m, m, sizeof m_projection.m);
    m_invProjection = InverseOf(m_projection);
    // The view's setter recomputes the products and the flag from both matrices.
    const Matrix4 view = m_view;
    SetViewMat(view.m);
}

void CCamera::Build2DView(float cx, float cy) {
    float up[3];
    Matrix4_ViewUp(m_angle, up);
    const float eye[3] = {cx, cy, kEyeDistance2D};
    const float target[3] = {cx, cy, 0.0f};
    Matrix4 view, projection;
    Matrix4_BuildLookAt(view, eye, target, up);
    Matrix4_BuildOrtho(projection, m_viewWidth, m_viewHeight, kNear, kFar);
    SetViewMat(view.m);
    SetProjMat(projection.m);
}

void CCamera::Build3DView(float cx, float cy) {
    float up[3];
    Matrix4_ViewUp(m_angle, up);
    const float eye[3] = {cx, cy, -m_viewWidth};
    const float target[3] = {cx, cy, 0.0f};
    Matrix4 view, projection;
    Matrix4_BuildLookAt(view, eye, target, up);
    // A view of width 0 gets the identity projection rather than a division by zero.
    const float height = m_viewWidth != 0.0f ? -(m_viewHeight / m_viewWidth) : 0.0f;
    Matrix4_BuildPerspective(projection, 1.0f, height, kNear, kFar);
    SetViewMat(view.m);
    SetProjMat(projection.m);
}

void CCamera::RebuildView(float x, float y) {
    const float cx = x + m_viewWidth * 0.5f, cy = y + m_viewHeight * 0.5f;
    if (IsPerspective())
        Build3DView(cx, cy);
    else
        Build2DView(cx, cy);
}

void CCamera::Apply() {
    float x, y, width, height, angle = 0.0f;
    if (IsPerspective()) {
        // A perspective camera sees past any rectangle of the plane: the whole room is its view.
        const CRoom* room = Run_CurrentRoom;
        x = y = 0.0f;
        width = room != nullptr ? static_cast<float>(room->width) : 1.0f;
        height = room != nullptr ? static_cast<float>(room->height) : 1.0f;
    } else {
        // The clip-space axes through the inverse view-projection: (a, b, 0, 1) x M, no division.
        const float* m = m_invViewProjection.m;
        width = 2.0f * Length3(m[0], m[1], m[2]);
        height = 2.0f * Length3(m[4], m[5], m[6]);
        x = m_invView.m[12] - width * 0.5f;
        y = m_invView.m[13] - height * 0.5f;
        if (height > 0.0f) {
            const float ux = 2.0f * m[4] / height;
            // Rounding can take the cosine a hair past 1.
            const float uy = std::clamp(2.0f * m[5] / height, -1.0f, 1.0f);
            // The up axis is (-sin, cos) of the camera's angle: read back this way the angle is the
            // camera's own, so a view saved and restored around a surface target keeps its turn.
            float a = std::acos(uy);
            if (ux > 0.0f) a = kFullTurn - a;
            angle = a / kFullTurn * 360.0f;
        }
    }
    GraphicsSettings& s = g_GraphicsSettings;
    s.viewX = x, s.viewY = y, s.viewWidth = width, s.viewHeight = height, s.viewAngle = angle;
    GR_D3D_SetCullRect(x, y, width, height, angle);
    GraphicsM_SetMatrix(kMatrixView, m_view.m);
    // Room y grows downwards.
    Matrix4 flipY = Matrix4::Identity();
    flipY.m[5] = -1.0f;
    Matrix4 projection;
    Matrix4_Multiply(projection, m_projection, flipY);
    GraphicsM_SetMatrix(kMatrixProjection, projection.m);
}

void CCamera::Serialise(IBuffer* buffer) const {
    WriteS32(buffer, m_id);
    for (const Matrix4* matrix : {&m_projection, &m_view, &m_viewProjection, &m_invProjection, &m_invView,
                                  &m_invViewProjection})
        for (float element : matrix->m) WriteF32(buffer, element);
    for (float value : {m_viewX, m_viewY, m_viewWidth, m_viewHeight, m_speedX, m_speedY, m_borderX, m_borderY, m_angle})
        WriteF32(buffer, value);
    for (int32_t value : {m_target, m_beginScript, m_endScript, m_updateScript}) WriteS32(buffer, value);
    WriteS32(buffer, m_is2D ? 1 : 0);
    WriteS32(buffer, m_viewChanged ? 1 : 0);
}

bool CCamera::Deserialise(IBuffer* buffer) {
    if (!ReadS32(buffer, m_id)) return false;
    for (Matrix4* matrix : {&m_projection, &m_view, &m_viewProjection, &m_invProjection, &m_invView,
                            &m_invViewProjection})
        for (float& element : matrix->m)
            if (!ReadF32(buffer, element)) return false;
    for (float* value :
         {&m_viewX, &m_viewY, &m_viewWidth, &m_viewHeight, &m_speedX, &m_speedY, &m_borderX, &m_borderY, &m_angle})
        if (!ReadF32(buffer, *value)) return false;
    for (int32_t* value : {&m_target, &m_beginScript, &m_endScript, &m_updateScript})
        if (!ReadS32(buffer, *value)) return false;
    int32_t is2D = 0, viewChanged = 0;
    if (!ReadS32(buffer, is2D) || !ReadS32(buffer, viewChanged)) return false;
    m_is2D = is2D != 0;
    m_viewChanged = viewChanged != 0;
    return true;
}

// --- CCameraManager -------------------------------------------------------------------------------

CCameraManager::~CCameraManager() {
    // The script instance is deleted at shutdown with the rest of the world (Camera_FreeAll); at
    // process exit only the cameras go.
    m_scriptInstance = nullptr;
}

CCamera* CCameraManager::Append(std::unique_ptr<CCamera> camera) {
    m_cameras.push_back(std::move(camera));
    return m_cameras.back().get();
}

CCamera* CCameraManager::At(int32_t index) const {
    return index >= 0 && index < Count() ? m_cameras[static_cast<size_t>(index)].get() : nullptr;
}

CCamera* CCameraManager::CreateCamera() {
    auto camera = std::make_unique<CCamera>();
    camera->SetID(m_nextId++);
    return Append(std::move(camera));
}

CCamera* CCameraManager::CreateFromView(const CRoomView* view) {
    if (view == nullptr) return nullptr;
    CCamera* camera = CreateCamera();
    camera->SetViewX(view->xview);
    camera->SetViewY(view->yview);
    camera->SetViewWidth(view->wview);
    camera->SetViewHeight(view->hview);
    camera->SetBorderX(static_cast<float>(view->hborder));
    camera->SetBorderY(static_cast<float>(view->vborder));
    camera->SetSpeedX(static_cast<float>(view->hspeed));
    camera->SetSpeedY(static_cast<float>(view->vspeed));
    camera->SetViewAngle(0.0f);
    camera->SetTarget(view->object);
    camera->Build2DView(view->xview + view->wview / 2.0f, view->yview + view->hview / 2.0f);
    return camera;
}

CCamera* CCameraManager::Clone(int32_t id) {
    const CCamera* source = GetCamera(id);
    if (source == nullptr) return nullptr;
    CCamera* camera = CreateCamera();
    camera->SetViewX(source->GetViewX());
    camera->SetViewY(source->GetViewY());
    camera->SetViewWidth(source->GetViewWidth());
    camera->SetViewHeight(source->GetViewHeight());
    camera->SetSpeedX(source->GetSpeedX());
    camera->SetSpeedY(source->GetSpeedY());
    camera->SetBorderX(source->GetBorderX());
    camera->SetBorderY(source->GetBorderY());
    camera->SetViewAngle(source->GetViewAngle());
    camera->SetTarget(source->GetTarget());
    camera->SetBeginScript(source->GetBeginScript());
    camera->SetEndScript(source->GetEndScript());
    camera->SetUpdateScript(source->GetUpdateScript());
    float m[16];
    source->GetViewMat(m);
    camera->SetViewMat(m);
    source->GetProjMat(m);
    camera->SetProjMat(m);
    return camera;
}

void CCameraManager::DestroyCamera(int32_t id) {
    const int32_t index = FindIndex(id);
    if (index < 0) return;
    if (m_active == m_cameras[static_cast<size_t>(index)].get()) m_active = nullptr;
    m_cameras.erase(m_cameras.begin() + index);
    m_cachedIndex = 0;
}

int32_t CCameraManager::FindIndex(int32_t id) {
    if (m_cachedIndex < Count() && m_cameras[static_cast<size_t>(m_cachedIndex)] != nullptr &&
        m_cameras[static_cast<size_t>(m_cachedIndex)]->GetID() == id)
        return m_cachedIndex;
    for (int32_t i = 0; i < Count(); ++i) {
        const CCamera* camera = m_cameras[static_cast<size_t>(i)].get();
        if (camera == nullptr) continue;
        if (camera->GetID() == id) {
            m_cachedIndex = i;
            return i;
        }
        // Ascending ids: past the wanted one it cannot come later.
        if (camera->GetID() > id) return -1;
    }
    return -1;
}

CCamera* CCameraManager::GetCamera(int32_t id) { return At(FindIndex(id)); }

void CCameraManager::SetActiveCamera(int32_t id) {
    if (id == -1) {
        m_active = nullptr;
        return;
    }
    if (CCamera* camera = GetCamera(id)) m_active = camera;
}

void CCameraManager::Clear() {
    m_cameras.clear();
    m_cameras.shrink_to_fit();
    m_nextId = 0;
    m_active = nullptr;
    m_cachedIndex = 0;
    // Forgetting the instance would leak it: the list is cleared between games, after the last
    // room has freed it, so there is normally none left here.
    FreeScriptInstance();
}

void CCameraManager::FreeScriptInstance() {
    if (m_scriptInstance != nullptr) m_freeScriptInstance(m_scriptInstance);
    m_scriptInstance = nullptr;
}

void CCameraManager::Serialise(IBuffer* buffer) const {
    WriteS32(buffer, Count());
    for (const auto& camera : m_cameras) {
        WriteS32(buffer, camera != nullptr ? 1 : 0);
        if (camera != nullptr) camera->Serialise(buffer);
    }
}

bool CCameraManager::Deserialise(IBuffer* buffer) {
    SavedBlock block;
    if (!ParseBlock(buffer, &block)) return false;
    ApplyBlock(std::move(block));
    return true;
}

bool CCameraManager::ParseBlock(IBuffer* buffer, SavedBlock* out) const {
    // Saved games are files a player can edit: the whole block is read before anything changes.
    const int32_t start = buffer->position;
    const auto refuse = [&] {
        buffer->Seek(0, start);
        return false;
    };
    int32_t count = 0;
    if (!ReadS32(buffer, count) || count < 0) return refuse();
    // Each entry takes at least its presence word: a larger count cannot be this buffer's.
    if (count > std::max(buffer->size - buffer->position, 0) / 4) return refuse();
    std::vector<std::unique_ptr<CCamera>> loaded;
    for (int32_t i = 0; i < count; ++i) {
        int32_t present = 0;
        if (!ReadS32(buffer, present)) return refuse();
        if (present == 0) continue;
        auto camera = std::make_unique<CCamera>();
        if (!camera->Deserialise(buffer)) return refuse();
        loaded.push_back(std::move(camera));
    }
    // The saved ids stay; the counter passes every one of them, so no later camera repeats one.
    // A block whose ids leave the counter no room (ids near 2^31) is no game's and is refused.
    int32_t highest = -1;
    int64_t unnumbered = 0;
    for (const auto& camera : loaded) {
        highest = std::max(highest, camera->GetID());
        if (camera->GetID() == -1) ++unnumbered;
    }
    const int64_t next = std::max<int64_t>(m_nextId, int64_t{highest} + 1);
    if (next + unnumbered >= INT32_MAX) return refuse();
    out->cameras = std::move(loaded);
    out->nextId = static_cast<int32_t>(next);
    return true;
}

void CCameraManager::ApplyBlock(SavedBlock&& block) {
    m_cameras.clear();
    m_active = nullptr;
    m_cachedIndex = 0;
    m_nextId = block.nextId;
    for (auto& camera : block.cameras) {
        if (camera->GetID() == -1) camera->SetID(m_nextId++);
        m_cameras.push_back(std::move(camera));
    }
    block.cameras.clear();
    // Lookups rely on ascending ids; a block from this runner is already in that order.
    std::stable_sort(m_cameras.begin(), m_cameras.end(),
                     [](const auto& a, const auto& b) { return a->GetID() < b->GetID(); });
}

// --- Game load, rooms and the frame -----------------------------------------------------------------

void GR_Camera_SetView(float x, float y, float w, float h, float angle) {
    CCamera* camera = g_CameraManager.GetCamera(g_DefaultCameraId);
    if (camera == nullptr) return;
    const float cx = x + w * 0.5f;
    const float cy = y + h * 0.5f;
    if (camera->Is2D()) {
        camera->SetViewX(x);
        camera->SetViewY(y);
        camera->SetViewWidth(w);
        camera->SetViewHeight(h);
        camera->SetViewAngle(angle);
        camera->Build2DView(cx, cy);  // applied below, as the active camera
    } else {
        const float eye[3] = {cx, cy, -w};
        const float target[3] = {cx, cy, 0.0f};
        float up[3];
        Matrix4_ViewUp(angle, up);
        Matrix4 view, projection;
        Matrix4_BuildLookAt(view, eye, target, up);
        Matrix4_BuildPerspective(projection, w != 0.0f ? 1.0f : 0.0f, w != 0.0f ? -(h / w) : 0.0f, 1.0f, 32000.0f);
        camera->SetViewMat(view.m);
        camera->SetProjMat(projection.m);
        camera->Apply();
        GraphicsSettings& s = g_GraphicsSettings;
        s.viewX = x, s.viewY = y, s.viewWidth = w, s.viewHeight = h, s.viewAngle = angle;
        GR_D3D_SetCullRect(x, y, w, h, angle);
    }
    g_CameraManager.SetActiveCamera(g_DefaultCameraId);
    camera->Apply();
}

namespace {
bool ActiveCameraIs2D() {
    const CCamera* active = g_CameraManager.GetActiveCamera();
    return active == nullptr || active->Is2D();
}

int32_t ActiveCameraId() {
    const CCamera* active = g_CameraManager.GetActiveCamera();
    return active != nullptr ? active->GetID() : -1;
}

// A surface target set and reset inside a view's drawing: the view goes on through its own camera
// (its perspective, its end script), not through the default camera the target drew with.
void RestoreView(int32_t activeId, float x, float y, float w, float h, float angle) {
    CCamera* camera = activeId != g_DefaultCameraId ? g_CameraManager.GetCamera(activeId) : nullptr;
    if (camera != nullptr) {
        g_CameraManager.SetActiveCamera(activeId);
        camera->Apply();
        return;
    }
    GR_Camera_SetView(x, y, w, h, angle);
    if (activeId == -1 || g_CameraManager.GetCamera(activeId) != nullptr) g_CameraManager.SetActiveCamera(activeId);
}
}  // namespace

void CCameraManager_Clear() {
    g_CameraManager.Clear();
    g_DefaultCameraId = -1;
    Window_SetCameraLookup(LookUpCameraMatrix);
    CameraServices services;
    services.setView = GR_Camera_SetView;
    services.activeIs2D = ActiveCameraIs2D;
    services.activeId = ActiveCameraId;
    services.restoreView = RestoreView;
    GR_SetCameraServices(services);
}

void Camera_CreateDefault() { g_DefaultCameraId = g_CameraManager.CreateCamera()->GetID(); }

void Camera_FreeAll() {
    g_CameraManager.Clear();
    g_DefaultCameraId = -1;
}

void Camera_DestroyViewCameras(CRoom& room) {
    for (CRoomView& view : room.views) {
        g_CameraManager.DestroyCamera(view.cameraId);
        view.cameraId = -1;
    }
}

void Camera_CloneViewCameras(CRoom& room, const CRoom& source) {
    for (int v = 0; v < kRoomViews; ++v) {
        const CCamera* clone = g_CameraManager.Clone(source.views[v].cameraId);
        room.views[v].cameraId = clone != nullptr ? clone->GetID() : -1;
    }
}
