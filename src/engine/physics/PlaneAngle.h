#pragma once
// A transform's angle about z in radians, in (-pi, pi]: eulerAngles().z to the last bit. A
// rotation about z alone (every body and collider of a 2D scene) skips the two other angles,
// which cost most of the conversion (the syncs ask for it for each moved body and collider).
// And back: the rotation of a turn about z alone, Quat::Euler(0, 0, degrees) to the last bit
// (physics writes one for every turning body, several times a frame).

#include <cmath>

#include "engine/core/Math.h"
#include "engine/scene/Transform.h"

namespace engine {

inline float PlaneAngle(const Transform& t) {
    const Quat rotation = t.rotation();
    float degrees;
    if (const Quat q = rotation.normalized(); q.x == 0 && q.y == 0) {
        // What Quat::eulerAngles() works out for z when x and y are zero.
        degrees = std::fmod(
            std::atan2(2 * (q.x * q.y + q.w * q.z), 1 - 2 * (q.x * q.x + q.z * q.z)) * kRad2Deg,
            360.0f);
        if (degrees < 0) degrees += 360.0f;
        if (degrees >= 360.0f - 1e-4f) degrees = 0;
    } else {
        degrees = rotation.eulerAngles().z;
    }
    float radians = degrees * kDeg2Rad;
    if (radians > kPi) radians -= 2 * kPi;
    return radians;
}

inline Quat PlaneRotation(float degrees) {
    // What Quat::Euler works out when the turns about x and y are none: the two give the
    // identity, and the turn about z is AngleAxis's about the unit z axis.
    const float half = degrees * kDeg2Rad * 0.5f;
    const float s = std::sin(half);
    return (Quat::identity() * Quat{0 * s, 0 * s, s, std::cos(half)}).normalized();
}

}  // namespace engine
