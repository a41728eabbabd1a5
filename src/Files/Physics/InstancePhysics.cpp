// The physics body an instance of a physics object gets, made from the object's shape.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Variable/Instance.h"

namespace {

constexpr float kCircleScaleTolerance = 0.0001f;

// The object's physics shapes.
enum : int32_t {
    kObjectShapeCircle = 0,
    kObjectShapeBox = 1,
    kObjectShapePolygon = 2,
};

const CObjectType* PhysicsObjectType(const CInstance& instance) {
    const CObjectType* object = instance.i_object;
    return object != nullptr && object->usesPhysics ? object : nullptr;
}

// Point i of the object's physics shape; a shape with fewer points reads 0 there.
float ShapeCoordinate(const CObjectType& object, int32_t point, int32_t axis) {
    const int32_t count = std::min<int32_t>(object.physicsPointCount, static_cast<int32_t>(object.physicsPoints.size() / 2));
    if (point < 0 || point >= count) return 0.0f;
    return object.physicsPoints[static_cast<size_t>(point) * 2 + static_cast<size_t>(axis)];
}

void ReportShape(const char* format, const CObjectType& object) {
    char text[1024];
    std::snprintf(text, sizeof text, format, object.name.c_str());
    ShowError(text, false);
}

}  // namespace

// --- Physics body --------------------------------------------------------------------------------------

// The object's shape in room units becomes a fixture definition in metres, bound as any script's
// fixture is; the definition is let go once bound.
void CInstance::CreatePhysicsObject(CPhysicsWorld* world) {
    const CObjectType* object = PhysicsObjectType(*this);
    if (object == nullptr || world == nullptr || !Sprite_Exists(i_spriteindex)) return;
    const float s = world->Scale();
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    if (object->physicsShape == kObjectShapeBox || object->physicsShape == kObjectShapePolygon) {
        fixture->SetPolygonShape();
        const int32_t count = std::min<int32_t>(object->physicsPointCount, static_cast<int32_t>(object->physicsPoints.size() / 2));
        const bool mirrored = i_imagescalex * i_imagescaley < 0.0f;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t i = mirrored ? count - 1 - k : k;
            fixture->AddPoint(ShapeCoordinate(*object, i, 0) * s * i_imagescalex,
                              ShapeCoordinate(*object, i, 1) * s * i_imagescaley);
        }
    } else if (object->physicsShape == kObjectShapeCircle) {
        if (object->physicsPointCount < 2 || object->physicsPoints.size() < 4)
            ReportShape("Corrupt shape data for %s\n", *object);
        float scale = i_imagescalex;
        if (std::fabs(i_imagescalex - i_imagescaley) >= kCircleScaleTolerance) {
            ReportShape("Image scale for physics object using circle collision should not vary across axes: %s\n", *object);
            scale = 1.0f;
        }
        // Two equal negative scales (a sprite turned half round by mirroring both ways) would give
        // a negative radius, a circle that meets nothing: the radius is the product's size.
        fixture->SetCircleShape(std::fabs(ShapeCoordinate(*object, 1, 0) * s * scale));
        offsetX = -(ShapeCoordinate(*object, 0, 0) * scale);
        offsetY = -(ShapeCoordinate(*object, 0, 1) * scale);
    }
    fixture->SetDensity(object->physicsDensity);
    fixture->SetRestitution(object->physicsRestitution);
    fixture->SetCollisionGroup(object->physicsGroup);
    fixture->SetFriction(object->physicsFriction);
    fixture->SetSensor(object->physicsSensor);
    fixture->linearDamping = object->physicsLinearDamping;
    fixture->angularDamping = object->physicsAngularDamping;
    fixture->awake = object->physicsAwake;
    if (object->physicsKinematic) fixture->kinematic = true;
    world->BindFixture(*fixture, this, offsetX, offsetY);
    PhysicsFixture_Delete(fixture->id);
}

// A body goes with its own world, whichever room is current; the new one is made in the room's.
void CInstance::RecreatePhysicsObject(CRoom* room) {
    DestroyPhysicsObject();
    if (PhysicsObjectType(*this) != nullptr) CreatePhysicsObject(Physics_RoomWorld(room));
}

void CInstance::DestroyPhysicsObject() {
    CPhysicsObject* object = Physics_ObjectOf(this);
    if (object != nullptr) object->world->DestroyBody(object);
    i_physicsobject = nullptr;
}

void Physics_InstallWorldHooks() {
    InstancePhysicsHooks hooks;
    hooks.enteredRoom = [](CInstance* instance, CRoom* room) { instance->CreatePhysicsObject(Physics_RoomWorld(room)); };
    hooks.objectChanged = [](CInstance* instance, CRoom* room) { instance->RecreatePhysicsObject(room); };
    hooks.leftWorld = [](CInstance* instance) { instance->DestroyPhysicsObject(); };
    hooks.roomDeleted = Physics_FreeRoomWorld;
    Instance_SetPhysicsHooks(hooks);
}
