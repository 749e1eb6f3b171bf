#pragma once

#include "engine/core/Math.h"

namespace engine {

class Collider2D;

/// Result of a cast (Physics2D::BoxCast). Tests false when nothing was hit.
struct RaycastHit2D {
    /// The collider hit; null when nothing was. Valid until the end of the frame.
    Collider2D* collider = nullptr;
    /// World point where the cast shape first touches the collider.
    Vec2 point;
    /// Unit surface normal of the collider at `point`, facing the cast shape.
    Vec2 normal;
    /// How far the cast shape travelled before touching, in world units (0 when it started
    /// inside or touching the collider).
    float distance = 0;
    /// `distance` as a fraction of the cast's length.
    float fraction = 0;

    explicit operator bool() const { return collider != nullptr; }
};

}  // namespace engine
