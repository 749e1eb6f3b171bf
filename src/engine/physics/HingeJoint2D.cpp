/*
 * Keeps a hinge's settings and tells the current PhysicsSystem when the hinge comes, goes or
 * changes. No Box2D joint is made here: JointUpkeep, a friend, makes it later from these fields
 * and writes joint_ and registered_ back.
 */
#include "engine/physics/HingeJoint2D.h"

#include <box2d/box2d.h>

#include <cmath>

#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/GameObject.h"

namespace engine {

HingeJoint2D::~HingeJoint2D() {
    // A hinge still registered is listed by raw pointer in JointUpkeep, so it has to leave before
    // its memory goes.
    if (auto* physics = PhysicsSystem::Current(); physics && registered_) physics->Remove(*this);
}

void HingeJoint2D::Register() {
    ComponentRegistry::Register<HingeJoint2D>("HingeJoint2D")
        .Field("connectedBody", &HingeJoint2D::connectedBody_)
        .Field("anchor", &HingeJoint2D::anchor_)
        .Field("connectedAnchor", &HingeJoint2D::connectedAnchor_)
        .Field("enableCollision", &HingeJoint2D::enableCollision_);
}

void HingeJoint2D::OnEnable() {
    // Made at the next sync: the bodies it needs may be enabled after it.
    if (auto* physics = PhysicsSystem::Current()) physics->Add(*this);
}

void HingeJoint2D::OnDisable() {
    if (auto* physics = PhysicsSystem::Current()) physics->Remove(*this);
}

void HingeJoint2D::Changed() {
    // An unregistered hinge has no joint to remake; the stored value is read when its joint is
    // made.
    if (auto* physics = PhysicsSystem::Current(); physics && registered_)
        physics->RemakeJoint(*this);
}

void HingeJoint2D::setConnectedBody(Ref<Rigidbody2D> body) {
    connectedBody_ = body;
    Changed();
}

Vec2 HingeJoint2D::connectedAnchor() const {
    // NaN in x alone marks the anchor as unset. The point worked out below is returned but not
    // stored, so it follows the bodies until JointUpkeep::Make fixes it.
    if (!std::isnan(connectedAnchor_.x)) return connectedAnchor_;
    // Not set and not made yet: where the anchor is now.
    const Rigidbody2D* rb = GetComponent<Rigidbody2D>();
    const Vec3 world = rb ? rb->transform().TransformPoint({anchor_, 0}) : Vec3{anchor_, 0};
    if (const Rigidbody2D* other = connectedBody_.get()) {
        const Vec3 local = other->transform().InverseTransformPoint(world);
        return {local.x, local.y};
    }
    return {world.x, world.y};
}

void HingeJoint2D::setConnectedAnchor(Vec2 point) {
    connectedAnchor_ = point;
    Changed();
}

}  // namespace engine
