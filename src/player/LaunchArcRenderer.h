#pragma once

#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class LineRenderer;
}

namespace Brambury {

/// The trajectory preview: an ideal projectile parabola from this object's position, drawn
/// with the LineRenderer on the same object in world space. The launch controller feeds it
/// every frame. The arc uses 0.745 × the launch force as its speed, so it is shorter than the
/// real flight. Within kFlatDegrees of a flat launch the range (back at the start height) all
/// but vanishes while the cat flies at full speed, so there the arc runs on until the flight
/// has fallen flatDrop below the start.
class LaunchArcRenderer : public engine::Component {
public:
    /// Launch speed of the current arc (units per second): |launch force| × 0.745.
    float velocity = 1.0f;
    /// Segments of the arc; the line gets resolution + 1 points. At least 1 (less is taken
    /// as 1). Scene-set.
    int resolution = 10;
    /// How far below its start (world units) the arc of a near-flat launch ends. Scene-set.
    float flatDrop = 1.5f;
    /// Launches at most this far from the horizontal (degrees) count as flat.
    static constexpr float kFlatDegrees = 5.0f;

    /// Takes the line and the world's gravity (read once, here).
    void Awake() override;
    /// Sets the line's points from CalculateArcArray. launchAngle in degrees (0..180).
    void RenderArc(bool showTrajectory, engine::Vec3 launchForce, float launchAngle);
    /// resolution + 1 world points; all at the origin when hidden, or when the speed or the
    /// gravity is zero (no parabola).
    std::vector<engine::Vec3> CalculateArcArray(bool showTrajectory, engine::Vec3 launchForce,
                                                float launchAngle);
    /// The point at fraction t (0..1) of the range maxDistance, from this object's position.
    /// Needs a non-zero velocity and gravity.
    engine::Vec3 CalculateArcPoint(float t, float maxDistance) const;
    /// Whether the last arc computed is a real one (not collapsed to the origin).
    bool showing() const { return showing_; }
    /// Gravity strength used (units per second², positive).
    float gravity() const { return g; }
    static void Register();

private:
    /// The signed horizontal extent of the arc: the range, or for a near-flat launch the
    /// distance at which the flight is flatDrop below its start.
    float ArcExtent() const;

    engine::Ref<engine::LineRenderer> lr;
    float g = 0;
    float radianAngle = 0;
    bool showing_ = false;
};

}  // namespace Brambury
