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

void CInstance::CreatePhysicsObject(CPhysicsWorld* world) {
    const CObjectType* object = PhysicsObjectType(*this);
    if (object == nullptr || world == nullptr || !Sprite_Exists(i_spriteindex)) return;
    const float s = world->pixelToMetres;
    CPhysicsFixture* fixture = Physics_CreateFixture();
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    if (object->physicsShape == kObjectShapeBox || object->physicsShape == kObjectShapePolygon) {
        fixture->SetPolygon();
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
        fixture->SetCircle(ShapeCoordinate(*object, 1, 0) * s * scale);
        offsetX = -(ShapeCoordinate(*object, 0, 0) * scale);
        offsetY = -(ShapeCoordinate(*object, 0, 1) * scale);
    }
    fixture->density = object->physicsDensity;
    fixture->restitution = object->physicsRestitution;
    fixture->collisionGroup = object->physicsGroup;
    fixture->friction = object->physicsFriction;
    fixture->linearDamping = object->physicsLinearDamping;
    fixture->angularDamping = object->physicsAngularDamping;
    fixture->sensor = object->physicsSensor;
    fixture->awake = object->physicsAwake;
    if (object->physicsKinematic) fixture->kinematic = true;
    world->CreateBody(*fixture, this, offsetX, offsetY);
    Physics_FreeFixture(fixture->id);
}

void CInstance::RecreatePhysicsObject(CRoom* room) {
    CPhysicsWorld* world = Physics_RoomWorld(room);
    if (i_physicsobject != nullptr) {
        auto* body = static_cast<CPhysicsObject*>(i_physicsobject);
        // A body of another world (carried from an earlier room) is not followed: it went with
        // that world.
        if (world != nullptr && world->Owns(body)) world->DestroyBody(body);
        i_physicsobject = nullptr;
    }
    if (PhysicsObjectType(*this) != nullptr) CreatePhysicsObject(world);
}

void CInstance::DestroyPhysicsObject() {
    if (i_physicsobject == nullptr) return;
    auto* body = static_cast<CPhysicsObject*>(i_physicsobject);
    CPhysicsWorld* world = Physics_RoomWorld(Run_CurrentRoom);
    if (world != nullptr && world->Owns(body)) world->DestroyBody(body);
    i_physicsobject = nullptr;
}
