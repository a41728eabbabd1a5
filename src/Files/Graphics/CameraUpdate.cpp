// The cameras' part that reaches the world: following an object or instance, and running the
// cameras' scripts with the manager's script instance as self. The view step and the room draw
// call it, above the world; the rest of the cameras (Camera.cpp) is the graphics core's and calls
// nothing of the world.
#include <cmath>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Camera.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Script/Script.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/ObjectBase.h"

CInstance* Camera_FindTarget(int32_t target, FollowedInstances instances) {
    if (target >= kCameraFirstInstanceTarget) {
        CInstance* instance = Instance_FindById(target);
        return instance != nullptr && instance->IsLive() ? instance : nullptr;
    }
    const CObjectType* object = Object_Get(target);
    if (object == nullptr) return nullptr;
    const std::vector<CInstance*>& list =
        instances == FollowedInstances::kOwn ? object->instances : object->instancesRecursive;
    for (CInstance* instance : list)
        if (instance != nullptr && instance->IsLive()) return instance;
    return nullptr;
}

void CCamera::Update() {
    if (m_updateScript != -1) {
        // The script may destroy this camera: nothing of it is touched afterwards.
        RunScript(m_updateScript);
        return;
    }
    if (m_target < 0) {
        if (m_viewChanged) RebuildView(m_viewX, m_viewY);
        return;
    }
    FollowTarget();
}

bool CCamera::FollowTarget() {
    CInstance* instance = Camera_FindTarget(m_target, FollowedInstances::kWithDescendants);
    const CRoom* room = Run_CurrentRoom;
    if (instance == nullptr || room == nullptr) return false;
    if (instance->i_bboxdirty) Compute_BoundingBox(instance, true);
    const float tx = std::floor(instance->i_x), ty = std::floor(instance->i_y);
    m_viewX = FollowAxis(m_viewX, m_viewWidth, m_borderX, m_speedX, tx, room->width);
    m_viewY = FollowAxis(m_viewY, m_viewHeight, m_borderY, m_speedY, ty, room->height);
    RebuildView(m_viewX, m_viewY);
    return true;
}

void CCamera::RunScript(int32_t script) {
    if (script == -1) return;
    ZVObjectBase* self = g_GameHeader.objectMode ? g_GlobalObject : g_CameraManager.GetScriptInstance();
    if (self == nullptr) return;
    const int32_t savedObject = CurrentEvent.object;
    CurrentEvent.object = m_id;
    RValue result = RValue_MakeUndefined();
    Script_Execute(script, self, self, 0, &result, nullptr);
    RValue_Release(&result);
    CurrentEvent.object = savedObject;
}

void CCameraManager::CreateScriptInstance() {
    if (m_scriptInstance != nullptr) return;
    m_scriptInstance = new CInstance(0.0f, 0.0f, 0, -1, false);
    m_freeScriptInstance = [](CInstance* instance) { delete instance; };
}

void Camera_UpdateRoomViews(CRoom& room) {
    if (!g_GameHeader.isVersion2 || !room.viewsEnabled) return;
    for (const CRoomView& view : room.views) {
        if (!view.visible || view.cameraId == -1) continue;
        // Looked up for each view: a camera's script may destroy cameras, its own included.
        if (CCamera* camera = g_CameraManager.GetCamera(view.cameraId)) camera->Update();
    }
}
