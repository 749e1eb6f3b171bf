#pragma once

#include "engine/core/Math.h"

namespace engine {

/// A half-line in world space: origin plus a unit direction.
struct Ray {
    /// Where the ray starts, world units.
    Vec3 origin;
    /// Unit length.
    Vec3 direction{0, 0, 1};
    /// The point `distance` world units along the ray.
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

/// A plane in world space: points p with Dot(normal, p) + distance = 0.
struct Plane {
    /// Unit length.
    Vec3 normal{0, 0, -1};
    float distance = 0;
    Plane() = default;
    /// The plane through `point` facing `normal` (normalised here).
    Plane(Vec3 inNormal, Vec3 point)
        : normal(inNormal.normalized()), distance(-Vec3::Dot(normal, point)) {}
    /// Where the ray meets the plane: true and the distance along it when it meets it ahead of
    /// the origin; false when parallel or behind.
    bool Raycast(const Ray& ray, float& enter) const {
        const float denom = Vec3::Dot(ray.direction, normal);
        if (std::fabs(denom) < 1e-7f) {
            enter = 0;
            return false;
        }
        enter = -(Vec3::Dot(ray.origin, normal) + distance) / denom;
        return enter >= 0;
    }
};

}  // namespace engine
