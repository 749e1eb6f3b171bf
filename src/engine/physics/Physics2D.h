#pragma once

#include <cstdint>
#include <limits>

#include "engine/core/Math.h"
#include "engine/physics/RaycastHit2D.h"

namespace engine {

class Rigidbody2D;

/// The physics world's settings and queries, for game code. They act on the running engine's
/// physics (PhysicsSystem); without a running engine they do nothing and find nothing.
class Physics2D {
public:
    /// A cast longer than this (or infinite) is cut to it, in world units.
    static constexpr float kMaxCastDistance = 1000.0f;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    /// World gravity in world units per second², (0, −9.81) unless the scene's settings give
    /// another. A scene load sets it again from the new scene.
    static Vec2 gravity();
    static void setGravity(Vec2 gravity);

    /// Sweeps a box of `size` (world units) turned by `angleDeg` from `origin` along
    /// `direction` for `distance` world units and returns the first non-trigger collider it
    /// touches among the layers of `layerMask` (one bit per layer; by default the scene's
    /// default-cast mask). A collider the box starts inside or touching is hit at distance 0.
    static RaycastHit2D BoxCast(Vec2 origin, Vec2 size, float angleDeg, Vec2 direction,
                                float distance = kInfinity);
    static RaycastHit2D BoxCast(Vec2 origin, Vec2 size, float angleDeg, Vec2 direction,
                                float distance, uint32_t layerMask);
    /// The same, passing over the colliders of the body `ignore` (a body predicting its own
    /// flight starts inside itself).
    static RaycastHit2D BoxCast(Vec2 origin, Vec2 size, float angleDeg, Vec2 direction,
                                float distance, uint32_t layerMask, const Rigidbody2D* ignore);

    /// Whether colliders of the two layers never meet (the scene's collision matrix).
    static bool GetIgnoreLayerCollision(int layerA, int layerB);
    /// The scene's default-cast mask (one bit per layer).
    static uint32_t defaultCastMask();
};

}  // namespace engine
