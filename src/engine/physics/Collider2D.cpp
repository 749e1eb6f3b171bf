/*
 * Passes a collider's enabling, disabling and edits on to the current PhysicsSystem, and does
 * nothing when there is none. Setters only store the value and mark the collider dirty, so Box2D
 * is untouched until the next sync.
 */
#include "engine/physics/Collider2D.h"

#include <box2d/box2d.h>

#include <cmath>

#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/GameObject.h"

namespace engine {

// Scales before rotating, so uneven scale acts along the collider's own axes: scale (2, 1), angle
// 90°, origin (1, 0) take (1, 0) to (2, 0), then (0, 2), then (1, 2).
Vec2 ColliderFrame::ToBody(Vec2 local) const {
    const Vec2 p{scale.x * local.x, scale.y * local.y};
    const float c = std::cos(angle), s = std::sin(angle);
    return origin + Vec2{c * p.x - s * p.y, s * p.x + c * p.y};
}

Collider2D::~Collider2D() {
    // The fixture's user data and the upkeep lists hold raw pointers to this collider, so they
    // must go before it does.
    if (auto* physics = PhysicsSystem::Current(); physics && registered_) physics->Remove(*this);
}

void Collider2D::OnEnable() {
    if (auto* physics = PhysicsSystem::Current()) physics->Add(*this);
}

void Collider2D::OnDisable() {
    // Ends the contacts now; their exit events are delivered before this returns.
    if (auto* physics = PhysicsSystem::Current()) physics->Remove(*this);
}

void Collider2D::ShapeChanged() {
    if (auto* physics = PhysicsSystem::Current()) physics->MarkDirty(*this);
}

void Collider2D::setIsTrigger(bool trigger) {
    if (isTrigger_ == trigger) return;
    isTrigger_ = trigger;
    ShapeChanged();
}

void Collider2D::setOffset(Vec2 offset) {
    if (offset_ == offset) return;
    offset_ = offset;
    ShapeChanged();
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
    // A static body carries no user data, which gives null. While a rebuild is pending this is
    // still the old fixture's body.
    if (fixture_) return reinterpret_cast<Rigidbody2D*>(fixture_->GetBody()->GetUserData().pointer);
    for (GameObject* o = &gameObject(); o; o = o->parent())
        for (const auto& comp : o->components())
            if (auto* rb = Rigidbody2D::Of(*comp); rb && rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

}  // namespace engine
