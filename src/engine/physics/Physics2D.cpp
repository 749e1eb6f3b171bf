#include "engine/physics/Physics2D.h"

#include "engine/physics/PhysicsSystem.h"

namespace engine {

Vec2 Physics2D::gravity() {
    const PhysicsSystem* physics = PhysicsSystem::Current();
    return physics ? physics->settings().gravity() : PhysicsSettings().gravity();
}

void Physics2D::setGravity(Vec2 gravity) {
    if (auto* physics = PhysicsSystem::Current()) physics->setGravity(gravity);
}

RaycastHit2D Physics2D::BoxCast(Vec2 origin, Vec2 size, float angleDeg, Vec2 direction,
                                float distance) {
    return BoxCast(origin, size, angleDeg, direction, distance, defaultCastMask());
}

RaycastHit2D Physics2D::BoxCast(Vec2 origin, Vec2 size, float angleDeg, Vec2 direction,
                                float distance, uint32_t layerMask) {
    return BoxCast(origin, size, angleDeg, direction, distance, layerMask, nullptr);
}

RaycastHit2D Physics2D::BoxCast(Vec2 origin, Vec2 size, float angleDeg, Vec2 direction,
                                float distance, uint32_t layerMask, const Rigidbody2D* ignore) {
    auto* physics = PhysicsSystem::Current();
    if (!physics) return {};
    return physics->BoxCast(origin, size, angleDeg, direction, distance, layerMask, ignore);
}

bool Physics2D::GetIgnoreLayerCollision(int layerA, int layerB) {
    const PhysicsSystem* physics = PhysicsSystem::Current();
    if (!physics || layerB < 0 || layerB >= kMaxLayers) return false;
    return (physics->settings().CollisionMask(layerA) & (1u << layerB)) == 0;
}

uint32_t Physics2D::defaultCastMask() {
    const PhysicsSystem* physics = PhysicsSystem::Current();
    return physics ? physics->settings().defaultCastMask() : PhysicsSettings().defaultCastMask();
}

}  // namespace engine
