#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Rigidbody2D;
}

namespace Brambury {

/// Poses a hanging scarf end by the wind of the cat's flight: at rest it hangs straight down,
/// in flight it streams back from the knot against the cat's velocity and flutters. On the
/// scarf's picture, whose pivot is the knot; the cat is the outermost Rigidbody2D above it.
/// The picture only turns: the cat's flight and the knot's hinge are left as they are.
class ScarfTrail : public engine::Component {
public:
    /// Speed (world units per second) at which the wind pulls the scarf as hard as its weight:
    /// slower, it mostly hangs; faster, it mostly trails.
    float windSpeed = 1.5f;
    /// How quickly the scarf turns to its pose, per second of game time.
    float follow = 12.0f;
    /// Flutter in degrees at full speed, and its rate in cycles per second.
    float flutterDegrees = 7.0f;
    float flutterRate = 3.0f;

    /// The scarf's direction (from the knot to its end) in world space for the cat's
    /// velocity `v`, before any flutter.
    engine::Vec2 TrailDirection(engine::Vec2 v) const;
    /// The world direction the scarf points in this frame.
    engine::Vec2 direction() const { return direction_; }

    /// After the animator and the physics' drawing positions: the pose.
    void LateUpdate() override;
    static void Register();

private:
    engine::Rigidbody2D* Cat();

    engine::Ref<engine::Rigidbody2D> cat_;
    engine::Vec2 direction_{0, -1};
    float angle_ = 0;  // degrees from hanging straight down, counter-clockwise
    bool posed_ = false;
};

}  // namespace Brambury
